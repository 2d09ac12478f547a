// File-client tasks: requests for base numbers become tasks ordered by priority, expanded
// through the dependency table into shared file requests, sent to the current server in
// batches of up to 16 with at most 32 in flight, and completed when the archive holds every
// file they need.
#include <algorithm>
#include <deque>
#include <list>
#include <unordered_map>
#include <vector>

#include "Base/Os/Linux/Exe/ExeTimer.h"
#include "Base/Os/Linux/OsLock.h"
#include "Base/Rtl/Exe/FileMgr.h"
#include "Base/Rtl/Log.h"
#include "Base/Rtl/Prop.h"
#include "Net/FileCli/FcInternal.h"

namespace {

// Pump starts a batch only when a whole one fits, so with batches of 16 a new one begins at 16 or
// fewer in flight; at 17 it waits.
constexpr u32 IN_FLIGHT_MAX = 32;
constexpr u32 BATCH_FILES = FC_REQUEST_MAX_FILES;

// STATE_CONNECTED is cleared when the server goes away, while STATE_HELLO and the dependency bits
// stay set until FcShutdown.
enum : u32 {
    STATE_CONNECTED = 1u << 0,
    STATE_HELLO = 1u << 1,
    STATE_REQUESTED = 1u << 2,
    STATE_DEP_JOB = 1u << 3,
    STATE_DEP_LOADED = 1u << 4,
    STATE_DEP_PARSED = 1u << 6,
};

enum : u32 {
    TASK_NO_DEPS = 1u << 0,
    TASK_POST = 1u << 1,
    TASK_ALL_FILES = 1u << 2,
};

// REQ_RECEIVED makes a file count as downloaded once only; REQ_WHOLE makes Pump ask with delta
// base 0 after a failed try.
enum : u32 {
    REQ_RECEIVED = 1u << 31,
    REQ_WHOLE = 1u << 30,
};

// Shared by the tasks that need the file. It holds one reference per task entry plus one while in
// flight, and Release frees it with the last. A marker has no entry in the request map.
struct Request {
    u32 fileId = 0;  // 0: the cancel marker
    u32 baseId = 0;
    // Kept from the moment of sending, because FcOnFileData must hand the archive the same base
    // the server was asked for.
    u32 deltaBaseFileId = 0;
    u32 state = 0;
    u32 refs = 0;
    bool inFlight = false;
    // Valid only while inFlight is set.
    std::list<Request*>::iterator link;
};

// The per-context state in the property slot: the task sequence counter.
struct ContextState {
    u32 counter = 0;
};

// A task with base numbers left in baseIds is not expanded yet; once the list is empty, requests
// holds what is still needed. Requests before cursor have been sent or passed over by Pump.
struct Task {
    u32 priority = 0;
    u32 sequence = 0;
    u32 cursor = 0;
    void* eventContext = nullptr;
    ContextState* owner = nullptr;
    u32 flags = 0;
    TArray<u32> baseIds{64};
    std::deque<Request*> requests;
};

// All of this is guarded by s_taskLock. The request map holds no reference of its own; Release
// erases the entry when the last one goes. The inFlight list keeps sending order, which
// FcOnCancelDone relies on.
struct TaskState {
    FcHostProcs host{};
    std::vector<Task*> tasks;  // highest priority first
    std::unordered_map<u32, Request*> requests;
    std::list<Request*> inFlight;
    u32 inFlightCount = 0;  // markers not counted
    FileMgrArchive* archive = nullptr;
    PropContext* context = nullptr;
    u32 programFileId = 0;
    u32 depTableFileId = 0;
    u32 state = 0;
    ExeTimer* depJob = nullptr;
    // Each new request adds one to indexTotal and in the end one to both downloadIndex and
    // bloatIndex, so the three are equal again when no request is left.
    u32 indexTotal = 0;
    u32 downloadIndex = 0;
    u32 skippedCount = 0;
    u32 bloatIndex = 0;
    bool afterCancel = false;
    FcDepCache cache;
};

// Must allow the same thread to enter again: DepJob holds it while FcLoadDependencyTable takes it
// a second time.
CCritSect s_taskLock;
TaskState s_fc;

void* CreateContextState() {
    return new ContextState;
}

void FcDestroyContext(void* state);

const u32 s_slotCreate = PropRegisterCreate(PROP_SLOT_FILECLI, CreateContextState);
const u32 s_slotDestroy = PropRegisterDestroy(PROP_SLOT_FILECLI, FcDestroyContext);

ContextState* CallerState() {
    return (ContextState*)PropGet(PROP_SLOT_FILECLI);
}

// Goes from 0xFFFFFFFF to 1, never to 0, because FcGetTaskState reads 0 as a question about all
// tasks.
u32 NextSequence(ContextState* owner) {
    owner->counter = owner->counter == 0xFFFFFFFFu ? 1 : owner->counter + 1;
    return owner->counter;
}

void Release(Request* req) {
    ASSERT(req->refs);
    if (--req->refs)
        return;
    if (req->fileId) {
        s_fc.requests.erase(req->fileId);
        ++s_fc.bloatIndex;
        // A file dropped before its data came still counts as downloaded and skipped, or the
        // progress totals would never meet.
        if (!(req->state & REQ_RECEIVED)) {
            ++s_fc.downloadIndex;
            ++s_fc.skippedCount;
        }
    }
    delete req;
}

// May free the request through the list's reference, so callers must not touch it afterwards
// unless they hold another one.
void TakeOutOfFlight(Request* req) {
    if (!req->inFlight)
        return;
    s_fc.inFlight.erase(req->link);
    req->inFlight = false;
    // Only real files count, so a cancel marker alone does not keep the server part told that
    // requests are running.
    if (req->fileId && --s_fc.inFlightCount == 0) {
        FcSrvSetRequestsInFlight(false);
    }
    Release(req);
}

void PutInFlight(Request* req) {
    req->link = s_fc.inFlight.insert(s_fc.inFlight.end(), req);
    req->inFlight = true;
    ++req->refs;
    if (req->fileId && s_fc.inFlightCount++ == 0)
        FcSrvSetRequestsInFlight(true);
}

// Requests in flight survive this, since the list holds its own reference. The caller takes the
// task out of s_fc.tasks.
void DestroyTask(Task* task) {
    for (Request* req : task->requests)
        Release(req);
    delete task;
}

// Equal priorities keep their order of arrival: a 1 added to 2, 1, 1, 0 goes before the 0. At the
// head the priority is ignored.
void InsertTask(Task* task, bool atHead) {
    auto it = s_fc.tasks.begin();
    if (!atHead)
        while (it != s_fc.tasks.end() && (*it)->priority >= task->priority)
            ++it;
    s_fc.tasks.insert(it, task);
}

Task* NewTask(u32 priority, u32 flags) {
    Task* task = new Task;
    task->priority = priority;
    task->owner = CallerState();
    // Without a context state the sequence is 0, as there is no counter to draw from.
    task->sequence = task->owner ? NextSequence(task->owner) : 0;
    task->eventContext = s_fc.host.contextGet ? s_fc.host.contextGet() : nullptr;
    task->flags = flags;
    return task;
}

void ScheduleDepJob();

void MarkReceived(Request* req) {
    if (req->state & REQ_RECEIVED)
        return;
    req->state |= REQ_RECEIVED;
    ++s_fc.downloadIndex;
}

// Adds the file's request to the task, creating it when no task has asked for the file yet; a
// new request whose data already waits in the writer counts as received (and skipped).
void AddRequest(Task* task, u32 fileId, u32 baseId, u32 pending) {
    Request*& slot = s_fc.requests[fileId];
    if (!slot) {
        slot = new Request;
        slot->fileId = fileId;
        slot->baseId = baseId;
        ++s_fc.indexTotal;
        if (pending) {
            MarkReceived(slot);
            ++s_fc.skippedCount;
        }
    }
    // One reference for each entry in the task's list, matched by one Release when that entry is
    // dropped.
    ++slot->refs;
    task->requests.push_back(slot);
}

// False while the dependency table is not loaded.
bool Expand(Task* task) {
    // Pair tasks never have base numbers, so they pass here even before the dependency table is
    // loaded.
    if (!task->baseIds.Count())
        return true;
    if (!(s_fc.state & STATE_DEP_LOADED))
        return false;
    TArray<FcFilePair> pairs;
    if (task->flags & TASK_ALL_FILES) {
        FcDepGetAll(&pairs);
    } else {
        for (u32 baseId : task->baseIds)
            pairs.Add(FcFilePair{0, baseId});
    }
    FcDepExpand(&pairs, &s_fc.cache, (task->flags & TASK_NO_DEPS) != 0);
    for (const FcFilePair& p : pairs) {
        // File number 0 is reserved for the cancel marker, so a pair without a file must not
        // become a request.
        if (!p.fileId)
            continue;
        u32 delta = 0, pending = 0;
        // Files the archive already has get no request; a task may therefore expand to nothing and
        // complete in the same pass.
        if (FcArchiveCheck(&s_fc.cache, task->priority, p.fileId, p.baseId, &delta, &pending))
            continue;
        AddRequest(task, p.fileId, p.baseId, pending);
    }
    // The empty list is what marks the task as expanded, here and in CompleteTasks and
    // FcGetProgress.
    task->baseIds.SetCount(0);
    return true;
}

// Walks the tasks from the front and fills batches that may span several tasks. The caller holds
// s_taskLock.
void Pump() {
    if (!(s_fc.state & STATE_CONNECTED))
        return;
    FcRequestEntry batch[BATCH_FILES];
    u32 batchCount = 0;
    for (size_t t = 0; t < s_fc.tasks.size(); ++t) {
        Task* task = s_fc.tasks[t];
        // Stopping rather than skipping keeps later tasks from overtaking one that waits for the
        // table.
        if (!Expand(task))
            break;
        for (; task->cursor < task->requests.size(); ++task->cursor) {
            Request* req = task->requests[task->cursor];
            u32 delta = 0, pending = 0;
            // Passes over files that are stored, wait in the writer or were already sent for
            // another task. The cursor moves on, and CompleteTasks checks them again later.
            if (FcArchiveCheck(&s_fc.cache, task->priority, req->fileId, req->baseId, &delta, &pending) ||
                pending || req->inFlight)
                continue;
            // Leaves the cursor on this request for the next call. With 5 in flight, one batch of
            // 16 goes out, making 21; the 11 places left are too few to start another, so files go
            // out in full batches while enough are wanted.
            if (s_fc.inFlightCount >= IN_FLIGHT_MAX ||
                (!batchCount && IN_FLIGHT_MAX - s_fc.inFlightCount < BATCH_FILES))
                break;
            req->deltaBaseFileId = (req->state & REQ_WHOLE) ? 0 : delta;
            PutInFlight(req);
            batch[batchCount++] = {req->fileId, req->deltaBaseFileId};
            if (batchCount == BATCH_FILES) {
                FcSrvSendRequest(batchCount, batch);
                batchCount = 0;
            }
        }
    }
    if (batchCount)
        FcSrvSendRequest(batchCount, batch);
}

// Drops the requests whose files are now in the archive and finishes tasks that have none left.
// Normally only the part before the cursor is checked; after a cancel the whole list is. The host
// procedures are called with s_taskLock held.
void CompleteTasks() {
    bool all = s_fc.afterCancel;
    s_fc.afterCancel = false;
    for (size_t t = 0; t < s_fc.tasks.size();) {
        Task* task = s_fc.tasks[t];
        if (task->baseIds.Count()) {
            ++t;
            continue;
        }
        // Only the front part moves: what stays of it is packed against its end and the
        // freed slots are taken off the front, so a long task costs no more per file than
        // its requests in flight.
        u32 end = all ? (u32)task->requests.size() : task->cursor;
        // Every request dropped from the sent part moves the cursor back by one; the test is
        // against where the sent part ended before this pass, not against the cursor as it
        // moves, or a kept request between two dropped ones left the cursor past the list.
        const u32 sent = task->cursor;
        u32 kept = 0;
        for (u32 i = 0; i < end; ++i) {
            Request* req = task->requests[i];
            u32 delta = 0, pending = 0;
            if (FcArchiveCheck(&s_fc.cache, task->priority, req->fileId, req->baseId, &delta, &pending)) {
                Release(req);
                if (i < sent)
                    --task->cursor;
                continue;
            }
            task->requests[kept++] = req;
        }
        // With 5 sent and the second and fourth stored, 3 are kept: they move to places 2 to 4,
        // two slots leave the front, and the cursor ends at 3.
        if (kept < end) {
            auto front = task->requests.begin();
            std::move_backward(front, front + kept, front + end);
            task->requests.erase(front, front + (end - kept));
        }
        if (!task->requests.empty()) {
            ++t;
            continue;
        }
        // The next task slides into place t, so the index stays put.
        s_fc.tasks.erase(s_fc.tasks.begin() + (ptrdiff_t)t);
        if (task->eventContext && s_fc.host.signalCompletion)
            s_fc.host.signalCompletion(task->eventContext, task->sequence);
        if ((task->flags & TASK_POST) && task->eventContext && s_fc.host.postMessage)
            s_fc.host.postMessage(task->eventContext, 0, 0, &task->sequence, sizeof(task->sequence));
        // Freed only after both calls, because the posted data points into the task.
        DestroyTask(task);
    }
}

// Pump goes first: it expands tasks and moves cursors over files already present, which lets
// CompleteTasks finish them in the same call.
void PumpAndComplete() {
    Pump();
    CompleteTasks();
}

u32 AddPairTask(u32 fileId, u32 baseId) {
    Task* task = NewTask(2, TASK_NO_DEPS);
    u32 delta = 0, pending = 0;
    if (!FcArchiveCheck(&s_fc.cache, 2, fileId, baseId, &delta, &pending)) {
        AddRequest(task, fileId, baseId, pending);
    }
    // The head is needed, not just the priority: Pump stops at the first unexpanded task, so a
    // request for the dependency table queued behind one would never be sent.
    InsertTask(task, true);
    // Read before pumping, which may complete and free the task.
    u32 sequence = task->sequence;
    PumpAndComplete();
    return sequence;
}

// Uses the archive's copy when it exists and parses; otherwise the table is asked for as an
// ordinary file.
void LoadTableFromArchive() {
    u32 fileId = s_fc.depTableFileId;
    u32 opened = 0;
    if (s_fc.archive && fileId && FileMgrStreamExists(s_fc.archive, fileId, 0) &&
        FileMgrOpenStream(s_fc.archive, fileId, 0, FILE_OPEN_READ, &opened)) {
        u32 bytes = 0;
        const void* data = FileMgrLockStream(s_fc.archive, fileId, 0, &bytes);
        u32 code = data ? FcLoadDependencyTable(fileId, FC_BASE_DEPENDENCY_TABLE, data, bytes) : FC_DEP_SHORT;
        if (data)
            FileMgrUnlock(data);
        FileMgrCloseStream(s_fc.archive, fileId, 0, &opened);
        if (code == FC_DEP_OK) {
            FcArchiveLinkStored(fileId, FC_BASE_DEPENDENCY_TABLE);
            return;
        }
    }
    if (fileId)
        AddPairTask(fileId, FC_BASE_DEPENDENCY_TABLE);
}

i32 DepJob(uintptr_t) {
    CCritSectScope lock(&s_taskLock);
    // The table may have arrived from the server before this job ran, in which case only the
    // pumping is left to do.
    if (!(s_fc.state & STATE_DEP_LOADED) && s_fc.depTableFileId)
        LoadTableFromArchive();
    PumpAndComplete();
    return -1;
}

// Called both on a request and on a hello, so whichever comes second starts the job; the table's
// file number is unknown before the hello. STATE_DEP_JOB keeps it to one job until FcShutdown
// clears the state.
void ScheduleDepJob() {
    if (!(s_fc.state & STATE_HELLO) || (s_fc.state & STATE_DEP_JOB))
        return;
    s_fc.state |= STATE_DEP_JOB;
    TimerCreate(&s_fc.depJob, DepJob, 0, 0, s_fc.context);
}

// Drops the context's unfinished tasks without signalling them. They must go before the state is
// freed, since each holds a plain pointer to it.
void FcDestroyContext(void* state) {
    auto* owner = (ContextState*)state;
    {
        CCritSectScope lock(&s_taskLock);
        for (size_t t = 0; t < s_fc.tasks.size();) {
            Task* task = s_fc.tasks[t];
            if (task->owner != owner) {
                ++t;
                continue;
            }
            s_fc.tasks.erase(s_fc.tasks.begin() + (ptrdiff_t)t);
            DestroyTask(task);
        }
    }
    delete owner;
}

}  // namespace

