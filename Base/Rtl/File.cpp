// The file API: handles over disk files and archive streams, the default archive, and whole-
// content locks and writes, all forwarded to the file manager.
#include "Base/Rtl/File.h"

#include <mutex>

#include "Base/Os/Linux/OsPath.h"
#include "Base/Os/Linux/OsStr.h"
#include "Base/Rtl/Assert.h"
#include "Base/Rtl/Exe/FileMgr.h"
#include "Base/Rtl/Mem.h"
#include "Base/Rtl/Prop.h"

namespace {

// The default archive; not counted as a reference. Read only through CArchiveRef, which holds
// a reference while the archive is used; its destructor clears it under the lock.
std::mutex s_defaultLock;
CFile* s_defaultArchive;

void SetResult(u32* result, u32 code) {
    if (result)
        *result = code;
}

CFile* Lookup(const void* handle) {
    return HandleLookupAs<CFile>(handle, FILE_HANDLE_KEY);
}

// A reference to an archive object, held while it is used, so that another thread closing the
// default archive cannot free it underneath.
class CArchiveRef {
public:
    // Counts a reference of its own, so the caller keeps the one it has; null gives an empty
    // reference.
    explicit CArchiveRef(CFile* f) : m_file(f) {
        if (m_file)
            m_file->IncRef();
    }
    // The default archive, unless there is none or its last reference is going away.
    static CArchiveRef Default() {
        std::lock_guard<std::mutex> lock(s_defaultLock);
        CArchiveRef ref(nullptr);
        CFile* f = s_defaultArchive;
        i32 count = f ? f->m_refCount.load(std::memory_order_relaxed) : 0;
        // Raises the count only while it is above zero. A count of 1 becomes 2; at 0 the object is
        // already being destroyed and must not be revived. Its memory is still there to look at,
        // because ~CFile needs s_defaultLock, held here, before it can finish. A failed exchange
        // reloads count, so the test is made afresh.
        while (count > 0 && !f->m_refCount.compare_exchange_weak(count, count + 1, std::memory_order_relaxed)) {
        }
        // Stored directly, as the loop has already counted this reference and the constructor
        // would count it twice.
        if (count > 0)
            ref.m_file = f;
        return ref;
    }
    // The source is emptied so that its destructor does not give back the reference that moved
    // here.
    CArchiveRef(CArchiveRef&& other) noexcept : m_file(other.m_file) { other.m_file = nullptr; }
    CArchiveRef(const CArchiveRef&) = delete;
    CArchiveRef& operator=(const CArchiveRef&) = delete;
    ~CArchiveRef() {
        if (m_file)
            m_file->DecRef();
    }
    CFile* Get() const { return m_file; }
    CFile* operator->() const { return m_file; }
    explicit operator bool() const { return m_file != nullptr; }

private:
    CFile* m_file;
};

// The archive object of a handle, or of the default archive for null.
CArchiveRef ArchiveOf(HArchive archive) {
    // The result may be empty, so callers test it before use.
    CArchiveRef f = archive ? CArchiveRef(Lookup(archive)) : CArchiveRef::Default();
    if (f)
        ASSERT(f->m_archive);
    return f;
}

template <class H>
H MakeHandle(CFile* f, const char* typeName) {
    return HandleCreateAs<H>(f, typeName, FILE_HANDLE_KEY);
}

}  // namespace

CFile::~CFile() {
    ASSERT(!m_lockCount);
    // Exactly one of the two is set: an object stands either for an archive or one of its streams,
    // or for a disk file.
    ASSERT(!m_archive != !m_standalone);
    {
        // The inner scope lets go of the lock before the calls into the file manager below. An
        // object that is not the default leaves the default alone.
        std::lock_guard<std::mutex> lock(s_defaultLock);
        if (s_defaultArchive == this)
            s_defaultArchive = nullptr;
    }
    if (m_archive) {
        // The stream is closed while this object's reference still holds the archive, which is
        // released after it.
        if (m_opened)
            FileMgrCloseStream(m_archive, m_fileId, m_stream, &m_opened);
        FileMgrReleaseArchive(m_archive);
    } else {
        FileMgrReleaseDisk(m_standalone);
    }
}

