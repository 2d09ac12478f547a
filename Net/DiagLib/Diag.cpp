/*
 * Runs six network tests in a row on a thread of its own, gathers their text in one buffer and
 * writes it to a log file at the end. The lookup and connection tests start asynchronous calls and
 * sleep in WaitPhase until a callback sets testDone; the command tests read a child process
 * through pipes. The callbacks find the run through a global pointer, so one run exists at a time.
 * DiagStart creates the run, DiagCancel only asks it to stop, and DiagFinish must follow to join
 * the thread, free the run and allow another.
 */
#include "Net/DiagLib/Diag.h"

#include <arpa/inet.h>
#include <errno.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <string>
#include <vector>

#include "Base/Os/Linux/Exe/ExeAddr.h"
#include "Base/Os/Linux/Exe/ExeIo.h"
#include "Base/Os/Linux/Exe/ExeThread.h"
#include "Base/Os/Linux/Exe/ExeTime.h"
#include "Base/Os/Linux/OsPath.h"
#include "Base/Os/Linux/OsStr.h"
#include "Base/Os/Linux/OsSysInfo.h"
#include "Base/Rtl/Prop.h"
#include "Base/Services/Deploy.h"

extern char** environ;

namespace {

// Indexed by test number, so the order must match the cases of the switch in DiagThread.
const char* const TITLES[DIAG_TESTS] = {
    "Gathering adapter settings",   "Detecting network connections", "Discovering external address",
    "Checking server connectivity", "Tracing network paths",         "Running DirectX diagnostic",
};
const char* const ADAPTER_COMMAND[] = {"ip", "addr", nullptr};
const char* const CONNECTION_COMMAND[] = {"ss", "-tn", nullptr};

DiagGraphicsProc s_graphics;

}  // namespace

// Shared by the Diag thread, the socket and lookup callbacks and the thread that cancels.
// DiagStart allocates it and DiagFinish deletes it.
struct DiagRun {
    DiagConfig config;
    DiagFront front;
    std::string logPath;
    HThread thread = nullptr;
    // Not recursive: Append, Printf, Rule and Canceled take it themselves, so none of them may be
    // called while it is held.
    std::mutex lock;
    std::condition_variable changed;
    bool cancel = false;
    // Cleared before a phase starts its calls and set by the callback that ends it. Clearing it
    // after the start could wipe out the signal of a quick callback and leave WaitPhase waiting.
    bool testDone = false;
    // Holds RUNNING or CANCELING here; DONE is only passed to the front.
    u32 state = DIAG_STATE_RUNNING;
    std::string out;
    u32 waitMs = DIAG_WAIT_MS;

    // The test in progress.
    std::vector<NetAddress> addrs;
    bool lookupDone = false;
    u32 pending = 0;         // connects not yet ended
    std::string response;    // HTTP answer
    std::vector<ExeSocket*> open;  // HTTP connections still open
    bool connectFailed = false;

    void Append(const std::string& text) {
        std::lock_guard<std::mutex> l(lock);
        out += text;
    }
    // Cuts the text at 1,023 characters, so command output, which can be longer, goes through
    // Append instead.
    void Printf(const char* format, ...) __attribute__((format(printf, 2, 3))) {
        char buffer[1024];
        va_list args;
        va_start(args, format);
        vsnprintf(buffer, sizeof(buffer), format, args);
        va_end(args);
        Append(buffer);
    }
    void Rule() { Append(std::string(78, '=') + "\n"); }
    bool Canceled() {
        std::lock_guard<std::mutex> l(lock);
        return cancel;
    }
    void SetDone() {
        std::lock_guard<std::mutex> l(lock);
        testDone = true;
        changed.notify_all();
    }
};