const FcHostProcs* FcHost() {
    return &s_fc.host;
}

PropContext* FcPropContext() {
    return s_fc.context;
}

void FcInitialize(FileMgrArchive* archive, u32 lookupOptions, const FcHostProcs* procs) {
    {
        // Set before the archive and server parts start, because what they call back into reads
        // these fields. Without procs all procedures are null, and the task code tests each before
        // calling it.
        CCritSectScope lock(&s_taskLock);
        s_fc.host = procs ? *procs : FcHostProcs{};
        s_fc.archive = archive;
        s_fc.context = PropContextCreate(0);
    }
    FcArchiveRegister();
    FcArchiveStart(archive);
    FcSrvStart(lookupOptions);
}

void FcShutdown() {
    FcSrvStop();
    // Done before taking the lock: DepJob needs the lock, so waiting for it while holding the lock
    // could hang.
    if (s_fc.depJob) {
        TimerDelete(s_fc.depJob, TIMER_DELETE_WAIT);
        s_fc.depJob = nullptr;
    }
    FcArchiveStop();
    CCritSectScope lock(&s_taskLock);
    // Gives back the list's references first; the tasks' references then free the requests. No
    // completion is signalled.
    while (!s_fc.inFlight.empty())
        TakeOutOfFlight(s_fc.inFlight.front());
    for (Task* task : s_fc.tasks)
        DestroyTask(task);
    s_fc.tasks.clear();
    if (s_fc.context) {
        PropContextDestroy(s_fc.context);
        s_fc.context = nullptr;
    }
    s_fc.archive = nullptr;
    s_fc.programFileId = s_fc.depTableFileId = 0;
    s_fc.state = 0;
    FcDepFreeCache(&s_fc.cache);
    FcDepFreeAll();
}

