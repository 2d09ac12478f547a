// The content archive engine: a small file system in one file. Files are found by number;
// changes are made in memory and committed by writing a new directory and MFT to fresh space
// and only then pointing the header at them, so the previous state stays readable on disk
// until the new one is complete.
//
// Private to the archive engine and the file manager; everyone else uses FileMgr.h.
//
// The engine has no lock and no thread of its own: the file manager holds its lock for every
// call. It reaches the file only through the procedures it is given.
#pragma once

#include <set>
#include <utility>
#include <vector>

#include "Base/Rtl/Exe/ArcFormat.h"
#include "Base/Rtl/Exe/FileMgr.h"
#include "Base/Rtl/Types.h"

struct ArcProcs {
    // Asks the file layer to flush the file; completes with a flush notice.
    void (*flush)(void* user);
    // Asynchronous read of a stream's stored bytes into the buffer of the stream being opened.
    void (*readActive)(void* user, u64 offset, void* buffer, u32 bytes);
    // Synchronous read; bytes beyond the end of the file read as zero.
    void (*readNow)(void* user, u64 offset, void* buffer, u32 bytes);
    // A request that completes after every earlier request of the file; a barrier notice.
    void (*barrier)(void* user);
    // Asynchronous write of a copy of the bytes, or of the active stream's buffer.
    void (*write)(void* user, u64 offset, const void* buffer, u32 bytes);
    // Synchronous write.
    void (*writeNow)(void* user, u64 offset, const void* buffer, u32 bytes);
    // Optional; called during a repair.
    void (*progress)(u32 done, u32 total);
};

// Notice codes of ArcIoComplete.
enum : u32 {
    ARC_NOTIFY_FLUSH = 0,
    ARC_NOTIFY_READ = 1,
    ARC_NOTIFY_BARRIER = 2,
    ARC_NOTIFY_WRITE = 3,
};

enum : u32 {
    ARC_STATE_READY = 0,
    ARC_STATE_MFT_WRITTEN = 1,     // directory and MFT written, flush pending
    ARC_STATE_HEADER_WRITTEN = 2,  // header tail written, flush and barrier pending
};

// The repair scan reads the file in steps of this size.
constexpr u32 ARC_SCAN_BUFFER_SIZE = 1u << 20;

struct ArcExtent {
    u64 offset;
    u32 size;
};

struct CArchive {
    ArcProcs m_procs{};
    void* m_user = nullptr;
    bool m_writable = false;

    ArcHeader m_header{};
    ArcDescriptor m_descriptor{};
    // The MFT position the header on disk names (the last completed commit).
    u64 m_committedMftOffset = 0;
    u32 m_committedMftSize = 0;

    // MFT entries in index order (entry 0 is held as m_descriptor) and the free indexes from 16.
    std::vector<ArcMftEntry> m_entryArray;
    std::vector<u32> m_mftFree;

    // Directory: slots as on disk, free slots, hash nodes (index 0 is no node), buckets and
    // the MFT reference array.
    struct DirNode {
        u32 prevInMft;
        u32 nextInMft;
        u32 nextInBucket;
        u32 fileId;
        u32 slot;
        u32 mftIndex;
    };
    struct MftRef {
        u32 head;
        u32 refCount;
    };
    std::vector<ArcDirEntry> m_slots;
    std::vector<u32> m_freeSlots;
    std::vector<DirNode> m_nodes;
    u32 m_hashUnusedList = 0;
    std::vector<u32> m_buckets;
    std::vector<MftRef> m_mftArray;

    // Space.
    u32 m_blockSize = ARC_DEFAULT_BLOCK_SIZE;
    u64 m_usedEnd = 0;
    std::set<std::pair<u64, u32>> m_freeByOffset;
    std::set<std::pair<u32, u64>> m_freeBySize;
    std::vector<ArcExtent> m_freedSinceCommit;   // freed since the last commit began
    std::vector<ArcExtent> m_freedBeforeCommit;  // freed before the commit in progress

    bool m_dirty = false;
    bool m_autoFlush = true;
    u32 m_writeState = ARC_STATE_READY;
    // A write or flush failed: the header is never again pointed at anything new.
    bool m_ioFailed = false;

