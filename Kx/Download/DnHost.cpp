#include "Kx/Download/DnHost.h"

#include "Base/Os/Linux/Exe/ExeIo.h"
#include "Base/Os/Linux/Install/InInstall.h"
#include "Base/Os/Linux/Install/OsPatch.h"

namespace {

void SetChapter(u32 chapter) {
    InSetChapter(static_cast<int>(chapter));
}

// The installer's and the self-patcher's own procedures; tests replace them.
const DnInstallProcs s_defaults = {InIsAdministrator, InGetInstallPath, InGetCdPath, SetChapter,
                                   InInstallAndPatch, OsPatchRun,       OsPatchCheck};
DnInstallProcs s_install = s_defaults;

const DnFileProcs s_realFile = {FcArchiveUpdate,      FcGetProgramFileId, FcGetProgress,
                                FcRequestProgramFile, FcRequestFiles,     FcGetTaskState};
DnFileProcs s_file = s_realFile;

DnSleepProc s_sleep = nullptr;

template <typename T>
void Pick(T* dst, T given, T standIn) {
    *dst = given ? given : standIn;
}

}  // namespace

void DnSetInstallProcs(const DnInstallProcs* procs) {
    const DnInstallProcs none{};
    const DnInstallProcs& p = procs ? *procs : none;
    Pick(&s_install.isAdministrator, p.isAdministrator, s_defaults.isAdministrator);
    Pick(&s_install.getInstallPath, p.getInstallPath, s_defaults.getInstallPath);
    Pick(&s_install.getCdPath, p.getCdPath, s_defaults.getCdPath);
    Pick(&s_install.setChapter, p.setChapter, s_defaults.setChapter);
    Pick(&s_install.installAndPatch, p.installAndPatch, s_defaults.installAndPatch);
    Pick(&s_install.patchRun, p.patchRun, s_defaults.patchRun);
    Pick(&s_install.patchCheck, p.patchCheck, s_defaults.patchCheck);
}

const DnInstallProcs& DnInstall() {
    return s_install;
}

void DnSetFileProcs(const DnFileProcs* procs) {
    s_file = procs ? *procs : s_realFile;
}

const DnFileProcs& DnFile() {
    return s_file;
}

void DnSetSleepProc(DnSleepProc proc) {
    s_sleep = proc;
}

void DnSleep(u32 ms) {
    if (s_sleep)
        s_sleep(ms);
    else
        ExeSleep(ms);
}