u32 FcRequestFiles(const u32* baseIds, u32 count, u32 flags) {
    ASSERT(baseIds);
    CCritSectScope lock(&s_taskLock);
    s_fc.state |= STATE_REQUESTED;
    ScheduleDepJob();
    u32 taskFlags = 0;
    if (flags & FILECLI_REQUEST_NO_DEPS)
        taskFlags |= TASK_NO_DEPS;
    if (flags & FILECLI_REQUEST_POST)
        taskFlags |= TASK_POST;
    if (flags & FILECLI_REQUEST_ALL_FILES)
        taskFlags |= TASK_ALL_FILES;
    // The mask lets 3 through, which is lowered to 2, the highest priority.
    u32 priority = flags & FILECLI_REQUEST_PRIORITY_MASK;
    Task* task = NewTask(priority < FILECLI_NUM_PRIORITY ? priority : FILECLI_NUM_PRIORITY - 1, taskFlags);
    InsertTask(task, false);
    task->baseIds.Add(baseIds, count);
    // An empty plain request completes in the pass below. A whole-table request gets a placeholder
    // 0, because Expand takes an empty list for one already expanded.
    if (!count && !(taskFlags & TASK_ALL_FILES))
        task->baseIds.SetCount(0);
    else if (!count)
        task->baseIds.Add(0u);  // the whole table: expanded once it is loaded
    u32 sequence = task->sequence;
    // Completion can be signalled in here, before the caller has the sequence number, when nothing
    // needs fetching.
    PumpAndComplete();
    return sequence;
}