    // The repair scan is loading tables: streams beyond the end of the file are allowed.
    bool m_repairing = false;

    // Repair progress.
    u32 m_progressDenomForScanMft = 0;
    u32 m_progressDenomForScanFiles = 0;
    u32 m_progressDenom = 0;
    u32 m_progressNumer = 0;
};

// Open and close (open, validation and repair).
bool ArcOpen(u64 fileSize, bool writable, const ArcProcs& procs, void* user, CArchive** archive);
void ArcClose(CArchive* arc, u64* usedEnd);
bool ArcLoadMft(CArchive* arc, u64 offset, u32 size, u64 fileSize, u32* generation);
bool ArcLoadDirectory(CArchive* arc, u64 offset, u32 size, u32 crc);
bool ArcReload(CArchive* arc, u64 offset, u32 size, u64 fileSize);

// Streams and commit.
bool ArcFindStream(CArchive* arc, u32 fileId, u32 stream, u32* mftIndex);
bool ArcBeginRead(CArchive* arc, u32 fileId, u32 stream, u32* mftIndex, u32* storedSize, u32* extraBytes);
void ArcReadStream(CArchive* arc, u32 mftIndex, void* buffer, u32* crc);
void ArcWriteStream(CArchive* arc, u32 fileId, u32 stream, const void* bytes, u32 size, u32 extraBytes,
                    u32* mftIndex);
void ArcSetAutoFlush(CArchive* arc, bool on);
void ArcMarkCorrupt(CArchive* arc);
// ok is false when the flush behind a flush notice failed.
void ArcIoComplete(CArchive* arc, u32 code, bool ok = true);
// A write of the archive failed on the disk (reported by the file layer before the next flush
// notice): the commit in progress, and every later one, keeps the header where it was.
void ArcWriteFailed(CArchive* arc);
void ArcFlush(CArchive* arc);
void ArcBeginModification(CArchive* arc);

// Directory, entries and space.
u32 ArcDirFind(CArchive* arc, u32 fileId);
u32 ArcDirAdd(CArchive* arc, u32 fileId, u32 mftIndex);
// Adds the node of a slot that already holds {fileId, mftIndex} (directory load).
void ArcDirInsertNode(CArchive* arc, u32 fileId, u32 mftIndex, u32 slot);
bool ArcDirRemove(CArchive* arc, u32 fileId, u32* deleteMftIndex);
void ArcDirRemoveAll(CArchive* arc, u32 mftIndex);
void ArcDirResize(CArchive* arc);
void ArcDirClear(CArchive* arc);
bool ArcLink(CArchive* arc, u32 linkFileId, u32 existingFileId);
bool ArcDelete(CArchive* arc, u32 fileId);
bool ArcGetIdRange(CArchive* arc, u32 fileId, u32* lowest, u32* highest);
u32 ArcNewEntry(CArchive* arc, u32 first, u32 stream);
void ArcDeleteFile(CArchive* arc, u32 first);
// Frees one entry: its extent at the next commit, its index now.
void ArcFreeEntry(CArchive* arc, u32 index);
u64 ArcSetEntry(CArchive* arc, u32 index, u32 size, u32 extraBytes, u32 crc);
u64 ArcAllocate(CArchive* arc, u32 size);
void ArcFreeLater(CArchive* arc, u64 offset, u32 size);
void ArcReleaseFreed(CArchive* arc);
// The extents of the entries that have a size, sorted by offset.
bool ArcRebuildSpace(CArchive* arc, u32 blockSize, const std::vector<ArcExtent>& sortedEntries, u64 fileSize);
void ArcEnumerate(CArchive* arc, std::vector<FileMgrCopyRecord>* records);

// Serialises the MFT (descriptor, entries, checksum in entry 3) into bytes of 24 x entryCount.
void ArcBuildMftImage(CArchive* arc, std::vector<u8>* image);

// Messages of the engine go through here to the log.
void ArcLog(u32 severity, const char* format, ...) __attribute__((format(printf, 2, 3)));
// Tests watch the engine's messages through this hook.
void ArcSetLogHook(void (*hook)(u32 severity, const char* text));
