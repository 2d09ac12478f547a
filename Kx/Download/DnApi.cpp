/*
 * Passes file requests to the file client and follows them until they are done. DnRequestFiles
 * sends at once in mode 0 and otherwise gathers ids into one batch, which DnFlushBatch sends
 * later; both go through SendTracked, which keeps a record of cancelable requests. Completion is
 * noticed by polling: DnGetBytes and DnGetStatus read the progress, and AfterProgress then clears
 * the outstanding mark, frees records and runs callbacks. All of this shares s_dn, which has no
 * lock.
 */
#include "Kx/Download/DnApi.h"

#include <algorithm>
#include <vector>

#include "Base/Rtl/Array.h"
#include "Base/Rtl/Assert.h"
#include "Kx/Const/ConstManifest.h"
#include "Net/FileCli/FcDep.h"

namespace {

struct TrackRecord {
    TArray<u32> baseIds{64};
    u32 flags = 0;
    u32 sequence = DN_SEQUENCE_NONE;
};

struct DownloadState {
    bool disabled = false;
    bool suspended = false;
    bool outstanding = false;
    u32 mode = 0;
    TArray<u32> batch{64};
    u32 batchFlags = 0;
    std::vector<TrackRecord*> cancelable;
    std::vector<TrackRecord*> extra;
    std::vector<DnCallback> whenDownloaded;
    std::vector<DnCallback> whenIdle;
    FcHostProcs fileClient{};
    DnAutoFlushProc autoFlush = nullptr;
};

DownloadState s_dn;

// Done means done: a task of a client that cannot reach a server (state 4) still waits to
// fetch its files, so it is cancelled and sent again like any other.
bool TaskDone(const TrackRecord* rec) {
    // A record that was never sent counts as done because there is no task to cancel.
    // DnSetSuspended has to tell the two cases apart itself.
    return rec->sequence == DN_SEQUENCE_NONE || FcGetTaskState(rec->sequence) == FILECLI_STATE_DONE;
}

void FreeList(std::vector<TrackRecord*>* list) {
    for (TrackRecord* rec : *list)
        delete rec;
    list->clear();
}

void CancelList(std::vector<TrackRecord*>* list) {
    for (TrackRecord* rec : *list)
        if (!TaskDone(rec))
            FcCancelTask(rec->sequence);
    FreeList(list);
}

u32 Send(u32 count, const u32* baseIds, u32 flags) {
    // Callers must rule out an empty list and the disabled state first.
    ASSERT(count && !s_dn.disabled);
    // Suspension holds back cancelable requests alone; others still go out. SendTracked records
    // the held ones with DN_SEQUENCE_NONE, so that DnSetSuspended(false) can send them.
    if (s_dn.suspended && (flags & (DOWNLOAD_FLAG_CANCELABLE | DOWNLOAD_FLAG_CANCELABLE_EXTRA)))
        return DN_SEQUENCE_NONE;
    // High priority wins when both priority flags are set; with neither, the priority is 1.
    u32 fcFlags = (flags & DOWNLOAD_FLAG_HIGH_PRIORITY) ? 2 : (flags & DOWNLOAD_FLAG_LOW_PRIORITY) ? 0 : 1;
    if (flags & DOWNLOAD_FLAG_NO_DEPENDENCIES)
        fcFlags |= FILECLI_REQUEST_NO_DEPS;
    if (flags & DOWNLOAD_FLAG_ALL_FILES)
        fcFlags |= FILECLI_REQUEST_ALL_FILES;
    u32 sequence = FcRequestFiles(baseIds, count, fcFlags);
    s_dn.outstanding = true;
    return sequence;
}

// Sends and keeps a tracking record as the flags ask; the sequence.
u32 SendTracked(u32 count, const u32* baseIds, u32 flags) {
    u32 sequence = Send(count, baseIds, flags);
    // The extra list wins when both cancelable flags are set, so a request is never recorded
    // twice.
    std::vector<TrackRecord*>* list = (flags & DOWNLOAD_FLAG_CANCELABLE_EXTRA) ? &s_dn.extra
                                      : (flags & DOWNLOAD_FLAG_CANCELABLE)    ? &s_dn.cancelable
                                                                              : nullptr;
    if (list) {
        TrackRecord* rec = new TrackRecord;
        // The record needs its own ids, since a resume may send them long after the caller's array
        // is gone.
        rec->baseIds.Add(baseIds, count);
        rec->flags = flags;
        rec->sequence = sequence;
        list->push_back(rec);
    }
    if (flags & DOWNLOAD_FLAG_RELEASE_HOLD)
        DnTrackReleaseHold();
    return sequence;
}

void RunCallbacks(std::vector<DnCallback>* list) {
    while (!list->empty()) {
        DnCallback fn = list->front();
        // The entry is removed before the call, so a callback can add or remove callbacks without
        // upsetting this loop.
        list->erase(list->begin());
        fn();
    }
}

void AfterProgress(u32 state, const FcProgress& p) {
    // This is the earlier of two stages: all files have been counted through, though the client
    // may still be busy. Zero files of zero also qualifies. Idle callbacks wait for
    // FILECLI_STATE_DONE below.
    if (p.downloadIndex == p.totalFileCount) {
        s_dn.outstanding = false;
        RunCallbacks(&s_dn.whenDownloaded);
    }
    if (state == FILECLI_STATE_DONE) {
        // While suspended, the records are the sole memory of what must be sent again, so they
        // outlive an idle client.
        if (!s_dn.suspended) {
            FreeList(&s_dn.cancelable);
            FreeList(&s_dn.extra);
        }
        RunCallbacks(&s_dn.whenIdle);
    }
}

u32 Progress(FcProgress* p) {
    // The batch is flushed first so that its files are part of the progress read here.
    DnFlushBatch();
    FcArchiveUpdate();
    return FcGetProgress(p);
}

void AddOnce(std::vector<DnCallback>* list, DnCallback fn) {
    if (std::find(list->begin(), list->end(), fn) == list->end())
        list->push_back(fn);
}

}  // namespace