u32 FcRequestFile(u32 fileId, u32 baseId) {
    CCritSectScope lock(&s_taskLock);
    return AddPairTask(fileId, baseId);
}

// Valid only after the first hello, which brings the program's file number.
u32 FcRequestProgramFile() {
    CCritSectScope lock(&s_taskLock);
    ASSERT(s_fc.programFileId);
    return AddPairTask(s_fc.programFileId, FC_BASE_PROGRAM);
}

// Finds only tasks of the calling context, as sequence numbers repeat between contexts. Cancelled
// tasks get no completion signal, and an unknown number does nothing.
void FcCancelTask(u32 sequence) {
    CCritSectScope lock(&s_taskLock);
    ContextState* owner = CallerState();
    for (size_t t = 0; t < s_fc.tasks.size(); ++t) {
        Task* task = s_fc.tasks[t];
        if (task->owner != owner || task->sequence != sequence)
            continue;
        s_fc.tasks.erase(s_fc.tasks.begin() + (ptrdiff_t)t);
        DestroyTask(task);
        // The server is told only when no task is left at all. The marker notes where in the
        // sending order the cancel went out, so that FcOnCancelDone leaves later requests alone.
        if (s_fc.tasks.empty()) {
            Request* marker = new Request;
            PutInFlight(marker);
            marker->refs = 1;  // held by the in-flight list only
            FcSrvSendCancel();
        }
        FcArchiveLowerAll();
        s_fc.afterCancel = true;
        PumpAndComplete();
        return;
    }
}

