// The archive writer: one work record per arriving file, decompressed and checked on the
// background timer thread (or, for content that must be expanded on the game's thread, on the
// client context), expanded, written into the archive and linked to its base number. Data
// that may not be written yet waits in stream 255 of its file number, so that it survives a
// restart.
#include <algorithm>
#include <atomic>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "Base/Os/Linux/Exe/ExeTimer.h"
#include "Base/Os/Linux/OsLock.h"
#include "Base/Rtl/ByteOrder.h"
#include "Base/Rtl/Exe/FileMgr.h"
#include "Base/Rtl/File.h"
#include "Base/Rtl/Log.h"
#include "Net/FileCli/FcInternal.h"
#include "Net/FileCli/FcSaved.h"

namespace {

// Turns arriving file data into finished archive entries through a queue of records.
// FcArchiveCheck creates a record for an absent file and names a delta source, and FcArchiveAdd
// attaches the data. BackgroundJob and FcArchiveUpdate then call Step, each on its own list, and
// Process takes a record through reload, decoding, expansion, writing and linking. The lists, the
// pending map and the mode are shared under s_writerLock, but Step runs Process outside it; the
// busy flag keeps these two callers from stepping at once. FcArchiveStart must come before data is
// accepted, and FcArchiveStop saves or frees what is left.
constexpr u32 SAVED_STREAM = 255;
constexpr u32 BLOAT_UNKNOWN = 0x80000000u;
constexpr u32 BLOAT_CLIENT = 1u << 0;
constexpr u32 BLOAT_DEFER = 1u << 1;
constexpr u32 SHAPE_STEPS_MAX = 64;
constexpr u32 PRUNE_MIN_ID = 8191;

// Process's answer about a record: LEAVE keeps it listed (a final pass frees it), DONE has it
// unlisted and freed, WAIT asks for another step, and TO_CLIENT moves it to the client list.
enum : u32 {
    RESULT_LEAVE = 0,
    RESULT_DONE = 1,
    RESULT_WAIT = 2,
    RESULT_TO_CLIENT = 3,
};

// Created by FcArchiveCheck and deleted by FreeRec; in between it sits in pending and in one of
// the two lists. When hasData and savedDataOnDisk are both false, the record is still waiting for
// its data.
struct Rec {
    u32 fileId = 0;
    u32 baseId = 0;
    u32 priority = 0;
    // Read by FcArchiveCheck while a step processes the record without the lock.
    std::atomic<u32> deltaFileId{0};
    std::atomic<bool> savedDataOnDisk{false};
    std::atomic<bool> hasData{false};
    u32 deltaOpened = 0;
    u32 savedOpened = 0;
    u32 crc = 0;
    u32 outputBytes = 0;
    // 0 means data holds decoded content, so Process skips Decompress, also when that content was
    // saved to disk and loaded again.
    u32 compressedBytes = 0;
    // Non-null while the host's bloat procedure has an expansion under way; a final pass then
    // finishes the write instead of saving the data.
    void* incremental = nullptr;
    TArray<u8> data;
    u32 bloatKind = BLOAT_UNKNOWN;
    bool client = false;  // in the client list
};

struct WriterState {
    FileMgrArchive* archive = nullptr;
    std::unordered_map<u32, Rec*> pending;
    std::vector<Rec*> lists[2];  // background, client; highest priority first
    ExeTimer* timer = nullptr;
    void* clientContext = nullptr;
    u32 threshold = 0;
    bool yield = false;
    std::atomic<bool> busy{false};
    std::unordered_set<u32> taken;  // files the host's takeFile procedure took
};

// FcArchiveCheck calls FcDepExpand with this lock held, so s_depLock nests inside it; code that
// holds s_depLock must not enter here.
CCritSect s_writerLock;
WriterState s_wr;

bool IsTableBase(u32 baseId) {
    return baseId == FC_BASE_DEPENDENCY_TABLE || baseId == FC_BASE_DEPENDENCY_TABLE_ALT;
}

void Wake() {
    if (s_wr.timer)
        TimerSet(s_wr.timer, 0, 0);
}

void Insert(Rec* rec, bool client) {
    auto& list = s_wr.lists[client ? 1 : 0];
    auto it = list.begin();
    // The >= puts a record behind its equals, so they are served in order of arrival: a new 3 put
    // into 5, 3, 1 lands between the old 3 and the 1.
    while (it != list.end() && (*it)->priority >= rec->priority)
        ++it;
    list.insert(it, rec);
    rec->client = client;
}

// rec->client must name the list the record is in; if the search failed, erase would be given
// end(), which is undefined.
void Unlist(Rec* rec) {
    auto& list = s_wr.lists[rec->client ? 1 : 0];
    list.erase(std::find(list.begin(), list.end(), rec));
}

void CloseStreams(Rec* rec) {
    if (!s_wr.archive)
        return;
    FileMgrCloseStream(s_wr.archive, rec->deltaFileId | FILE_ID_RESERVED_BIT, 0, &rec->deltaOpened);
    FileMgrCloseStream(s_wr.archive, rec->fileId, SAVED_STREAM, &rec->savedOpened);
}

void DropData(Rec* rec) {
    rec->data.Clear();
    rec->hasData = false;
}

bool Writable() {
    return s_wr.archive && FileMgrIsArchiveWritable(s_wr.archive);
}

void SaveToDisk(Rec* rec) {
    if (!rec->hasData || !Writable())
        return;  // a read-only archive keeps nothing: the data stays in memory
    TArray<u8> stream;
    FcSavedBuild(&stream, rec->crc, rec->outputBytes, rec->compressedBytes, rec->data.Ptr(), rec->data.Count());
    u32 opened = 0;
    FileMgrWriteStream(s_wr.archive, rec->fileId, SAVED_STREAM, stream.Ptr(), stream.Count(), FILEMGR_WRITE_RAW,
                       &opened);
    FileMgrCloseStream(s_wr.archive, rec->fileId, SAVED_STREAM, &opened);
    // Memory is given up only after the stream is written and closed. The checksum and sizes went
    // into the stream too, so the record itself may be freed and a later FcArchiveCheck can pick
    // the data up.
    DropData(rec);
    rec->savedDataOnDisk = true;
}

// Demotes a number to its previous-version record; false when the archive refuses.
bool Demote(u32 fileId) {
    // The link comes first so that the content keeps a name; if it is refused, the delete is
    // skipped and the plain number stays.
    return FileMgrLink(s_wr.archive, fileId | FILE_ID_RESERVED_BIT, fileId) && FileMgrDelete(s_wr.archive, fileId);
}

enum : u32 { SHAPE_CHANGED, SHAPE_DONE, SHAPE_FAILED };

// One step of bringing the link groups of baseId into shape for fileId.
u32 ShapeStep(u32 fileId, u32 baseId, u32* deltaFileId) {
    FileMgrArchive* a = s_wr.archive;
    for (u32 group : {baseId, baseId | FILE_ID_RESERVED_BIT}) {
        u32 lo, hi;
        if (!FileMgrGetIdRange(a, group, &lo, &hi))
            continue;
        u32 lo0 = lo & ~FILE_ID_RESERVED_BIT, hi0 = hi & ~FILE_ID_RESERVED_BIT;
        // Only numbers from baseId to fileId belong in the group. The reserved bit is masked off
        // so that previous versions are held to the same range.
        if (lo0 < baseId)
            return FileMgrDelete(a, lo) ? SHAPE_CHANGED : SHAPE_FAILED;
        if (hi0 > fileId)
            return FileMgrDelete(a, hi) ? SHAPE_CHANGED : SHAPE_FAILED;
        // Older plain numbers are demoted, not deleted, so that their content can still serve as a
        // delta source.
        for (u32 n : {lo, hi})
            if (n != fileId && !(n & FILE_ID_RESERVED_BIT))
                return Demote(n) ? SHAPE_CHANGED : SHAPE_FAILED;
        if (hi == fileId)
            return SHAPE_DONE;
        // A delta source needs its content. With base 100, file 130 and only the reserved form of
        // 120 left, lo and hi are both that number, hi0 is 120, and 120 becomes *deltaFileId.
        if (!FileMgrStreamExists(a, hi, 0))
            return FileMgrDelete(a, hi) ? SHAPE_CHANGED : SHAPE_FAILED;
        *deltaFileId = hi0 < fileId ? hi0 : (lo0 < fileId ? lo0 : 0);
        return SHAPE_DONE;
    }
    return SHAPE_DONE;
}

// Needs the link as well as the content: file 130 of base 100 must report the range 100 to 130. A
// file written but not yet linked therefore counts as absent.
bool IsPresent(u32 fileId, u32 baseId) {
    u32 lo, hi;
    return FileMgrStreamExists(s_wr.archive, fileId, 0) && FileMgrGetIdRange(s_wr.archive, fileId, &lo, &hi) &&
           lo == (baseId < fileId ? baseId : fileId) && hi == fileId;
}

// Copies the bytes before unlocking, so the result stays valid after the stream is closed. On
// false, out is untouched.
bool LockStream(u32 fileId, u32 stream, u32* opened, TArray<u8>* out) {
    u32 bytes = 0;
    const void* p = FileMgrLockStream(s_wr.archive, fileId, stream, &bytes);
    if (!p)
        return false;
    out->Set((const u8*)p, bytes);
    FileMgrUnlock(p);
    (void)opened;
    return true;
}

// Deletes, for every base number of the old table that the new one lacks, its files.
void CompareTables(const TArray<u8>& oldTable, const TArray<u8>& newTable) {
    TArray<FcFilePair> oldPairs, newPairs;
    u32 codeOld = FcDepReadPairs(oldTable.Count(), oldTable.Ptr(), &oldPairs);
    u32 codeNew = FcDepReadPairs(newTable.Count(), newTable.Ptr(), &newPairs);
    if (codeOld != FC_DEP_OK || codeNew != FC_DEP_OK) {
        LogMsg(1, "FcDep2 (%u, %u)", codeOld, codeNew);  // not compared, nothing deleted
        return;
    }
    std::vector<u32> keep;
    for (const FcFilePair& p : newPairs)
        keep.push_back(p.baseId);
    std::sort(keep.begin(), keep.end());
    for (const FcFilePair& p : oldPairs) {
        if (std::binary_search(keep.begin(), keep.end(), p.baseId))
            continue;
        FileMgrDelete(s_wr.archive, p.fileId);
        FileMgrDelete(s_wr.archive, p.baseId);
        FileMgrDelete(s_wr.archive, p.fileId | FILE_ID_RESERVED_BIT);
        FileMgrDelete(s_wr.archive, p.baseId | FILE_ID_RESERVED_BIT);
    }
}

u32 Decompress(Rec* rec) {
    FileMgrArchive* a = s_wr.archive;
    TArray<u8> source;
    if (rec->deltaFileId) {
        u32 deltaId = rec->deltaFileId | FILE_ID_RESERVED_BIT;
        // The stream stays open across WAIT, and deltaOpened keeps the next step from opening it
        // again.
        if (!rec->deltaOpened && !FileMgrOpenStream(a, deltaId, 0, FILE_OPEN_READ, &rec->deltaOpened))
            rec->deltaFileId = 0;  // goes on without its source
        else if (!FileMgrIsStreamReady(a, deltaId, 0))
            return RESULT_WAIT;
        else if (!LockStream(deltaId, 0, &rec->deltaOpened, &source))
            source.Clear();
    }
    TArray<u8> output;
    bool ok = FcFileDecode(rec->fileId, rec->crc, rec->outputBytes, rec->data.Ptr(), rec->compressedBytes,
                           source.Ptr(), source.Count(), &output);
    if (!ok)
        LogMsg(2, "File %#x failed its check", rec->fileId);
    // Both tables are in memory only here: the old one is the delta source, the new one the
    // output. Without a source nothing is compared.
    if (ok && IsTableBase(rec->baseId) && source.Count())
        CompareTables(source, output);
    if (rec->deltaOpened)
        FileMgrCloseStream(a, rec->deltaFileId | FILE_ID_RESERVED_BIT, 0, &rec->deltaOpened);
    // The record stays listed without data, and FcRetryFile asks for the file again; a second
    // FcArchiveAdd can then fill it.
    if (!ok) {
        DropData(rec);
        rec->savedDataOnDisk = false;
        FcRetryFile(rec->fileId, rec->baseId);
        return RESULT_LEAVE;
    }
    rec->data = std::move(output);
    rec->compressedBytes = 0;
    return RESULT_DONE;
}

// The last step of a write: drops the numbers above fileId that the previous-version group of
// its base still holds and links the base number to fileId. False when the link failed.
bool LinkToBase(u32 fileId, u32 baseId) {
    FileMgrArchive* a = s_wr.archive;
    for (u32 step = 0; step < SHAPE_STEPS_MAX; ++step) {
        u32 lo, hi;
        if (!FileMgrGetIdRange(a, baseId | FILE_ID_RESERVED_BIT, &lo, &hi) || hi <= fileId || !FileMgrDelete(a, hi))
            break;
    }
    // A file whose number is its base number needs no link.
    if (fileId != baseId && !FileMgrLink(a, baseId, fileId)) {
        LogMsg(1, "File %#x:%#x link failed", fileId, baseId);
        return false;
    }
    return true;
}

u32 Write(Rec* rec) {
    FileMgrArchive* a = s_wr.archive;
    const FcHostProcs* host = FcHost();
    // Preparation runs once, before the first bloat call. It clears the file number for the new
    // content, so from here on the record relies on its copy in memory.
    if (!rec->incremental) {
        if (rec->deltaOpened)
            FileMgrCloseStream(a, rec->deltaFileId | FILE_ID_RESERVED_BIT, 0, &rec->deltaOpened);
        if (rec->savedOpened)
            FileMgrCloseStream(a, rec->fileId, SAVED_STREAM, &rec->savedOpened);
        rec->deltaFileId = 0;
        rec->savedDataOnDisk = false;
        FileMgrDelete(a, rec->fileId);
    }
    // Starts empty on every call, so the host must keep the partial result of an unfinished
    // expansion behind incremental.
    TArray<u8> expanded;
    bool ok = true;
    if (host->bloat)
        ok = host->bloat(rec->fileId, rec->data.Count(), rec->data.Ptr(), &expanded, &rec->incremental);
    if (rec->incremental)
        return RESULT_WAIT;
    if (!ok) {
        DropData(rec);
        FcRetryFile(rec->fileId, rec->baseId);
        return RESULT_WAIT;
    }
    // An empty expansion means the decoded data is written as it is.
    const TArray<u8>& out = expanded.Count() ? expanded : rec->data;
    u32 opened = 0;
    FileMgrWriteStream(a, rec->fileId, 0, out.Ptr(), out.Count(), 0, &opened);
    FileMgrCloseStream(a, rec->fileId, 0, &opened);
    if (!LinkToBase(rec->fileId, rec->baseId)) {
        FcRetryFile(rec->fileId, rec->baseId);
        return RESULT_DONE;
    }
    // The table is loaded only after its file is written and linked. It is read from the decoded
    // data, not from the expanded form.
    if (rec->baseId == FC_BASE_DEPENDENCY_TABLE &&
        FcLoadDependencyTable(rec->fileId, rec->baseId, rec->data.Ptr(), rec->data.Count()) != FC_DEP_OK)
        FcRetryFile(rec->fileId, rec->baseId);
    return RESULT_DONE;
}

bool OnClientContext() {
    const FcHostProcs* host = FcHost();
    return s_wr.clientContext && host->contextGet && host->contextGet() == s_wr.clientContext;
}

// Runs without s_writerLock. It carries the record as far as it can go in one call; what was
// reached is kept in the record's flags, so a later call resumes there.
u32 Process(Rec* rec, bool final, bool defer, bool background) {
    FileMgrArchive* a = s_wr.archive;
    if (!Writable())
        return final ? RESULT_DONE : RESULT_LEAVE;  // nothing can be written: the file stays absent
    // A final pass does no new work: the data is parked in stream 255 for the next start. An
    // expansion already begun goes on below, since Write has dropped the saved copy.
    if (final && !rec->incremental) {
        SaveToDisk(rec);
        return RESULT_DONE;
    }
    if (rec->savedDataOnDisk && !rec->hasData) {
        if (!rec->savedOpened && !FileMgrOpenStream(a, rec->fileId, SAVED_STREAM, FILE_OPEN_READ, &rec->savedOpened)) {
            rec->savedDataOnDisk = false;
            return RESULT_LEAVE;
        }
        if (!FileMgrIsStreamReady(a, rec->fileId, SAVED_STREAM))
            return RESULT_WAIT;
        TArray<u8> stream;
        LockStream(rec->fileId, SAVED_STREAM, &rec->savedOpened, &stream);
        FileMgrCloseStream(a, rec->fileId, SAVED_STREAM, &rec->savedOpened);
        FcSavedData saved;
        if (!FcSavedParse(stream.Ptr(), stream.Count(), &saved)) {
            LogMsg(1, "File %#x saved data invalid (%u bytes)", rec->fileId, stream.Count());
            rec->savedDataOnDisk = false;
            FileMgrDelete(a, rec->fileId);
            FcRetryFile(rec->fileId, rec->baseId);
            return RESULT_LEAVE;
        }
        rec->crc = saved.crc;
        rec->outputBytes = saved.outputBytes;
        rec->compressedBytes = saved.compressedBytes;
        // The file's data lies at the start of the stream, so its first dataBytes bytes are
        // enough.
        rec->data.Set(stream.Ptr(), saved.dataBytes);
        rec->hasData = true;
    }
    if (rec->hasData && rec->compressedBytes) {
        u32 r = Decompress(rec);
        if (r != RESULT_DONE)
            return r;
    }
    if (!rec->hasData)
        return RESULT_LEAVE;
    // Asked once per record, on decoded data, which is why it comes after Decompress.
    if (rec->bloatKind == BLOAT_UNKNOWN)
        rec->bloatKind = FcHost()->bloatKind ? FcHost()->bloatKind(rec->data.Count(), rec->data.Ptr()) : 0;
    if (rec->bloatKind & BLOAT_CLIENT) {
        // With no client context the expansion cannot run, so the data goes to disk and the record
        // is freed; a later FcArchiveCheck finds it there.
        if (!s_wr.clientContext) {
            SaveToDisk(rec);
            return RESULT_DONE;
        }
        if (background || !OnClientContext())
            return RESULT_TO_CLIENT;
    }
    if (defer && (rec->bloatKind & BLOAT_DEFER))
        return RESULT_LEAVE;
    return Write(rec) == RESULT_DONE ? RESULT_DONE : RESULT_WAIT;
}

void FreeRec(Rec* rec) {
    CloseStreams(rec);
    s_wr.pending.erase(rec->fileId);
    delete rec;
}

// One step over a list; 3 when a file was finished, 2 when waiting, 0 otherwise.
u32 Step(bool client, bool final) {
    u32 report = 0;
    CCritSectScope lock(&s_writerLock);
    auto& list = s_wr.lists[client ? 1 : 0];
    for (size_t i = 0; i < list.size();) {
        Rec* rec = list[i];
        // The list is sorted, so the first record below the threshold ends the pass: all those
        // after it are below it too.
        if (!final && (rec->priority < s_wr.threshold || (s_wr.yield && (rec->bloatKind & BLOAT_DEFER) &&
                                                          rec->bloatKind != BLOAT_UNKNOWN)))
            break;
        // Process calls into the task layer, whose lock must be taken before this one.
        // FcArchiveCheck may re-list the record meanwhile, so Unlist finds it by pointer, not by
        // i.
        s_writerLock.Leave();
        u32 r = Process(rec, final, s_wr.yield && !final, !client);
        s_writerLock.Enter();
        if (r == RESULT_LEAVE) {
            if (final) {
                Unlist(rec);
                FreeRec(rec);
                report = 3;
                continue;
            }
            break;
        }
        if (r == RESULT_DONE) {
            Unlist(rec);
            FreeRec(rec);
            return 3;
        }
        if (r == RESULT_WAIT)
            return 2;
        // Only RESULT_TO_CLIENT gets here; the loop goes on with the record that is now first.
        Unlist(rec);
        Insert(rec, true);
    }
    return report;
}

bool MoreWork() {
    CCritSectScope lock(&s_writerLock);
    if (!Writable())
        return false;
    for (Rec* rec : s_wr.lists[0])
        if (rec->priority >= s_wr.threshold && (rec->hasData || rec->savedDataOnDisk))
            return true;
    return false;
}

// Returns 1 when FcArchiveUpdate holds busy or a record must wait, 0 when ready data remains (1 in
// yield mode), and -1 when none does. FcWriterNotify is called with busy cleared and no writer
// lock held.
i32 BackgroundJob(uintptr_t) {
    bool expected = false;
    if (!s_wr.busy.compare_exchange_strong(expected, true))
        return 1;
    u32 r = Step(false, false);
    s_wr.busy.store(false);
    FcWriterNotify(r == 3);
    if (r == 2)
        return 1;
    if (MoreWork())
        return s_wr.yield ? 1 : 0;
    return -1;
}

// Empties the client list in final mode, then forgets the context, so that Process saves
// client-only content to disk from then on. WAIT repeats the same record, which brings an
// unfinished expansion to its end.
void QuitHandler() {
    for (;;) {
        CCritSectScope lock(&s_writerLock);
        if (s_wr.lists[1].empty())
            break;
        Rec* rec = s_wr.lists[1].front();
        s_writerLock.Leave();
        u32 r = Process(rec, true, false, false);
        s_writerLock.Enter();
        if (r != RESULT_WAIT) {
            Unlist(rec);
            FreeRec(rec);
        }
    }
    CCritSectScope lock(&s_writerLock);
    s_wr.clientContext = nullptr;
}

}  // namespace

