/*
 * Keeps pending entries in a list sorted by due time and asks the shared clock for one call, for
 * the list's head. Add and CancelObject call Reschedule only when the head changes. When the clock
 * calls OnTimer, the head leaves the list, the next entry is scheduled, and then Fire runs.
 */
#include "Kx/Item/ItemTimer.h"

namespace {

ItemTimerClock s_clock;

u32 Now() {
    return s_clock.now ? s_clock.now() : 0;
}

}  // namespace

void ItemTimerSetClock(const ItemTimerClock* clock) {
    s_clock = clock ? *clock : ItemTimerClock{};
}

// Drops pending entries without calling Cancel: the derived part is already destroyed here, so its
// override could no longer be reached.
CItemTimer::~CItemTimer() {
    m_entries.clear();
    if (m_scheduled && s_clock.cancel)
        s_clock.cancel(this);
}

void CItemTimer::Reschedule() {
    if (m_entries.empty()) {
        if (m_scheduled && s_clock.cancel)
            s_clock.cancel(this);
        m_scheduled = false;
        return;
    }
    if (s_clock.schedule)
        s_clock.schedule(this, m_entries.front().due, OnTimer);
    m_scheduled = true;
}

void CItemTimer::Add(uintptr_t object, u32 delayMs, u32 value) {
    if (!delayMs) {
        Fire(object, value);
        return;
    }
    const u32 now = Now();
    const u32 due = now + delayMs;
    auto at = m_entries.begin();
    // Due times compare by their distance from now (unsigned), so that the clock may wrap and a
    // delay may take the whole 32-bit range.
    while (at != m_entries.end() && (u32)(at->due - now) < delayMs)
        ++at;
    // With entries due in 50 and 200 ms, a delay of 100 goes between them, and the clock's call
    // stays as it is.
    const bool head = at == m_entries.begin();
    m_entries.insert(at, {due, object, value});
    if (head)
        Reschedule();
}

void CItemTimer::CancelObject(uintptr_t object) {
    for (auto at = m_entries.begin(); at != m_entries.end(); ++at) {
        if (at->object != object)
            continue;
        const Entry entry = *at;
        const bool head = at == m_entries.begin();
        m_entries.erase(at);
        if (head)
            Reschedule();
        Cancel(entry.object, entry.value);
        return;
    }
}

void CItemTimer::CancelAll() {
    while (!m_entries.empty()) {
        // Each entry is copied and unlinked before Cancel sees it; the clock's call is dropped
        // after the loop.
        const Entry entry = m_entries.front();
        m_entries.pop_front();
        Cancel(entry.object, entry.value);
    }
    Reschedule();
}

void CItemTimer::OnTimer(void* timer) {
    CItemTimer* self = (CItemTimer*)timer;
    self->m_scheduled = false;
    if (self->m_entries.empty())
        return;
    const Entry entry = self->m_entries.front();
    self->m_entries.pop_front();
    self->Reschedule();
    // Fire comes last, on a copy, so it may add or cancel entries on an already consistent list.
    self->Fire(entry.object, entry.value);
}
