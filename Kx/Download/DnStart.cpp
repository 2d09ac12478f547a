/*
 * Takes the download layer from start to shutdown. DnInitialize claims the instance and the
 * archive, DnRunUpdate starts the file client and runs the splash, and DnShutdown closes splash,
 * client and archive. The reasons behind their plain true or false stay in statics for the two
 * result getters.
 */
#include "Kx/Download/DnStart.h"

#include "Base/Os/Linux/OsInstance.h"
#include "Base/Os/Linux/OsWin.h"
#include "Base/Rtl/Log.h"
#include "Kx/Const/ConstTxtEmb.h"
#include "Kx/Download/DnApi.h"
#include "Kx/Download/DnArchive.h"
#include "Kx/Download/DnHost.h"
#include "Kx/Download/DnSplash.h"

namespace {

bool s_fileClientStarted = false;
u32 s_startResult = DN_START_OK;
u32 s_updateResult = DN_UPDATE_GO_ON;

}  // namespace

bool DnInitialize() {
    s_startResult = DN_START_OK;
    if (!DnInstall().patchCheck()) {
        LogMsg(1, "Start: a newer copy of the program was started");
        DnArchiveAcquire(false);
        s_startResult = DN_START_PATCHED;
        return false;
    }
    u32 busy = 0;
    // A zero return means that this process got the instance. Otherwise busy holds the reason, and
    // only OS_INSTANCE_NO_ANSWER is shown to the user.
    if (!OsInstanceAcquire("Thornvale", &busy)) {
        LogMsg(1, "Start: instance acquired");
        if (DnArchiveAcquire(true))
            return true;
        s_startResult = DN_START_NO_ARCHIVE;
        return false;
    }
    s_startResult = DN_START_BUSY;
    LogMsg(1, "Start: another instance runs (%u)", busy);
    if (busy == OS_INSTANCE_NO_ANSWER)
        DnShowError(ConstTxtEmbGet(11));
    DnArchiveAcquire(false);
    return false;
}

u32 DnGetStartResult() {
    return s_startResult;
}

bool DnRunUpdate(bool installMode, bool imageOption, bool updateOrRepair, u32 lookupOptions) {
    s_updateResult = DN_UPDATE_GO_ON;
    // With downloads disabled no file client is started, and the program goes on at once.
    if (!DnIsEnabled())
        return true;
    FcInitialize(DnArchiveGetInterface(), lookupOptions, DnFileClientProcs());
    s_fileClientStarted = true;
    DnSetMode(0);
    const bool ok = DnSplashRun(installMode, imageOption, updateOrRepair);
    s_updateResult = ok ? DN_UPDATE_GO_ON : DnSplashGetResult();
    switch (s_updateResult) {
        case DN_UPDATE_GO_ON: LogMsg(1, "Update: done, the program goes on"); break;
        case DN_UPDATE_HANDED_OVER:
            LogMsg(1, "Update: handed over to the %s copy", installMode ? "installed" : "newer");
            break;
        case DN_UPDATE_IMAGE_DONE: LogMsg(1, "Update: every file of the image is here"); break;
        default: LogMsg(1, "Update: failed or ended by the user"); break;
    }
    return ok;
}

u32 DnGetUpdateResult() {
    return s_updateResult;
}

u32 DnInstallChoiceRun(const char16_t* installedPath, bool uninstallOption) {
    CDnInstallChoiceDlg dlg(installedPath, uninstallOption);
    OsWindowRepaint(&dlg);
    // m_result is -1 until a choice is clicked; a closed window or a stopped pump ends the wait as
    // well.
    while (dlg.m_result < 0)
        if (!OsWindowExists(&dlg) || !OsWindowPump(true))
            return DN_CHOICE_CLOSED;
    return (u32)dlg.m_result;
}

void DnCloseSplash() {
    DnSplashDestroy();
}

void DnShutdown() {
    // The splash goes first, as its destructor ends tracking, which DnFreeTracking then frees. The
    // client stops before the archive whose interface it was given is released.
    DnSplashDestroy();
    if (s_fileClientStarted) {
        FcShutdown();
        s_fileClientStarted = false;
    }
    if (DnArchiveRefCount())
        DnArchiveRelease();
    DnFreeTracking();
    LogMsg(1, "Download layer shut down");
}