void FcArchiveRegister() {
    const FcHostProcs* host = FcHost();
    CCritSectScope lock(&s_writerLock);
    // The caller's context becomes the client context, so this must be called on the game's
    // thread.
    s_wr.clientContext = host->contextGet ? host->contextGet() : nullptr;
    if (s_wr.clientContext && host->registerQuit)
        host->registerQuit(QuitHandler);
}

void FcArchiveStart(FileMgrArchive* archive) {
    {
        CCritSectScope lock(&s_writerLock);
        s_wr.archive = archive;
    }
    TimerCreate(&s_wr.timer, BackgroundJob, 0, 0, FcPropContext());
}

void FcArchiveStop() {
    if (s_wr.timer) {
        // Waits for a running job, so the final steps below do not overlap with it.
        TimerDelete(s_wr.timer, TIMER_DELETE_WAIT);
        s_wr.timer = nullptr;
    }
    while (Step(false, true) == 3 || Step(true, true) == 3) {
    }
    CCritSectScope lock(&s_writerLock);
    for (auto& list : s_wr.lists) {
        // FreeRec does not touch the list, so walking it stays valid. It closes streams through
        // the archive, which is therefore cleared last.
        for (Rec* rec : list)
            FreeRec(rec);
        list.clear();
    }
    s_wr.taken.clear();
    s_wr.archive = nullptr;
}

