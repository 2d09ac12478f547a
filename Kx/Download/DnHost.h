// What the download layer's start-up needs of the installer and the self-patcher, and of the
// file client for the start-up splash. The program gives the installer's and self-patcher's
// procedures at start (Kx/Main/MainWireEngine.cpp); until then the answers are: administrator,
// nothing installed, no disc source, no patching. The file-client procedures are the real file
// client unless a test gives its own.
#pragma once

#include "Base/Rtl/Types.h"
#include "Net/FileCli/FileCli.h"

struct DnInstallProcs {
    bool (*isAdministrator)();
    // The stored installation's program path; false when none is stored.
    bool (*getInstallPath)(u32 chars, char16_t* out);
    // The stored installation source path (empty when none).
    void (*getCdPath)(u32 chars, char16_t* out);
    void (*setChapter)(u32 chapter);
    // Installs the program image at exePath (and starts it); false when it could not.
    bool (*installAndPatch)(const void* bytes, u32 size, const char16_t* exePath);
    // The first hop of self-patching: writes the image beside target and starts it. Returns
    // only on success; the caller then ends the process.
    void (*patchRun)(const void* bytes, u32 size, const char16_t* target);
    // The start-up step of self-patching: false when a newer copy was started and this
    // process must end.
    bool (*patchCheck)();
};

// Null members keep the answers above; a null table restores them all.
void DnSetInstallProcs(const DnInstallProcs* procs);
const DnInstallProcs& DnInstall();

struct DnFileProcs {
    u32 (*archiveUpdate)();
    u32 (*getProgramFileId)(u32* fileId);
    u32 (*getProgress)(FcProgress* progress);
    u32 (*requestProgramFile)();
    u32 (*requestFiles)(const u32* baseIds, u32 count, u32 flags);
    u32 (*getTaskState)(u32 sequence);
};

// Null restores the real file client.
void DnSetFileProcs(const DnFileProcs* procs);
const DnFileProcs& DnFile();

// How the download layer waits between attempts and polls (ExeSleep unless a test gives its
// own).
using DnSleepProc = void (*)(u32 ms);
void DnSetSleepProc(DnSleepProc proc);
void DnSleep(u32 ms);
