// Critical sections: the program's general locks. A thread may enter a critical section it
// already holds. Static locks are initialised by static initialisers and deleted by static
// destructors.
#pragma once

#include <pthread.h>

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
