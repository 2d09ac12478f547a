#include "Base/Os/Linux/Exe/ExeMain.h"

#include "Base/Os/Linux/Exe/ExeIo.h"
#include "Base/Rtl/Assert.h"

int ExeMain(int argc, char** argv, char** envp, const ExeMainHooks& hooks) {
    (void)argc;
    (void)argv;
    (void)envp;
    ASSERT(hooks.start && hooks.shutdown);
    // The kernel's timers already run at their finest resolution: there is no period to ask
    // for or to give back here.
    ExeIoInitialize();
    hooks.start();
    ExeIoWaitForExit();
    hooks.shutdown();
    ExeIoShutdown();
    return 0;
}
