/*
 * Builds on the engine's scroll view and supplies a scroll bar class when the view asks for one.
 */
#include "Kx/Ui/Controls/UiCtlView.h"

#include "Engine/Controls/CtlView.h"
#include "Kx/Ui/Controls/UiCtlScroll.h"

i32 UiCtlViewProcWithBars(const FrameMsgHeader& hdr, uintptr_t wparam, uintptr_t lparam, FrameProc barProc) {
    switch (hdr.msgId) {
        case FRAME_MSG_GET_BASE: *reinterpret_cast<GetBaseParams*>(wparam)->baseProc = CtlViewProc; return 0;
        // The bars' class; a page that names its own keeps it.
        case CTL_VIEW_MSG_GET_BAR_PROC: {
            // The base class answers first, so a class it has filled in wins; barProc is used when
            // the slot is still null.
            const i32 answer = FrameDefProc(hdr, wparam, lparam);
            auto* proc = reinterpret_cast<FrameProc*>(lparam);
            if (!*proc)
                *proc = barProc;
            return answer;
        }
        default: break;
    }
    return FrameDefProc(hdr, wparam, lparam);
}

i32 UiCtlViewProc(const FrameMsgHeader& hdr, uintptr_t wparam, uintptr_t lparam) {
    return UiCtlViewProcWithBars(hdr, wparam, lparam, UiCtlScrollProc);
}
