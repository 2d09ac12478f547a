/*
 * Holds the parts of the control binding that do not depend on the control's class. The routing
 * table decides which handler CtlInstanceProc calls, the layout and measure defaults work on the
 * control's own m_layout, and a small array mirrors the broadcasts registered through Listen. That
 * array lets the destroy path unregister what is still on, so each change to a registration made
 * here must change the array too.
 */
#include "Engine/Controls/CtlInstance.h"

// An id missing from this list is not lost: CtlInstanceProc hands it to OnControlMessage instead.
// Moving an id in or out therefore changes which handler of every control receives it.
bool CtlInstanceHandled(u32 msgId) {
    switch (msgId) {
    case FRAME_MSG_PAINT:
    case FRAME_MSG_CHAR:
    case FRAME_MSG_CLOSE_QUERY:
    case FRAME_MSG_PAINTED:
    case FRAME_MSG_ENABLE:
    case FRAME_MSG_CLIENT_BORDER:
    case FRAME_MSG_KEY_DOWN:
    case FRAME_MSG_MOUSE_DOWN:
    case FRAME_MSG_MOUSE_FOCUS:
    case FRAME_MSG_DRAG_END:
    case FRAME_MSG_DRAG_MOVE:
    case FRAME_MSG_DROP:
    case FRAME_MSG_DRAG:
    case FRAME_MSG_DRAG_OVER:
    case FRAME_MSG_MOUSE_MOVE:
    case FRAME_MSG_MOUSE_UP:
    case FRAME_MSG_NOTIFY:
    case FRAME_MSG_NOTIFY_HOOK:
    case FRAME_MSG_RECT_CHANGED:
    case FRAME_MSG_RENDER_MODELS:
    case FRAME_MSG_SHOW:
    case FRAME_MSG_LAYOUT:
    case FRAME_MSG_MEASURE:
    case FRAME_MSG_TEXT_DECODED:
    case FRAME_MSG_TIMER:
    case FRAME_MSG_RENDER:
    case FRAME_MSG_UPDATE:
    case FRAME_MSG_KEY_REMAP:
    case FRAME_MSG_LANGUAGE_CHANGED:
    case FRAME_MSG_MOUSE_FOCUS_CHANGED:
    case FRAME_MSG_APP_MESSAGE:
    case FRAME_MSG_RENDER_SCENE:
        return true;
    default:
        return false;
    }
}

// The children stand in the client area: the frame's borders (a dialog's title band and edges)
// are not theirs.
CtlAnswer CtlInstance::OnLayout(const FrameMsgHeader& hdr, const FrameMsgLayout& layout) {
    (void)hdr;
    m_layout.Arrange({0, 0, layout.clientWidth, layout.clientHeight});
    return CTL_PASS;
}

// The default procedure runs first, so the layout's size can overwrite its answer. One nonzero
// side is enough: a layout of 0 by 40 replaces both values.
CtlAnswer CtlInstance::OnMeasure(const FrameMsgHeader& hdr, FrameMsgMeasure& measure) {
    i32 answer = FrameDefProc(hdr, reinterpret_cast<uintptr_t>(&measure), 0);
    FrameVec2 size = m_layout.Measure(FrameVec2{measure.maxWidth, measure.maxHeight});
    if (size.x != 0 || size.y != 0) {
        measure.answer[0] = size.x;
        measure.answer[1] = size.y;
    }
    return answer;
}

void CtlInstance::Listen(u32 msgId, bool on) {
    if (IsListening(msgId) == on)
        return;
    if (on) {
        ASSERTMSG(m_listenedCount < LISTEN_MAX, "m_listenedCount < LISTEN_MAX");
        m_listened[m_listenedCount++] = msgId;
        FrameRegisterBroadcast(m_frameId, msgId);
        return;
    }
    for (u32 i = 0; i < m_listenedCount; ++i) {
        if (m_listened[i] == msgId) {
            // The last entry fills the hole, so order is not kept: removing 7 from {7, 9, 12}
            // leaves {12, 9}.
            m_listened[i] = m_listened[--m_listenedCount];
            break;
        }
    }
    FrameUnregisterBroadcast(m_frameId, msgId);
}

bool CtlInstance::IsListening(u32 msgId) const {
    for (u32 i = 0; i < m_listenedCount; ++i) {
        if (m_listened[i] == msgId)
            return true;
    }
    return false;
}

void CtlInstance::EndListening() {
    while (m_listenedCount)
        FrameUnregisterBroadcast(m_frameId, m_listened[--m_listenedCount]);
}
