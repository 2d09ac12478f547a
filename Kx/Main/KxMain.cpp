// The program's entry: the quit signals, the log on stderr, the wiring of every layer (the
// window system first), then the platform's run of the game's start and shutdown hooks.
#include "Base/Os/Linux/Exe/ExeMain.h"
#include "Kx/Main/Main.h"
#include "Kx/Main/MainWire.h"

int main(int argc, char** argv, char** envp) {
    MainSignalsStart();
    MainHostLogToStderr(true);
    const bool windows = MainWireInstall();
    const ExeMainHooks hooks = {MainStart, MainShutdown};
    const int code = ExeMain(argc, argv, envp, hooks);
    MainWireUninstall(windows);
    MainSignalsStop();
    MainHostLogToStderr(false);
    return code ? code : MainGetExitCode();
}
