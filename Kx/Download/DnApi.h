// The game's download API: maps request flags onto file-client priorities, batches requests
// while a download mode asks for it, keeps cancelable requests so that they can be cancelled
// or sent again, and runs callbacks when downloads are done.
#pragma once

#include "Base/Rtl/Types.h"
#include "Kx/Download/DnTrack.h"
#include "Net/FileCli/FileCli.h"

enum : u32 {
    DOWNLOAD_FLAG_CANCELABLE = 0x1,
    DOWNLOAD_FLAG_RELEASE_HOLD = 0x2,
    DOWNLOAD_FLAG_NO_DEPENDENCIES = 0x4,
    DOWNLOAD_FLAG_LOW_PRIORITY = 0x8,
    DOWNLOAD_FLAG_HIGH_PRIORITY = 0x10,
    DOWNLOAD_FLAG_ALL_FILES = 0x20,
    DOWNLOAD_FLAG_CANCELABLE_EXTRA = 0x10000,
};

constexpr u32 DN_SEQUENCE_NONE = 0xFFFFFFFFu;  // a tracked request not sent (suspended)

using DnCallback = void (*)();

// The procedures the file client is started with (the event loop's and the expansion of
// arriving content); the wiring gives them at start, and the update starts the file client
// with them.
void DnSetFileClientProcs(const FcHostProcs* procs);
const FcHostProcs* DnFileClientProcs();

// The archive's automatic flush: the archive's opening gives its procedure (DnArchive.cpp);
// without one it does nothing.
using DnAutoFlushProc = void (*)(bool on);
void DnSetAutoFlushProc(DnAutoFlushProc proc);
void DnArchiveSetAutoFlush(bool on);

void DnSetEnabled(bool enabled);
bool DnIsEnabled();
void DnSetSuspended(bool suspended);
void DnSetMode(u32 mode);
// The mode last set (0 before any).
u32 DnGetMode();
// The sequence of an untracked request (DN_SEQUENCE_NONE when nothing was sent).
u32 DnRequestFiles(u32 count, const u32* baseIds, u32 flags);
// Whether a base number can still be fetched: until the dependency table is there, any can;
// then only those the table lists (the file client drops the others from its requests).
bool DnCanFetch(u32 baseId);
void DnFlushBatch();
void DnUpdate();
void DnCancelAll();
void DnRequestManifest();
void DnRequestManifestBase();
void DnCallWhenDone(DnCallback fn, bool idle);
void DnRemoveCallback(DnCallback fn);
void DnGetBytes(u32* bytes);
void DnGetStatus(DnTrackStatus* status);
bool DnIsLoadingScreenActive();
bool DnIsOutstanding();
// Frees the tracking lists (at shutdown).
void DnFreeTracking();
