/*
 * Implements events on top of one process-wide mutex and a condition variable per waiting call.
 * EventWaitAny first tries TakeSet, then links a stack node into each event's list and sleeps; Set
 * marks the event and notifies the listed waiters, which call TakeSet again to see who gets it.
 */
#include "Base/Os/Linux/Exe/ExeEvent.h"

#include <chrono>
#include <condition_variable>
#include <mutex>

#include "Base/Rtl/Assert.h"

// All events share one lock; a waiter hangs a node on every event it waits for and is woken
// through its own condition variable.
struct EventWaitNode {
    std::condition_variable* cv;
    EventWaitNode* next;
};

namespace {

// A function-local static is built on first use, so events in static objects can rely on it.
std::mutex& EventLock() {
    static std::mutex s_lock;
    return s_lock;
}

}  // namespace

CEvent::CEvent(bool manualReset, bool initiallySet)
    : m_manualReset(manualReset), m_set(initiallySet), m_waiters(nullptr) {}

CEvent::~CEvent() {
    std::lock_guard<std::mutex> lock(EventLock());
    ASSERTMSG(!m_waiters, "!m_waiters");
}

// Notifying under the lock keeps each waiter's condition variable alive, as a waiter must take the
// lock to unlink. With an auto-reset event one waiter wins and the others sleep again; two Sets
// before a wait release just one.
void CEvent::Set() {
    std::lock_guard<std::mutex> lock(EventLock());
    m_set = true;
    for (EventWaitNode* node = m_waiters; node; node = node->next)
        node->cv->notify_one();
}

void CEvent::Reset() {
    std::lock_guard<std::mutex> lock(EventLock());
    m_set = false;
}

bool CEvent::Wait(u32 timeoutMs) {
    CEvent* self = this;
    return EventWaitAny(&self, 1, timeoutMs) == 0;
}

int EventWaitAny(CEvent* const* events, u32 count, u32 timeoutMs) {
    ASSERT(events && count && count <= 8);
    auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    std::unique_lock<std::mutex> lock(EventLock());
    int result = EXE_WAIT_TIMEOUT;
    // A zero time-out is a poll, which still clears an auto-reset event it finds set.
    if (CEvent::TakeSet(events, count, &result) || timeoutMs == 0)
        return result;
    std::condition_variable cv;
    EventWaitNode nodes[8];
    for (u32 i = 0; i < count; ++i) {
        nodes[i] = {&cv, events[i]->m_waiters};
        events[i]->m_waiters = &nodes[i];
    }
    for (;;) {
        if (timeoutMs == EXE_WAIT_INFINITE) {
            cv.wait(lock);
        } else if (cv.wait_until(lock, deadline) == std::cv_status::timeout) {
            CEvent::TakeSet(events, count, &result);  // a Set that raced with the time-out still counts
            break;
        }
        if (CEvent::TakeSet(events, count, &result))
            break;
    }
    // The nodes live on this stack and must be off every list before returning. Later waiters may
    // have linked in front, so each is searched for.
    for (u32 i = 0; i < count; ++i) {
        for (EventWaitNode** link = &events[i]->m_waiters; *link; link = &(*link)->next) {
            if (*link == &nodes[i]) {
                *link = nodes[i].next;
                break;
            }
        }
    }
    return result;
}

// Under the event lock: the first set event, cleared when it resets itself.
bool CEvent::TakeSet(CEvent* const* events, u32 count, int* result) {
    for (u32 i = 0; i < count; ++i) {
        if (events[i]->m_set) {
            if (!events[i]->m_manualReset)
                events[i]->m_set = false;
            *result = (int)i;
            return true;
        }
    }
    return false;
}
