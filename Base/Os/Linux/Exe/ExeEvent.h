// Events: manual-reset and auto-reset, waited on one at a time or several at once.
#pragma once

#include "Base/Rtl/Types.h"

constexpr u32 EXE_WAIT_INFINITE = 0xFFFFFFFF;
constexpr int EXE_WAIT_TIMEOUT = -1;

struct EventWaitNode;

class CEvent {
public:
    // A manual-reset event stays set until Reset; an auto-reset event releases one wait and
    // clears itself.
    explicit CEvent(bool manualReset, bool initiallySet = false);
    ~CEvent();
    CEvent(const CEvent&) = delete;
    CEvent& operator=(const CEvent&) = delete;

    void Set();
    void Reset();
    // True when the event was set within the time-out (milliseconds, EXE_WAIT_INFINITE).
    bool Wait(u32 timeoutMs);

private:
    friend int EventWaitAny(CEvent* const* events, u32 count, u32 timeoutMs);
    static bool TakeSet(CEvent* const* events, u32 count, int* result);
    bool m_manualReset;
    bool m_set;
    EventWaitNode* m_waiters;  // threads waiting on this event (guarded by the event lock)
};

// Waits until one of the events is set; gives the index of the first set event (an
// auto-reset event so found is cleared), or EXE_WAIT_TIMEOUT.
int EventWaitAny(CEvent* const* events, u32 count, u32 timeoutMs);