void FcArchiveLinkStored(u32 fileId, u32 baseId) {
    CCritSectScope lock(&s_writerLock);
    if (Writable() && !IsPresent(fileId, baseId))
        LinkToBase(fileId, baseId);
}

u32 FcArchiveCheck(FcDepCache* cache, u32 priority, u32 fileId, u32 baseId, u32* deltaFileId, u32* pending) {
    *deltaFileId = 0;
    *pending = 0;
    CCritSectScope lock(&s_writerLock);
    if (!s_wr.archive)
        return 0;
    // Table files still go through the archive, because the writer itself compares and loads them.
    if (FcHost()->takeFile && !IsTableBase(baseId))
        return s_wr.taken.count(fileId) ? 1 : 0;  // the host's procedure takes it
    if (IsPresent(fileId, baseId))
        return 1;
    auto it = s_wr.pending.find(fileId);
    if (it != s_wr.pending.end()) {
        Rec* rec = it->second;
        if (priority > rec->priority) {
            TArray<FcFilePair> pairs;
            pairs.Add(FcFilePair{fileId, baseId});
            FcDepExpand(&pairs, cache, false);
            // The expansion leaves out base numbers the table lacks, so the file is added again.
            // If it is there twice, the second pass finds its priority already raised and skips
            // it.
            pairs.Add(FcFilePair{fileId, baseId});
            for (const FcFilePair& p : pairs) {
                auto found = s_wr.pending.find(p.fileId);
                if (found == s_wr.pending.end() || found->second->priority >= priority)
                    continue;
                Rec* r = found->second;
                Unlist(r);
                r->priority = priority;
                Insert(r, r->client);
            }
            Wake();
        }
        *deltaFileId = rec->deltaFileId;
        *pending = rec->hasData || rec->savedDataOnDisk;
        return 0;
    }
    u32 delta = 0;
    for (u32 step = 0; step < SHAPE_STEPS_MAX; ++step) {
        u32 r = ShapeStep(fileId, baseId, &delta);
        if (r == SHAPE_DONE)
            break;
        if (r == SHAPE_FAILED) {  // a read-only archive: the file counts as absent
            delta = 0;
            break;
        }
    }
    Rec* rec = new Rec;
    rec->fileId = fileId;
    rec->baseId = baseId;
    rec->priority = priority < FILECLI_NUM_PRIORITY ? priority : FILECLI_NUM_PRIORITY - 1;
    rec->deltaFileId = delta;
    s_wr.pending[fileId] = rec;
    Insert(rec, false);
    // Data left by an earlier run: *pending tells the caller that it need not be fetched again.
    if (FileMgrStreamExists(s_wr.archive, fileId, SAVED_STREAM)) {
        rec->savedDataOnDisk = true;
        *pending = 1;
        if (rec->priority >= s_wr.threshold)
            Wake();
    }
    *deltaFileId = delta;
    return 0;
}