namespace {

DiagRun* s_run;  // the run the socket and lookup procedures report to
// Guards s_run. Where both locks are held, this one is taken before the run's own lock; the
// opposite order could deadlock with a callback.
std::mutex s_runLock;

// Waits for the phase's end or a cancel, up to the wait; then ends what is outstanding and
// waits in 1,000 ms steps.
void WaitPhase(DiagRun* run, void (*stop)(DiagRun*)) {
    std::unique_lock<std::mutex> l(run->lock);
    // A timeout and a cancel both fall through to stop; only a finished phase returns here.
    if (run->changed.wait_for(l, std::chrono::milliseconds(run->waitMs), [&] { return run->testDone || run->cancel; }) &&
        run->testDone)
        return;
    // The stop procedure may take this lock itself, as StopHttp does, and the callbacks need it to
    // report the end.
    l.unlock();
    stop(run);
    l.lock();
    // There is no upper limit: the callbacks write into the run, so the phase may not be left
    // before the last one has reported. A stop procedure must therefore lead to a callback that
    // sets testDone.
    while (!run->changed.wait_for(l, std::chrono::milliseconds(1000), [&] { return run->testDone; })) {
    }
}

void LookupProc(uintptr_t, const char16_t*, u32 count, const NetAddress* addrs) {
    std::lock_guard<std::mutex> g(s_runLock);
    DiagRun* run = s_run;
    std::lock_guard<std::mutex> l(run->lock);
    run->addrs.assign(addrs, addrs + count);
    run->lookupDone = true;
    run->testDone = true;
    run->changed.notify_all();
}

void StopLookups(DiagRun*) {
    ExeAddrLookupCancel(LookupProc, 0);
}

// Looks a host up; false (the failure written) when it has no address.
bool Lookup(DiagRun* run, const char* host, u32 port) {
    {
        std::lock_guard<std::mutex> l(run->lock);
        run->addrs.clear();
        run->testDone = false;
    }
    char16_t wide[256];
    OsStrToWide(wide, host, 256);
    u32 cancelId;
    ExeAddrLookup(&cancelId, LookupProc, wide, port, 0);
    WaitPhase(run, StopLookups);
    // The callback stores whatever addresses it was given, so a count of zero, from a failure or a
    // stopped lookup, shows up as an empty list.
    if (run->addrs.empty()) {
        run->Printf("%s - address lookup failed\n", host);
        return false;
    }
    return true;
}

std::string AddrText(const NetAddress& addr) {
    char16_t wide[64];
    ExeAddrToString(&addr, wide, 64, 0);
    char narrow[128];
    OsStrToNarrow(narrow, wide, sizeof(narrow));
    return narrow;
}

// ---- External address over HTTP ----

u32 HttpNotify(ExeSocket* socket, u32 kind, void* record, u32*) {
    std::lock_guard<std::mutex> g(s_runLock);
    DiagRun* run = s_run;
    switch (kind) {
        case EXE_SOCKET_CONNECTED: {
            std::string request = "GET /index.html HTTP/1.1\r\nHost: " + std::string(run->config.echoHost) + "\r\n\r\n";
            ExeSocketSend(socket, request.data(), (u32)request.size());
            std::lock_guard<std::mutex> l(run->lock);
            run->open.push_back(socket);
            return 1;
        }
        case EXE_SOCKET_RECEIVED: {
            auto* rec = (ExeSocketRecvRec*)record;
            std::lock_guard<std::mutex> l(run->lock);
            // The response never grows past the limit, so the subtraction can't wrap. With 65,000
            // bytes held and 1,000 arriving, room is 536 and the other 464 are dropped.
            u32 room = DIAG_MAX_RESPONSE_BYTES - (u32)run->response.size();
            run->response.append((const char*)rec->data, rec->bytes < room ? rec->bytes : room);
            // Reports the whole block as consumed, including bytes that were not kept.
            rec->consumed = rec->bytes;
            return 1;
        }
        case EXE_SOCKET_CONNECT_FAILED: {
            std::lock_guard<std::mutex> l(run->lock);
            run->connectFailed = true;
            run->testDone = true;
            run->changed.notify_all();
            return 0;
        }
        case EXE_SOCKET_DISCONNECTED: {
            std::lock_guard<std::mutex> l(run->lock);
            for (size_t i = 0; i < run->open.size(); ++i)
                if (run->open[i] == socket)
                    run->open.erase(run->open.begin() + (long)i);
            ExeSocketClose(socket);
            // On a connection that was made, the disconnect is what ends the phase, not the
            // arrival of the answer.
            run->testDone = true;
            run->changed.notify_all();
            return 0;
        }
        default:
            return 1;
    }
}

// The server keeps the connection open past the wait: shut it down.
void StopHttp(DiagRun* run) {
    // Ends a connect still in progress; the loop below handles connections already made. The
    // sockets are only shut down here, and HttpNotify closes them when the disconnect arrives.
    ExeSocketConnectCancel(HttpNotify, 0);
    std::lock_guard<std::mutex> l(run->lock);
    for (ExeSocket* socket : run->open)
        ExeSocketShutdown(socket, 1);
}

void ExternalAddress(DiagRun* run) {
    if (!Lookup(run, run->config.echoHost, run->config.echoPort))
        return;
    {
        std::lock_guard<std::mutex> l(run->lock);
        run->response.clear();
        run->connectFailed = false;
        run->testDone = false;
    }
    u32 id;
    ExeSocketConnect(&id, &run->addrs[0], HttpNotify, 0, 0, nullptr, 0, 0, 0, EXE_SOCKET_BUFFER_BYTES,
                     EXE_SOCKET_BUFFER_BYTES);
    WaitPhase(run, StopHttp);
    if (run->connectFailed) {
        run->Append("Connect failed\n");
        return;
    }
    std::string response;
    {
        std::lock_guard<std::mutex> l(run->lock);
        response = run->response;
    }
    // Without "<body>" both positions become npos, so the one test below covers either tag
    // missing.
    size_t open = response.find("<body>");
    size_t close = open == std::string::npos ? open : response.find("</body>", open);
    if (close == std::string::npos) {
        run->Append("Invalid http response\n");
        return;
    }
    // The 6 is the length of "<body>". For "<html><body>abc</body>" open is 6 and close is 15, so
    // 15 - 6 - 6 = 3 characters are printed from offset 12.
    run->Printf("%.*s\n\n", (int)(close - open - 6), response.c_str() + open + 6);
}

// ---- Server connectivity ----

u32 ConnectNotify(ExeSocket* socket, u32 kind, void* record, u32*) {
    std::lock_guard<std::mutex> g(s_runLock);
    DiagRun* run = s_run;
    if (kind == EXE_SOCKET_CONNECTED || kind == EXE_SOCKET_CONNECT_FAILED) {
        auto* rec = (ExeSocketConnectRec*)record;
        // The param is the index ServerConnectivity gave the connect, which is why that method
        // puts its target list into addrs before connecting.
        const NetAddress& addr = run->addrs[rec->param];
        run->Printf("%20s - connect %s\n", AddrText(addr).c_str(),
                    kind == EXE_SOCKET_CONNECTED ? "succeeded" : "failed");
    }
    // Each connect counts down once: at its failure, or at the disconnect that follows a success.
    // The success itself must not count, since its socket is still to be closed.
    bool last = kind == EXE_SOCKET_CONNECT_FAILED || kind == EXE_SOCKET_DISCONNECTED;
    if (kind == EXE_SOCKET_DISCONNECTED)
        ExeSocketClose(socket);
    if (last) {
        std::lock_guard<std::mutex> l(run->lock);
        if (--run->pending == 0) {
            // Appends directly because the lock is already held and Append would take it again.
            run->out += "\n";
            run->testDone = true;
            run->changed.notify_all();
        }
    }
    return 0;  // a connection that succeeded is closed at once
}

void StopConnects(DiagRun*) {
    ExeSocketConnectCancel(ConnectNotify, 0);
}

void ServerConnectivity(DiagRun* run) {
    for (const char* host : run->config.serverHosts) {
        if (!host || run->Canceled())
            continue;
        // The port passed here is only a placeholder for the lookup; the loop below sets the port
        // of each target.
        if (!Lookup(run, host, run->config.serverPorts[0]))
            continue;
        run->Printf("%s\n", host);
        std::vector<NetAddress> targets;
        // One target for each pair of port and address, grouped by port. Three addresses and two
        // ports give six targets, and index 4 is the second address on the second port.
        for (u32 port : run->config.serverPorts)
            for (NetAddress addr : run->addrs) {
                ExeAddrSetPort(port, &addr);
                targets.push_back(addr);
            }
        {
            std::lock_guard<std::mutex> l(run->lock);
            run->addrs = targets;
            // Set to the full count before the first connect, so early results can't bring it to
            // zero while others are still to start. It is not zero here, because Lookup succeeds
            // only with at least one address.
            run->pending = (u32)targets.size();
            run->testDone = false;
        }
        for (u32 i = 0; i < targets.size(); ++i) {
            u32 id;
            ExeSocketConnect(&id, &targets[i], ConnectNotify, 0, i, nullptr, 0, 0, 0, EXE_SOCKET_BUFFER_BYTES,
                             EXE_SOCKET_BUFFER_BYTES);
        }
        WaitPhase(run, StopConnects);
    }
}

// ---- Commands ----

std::string Join(const char* const* argv) {
    std::string text;
    for (u32 i = 0; argv[i]; ++i) {
        if (i)
            text += ' ';
        text += argv[i];
    }
    return text;
}

// Runs a command (argv, no shell) in its own process group; its output goes to text.
void DiagExec(DiagRun* run, const char* const* argv, std::string* text) {
    std::string line = Join(argv);
    *text += "*--> " + line + " <--*\n";
    int outPipe[2], errPipe[2];
    if (pipe2(outPipe, O_CLOEXEC) != 0 || pipe2(errPipe, O_CLOEXEC) != 0) {
        char b[256];
        snprintf(b, sizeof(b), "%s() failed %u\n%s\n", "CreatePipe", (u32)errno, strerror(errno));
        *text += b;
        return;
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    // The pipe ends are close-on-exec, but the copies made by dup2 are not, so the child keeps
    // just its standard output and error.
    posix_spawn_file_actions_adddup2(&actions, outPipe[1], 1);
    posix_spawn_file_actions_adddup2(&actions, errPipe[1], 2);
    posix_spawnattr_t attr;
    posix_spawnattr_init(&attr);
    posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETPGROUP);
    // Group 0 makes the child the leader of a new group whose id is its pid, which lets the kill
    // below address the group as -pid.
    posix_spawnattr_setpgroup(&attr, 0);
    pid_t pid = 0;
    // Searches PATH for the command and returns the error number instead of setting errno.
    int error = posix_spawnp(&pid, argv[0], &actions, &attr, (char* const*)argv, environ);
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attr);
    // The parent must give up its write ends, or the reads below would never see the end of the
    // output.
    close(outPipe[1]);
    close(errPipe[1]);
    if (error) {
        char b[256];
        snprintf(b, sizeof(b), "%s() failed %u\n%s\n", "Exec", (u32)error, strerror(error));
        *text += b;
        close(outPipe[0]);
        close(errPipe[0]);
        return;
    }
    pollfd fds[2] = {{outPipe[0], POLLIN, 0}, {errPipe[0], POLLIN, 0}};
    int openPipes = 2;
    bool killed = false;
    char buffer[8192];
    // Runs until both pipes are closed, not until the command exits, so output still buffered at
    // its exit is read too. Both are polled together because a command blocked on one full pipe
    // would never finish the other.
    while (openPipes) {
        if (run->Canceled() && !killed) {
            kill(-pid, SIGKILL);  // the command and anything it started
            killed = true;
        }
        // The 100 ms timeout bounds how long a cancel goes unnoticed while the command is silent.
        if (poll(fds, 2, 100) < 0 && errno != EINTR)
            break;
        for (pollfd& p : fds) {
            if (p.fd < 0 || !(p.revents & (POLLIN | POLLHUP | POLLERR)))
                continue;
            ssize_t n = read(p.fd, buffer, sizeof(buffer));
            if (n <= 0) {
                close(p.fd);
                // poll ignores negative descriptors, so the closed pipe can stay in the array.
                p.fd = -1;
                --openPipes;
            } else {
                text->append(buffer, (size_t)n);
            }
        }
    }
    for (pollfd& p : fds)
        if (p.fd >= 0)
            close(p.fd);
    int status = 0;
    // Reaps the child, which would otherwise remain as a zombie.
    waitpid(pid, &status, 0);
    // A command killed by the cancel gets no exit code line, and neither does one ended by another
    // signal.
    if (!killed && WIFEXITED(status) && WEXITSTATUS(status) != 0) {
        char b[300];
        snprintf(b, sizeof(b), "'%s' exit code %d", line.c_str(), WEXITSTATUS(status));
        *text += b;
    }
}

