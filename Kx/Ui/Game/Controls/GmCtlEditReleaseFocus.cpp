/*
 * Wraps the game's edit box and watches its notifications: on Enter, Escape or Tab it drops the
 * keyboard focus unless the class flags hold that key's bit, and leaves everything else to the
 * base.
 */
#include "Kx/Ui/Game/Controls/GmCtlEditReleaseFocus.h"

#include "Engine/Controls/CtlEdit.h"
#include "Kx/Ui/Controls/UiCtlEdit.h"

namespace {

// The class flag that keeps the focus on an edit notification, 0 for the notifications that
// never move it.
u32 KeepFlag(u32 notifyId) {
    switch (notifyId) {
        case CTL_EDIT_NOTIFY_ENTER:
            return GM_CTL_EDIT_KEEP_FOCUS_ON_ENTER;
        case CTL_EDIT_NOTIFY_ESCAPE:
            return GM_CTL_EDIT_KEEP_FOCUS_ON_ESCAPE;
        case CTL_EDIT_NOTIFY_TAB:
            return GM_CTL_EDIT_KEEP_FOCUS_ON_TAB;
        default:
            return 0;
    }
}

}  // namespace

i32 GmCtlEditReleaseFocusProc(const FrameMsgHeader& hdr, uintptr_t wparam, uintptr_t lparam) {
    switch (hdr.msgId) {
        case FRAME_MSG_GET_BASE: {
            auto* base = reinterpret_cast<GetBaseParams*>(wparam);
            *base->baseProc = UiCtlEditProc;
            return 0;
        }
        case FRAME_MSG_NOTIFY_HOOK: {
            const u32 keep = KeepFlag(reinterpret_cast<const NotifyParams*>(wparam)->notifyId);
            // With class flags 0x2, Enter gives 0x1 and releases the focus, while Escape gives 0x2
            // and keeps it. Either way the notification goes on to the default handler.
            if (keep && !(hdr.classFlags & keep))
                FrameSetFocus(0);
            break;
        }
        default:
            break;
    }
    return FrameDefProc(hdr, wparam, lparam);
}
