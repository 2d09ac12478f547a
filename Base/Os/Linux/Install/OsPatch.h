// Self-patching: the program replaces its own image in two hops through a copy beside it.
//
//   1. The running program writes the new image as "Kx.tmp" (or "Kx.000" ... "Kx.999" when
//      that name cannot be written), starts it with its own arguments and ends.
//   2. The copy sees that its name has an extension, writes its own bytes over "Kx", starts
//      "Kx" with the same arguments and ends.
//   3. "Kx" (no extension) removes the leftovers and goes on.
//
// The patch lock serialises the hops: each process touches the files only once the previous
// one has ended. Every image is written whole in a private folder beside its target and
// renamed into place, so that a crash at any moment leaves a complete old or new image.
#pragma once

#include "Base/Rtl/Types.h"

// Takes the patch lock, waiting while another process holds it. The lock is a flock'd file in
// the runtime folder, opened close-on-exec so that a started copy (which must wait for this
// process) never inherits it. It is held until OsPatchCheck returns true or the process ends.
void OsPatchLock();

// Writes a whole image to path: in a private temporary folder on the same file system,
// synced, mode 0755, then renamed over path. On failure path is left as it was.
bool OsPatch(const char16_t* path, const void* bytes, u32 size);

// Starts the program at path with this process's arguments (the first one becomes the path),
// without a shell and with default signal handling; false when it cannot be started.
bool OsPatchLaunch(const char16_t* path);

// The first hop: writes bytes beside the target (the running program when the target is not
// given or is no file) and starts that copy; with size 0 only starts the target. Returns only
// on success, keeping the patch lock: the caller must then end the process. A copy that
// cannot be written or started is a fatal error.
void OsPatchRun(const void* bytes, u32 size, const char16_t* target);

// The start-up step: false when this process is a copy that has put its image in place and
// started it (this process must end now); true when the program goes on (leftovers of an
// earlier update removed, or the copy could not be put in place and runs as it is).
bool OsPatchCheck();

// Tests: the name of the lock file, inside the runtime folder.
constexpr const char* OS_PATCH_LOCK_NAME = "HV-Mutex-OsPatch.lock";
