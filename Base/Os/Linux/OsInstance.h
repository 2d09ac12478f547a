// One running instance of the game per user: a lock file in the runtime folder, taken with
// flock so that an instance that ends in any way releases it.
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
// The window layer installs it.
using OsInstanceActivateProc = bool (*)(const char* title);
void OsInstanceSetActivateProc(OsInstanceActivateProc proc);
// How long a second instance waits for the first to show or end (60,000 ms unless changed).
void OsInstanceSetWaitMs(u32 ms);
