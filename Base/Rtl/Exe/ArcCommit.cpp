// Stream writes and the commit protocol of the archive engine.
#include "Base/Rtl/Assert.h"
#include "Base/Rtl/Crc.h"
#include "Base/Rtl/Exe/Archive.h"

namespace {

// Requests no flush, so the caller decides when the write is allowed: during a commit the header
// in memory may already name an MFT that is not yet on disk.
void WriteHeaderTail(CArchive* arc) {
    u8 tail[ARC_HEADER_TAIL_SIZE];
    ArcHeaderWriteTail(arc->m_header, tail);
    arc->m_procs.write(arc->m_user, ARC_HEADER_TAIL_OFFSET, tail, sizeof(tail));
}

// The flag is sticky: nothing here clears it, ArcFlush makes no commit once it is set, and only
// the first failure is logged.
void SetFailed(CArchive* arc) {
    if (!arc->m_ioFailed)
        ArcLog(1, "Archive write failed; changes after generation %u are not committed",
               arc->m_descriptor.generation);
    arc->m_ioFailed = true;
}

// The commit in progress cannot be completed: its writes did not all reach the disk. The
// header keeps naming the last completed commit, whose extents stay reserved.
void AbandonCommit(CArchive* arc) {
    SetFailed(arc);
    // ArcFlush has already pointed the header in memory at the new MFT, so it is set back to the
    // last completed one.
    arc->m_header.mftOffset = arc->m_committedMftOffset;
    arc->m_header.mftSize = arc->m_committedMftSize;
    // These extents may still hold content of the last completed commit, so they go back to the
    // waiting list and not to the free space.
    arc->m_freedSinceCommit.insert(arc->m_freedSinceCommit.end(), arc->m_freedBeforeCommit.begin(),
                                   arc->m_freedBeforeCommit.end());
    arc->m_freedBeforeCommit.clear();
    arc->m_dirty = true;
    arc->m_writeState = ARC_STATE_READY;
}

}  // namespace

// The descriptor takes the place of entry 0; the other entries follow at their index. The checksum
// is known only once the image is built, so it is then patched into both the entry in memory and
// the image. ArcFlush sets that field to 0 beforehand.
void ArcBuildMftImage(CArchive* arc, std::vector<u8>* image) {
    u32 count = (u32)arc->m_entryArray.size();
    image->assign((size_t)count * ARC_MFT_ENTRY_SIZE, 0);
    u8* p = image->data();
    ArcDescriptorWrite(arc->m_descriptor, p);
    for (u32 i = 1; i < count; ++i)
        ArcEntryWrite(arc->m_entryArray[i], p + (size_t)i * ARC_MFT_ENTRY_SIZE);
    u32 crc = ArcMftChecksum(p, count * ARC_MFT_ENTRY_SIZE);
    arc->m_entryArray[ARC_INDEX_MFT].crc = crc;
    StoreLe32(p + ARC_INDEX_MFT * ARC_MFT_ENTRY_SIZE + 20, crc);
}

bool ArcFindStream(CArchive* arc, u32 fileId, u32 stream, u32* mftIndex) {
    *mftIndex = 0;
    u32 index = ArcDirFind(arc, fileId);
    // ArcNewEntry keeps stream numbers to one byte and distinct within a chain, so a valid chain
    // has at most 256 entries; the cap ends the walk if a chain loops.
    for (u32 steps = 0; index && steps < 256; ++steps) {
        const ArcMftEntry& e = arc->m_entryArray[index];
        if (e.stream == stream) {
            *mftIndex = index;
            return true;
        }
        index = e.nextStream;
    }
    return false;
}

bool ArcBeginRead(CArchive* arc, u32 fileId, u32 stream, u32* mftIndex, u32* storedSize, u32* extraBytes) {
    if (!ArcFindStream(arc, fileId, stream, mftIndex))
        return false;
    const ArcMftEntry& e = arc->m_entryArray[*mftIndex];
    *storedSize = e.size;
    *extraBytes = e.extraBytes;
    return true;
}

