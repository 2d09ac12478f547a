#include "Kx/Download/DnHost.h"

#include "Base/Os/Linux/Exe/ExeIo.h"
#include "Base/Rtl/Log.h"

namespace {

bool StandInIsAdministrator() {
    return true;
}

bool StandInGetInstallPath(u32 chars, char16_t* out) {
    if (chars)
        out[0] = 0;
    return false;
}

void StandInGetCdPath(u32 chars, char16_t* out) {
    if (chars)
        out[0] = 0;
}

void StandInSetChapter(u32 chapter) {
    LogMsg(1, "Download: chapter %u installed (no installer to record it)", chapter);
}

bool StandInInstallAndPatch(const void*, u32 size, const char16_t*) {
    LogMsg(2, "Download: no installer to install a program image of %u bytes", size);
    return false;
}

void StandInPatchRun(const void*, u32 size, const char16_t*) {
    LogMsg(2, "Download: no self-patcher to run a program image of %u bytes", size);
}

bool StandInPatchCheck() {
    return true;
}

const DnInstallProcs s_standIns = {StandInIsAdministrator, StandInGetInstallPath,  StandInGetCdPath,
                                   StandInSetChapter,      StandInInstallAndPatch, StandInPatchRun,
                                   StandInPatchCheck};
DnInstallProcs s_install = s_standIns;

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
    Pick(&s_install.isAdministrator, p.isAdministrator, s_standIns.isAdministrator);
    Pick(&s_install.getInstallPath, p.getInstallPath, s_standIns.getInstallPath);
    Pick(&s_install.getCdPath, p.getCdPath, s_standIns.getCdPath);
    Pick(&s_install.setChapter, p.setChapter, s_standIns.setChapter);
    Pick(&s_install.installAndPatch, p.installAndPatch, s_standIns.installAndPatch);
    Pick(&s_install.patchRun, p.patchRun, s_standIns.patchRun);
    Pick(&s_install.patchCheck, p.patchCheck, s_standIns.patchCheck);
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
