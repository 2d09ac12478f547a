// The archive file of the file manager: the engine's procedures over the file, and its
// streams opened, read, written, linked and deleted.
#include "Base/Rtl/Exe/FileMgr.h"

#include <cstdio>

#include "Base/Compress/CmpApi.h"
#include "Base/Os/Linux/Exe/ErrDump/Err.h"
#include "Base/Rtl/Exe/FileMgrInt.h"
#include "Base/Rtl/Log.h"

// Connects the archive engine to the asynchronous file I/O and offers its streams as shared,
// lockable buffers. Work on a stream goes into the engine, which calls back through the Proc
// procedures. While such a call reads or writes stream content, m_activeFile names the stream, so
// that its own buffer is used without a copy. Asynchronous requests finish in IoNotify, and every
// read or write started this way holds a reference on the archive until then. A stream is opened,
// locked, unlocked and closed in that order; its content is checked and decompressed at the lock,
// not at the open.
FileMgrArchive::~FileMgrArchive() {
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
    // The list of deferred reads holds a reference to each of its buffers, dropped here because
    // those reads will not be issued any more.
    for (ExeFileBuffer* b : m_deferred)
        BufferRelease(b);
    u64 usedEnd = 0;
    // The engine closes before the file does, because usedEnd is the length a modified archive is
    // cut to below.
    if (m_archiveMgr)
        ArcClose(m_archiveMgr, &usedEnd);
    if (m_conn) {
        ExeFileClose(m_conn, modified ? usedEnd : IO_FILE_DONT_TRUNCATE);
        // The base destructor runs next and closes m_conn if it is set, so clearing it prevents a
        // second close.
        m_conn = nullptr;
    }
}

namespace {

FileMgrArchive* Arc(void* user) {
    return static_cast<FileMgrArchive*>(user);
}

// Requests a flush and returns without waiting. The notice records how many writes had been issued
// by then, and the archive passed as the parameter makes IoNotify hand the completion to Complete.
void ProcFlush(void* user) {
    FileMgrArchive* a = Arc(user);
    a->IoBegin();
    u32 key = ExeFileFlush(a->m_conn, IO_FILE_DONT_TRUNCATE, 1, (uintptr_t)a);
    // The notice can be added after the request only because the manager's lock is held: IoNotify
    // takes the same lock, so no completion is handled before its notice exists.
    a->m_notices.push_back({key, EXE_IO_OP_FLUSH, a->m_writesIssued, false, true});
}

// Keeps the same records as ProcFlush but asks only for a notification; the kind stored in the
// notice tells the two apart.
void ProcBarrier(void* user) {
    FileMgrArchive* a = Arc(user);
    a->IoBegin();
    u32 key = ExeFileNotify(a->m_conn, 1, (uintptr_t)a);
    a->m_notices.push_back({key, EXE_IO_OP_NOTIFY, a->m_writesIssued, false, true});
}

// Starts or defers the read of the active stream. The request must cover that stream's whole
// buffer, since StartRead takes the length from m_totalBytes and not from the argument.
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

// Reads straight into the engine's memory. No ExeFileBuffer takes part and s_bytesInFlight is not
// raised, so the throttle does not count it.
void ProcReadNow(void* user, u64 offset, void* buffer, u32 bytes) {
    SyncIoDone(Arc(user), ExeFileRead(Arc(user)->m_conn, offset, buffer, bytes, EXE_IO_FLAG_SYNC, 0));
}

void ProcWrite(void* user, u64 offset, const void* buffer, u32 bytes) {
    FileMgrArchive* a = Arc(user);
    // Deferred reads are issued ahead of the write, so that none of them starts later and picks up
    // bytes the write has replaced.
    a->IssueDeferred();
    // FileMgrIsArchiveIdle compares this count with m_writesDone, so it has to cover each
    // asynchronous write.
    ++a->m_writesIssued;
    if (a->m_activeFile && a->m_activeFile->buffer && Content(a->m_activeFile->buffer) == buffer) {
        StartWrite(a, a->m_activeFile->buffer, offset, bytes, a, nullptr);
        return;
    }
    // Memory outside the active buffer has no reference count to keep it alive, so the bytes are
    // copied. After the release below, StartWrite's reference alone holds the copy until
    // completion.
    ExeFileBuffer* b = BufferNew(bytes);
    MemCopy(Content(b), buffer, bytes);
    StartWrite(a, b, offset, bytes, a, nullptr);
    BufferRelease(b);
}

// Waits for the write and leaves m_writesIssued alone, so no completion has to balance it.
void ProcWriteNow(void* user, u64 offset, const void* buffer, u32 bytes) {
    SyncIoDone(Arc(user), ExeFileWrite(Arc(user)->m_conn, offset, buffer, bytes, EXE_IO_FLAG_SYNC, 0));
}

}  // namespace

// Returns the archive with a reference that the caller gives back through FileMgrReleaseArchive. A
// path that is already open yields the same object without another ArcOpen, and progress is then
// unused.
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
    // A file can be open and still carry an openError. The archive is then not writable, and the
    // engine gets no procedures for writing.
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
    // Both tests are needed, as ArcOpen may succeed although a waited-for request failed. The
    // object is not in OpenFiles yet, so a later open cannot find the one released here.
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