// The buffer must hold the full size that ArcBeginRead reported. The stored checksum is handed to
// the caller and not compared here; an empty stream issues no read.
void ArcReadStream(CArchive* arc, u32 mftIndex, void* buffer, u32* crc) {
    ASSERT(mftIndex >= ARC_INDEX_FIRST_FILE && mftIndex < arc->m_entryArray.size());
    const ArcMftEntry& e = arc->m_entryArray[mftIndex];
    *crc = e.crc;
    if (e.size)
        arc->m_procs.readActive(arc->m_user, e.offset, buffer, e.size);
}

void ArcBeginModification(CArchive* arc) {
    ASSERT(!arc->m_dirty);
    arc->m_dirty = true;
    // While a commit runs the flag is already set and the header may name an unfinished MFT, so
    // only m_dirty is recorded then.
    if (arc->m_writeState == ARC_STATE_READY && !arc->m_ioFailed) {
        ASSERT(!(arc->m_header.flags & ARC_HEADER_FLAG_MODIFYING));
        arc->m_header.flags |= ARC_HEADER_FLAG_MODIFYING;
        WriteHeaderTail(arc);
    }
}

// The bytes go to a newly allocated extent and the old extent is only queued for release, so the
// last commit's content is not overwritten. File numbers linked to the same content all see the
// change.
void ArcWriteStream(CArchive* arc, u32 fileId, u32 stream, const void* bytes, u32 size, u32 extraBytes,
                    u32* mftIndex) {
    ASSERT(fileId && stream <= 255);
    ASSERT(bytes || !size);
    ASSERT(extraBytes <= size);
    if (!arc->m_dirty)
        ArcBeginModification(arc);
    u32 first = ArcDirFind(arc, fileId);
    // A new file's first entry already carries the requested stream, so the search below finds it
    // and adds no second entry.
    if (!first) {
        first = ArcNewEntry(arc, 0, stream);
        ArcDirAdd(arc, fileId, first);
    }
    u32 index;
    if (!ArcFindStream(arc, fileId, stream, &index))
        index = ArcNewEntry(arc, first, stream);
    u32 crc = CrcCompute(0, bytes, size);
    u64 offset = ArcSetEntry(arc, index, size, extraBytes, crc);
    if (size)
        arc->m_procs.write(arc->m_user, offset, bytes, size);
    *mftIndex = index;
    // During a commit nothing is started here; ArcIoComplete sees m_dirty at the barrier notice
    // and commits then.
    if (arc->m_writeState == ARC_STATE_READY && arc->m_autoFlush)
        ArcFlush(arc);
}

// Starts a commit and returns before it is complete: directory and MFT are written and a flush is
// requested. ArcIoComplete writes the header on the flush notice and finishes on the barrier
// notice.
void ArcFlush(CArchive* arc) {
    ASSERT(arc->m_dirty);
    ASSERT(arc->m_writeState == ARC_STATE_READY);
    if (arc->m_ioFailed)
        return;  // nothing new is committed after a failed write
    ASSERT(arc->m_header.flags & ARC_HEADER_FLAG_MODIFYING);
    // Cleared first, so that a change made while the commit runs sets it again and is seen as
    // belonging to the next one.
    arc->m_dirty = false;
    // Only extents freed up to this point are released when this commit completes. The old
    // directory and MFT are freed below, after the move, so they wait for the commit after it.
    arc->m_freedBeforeCommit.insert(arc->m_freedBeforeCommit.end(), arc->m_freedSinceCommit.begin(),
                                    arc->m_freedSinceCommit.end());
    arc->m_freedSinceCommit.clear();

    // Directory.
    std::vector<u8> dir(arc->m_slots.size() * ARC_DIR_ENTRY_SIZE);
    // Empty slots are written too, as zeros, so a slot's number is also its position in the stored
    // directory.
    for (size_t i = 0; i < arc->m_slots.size(); ++i) {
        StoreLe32(&dir[i * ARC_DIR_ENTRY_SIZE], arc->m_slots[i].fileId);
        StoreLe32(&dir[i * ARC_DIR_ENTRY_SIZE + 4], arc->m_slots[i].mftIndex);
    }
    u32 dirSize = (u32)dir.size();
    u64 dirOffset = ArcSetEntry(arc, ARC_INDEX_DIRECTORY, dirSize, 0, CrcCompute(0, dir.data(), dirSize));
    if (dirSize)
        arc->m_procs.write(arc->m_user, dirOffset, dir.data(), dirSize);

    // Descriptor and MFT. The MFT's own entry gets its space before the image is built.
    arc->m_descriptor.generation = ArcNextGeneration(arc->m_descriptor.generation);
    u32 mftSize = (u32)arc->m_entryArray.size() * ARC_MFT_ENTRY_SIZE;
    u64 mftOffset = ArcSetEntry(arc, ARC_INDEX_MFT, mftSize, 0, 0);
    arc->m_descriptor.entryCount = (u32)arc->m_entryArray.size();
    std::vector<u8> image;
    ArcBuildMftImage(arc, &image);
    arc->m_procs.write(arc->m_user, mftOffset, image.data(), mftSize);

    arc->m_header.mftOffset = mftOffset;
    arc->m_header.mftSize = mftSize;
    // Set before the flush is requested, so the notice finds the right state however early it
    // arrives.
    arc->m_writeState = ARC_STATE_MFT_WRITTEN;
    arc->m_procs.flush(arc->m_user);
}

