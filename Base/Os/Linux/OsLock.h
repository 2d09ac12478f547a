// Critical sections: the program's general locks. A thread may enter a critical section it
// already holds. Static locks are initialised by static initialisers and deleted by static
// destructors.
#pragma once

#include <pthread.h>
#include <semaphore.h>

#include "Base/Rtl/Types.h"

struct OsCritSect {
    pthread_mutex_t mutex;
};

void OsCritSectInit(OsCritSect* cs);
void OsCritSectDelete(OsCritSect* cs);
void OsCritSectEnter(OsCritSect* cs);
void OsCritSectLeave(OsCritSect* cs);

// A critical section with static lifetime: initialised on construction, deleted on
// destruction.
class CCritSect {
public:
    CCritSect() { OsCritSectInit(&m_cs); }
    ~CCritSect() { OsCritSectDelete(&m_cs); }
    CCritSect(const CCritSect&) = delete;
    CCritSect& operator=(const CCritSect&) = delete;
    void Enter() { OsCritSectEnter(&m_cs); }
    void Leave() { OsCritSectLeave(&m_cs); }
    OsCritSect* Get() { return &m_cs; }

private:
    OsCritSect m_cs;
};

// Holds a critical section for the lifetime of a scope.
class CCritSectScope {
public:
    explicit CCritSectScope(CCritSect* cs) : m_cs(cs) { m_cs->Enter(); }
    ~CCritSectScope() { m_cs->Leave(); }
    CCritSectScope(const CCritSectScope&) = delete;
    CCritSectScope& operator=(const CCritSectScope&) = delete;

private:
    CCritSect* m_cs;
};

// A counting lock: a semaphore (initial count 0, at most 1,024) and an auto-reset event,
// with a status word that must be 0 when it is destroyed. One static instance exists for
// the whole run (OsLockGlobal); nothing in the program waits on it yet.
class OsLock {
public:
    OsLock();
    ~OsLock();
    OsLock(const OsLock&) = delete;
    OsLock& operator=(const OsLock&) = delete;

    void Release();          // one more count, up to 1,024
    bool TryAcquire();       // takes a count when there is one
    void SignalEvent();      // wakes one waiter of the event, or the next one to wait
    bool WaitEvent(u32 ms);  // true when the event was signalled within ms

    u32 m_status = 0;

private:
    static constexpr u32 MAX_COUNT = 1024;
    sem_t m_semaphore;
    pthread_mutex_t m_mutex;
    pthread_cond_t m_cond;
    bool m_signalled = false;
};

OsLock* OsLockGlobal();
