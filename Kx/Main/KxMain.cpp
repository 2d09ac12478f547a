// The program's entry: the quit signals, the log on stderr, the window system and the layers'
// procedures first, then the platform's run of the game's start and shutdown hooks.
#include "Base/Os/Linux/Exe/ExeMain.h"
#include "Kx/Main/Main.h"
#include "Platform/Sdl/Sdl.h"

int main(int argc, char** argv, char** envp) {
    MainSignalsStart();
    MainHostLogToStderr(true);
    // Without a display the program still runs; its windows are then not shown.
    const bool windows = SdlInstall();
    MainHostInstall();
    const ExeMainHooks hooks = {MainStart, MainShutdown};
    const int code = ExeMain(argc, argv, envp, hooks);
    if (windows) {
        SdlUninstall();
        SdlShutdown();
    }
    MainSignalsStop();
    MainHostLogToStderr(false);
    return code ? code : MainGetExitCode();
}