CFile* FileOpenStream(CFile* source, u32 fileId, u32 stream, u32 flags) {
    // The stream number is kept in a u8, so a value above 255 would be cut off and name another
    // stream.
    ASSERT(source && source->m_archive && fileId && stream <= 255);
    // Access can't exceed the source's: asking for read and write from a source opened for read
    // leaves the write bit and trips this. FileArchiveAllows makes the same test without
    // asserting.
    ASSERTMSG(!(flags & (FILE_OPEN_READ | FILE_OPEN_WRITE) & ~source->m_flags),
              "!(flags & (FILE_OPEN_READ | FILE_OPEN_WRITE) & ~source.m_flags)");
    CFile* f = new CFile;
    f->m_archive = source->m_archive;
    // The new file has its own reference to the archive, so it goes on working after the source's
    // handle is closed.
    FileMgrAddRefArchive(f->m_archive);
    f->m_fileId = fileId;
    f->m_stream = (u8)stream;
    f->m_flags = flags;
    if (!FileMgrOpenStream(f->m_archive, fileId, stream, flags, &f->m_opened)) {
        // The destructor gives back the archive reference taken above.
        delete f;
        return nullptr;
    }
    return f;
}

HFile FileOpen(const char16_t* path, u32 flags, u32* result) {
    if (!path) {
        SetResult(result, FILE_ERROR_NO_SOURCE);
        return nullptr;
    }
    u32 stream;
    // An id of 0 means that the path names no archive file, and it goes on to the disk branch.
    if (u32 fileId = ExtractArchiveFileId(path, &stream)) {
        CArchiveRef source = CArchiveRef::Default();
        if (!source) {
            SetResult(result, FILE_ERROR_NO_SOURCE);
            return nullptr;
        }
        CFile* f = FileOpenStream(source.Get(), fileId, stream, flags);
        SetResult(result, f ? FILE_SUCCESS : FILE_ERROR_NOT_FOUND);
        return f ? MakeHandle<HFile>(f, "HFile") : nullptr;
    }
    char16_t full[OS_MAX_PATH];
    if (!PathFromString(full, path, OS_MAX_PATH)) {
        SetResult(result, FILE_ERROR_BAD_PATH);
        return nullptr;
    }
    u32 code = FILE_SUCCESS;
    FileMgrDisk* disk = FileMgrOpenDisk(full, flags, &code);
    SetResult(result, code);
    if (!disk)
        return nullptr;
    CFile* f = new CFile;
    // Takes over the reference that FileMgrOpenDisk returned; the destructor releases it.
    f->m_standalone = disk;
    f->m_flags = flags;
    return MakeHandle<HFile>(f, "HFile");
}

HFile FileOpenArchiveFile(u32 fileId, u32 flags, u32* result) {
    return FileOpenFromArchive(nullptr, fileId, 0, flags, result);
}

HFile FileOpenFromArchive(HArchive archive, u32 fileId, u32 stream, u32 flags, u32* result) {
    ASSERT(fileId);
    CArchiveRef source = ArchiveOf(archive);
    if (!source) {
        SetResult(result, FILE_ERROR_NO_SOURCE);
        return nullptr;
    }
    CFile* f = FileOpenStream(source.Get(), fileId, stream, flags);
    SetResult(result, f ? FILE_SUCCESS : FILE_ERROR_NOT_FOUND);
    return f ? MakeHandle<HFile>(f, "HFile") : nullptr;
}

bool FileArchiveAllows(HArchive archive, u32 flags) {
    CArchiveRef source = ArchiveOf(archive);
    // Only the read and write bits are compared; other flags don't affect the answer.
    return source && !(flags & (FILE_OPEN_READ | FILE_OPEN_WRITE) & ~source->m_flags);
}

