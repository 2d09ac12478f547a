/*
 * Wraps one child button in a tip box and makes the pair act as a single control. Creation hands
 * the box's caption to the button; after that, measuring and control messages go down to the
 * button, while its extended notifications go up to the box's parent. No state is kept here: the
 * button is looked up again by its child id for each message that needs it.
 */
#include "Kx/Ui/Controls/UiCtlTradeBtn.h"

#include "Engine/Frame/FrInput.h"
#include "Kx/Ui/Controls/UiCtlBtn.h"
#include "Kx/Ui/Controls/UiCtlTip.h"

namespace {

// The button keeps the box's style above its low twelve bits.
constexpr u32 BUTTON_STYLE_KEPT = ~0xFFFu, BUTTON_STYLE = 0x280;
constexpr float BORDER_SHRINK = 2;

// Callers test the result for 0 and then skip the button or fall back to the base class.
FrameId Button(FrameId box) {
    return FrameGetChild(box, UI_CTL_TRADE_BTN_CHILD);
}

void OnEnable(FrameId box, bool enabled) {
    const FrameId button = Button(box);
    if (button)
        FrameEnable(button, enabled);
    // The box takes the same mouse flags as its button, so both change together; a missing button
    // is skipped.
    for (const FrameId f : {box, button}) {
        if (!f)
            continue;
        if (enabled)
            FrameSetMouseFlags(f, UI_CTL_TRADE_BTN_MOUSE_FLAGS, 0);
        else
            FrameSetMouseFlags(f, 0, UI_CTL_TRADE_BTN_MOUSE_FLAGS);
    }
}

}  // namespace

i32 UiCtlTradeBtnProc(const FrameMsgHeader& hdr, uintptr_t wparam, uintptr_t lparam) {
    switch (hdr.msgId) {
        case FRAME_MSG_GET_BASE: {
            // The caption is the button's; the box shows no text of its own.
            auto* base = reinterpret_cast<GetBaseParams*>(wparam);
            *base->baseProc = UiCtlTipProc;
            *base->baseCreateParam = 0;
            return 0;
        }
        case FRAME_MSG_CREATE: {
            // The base class sees the message first, so the box is set up before it gets a child.
            const i32 answer = FrameDefProc(hdr, wparam, lparam);
            const uintptr_t caption = *reinterpret_cast<const uintptr_t*>(wparam);
            // The low twelve bits are replaced, not merged: a box style of 0x12345 gives the
            // button 0x12280.
            const FrameId button = FrameCreate(hdr.frameId, (hdr.style & BUTTON_STYLE_KEPT) | BUTTON_STYLE,
                                               UI_CTL_TRADE_BTN_CHILD, UiCtlBtnProc, caption, nullptr);
            if (button)
                FrameSetClassFlags(button, UiCtlBtnProc, UI_CTL_BTN_CLASS_TAB, 0);
            return answer;
        }
        case FRAME_MSG_ENABLE: {
            const i32 answer = FrameDefProc(hdr, wparam, lparam);
            OnEnable(hdr.frameId, wparam != 0);
            return answer;
        }
        case FRAME_MSG_CLIENT_BORDER: {
            const i32 answer = FrameDefProc(hdr, wparam, lparam);
            float* border = reinterpret_cast<float*>(lparam);
            // Runs after the base class has filled in the four widths, so a border of 5 becomes 3.
            for (u32 i = 0; i < 4; ++i)
                border[i] -= BORDER_SHRINK;
            return answer;
        }
        case FRAME_MSG_MEASURE:
            if (const FrameId button = Button(hdr.frameId)) {
                const auto* m = reinterpret_cast<const FrameMsgMeasure*>(wparam);
                const FrameVec2 size = FrameMeasure(button, {m->maxWidth, m->maxHeight});
                m->answer[0] = size.x;
                m->answer[1] = size.y;
                return 0;
            }
            break;
        case FRAME_MSG_NOTIFY: {
            const auto* n = reinterpret_cast<const NotifyParams*>(wparam);
            // Lower notification ids, and those of other children, stay with the base class.
            if (n->childId == UI_CTL_TRADE_BTN_CHILD && n->notifyId >= FRAME_NOTIFY_EX)
                return FrameNotifyParent(hdr.frameId, n->notifyId, n->data, n->result);
            break;
        }
        default:
            // The box registers for no broadcast: every message from here up is a control's.
            if (hdr.msgId >= FRAME_MSG_EX)
                if (const FrameId button = Button(hdr.frameId))
                    return FrameSendMessage(button, hdr.msgId, wparam, lparam);
            break;
    }
    return FrameDefProc(hdr, wparam, lparam);
}
