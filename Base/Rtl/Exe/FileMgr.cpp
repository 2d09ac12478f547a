// The file manager's shared machinery (lock, open-file table, content buffers, completions,
// throttle), disk files, and the archive file with its streams and copy.
#include "Base/Rtl/Exe/FileMgr.h"

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <deque>
#include <new>
#include <string>
#include <unordered_map>

#include "Base/Compress/CmpApi.h"
#include "Base/Os/Linux/Exe/ErrDump/Err.h"
#include "Base/Os/Linux/Exe/ExeIo.h"
#include "Base/Os/Linux/OsLock.h"
#include "Base/Rtl/Assert.h"
#include "Base/Rtl/Crc.h"
#include "Base/Rtl/Log.h"
#include "Base/Rtl/Mem.h"

namespace {

enum : u32 {
    OP_READY = 0,
    OP_READING = 1,
    OP_WRITING = 2,
    // An archive stream's read not yet issued: the first lock reads on the calling thread,
    // which waits for the bytes anyway; a readiness poll or a write queues it instead.
    OP_DEFERRED = 3,
};

}  // namespace

class FileMgrFile;

namespace {

// A content buffer, allocated in one block with its content, which is followed by a 16-bit
// zero that no operation counts.
struct ExeFileBuffer {
    std::atomic<u32> refCount;
    u32 corrupt;
    u32 m_crc;  // the checksum the read content must have; 0 = none
    u32 extraBytes;
    HExeFile readTarget;
    u32 m_ioId;
    u32 m_lockCount;
    FileMgrFile* owner;
    u32 m_totalBytes;
    u32 m_op;
    u64 m_readOffset;  // where a deferred read reads from
};

constexpr size_t BUFFER_HEADER = (sizeof(ExeFileBuffer) + 15) & ~(size_t)15;
// The largest content a buffer holds: the allocator's limit less the header and terminator.
constexpr u32 BUFFER_MAX_BYTES = MAX_ALLOC - BUFFER_HEADER - 16;

u8* Content(ExeFileBuffer* b) {
    return (u8*)b + BUFFER_HEADER;
}

ExeFileBuffer* FromContent(const void* content) {
    return (ExeFileBuffer*)((u8*)content - BUFFER_HEADER);
}

ExeFileBuffer* BufferNew(u32 bytes) {
    ASSERT(bytes <= BUFFER_MAX_BYTES);
    void* block = MEMALLOC(BUFFER_HEADER + bytes + 2, 0);
    ExeFileBuffer* b = new (block) ExeFileBuffer();
    b->refCount = 1;
    b->m_totalBytes = bytes;
    Content(b)[bytes] = 0;
    Content(b)[bytes + 1] = 0;
    return b;
}

void BufferAddRef(ExeFileBuffer* b) {
    b->refCount.fetch_add(1);
}

void BufferRelease(ExeFileBuffer* b) {
    if (b->refCount.fetch_sub(1) == 1) {
        b->~ExeFileBuffer();
        MemFree(b);
    }
}

void BufferEmpty(ExeFileBuffer* b) {
    b->m_totalBytes = 0;
    b->extraBytes = 0;
    Content(b)[0] = Content(b)[1] = 0;
}

CCritSect& Lock() {
    static CCritSect s_lock;
    return s_lock;
}

// How often the calling thread holds the manager's lock: a wait lets go of it completely, so
// that the completions it waits for can take it.
thread_local u32 t_lockDepth;

class MgrScope {
public:
    MgrScope() {
        Lock().Enter();
        ++t_lockDepth;
    }
    ~MgrScope() {
        --t_lockDepth;
        Lock().Leave();
    }
    MgrScope(const MgrScope&) = delete;
    MgrScope& operator=(const MgrScope&) = delete;
};

template <class F>
void WithoutLock(F&& wait) {
    u32 depth = t_lockDepth;
    for (u32 i = 0; i < depth; ++i)
        Lock().Leave();
    wait();
    for (u32 i = 0; i < depth; ++i)
        Lock().Enter();
}

// The manager's global state (under the lock).
u64 s_bytesInFlight;
u32 s_throttle;
std::unordered_map<std::u16string, FileMgrFile*>& OpenFiles() {
    static auto* s_table = new std::unordered_map<std::u16string, FileMgrFile*>();
    return *s_table;
}

std::u16string TableKey(const char16_t* path) {
    std::u16string key(path);
    for (char16_t& c : key) {
        if (c >= 'A' && c <= 'Z')
            c = (char16_t)(c + 32);
        else if (c == '\\')
            c = '/';
    }
    return key;
}

void IoNotify(HExeFile file, u32 kind, ExeIoOp* op, uintptr_t* fileParam);

}  // namespace

// The base of disk files and archive files: a reference-counted object with a virtual
// completion, in the open-file table under its full path.
class FileMgrFile {
public:
    virtual ~FileMgrFile() {
        MgrScope lock;
        if (m_conn)
            ExeFileClose(m_conn, IO_FILE_DONT_TRUNCATE);
        auto it = OpenFiles().find(m_key);
        if (it != OpenFiles().end() && it->second == this)
            OpenFiles().erase(it);
    }
    virtual void Complete(u32 code, const ExeIoOp* op) = 0;

    void AddRef() { m_refCount.fetch_add(1); }
    void Release() {
        if (m_refCount.fetch_sub(1) == 1)
            delete this;
    }
    void IoBegin() {
        if (m_ioCount++ == 0)
            AddRef();
    }
    void IoEnd() {
        ASSERT(m_ioCount);
        if (--m_ioCount == 0)
            Release();
    }

