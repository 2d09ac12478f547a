// The login dialog's network diagnostics: the tool's run on its own thread and its dialog,
// watched without waiting.
#include "Kx/Ui/Account/ActNetDiag.h"

#include "Base/Os/Linux/Install/InInstall.h"
#include "Base/Os/Linux/OsPath.h"
#include "Base/Rtl/Log.h"
#include "Base/Rtl/Path.h"
#include "Base/Rtl/Str.h"
#include "Base/Services/Url.h"
#include "Net/DiagLib/Diag.h"
#include "Net/DiagLib/DiagDlg.h"

namespace {

// Shared by every ActNetDiag object and read when a run starts; changing it leaves a run already
// going as it is.
ActNetDiagConfigProc s_configProc;

}  // namespace

void ActNetDiagSetConfigProc(ActNetDiagConfigProc proc) {
    s_configProc = proc;
}

ActNetDiag::~ActNetDiag() {
    Stop();
}

bool ActNetDiag::Start(const char16_t* logPath) {
    if (Running()) {
        LogMsg(2, "Network diagnostics: a run is going already");
        return false;
    }
    // No run of this object is going at this point, but a finished one may still have its dialog,
    // which must be deleted before m_dialog is overwritten.
    Stop();
    // The path is kept in the object because Poll needs it long after this call, when the player
    // asks for the results.
    StrCopy(m_logPath, logPath, sizeof(m_logPath) / sizeof(m_logPath[0]));
    if (PathCreateDirectory(m_logPath, PATH_IS_FILE) != 0) {
        LogMsg(2, "Network diagnostics: the folder of the log cannot be made");
        return false;
    }
    DiagConfig config;
    DiagDefaultConfig(&config, m_logPath);
    if (s_configProc)
        s_configProc(&config);
    // Set again after the hook, so that the run writes to the path whose folder was just made and
    // which Poll later opens.
    config.logPath = m_logPath;
    m_dialog = new CDiagDlg;
    m_reported = false;
    if (!m_dialog->Start(config)) {
        delete m_dialog;
        m_dialog = nullptr;
        return false;
    }
    LogMsg(1, "Network diagnostics: started");
    return true;
}

bool ActNetDiag::Running() const {
    return m_dialog && !m_dialog->RunEnded();
}

bool ActNetDiag::Watching() const {
    return m_dialog && (!m_dialog->RunEnded() || OsWindowExists(m_dialog));
}

bool ActNetDiag::Poll() {
    if (!m_dialog)
        return false;
    m_dialog->Update();
    // Read before the dialog may be deleted below. A run that ends in the same call as its dialog
    // closes is thus still reported, and m_reported keeps later calls from reporting it again.
    const bool ended = m_dialog->RunEnded() && !m_reported;
    m_reported |= ended;
    if (m_dialog->End() != DIAG_DLG_OPEN) {
        if (m_dialog->End() == DIAG_DLG_VIEW_RESULTS) {
            char path[4096];
            OsPathToNarrow(path, sizeof(path), m_logPath);
            LogMsg(1, "Network diagnostics: opening the log");
            UrlOpenFile(path);
        }
        delete m_dialog;
        m_dialog = nullptr;
    }
    return ended;
}

void ActNetDiag::Stop() {
    if (!m_dialog)
        return;
    m_dialog->Stop();
    delete m_dialog;
    m_dialog = nullptr;
}

void ActNetDiagLogPath(char16_t* out, u32 chars) {
    char16_t folder[OS_MAX_PATH];
    InGetUserDataPath(folder, OS_MAX_PATH);
    PathCombine(out, folder, u"NetworkDiag.log", chars);
}
