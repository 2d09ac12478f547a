// The delete dialog of the select screen: the player types the character's name before the
// character is deleted. Both the typed text and the name are put in their canonical spelling
// (spaces and capitals), so that "rowan  ash" deletes "Rowan Ash".
#include <algorithm>

#include "Base/Rtl/Str.h"
#include "Engine/Controls/CtlBtn.h"
#include "Engine/Controls/CtlEdit.h"
#include "Engine/Controls/CtlText.h"
#include "Engine/Frame/FrText.h"
#include "Engine/Text/Text.h"
#include "Kx/Ui/Controls/UiCtlBtn.h"
#include "Kx/Ui/Controls/UiCtlInstance.h"
#include "Kx/Ui/Pregame/UiChInt.h"
#include "Net/GameLib/GmNames.h"

namespace {

constexpr u32 TEXT_QUESTION = 469, TEXT_DELETE = 448, TEXT_CANCEL = 24;
constexpr u32 STYLE_TEXT = 0x300, STYLE_EDIT = 0x2C300, STYLE_DELETE = 0x24300, STYLE_CANCEL = 0x22300;
constexpr u32 TEXT_STYLE = 8;
// Shared by both buffers and the comparison in TypedMatches, so the typed text and the canonical
// name are cut at the same length.
constexpr u32 TYPED_CHARS = 64;
constexpr float TEXT_WIDTH = 300, BUTTON_MAX_WIDTH = 120, UNBOUNDED = 100000;

// The delete button's state follows the edit line: each change notification runs TypedMatches, and
// the click runs it once more before the parent is told. The dialog deletes nothing itself; it
// reports the name to the parent and closes.
class UiChDelete final : public UiCtlInstanceBase {
public:
    void OnCreate(uintptr_t createParam) override {
        // A null parameter leaves the name empty, and TypedMatches refuses an empty name, so such
        // a dialog can only be cancelled.
        StrCopy(m_name, createParam ? reinterpret_cast<const char16_t*>(createParam) : u"", GC_NAME_UNITS + 1);
        // Formatting works in place, so it is done on a copy: m_name keeps the spelling it was
        // given for the question and for the parent.
        StrCopy(m_canonical, m_name, TYPED_CHARS);
        GmNameFormat(m_canonical);
        FrameSetTextStyle(m_frameId, TEXT_STYLE);
        FrameCreate(m_frameId, STYLE_TEXT, UI_CH_DELETE_CHILD_TEXT, CtlTextProc,
                    (uintptr_t)TextEncode(TEXT_QUESTION, TEXT_PARAM_LITERAL1, m_name, 0u), nullptr);
        const FrameId edit = FrameCreate(m_frameId, STYLE_EDIT, UI_CH_DELETE_CHILD_EDIT, CtlEditProc, 0, nullptr);
        // Disabled at first because nothing has been typed yet; OnNotify enables it.
        FrameCreate(m_frameId, STYLE_DELETE | FRAME_STYLE_DISABLED, UI_CH_DELETE_CHILD_DELETE, UiCtlBtnProc,
                    (uintptr_t)TextEncodeId(TEXT_DELETE), nullptr);
        FrameCreate(m_frameId, STYLE_CANCEL, UI_CH_DELETE_CHILD_CANCEL, UiCtlBtnProc, (uintptr_t)TextEncodeId(TEXT_CANCEL),
                    nullptr);
        FrameSetFocus(edit);
    }

    void OnNotify(const NotifyParams& n) override {
        switch (n.childId) {
            case UI_CH_DELETE_CHILD_EDIT:
                // Runs on every change, so the button is disabled again as soon as a matching text
                // is altered.
                if (n.notifyId == CTL_EDIT_NOTIFY_CHANGED)
                    FrameEnable(Child(UI_CH_DELETE_CHILD_DELETE), TypedMatches());
                break;
            case UI_CH_DELETE_CHILD_DELETE:
                if (n.notifyId == CTL_BTN_NOTIFY_CLICKED && TypedMatches()) {
                    // The data points into this object, so the parent is notified before the frame
                    // is destroyed; a receiver that needs the name for longer must copy it.
                    FrameNotifyParent(m_frameId, UI_CH_DIALOG_NOTIFY_DONE, (uintptr_t)m_name, 0);
                    FrameDestroy(m_frameId);
                }
                break;
            case UI_CH_DELETE_CHILD_CANCEL:
                if (n.notifyId == CTL_BTN_NOTIFY_CLICKED) {
                    FrameNotifyParent(m_frameId, UI_CH_DIALOG_NOTIFY_CANCELLED, 0, 0);
                    FrameDestroy(m_frameId);
                }
                break;
            default: break;
        }
    }

    void OnLayout(const FrameMsgLayout& layout) override {
        const FrameRect& f = layout.frame;
        const float width = f.x1 - f.x0;
        float top = f.y1;
        for (u32 child : {UI_CH_DELETE_CHILD_TEXT, UI_CH_DELETE_CHILD_EDIT}) {
            const FrameId c = Child(child);
            const float height = FrameMeasure(c, {width, UNBOUNDED}).y;
            FrameSetRect(c, {f.x0, top - height}, {width, height});
            top -= height;
        }
        UiChPlaceButtonPair(Child(UI_CH_DELETE_CHILD_DELETE), Child(UI_CH_DELETE_CHILD_CANCEL), f, BUTTON_MAX_WIDTH);
    }

    void OnMeasure(FrameMsgMeasure& measure) override {
        // Measured at the fixed TEXT_WIDTH, whereas OnLayout measures at the frame's real width; a
        // narrower frame may need more height than is answered here.
        const FrameVec2 text = FrameMeasure(Child(UI_CH_DELETE_CHILD_TEXT), {TEXT_WIDTH, UNBOUNDED});
        const FrameVec2 edit = FrameMeasure(Child(UI_CH_DELETE_CHILD_EDIT), {TEXT_WIDTH, UNBOUNDED});
        const FrameVec2 button =
            UiChButtonPairSize(Child(UI_CH_DELETE_CHILD_DELETE), Child(UI_CH_DELETE_CHILD_CANCEL), BUTTON_MAX_WIDTH);
        // Both buttons have the same size, so the pair needs twice the width of one but only one
        // height.
        measure.answer[0] = std::max({text.x, edit.x, 2 * button.x});
        measure.answer[1] = text.y + edit.y + button.y;
    }

private:
    FrameId Child(u32 child) const { return FrameGetChild(m_frameId, child); }

    bool TypedMatches() const {
        char16_t typed[TYPED_CHARS] = {};
        CtlEditGetText(Child(UI_CH_DELETE_CHILD_EDIT), TYPED_CHARS, typed);
        GmNameFormat(typed);
        // Without the test of m_name[0], an empty edit line would match an empty name.
        return m_name[0] && !StrCmp(typed, m_canonical, TYPED_CHARS);
    }

    char16_t m_name[GC_NAME_UNITS + 1] = {};
    char16_t m_canonical[TYPED_CHARS] = {};
};

}  // namespace

i32 UiChDeleteProc(const FrameMsgHeader& hdr, uintptr_t wparam, uintptr_t lparam) {
    return UiCtlInstanceProc<UiChDelete>(hdr, wparam, lparam);
}
