// The time-out dialog. Its count-down is its one pending timer, whose id is the number of seconds
// it counts from: each firing shows what is left and sets the next one-second timer with that
// number as its id.
#include "Kx/Ui/Dialog/DlgTimeout.h"

#include <cmath>
#include <string>

#include "Base/Rtl/Assert.h"
#include "Engine/Dialog/DlgMsg.h"
#include "Engine/Text/Text.h"
#include "Kx/Ui/Controls/UiCtlDlg.h"

namespace {

constexpr u32 STYLE_ADDED = (u32)DLG_MSG_STYLE_BTN_B | (u32)DLG_MSG_STYLE_BTN_D;
constexpr float TICK_SECONDS = 1.0f;

// The class's word of the frame: its copy of the message.
std::u16string* Message(const FrameMsgHeader& hdr) {
    return hdr.param ? reinterpret_cast<std::u16string*>(*hdr.param) : nullptr;
}

void OnTimer(const FrameMsgHeader& hdr, const FrameTimerMsg& timer) {
    const std::u16string* message = Message(hdr);
    ASSERTMSG(message, "prop");
    const u32 from = timer.timerId;
    const double rounded = std::floor((double)timer.elapsed + 0.5);
    const u32 passed = rounded <= 0 ? 0 : rounded >= from ? from : (u32)rounded;
    const u32 left = from - passed;
    FrameSendMessage(hdr.frameId, DLG_MSG_MSG_SET_TEXT,
                     (uintptr_t)TextEncode(DLG_TIMEOUT_TEXT, TEXT_PARAM_SEGMENT1, message->c_str(), TEXT_PARAM_NUM1,
                                           left, 0u),
                     0);
    if (left) {
        FrameSetTimer(hdr.frameId, left, TICK_SECONDS);
        return;
    }
    const FrameId id = hdr.frameId;
    FrameNotifyParent(id, DLGMSG_NOTIFY_BTN4, 0, 0);
    if (FrameIsValid(id))
        FrameDestroy(id);
}

}  // namespace

i32 DlgTimeoutProc(const FrameMsgHeader& hdr, uintptr_t wparam, uintptr_t lparam) {
    switch (hdr.msgId) {
        case FRAME_MSG_GET_BASE: {
            auto* base = reinterpret_cast<GetBaseParams*>(wparam);
            *base->styles |= STYLE_ADDED;
            *base->baseProc = UiCtlDlgMsgProc;
            return 0;
        }
        case FRAME_MSG_CREATE: {
            ASSERTMSG(hdr.param && !*hdr.param, "!(*(hdr.param))");
            const auto* create = wparam ? reinterpret_cast<const DlgMsgCreate*>(*reinterpret_cast<const uintptr_t*>(wparam))
                                        : nullptr;
            *hdr.param = reinterpret_cast<uintptr_t>(
                new std::u16string(create && create->message ? create->message : u""));
            break;
        }
        case FRAME_MSG_TIMER: OnTimer(hdr, *reinterpret_cast<const FrameTimerMsg*>(wparam)); return 0;
        case FRAME_MSG_DESTROY:
            delete Message(hdr);
            if (hdr.param)
                *hdr.param = 0;
            break;
        default: break;
    }
    return FrameDefProc(hdr, wparam, lparam);
}

void DlgTimeoutStart(FrameId frameId, u32 seconds) {
    FrameSetTimer(frameId, seconds, 0);
}