// Finished, cancelled and unknown numbers all give done, and so do tasks of another context.
// Sequence 0 asks whether any task is left.
u32 FcGetTaskState(u32 sequence) {
    {
        CCritSectScope lock(&s_taskLock);
        if (!sequence) {
            if (s_fc.tasks.empty())
                return FILECLI_STATE_DONE;
        } else {
            ContextState* owner = CallerState();
            bool found = false;
            for (Task* task : s_fc.tasks)
                found = found || (task->owner == owner && task->sequence == sequence);
            if (!found)
                return FILECLI_STATE_DONE;
        }
    }
    return FcSrvGetState();
}

u32 FcGetTaskPriority(u32 sequence) {
    CCritSectScope lock(&s_taskLock);
    ContextState* owner = CallerState();
    for (Task* task : s_fc.tasks)
        if (task->owner == owner && task->sequence == sequence)
            return task->priority;
    return ~0u;
}

u32 FcGetProgramFileId(u32* fileId) {
    {
        CCritSectScope lock(&s_taskLock);
        if (s_fc.programFileId) {
            *fileId = s_fc.programFileId;
            return FILECLI_STATE_DONE;
        }
    }
    *fileId = 0;
    return FcSrvGetState();
}

// For three files of which one already waits in the writer, it starts at total 3, downloaded 1,
// skipped 1. Two arrivals bring downloaded to 3, and bloatIndex reaches 3 when the tasks have let
// go of all three.
u32 FcGetProgress(FcProgress* p) {
    CCritSectScope lock(&s_taskLock);
    FcSrvGetProgress(&p->fileBytes, &p->fileSize, &p->totalBytes);
    p->downloadIndex = s_fc.downloadIndex;
    p->skippedCount = s_fc.skippedCount;
    p->bloatIndex = s_fc.bloatIndex;
    p->totalFileCount = s_fc.indexTotal;
    bool unexpanded = false;
    for (Task* task : s_fc.tasks)
        unexpanded = unexpanded || task->baseIds.Count();
    p->resolving = unexpanded || !(s_fc.state & STATE_HELLO);
    if (s_fc.programFileId && s_fc.tasks.empty() && s_fc.requests.empty()) {
        ASSERT(s_fc.downloadIndex == s_fc.indexTotal && s_fc.bloatIndex == s_fc.indexTotal);
        return FILECLI_STATE_DONE;
    }
    return FcSrvGetState();
}