void RunCommand(DiagRun* run, const char* const* argv) {
    std::string text;
    DiagExec(run, argv, &text);
    run->Append(text);
}

void TraceRoutes(DiagRun* run) {
    if (!Lookup(run, run->config.traceHost, 80))
        return;
    // A local copy, since addrs is shared with the callbacks and reused by each lookup.
    std::vector<NetAddress> addrs = run->addrs;
    for (const NetAddress& addr : addrs) {
        if (run->Canceled())
            break;
        std::string address = AddrText(addr);
        size_t colon = address.find(':');
        // Drops the port from the text; without a colon the whole text is kept.
        address = address.substr(0, colon);
        const char* argv[] = {run->config.traceCommand, "-n", address.c_str(), nullptr};
        RunCommand(run, argv);
    }
}

void GraphicsAppend(void* sink, const char* text) {
    ((DiagRun*)sink)->Append(text);
}

void GraphicsReport(DiagRun* run) {
    if (s_graphics)
        s_graphics(GraphicsAppend, run);
    else
        run->Append("No graphics report\n");
}

void WriteLog(DiagRun* run) {
    std::string text;
    {
        std::lock_guard<std::mutex> l(run->lock);
        text.reserve(run->out.size() + run->out.size() / 16);
        for (char c : run->out) {
            // Existing carriage returns are dropped so that each line feed gets exactly one:
            // "a\r\nb\n" becomes "a\r\nb\r\n".
            if (c == '\r' || c == 0)
                continue;
            if (c == '\n')
                text += '\r';
            text += c;
        }
    }
    FILE* file = fopen(run->logPath.c_str(), "wb");
    if (!file)
        return;
    fwrite(text.data(), 1, text.size(), file);
    fclose(file);
}

