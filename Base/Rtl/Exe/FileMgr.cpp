// The file manager's shared machinery: content buffers, the lock, the open-file table, reads,
// completions and the throttle. Disk files, the archive file and the copy have files of their
// own beside this one.
#include "Base/Rtl/Exe/FileMgr.h"

#include <new>
#include <utility>

#include "Base/Rtl/Crc.h"
#include "Base/Rtl/Exe/FileMgrInt.h"
#include "Base/Rtl/Path.h"

namespace FileMgrInternal {

// Released buffer blocks of RECYCLE_MIN_BYTES to RECYCLE_MAX_BYTES are kept, a few at a time,
// for the next buffers: a fresh large block takes a page fault on every page its content is
// first read or decoded into, which costs more than the read itself.
constexpr size_t RECYCLE_MIN_BYTES = 16 << 10;
constexpr size_t RECYCLE_MAX_BYTES = 2 << 20;
constexpr u32 RECYCLE_BLOCKS = 8;

struct RecycleBin {
    CCritSect lock;
    void* blocks[RECYCLE_BLOCKS];
    size_t sizes[RECYCLE_BLOCKS];
    u32 count = 0;
};

RecycleBin& Bin() {
    static auto* s_bin = new RecycleBin;  // lives to the end: buffers are released until then
    return *s_bin;
}

// The smallest kept block of at least `bytes`, taken out of the bin; null when none fits.
void* TakeRecycled(size_t bytes) {
    RecycleBin& bin = Bin();
    CCritSectScope scope(&bin.lock);
    u32 best = RECYCLE_BLOCKS;
    for (u32 i = 0; i < bin.count; ++i)
        if (bin.sizes[i] >= bytes && (best == RECYCLE_BLOCKS || bin.sizes[i] < bin.sizes[best]))
            best = i;
    if (best == RECYCLE_BLOCKS)
        return nullptr;
    void* block = bin.blocks[best];
    --bin.count;
    bin.blocks[best] = bin.blocks[bin.count];
    bin.sizes[best] = bin.sizes[bin.count];
    return block;
}

// Keeps a released block, or frees it (or a smaller kept one in its place).
void Recycle(void* block) {
    size_t bytes = MemSize(block);
    if (bytes >= RECYCLE_MIN_BYTES && bytes <= RECYCLE_MAX_BYTES) {
        RecycleBin& bin = Bin();
        CCritSectScope scope(&bin.lock);
        if (bin.count < RECYCLE_BLOCKS) {
            bin.blocks[bin.count] = block;
            bin.sizes[bin.count++] = bytes;
            return;
        }
        u32 smallest = 0;
        for (u32 i = 1; i < bin.count; ++i)
            if (bin.sizes[i] < bin.sizes[smallest])
                smallest = i;
        if (bin.sizes[smallest] < bytes) {
            std::swap(block, bin.blocks[smallest]);
            bin.sizes[smallest] = bytes;
        }
    }
    MemFree(block);
}

ExeFileBuffer* BufferNew(u32 bytes) {
    ASSERT(bytes <= BUFFER_MAX_BYTES);
    const size_t blockBytes = BUFFER_HEADER + bytes + 2;
    void* block = blockBytes >= RECYCLE_MIN_BYTES ? TakeRecycled(blockBytes) : nullptr;
    if (!block)
        block = MEMALLOC(blockBytes, 0);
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
        Recycle(b);
    }
}

void BufferEmpty(ExeFileBuffer* b) {
    b->m_totalBytes = 0;
    b->extraBytes = 0;
    Content(b)[0] = Content(b)[1] = 0;
}

// Lives as long as the process: the I/O workers may still complete a request while the
// exit handlers run, and must not find the lock destroyed under them.
CCritSect& Lock() {
    static CCritSect* s_lock = new CCritSect;
    return *s_lock;
}

// How often the calling thread holds the manager's lock: a wait lets go of it completely, so
// that the completions it waits for can take it.
thread_local u32 t_lockDepth;

// The manager's global state (under the lock).
u64 s_bytesInFlight;
u32 s_throttle;

std::unordered_map<std::u16string, FileMgrFile*>& OpenFiles() {
    static auto* s_table = new std::unordered_map<std::u16string, FileMgrFile*>();
    return *s_table;
}

std::u16string TableKey(const char16_t* path) {
    std::u16string key(path);
    for (char16_t& c : key)
        c = PathFoldChar(c);
    return key;
}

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

}  // namespace FileMgrInternal

FileMgrFile::~FileMgrFile() {
    MgrScope lock;
    if (m_conn)
        ExeFileClose(m_conn, IO_FILE_DONT_TRUNCATE);
    auto it = OpenFiles().find(m_key);
    if (it != OpenFiles().end() && it->second == this)
        OpenFiles().erase(it);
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
