/*
 * Holds the replaceable calls of the download layer, for the installer, the file client and
 * sleeping, each with a default so that callers can use them before any setter has run. DnInstall
 * and DnFile return references to the live tables, so a later set also shows through a reference
 * already held.
 */
#include "Kx/Download/DnHost.h"

#include "Base/Os/Linux/Exe/ExeIo.h"
#include "Base/Rtl/Log.h"
#include "Base/Rtl/ProcTable.h"

namespace {

bool UnsetIsAdministrator() {
    return true;
}

bool UnsetGetInstallPath(u32 chars, char16_t* out) {
    // With zero chars there is no room even for the terminator, so out is left untouched.
    if (chars)
        out[0] = 0;
    return false;
}

void UnsetGetCdPath(u32 chars, char16_t* out) {
    if (chars)
        out[0] = 0;
}

void UnsetSetChapter(u32 chapter) {
    LogMsg(1, "Download: chapter %u installed (no installer to record it)", chapter);
}

bool UnsetInstallAndPatch(const void*, u32 size, const char16_t*) {
    LogMsg(2, "Download: no installer to install a program image of %u bytes", size);
    // In install mode, false makes DnSplashRun show its failure screen instead of reporting a
    // handover.
    return false;
}

void UnsetPatchRun(const void*, u32 size, const char16_t*) {
    LogMsg(2, "Download: no self-patcher to run a program image of %u bytes", size);
}

bool UnsetPatchCheck() {
    return true;
}

const DnInstallProcs s_unset = {UnsetIsAdministrator, UnsetGetInstallPath,  UnsetGetCdPath,
                                   UnsetSetChapter,      UnsetInstallAndPatch, UnsetPatchRun,
                                   UnsetPatchCheck};
DnInstallProcs s_install = s_unset;

const DnFileProcs s_realFile = {FcArchiveUpdate,      FcGetProgramFileId, FcGetProgress,
                                FcRequestProgramFile, FcRequestFiles,     FcGetTaskState};
DnFileProcs s_file = s_realFile;

DnSleepProc s_sleep = nullptr;

}  // namespace

void DnSetInstallProcs(const DnInstallProcs* procs) {
    ProcTableSet(&s_install, procs, s_unset);
}

const DnInstallProcs& DnInstall() {
    return s_install;
}

void DnSetFileProcs(const DnFileProcs* procs) {
    // The table is copied whole and null members are not filled in, so a test has to supply every
    // member that will be called.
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
