#include "Base/Os/Linux/OsLock.h"

#include "Base/Rtl/Assert.h"

void OsCritSectInit(OsCritSect* cs) {
    pthread_mutexattr_t attr;
    pthread_mutexattr_init(&attr);
    pthread_mutexattr_settype(&attr, PTHREAD_MUTEX_RECURSIVE);
    int err = pthread_mutex_init(&cs->mutex, &attr);
    pthread_mutexattr_destroy(&attr);
    ASSERTMSG(!err, "pthread_mutex_init");
}

void OsCritSectDelete(OsCritSect* cs) {
    pthread_mutex_destroy(&cs->mutex);
}

void OsCritSectEnter(OsCritSect* cs) {
    int err = pthread_mutex_lock(&cs->mutex);
    ASSERTMSG(!err, "pthread_mutex_lock");
}

void OsCritSectLeave(OsCritSect* cs) {
    int err = pthread_mutex_unlock(&cs->mutex);
    ASSERTMSG(!err, "pthread_mutex_unlock");
}
