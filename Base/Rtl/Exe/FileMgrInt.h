// The file manager's internals, shared by its parts (FileMgr.cpp: buffers, lock, open-file
// table and completions; FileMgrDisk.cpp; FileMgrArchive.cpp: the archive file and its
// streams; FileMgrCopy.cpp). Private to them: everyone else uses FileMgr.h.
#pragma once

#include <atomic>
#include <deque>
#include <string>
#include <unordered_map>
#include <vector>

#include "Base/Os/Linux/Exe/ExeIo.h"
#include "Base/Os/Linux/OsLock.h"
#include "Base/Rtl/Assert.h"
#include "Base/Rtl/Exe/Archive.h"
#include "Base/Rtl/Exe/FileMgr.h"
#include "Base/Rtl/Mem.h"

class FileMgrFile;

namespace FileMgrInternal {

enum : u32 {
    OP_READY = 0,
    OP_READING = 1,
    OP_WRITING = 2,
    // An archive stream's read not yet issued: the first lock reads on the calling thread,
    // which waits for the bytes anyway; a readiness poll or a write queues it instead.
    OP_DEFERRED = 3,
};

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

inline u8* Content(ExeFileBuffer* b) {
    return (u8*)b + BUFFER_HEADER;
}

inline ExeFileBuffer* FromContent(const void* content) {
    return (ExeFileBuffer*)((u8*)content - BUFFER_HEADER);
}

// A new buffer of the given content size with one reference.
ExeFileBuffer* BufferNew(u32 bytes);
void BufferAddRef(ExeFileBuffer* b);
void BufferRelease(ExeFileBuffer* b);
void BufferEmpty(ExeFileBuffer* b);

// The manager's one lock.
CCritSect& Lock();

// How often the calling thread holds the manager's lock: a wait lets go of it completely, so
// that the completions it waits for can take it.
extern thread_local u32 t_lockDepth;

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
extern u64 s_bytesInFlight;
extern u32 s_throttle;
std::unordered_map<std::u16string, FileMgrFile*>& OpenFiles();
// The open-file table's key of a path: paths that name the same file to the program share it.
std::u16string TableKey(const char16_t* path);

// The one completion procedure of every file the manager opens.
void IoNotify(HExeFile file, u32 kind, ExeIoOp* op, uintptr_t* fileParam);

}  // namespace FileMgrInternal

// The parts of the file manager use these names unqualified.
using namespace FileMgrInternal;

// The base of disk files and archive files: a reference-counted object with a virtual
// completion, in the open-file table under its full path.
class FileMgrFile {
public:
    virtual ~FileMgrFile();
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

namespace FileMgrInternal {

// A read's bytes have arrived (result 0) or failed: the checksum, when there is one, decides
// whether the content is usable.
void CheckRead(ExeFileBuffer* b, u32 result);

// Reads a deferred buffer's bytes at once on the calling thread, under the manager's lock.
void ReadDeferred(ExeFileBuffer* b);

void StartRead(FileMgrFile* file, ExeFileBuffer* b, u64 offset, FileMgrFile* owner);

void StartWrite(FileMgrFile* file, ExeFileBuffer* b, u64 offset, u32 bytes, FileMgrFile* owner,
                FileMgrFile* target);

// Locks a buffer's content, waiting for its read (the manager's lock is let go meanwhile).
void LockBuffer(ExeFileBuffer* b);

void UnlockBuffer(ExeFileBuffer* b);

// Finds the open file object of a path, or opens the file (role 0 disk, 1 archive).
FileMgrFile* FindOpen(const char16_t* fullPath, u32 flags, u32 role, u32* result, bool* isNew,
                      FileMgrFile* (*make)());

void ThrottleLocked(u32 limit);

void ThrottleIfOn();

}  // namespace FileMgrInternal

// ---------------------------------------------------------------------------------------------
// The archive file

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
    ~FileMgrArchive() override;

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

namespace FileMgrInternal {

// Locks a stream's buffer, following a buffer replaced while waiting for the read.
ExeFileBuffer* LockStreamBuffer(FileMgrStream* s);
// Stores already stored bytes (the copy) or new content under (fileId, stream).
void WriteStoredLocked(FileMgrArchive* archive, u32 fileId, u32 stream, ExeFileBuffer* b, u32* opened);

}  // namespace FileMgrInternal
