// Frame timers: one-shot callbacks after a number of seconds, advanced by the render pass's raw
// elapsed time and gone with their frame.
#include <cmath>
#include <limits>

#include "Base/Rtl/Assert.h"
#include "Engine/Frame/FrameInt.h"

namespace {

// Runs timers kept on two levels: a list of nodes per frame and a global list of the frames that
// have some. FrameTimersAdvance walks the frames and AdvanceFrame the nodes, each behind a marker
// linked into the list itself, because handlers called on the way may set, kill or release timers.
// A node is removed before its message is sent.
constexpr float TIMER_MARKER = std::numeric_limits<float>::infinity();

bool IsMarker(const FrameTimerNode* n) {
    return n->seconds == TIMER_MARKER;
}

// Takes a node out of its frame's list (a real one back to the pool); a part left without
// timers leaves the global list.
void TimerRemove(FrameTimerPart* part, FrameTimerNode* node) {
    part->m_timers.Unlink(node);
    if (!IsMarker(node)) {
        node->~FrameTimerNode();
        BlockPoolFree(&FrameG().timerPool, node, sizeof(FrameTimerNode));
    }
    if (part->m_timers.Empty())
        part->m_globalLink.Unlink();
}

void AdvanceFrame(FrameTimerPart* part, float seconds) {
    CFrame* f = part->m_frame;
    FrameId id = f->msg.m_frameId;
    FrameTimerNode marker{0, TIMER_MARKER, 0, {}};
    // A timer set by a handler joins at the head, before the marker, and so waits for the next
    // pass. The marker also keeps the list from counting as empty until the end.
    part->m_timers.LinkHead(&marker);
    while (FrameTimerNode* node = part->m_timers.Next(&marker)) {
        part->m_timers.Link(&marker, LIST_LINK_AFTER, node);
        node->elapsed += seconds;
        // With seconds 0.5 and passes of 0.3, the timer waits at 0.3 and fires at 0.6, the elapsed
        // time it reports.
        if (node->seconds > node->elapsed)
            continue;
        FrameTimerMsg msg{node->id, node->elapsed};
        TimerRemove(part, node);
        FrameMsgSend(f, FRAME_MSG_TIMER, (uintptr_t)&msg, 0);
        // FrameTimersRelease unlinks the marker too; after that, part must not be touched.
        if (!FrameIsValid(id) || !marker.link.IsLinked())
            return;
    }
    TimerRemove(part, &marker);
}

void CheckSeconds(float seconds) {
    ASSERTMSG(seconds >= 0, "seconds >= 0");
    // Infinity is reserved for markers; TimerRemove would not return such a node to the pool.
    ASSERTMSG(seconds < (float)HUGE_VAL, "seconds < (float)HUGE_VAL");
}

}  // namespace

void FrameSetTimer(FrameId frameId, u32 timerId, float seconds) {
    ASSERTMSG(frameId, "frameId");
    CheckSeconds(seconds);
    CFrame* f = FrameFromId(frameId);
    FrameTimerPart* part = &f->timers;
    part->m_frame = f;
    void* mem = BlockPoolAlloc(&FrameG().timerPool, sizeof(FrameTimerNode), __FILE__);
    FrameTimerNode* node = new (mem) FrameTimerNode{timerId, seconds, 0, {}};
    // A running timer with the same id stays, so FrameKillTimer looks for all matches.
    part->m_timers.LinkHead(node);
    FrameG().timerFrames.LinkHead(part);
}

void FrameKillTimer(FrameId frameId, u32 timerId) {
    ASSERTMSG(frameId, "frameId");
    FrameTimerPart* part = &FrameFromId(frameId)->timers;
    FrameTimerNode* node = part->m_timers.Head();
    while (node) {
        FrameTimerNode* next = part->m_timers.Next(node);
        // The marker's own id is 0, so a handler killing timer 0 would otherwise unlink it and end
        // the pass early.
        if (!IsMarker(node) && node->id == timerId)
            TimerRemove(part, node);
        node = next;
    }
}

void FrameTimersRelease(CFrame* f) {
    FrameTimerPart* part = &f->timers;
    while (FrameTimerNode* node = part->m_timers.Head())
        TimerRemove(part, node);
    part->m_globalLink.Unlink();
}

void FrameTimersAdvance(float seconds) {
    TList<FrameTimerPart>& frames = FrameG().timerFrames;
    FrameTimerPart marker;
    frames.LinkHead(&marker);
    while (FrameTimerPart* part = frames.Next(&marker)) {
        frames.Link(&marker, LIST_LINK_AFTER, part);
        AdvanceFrame(part, seconds);
    }
    frames.Unlink(&marker);
}
