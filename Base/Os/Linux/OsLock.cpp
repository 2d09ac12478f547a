/*
 * Builds two separate kinds of lock on pthreads and POSIX semaphores. The OsCritSect functions
 * wrap a recursive mutex, while OsLock pairs a counting semaphore with an event made of a mutex, a
 * condition variable and a flag. The count and the event do not affect each other.
 */
#include "Base/Os/Linux/OsLock.h"

#include <time.h>

#include "Base/Rtl/Assert.h"

void OsCritSectInit(OsCritSect* cs) {
    pthread_mutexattr_t attr;
    pthread_mutexattr_init(&attr);
    // Recursive, so a thread can enter again while inside; it needs one Leave for each Enter
    // before others get in.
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

OsLock::OsLock() {
    sem_init(&m_semaphore, 0, 0);
    pthread_mutex_init(&m_mutex, nullptr);
    pthread_condattr_t attr;
    pthread_condattr_init(&attr);
    // WaitEvent computes its deadline on this same clock; the two must match, or timeouts would be
    // measured against the wrong time.
    pthread_condattr_setclock(&attr, CLOCK_MONOTONIC);
    pthread_cond_init(&m_cond, &attr);
    pthread_condattr_destroy(&attr);
}

OsLock::~OsLock() {
    ASSERTMSG(!m_status, "!m_status");
    pthread_cond_destroy(&m_cond);
    pthread_mutex_destroy(&m_mutex);
    sem_destroy(&m_semaphore);
}

void OsLock::Release() {
    int value = 0;
    sem_getvalue(&m_semaphore, &value);
    // A release that finds the count at MAX_COUNT is dropped without notice.
    if ((u32)value < MAX_COUNT)
        sem_post(&m_semaphore);
}

bool OsLock::TryAcquire() {
    return sem_trywait(&m_semaphore) == 0;
}

void OsLock::SignalEvent() {
    pthread_mutex_lock(&m_mutex);
    // Set under the mutex, so a waiter cannot miss it between testing the flag and going to sleep.
    // Signals sent before a wait merge into one.
    m_signalled = true;
    pthread_cond_signal(&m_cond);
    pthread_mutex_unlock(&m_mutex);
}

bool OsLock::WaitEvent(u32 ms) {
    timespec until;
    clock_gettime(CLOCK_MONOTONIC, &until);
    until.tv_sec += ms / 1000;
    until.tv_nsec += (long)(ms % 1000) * 1000000;
    // Carries whole seconds: at 10.7 s with ms = 1500, the sum is 11 s and 1,200,000,000 ns, which
    // becomes 12 s and 200,000,000 ns.
    if (until.tv_nsec >= 1000000000) {
        until.tv_nsec -= 1000000000;
        ++until.tv_sec;
    }
    pthread_mutex_lock(&m_mutex);
    // Wake-ups can come without a signal, so the flag decides; the deadline is absolute and does
    // not move on a retry.
    while (!m_signalled) {
        if (pthread_cond_timedwait(&m_cond, &m_mutex, &until) != 0)
            break;
    }
    const bool signalled = m_signalled;
    m_signalled = false;  // auto-reset
    pthread_mutex_unlock(&m_mutex);
    return signalled;
}

OsLock* OsLockGlobal() {
    static OsLock s_lock;  // built on first use, whatever the initialisation order
    return &s_lock;
}

namespace {
// Created at start-up.
OsLock* const s_startupLock = OsLockGlobal();
}  // namespace
