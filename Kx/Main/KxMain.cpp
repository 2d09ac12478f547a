// The program's entry. For now it brings the platform core up and down: the single-instance
// guard, the I/O layer with its workers, the timer thread and the clock; the game's start
// hook joins here as the layers above the platform arrive.
#include <cstdio>

#include "Base/Os/Linux/Exe/ExeIo.h"
#include "Base/Os/Linux/Exe/ExeTime.h"
#include "Base/Os/Linux/Exe/ExeTimer.h"
#include "Base/Os/Linux/OsInstance.h"
#include "Base/Rtl/Mem.h"

namespace {

constexpr char PRODUCT_TITLE[] = "Thornvale";

// Runs once on the timer thread and asks the main thread to end.
i32 QuitTimerProc(uintptr_t) {
    ExeIoSignalExit();
    return -1;
}

}  // namespace

int main() {
    u32 busy = 0;
    if (OsInstanceAcquire(PRODUCT_TITLE, &busy)) {
        // The lock's own failure was said already.
        if (busy != OS_INSTANCE_NO_LOCK)
            std::fprintf(stderr, "%s: another instance is running%s\n", PRODUCT_TITLE,
                         busy == OS_INSTANCE_NO_ANSWER ? " and does not answer" : "");
        return 1;
    }

    ExeIoInitialize();
    const u32 startMs = ExeTimeGetMs();
    ExeTimer* quit = nullptr;
    TimerCreate(&quit, QuitTimerProc, 100, 0, nullptr);
    ExeIoWaitForExit();
    TimerDelete(quit, TIMER_DELETE_WAIT);

    MemStatus status;
    MemGetStatus(&status);
    std::printf("%s: platform core ran for %d ms (%u MB physical memory); stopping.\n", PRODUCT_TITLE,
                (int)(ExeTimeGetMs() - startMs), status.totalPhysMb);
    ExeIoShutdown();
    return 0;
}
