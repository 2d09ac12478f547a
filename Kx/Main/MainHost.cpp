// The process around the program: its run from entry to exit, a log sink that writes every
// line to stderr, and the quit request on SIGINT and SIGTERM.
#include <pthread.h>
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "Base/Os/Linux/Exe/ExeMain.h"
#include "Base/Os/Linux/OsWin.h"
#include "Base/Rtl/Log.h"
#include "Base/Rtl/Str.h"
#include "Engine/Event/Evt.h"
#include "Kx/Main/Main.h"
#include "Kx/Main/MainWire.h"

namespace {

constexpr int SIGNAL_POLL_MS = 100;

// One whole line per message, so that lines of several threads never mix.
void StderrSink(u32 severity, const char16_t* text) {
    (void)severity;
    char line[LOG_MSG_CHARS * 3 + 2];
    u32 bytes = StrToUtf8(line, text, sizeof(line) - 1);
    bytes = (u32)strlen(line);
    line[bytes++] = '\n';
    for (u32 done = 0; done < bytes;) {
        const ssize_t n = write(STDERR_FILENO, line + done, bytes - done);
        if (n <= 0)
            break;
        done += (u32)n;
    }
}

std::thread s_signalThread;
std::atomic<bool> s_signalStop{false};

sigset_t QuitSignals() {
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, SIGINT);
    sigaddset(&set, SIGTERM);
    return set;
}

void SignalThread() {
    const sigset_t set = QuitSignals();
    const timespec poll = {0, SIGNAL_POLL_MS * 1000000L};
    while (!s_signalStop.load()) {
        const int sig = sigtimedwait(&set, nullptr, &poll);
        if (sig == SIGINT || sig == SIGTERM) {
            LogMsg(1, "Quit: %s received", sig == SIGINT ? "SIGINT" : "SIGTERM");
            EvtQuit();
            // A modal window (the update splash, the install screens) ends as if closed.
            OsWindowSetQuitRequested(true);
        }
    }
}

}  // namespace

int MainRun(int argc, char** argv, char** envp) {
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

void MainHostLogToStderr(bool on) {
    if (on)
        LogSinkAdd(StderrSink);
    else
        LogSinkRemove(StderrSink);
}

void MainSignalsStart() {
    const sigset_t set = QuitSignals();
    pthread_sigmask(SIG_BLOCK, &set, nullptr);
    s_signalStop.store(false);
    s_signalThread = std::thread(SignalThread);
}

void MainSignalsStop() {
    s_signalStop.store(true);
    if (s_signalThread.joinable())
        s_signalThread.join();
}
