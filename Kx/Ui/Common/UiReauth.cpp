/*
 * Drives the re-authentication panel through one frame procedure: creation makes the button and
 * the text line, notifications from the children switch the button off and on around the box, and
 * layout places both children in proportion to the panel. No state is kept outside the frames;
 * children are looked up by id each time.
 */
#include "Kx/Ui/Common/UiReauth.h"

#include "Engine/Controls/CtlBtn.h"
#include "Engine/Controls/CtlText.h"
#include "Engine/Text/Text.h"
#include "Kx/Ui/Common/UiError.h"
#include "Kx/Ui/Controls/UiCtlBtn.h"

namespace {

constexpr u32 STYLE_BUTTON = 0x324000, STYLE_TEXT = 0x24000;
constexpr u32 TEXT_BUTTON = 485, TEXT_LINE = 484;
constexpr u32 NOTIFY_CLICKED = CTL_BTN_NOTIFY_CLICKED, NOTIFY_CANCELLED = 6;

void Create(FrameId panel) {
    const FrameId button = FrameCreate(panel, STYLE_BUTTON, UI_REAUTH_CHILD_BUTTON, UiCtlBtnProc, 0, nullptr);
    CtlBtnSetText(button, TextEncodeId(TEXT_BUTTON));
    const FrameId text = FrameCreate(panel, STYLE_TEXT, UI_REAUTH_CHILD_TEXT, CtlTextProc, 0, nullptr);
    CtlTextSetText(text, TextEncodeId(TEXT_LINE));
}

void OnNotify(FrameId panel, const NotifyParams& n) {
    if (n.childId == UI_REAUTH_CHILD_BUTTON && n.notifyId == NOTIFY_CLICKED) {
        // The button goes off before the box is opened, so it cannot be clicked again meanwhile;
        // the lookup by child id keeps a second box from being made.
        FrameEnable(n.childFrameId, false);
        if (!FrameGetChild(panel, UI_REAUTH_CHILD_BOX))
            UiErrorCreateReauth(panel, UI_REAUTH_CHILD_BOX);
    } else if (n.childId == UI_REAUTH_CHILD_BOX && n.notifyId == NOTIFY_CANCELLED) {
        if (const FrameId button = FrameGetChild(panel, UI_REAUTH_CHILD_BUTTON))
            FrameEnable(button, true);
    }
}

// Frames are placed from the bottom-left corner, y up: the text's top edge lies 0.45 H below
// the panel's top, the button's 0.25 H.
void Layout(FrameId panel, const FrameMsgLayout& layout) {
    const float w = layout.clientWidth, h = layout.clientHeight;
    // With h = 200 the text is 100 high and its bottom lies at 200 - 90 - 100 = 10, so its top is
    // at 110.
    if (const FrameId text = FrameGetChild(panel, UI_REAUTH_CHILD_TEXT))
        FrameSetRect(text, {0.125f * w, h - 0.45f * h - 0.5f * h}, {0.75f * w, 0.5f * h});
    if (const FrameId button = FrameGetChild(panel, UI_REAUTH_CHILD_BUTTON)) {
        const FrameVec2 size = FrameMeasure(button, {w, h});
        FrameSetRect(button, {(w - size.x) / 2, h - 0.25f * h - size.y}, size);
    }
}

}  // namespace

i32 UiReauthProc(const FrameMsgHeader& hdr, uintptr_t wparam, uintptr_t lparam) {
    switch (hdr.msgId) {
        case FRAME_MSG_CREATE: Create(hdr.frameId); break;
        case FRAME_MSG_NOTIFY: OnNotify(hdr.frameId, *reinterpret_cast<const NotifyParams*>(wparam)); break;
        case FRAME_MSG_LAYOUT: Layout(hdr.frameId, *reinterpret_cast<const FrameMsgLayout*>(wparam)); break;
        default: break;
    }
    // Handled messages go on to the default procedure too.
    return FrameDefProc(hdr, wparam, lparam);
}
