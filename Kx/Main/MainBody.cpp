// The game's start hook and shutdown hook, the install decision, and the start-up timing.
#include <cstring>

#include "Base/Os/Linux/Exe/ErrDump/Err.h"
#include "Base/Os/Linux/Exe/ExeFolder.h"
#include "Base/Os/Linux/Exe/ExeThread.h"
#include "Base/Os/Linux/Exe/ExeTime.h"
#include "Base/Os/Linux/Install/InInstall.h"
#include "Base/Os/Linux/Install/InStr.h"
#include "Base/Os/Linux/Install/OsPatch.h"
#include "Base/Os/Linux/OsPath.h"
#include "Base/Os/Linux/OsSysInfo.h"
#include "Base/Rtl/Assert.h"
#include "Base/Rtl/Log.h"
#include "Base/Rtl/Path.h"
#include "Base/Rtl/Str.h"
#include "Base/Services/Deploy.h"
#include "Base/Services/Url.h"
#include "Kx/Const/ConstTxtEmb.h"
#include "Kx/Download/DnApi.h"
#include "Kx/Download/DnStart.h"
#include "Kx/Main/Main.h"
#include "Kx/Main/MainCredential.h"
#include "Kx/Main/MainInternal.h"
#include "Kx/Net/Cli/GcCli.h"
#include "Kx/Param/Param.h"
#include "Kx/Pref/Pref.h"
#include "Net/DiagLib/DiagDlg.h"

namespace {

constexpr char16_t MAIN_ARCHIVE_NAME[] = u"Kx.dat";

// The 16-byte identifier that names the program to the installer.
constexpr u8 MAIN_PROGRAM_GUID[16] = {0x5B, 0x1E, 0x7A, 0x3C, 0x92, 0x4D, 0x4F, 0x1A,
                                      0xB3, 0x68, 0x0D, 0xE2, 0x71, 0xC4, 0x95, 0x2F};

// Open from early in MainStart until MainShutdown; null outside that span.
LogQueue* s_logQueue = nullptr;
// Tells MainShutdown that DnShutdown is due.
u32 s_downloadStarted = 0;
u32 s_isInstalledCopy = 0;
// Becomes 1 only where DnInitialize fails for a reason other than a newer copy taking over.
int s_exitCode = 0;

// Stage marks of the start (ms of the process clock), logged when the create handler is done.
u32 s_startMs = 0;
// Each mark closes one stage and opens the next; MainNoteCreateDone logs the differences.
u32 s_archiveMs = 0;
u32 s_contextMs = 0;
u32 s_updateMs = 0;

void StartLog(const char* what) {
    LogMsg(1, "Start: %s", what);
}

// Requests the end and says why.
void StopStart(const char* why) {
    LogMsg(1, "Start: %s; the program ends", why);
    EvtQuit();
}

void MainInitInstall() {
    const char* texts[IN_STRINGS];
    // The installer's texts have consecutive ids, so slot i takes the text TEXTEMB_INSTALL_FIRST +
    // i.
    for (u32 i = 0; i < IN_STRINGS; ++i)
        texts[i] = ConstTxtEmbGet(TEXTEMB_INSTALL_FIRST + i);
    InInitialize(texts, MAIN_PROGRAM_GUID);
}

}  // namespace

int MainGetExitCode() {
    return s_exitCode;
}

// Gives the address, not the value, so a holder sees the queue open and later turn null.
LogQueue** MainGetLogQueueAddress() {
    return &s_logQueue;
}

u32 MainInstIsInstalledCopy() {
    return s_isInstalledCopy;
}

// Returns 1 when this process should go on as the game and 0 when it should end. The cheap checks
// come first: no recorded install path, a program name with an extension, the installed program
// itself, or an archive beside the program all go on without asking. Only what is left reaches the
// install-choice window.
u32 MainInstDecide() {
    char16_t installed[OS_MAX_PATH];
    if (!InGetInstallPath(OS_MAX_PATH, installed))
        return 1;
    const bool uninstall = ParamGetFlag(PARAM_FLAG_UNINSTALL) != 0;
    char16_t running[OS_MAX_PATH];
    OsGetProgramPath(running, OS_MAX_PATH);
    // A copy with an extension (a patch hop) is no installed program.
    if (*PathFindExtension(running))
        return 1;
    // An uninstall request skips both shortcuts; otherwise the installed copy would simply start
    // the game and never reach the uninstall answer.
    if (!uninstall) {
        if (PathEqualFolded(running, installed)) {
            s_isInstalledCopy = 1;
            return 1;
        }
        char16_t folder[OS_MAX_PATH], archive[OS_MAX_PATH];
        StrCopy(folder, running, OS_MAX_PATH);
        // Cutting the copied path at its name leaves the folder: "/games/kx/Kx" becomes
        // "/games/kx/", and the archive to look for is "/games/kx/Kx.dat".
        char16_t* name = (char16_t*)PathFindName(folder);
        *name = 0;
        PathCombine(archive, folder, MAIN_ARCHIVE_NAME, OS_MAX_PATH);
        if (PathIsFile(archive)) {
            s_isInstalledCopy = 1;
            return 1;
        }
    }
    // Without administrator rights the choice is not offered and the start ends.
    if (!InIsAdministrator())
        return 0;
    const u32 inst = DnInstallChoiceRun(installed, uninstall);
    switch (inst) {
        case MAIN_INST_RUN_INSTALLED:
            // The installed program is started in place of this one, which then ends. If its file
            // is gone, this copy runs instead.
            if (PathIsFile(installed)) {
                OsPatchRun(nullptr, 0, installed);
                return 0;
            }
            return 1;
        case MAIN_INST_REINSTALL:
            s_isInstalledCopy = 0;
            return 1;
        case MAIN_INST_UNINSTALL:
            InUninstall();
            return 0;
        case MAIN_INST_CLOSED:
            return 0;
        default:
            ASSERT_SWITCH(inst);
            return 0;
    }
}