// 0xC0000001 gives threshold 1, yield on and rate index 1.
void FcSetMode(u32 word) {
    FcArchiveSetMode(word & 3, (word & (1u << 30)) != 0);
    FcSrvSetRate(word >> 31);
}

// A programFileId of 0 means the server is gone. The first hello fixes both file numbers; later
// ones only reconnect and pump.
void FcOnServerChange(u32 programFileId, u32 dependencyTableFileId, u32) {
    CCritSectScope lock(&s_taskLock);
    if (programFileId) {
        if (!(s_fc.state & STATE_HELLO)) {
            s_fc.programFileId = programFileId;
            s_fc.depTableFileId = dependencyTableFileId;
        }
        s_fc.state |= STATE_CONNECTED | STATE_HELLO;
        if (s_fc.state & STATE_REQUESTED)
            ScheduleDepJob();
        PumpAndComplete();
        return;
    }
    s_fc.state &= ~STATE_CONNECTED;
    // Tasks survive the loss: with the cursors back at 0 and nothing in flight, the next hello
    // sends again whatever is still missing.
    for (Task* task : s_fc.tasks)
        task->cursor = 0;
    while (!s_fc.inFlight.empty())
        TakeOutOfFlight(s_fc.inFlight.front());
}

bool FcOnFileData(u32 fileId, u32 crc, u32 outputBytes, u32 compressedBytes, TArray<u8>* data) {
    CCritSectScope lock(&s_taskLock);
    auto it = s_fc.requests.find(fileId);
    if (it == s_fc.requests.end()) {  // no task wants it (a cancel dropped it)
        data->Clear();
        return false;
    }
    Request* req = it->second;
    FcArchiveAdd(fileId, req->deltaBaseFileId, crc, outputBytes, compressedBytes, data);
    // Must precede TakeOutOfFlight, which may release the last reference and would then count the
    // file as skipped.
    MarkReceived(req);
    TakeOutOfFlight(req);
    PumpAndComplete();
    return true;
}

