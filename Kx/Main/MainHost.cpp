// What the program gives the layers below it at start: the installer and self-patcher to the
// download layer, the event loop's procedures to the download layer and the file client, a log
// sink that writes every line to stderr, and the quit request on SIGINT and SIGTERM.
#include <pthread.h>
#include <signal.h>
#include <unistd.h>

#include <arpa/inet.h>

#include <atomic>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "Base/Os/Linux/Exe/ExeAddr.h"
#include "Base/Os/Linux/Install/InInstall.h"
#include "Base/Os/Linux/Install/OsPatch.h"
#include "Base/Rtl/Log.h"
#include "Base/Rtl/Str.h"
#include "Base/Services/Deploy.h"
#include "Base/Services/Url.h"
#include "Engine/Event/Evt.h"
#include "Kx/Download/DnApi.h"
#include "Kx/Download/DnHost.h"
#include "Kx/Main/Main.h"
#include "Net/FileCli/FcDeploy.h"

namespace {

constexpr int SIGNAL_POLL_MS = 100;
constexpr u32 HOST_CHARS = 128;

// The server names that the deployment's host address answers, and their table.
std::vector<std::u16string> s_hostNames;
std::vector<ExeAddrTestEntry> s_hostTable;

void AddHost(u32 dnsBase, const char16_t* prefix, u32 number, u32 instance, u32 flags, u32 address) {
    for (u32 fqdn : {0u, (u32)DNS_FLAG_FQDN}) {
        char16_t name[HOST_CHARS];
        DnsNameBuild(dnsBase, prefix, number, instance, HOST_CHARS, name, flags | fqdn);
        s_hostNames.emplace_back(name);
        s_hostTable.push_back(ExeAddrTestEntry{nullptr, 0, 1, {address, 0, 0, 0}});
    }
}

void SetChapter(u32 chapter) {
    InSetChapter((int)chapter);
}

// The file client's writer registers one quit procedure on the client context.
void (*s_writerQuit)() = nullptr;

void WriterQuitHandler(const EvtHeader*, const void*) {
    if (s_writerQuit)
        s_writerQuit();
}

void* ContextGet() {
    return EvtContextGet();
}

void SignalCompletion(void* context, u32 id) {
    EvtSignal(static_cast<EvtContext*>(context), id);
}

bool PostMessage(void* context, u32 source, u32 msgId, const void* data, u32 bytes) {
    return EvtPostMessage(static_cast<EvtContext*>(context), source, msgId, data, bytes) != 0;
}

void RegisterQuit(void (*handler)()) {
    s_writerQuit = handler;
    EvtRegisterHandler(EVENT_QUIT, WriterQuitHandler, 0);
}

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
        }
    }
}

}  // namespace

void MainHostInstall() {
    DnInstallProcs install{};
    install.isAdministrator = InIsAdministrator;
    install.getInstallPath = InGetInstallPath;
    install.getCdPath = InGetCdPath;
    install.setChapter = SetChapter;
    install.installAndPatch = InInstallAndPatch;
    install.patchRun = OsPatchRun;
    install.patchCheck = OsPatchCheck;
    DnSetInstallProcs(&install);
    const DnEventProcs events = {ContextGet, SignalCompletion, PostMessage, RegisterQuit};
    DnSetEventProcs(&events);
}

void MainHostUseDeployedAddress() {
    const char* text = DeployGetText("net.hostAddress");
    if (!text || !*text)
        return;
    in_addr addr{};
    if (inet_pton(AF_INET, text, &addr) != 1) {
        LogMsg(1, "Start: the deployment's host address \"%s\" is no IPv4 address; names are looked up",
               text);
        return;
    }
    const u32 address = ntohl(addr.s_addr);
    s_hostNames.clear();
    s_hostTable.clear();
    const FcDeploy* files = FcDeployGet();
    for (u32 n = 1; n <= FC_DEPLOY_NAMES; ++n)
        AddHost(files->dnsBase, files->dnsPrefix, n, files->dnsInstance, files->dnsFlags, address);
    AddHost(0, u"Auth", 1, 1, 0, address);
    for (size_t i = 0; i < s_hostTable.size(); ++i)
        s_hostTable[i].name = s_hostNames[i].c_str();
    ExeAddrSetTestTable(s_hostTable.data(), (u32)s_hostTable.size());
    LogMsg(1, "Start: server names resolve to %s", text);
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
