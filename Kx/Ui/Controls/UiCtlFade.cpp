/*
 * Fades frames as the mouse moves in and out. A panel is faint until the mouse is inside it, while
 * a shy text turns faint when the mouse is over a sibling it watches. Both listen to the broadcast
 * sent when the mouse's frame changes, compare the old frame with the new, and start a fade only
 * when the answer differs. The panel keeps no state of its own, and the text keeps only its
 * sibling's id.
 */
#include "Kx/Ui/Controls/UiCtlFade.h"

#include "Base/Rtl/Assert.h"
#include "Engine/Controls/CtlInstance.h"
#include "Engine/Controls/CtlText.h"
#include "Engine/Frame/FrDraw.h"

namespace {

// Whether the mouse's frame is the frame or one of its descendants.
bool Inside(FrameId frame, FrameId mouse) {
    // The mouse's frame may be null or already destroyed, as the previous one in a change can be;
    // both count as outside, and validity is tested before the ancestor walk.
    return frame && mouse && FrameIsValid(mouse) && FrameIsAncestor(frame, mouse);
}

class UiCtlFadePanel final : public CtlInstance {
public:
    void OnCreate(uintptr_t createParam) {
        (void)createParam;
        // The starting opacity equals the faint end of the fade, so the first fade in begins
        // without a jump.
        FrameSetOpacity(m_frameId, UI_CTL_FADE_PANEL_OPACITY);
        FrameRegisterBroadcast(m_frameId, FRAME_MSG_MOUSE_FOCUS_CHANGED);
    }

    CtlAnswer OnFrameMessage(const FrameMsgHeader& hdr, uintptr_t wparam, uintptr_t lparam) {
        (void)lparam;
        if (hdr.msgId != FRAME_MSG_MOUSE_FOCUS_CHANGED)
            return CTL_PASS;
        const auto* ids = reinterpret_cast<const FrameId*>(wparam);
        // The first id is the mouse's new frame and the second its previous one. A move between
        // two children of the panel gives true for both, so no fade is started.
        const bool now = Inside(m_frameId, ids[0]), before = Inside(m_frameId, ids[1]);
        if (now != before)
            FrameFadeOpacity(m_frameId, now ? UI_CTL_FADE_PANEL_OPACITY : 1.0f, now ? 1.0f : UI_CTL_FADE_PANEL_OPACITY,
                             UI_CTL_FADE_PANEL_SECONDS, 0);
        return CTL_PASS;
    }
};

// The watched sibling's child id plus one lives in the class slot's own word (0: none).
u32 Watched(const FrameMsgHeader& hdr) {
    // Child id 0 is stored as 1, which keeps it apart from an empty word. A missing word also
    // means that nothing is watched.
    return hdr.param && *hdr.param ? (u32)(*hdr.param - 1) : UI_CTL_TEXT_SHY_NONE;
}

// Whether the mouse is over the sibling with that child id or one of its descendants.
bool OverSibling(FrameId text, u32 childId, FrameId mouse) {
    if (childId == UI_CTL_TEXT_SHY_NONE)
        return false;
    const FrameId parent = FrameGetParent(text);
    ASSERTMSG(parent, "parentFrameId");
    // A watched sibling that doesn't exist comes back as null, which Inside takes as not under the
    // mouse.
    return Inside(FrameGetChild(parent, childId), mouse);
}

// Each fade starts from a fixed opacity, not the current one, so callers must call this only on a
// real change or the text would jump.
void Shy(FrameId text, bool over) {
    if (over)
        FrameFadeOpacity(text, 1.0f, UI_CTL_TEXT_SHY_OPACITY, UI_CTL_TEXT_SHY_OUT_SECONDS, 0);
    else
        FrameFadeOpacity(text, UI_CTL_TEXT_SHY_OPACITY, 1.0f, UI_CTL_TEXT_SHY_BACK_SECONDS, 0);
}

}  // namespace

i32 UiCtlFadePanelProc(const FrameMsgHeader& hdr, uintptr_t wparam, uintptr_t lparam) {
    return CtlInstanceProc<UiCtlFadePanel>(hdr, wparam, lparam);
}

i32 UiCtlTextShyProc(const FrameMsgHeader& hdr, uintptr_t wparam, uintptr_t lparam) {
    switch (hdr.msgId) {
        case FRAME_MSG_GET_BASE: *reinterpret_cast<GetBaseParams*>(wparam)->baseProc = CtlTextProc; return 0;
        case FRAME_MSG_CREATE: {
            const i32 answer = FrameDefProc(hdr, wparam, lparam);
            FrameRegisterBroadcast(hdr.frameId, FRAME_MSG_MOUSE_FOCUS_CHANGED);
            return answer;
        }
        case FRAME_MSG_MOUSE_FOCUS_CHANGED: {
            const auto* ids = reinterpret_cast<const FrameId*>(wparam);
            const bool now = OverSibling(hdr.frameId, Watched(hdr), ids[0]);
            if (now != OverSibling(hdr.frameId, Watched(hdr), ids[1]))
                Shy(hdr.frameId, now);
            break;
        }
        case UI_CTL_TEXT_SHY_MSG_SET_WATCHED: {
            // The same mouse position is tested against the old sibling and then the new one, so
            // the text reacts at once. If the watch moves from child 3 to child 5 with the mouse
            // over 5, the text fades without waiting for the mouse to move.
            const FrameId mouse = FrameGetMouseFocus();
            const bool before = OverSibling(hdr.frameId, Watched(hdr), mouse);
            *hdr.param = (u32)wparam == UI_CTL_TEXT_SHY_NONE ? 0 : (uintptr_t)(u32)wparam + 1;
            const bool now = OverSibling(hdr.frameId, Watched(hdr), mouse);
            if (now != before)
                Shy(hdr.frameId, now);
            return 0;
        }
        default: break;
    }
    return FrameDefProc(hdr, wparam, lparam);
}
