// The cancellable network box: the game's message box that a window opens while its request to a
// server is outstanding. It stays hidden for its first 3 seconds, so that a quick answer closes
// a box that never showed, then shows itself with the focus and one button (text 24) with which
// the player gives the request up: the button notifies the creator 7, which cancels the request
// and closes the box.
#include "Base/Rtl/Assert.h"
#include "Engine/Dialog/DlgMsg.h"
#include "Engine/Text/Text.h"
#include "Kx/Ui/Controls/UiCtlDlg.h"

namespace {

constexpr u32 STYLE_ADDED = (u32)FRAME_STYLE_HIDDEN | (u32)DLG_MSG_STYLE_BTN_A | (u32)DLG_MSG_STYLE_STAY_OPEN;
constexpr u32 TEXT_MESSAGE = 342, TEXT_CANCEL = 24;
constexpr u32 TIMER_SHOW = 0;
constexpr float SHOW_AFTER_SECONDS = 3.0f;

}  // namespace

i32 DlgNetCancelProc(const FrameMsgHeader& hdr, uintptr_t wparam, uintptr_t lparam) {
    switch (hdr.msgId) {
        case FRAME_MSG_GET_BASE: {
            auto* base = reinterpret_cast<GetBaseParams*>(wparam);
            *base->styles |= STYLE_ADDED;
            *base->baseProc = UiCtlDlgMsgProc;
            return 0;
        }
        // Once the frame stands with the message box's children: a class added while the frame
        // is being created would move the slots the creation is walking.
        case FRAME_MSG_CREATED:
            FrameSendMessage(hdr.frameId, DLG_MSG_MSG_SET_BTN2_TEXT, (uintptr_t)TextEncodeId(TEXT_CANCEL), 0);
            FrameSendMessage(hdr.frameId, DLG_MSG_MSG_SET_TEXT, (uintptr_t)TextEncodeId(TEXT_MESSAGE), 0);
            FrameSetTimer(hdr.frameId, TIMER_SHOW, SHOW_AFTER_SECONDS);
            FrameAddClass(hdr.frameId, UiCtlDlgProc, 0);
            break;
        case FRAME_MSG_TIMER:
            ASSERTMSG(reinterpret_cast<const FrameTimerMsg*>(wparam)->timerId == TIMER_SHOW,
                      "((FrameMsgTimer const *)msg)->code == 0");
            FrameShow(hdr.frameId, true);
            FrameSetFocus(hdr.frameId);
            return 0;
        default: break;
    }
    return FrameDefProc(hdr, wparam, lparam);
}
