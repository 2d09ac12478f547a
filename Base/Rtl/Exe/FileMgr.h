// The asynchronous file manager: the one place where disk files and the content archive are
// opened, read, written, flushed and closed. Content lives in reference-counted buffers; all I/O
// goes through the platform's I/O table, and every completion comes back through one notify
// procedure. One lock serialises all of it, including every call into the archive engine.
#pragma once

#include <vector>

#include "Base/Rtl/File.h"
#include "Base/Rtl/Types.h"

class FileMgrDisk;
class FileMgrArchive;

// Write flags of a stream write.
enum : u32 {
    FILEMGR_WRITE_RAW = 1,  // store the bytes as they are, without compression
};

// Bytes in flight at which the throttle holds callers back during an archive copy.
constexpr u32 FILEMGR_COPY_THROTTLE = 64u << 20;

// Copy record of an enumeration (24 bytes on the wire of a copy list).
struct FileMgrCopyRecord {
    u64 offset;
    u32 bytes;
    u8 stream;
    u8 copyFlags;  // bit 0 copy, bit 1 last record of its content
    u16 zero;
    u32 lowestId;
    u32 highestId;
};

enum : u8 {
    FILEMGR_COPY_FLAG_COPY = 1u << 0,
    FILEMGR_COPY_FLAG_LAST = 1u << 1,
};

using FileMgrProgressProc = void (*)(u32 done, u32 total);
using FileMgrCopyProgressProc = bool (*)(void* user, u64 done, u64 total);

// Disk files.
FileMgrDisk* FileMgrOpenDisk(const char16_t* fullPath, u32 flags, u32* result);
bool FileMgrDeleteDisk(const char16_t* fullPath, u32* result);
const void* FileMgrLockDisk(FileMgrDisk* disk, u32* bytes);
void FileMgrWriteDisk(FileMgrDisk* disk, const void* data, u32 bytes, bool writeThrough);
// Writes the content as FileMgrWriteDisk does with write-through, then flushes it to the disk
// and waits; true when every write and flush of the file since its last such wait succeeded.
bool FileMgrWriteDiskWait(FileMgrDisk* disk, const void* data, u32 bytes);
u64 FileMgrGetDiskTime(FileMgrDisk* disk);
u64 FileMgrGetDiskSize(FileMgrDisk* disk);
bool FileMgrIsDiskReady(FileMgrDisk* disk);
// Waits until every write and flush issued for the disk file has completed.
void FileMgrWaitDiskIdle(FileMgrDisk* disk);
void FileMgrAddRefDisk(FileMgrDisk* disk);
void FileMgrReleaseDisk(FileMgrDisk* disk);

// Content buffers of disk files and archive streams.
void FileMgrUnlock(const void* content);
// A new content buffer of the given size, locked once (released by FileMgrUnlock).
void* FileMgrAllocLocked(u32 bytes);
void FileMgrThrottle(u32 limit);

// Archives.
FileMgrArchive* FileMgrOpenArchive(const char16_t* fullPath, u32 flags, u32* result,
                                   FileMgrProgressProc progress);
void FileMgrAddRefArchive(FileMgrArchive* archive);
void FileMgrReleaseArchive(FileMgrArchive* archive);
u64 FileMgrGetArchiveTime(FileMgrArchive* archive);
bool FileMgrIsArchiveWritable(FileMgrArchive* archive);
bool FileMgrStreamExists(FileMgrArchive* archive, u32 fileId, u32 stream);
bool FileMgrOpenStream(FileMgrArchive* archive, u32 fileId, u32 stream, u32 flags, u32* opened);
void FileMgrCloseStream(FileMgrArchive* archive, u32 fileId, u32 stream, u32* opened);
bool FileMgrIsStreamReady(FileMgrArchive* archive, u32 fileId, u32 stream);
const void* FileMgrLockStream(FileMgrArchive* archive, u32 fileId, u32 stream, u32* bytes);
void FileMgrWriteStream(FileMgrArchive* archive, u32 fileId, u32 stream, const void* bytes, u32 count,
                        u32 flags, u32* opened);
bool FileMgrLink(FileMgrArchive* archive, u32 linkFileId, u32 existingFileId);
bool FileMgrDelete(FileMgrArchive* archive, u32 fileId);
bool FileMgrGetIdRange(FileMgrArchive* archive, u32 fileId, u32* lowest, u32* highest);
void FileMgrSetAutoFlush(FileMgrArchive* archive, bool on);
void FileMgrEnumerate(FileMgrArchive* archive, std::vector<FileMgrCopyRecord>* records);
// *canceled is 1 when the progress procedure stopped the copy or a source stream could not
// be read; the destination then lacks part of the source.
void FileMgrCopy(FileMgrArchive* source, FileMgrArchive* dest, std::vector<FileMgrCopyRecord>* records,
                 FileMgrCopyProgressProc progress, void* user, u32* canceled);
// True when no commit is running or due and every request of the archive has completed.
bool FileMgrIsArchiveIdle(FileMgrArchive* archive);
// The generation of the archive's last commit.
u32 FileMgrGetGeneration(FileMgrArchive* archive);
// True once a write or flush of the archive failed: the commit in flight and every later
// change are not committed until the archive is opened again.
bool FileMgrHasWriteFailed(FileMgrArchive* archive);