HArchive ArchiveOpen(const char16_t* path, u32 flags, u32* result, FileProgressProc progress) {
    ASSERT(path);
    char16_t full[OS_MAX_PATH];
    // An archive's own path may come from the command line: a path inside an archive is
    // refused like any other bad path.
    if (ExtractArchiveFileId(path) || !PathFromString(full, path, OS_MAX_PATH)) {
        SetResult(result, FILE_ERROR_BAD_PATH);
        return nullptr;
    }
    u32 code = FILE_SUCCESS;
    FileMgrArchive* a = FileMgrOpenArchive(full, flags, &code, progress);
    SetResult(result, code);
    if (!a)
        return nullptr;
    CFile* f = new CFile;
    f->m_archive = a;
    f->m_flags = flags;
    return MakeHandle<HArchive>(f, "HArchive");
}

void FileSetDefaultArchive(HArchive archive) {
    ASSERT(PropIsDefault());
    // Null leaves no default. The previous default is not closed, only no longer pointed to.
    CFile* f = archive ? Lookup(archive) : nullptr;
    std::lock_guard<std::mutex> lock(s_defaultLock);
    s_defaultArchive = f;
}

bool FileExistsInArchive(HArchive archive, u32 fileId, u32 stream) {
    CArchiveRef f = ArchiveOf(archive);
    return f && FileMgrStreamExists(f->m_archive, fileId, stream);
}

bool FileExistsPath(HArchive archive, const char16_t* path) {
    ASSERT(path);
    u32 stream;
    u32 fileId = ExtractArchiveFileId(path, &stream);
    return fileId && FileExistsInArchive(archive, fileId, stream);
}

bool FileDelete(HArchive archive, u32 fileId) {
    ASSERT(fileId);
    CArchiveRef f = ArchiveOf(archive);
    return f && FileMgrDelete(f->m_archive, fileId);
}

bool FileDeletePath(const char16_t* path, u32* result) {
    if (!path) {
        SetResult(result, FILE_ERROR_NO_SOURCE);
        return false;
    }
    if (u32 fileId = ExtractArchiveFileId(path)) {
        CArchiveRef source = CArchiveRef::Default();
        if (!source) {
            SetResult(result, FILE_ERROR_NO_SOURCE);
            return false;
        }
        bool ok = FileMgrDelete(source->m_archive, fileId);
        SetResult(result, ok ? FILE_SUCCESS : FILE_ERROR_NOT_FOUND);
        return ok;
    }
    char16_t full[OS_MAX_PATH];
    if (!PathFromString(full, path, OS_MAX_PATH)) {
        SetResult(result, FILE_ERROR_BAD_PATH);
        return false;
    }
    // Passed on as it is: FileMgrDeleteDisk accepts a null result and sets the code on each path,
    // including the sharing error for a file still open here.
    return FileMgrDeleteDisk(full, result);
}

bool FileGetIdRange(HArchive archive, u32 fileId, u32* lowest, u32* highest) {
    *lowest = *highest = 0;
    CArchiveRef f = ArchiveOf(archive);
    return f && FileMgrGetIdRange(f->m_archive, fileId, lowest, highest);
}

void FileSetArchiveAutoFlush(HArchive archive, bool on) {
    // Without an archive the call does nothing.
    if (CArchiveRef f = ArchiveOf(archive))
        FileMgrSetAutoFlush(f->m_archive, on);
}

u64 FileGetTime(HFile file) {
    CFile* f = Lookup(file);
    ASSERT(f);
    // Streams have no time of their own here: each one reports that of its archive.
    return f->m_archive ? FileMgrGetArchiveTime(f->m_archive) : FileMgrGetDiskTime(f->m_standalone);
}

u64 FileGetSize(HFile file) {
    CFile* f = Lookup(file);
    ASSERT(f);
    if (f->m_standalone)
        return FileMgrGetDiskSize(f->m_standalone);
    // A stream not opened for reading, or whose bytes have not arrived, reports 0, so 0 alone does
    // not prove that it is empty.
    if (!(f->m_flags & FILE_OPEN_READ) || !FileMgrIsStreamReady(f->m_archive, f->m_fileId, f->m_stream))
        return 0;
    u32 bytes = 0;
    // Locked only to learn the size; the readiness test comes first so that a size query does not
    // wait for a read.
    const void* content = FileMgrLockStream(f->m_archive, f->m_fileId, f->m_stream, &bytes);
    if (content)
        FileMgrUnlock(content);
    return bytes;
}