// Turning it off also commits pending changes when no commit is running; during one, the new
// setting is read at the barrier notice.
void ArcSetAutoFlush(CArchive* arc, bool on) {
    arc->m_autoFlush = on;
    if (arc->m_dirty && arc->m_writeState == ARC_STATE_READY)
        ArcFlush(arc);
}

void ArcMarkCorrupt(CArchive* arc) {
    arc->m_header.flags |= ARC_HEADER_FLAG_CORRUPT;
    // In any other state the flag waits for the next header write, since the header must not go
    // out ahead of the MFT it names.
    if (arc->m_writeState == ARC_STATE_READY && arc->m_procs.write && !arc->m_ioFailed)
        WriteHeaderTail(arc);
}

void ArcWriteFailed(CArchive* arc) {
    // Outside a commit the failed write belongs to changes that the next commit would publish;
    // during one, the commit stops at its next notice. Either way no later commit is made.
    SetFailed(arc);
}

void ArcIoComplete(CArchive* arc, u32 code, bool ok) {
    if (!ok)
        ArcWriteFailed(arc);
    // The flush requested after the header write also sends a notice, but the state has moved on
    // by then, so that notice is ignored.
    if (code == ARC_NOTIFY_FLUSH && arc->m_writeState == ARC_STATE_MFT_WRITTEN) {
        if (arc->m_ioFailed) {
            AbandonCommit(arc);
            return;
        }
        WriteHeaderTail(arc);
        arc->m_writeState = ARC_STATE_HEADER_WRITTEN;
        arc->m_procs.flush(arc->m_user);
        arc->m_procs.barrier(arc->m_user);
    } else if (code == ARC_NOTIFY_BARRIER && arc->m_writeState == ARC_STATE_HEADER_WRITTEN) {
        if (arc->m_ioFailed) {
            // The new header may or may not have reached the disk: both the old and the new
            // state stay reserved.
            arc->m_freedSinceCommit.insert(arc->m_freedSinceCommit.end(), arc->m_freedBeforeCommit.begin(),
                                           arc->m_freedBeforeCommit.end());
            arc->m_freedBeforeCommit.clear();
            arc->m_writeState = ARC_STATE_READY;
            return;
        }
        arc->m_committedMftOffset = arc->m_header.mftOffset;
        arc->m_committedMftSize = arc->m_header.mftSize;
        // Only now does the disk no longer need the extents of the previous commit, so they may be
        // reused.
        ArcReleaseFreed(arc);
        arc->m_writeState = ARC_STATE_READY;
        if (arc->m_dirty) {
            if (arc->m_autoFlush)
                ArcFlush(arc);
        } else {
            // Nothing changed during the commit, so the archive is marked unmodified; otherwise
            // the flag stays set for the next commit.
            arc->m_header.flags &= ~ARC_HEADER_FLAG_MODIFYING;
            WriteHeaderTail(arc);
        }
    }
}