void DnSetFileClientProcs(const FcHostProcs* procs) {
    s_dn.fileClient = procs ? *procs : FcHostProcs{};
}

const FcHostProcs* DnFileClientProcs() {
    return &s_dn.fileClient;
}

void DnSetAutoFlushProc(DnAutoFlushProc proc) {
    s_dn.autoFlush = proc;
}

void DnArchiveSetAutoFlush(bool on) {
    if (s_dn.autoFlush)
        s_dn.autoFlush(on);
}

void DnSetEnabled(bool enabled) {
    s_dn.disabled = !enabled;
    // This drops the records without cancelling their tasks, so DnCancelAll can't reach those
    // tasks afterwards. A waiting batch stays in place, because DnFlushBatch does nothing while
    // disabled.
    if (!enabled)
        DnFreeTracking();
}

bool DnIsEnabled() {
    return !s_dn.disabled;
}

void DnSetSuspended(bool suspended) {
    // Set before the loop, because Send checks it: on a resume it must already be false, or the
    // requests would be held back again.
    s_dn.suspended = suspended;
    for (std::vector<TrackRecord*>* list : {&s_dn.cancelable, &s_dn.extra}) {
        if (suspended) {
            std::vector<TrackRecord*> kept;
            for (TrackRecord* rec : *list) {
                // Finished requests are dropped, but those never sent are kept although TaskDone
                // accepts them; they still have to go out on resume.
                if (TaskDone(rec) && rec->sequence != DN_SEQUENCE_NONE) {
                    delete rec;
                    continue;
                }
                if (rec->sequence != DN_SEQUENCE_NONE)
                    FcCancelTask(rec->sequence);
                kept.push_back(rec);
            }
            *list = kept;
        } else if (!s_dn.disabled) {
            // Calls Send rather than SendTracked, which would add a second record to the list
            // being walked and release the hold again.
            for (TrackRecord* rec : *list)
                rec->sequence = Send(rec->baseIds.Count(), rec->baseIds.Ptr(), rec->flags);
        }
    }
}

void DnSetMode(u32 mode) {
    u32 word;
    switch (mode) {
        case 0:
        case 3:
            word = 0x00000001;
            break;
        case 1:
        case 2:
            word = 0x40000002;
            break;
        case 4:
            word = 0xC0000002;
            break;
        default:
            ASSERT_SWITCH(mode);
    }
    // Requests gathered so far go out before the client's mode changes.
    DnFlushBatch();
    s_dn.mode = mode;
    FcSetMode(word);
}

u32 DnGetMode() {
    return s_dn.mode;
}