// Opens a stream for reading without waiting for its content. *opened must be 0 on entry and
// becomes 1 only when a stream object is held, which FileMgrCloseStream gives back. With
// FILE_OPEN_WRITE a missing stream also returns true, but *opened stays 0 until a write creates
// it.
bool FileMgrOpenStream(FileMgrArchive* archive, u32 fileId, u32 stream, u32 flags, u32* opened) {
    ASSERT(archive && opened && !*opened);
    MgrScope lock;
    if (!(flags & FILE_OPEN_READ))
        return (flags & FILE_OPEN_WRITE) != 0;
    // The throttle may let go of the lock, so it comes before the lookup whose index is used
    // below.
    ThrottleIfOn();
    u32 index, size, extraBytes;
    if (!ArcBeginRead(archive->m_archiveMgr, fileId, stream, &index, &size, &extraBytes))
        return (flags & FILE_OPEN_WRITE) != 0;
    // The key is the engine's index, not the file id, so opens that resolve to the same entry
    // share one object and one buffer.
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
            // The checksum is stored during this call, in time for CheckRead, because a completion
            // cannot get past IoNotify's lock before this method returns.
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
    // The archive goes last: its reference may be the final one, and its destructor reports
    // streams still in the table.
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

namespace FileMgrInternal {

// Locks a stream's buffer, following a buffer replaced while waiting for the read.
ExeFileBuffer* LockStreamBuffer(FileMgrStream* s) {
    for (;;) {
        ExeFileBuffer* b = s->buffer;
        ASSERT(b);
        // While this waits for a read the manager's lock is free, and a write or another reader's
        // decoding may replace s->buffer. The lock's own reference keeps the old buffer alive
        // until it is unlocked.
        LockBuffer(b);
        if (b == s->buffer)
            return b;
        UnlockBuffer(b);
    }
}

}  // namespace FileMgrInternal

// Waits for the read and returns the content locked. The caller passes the pointer to
// FileMgrUnlock, also when the content is corrupt and *bytes is 0.
const void* FileMgrLockStream(FileMgrArchive* archive, u32 fileId, u32 stream, u32* bytes) {
    MgrScope lock;
    FileMgrStream* s = archive->Find(fileId, stream);
    ASSERTMSG(s, "stream not open");
    ExeFileBuffer* b = LockStreamBuffer(s);
    bool corrupt = b->corrupt;
    if (!corrupt && b->extraBytes) {
        u32 raw;
        u32 total = b->m_totalBytes;
        // The length is tested first, since a trailer longer than the content would put the
        // pointer in front of it.
        if (b->extraBytes > total ||
            !ArcParseTrailer(Content(b) + total - b->extraBytes, b->extraBytes, &raw)) {
            corrupt = true;
        } else if (!raw) {
            *bytes = total - b->extraBytes;
            return Content(b);
        } else {
            // With 1000 stored bytes of which 8 are trailer, packed is 992: a raw size of 4000 is
            // decoded, while one of 900 counts as corrupt.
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
                    // This drops the stream's reference to the stored bytes; another reader that
                    // has them locked still keeps them. The decoded buffer's first reference
                    // becomes the stream's, and the one added below belongs to the lock.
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
        // Emptying also clears extraBytes, so later locks skip the trailer and come here through
        // the corrupt flag.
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

namespace FileMgrInternal {

// Stores already stored bytes (the copy) or new content under (fileId, stream).
void WriteStoredLocked(FileMgrArchive* archive, u32 fileId, u32 stream, ExeFileBuffer* b, u32* opened) {
    // The caller's reference to b passes to the stream. Setting modified makes the destructor cut
    // the file to the engine's used end.
    archive->modified = 1;
    FileMgrStream* s = archive->Find(fileId, stream);
    bool isNew = !s;
    if (isNew) {
        s = new FileMgrStream;
        s->owner = archive;
        s->fileId = fileId;
        s->stream = (u8)stream;
    }
    // An *opened of 0 gives the caller a hold on the stream and the archive, to be closed later; 1
    // means it already has one. A null opened, as the copy passes, leaves no new object behind.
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
        // Another object may already stand under the old index, so the entry is removed only if it
        // is this stream's.
        if (it != archive->m_hashTable.end() && it->second == s)
            archive->m_hashTable.erase(it);
        s->id = index;
        archive->m_hashTable[index] = s;
    }
}

}  // namespace FileMgrInternal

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
        // Compression must save at least the trailer's size, which also makes both parts fit the
        // buffer of count bytes. If 1000 bytes pack to 600, the trailer may take up to 400.
        if (packed >= count || count - packed < ARC_TRAILER_COMPRESSED_SIZE) {
            MemCopy(Content(b), bytes, count);
        } else {
            ArcWriteCompressedTrailer(Content(b) + packed, count);
            b->m_totalBytes = packed + ARC_TRAILER_COMPRESSED_SIZE;
            b->extraBytes = ARC_TRAILER_COMPRESSED_SIZE;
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
    // A dirty archive still counts as idle when automatic flushing is off or I/O has failed, as no
    // commit is due then.
    return e->m_writeState == ARC_STATE_READY && (!e->m_dirty || !e->m_autoFlush || e->m_ioFailed) &&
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