// Removes what was sent after lastFileId, up to and including the first marker. With 7, 8, 9,
// marker, 12 in flight and 7 as the last file, 8, 9 and the marker go while 7 and 12 stay. If
// lastFileId is not found before the marker, removal starts at the front.
void FcOnCancelDone(u32 lastFileId) {
    CCritSectScope lock(&s_taskLock);
    auto from = s_fc.inFlight.begin();
    for (auto it = s_fc.inFlight.begin(); it != s_fc.inFlight.end() && (*it)->fileId; ++it) {
        if ((*it)->fileId == lastFileId) {
            from = std::next(it);
            break;
        }
    }
    while (from != s_fc.inFlight.end()) {
        Request* req = *from;
        // Step on and note the marker first, since TakeOutOfFlight erases the list entry and may
        // free the request.
        ++from;
        bool marker = !req->fileId;
        TakeOutOfFlight(req);
        if (marker)
            break;
    }
    // Files just taken out may still be wanted by a newer task, so each list is gone through again
    // from the start.
    for (Task* task : s_fc.tasks)
        task->cursor = 0;
}

void FcRetryFile(u32 fileId, u32 baseId) {
    if (PropIsDefault())
        return;
    CCritSectScope lock(&s_taskLock);
    auto it = s_fc.requests.find(fileId);
    if (it != s_fc.requests.end()) {
        // The first retry asks for the whole file instead of a delta; if that was already tried,
        // the current server is dropped. The flag must be set before AddPairTask, which may send
        // at once.
        if (it->second->state & REQ_WHOLE)
            FcSrvDropCurrent();
        else
            it->second->state |= REQ_WHOLE;
    }
    AddPairTask(fileId, baseId);
}

u32 FcLoadDependencyTable(u32 fileId, u32 baseId, const void* data, u32 bytes) {
    CCritSectScope lock(&s_taskLock);
    u32 code = FcLoadDependencies(bytes, data);
    if (code != FC_DEP_OK) {
        // A table that fails to parse is removed and asked for again.
        LogMsg(1, "File %#x:%#x corrupt (%u)", fileId, baseId, code);
        FcDepFreeAll();
        if (s_fc.archive) {
            FileMgrDelete(s_fc.archive, fileId);
            FileMgrDelete(s_fc.archive, baseId);
            FileMgrSetAutoFlush(s_fc.archive, true);
        }
        return code;
    }
    s_fc.state |= STATE_DEP_PARSED;
    FcArchivePrune();
    // Set after pruning, since Expand waits for STATE_DEP_LOADED; the pass below then expands the
    // waiting tasks.
    s_fc.state |= STATE_DEP_LOADED | STATE_DEP_PARSED;
    PumpAndComplete();
    return code;
}

void FcWriterNotify(bool fileWritten) {
    CCritSectScope lock(&s_taskLock);
    // Only a written file can complete a task, so otherwise it is enough to send more.
    if (fileWritten)
        PumpAndComplete();
    else
        Pump();
}