u32 DiagThread(ThreadRec* rec) {
    DiagRun* run = (DiagRun*)rec->data;
    OsSystemInfo info{};
    OsGetSystemInfoQuick(&info);
    run->Printf("Halverd diagnostic utility [%u]\n\n", ProgramGetBuild());
    run->Printf("Windows version: %u.%u\nBuild %u\n%s\n\n", info.osMajor, info.osMinor, info.osBuild, "");
    // A cancel is looked at between tests; within a test, WaitPhase and DiagExec watch for it
    // themselves.
    for (u32 i = 0; i < DIAG_TESTS && !run->Canceled(); ++i) {
        if (run->front.testState)
            run->front.testState(run->front.context, i, 0);
        run->Append("\n");
        run->Rule();
        run->Printf("= %s\n", TITLES[i]);
        run->Rule();
        u32 start = ExeTimeGetMs();
        switch (i) {
            case 0:
                RunCommand(run, run->config.adapterCommand);
                break;
            case 1:
                RunCommand(run, run->config.connectionCommand);
                break;
            case 2:
                ExternalAddress(run);
                break;
            case 3:
                ServerConnectivity(run);
                break;
            case 4:
                TraceRoutes(run);
                break;
            default:
                GraphicsReport(run);
                break;
        }
        // 1,234 ms prints as 1.23.
        run->Printf("Completed in %3.2f seconds\n\n", (double)(ExeTimeGetMs() - start) / 1000.0);
        if (run->front.testState)
            run->front.testState(run->front.context, i, 1);
    }
    // Read once, so that the log's last lines and the two callbacks below agree even if a cancel
    // arrives in between.
    bool canceled = run->Canceled();
    run->Append("\n");
    run->Rule();
    run->Printf("= %s\n", "Result");
    run->Rule();
    run->Printf("Test %s\n<EOF>\n", canceled ? "canceled" : "complete");
    // Written before the front hears of the end, because the front may then offer the log to the
    // user.
    WriteLog(run);
    if (!canceled && run->front.runState)
        run->front.runState(run->front.context, DIAG_STATE_DONE);
    // The thread's last use of the run; the front may now call DiagFinish from its own thread, but
    // not from inside this callback, where the thread would wait for itself.
    if (run->front.ended)
        run->front.ended(run->front.context, canceled);
    return 0;
}

}  // namespace

