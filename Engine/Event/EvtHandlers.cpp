/*
 * Keeps the handlers of one context, in a list per event id, and its timers, in a queue ordered by
 * due time. Handlers may add, remove and raise events while they run: a dispatch holds its place
 * with a marker node in the list, and a timer is taken out before its handler is called.
 */
#include "Engine/Event/EvtHandlers.h"

#include <cmath>

#include "Base/Rtl/Assert.h"

namespace {

// Timer handlers get no handled flag, as each timer has a single handler to call.
const EvtHeader s_timerHeader = {0, EVENT_TIMER, sizeof(EvtTimerPayload), nullptr, nullptr};

}  // namespace

CEvtHandlerTable::CEvtHandlerTable() {
    for (TList<EvtHandlerNode>& list : m_handler)
        list.SetLinkOffset(LINK_OFFSET(EvtHandlerNode, link));
}

CEvtHandlerTable::~CEvtHandlerTable() {
    Destroy();
}

void CEvtHandlerTable::Add(u32 id, EvtHandler handler, i32 priority) {
    ASSERTMSG(id < EVENTS, "id < arrsize(m_handler)");
    TList<EvtHandlerNode>& list = m_handler[id];
    EvtHandlerNode* node = new EvtHandlerNode{0, handler, priority, {}};
    EvtHandlerNode* at = list.Head();
    // Higher priorities come first and equal ones keep the order of adding: a new 3 in 5, 3, 1
    // goes before the 1. Markers are stepped over.
    while (at && (at->marker || at->priority >= priority))
        at = list.Next(at);
    if (at)
        list.Link(node, LIST_LINK_BEFORE, at);
    else
        list.LinkTail(node);
}

void CEvtHandlerTable::Remove(u32 id, EvtHandler handler) {
    ASSERTMSG(id < EVENTS, "id < arrsize(m_handler)");
    TList<EvtHandlerNode>& list = m_handler[id];
    for (EvtHandlerNode* node = list.Head(); node; node = list.Next(node)) {
        if (!node->marker && node->handler == handler) {
            list.Unlink(node);
            delete node;
            return;
        }
    }
}

void CEvtHandlerTable::Dispatch(u32 flags, u32 id, u32 bytes, const void* payload, void* extra) {
    ASSERTMSG(id < EVENTS, "id < arrsize(m_handler)");
    TList<EvtHandlerNode>& list = m_handler[id];
    u32 handled = 0;
    const EvtHeader header = {flags, id, bytes, &handled, extra};
    // The marker lives on the stack and must be unlinked before returning.
    EvtHandlerNode mark{1, nullptr, 0, {}};
    list.LinkHead(&mark);
    for (;;) {
        EvtHandlerNode* node = list.Next(&mark);
        if (!node)
            break;
        // Moved past the node before the call, so the handler may remove itself.
        list.Link(&mark, LIST_LINK_AFTER, node);
        // A nested dispatch of the same id thus stops where the outer one stands: with A running
        // and B next, it calls A alone.
        if (node->marker)
            break;  // the mark of an enclosing dispatch of this id
        node->handler(&header, payload);
        if (handled)
            break;
    }
    list.Unlink(&mark);
}

void CEvtHandlerTable::Destroy() {
    for (TList<EvtHandlerNode>& list : m_handler) {
        while (EvtHandlerNode* node = list.Head()) {
            list.Unlink(node);
            if (!node->marker)
                delete node;
        }
    }
}

void CEvtTimers::Add(u32 now, f32 seconds, EvtHandler handler, u32 param) {
    // Truncated toward zero; far and invalid times are held to the range of the clock.
    f64 ms = std::trunc((f64)seconds * 1000.0);
    // Written as a negation so that NaN lands here too and falls due at once.
    if (!(ms > -2147483647.0))
        ms = -2147483647.0;
    if (ms > 2147483647.0)
        ms = 2147483647.0;
    EvtTimer* timer = new EvtTimer{handler, param, now, {}};
    m_queue.Add(timer, now + (u32)(i32)ms);
}

void CEvtTimers::Fire(u32 now) {
    while (EvtTimer* timer = m_queue.Top()) {
        if ((i32)(m_queue.PriorityOf(timer) - now) > 0)
            break;
        const EvtTimerPayload payload = {timer->param, (f32)(now - timer->start) / 1000.0f};
        const EvtHandler handler = timer->handler;
        // Freed before the call, with payload and handler already copied. A handler that sets a
        // timer of 0 seconds is called again within this same loop.
        m_queue.Dequeue();
        delete timer;
        ASSERTMSG(handler, "handler");
        handler(&s_timerHeader, &payload);
    }
}

// Removes one matching timer per call; duplicates stay queued.
void CEvtTimers::Remove(EvtHandler handler, u32 param) {
    for (u32 i = 0; i < m_queue.Count(); ++i) {
        EvtTimer* timer = m_queue.At(i);
        if (timer->handler == handler && timer->param == param) {
            m_queue.Remove(timer);
            delete timer;
            return;
        }
    }
}

bool CEvtTimers::Earliest(u32* due) const {
    EvtTimer* timer = m_queue.Top();
    if (!timer)
        return false;
    *due = m_queue.PriorityOf(timer);
    return true;
}

void CEvtTimers::Clear() {
    while (EvtTimer* timer = m_queue.Dequeue())
        delete timer;
}
