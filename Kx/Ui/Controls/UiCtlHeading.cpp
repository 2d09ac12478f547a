/*
 * Turns the engine's static text into a heading by naming CtlTextProc as the base procedure and
 * setting the heading text style once the base has handled creation; it keeps no state of its own.
 */
#include "Kx/Ui/Controls/UiCtlHeading.h"

#include "Engine/Controls/CtlText.h"
#include "Engine/Frame/FrText.h"

i32 UiCtlHeadingProc(const FrameMsgHeader& hdr, uintptr_t wparam, uintptr_t lparam) {
    switch (hdr.msgId) {
        case FRAME_MSG_GET_BASE:
            *reinterpret_cast<GetBaseParams*>(wparam)->baseProc = CtlTextProc;
            return 0;
        case FRAME_MSG_CREATE: {
            const i32 answer = FrameDefProc(hdr, wparam, lparam);
            FrameSetTextStyle(hdr.frameId, UI_CTL_HEADING_TEXT_STYLE);
            return answer;
        }
        default:
            break;
    }
    return FrameDefProc(hdr, wparam, lparam);
}