void FcArchiveAdd(u32 fileId, u32 deltaFileId, u32 crc, u32 outputBytes, u32 compressedBytes, TArray<u8>* data) {
    CCritSectScope lock(&s_writerLock);
    auto it = s_wr.pending.find(fileId);
    if (FcHost()->takeFile && s_wr.archive && it == s_wr.pending.end()) {
        FcHost()->takeFile(fileId, crc, outputBytes, compressedBytes, data);
        data->Clear();
        s_wr.taken.insert(fileId);
        return;
    }
    // The data is consumed on every path; when the record already has data, the first copy is
    // kept.
    if (!s_wr.archive || it == s_wr.pending.end() || it->second->hasData) {
        data->Clear();
        return;
    }
    Rec* rec = it->second;
    // Closing needs the old delta number, so it comes before the new one is stored.
    if (deltaFileId != rec->deltaFileId && rec->deltaOpened)
        FileMgrCloseStream(s_wr.archive, rec->deltaFileId | FILE_ID_RESERVED_BIT, 0, &rec->deltaOpened);
    rec->deltaFileId = deltaFileId;
    rec->crc = crc;
    rec->outputBytes = outputBytes;
    rec->compressedBytes = compressedBytes;
    rec->data = std::move(*data);
    rec->hasData = true;
    // With threshold 2, a file of priority 1 goes to disk at once and frees its memory; priority 2
    // wakes the timer.
    if (rec->priority < s_wr.threshold)
        SaveToDisk(rec);
    else
        Wake();
}