// Runs the start in a fixed order, and each early return goes through StopStart, which requests
// the quit. Cleanup is left to MainShutdown, which undoes only what was begun.
void MainStart() {
    s_startMs = ExeTimeGetMs();
    StartLog("start hook");
    PathSetCurrentToProgramDir();
    UrlSetLanguage((i32)OsGetDefaultLanguage());
    for (u32 i = 0; i < ERR_TEXT_SLOTS; ++i)
        ErrSetText(i, ConstTxtEmbGet(TEXTEMB_CRASH_FIRST + i));
    s_logQueue = LogQueueOpen(0);
    if (!DeployLoadSystemOverrides())
        StartLog("the deployment's settings file is malformed; the built-in settings hold");
    WatchdogSetFlags(1, 0);
    // Must come before the first ParamGetFlag or ParamGetString below; the password is taken from
    // the options straight after.
    ParamParse();
    MainCredentialTakeFromOptions();
    if (ParamGetFlag(PARAM_FLAG_EXIT)) {
        StopStart("option exit");
        return;
    }
    // Hands over the installer's texts and program id before MainInstDecide uses the installer.
    MainInitInstall();
    // Logs and crash files go to the state folder (Base/Os/Linux/Exe/ExeFolder.h).
    char16_t logs[OS_MAX_PATH];
    ExeGetLogFolder(OS_MAX_PATH, logs);
    if (ParamGetFlag(PARAM_FLAG_DIAG)) {
        char16_t log[OS_MAX_PATH];
        PathCombine(log, logs, u"NetworkDiag.log", OS_MAX_PATH);
        DiagRunDialog(log);
        StopStart("network diagnostics done");
        return;
    }
    if (!MainInstDecide()) {
        StopStart("install decision");
        return;
    }
    LogMsg(1, "Start: install decision: %s",
           s_isInstalledCopy ? "the installed copy" : "not the installed copy");
    const char16_t* authServer = ParamGetString(PARAM_STRING_AUTHSRV);
    // An empty option value counts as not given and leaves the server setting alone.
    if (authServer && *authServer)
        GcSetAuthServer(authServer);
    // Set before DnInitialize, so a failed initialization is still followed by DnShutdown.
    s_downloadStarted = 1;
    DnSetEnabled(true);
    if (!DnInitialize()) {
        // A newer copy taking over is a normal end; another instance or no archive is not.
        if (DnGetStartResult() == DN_START_PATCHED) {
            StopStart("the newer copy takes over");
            return;
        }
        s_exitCode = 1;
        StopStart(DnGetStartResult() == DN_START_BUSY ? "another instance runs" : "the archive could not be opened");
        return;
    }
    s_archiveMs = ExeTimeGetMs();
    StartLog("archive open");
    PrefLoad();
    StartLog("preferences loaded");
    // The null file name means that no event recording is made.
    MainContextCreate(MainCreateHandler, nullptr);
    s_contextMs = ExeTimeGetMs();
    StartLog("event context created");
}

// Ends the update stage; call it after the context exists and before MainNoteCreateDone.
void MainMarkUpdateDone() {
    s_updateMs = ExeTimeGetMs();
}

void MainNoteCreateDone() {
    const u32 now = ExeTimeGetMs();
    // The four stages add up to the total. With marks at 1000 (start), 1300 (archive), 1350
    // (context) and 2350 (update) and now at 3000, it logs 2000 ms: 300, 50, 1000 and 650.
    LogMsg(1, "Start-up time: %u ms (archive %u, preferences and context %u, update %u, the rest %u)",
           now - s_startMs, s_archiveMs - s_startMs, s_contextMs - s_archiveMs, s_updateMs - s_contextMs,
           now - s_updateMs);
}

// Works after a start that stopped at any point: the flag and the queue pointer show what was
// opened, and both are cleared so that a second call does not close them again.
void MainShutdown() {
    if (s_downloadStarted) {
        s_downloadStarted = 0;
        DnShutdown();
        LogMsg(1, "Shutdown: DnShutdown");
    }
    if (s_logQueue) {
        // Logged while the queue is still open.
        LogMsg(1, "Shutdown: log queue closed");
        LogQueueClose(s_logQueue);
        s_logQueue = nullptr;
    }
    // Runs on every shutdown, even when the start ended before the archive was opened.
    MainCredentialWipe();
    // The media-center shell and an elevated restart have no counterpart here.
    InRelaunchElevated();
}

// Clears the download flag without calling DnShutdown, so a test that started the download layer
// must stop it itself. The stage marks keep their values.
void MainResetForTest() {
    if (s_logQueue)
        LogQueueClose(s_logQueue);
    s_logQueue = nullptr;
    s_downloadStarted = 0;
    s_isInstalledCopy = 0;
    s_exitCode = 0;
    MainSessionResetForTest();
}
