// A timer of the item tree: a time-ordered list of pending entries riding on one timer of the
// agent clock, always scheduled for its earliest entry. When an entry falls due the timer
// calls its own Fire with the entry's object and value. The clock is given at start-up
// (ItemTimerSetClock, Kx/Main/MainWireClients.cpp); without one, time stands at 0 and nothing is due.
#pragma once

#include <list>

#include "Base/Rtl/Types.h"

struct ItemTimerClock {
    u32 (*now)();  // the agent clock, in ms
    // Schedules (or moves) the timer's one call of onTimer at due; cancel takes it out.
    void (*schedule)(void* timer, u32 due, void (*onTimer)(void* timer));
    void (*cancel)(void* timer);
};
void ItemTimerSetClock(const ItemTimerClock* clock);

class CItemTimer {
public:
    explicit CItemTimer(u32 key) : m_key(key) {}
    virtual ~CItemTimer();
    CItemTimer(const CItemTimer&) = delete;
    CItemTimer& operator=(const CItemTimer&) = delete;

    u32 Key() const { return m_key; }
    // Delay 0 fires at once and adds nothing; else an entry due at now + delay. Among equal
    // due times the newest comes first.
    void Add(uintptr_t object, u32 delayMs, u32 value);
    // Removes the first pending entry of the object, telling Cancel.
    void CancelObject(uintptr_t object);
    // Tells Cancel of every pending entry and frees them.
    void CancelAll();
    bool Pending() const { return !m_entries.empty(); }

protected:
    virtual void Fire(uintptr_t object, u32 value) = 0;
    virtual void Cancel(uintptr_t, u32) {}

private:
    struct Entry {
        u32 due;
        uintptr_t object;
        u32 value;
    };
    static void OnTimer(void* timer);
    void Reschedule();

    u32 m_key;
    std::list<Entry> m_entries;
    bool m_scheduled = false;
};