void FcArchiveSetMode(u32 threshold, bool yield) {
    CCritSectScope lock(&s_writerLock);
    s_wr.threshold = threshold;
    s_wr.yield = yield;
    Wake();
}

void FcArchiveLowerAll() {
    CCritSectScope lock(&s_writerLock);
    // Equal priorities keep the lists sorted, so no record has to be re-inserted.
    for (auto& list : s_wr.lists)
        for (Rec* rec : list)
            rec->priority = 0;
}

u32 FcArchiveUpdate() {
    {
        CCritSectScope lock(&s_writerLock);
        if (!s_wr.archive || !OnClientContext())
            return 0;
    }
    bool expected = false;
    if (!s_wr.busy.compare_exchange_strong(expected, true))
        return 0;
    u32 r = Step(true, false);
    s_wr.busy.store(false);
    if (r == 3)
        FcWriterNotify(true);
    return r == 3;
}

void FcArchivePrune() {
    FileMgrArchive* a;
    {
        CCritSectScope lock(&s_writerLock);
        a = s_wr.archive;
    }
    if (!a)
        return;
    FileMgrSetAutoFlush(a, false);
    std::vector<FileMgrCopyRecord> records;
    // The records are copied out first, because Demote changes the archive during the walk.
    FileMgrEnumerate(a, &records);
    for (const FileMgrCopyRecord& r : records) {
        if (r.stream || (r.lowestId & FILE_ID_RESERVED_BIT) || r.lowestId <= PRUNE_MIN_ID)
            continue;
        u32 current = FcDepGetFileId(r.lowestId);
        // If the table maps base 9000 to 9200 and the archive holds 9000 to 9100, both numbers are
        // demoted and 9100 can serve as a delta source. Bases the table lacks are left alone.
        if (!current || current == r.highestId)
            continue;
        Demote(r.lowestId);
        if (r.highestId != r.lowestId)
            Demote(r.highestId);
    }
    FileMgrSetAutoFlush(a, true);
}