    std::atomic<u32> m_refCount{1};
    std::u16string m_key;
    HExeFile m_conn = nullptr;
    u32 openError = 0;
    u32 m_ioCount = 0;
    u32 archiveRole = 0;
    u64 time = 0;
    u64 size = 0;
};

namespace {

// A read's bytes have arrived (result 0) or failed: the checksum, when there is one, decides
// whether the content is usable.
void CheckRead(ExeFileBuffer* b, u32 result) {
    if (b->m_crc) {
        if (result || CrcCompute(0, Content(b), b->m_totalBytes) != b->m_crc) {
            b->corrupt = 1;
            BufferEmpty(b);
        }
        b->m_crc = 0;
    }
}

// Reads a deferred buffer's bytes at once on the calling thread, under the manager's lock.
void ReadDeferred(ExeFileBuffer* b) {
    ASSERT(b->m_op == OP_DEFERRED);
    b->m_op = OP_READY;
    HExeFile conn = b->readTarget;
    b->readTarget = nullptr;
    CheckRead(b, ExeFileRead(conn, b->m_readOffset, Content(b), b->m_totalBytes, EXE_IO_FLAG_SYNC, 0));
}

void StartRead(FileMgrFile* file, ExeFileBuffer* b, u64 offset, FileMgrFile* owner) {
    ASSERT(b->m_op == OP_READY);
    BufferAddRef(b);
    owner->AddRef();
    b->owner = owner;
    s_bytesInFlight += b->m_totalBytes;
    b->corrupt = 0;
    b->readTarget = file->m_conn;
    b->m_ioId = ExeFileRead(file->m_conn, offset, Content(b), b->m_totalBytes, EXE_IO_FLAG_NOTIFY, 0);
    b->m_op = OP_READING;
}

void StartWrite(FileMgrFile* file, ExeFileBuffer* b, u64 offset, u32 bytes, FileMgrFile* owner,
                FileMgrFile* target) {
    ASSERT(b->m_op == OP_READY && !b->m_crc && bytes <= b->m_totalBytes && bytes);
    BufferAddRef(b);
    owner->AddRef();
    b->owner = owner;
    s_bytesInFlight += bytes;
    b->m_ioId = ExeFileWrite(file->m_conn, offset, Content(b), bytes, EXE_IO_FLAG_NOTIFY, (uintptr_t)target);
    b->m_op = OP_WRITING;
}

// Locks a buffer's content, waiting for its read (the manager's lock is let go meanwhile).
void LockBuffer(ExeFileBuffer* b) {
    if (b->m_lockCount++ == 0)
        BufferAddRef(b);
    if (b->m_op == OP_DEFERRED)
        ReadDeferred(b);
    while (b->m_op == OP_READING) {
        HExeFile target = b->readTarget;
        u32 id = b->m_ioId;
        WithoutLock([&] { ExeIoWait(target, id, 0xFFFFFFFFu); });
    }
}

void UnlockBuffer(ExeFileBuffer* b) {
    ASSERT(b->m_lockCount);
    if (--b->m_lockCount == 0)
        BufferRelease(b);
}

// Finds the open file object of a path, or opens the file (role 0 disk, 1 archive).
FileMgrFile* FindOpen(const char16_t* fullPath, u32 flags, u32 role, u32* result, bool* isNew,
                      FileMgrFile* (*make)()) {
    *isNew = false;
    std::u16string key = TableKey(fullPath);
    auto it = OpenFiles().find(key);
    if (it != OpenFiles().end()) {
        FileMgrFile* f = it->second;
        if (f->archiveRole != role) {
            *result = FILE_ERROR_SHARING;
            return nullptr;
        }
        if ((flags & FILE_OPEN_WRITE) && f->openError) {
            *result = f->openError;
            return nullptr;
        }
        f->AddRef();
        return f;
    }
    u32 openFlags = ((flags & FILE_OPEN_WRITE) ? (u32)EXE_FILE_OPEN_WRITE : 0u) |
                    ((flags & FILE_OPEN_SHARE_READ) ? (u32)EXE_FILE_OPEN_READ_ONLY : 0u);
    u32 error = 0;
    u64 size = 0, time = 0;
    HExeFile conn = ExeFileOpen(fullPath, IoNotify, &error, openFlags, 0, &size, &time);
    if (!conn) {
        *result = error ? error : FILE_ERROR_BAD_PATH;
        return nullptr;
    }
    FileMgrFile* f = make();
    f->m_key = key;
    f->m_conn = conn;
    f->openError = error;
    f->archiveRole = role;
    f->size = size;
    f->time = time;
    *isNew = true;
    return f;
}

void ThrottleLocked(u32 limit) {
    for (u32 ms = 0; s_bytesInFlight >= limit; ms = 1)
        WithoutLock([&] { ExeSleep(ms); });
}

void ThrottleIfOn() {
    if (s_throttle)
        ThrottleLocked(s_throttle);
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// Disk files

class FileMgrDisk : public FileMgrFile {
public:
    struct Pending {
        u64 offset;
        u32 bytes;
        bool flushBeforeIssue;
        ExeFileBuffer* buffer;  // null: truncate to offset
    };

    ~FileMgrDisk() override {
        MgrScope lock;
        if (m_buffer)
            BufferRelease(m_buffer);
        if (m_conn) {
            ExeFileClose(m_conn, currentSize < diskSize ? currentSize : IO_FILE_DONT_TRUNCATE);
            m_conn = nullptr;
        }
    }

    bool Busy() const { return m_flushCount || m_writeCount || !queue.empty(); }

    void IssueWrite(ExeFileBuffer* b, u64 offset, u32 bytes) {
        ASSERT(!m_writeCount);
        IoBegin();
        ++m_writeCount;
        diskSize = std::max(diskSize, offset + bytes);
        StartWrite(this, b, offset, bytes, this, this);
    }
    void IssueFlush(u64 newSize) {
        IoBegin();
        ++m_flushCount;
        if (newSize != IO_FILE_DONT_TRUNCATE)
            diskSize = newSize;
        ExeFileFlush(m_conn, newSize, 1, (uintptr_t)this);
    }

    // A write from a buffer (holding a reference of the caller's) or a truncation.
    void Issue(ExeFileBuffer* b, bool flushBeforeIssue, u64 offset, u32 bytes) {
        bool busy = Busy();
        if (!busy && !b) {
            IssueFlush(offset);
        } else if (!busy && !flushBeforeIssue) {
            IssueWrite(b, offset, bytes);
        } else {
            if (queue.empty())
                AddRef();
            if (b)
                BufferAddRef(b);
            queue.push_back({offset, bytes, flushBeforeIssue, b});
            if (flushBeforeIssue && !busy)
                IssueFlush(IO_FILE_DONT_TRUNCATE);
        }
    }

    void Complete(u32 code, const ExeIoOp*) override {
        if (code == EXE_IO_OP_FLUSH)
            --m_flushCount;
        else if (code == EXE_IO_OP_WRITE)
            --m_writeCount;
        if (!queue.empty()) {
            Pending& p = queue.front();
            if (code == EXE_IO_OP_WRITE && p.flushBeforeIssue) {
                p.flushBeforeIssue = false;
                IssueFlush(IO_FILE_DONT_TRUNCATE);
            } else if (!(code == EXE_IO_OP_FLUSH && m_flushCount) && code != EXE_IO_OP_READ &&
                       code != EXE_IO_OP_NOTIFY && !m_writeCount && !m_flushCount) {
                Pending next = p;
                queue.pop_front();
                if (next.buffer) {
                    IssueWrite(next.buffer, next.offset, next.bytes);
                    BufferRelease(next.buffer);
                } else {
                    IssueFlush(next.offset);
                }
                if (queue.empty())
                    Release();
            }
        }
        IoEnd();
    }

    ExeFileBuffer* m_buffer = nullptr;
    u32 m_flushCount = 0;
    std::deque<Pending> queue;
    u64 diskSize = 0;
    u64 currentSize = 0;
    u32 m_writeCount = 0;
};

FileMgrDisk* FileMgrOpenDisk(const char16_t* fullPath, u32 flags, u32* result) {
    u32 dummy;
    if (!result)
        result = &dummy;
    *result = FILE_SUCCESS;
    ASSERT(fullPath && fullPath[0]);
    MgrScope lock;
    ThrottleIfOn();
    bool isNew;
    FileMgrFile* f =
        FindOpen(fullPath, flags, 0, result, &isNew, [] { return (FileMgrFile*)new FileMgrDisk; });
    if (!f)
        return nullptr;
    FileMgrDisk* disk = static_cast<FileMgrDisk*>(f);
    if (isNew) {
        disk->diskSize = disk->currentSize = disk->size;
        OpenFiles()[disk->m_key] = disk;
    }
    if ((flags & FILE_OPEN_READ) && !disk->m_buffer) {
        if (disk->currentSize > BUFFER_MAX_BYTES) {
            // Content is read whole into memory; the format's sizes are 32-bit.
            LogMsg(2, "File too large to read: %llu bytes", (unsigned long long)disk->currentSize);
            disk->Release();
            *result = FILE_ERROR_ACCESS_DENIED;
            return nullptr;
        }
        disk->m_buffer = BufferNew((u32)disk->currentSize);
        if (disk->currentSize)
            StartRead(disk, disk->m_buffer, 0, disk);
    }
    return disk;
}

bool FileMgrDeleteDisk(const char16_t* fullPath, u32* result) {
    u32 dummy;
    if (!result)
        result = &dummy;
    MgrScope lock;
    if (OpenFiles().count(TableKey(fullPath))) {
        *result = FILE_ERROR_SHARING;
        return false;
    }
    if (!ExeFileDelete(fullPath)) {
        *result = FILE_ERROR_ACCESS_DENIED;
        return false;
    }
    *result = FILE_SUCCESS;
    return true;
}

const void* FileMgrLockDisk(FileMgrDisk* disk, u32* bytes) {
    ASSERT(disk && disk->m_buffer);
    MgrScope lock;
    ExeFileBuffer* b = disk->m_buffer;
    LockBuffer(b);
    *bytes = b->m_totalBytes;
    return Content(b);
}

void FileMgrWriteDisk(FileMgrDisk* disk, const void* data, u32 bytes, bool writeThrough) {
    ASSERT(disk && (data || !bytes));
    MgrScope lock;
    ThrottleIfOn();
    ExeFileBuffer* b = BufferNew(bytes);
    MemCopy(Content(b), data, bytes);
    if (disk->m_buffer)
        BufferRelease(disk->m_buffer);
    disk->m_buffer = b;
    u64 s = disk->currentSize;
    if (writeThrough && bytes < s) {
        if (bytes)
            disk->Issue(b, false, 0, bytes);
        disk->Issue(nullptr, false, bytes, 0);
    } else if (writeThrough && bytes > s) {
        ExeFileBuffer* tail = BufferNew(bytes - (u32)s);
        MemCopy(Content(tail), Content(b) + s, bytes - (u32)s);
        disk->Issue(tail, false, s, bytes - (u32)s);
        BufferRelease(tail);
        if (s)
            disk->Issue(b, true, 0, (u32)s);
    } else if (bytes) {
        disk->Issue(b, false, 0, bytes);
    }
    disk->currentSize = bytes;
}

u64 FileMgrGetDiskTime(FileMgrDisk* disk) {
    return disk->time;
}

bool FileMgrIsDiskReady(FileMgrDisk* disk) {
    MgrScope lock;
    return !disk->m_buffer || disk->m_buffer->m_op != OP_READING;
}

void FileMgrWaitDiskIdle(FileMgrDisk* disk) {
    ASSERT(disk);
    MgrScope lock;
    for (u32 ms = 0; disk->Busy(); ms = 1)
        WithoutLock([&] { ExeSleep(ms); });
}

void FileMgrAddRefDisk(FileMgrDisk* disk) {
    disk->AddRef();
}

void FileMgrReleaseDisk(FileMgrDisk* disk) {
    ASSERT(disk);
    disk->Release();
}

void FileMgrUnlock(const void* content) {
    ASSERT(content);
    MgrScope lock;
    UnlockBuffer(FromContent(content));
}

void* FileMgrAllocLocked(u32 bytes) {
    ExeFileBuffer* b = BufferNew(bytes);
    b->m_lockCount = 1;
    return Content(b);
}

void FileMgrThrottle(u32 limit) {
    ASSERT(limit);
    MgrScope lock;
    ThrottleLocked(limit);
}

// ---------------------------------------------------------------------------------------------
// Archives

struct FileMgrStream {
    std::atomic<u32> refCount{1};
    u32 m_set = 0;
    u32 id = 0;  // the MFT index of the stream
    FileMgrArchive* owner = nullptr;
    u32 fileId = 0;
    u8 stream = 0;
    ExeFileBuffer* buffer = nullptr;
};

class FileMgrArchive : public FileMgrFile {
public:
    ~FileMgrArchive() override {
        MgrScope lock;
        if (!m_hashTable.empty()) {
            std::string list;
            for (auto& [id, s] : m_hashTable) {
                char line[40];
                snprintf(line, sizeof(line), "File 0x%x:0x%x\n", s->fileId, s->stream);
                list += line;
            }
            ErrReportSection("Open files", list.c_str());
            ASSERTMSG(m_hashTable.empty(), "!m_hashTable.Head()");
        }
        for (ExeFileBuffer* b : m_deferred)
            BufferRelease(b);
        u64 usedEnd = 0;
        if (m_archiveMgr)
            ArcClose(m_archiveMgr, &usedEnd);
        if (m_conn) {
            ExeFileClose(m_conn, modified ? usedEnd : IO_FILE_DONT_TRUNCATE);
            m_conn = nullptr;
        }
    }

    // Flush and barrier notices reach the engine in the order they were asked for, and only
    // once every write issued before them has completed, so that a failed write is known
    // before the commit goes on.
    struct Notice {
        u32 key;
        u32 code;
        u64 writesBefore;
        bool arrived;
        bool ok;
    };

    void Complete(u32 code, const ExeIoOp* op) override {
        for (Notice& n : m_notices) {
            if (n.key == op->key && !n.arrived) {
                n.arrived = true;
                n.ok = op->result == 0;
                break;
            }
        }
        Deliver();
        IoEnd();
        (void)code;
    }
    void WriteDone(bool ok) {
        ++m_writesDone;
        if (!ok && m_archiveMgr)
            ArcWriteFailed(m_archiveMgr);
        Deliver();
    }
    void Deliver() {
        while (!m_notices.empty() && m_notices.front().arrived &&
               m_writesDone >= m_notices.front().writesBefore) {
            Notice n = m_notices.front();
            m_notices.pop_front();
            ArcIoComplete(m_archiveMgr, n.code == EXE_IO_OP_FLUSH ? ARC_NOTIFY_FLUSH : ARC_NOTIFY_BARRIER,
                          n.ok);
        }
    }

    FileMgrStream* Find(u32 fileId, u32 stream) {
        u32 index;
        if (ArcFindStream(m_archiveMgr, fileId, stream, &index)) {
            auto it = m_hashTable.find(index);
            if (it != m_hashTable.end())
                return it->second;
        }
        for (auto& [id, s] : m_hashTable)
            if (s->fileId == fileId && s->stream == stream)
                return s;
        return nullptr;
    }
    void StreamRelease(FileMgrStream* s) {
        if (s->refCount.fetch_sub(1) != 1)
            return;
        if (s->m_set) {
            auto it = m_hashTable.find(s->id);
            if (it != m_hashTable.end() && it->second == s)
                m_hashTable.erase(it);
        }
        if (s->buffer) {
            if (s->buffer->m_op == OP_DEFERRED)
                s->buffer->m_op = OP_READY;  // no one reads it any more: never issued
            BufferRelease(s->buffer);
        }
        delete s;
    }

    // Defers the read of the stream being opened when no write of the archive is in flight:
    // a write queued earlier must land before the bytes are read, and the queue keeps that
    // order where a read on the calling thread would not.
    bool Defer(ExeFileBuffer* b, u64 offset) {
        if (m_writesDone != m_writesIssued)
            return false;
        if (m_deferred.size() >= m_compactAt) {
            // Entries read or given up since: dropped, at a cost spread over the pushes.
            size_t kept = 0;
            for (ExeFileBuffer* d : m_deferred) {
                if (d->m_op == OP_DEFERRED)
                    m_deferred[kept++] = d;
                else
                    BufferRelease(d);
            }
            m_deferred.resize(kept);
            m_compactAt = 2 * kept + 16;
        }
        BufferAddRef(b);
        b->corrupt = 0;
        b->readTarget = m_conn;
        b->m_readOffset = offset;
        b->m_op = OP_DEFERRED;
        m_deferred.push_back(b);
        return true;
    }
    // Queues a deferred read on the worker.
    void Issue(ExeFileBuffer* b) {
        ASSERT(b->m_op == OP_DEFERRED);
        b->m_op = OP_READY;
        StartRead(this, b, b->m_readOffset, this);
    }
    // Queues every deferred read before a write, which may reuse the space of a stream that
    // was deleted while open.
    void IssueDeferred() {
        for (ExeFileBuffer* b : m_deferred) {
            if (b->m_op == OP_DEFERRED)
                Issue(b);
            BufferRelease(b);
        }
        m_deferred.clear();
        m_compactAt = 16;
    }

    FileMgrStream* m_activeFile = nullptr;
    CArchive* m_archiveMgr = nullptr;
    u32 writable = 0;
    u32 modified = 0;
    std::unordered_map<u32, FileMgrStream*> m_hashTable;
    std::deque<Notice> m_notices;
    std::vector<ExeFileBuffer*> m_deferred;  // buffers whose reads may be deferred (one reference each)
    size_t m_compactAt = 16;
    u64 m_writesIssued = 0;
    u64 m_writesDone = 0;
    bool m_syncIoFailed = false;  // a read or write the engine waited for failed
};

namespace {

FileMgrArchive* Arc(void* user) {
    return static_cast<FileMgrArchive*>(user);
}

void ProcFlush(void* user) {
    FileMgrArchive* a = Arc(user);
    a->IoBegin();
    u32 key = ExeFileFlush(a->m_conn, IO_FILE_DONT_TRUNCATE, 1, (uintptr_t)a);
    a->m_notices.push_back({key, EXE_IO_OP_FLUSH, a->m_writesIssued, false, true});
}

void ProcBarrier(void* user) {
    FileMgrArchive* a = Arc(user);
    a->IoBegin();
    u32 key = ExeFileNotify(a->m_conn, 1, (uintptr_t)a);
    a->m_notices.push_back({key, EXE_IO_OP_NOTIFY, a->m_writesIssued, false, true});
}

void ProcReadActive(void* user, u64 offset, void* buffer, u32 bytes) {
    FileMgrArchive* a = Arc(user);
    ASSERT(a->m_activeFile && a->m_activeFile->buffer && Content(a->m_activeFile->buffer) == buffer);
    ASSERT(a->m_activeFile->buffer->m_totalBytes == bytes);
    if (!a->Defer(a->m_activeFile->buffer, offset))
        StartRead(a, a->m_activeFile->buffer, offset, a);
}

// The engine's waited-for reads and writes give no result: a failure is kept and ends the
// open (the engine would take the zeros of a failed read for a damaged archive), or, once
// the archive is open, stops its commits like a failed write.
void SyncIoDone(FileMgrArchive* a, u32 result) {
    if (!result)
        return;
    a->m_syncIoFailed = true;
    if (a->m_archiveMgr)
        ArcWriteFailed(a->m_archiveMgr);
}

void ProcReadNow(void* user, u64 offset, void* buffer, u32 bytes) {
    SyncIoDone(Arc(user), ExeFileRead(Arc(user)->m_conn, offset, buffer, bytes, EXE_IO_FLAG_SYNC, 0));
}

void ProcWrite(void* user, u64 offset, const void* buffer, u32 bytes) {
    FileMgrArchive* a = Arc(user);
    a->IssueDeferred();
    ++a->m_writesIssued;
    if (a->m_activeFile && a->m_activeFile->buffer && Content(a->m_activeFile->buffer) == buffer) {
        StartWrite(a, a->m_activeFile->buffer, offset, bytes, a, nullptr);
        return;
    }
    ExeFileBuffer* b = BufferNew(bytes);
    MemCopy(Content(b), buffer, bytes);
    StartWrite(a, b, offset, bytes, a, nullptr);
    BufferRelease(b);
}

void ProcWriteNow(void* user, u64 offset, const void* buffer, u32 bytes) {
    SyncIoDone(Arc(user), ExeFileWrite(Arc(user)->m_conn, offset, buffer, bytes, EXE_IO_FLAG_SYNC, 0));
}

void IoNotify(HExeFile, u32 kind, ExeIoOp* op, uintptr_t*) {
    MgrScope lock;
    ExeFileBuffer* b =
        (kind == EXE_IO_OP_READ || kind == EXE_IO_OP_WRITE) ? FromContent(op->buffer) : nullptr;
    if (FileMgrFile* target = (FileMgrFile*)op->param)
        target->Complete(kind, op);
    if (!b)
        return;
    ASSERT(kind == EXE_IO_OP_READ ? b->m_op == OP_READING : b->m_op == OP_WRITING);
    b->m_op = OP_READY;
    b->readTarget = nullptr;
    b->m_ioId = 0;
    s_bytesInFlight -= op->bytes;
    if (kind == EXE_IO_OP_READ)
        CheckRead(b, op->result);
    FileMgrFile* owner = b->owner;
    b->owner = nullptr;
    if (kind == EXE_IO_OP_WRITE && owner->archiveRole)
        static_cast<FileMgrArchive*>(owner)->WriteDone(op->result == 0);
    owner->Release();
    BufferRelease(b);
}

}  // namespace

FileMgrArchive* FileMgrOpenArchive(const char16_t* fullPath, u32 flags, u32* result,
                                   FileMgrProgressProc progress) {
    u32 dummy;
    if (!result)
        result = &dummy;
    *result = FILE_SUCCESS;
    ASSERT(fullPath && fullPath[0]);
    MgrScope lock;
    bool isNew;
    FileMgrFile* f = FindOpen(fullPath, flags & ~FILE_OPEN_READ, 1, result, &isNew,
                              [] { return (FileMgrFile*)new FileMgrArchive; });
    if (!f)
        return nullptr;
    FileMgrArchive* a = static_cast<FileMgrArchive*>(f);
    if (!isNew)
        return a;
    a->writable = (flags & FILE_OPEN_WRITE) && !a->openError;
    ArcProcs procs = {};
    procs.readActive = ProcReadActive;
    procs.readNow = ProcReadNow;
    procs.progress = progress;
    if (!a->openError) {
        procs.flush = ProcFlush;
        procs.barrier = ProcBarrier;
        procs.write = ProcWrite;
        procs.writeNow = ProcWriteNow;
    }
    if (!ArcOpen(a->size, a->writable, procs, a, &a->m_archiveMgr) || a->m_syncIoFailed) {
        a->Release();
        *result = FILE_ERROR_BAD_ARCHIVE;
        return nullptr;
    }
    OpenFiles()[a->m_key] = a;
    return a;
}

void FileMgrAddRefArchive(FileMgrArchive* archive) {
    archive->AddRef();
}

void FileMgrReleaseArchive(FileMgrArchive* archive) {
    ASSERT(archive);
    archive->Release();
}

u64 FileMgrGetArchiveTime(FileMgrArchive* archive) {
    return archive->time;
}

bool FileMgrIsArchiveWritable(FileMgrArchive* archive) {
    return archive->writable;
}

bool FileMgrStreamExists(FileMgrArchive* archive, u32 fileId, u32 stream) {
    MgrScope lock;
    u32 index;
    return ArcFindStream(archive->m_archiveMgr, fileId, stream, &index);
}

bool FileMgrOpenStream(FileMgrArchive* archive, u32 fileId, u32 stream, u32 flags, u32* opened) {
    ASSERT(archive && opened && !*opened);
    MgrScope lock;
    if (!(flags & FILE_OPEN_READ))
        return (flags & FILE_OPEN_WRITE) != 0;
    ThrottleIfOn();
    u32 index, size, extraBytes;
    if (!ArcBeginRead(archive->m_archiveMgr, fileId, stream, &index, &size, &extraBytes))
        return (flags & FILE_OPEN_WRITE) != 0;
    auto it = archive->m_hashTable.find(index);
    if (it != archive->m_hashTable.end()) {
        FileMgrStream* s = it->second;
        ASSERT(s->buffer);
        archive->AddRef();
        s->refCount.fetch_add(1);
        *opened = 1;
        return true;
    }
    FileMgrStream* s = new FileMgrStream;
    s->m_set = 1;
    s->id = index;
    s->owner = archive;
    s->fileId = fileId;
    s->stream = (u8)stream;
    archive->m_hashTable[index] = s;
    archive->AddRef();
    if (size > BUFFER_MAX_BYTES) {
        // Stored sizes come from the file: one too large to hold is damaged data.
        s->buffer = BufferNew(0);
        s->buffer->corrupt = 1;
    } else {
        s->buffer = BufferNew(size);
        s->buffer->extraBytes = extraBytes;
        if (size) {
            archive->m_activeFile = s;
            ArcReadStream(archive->m_archiveMgr, index, Content(s->buffer), &s->buffer->m_crc);
            archive->m_activeFile = nullptr;
        }
    }
    *opened = 1;
    return true;
}

void FileMgrCloseStream(FileMgrArchive* archive, u32 fileId, u32 stream, u32* opened) {
    MgrScope lock;
    if (*opened != 1)
        return;
    FileMgrStream* s = archive->Find(fileId, stream);
    ASSERT(s);
    *opened = 0;
    archive->StreamRelease(s);
    archive->Release();
}

bool FileMgrIsStreamReady(FileMgrArchive* archive, u32 fileId, u32 stream) {
    MgrScope lock;
    FileMgrStream* s = archive->Find(fileId, stream);
    if (!s) {
        LogMsg(2, "File 0x%x stream 0x%x deleted while open for reading", fileId, stream);
        ASSERT(s);
    }
    if (s->buffer && s->buffer->m_op == OP_DEFERRED)
        archive->Issue(s->buffer);  // polled rather than waited for: the worker reads it
    return !s->buffer || s->buffer->m_op != OP_READING;
}

namespace {

// Locks a stream's buffer, following a buffer replaced while waiting for the read.
ExeFileBuffer* LockStreamBuffer(FileMgrStream* s) {
    for (;;) {
        ExeFileBuffer* b = s->buffer;
        ASSERT(b);
        LockBuffer(b);
        if (b == s->buffer)
            return b;
        UnlockBuffer(b);
    }
}

}  // namespace

const void* FileMgrLockStream(FileMgrArchive* archive, u32 fileId, u32 stream, u32* bytes) {
    MgrScope lock;
    FileMgrStream* s = archive->Find(fileId, stream);
    ASSERTMSG(s, "stream not open");
    ExeFileBuffer* b = LockStreamBuffer(s);
    bool corrupt = b->corrupt;
    if (!corrupt && b->extraBytes) {
        u32 raw;
        u32 total = b->m_totalBytes;
        if (b->extraBytes > total ||
            !ArcParseTrailer(Content(b) + total - b->extraBytes, b->extraBytes, &raw)) {
            corrupt = true;
        } else if (!raw) {
            *bytes = total - b->extraBytes;
            return Content(b);
        } else {
            u32 packed = total - b->extraBytes;
            if (raw > BUFFER_MAX_BYTES || packed > raw) {
                corrupt = true;
            } else {
                ExeFileBuffer* decoded = BufferNew(raw);
                if (!CmpDecompress(Content(decoded), raw, Content(b), packed, nullptr, 0)) {
                    BufferRelease(decoded);
                    corrupt = true;
                } else {
                    // The decoded content replaces the stored bytes: later locks get it at once.
                    UnlockBuffer(b);
                    BufferRelease(s->buffer);
                    s->buffer = decoded;
                    decoded->m_lockCount = 1;
                    BufferAddRef(decoded);
                    *bytes = raw;
                    return Content(decoded);
                }
            }
        }
    }
    if (corrupt) {
        LogMsg(2, "File 0x%x stream 0x%x is corrupt", fileId, stream);
        BufferEmpty(b);
        b->corrupt = 1;
        if (archive->writable)
            ArcMarkCorrupt(archive->m_archiveMgr);
        *bytes = 0;
        return Content(b);
    }
    *bytes = b->m_totalBytes;
    return Content(b);
}

namespace {

// Stores already stored bytes (the copy) or new content under (fileId, stream).
void WriteStoredLocked(FileMgrArchive* archive, u32 fileId, u32 stream, ExeFileBuffer* b, u32* opened) {
    archive->modified = 1;
    FileMgrStream* s = archive->Find(fileId, stream);
    bool isNew = !s;
    if (isNew) {
        s = new FileMgrStream;
        s->owner = archive;
        s->fileId = fileId;
        s->stream = (u8)stream;
    }
    if (opened && !*opened) {
        *opened = 1;
        archive->AddRef();
        if (!isNew)
            s->refCount.fetch_add(1);
    } else if (isNew && !opened) {
        s->refCount = 0;  // a temporary object for this call only
    }
    if (s->buffer)
        BufferRelease(s->buffer);
    s->buffer = b;
    archive->m_activeFile = s;
    u32 index;
    ArcWriteStream(archive->m_archiveMgr, fileId, stream, Content(b), b->m_totalBytes, b->extraBytes, &index);
    archive->m_activeFile = nullptr;
    if (isNew && opened) {
        s->m_set = 1;
        s->id = index;
        archive->m_hashTable[index] = s;
    } else if (isNew) {
        BufferRelease(s->buffer);
        delete s;
    } else if (s->m_set && s->id != index) {
        // The number's content was deleted and stored anew: the object follows its new entry.
        auto it = archive->m_hashTable.find(s->id);
        if (it != archive->m_hashTable.end() && it->second == s)
            archive->m_hashTable.erase(it);
        s->id = index;
        archive->m_hashTable[index] = s;
    }
}

}  // namespace

void FileMgrWriteStream(FileMgrArchive* archive, u32 fileId, u32 stream, const void* bytes, u32 count,
                        u32 flags, u32* opened) {
    ASSERT(archive && opened && (bytes || !count) && archive->writable);
    MgrScope lock;
    ThrottleIfOn();
    ExeFileBuffer* b = BufferNew(count);
    if (flags & FILEMGR_WRITE_RAW) {
        MemCopy(Content(b), bytes, count);
    } else {
        u32 packed = count;
        if (count)
            CmpCompress(Content(b), &packed, bytes, count, nullptr, 0, 0);
        if (packed >= count || count - packed < STREAM_TRAILER_COMPRESSED_SIZE) {
            MemCopy(Content(b), bytes, count);
        } else {
            ArcWriteCompressedTrailer(Content(b) + packed, count);
            b->m_totalBytes = packed + STREAM_TRAILER_COMPRESSED_SIZE;
            b->extraBytes = STREAM_TRAILER_COMPRESSED_SIZE;
        }
    }
    WriteStoredLocked(archive, fileId, stream, b, opened);
}

bool FileMgrLink(FileMgrArchive* archive, u32 linkFileId, u32 existingFileId) {
    MgrScope lock;
    if (!archive->writable)
        return false;  // an archive opened for reading is never changed
    archive->modified = 1;
    return ArcLink(archive->m_archiveMgr, linkFileId, existingFileId);
}

bool FileMgrDelete(FileMgrArchive* archive, u32 fileId) {
    MgrScope lock;
    if (!archive->writable)
        return false;
    archive->modified = 1;
    return ArcDelete(archive->m_archiveMgr, fileId);
}

bool FileMgrGetIdRange(FileMgrArchive* archive, u32 fileId, u32* lowest, u32* highest) {
    MgrScope lock;
    return ArcGetIdRange(archive->m_archiveMgr, fileId, lowest, highest);
}

void FileMgrSetAutoFlush(FileMgrArchive* archive, bool on) {
    MgrScope lock;
    ArcSetAutoFlush(archive->m_archiveMgr, on);
}

void FileMgrEnumerate(FileMgrArchive* archive, std::vector<FileMgrCopyRecord>* records) {
    MgrScope lock;
    ArcEnumerate(archive->m_archiveMgr, records);
}

bool FileMgrIsArchiveIdle(FileMgrArchive* archive) {
    MgrScope lock;
    CArchive* e = archive->m_archiveMgr;
    return e->m_writeState == STATE_READY && (!e->m_dirty || !e->m_autoFlush || e->m_ioFailed) &&
           archive->m_notices.empty() && archive->m_writesDone == archive->m_writesIssued;
}

u32 FileMgrGetGeneration(FileMgrArchive* archive) {
    MgrScope lock;
    return archive->m_archiveMgr->m_descriptor.generation;
}

bool FileMgrHasWriteFailed(FileMgrArchive* archive) {
    MgrScope lock;
    return archive->m_archiveMgr->m_ioFailed;
}

void FileMgrCopy(FileMgrArchive* source, FileMgrArchive* dest, std::vector<FileMgrCopyRecord>* records,
                 FileMgrCopyProgressProc progress, void* user, u32* canceled) {
    ASSERT(source && dest && records && !records->empty());
    ASSERT(dest->writable);
    std::vector<FileMgrCopyRecord> theirs;
    FileMgrEnumerate(dest, &theirs);
    auto byId = [](const FileMgrCopyRecord& a, const FileMgrCopyRecord& b) {
        return a.lowestId != b.lowestId ? a.lowestId < b.lowestId : a.stream < b.stream;
    };
    std::vector<FileMgrCopyRecord>& r = *records;
    std::sort(r.begin(), r.end(), byId);
    std::sort(theirs.begin(), theirs.end(), byId);

    // Merge walk: mark what the destination lacks, and the last record of each content.
    FileMgrCopyRecord* c = nullptr;
    u64 total = 0;
    size_t t = 0;
    for (size_t i = 0; i < r.size();) {
        FileMgrCopyRecord& rec = r[i];
        rec.copyFlags = COPY_FLAG_COPY;
        if (!c) {
            c = &rec;
        } else if (c->highestId != rec.highestId) {
            c->copyFlags |= COPY_FLAG_LAST;
            c = &rec;
        } else if (rec.offset > c->offset) {
            c = &rec;
        }
        if (t >= theirs.size()) {
            total += rec.bytes;
            ++i;
            continue;
        }
        const FileMgrCopyRecord& th = theirs[t];
        if (rec.lowestId < th.lowestId || (rec.lowestId == th.lowestId && rec.stream < th.stream)) {
            total += rec.bytes;
            ++i;
        } else if (rec.lowestId > th.lowestId || rec.stream > th.stream) {
            ++t;
        } else {
            rec.copyFlags = 0;
            if (rec.highestId < th.highestId)
                c = nullptr;
            ++i;
            ++t;
        }
    }
    if (c)
        c->copyFlags |= COPY_FLAG_LAST;

    std::sort(r.begin(), r.end(),
              [](const FileMgrCopyRecord& a, const FileMgrCopyRecord& b) { return a.offset < b.offset; });
    FileMgrSetAutoFlush(dest, false);
    {
        MgrScope lock;
        s_throttle = FILEMGR_COPY_THROTTLE;
    }
    u64 done = 0;
    *canceled = 0;
    for (const FileMgrCopyRecord& rec : r) {
        if (rec.copyFlags & COPY_FLAG_COPY) {
            MgrScope lock;
            ThrottleLocked(s_throttle);
            u32 opened = 0;
            if (FileMgrOpenStream(source, rec.highestId, rec.stream, FILE_OPEN_READ, &opened) && opened) {
                FileMgrStream* s = source->Find(rec.highestId, rec.stream);
                ExeFileBuffer* b = LockStreamBuffer(s);
                bool unreadable = b->corrupt;
                if (b->m_totalBytes && !b->corrupt) {
                    ExeFileBuffer* copy = BufferNew(b->m_totalBytes);
                    MemCopy(Content(copy), Content(b), b->m_totalBytes);
                    copy->extraBytes = b->extraBytes;
                    WriteStoredLocked(dest, rec.highestId | FILE_ID_RESERVED_BIT, rec.stream, copy, nullptr);
                }
                UnlockBuffer(b);
                FileMgrCloseStream(source, rec.highestId, rec.stream, &opened);
                if (unreadable) {
                    // A stream that cannot be read ends the copy as a cancel does, rather than
                    // leaving its numbers out of a copy reported whole.
                    LogMsg(1, "Archive copy stopped: file 0x%x:0x%x cannot be read", rec.highestId, rec.stream);
                    *canceled = 1;
                    break;
                }
            }
        }
        done += rec.bytes;
        if (progress && !progress(user, done, total)) {
            *canceled = 1;
            break;
        }
        if ((rec.copyFlags & (COPY_FLAG_COPY | COPY_FLAG_LAST)) == (COPY_FLAG_COPY | COPY_FLAG_LAST)) {
            u32 staged = rec.highestId | FILE_ID_RESERVED_BIT;
            for (;;) {
                u32 low, high;
                if (!FileMgrGetIdRange(dest, rec.lowestId, &low, &high))
                    break;
                FileMgrDelete(dest, high);
                FileMgrDelete(dest, high | FILE_ID_RESERVED_BIT);
                if (low == high)
                    break;
            }
            FileMgrLink(dest, rec.highestId, staged);
            FileMgrLink(dest, rec.lowestId, staged);
            FileMgrDelete(dest, staged);
        }
    }
    {
        MgrScope lock;
        s_throttle = 0;
    }
    FileMgrSetAutoFlush(dest, true);
}
