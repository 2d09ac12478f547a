// The process entry on the platform side: brackets the game's start hook, the wait for the
// exit event and the game's shutdown hook with the I/O layer's start and end. The game gives
// its two hooks; the platform knows nothing else of it.
#pragma once

#include "Base/Rtl/Types.h"

struct ExeMainHooks {
    void (*start)();     // on the main thread, before the wait
    void (*shutdown)();  // on the main thread, after the wait has ended
};

// Runs the process: the I/O layer's start, hooks.start, ExeIoWaitForExit, hooks.shutdown, the
// I/O layer's end. Returns the process exit code (0).
int ExeMain(int argc, char** argv, char** envp, const ExeMainHooks& hooks);