u32 DnRequestFiles(u32 count, const u32* baseIds, u32 flags) {
    if (!count || s_dn.disabled)
        return DN_SEQUENCE_NONE;
    ASSERTMSG(!(flags & DOWNLOAD_FLAG_LOW_PRIORITY) ||
                  ((flags & (DOWNLOAD_FLAG_CANCELABLE | DOWNLOAD_FLAG_CANCELABLE_EXTRA)) &&
                   !ITrackIsLoadingScreenActive()),
              "low priority needs a cancelable flag and no loading screen");
    // A batch has one set of flags, so a request with other flags sends the waiting batch first.
    // In mode 1, {5, 6} and then {7} with equal flags become one request of three ids.
    if (s_dn.batch.Count() && (!s_dn.mode || flags != s_dn.batchFlags))
        DnFlushBatch();
    if (s_dn.mode) {
        s_dn.batch.Add(baseIds, count);
        s_dn.batchFlags = flags;
        // Nothing has been sent yet, so the caller gets no sequence for a batched request.
        return DN_SEQUENCE_NONE;
    }
    return SendTracked(count, baseIds, flags);
}

void DnFlushBatch() {
    if (!s_dn.batch.Count() || s_dn.disabled)
        return;
    // The batch is emptied before sending, so a nested flush finds nothing to send twice.
    TArray<u32> batch = std::move(s_dn.batch);
    s_dn.batch = TArray<u32>(64);
    SendTracked(batch.Count(), batch.Ptr(), s_dn.batchFlags);
}

void DnUpdate() {
    DnFlushBatch();
    FcArchiveUpdate();
}

void DnCancelAll() {
    // Flushing turns waiting cancelable requests into records that the next two lines can cancel.
    // Requests without a cancelable flag are sent and stay active.
    DnFlushBatch();
    CancelList(&s_dn.cancelable);
    CancelList(&s_dn.extra);
}

void DnRequestManifest() {
    CancelList(&s_dn.extra);
    const u32* ids;
    u32 count;
    ConstManifestGet(1, &ids, &count);
    DnRequestFiles(count, ids, DOWNLOAD_FLAG_CANCELABLE_EXTRA);
    ConstManifestGet(2, &ids, &count);
    // Low priority trips the assertion in DnRequestFiles during a loading screen, so this method
    // must not be called then. The differing flags also keep the two manifests in separate
    // batches.
    DnRequestFiles(count, ids, DOWNLOAD_FLAG_CANCELABLE_EXTRA | DOWNLOAD_FLAG_LOW_PRIORITY);
}

void DnRequestManifestBase() {
    CancelList(&s_dn.extra);
    const u32* ids;
    u32 count;
    ConstManifestGet(1, &ids, &count);
    // Flags of 0 leave this request untracked: DnCancelAll doesn't cancel it and suspension
    // doesn't hold it back.
    DnRequestFiles(count, ids, 0);
}

void DnCallWhenDone(DnCallback fn, bool idle) {
    // Without the flush, requests still in the batch would not count as outstanding and fn would
    // run too early.
    DnFlushBatch();
    if (!s_dn.outstanding) {
        // With nothing outstanding, fn runs before this method returns, whichever value idle has.
        fn();
        return;
    }
    AddOnce(idle ? &s_dn.whenIdle : &s_dn.whenDownloaded, fn);
}

void DnRemoveCallback(DnCallback fn) {
    for (std::vector<DnCallback>* list : {&s_dn.whenDownloaded, &s_dn.whenIdle})
        list->erase(std::remove(list->begin(), list->end(), fn), list->end());
}

void DnGetBytes(u32* bytes) {
    FcProgress p{};
    u32 state = Progress(&p);
    *bytes = DnTrackGetBytes(state, &p);
    // Runs last, because callbacks may request more files; the result already written describes
    // the progress that triggered them.
    AfterProgress(state, p);
}

void DnGetStatus(DnTrackStatus* status) {
    FcProgress p{};
    u32 state = Progress(&p);
    DnTrackGetStatus(state, &p, status);
    AfterProgress(state, p);
}

bool DnIsLoadingScreenActive() {
    return ITrackIsLoadingScreenActive();
}

bool DnCanFetch(u32 baseId) {
    return !FcDepCount() || FcDepGetFileId(baseId) != 0;
}

bool DnIsOutstanding() {
    return s_dn.outstanding;
}

void DnFreeTracking() {
    FreeList(&s_dn.cancelable);
    FreeList(&s_dn.extra);
}
