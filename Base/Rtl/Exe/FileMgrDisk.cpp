// Disk files of the file manager: read whole at open, written as whole contents in order.
#include "Base/Rtl/Exe/FileMgr.h"

#include <algorithm>

#include "Base/Rtl/Exe/FileMgrInt.h"
#include "Base/Rtl/Log.h"

// Keeps an open disk file as one shared object, with its whole content in memory once it is read
// or written, and turns each new content into ordered writes, flushes and truncations.
// FileMgrWriteDisk swaps in a new buffer and passes the pieces to Issue, which starts a piece at
// once if nothing is pending and queues it otherwise. Complete starts the next piece as operations
// end, so at most one write is in flight. The waiting functions let go of the manager's lock while
// they sleep, so that completions can take it.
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
            // Plain writes never shorten the file, so a shrunken content is cut to size here: 100
            // bytes on disk and 40 current close with a truncation to 40.
            ExeFileClose(m_conn, currentSize < diskSize ? currentSize : IO_FILE_DONT_TRUNCATE);
            m_conn = nullptr;
        }
    }

    // Reads are not counted: a write may start while the first read is still under way.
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
            // A non-empty queue holds one reference to the file, however many entries it has;
            // Complete gives it back with the last entry.
            if (queue.empty())
                AddRef();
            if (b)
                BufferAddRef(b);
            queue.push_back({offset, bytes, flushBeforeIssue, b});
            // With nothing in flight no completion would come to move the queue, so this flush
            // both starts it and serves as the entry's barrier.
            if (flushBeforeIssue && !busy)
                IssueFlush(IO_FILE_DONT_TRUNCATE);
        }
    }

    void Complete(u32 code, const ExeIoOp* op) override {
        if (op && op->result && (code == EXE_IO_OP_WRITE || code == EXE_IO_OP_FLUSH))
            m_failed = true;
        if (code == EXE_IO_OP_FLUSH)
            --m_flushCount;
        else if (code == EXE_IO_OP_WRITE)
            --m_writeCount;
        if (!queue.empty()) {
            Pending& p = queue.front();
            // The write before this entry has landed but may not be flushed. The flag is cleared
            // so that the flush is asked for once, and its completion then issues the entry.
            if (code == EXE_IO_OP_WRITE && p.flushBeforeIssue) {
                p.flushBeforeIssue = false;
                IssueFlush(IO_FILE_DONT_TRUNCATE);
            } else if (!(code == EXE_IO_OP_FLUSH && m_flushCount) && code != EXE_IO_OP_READ &&
                       code != EXE_IO_OP_NOTIFY && !m_writeCount && !m_flushCount) {
                // Copied, since pop_front destroys the entry that p refers to.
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
        // Must stay last: it may drop the final reference and delete this object. Operations
        // issued above have already raised the count.
        IoEnd();
    }

    ExeFileBuffer* m_buffer = nullptr;
    u32 m_flushCount = 0;
    std::deque<Pending> queue;
    u64 diskSize = 0;
    u64 currentSize = 0;
    u32 m_writeCount = 0;
    bool m_failed = false;  // a write or flush failed since the last waited write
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
    // A later opener shares the buffer that an earlier read or write left here, so the disk is
    // read at most once per object.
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
        // Growing from 100 to 150 bytes writes bytes 100 to 149 first, then flushes, and only then
        // overwrites the first 100. Until the tail is flushed, the old content stays whole on
        // disk.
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

bool FileMgrWriteDiskWait(FileMgrDisk* disk, const void* data, u32 bytes) {
    FileMgrWriteDisk(disk, data, bytes, true);
    MgrScope lock;
    disk->Issue(nullptr, false, bytes, 0);  // a flush that also sets the size
    for (u32 ms = 0; disk->Busy(); ms = 1)
        WithoutLock([&] { ExeSleep(ms); });
    // Covers every write and flush completed since the last waited write, including earlier ones
    // that nobody waited for.
    const bool ok = !disk->m_failed;
    disk->m_failed = false;
    return ok;
}

u64 FileMgrGetDiskTime(FileMgrDisk* disk) {
    return disk->time;
}

u64 FileMgrGetDiskSize(FileMgrDisk* disk) {
    MgrScope lock;
    return disk->currentSize;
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
