// The login dialog's network diagnostics: the tool's run on its own thread, watched without
// waiting.
#include "Kx/Ui/Account/ActNetDiag.h"

#include "Base/Os/Linux/Install/InInstall.h"
#include "Base/Os/Linux/OsPath.h"
#include "Base/Rtl/Log.h"
#include "Base/Rtl/Path.h"
#include "Base/Rtl/Str.h"
#include "Net/DiagLib/Diag.h"

namespace {

ActNetDiagConfigProc s_configProc;

}  // namespace

void ActNetDiagSetConfigProc(ActNetDiagConfigProc proc) {
    s_configProc = proc;
}

ActNetDiag::~ActNetDiag() {
    Stop();
}

void ActNetDiag::Ended(void* context, bool) {
    static_cast<ActNetDiag*>(context)->m_ended.store(true, std::memory_order_release);
}

bool ActNetDiag::Start(const char16_t* logPath) {
    if (m_run) {
        LogMsg(2, "Network diagnostics: a run is going already");
        return false;
    }
    StrCopy(m_logPath, logPath, sizeof(m_logPath) / sizeof(m_logPath[0]));
    if (PathCreateDirectory(m_logPath, PATH_IS_FILE) != 0) {
        LogMsg(2, "Network diagnostics: the folder of the log cannot be made");
        return false;
    }
    DiagConfig config;
    DiagDefaultConfig(&config, m_logPath);
    if (s_configProc)
        s_configProc(&config);
    config.logPath = m_logPath;
    DiagFront front{};
    front.context = this;
    front.ended = Ended;
    m_ended.store(false, std::memory_order_relaxed);
    m_run = DiagStart(config, front);
    if (!m_run) {
        LogMsg(2, "Network diagnostics: a run is going already");
        return false;
    }
    LogMsg(1, "Network diagnostics: started");
    return true;
}

bool ActNetDiag::Poll() {
    if (!m_run || !m_ended.load(std::memory_order_acquire))
        return false;
    // The thread has told its end: the wait below is for its last return only.
    const bool canceled = DiagFinish(m_run);
    m_run = nullptr;
    LogMsg(1, "Network diagnostics: %s", canceled ? "cancelled" : "complete, written to NetworkDiag.log");
    return true;
}

void ActNetDiag::Stop() {
    if (!m_run)
        return;
    DiagCancel(m_run);
    DiagFinish(m_run);
    m_run = nullptr;
    LogMsg(1, "Network diagnostics: cancelled");
}

void ActNetDiagLogPath(char16_t* out, u32 chars) {
    char16_t folder[OS_MAX_PATH];
    InGetUserDataPath(folder, OS_MAX_PATH);
    PathCombine(out, folder, u"NetworkDiag.log", chars);
}
