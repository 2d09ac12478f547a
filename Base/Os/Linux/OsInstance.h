// One running instance of the game per user: a lock file in the runtime folder, taken with
// flock so that an instance that ends in any way releases it. The instance that holds it
// listens on a Unix socket beside the lock; another instance asks there for the first one's
// window to be brought to the front. Only processes of the same user are answered.
#pragma once

#include "Base/Rtl/Types.h"

// 0 when this instance may run (it holds the lock until it ends); 1 when it must end, with
// busy saying why. What stops or delays the start is also said on stderr and in the log.
enum : u32 {
    OS_INSTANCE_SHOWN = 0,      // the other instance was brought to the front
    OS_INSTANCE_NO_ANSWER = 1,  // the other instance could not be reached
    OS_INSTANCE_NO_LOCK = 2,    // the lock file could not be made (no other instance is known)
};
u32 OsInstanceAcquire(const char* title, u32* busy);

// Brings the instance whose window has this title to the front; true when there is one.
// The default asks the running instance over its socket (OsInstanceAskFirst).
using OsInstanceActivateProc = bool (*)(const char* title);
void OsInstanceSetActivateProc(OsInstanceActivateProc proc);
// The running instance's side: raises this process's window with the title, on the thread
// that owns the windows; true when such a window exists. The program gives the window
// layer's (OsWindowRaiseTitled) at start; without one, every request is answered "no window".
using OsInstanceRaiseProc = bool (*)(const char* title);
void OsInstanceSetRaiseProc(OsInstanceRaiseProc proc);
// Asks the instance holding the lock of this title to raise its window; true when it answered
// that it did. False when it cannot be reached, is another user's, or has no such window.
bool OsInstanceAskFirst(const char* title);
// How long a second instance waits for the first to show or end (60,000 ms unless changed).
void OsInstanceSetWaitMs(u32 ms);
