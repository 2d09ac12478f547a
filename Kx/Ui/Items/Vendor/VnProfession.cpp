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
#include "Kx/Ui/Items/Vendor/VnInt.h"

namespace {

constexpr float BUTTON_SIZE = 32;
// The tooltip stands centred above the button, its bottom edge on the button's top.
constexpr u32 TIP_PLACEMENT = FrameTipPoint::Y1, TIP_ANCHOR = FrameTipPoint::Y0;

class CVnProfessionButton final : public UiCtlInstanceBase {
public:
    static FrameProc BaseProc() { return UiCtlBtnProc; }
    void OnCreate(uintptr_t) override { FrameSetTooltipPlacement(m_frameId, TIP_PLACEMENT, TIP_ANCHOR, {0, 0}); }
    void OnMeasure(FrameMsgMeasure& m) override {
        m.answer[0] = BUTTON_SIZE;
        m.answer[1] = BUTTON_SIZE;
    }
    void OnClientBorder(float border[4]) override {
        for (u32 i = 0; i < 4; ++i)
            border[i] = 0;
    }

    void SetProfession(u32 profession) {
        m_profession = profession;
        // None has no name to show.
        if (profession >= CHAR_PROFESSIONS) {
            FrameClearTooltip(m_frameId);
        } else {
            const char16_t* name = TextEncodeId(ConstCharGetProfessionName(profession));
            FrameSetTooltip(m_frameId, 0, UiTipStaticProc, (uintptr_t)name, (StrLen(name) + 1) * (u32)sizeof(char16_t));
        }
        FrameInvalidateContent(m_frameId);
    }

    u32 m_profession = VN_PROFESSION_NONE;
};

}  // namespace

u32 VnProfessionCell(u32 profession, bool pushed) {
    static const u32 CELLS[VN_PROFESSION_NONE + 1] = {20, 0, 2, 10, 8, 4, 6, 12, 14, 18, 16, 20};
    const u32 cell = profession <= VN_PROFESSION_NONE ? CELLS[profession] : CELLS[VN_PROFESSION_NONE];
    return cell + (pushed ? 1 : 0);
}

i32 VnProfessionButtonProc(const FrameMsgHeader& hdr, uintptr_t wparam, uintptr_t lparam) {
    switch (hdr.msgId) {
        case VN_PROFESSION_MSG_GET:
            ASSERTMSG(lparam, "profession");
            *(u32*)lparam = UiCtlInstanceGet<CVnProfessionButton>(hdr)->m_profession;
            return 0;
        case VN_PROFESSION_MSG_SET:
            if (wparam > VN_PROFESSION_NONE) {
                LogMsg(2, "Vendor: profession %u for a filter button is none", (u32)wparam);
                wparam = VN_PROFESSION_NONE;
            }
            UiCtlInstanceGet<CVnProfessionButton>(hdr)->SetProfession((u32)wparam);
            return 0;
        default: return UiCtlInstanceProc<CVnProfessionButton>(hdr, wparam, lparam);
    }
}
