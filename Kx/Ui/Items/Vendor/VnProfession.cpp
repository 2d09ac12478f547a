// The profession filter button: a square push button standing for one profession, which the
// vendor pages read when it reports a press to filter their lists. Until it is given one it
// stands for none (11). Its tooltip names its profession.
#include "Base/Rtl/Log.h"
#include "Base/Rtl/Str.h"
#include "Engine/Controls/CtlBtn.h"
#include "Engine/Frame/FrDraw.h"
#include "Engine/Text/Text.h"
#include "Kx/Const/Programmer/ConstChar.h"
#include "Kx/Ui/Common/UiTip.h"
#include "Kx/Ui/Controls/UiCtlBtn.h"
#include "Kx/Ui/Items/Vendor/VnArt.h"
#include "Kx/Ui/Items/Vendor/VnInt.h"

namespace {

constexpr float BUTTON_SIZE = 32;
// Passed to VnArtDraw where the base picture passes paint.value, which puts the check mark and the
// highlight on layers of their own.
constexpr u32 CHECK_LAYER = 1, HIGHLIGHT_LAYER = 2;
// Taken when the class registers and given back when it unregisters. Both loops walk this one
// array, so a sheet added here is acquired and released in pairs.
constexpr u32 SHEETS[] = {VN_ART_PROFESSIONS, VN_ART_PROFESSION_CHECK, VN_ART_HIGHLIGHT};
// The tooltip stands centred above the button, its bottom edge on the button's top.
constexpr u32 TIP_PLACEMENT = FrameTipPoint::Y1, TIP_ANCHOR = FrameTipPoint::Y0;

// Holds the profession and asks the button control beneath it for the pushed and checked states
// instead of keeping copies, so a repaint shows the current ones.
class CVnProfessionButton final : public UiCtlInstanceBase {
public:
    static FrameProc BaseProc() { return UiCtlBtnProc; }
    void OnCreate(uintptr_t) override { FrameSetTooltipPlacement(m_frameId, TIP_PLACEMENT, TIP_ANCHOR, {0, 0}); }
    void OnMeasure(FrameMsgMeasure& m) override {
        m.answer[0] = BUTTON_SIZE;
        m.answer[1] = BUTTON_SIZE;
    }
    // No border, so the client area fills the whole 32 by 32 square.
    void OnClientBorder(float border[4]) override {
        for (u32 i = 0; i < 4; ++i)
            border[i] = 0;
    }

    // The profession's cell, the check mark while checked, the highlight under the mouse.
    void Paint(const FramePaintMsg& paint) {
        const FrameId f = m_frameId;
        VnArtDraw(f, paint.rect, VN_ART_PROFESSIONS, VnProfessionCell(m_profession, Query(CTL_BTN_MSG_GET_PUSHED) != 0),
                  paint.value);
        if (Query(CTL_BTN_MSG_GET_CHECKED))
            VnArtDraw(f, paint.rect, VN_ART_PROFESSION_CHECK, 0, CHECK_LAYER);
        if (FrameHasMouseFocus(f))
            VnArtDraw(f, paint.rect, VN_ART_HIGHLIGHT, 0, HIGHLIGHT_LAYER);
    }
    // Sends the query to the button's own frame. The answer starts at 0, so a message that nobody
    // answers reads as not pushed or not checked.
    u32 Query(u32 msg) const {
        u32 value = 0;
        FrameSendMessage(m_frameId, msg, 0, (uintptr_t)&value);
        return value;
    }
    // Changes the picture and the tooltip together. A profession of CHAR_PROFESSIONS or above
    // loses its tooltip, so the name of the previous one does not linger.
    void SetProfession(u32 profession) {
        m_profession = profession;
        // None has no name to show.
        if (profession >= CHAR_PROFESSIONS) {
            FrameClearTooltip(m_frameId);
        } else {
            const char16_t* name = TextEncodeId(ConstCharGetProfessionName(profession));
            // The size is in bytes and takes in the terminator: a text of 7 units gives 8 times 2,
            // which is 16.
            FrameSetTooltip(m_frameId, 0, UiTipTextProc, (uintptr_t)name, (StrLen(name) + 1) * (u32)sizeof(char16_t));
        }
        FrameInvalidateContent(m_frameId);
    }

    // Starts as none, so VN_PROFESSION_MSG_GET has a valid answer before the first set.
    u32 m_profession = VN_PROFESSION_NONE;
};

}  // namespace

// Cells lie in pairs, the even one at rest and the next one pushed: profession 3 is cell 10, or 11
// while pushed. Professions 0 and 11 share cell 20, and a number past the table takes the entry
// for none instead of reading beyond its end.
u32 VnProfessionCell(u32 profession, bool pushed) {
    static const u32 CELLS[VN_PROFESSION_NONE + 1] = {20, 0, 2, 10, 8, 4, 6, 12, 14, 18, 16, 20};
    const u32 cell = profession <= VN_PROFESSION_NONE ? CELLS[profession] : CELLS[VN_PROFESSION_NONE];
    return cell + (pushed ? 1 : 0);
}

i32 VnProfessionButtonProc(const FrameMsgHeader& hdr, uintptr_t wparam, uintptr_t lparam) {
    switch (hdr.msgId) {
        case FRAME_MSG_CLASS_REGISTER:
            for (u32 sheet : SHEETS)
                VnArtAcquire(sheet);
            return 0;
        case FRAME_MSG_CLASS_UNREGISTER:
            for (u32 sheet : SHEETS)
                VnArtRelease(sheet);
            return 0;
        case FRAME_MSG_PAINT: {
            const auto& paint = *reinterpret_cast<const FramePaintMsg*>(wparam);
            // Only paint kind 0 draws the art; the other kinds fall through to the common
            // handling.
            if (paint.kind != 0)
                break;
            UiCtlInstanceGet<CVnProfessionButton>(hdr)->Paint(paint);
            return 0;
        }
        case VN_PROFESSION_MSG_GET:
            ASSERTMSG(lparam, "profession");
            *(u32*)lparam = UiCtlInstanceGet<CVnProfessionButton>(hdr)->m_profession;
            return 0;
        case VN_PROFESSION_MSG_SET:
            // Compared at full width before it is narrowed to u32, since a large value could
            // otherwise be cut down to a valid profession. A value out of range becomes none, with
            // a log line.
            if (wparam > VN_PROFESSION_NONE) {
                LogMsg(2, "Vendor: profession %u for a filter button is none", (u32)wparam);
                wparam = VN_PROFESSION_NONE;
            }
            UiCtlInstanceGet<CVnProfessionButton>(hdr)->SetProfession((u32)wparam);
            return 0;
        default: break;
    }
    return UiCtlInstanceProc<CVnProfessionButton>(hdr, wparam, lparam);
}