// With no procedure set, the last test prints "No graphics report".
void DiagSetGraphicsReport(DiagGraphicsProc proc) {
    s_graphics = proc;
}

void DiagDefaultConfig(DiagConfig* config, const char16_t* logPath) {
    *config = DiagConfig{};
    config->logPath = logPath;
    config->echoHost = DeployGetText("diag.echoHost");
    config->echoPort = 80;
    config->serverHosts[0] = DeployGetText("diag.diagHost");
    config->serverHosts[1] = DeployGetText("diag.fileHost");
    config->serverHosts[2] = DeployGetText("diag.authHost");
    config->serverHosts[3] = DeployGetText("diag.gatewayHost");
    config->serverPorts[0] = DeployGetU32("port.diag1");
    config->serverPorts[1] = DeployGetU32("port.diag2");
    config->traceHost = DeployGetText("diag.traceHost");
    config->adapterCommand = ADAPTER_COMMAND;
    config->connectionCommand = CONNECTION_COMMAND;
    config->traceCommand = "tracepath";
}

DiagRun* DiagStart(const DiagConfig& config, const DiagFront& front) {
    std::lock_guard<std::mutex> g(s_runLock);
    // The pointer stays set until DiagFinish, so a run that has ended but was not finished still
    // blocks a new one.
    if (s_run)
        return nullptr;  // one run at a time
    DiagRun* run = new DiagRun;
    // Copies the pointers, not the strings and argv arrays behind them, which must stay valid
    // until the run ends. The log path is the exception: it is converted into a string of the
    // run's own.
    run->config = config;
    run->front = front;
    char path[4096];
    OsPathToNarrow(path, sizeof(path), config.logPath);
    run->logPath = path;
    run->out.reserve(65536);
    // Replaces the default wait of each lookup and connection phase. Text that is not a number
    // gives 0, which stops a phase at once unless it is already done.
    if (const char* wait = getenv("THV_DIAG_WAIT_MS"))
        run->waitMs = (u32)strtoul(wait, nullptr, 10);
    s_run = run;
    // Called on the starter's thread with s_runLock held, so the front must not call DiagStart or
    // DiagFinish from it.
    if (front.runState)
        front.runState(front.context, DIAG_STATE_RUNNING);
    run->thread = ThreadCreate(DiagThread, run, u"Diag");
    return run;
}

void DiagCancel(DiagRun* run) {
    {
        std::lock_guard<std::mutex> l(run->lock);
        // Only the first call acts; later ones return without a second report.
        if (run->state != DIAG_STATE_RUNNING)
            return;
        run->state = DIAG_STATE_CANCELING;
        run->cancel = true;
        // Wakes WaitPhase at once instead of leaving it to its timeout.
        run->changed.notify_all();
    }
    if (run->front.runState)
        run->front.runState(run->front.context, DIAG_STATE_CANCELING);
}

bool DiagFinish(DiagRun* run) {
    // Must come before s_runLock is taken: the thread may be waiting for callbacks that need that
    // lock. The run pointer is invalid once this method returns.
    ThreadWaitAndClose(run->thread);
    bool canceled = run->Canceled();
    std::lock_guard<std::mutex> g(s_runLock);
    s_run = nullptr;
    delete run;
    return canceled;
}