void* FileGetSource(const void* handle) {
    CFile* f = Lookup(handle);
    ASSERT(f);
    // Handles to streams of one archive object give the same pointer, which makes it usable as an
    // identity.
    return f->m_archive ? (void*)f->m_archive : (void*)f->m_standalone;
}

bool FileIsReady(HFile file) {
    CFile* f = Lookup(file);
    ASSERT(f && (f->m_flags & FILE_OPEN_READ));
    if (f->m_archive)
        return FileMgrIsStreamReady(f->m_archive, f->m_fileId, f->m_stream);
    return FileMgrIsDiskReady(f->m_standalone);
}

const void* FileLock(HFile file, u32* bytes) {
    CFile* f = Lookup(file);
    ASSERT(f && bytes && (f->m_flags & FILE_OPEN_READ));
    const void* content = f->m_archive ? FileMgrLockStream(f->m_archive, f->m_fileId, f->m_stream, bytes)
                                       : FileMgrLockDisk(f->m_standalone, bytes);
    ++f->m_lockCount;
    return content;
}

const char16_t* FileLockText(HFile file, u32* bytes) {
    u32 n;
    const u8* content = (const u8*)FileLock(file, &n);
    // The first two bytes, read as little-endian: FF FE gives 0xFEFF, text already in the right
    // order, and FE FF gives 0xFFFE, text to be swapped. Content under two bytes counts as narrow.
    u16 first = n >= 2 ? (u16)(content[0] | (content[1] << 8)) : 0;
    if (first == 0xFEFF) {
        *bytes = n;
        return (const char16_t*)content;
    }
    u8* text;
    if (first == 0xFFFE) {
        text = (u8*)FileMgrAllocLocked(n);
        // The mark is swapped with the rest: FE FF 00 41 becomes FF FE 41 00, the mark and then
        // "A".
        for (u32 i = 0; i + 1 < n; i += 2) {
            text[i] = content[i + 1];
            text[i + 1] = content[i];
        }
        *bytes = n;
    } else {
        // Narrow text: the mark, then the text as UTF-16 with its terminator.
        text = (u8*)FileMgrAllocLocked(2 * n + 2);
        char16_t* wide = (char16_t*)text;
        wide[0] = 0xFEFF;
        OsStrToWide(wide + 1, (const char*)content, n + 1);
        *bytes = 2 * n + 2;
    }
    FileMgrUnlock(content);  // the new buffer is the locked one: the count stays
    return (const char16_t*)text;
}

void FileUnlock(HFile file, const void* content) {
    CFile* f = Lookup(file);
    // Content must be the pointer that the lock returned. After FileLockText that may be a
    // converted copy in another buffer, not the file's own content.
    ASSERT(f && content && (f->m_flags & FILE_OPEN_READ));
    ASSERT(f->m_lockCount);
    --f->m_lockCount;
    FileMgrUnlock(content);
}

void FileWrite(HFile file, const void* data, u32 bytes) {
    CFile* f = Lookup(file);
    // Data must not be null even for zero bytes, whereas FileWriteWait accepts null then.
    ASSERT(f && data && (f->m_flags & FILE_OPEN_WRITE));
    if (f->m_archive)
        FileMgrWriteStream(f->m_archive, f->m_fileId, f->m_stream, data, bytes, 0, &f->m_opened);
    else
        FileMgrWriteDisk(f->m_standalone, data, bytes, (f->m_flags & FILE_OPEN_WRITE_THROUGH) != 0);
}

bool FileWriteWait(HFile file, const void* data, u32 bytes) {
    CFile* f = Lookup(file);
    ASSERT(f && (data || !bytes) && (f->m_flags & FILE_OPEN_WRITE));
    if (f->m_archive) {
        FileMgrWriteStream(f->m_archive, f->m_fileId, f->m_stream, data, bytes, 0, &f->m_opened);
        // The answer is asked of the whole archive, not of this stream alone.
        return !FileMgrHasWriteFailed(f->m_archive);
    }
    return FileMgrWriteDiskWait(f->m_standalone, data, bytes);
}

void FileQuickExit() {
    // Closes and flushes nothing; handles still open at exit are just not reported as leaks.
    MemDisableLeakReport();
}
