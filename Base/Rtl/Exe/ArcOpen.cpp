// Opening the archive engine: validation of the header, MFT and directory, the repair scan and
// the creation of a new archive.
#include <algorithm>

#include "Base/Rtl/Assert.h"
#include "Base/Rtl/Crc.h"
#include "Base/Rtl/Exe/Archive.h"
#include "Base/Rtl/Mem.h"

namespace {

// Subtracts instead of adding, because offset + size could wrap. In a file of 1000 bytes, offset
// 900 with size 200 fails, since only 100 bytes remain.
bool ExtentWithin(u64 offset, u64 size, u64 fileSize) {
    return offset <= fileSize && size <= fileSize - offset;
}

void ReadNow(CArchive* arc, u64 offset, void* buffer, u32 bytes) {
    if (bytes)
        arc->m_procs.readNow(arc->m_user, offset, buffer, bytes);
}

// The directory step of the open.
bool LoadDirectoryStep(CArchive* arc) {
    // A table without a used entry from index 16 up gets an empty directory, and entry 2 is then
    // not looked at.
    bool anyFile = false;
    for (u32 i = ARC_INDEX_FIRST_FILE; i < arc->m_entryArray.size() && !anyFile; ++i)
        anyFile = arc->m_entryArray[i].flags & ARC_ENTRY_FLAG_USED;
    if (!anyFile) {
        ArcDirClear(arc);
        return true;
    }
    const ArcMftEntry& dir = arc->m_entryArray[ARC_INDEX_DIRECTORY];
    // Files exist at this point, so an empty directory stream could not name them.
    if (!dir.size || dir.extraBytes)
        return false;
    return ArcLoadDirectory(arc, dir.offset, dir.size, dir.crc);
}

// Reports the count before raising it, so the first call reports 0. Callers must stop once the
// count reaches the total.
void Progress(CArchive* arc) {
    ASSERT(arc->m_progressNumer <= arc->m_progressDenom);
    if (arc->m_procs.progress)
        arc->m_procs.progress(arc->m_progressNumer, arc->m_progressDenom);
    ++arc->m_progressNumer;
}

// Chains the CRC over pieces of up to 1 MiB, which gives the same value as one pass. An empty
// stream or one reaching past the file gives 0. The caller lends the buffer so that it is reused
// from stream to stream.
u32 StreamCrc(CArchive* arc, const ArcMftEntry& e, u64 fileSize, std::vector<u8>* buffer) {
    if (!e.size || !ExtentWithin(e.offset, e.size, fileSize))
        return 0;
    buffer->resize(ARC_SCAN_BUFFER_SIZE);
    u32 crc = 0;
    for (u32 done = 0; done < e.size;) {
        u32 piece = std::min(e.size - done, ARC_SCAN_BUFFER_SIZE);
        ReadNow(arc, e.offset + done, buffer->data(), piece);
        crc = CrcCompute(crc, buffer->data(), piece);
        done += piece;
    }
    return crc;
}

// A possible MFT found by the scan: its place in the file, its size in bytes, the generation used
// to pick the newest, and whether it turned out to be file content.
struct Candidate {
    u64 offset;
    u32 size;
    u32 generation;
    bool insideContent;
};

// A table found by the scan could be bytes of a stored file that happen to look like one (a
// file may well hold an archive image). A candidate that lies inside the extent of a stream
// that another table lists and whose bytes still match that stream's checksum is such content.
void MarkCandidatesInsideContent(CArchive* arc, std::vector<Candidate>* candidates, u64 fileSize) {
    // A single candidate has no other table that could list it as content.
    if (candidates->size() < 2)
        return;
    std::vector<u8> buffer;
    std::vector<std::pair<u64, size_t>> positions;
    for (size_t i = 0; i < candidates->size(); ++i)
        positions.push_back({(*candidates)[i].offset, i});
    // Sorted by offset so that the candidates inside a stream form one run, found by binary
    // search.
    std::sort(positions.begin(), positions.end());
    for (const Candidate& table : *candidates) {
        u32 generation;
        // Each load overwrites the entries held in arc, so the caller must reload the table it
        // chooses afterwards.
        if (!ArcLoadMft(arc, table.offset, table.size, fileSize, &generation))
            continue;
        for (u32 t = ARC_INDEX_DIRECTORY; t < arc->m_entryArray.size(); ++t) {
            // Entry 3 is the extent of the table itself and would make each table cover itself.
            // Entries 4 to 15 lie between the fixed entries and the first file and are passed
            // over.
            if (t == ARC_INDEX_MFT || (t >= 4 && t < ARC_INDEX_FIRST_FILE))
                continue;
            const ArcMftEntry& e = arc->m_entryArray[t];
            if (!e.size)
                continue;
            // Index 0 sorts before any other index at the same offset, so a candidate at the very
            // start of the stream is included.
            auto it =
                std::lower_bound(positions.begin(), positions.end(), std::make_pair(e.offset, (size_t)0));
            bool covers = false;
            // Looks for a candidate in the extent first, so that streams without one are not read
            // from disk.
            for (auto p = it; p != positions.end() && p->first < e.offset + e.size; ++p)
                covers = true;
            // The checksum must still match: an old table may list space that has since been
            // reused, and a newer table written there must not be ruled out by it.
            if (!covers || StreamCrc(arc, e, fileSize, &buffer) != e.crc)
                continue;
            for (; it != positions.end() && it->first < e.offset + e.size; ++it)
                (*candidates)[it->second].insideContent = true;
        }
    }
}

// Works in up to three stages: find the newest usable table unless one is already loaded, drop
// files with damaged streams, then commit the result if the archive is writable. Returns false
// only when no table could be loaded.
bool Repair(CArchive* arc, u64 fileSize, bool mftGood, bool headerLost) {
    // Rounds up, so a file of 2.5 MiB takes 3 steps.
    u64 steps64 = (fileSize + ARC_SCAN_BUFFER_SIZE - 1) / ARC_SCAN_BUFFER_SIZE;
    // The cap keeps the sum of the two progress totals below within 32 bits.
    u32 steps = (u32)std::min<u64>(steps64, 0x7FFFFFFF);
    arc->m_progressDenomForScanMft = mftGood ? 0 : steps;
    arc->m_progressDenomForScanFiles = std::max<u32>(steps, 10);
    arc->m_progressDenom = arc->m_progressDenomForScanMft + arc->m_progressDenomForScanFiles;
    arc->m_progressNumer = 0;
    std::vector<u8> buffer;

    if (!mftGood) {
        // Stays set until the chosen table has been reloaded, so that the reload accepts it on the
        // same terms as the scan did.
        arc->m_repairing = true;
        buffer.resize(ARC_SCAN_BUFFER_SIZE);
        std::vector<Candidate> candidates;
        for (u32 s = 0; s < steps; ++s) {
            Progress(arc);
            u64 stepOffset = (u64)s * ARC_SCAN_BUFFER_SIZE;
            u32 length = (u32)std::min<u64>(ARC_SCAN_BUFFER_SIZE, fileSize - stepOffset);
            ReadNow(arc, stepOffset, buffer.data(), length);
            // Tables start on a block boundary, and 1 MiB is a multiple of every allowed block
            // size, so the positions stay aligned from step to step. Only the descriptor has to
            // fit in the buffer; ArcLoadMft reads the table from the file again.
            for (u32 pos = 0; pos + ARC_MFT_ENTRY_SIZE <= length; pos += arc->m_blockSize) {
                const u8* p = buffer.data() + pos;
                if (MemCmp(p, ARC_DESCRIPTOR_SIGNATURE, 4) != 0 || LoadLe32(p + 8) != 0)
                    continue;
                // Held in 64 bits so that the product cannot wrap: 178,956,971 entries of 24 bytes
                // would come to 8 in 32 bits.
                u64 entryCount = LoadLe32(p + 12);
                if (entryCount < ARC_MFT_MIN_ENTRIES || entryCount * ARC_MFT_ENTRY_SIZE > 0xFFFFFFFFu)
                    continue;
                u32 size = (u32)(entryCount * ARC_MFT_ENTRY_SIZE);
                u32 generation;
                // A table counts only if its directory loads as well, since the files could not be
                // found by number without it.
                if (ArcLoadMft(arc, stepOffset + pos, size, fileSize, &generation) && LoadDirectoryStep(arc))
                    candidates.push_back({stepOffset + pos, size, generation, false});
            }
        }
        MarkCandidatesInsideContent(arc, &candidates, fileSize);
        const Candidate* taken = nullptr;
        // The signed difference keeps the order across the wrap: generation 1 minus 0xFFFFFFFF is
        // 2, so 1 is the newer. Between equal generations the one found first stays.
        for (const Candidate& c : candidates)
            if (!c.insideContent && (!taken || (i32)(c.generation - taken->generation) > 0))
                taken = &c;
        // Needed because arc still holds whatever table was tried last.
        bool reloaded = taken && ArcReload(arc, taken->offset, taken->size, fileSize);
        arc->m_repairing = false;
        if (!reloaded)
            return false;
        // The found table now counts as the last commit; a lost header is rebuilt below from these
        // two values.
        arc->m_committedMftOffset = taken->offset;
        arc->m_committedMftSize = taken->size;
        ASSERT(arc->m_progressNumer == arc->m_progressDenomForScanMft);
    }

    // Verify every stream; drop the files whose bytes are damaged.
    u32 entryCount = (u32)arc->m_entryArray.size();
    u32 reports = 0;
    for (u32 t = ARC_INDEX_FIRST_FILE; t < arc->m_entryArray.size(); ++t) {
        const ArcMftEntry& e = arc->m_entryArray[t];
        if (!(e.flags & ARC_ENTRY_FLAG_USED))
            continue;
        // Spreads the reports evenly over the table in 1/65536 parts. With 1000 entries and 10
        // reports the second falls due at index 100, where both sides give 6553. The second
        // condition keeps the count within the total that Progress asserts.
        if ((u64)t * 65536 / entryCount >= (u64)reports * 65536 / arc->m_progressDenomForScanFiles &&
            arc->m_progressNumer < arc->m_progressDenom) {
            Progress(arc);
            ++reports;
        }
        if (ExtentWithin(e.offset, e.size, fileSize) && StreamCrc(arc, e, fileSize, &buffer) == e.crc)
            continue;
        u32 first = t;
        // Chains link forward only, so each step back searches for the entry whose nextStream is
        // this one. In a chain 20, 25, 31 with damage in 31, the walk goes from 31 to 25 to 20. An
        // owner of 0 means none was found, as file indexes start at 16.
        while (!(arc->m_entryArray[first].flags & ARC_ENTRY_FLAG_FIRST_STREAM)) {
            u32 owner = 0;
            for (u32 i = ARC_INDEX_FIRST_FILE; i < arc->m_entryArray.size() && !owner; ++i)
                if ((arc->m_entryArray[i].flags & ARC_ENTRY_FLAG_USED) &&
                    arc->m_entryArray[i].nextStream == first)
                    owner = i;
            if (!owner)
                break;
            first = owner;
        }
        if (arc->m_entryArray[first].flags & ARC_ENTRY_FLAG_FIRST_STREAM) {
            // One damaged stream costs the whole file: the ids that name it are removed, then the
            // file itself.
            ArcDirRemoveAll(arc, first);
            ArcDeleteFile(arc, first);
        } else {
            // The walk ended without reaching a first stream, so just the entry where it stopped
            // is freed.
            ArcFreeEntry(arc, first);
        }
    }
    if (arc->m_procs.progress)
        arc->m_procs.progress(arc->m_progressDenom, arc->m_progressDenom);

    // For a read-only archive the repair exists in memory alone and is done again at the next
    // open.
    if (arc->m_writable) {
        if (headerLost) {
            // A whole header again, naming the table that was found and asking for a full
            // verification should the repair's commit not complete.
            ArcHeader header = ArcHeaderMake(ARC_DEFAULT_BLOCK_SIZE, ARC_HEADER_FLAG_CORRUPT);
            header.mftOffset = arc->m_committedMftOffset;
            header.mftSize = arc->m_committedMftSize;
            u8 bytes[ARC_HEADER_SIZE];
            ArcHeaderWrite(header, bytes);
            arc->m_procs.writeNow(arc->m_user, 0, bytes, ARC_HEADER_SIZE);
            // Cleared in memory only; the header just written to disk keeps the flag.
            header.flags = 0;
            arc->m_header = header;
        }
        ArcBeginModification(arc);
        ArcFlush(arc);
    }
    return true;
}

// Tries the header's table first and falls back to Repair. A false result makes ArcOpen fail for a
// read-only archive and create a new one for a writable archive.
bool RunOpen(CArchive* arc, u64 fileSize) {
    if (fileSize < ARC_HEADER_SIZE)
        return false;
    u8 bytes[ARC_HEADER_SIZE];
    ReadNow(arc, 0, bytes, ARC_HEADER_SIZE);
    if (!ArcHeaderIsValid(bytes)) {
        // The stored block size is unusable here. Scanning in steps of 512 also meets tables
        // aligned to larger blocks, as 4096 is a multiple of 512.
        arc->m_blockSize = ARC_DEFAULT_BLOCK_SIZE;
        if (!arc->m_writable)
            return false;
        // The header is damaged but the tables behind it may be whole (they hold the local
        // preferences among others): look for them before the file is given up and made anew.
        arc->m_header = ArcHeaderMake(ARC_DEFAULT_BLOCK_SIZE, 0);
        ArcLog(1, "Repairing corrupt archive");
        return Repair(arc, fileSize, false, true);
    }
    ArcHeaderRead(bytes, &arc->m_header);
    arc->m_blockSize = arc->m_header.blockSize;
    // The modifying flag does not ask for a scan: changes go to fresh space, so the table the
    // header names should still be whole.
    bool scanFiles = !ExtentWithin(arc->m_header.mftOffset, arc->m_header.mftSize, fileSize) ||
                     (arc->m_header.flags & ARC_HEADER_FLAG_CORRUPT);
    // Changes the copy in memory; the flags on disk stay until the header is written again.
    arc->m_header.flags &= ~(ARC_HEADER_FLAG_MODIFYING | ARC_HEADER_FLAG_CORRUPT);
    u32 generation;
    // The order matters, because the directory step uses the entries that ArcLoadMft has just
    // filled in. A size of 0 means that the header names no table yet, which leads to the repair
    // scan.
    bool mftGood = arc->m_header.mftSize &&
                   ArcLoadMft(arc, arc->m_header.mftOffset, arc->m_header.mftSize, fileSize, &generation) &&
                   LoadDirectoryStep(arc);
    if (mftGood) {
        arc->m_committedMftOffset = arc->m_header.mftOffset;
        arc->m_committedMftSize = arc->m_header.mftSize;
    }
    if (mftGood && !scanFiles)
        return true;
    ArcLog(1, "Repairing corrupt archive");
    return Repair(arc, fileSize, mftGood, false);
}

// Returns the tables, space and commit state to those of an empty archive, but leaves the
// procedures, the writable setting and m_header alone. It runs before an open and again in Create,
// since a failed open can leave half-loaded tables behind.
void ResetEngine(CArchive* arc) {
    arc->m_entryArray.assign(ARC_MFT_MIN_ENTRIES, ArcMftEntry{});
    arc->m_mftFree.clear();
    arc->m_descriptor = {};
    arc->m_blockSize = ARC_DEFAULT_BLOCK_SIZE;
    arc->m_usedEnd = 0;
    arc->m_freeByOffset.clear();
    arc->m_freeBySize.clear();
    arc->m_freedSinceCommit.clear();
    arc->m_freedBeforeCommit.clear();
    arc->m_dirty = false;
    arc->m_autoFlush = true;
    arc->m_writeState = ARC_STATE_READY;
    arc->m_committedMftOffset = 0;
    arc->m_committedMftSize = 0;
    ArcDirClear(arc);
}

void Create(CArchive* arc) {
    ResetEngine(arc);
    // ArcLoadMft refuses a table whose entries 1 to 3 lack either flag.
    for (u32 i = ARC_INDEX_HEADER; i <= ARC_INDEX_MFT; ++i)
        arc->m_entryArray[i].flags = ARC_ENTRY_FLAG_USED | ARC_ENTRY_FLAG_FIRST_STREAM;
    arc->m_entryArray[ARC_INDEX_HEADER].size = ARC_HEADER_SIZE;
    // The header takes up the whole first block, so space for streams starts at 512.
    arc->m_usedEnd = ARC_DEFAULT_BLOCK_SIZE;
    // Names no table yet. If creation is cut short here, the next open finds a valid header with
    // an MFT size of 0 and goes to the repair scan.
    arc->m_header = ArcHeaderMake(ARC_DEFAULT_BLOCK_SIZE, ARC_HEADER_FLAG_MODIFYING);
    u8 bytes[ARC_HEADER_SIZE];
    ArcHeaderWrite(arc->m_header, bytes);
    arc->m_procs.writeNow(arc->m_user, 0, bytes, ARC_HEADER_SIZE);
    arc->m_dirty = true;
    ArcFlush(arc);
}

}  // namespace

// Reads the table, checks its checksum, extents and stream chains, then builds the free index list
// and the space map. It works directly on arc, so after a false result the caller must load
// another table or reset the engine.
bool ArcLoadMft(CArchive* arc, u64 offset, u32 size, u64 fileSize, u32* generation) {
    *generation = 0;
    // The minimum of 16 entries also guarantees that the first piece holds entry 3 in full, which
    // the checksum has to step around.
    if (size % ARC_MFT_ENTRY_SIZE || size / ARC_MFT_ENTRY_SIZE < ARC_MFT_MIN_ENTRIES ||
        !ExtentWithin(offset, size, fileSize))
        return false;
    u32 count = size / ARC_MFT_ENTRY_SIZE;
    arc->m_mftFree.clear();
    // Read in pieces straight into the entry array, the checksum taken on the way.
    constexpr u32 PIECE = 65536 / ARC_MFT_ENTRY_SIZE * ARC_MFT_ENTRY_SIZE;
    // A piece holds at most 2730 whole entries, 65,520 bytes, so no entry is split between two
    // reads.
    std::vector<u8> piece(std::min(size, PIECE));
    u32 crc = 0;
    for (u32 done = 0; done < size;) {
        u32 bytes = std::min(size - done, PIECE);
        ReadNow(arc, offset + done, piece.data(), bytes);
        u32 first = 0;
        if (!done) {
            // Compared before the array is resized, so a wrong count never sets its size.
            if (!ArcDescriptorRead(piece.data(), &arc->m_descriptor) || arc->m_descriptor.entryCount != count)
                return false;
            *generation = arc->m_descriptor.generation;
            arc->m_entryArray.resize(count);
            // Entry 0 is kept in m_descriptor, so its place in the array stays zero.
            arc->m_entryArray[0] = {};
            // Gives the same value as ArcMftChecksum, but taken piece by piece; entry 3 falls
            // within the first piece.
            crc = CrcCompute(0, piece.data(), 3 * ARC_MFT_ENTRY_SIZE);
            crc = CrcCompute(crc, piece.data() + 4 * ARC_MFT_ENTRY_SIZE, bytes - 4 * ARC_MFT_ENTRY_SIZE);
            first = 1;
        } else {
            crc = CrcCompute(crc, piece.data(), bytes);
        }
        ArcMftEntry* entries = &arc->m_entryArray[done / ARC_MFT_ENTRY_SIZE];
        for (u32 i = first; i < bytes / ARC_MFT_ENTRY_SIZE; ++i)
            ArcEntryRead(piece.data() + (size_t)i * ARC_MFT_ENTRY_SIZE, &entries[i]);
        done += bytes;
    }

    for (u32 i = ARC_INDEX_HEADER; i <= ARC_INDEX_MFT; ++i) {
        const ArcMftEntry& e = arc->m_entryArray[i];
        if (e.extraBytes || (e.flags & 3) != 3 || e.stream || e.nextStream)
            return false;
    }
    const ArcMftEntry& header = arc->m_entryArray[ARC_INDEX_HEADER];
    if (header.offset || header.size != ARC_HEADER_SIZE)
        return false;
    // The table records its own place, so a copy of it lying elsewhere in the file is refused.
    const ArcMftEntry& self = arc->m_entryArray[ARC_INDEX_MFT];
    if (self.offset != offset || self.size != size)
        return false;
    if (crc != self.crc)
        return false;

    // While repairing, streams beyond the end of a truncated file do not make the table unusable:
    // the stream scan drops them, and the rest of the file is kept.
    u64 streamLimit = arc->m_repairing ? ~0ull >> 1 : fileSize;
    for (u32 i = 1; i < count; ++i) {
        const ArcMftEntry& e = arc->m_entryArray[i];
        // Every entry, not only the fixed ones: a trailer longer than its stream is refused here.
        if (e.extraBytes > e.size)
            return false;
        // The directory is read right after this, so it must lie within the file even during a
        // repair.
        u64 limit = i == ARC_INDEX_DIRECTORY ? fileSize : streamLimit;
        if (e.size && (e.offset % arc->m_blockSize || !ExtentWithin(e.offset, e.size, limit)))
            return false;
    }

    // Stream chains: every index met lies in the file table, belongs to one chain only, is a
    // used further stream, and carries a stream number not yet seen in its chain (this also
    // finds cycles).
    std::vector<u8> member(count, 0);
    for (u32 i = ARC_INDEX_FIRST_FILE; i < count; ++i) {
        const ArcMftEntry& first = arc->m_entryArray[i];
        if ((first.flags & (ARC_ENTRY_FLAG_USED | ARC_ENTRY_FLAG_FIRST_STREAM)) != (ARC_ENTRY_FLAG_USED | ARC_ENTRY_FLAG_FIRST_STREAM))
            continue;
        // One bit for each of the 256 stream numbers: stream 37 is bit 5 of word 1.
        u32 seen[8] = {};
        member[i] = 1;
        seen[first.stream >> 5] |= 1u << (first.stream & 31);
        for (u32 next = first.nextStream; next; next = arc->m_entryArray[next].nextStream) {
            // Tested before next is used as an index; member also catches two files sharing a
            // stream.
            if (next < ARC_INDEX_FIRST_FILE || next >= count || member[next])
                return false;
            const ArcMftEntry& e = arc->m_entryArray[next];
            if ((e.flags & (ARC_ENTRY_FLAG_USED | ARC_ENTRY_FLAG_FIRST_STREAM)) != ARC_ENTRY_FLAG_USED)
                return false;
            if (seen[e.stream >> 5] & (1u << (e.stream & 31)))
                return false;
            seen[e.stream >> 5] |= 1u << (e.stream & 31);
            member[next] = 1;
        }
    }
    // Collected here but freed only after ArcRebuildSpace, because the extents sorted below still
    // include theirs.
    std::vector<u32> orphans;
    for (u32 i = ARC_INDEX_FIRST_FILE; i < count; ++i) {
        const ArcMftEntry& e = arc->m_entryArray[i];
        if (!(e.flags & ARC_ENTRY_FLAG_USED))
            arc->m_mftFree.push_back(i);
        else if (!member[i])
            orphans.push_back(i);
    }
    // Taken from the end: after an open the highest free index is reused first.

    std::vector<ArcExtent> sorted;
    sorted.reserve(count);
    // Starts at 1 so that the header's extent is counted as used too.
    for (u32 i = 1; i < count; ++i)
        if (arc->m_entryArray[i].size)
            sorted.push_back({arc->m_entryArray[i].offset, arc->m_entryArray[i].size});
    std::sort(sorted.begin(), sorted.end(),
              [](const ArcExtent& a, const ArcExtent& b) { return a.offset < b.offset; });
    if (!ArcRebuildSpace(arc, arc->m_blockSize, sorted, streamLimit))
        return false;
    // A further stream that no file reaches can never be read or freed: give it back.
    for (auto it = orphans.rbegin(); it != orphans.rend(); ++it)
        ArcFreeEntry(arc, *it);
    return true;
}

// Works in two passes: the first copies the slots and finds the highest index, the second adds a
// node for each named file. ArcLoadMft must have run first, as the indexes are checked against its
// entries.
bool ArcLoadDirectory(CArchive* arc, u64 offset, u32 size, u32 crc) {
    ArcDirClear(arc);
    if (size % ARC_DIR_ENTRY_SIZE)
        return false;
    std::vector<u8> bytes(size);
    ReadNow(arc, offset, bytes.data(), size);
    if (CrcCompute(0, bytes.data(), size) != crc)
        return false;
    u32 count = size / ARC_DIR_ENTRY_SIZE;
    u32 entryCount = (u32)arc->m_entryArray.size();
    arc->m_slots.resize(count);
    u32 highest = 0;
    for (u32 i = 0; i < count; ++i) {
        ArcDirEntry& slot = arc->m_slots[i];
        slot.fileId = LoadLe32(&bytes[(size_t)i * ARC_DIR_ENTRY_SIZE]);
        slot.mftIndex = LoadLe32(&bytes[(size_t)i * ARC_DIR_ENTRY_SIZE + 4]);
        if (!slot.fileId) {
            arc->m_freeSlots.push_back(i);
        } else if ((i32)slot.mftIndex > 0) {
            // The reference array is sized from the indexes, so they are checked against the
            // file table before anything is built from them.
            if (slot.mftIndex >= entryCount || slot.mftIndex < ARC_INDEX_FIRST_FILE) {
                ArcLog(2, "Entry %u exists in directory but not mft", slot.mftIndex);
                slot = {0, 0};
                arc->m_freeSlots.push_back(i);
            } else {
                highest = std::max(highest, slot.mftIndex);
            }
        }
    }
    ArcDirResize(arc);
    // Sized to the highest index kept above, so each node added below has its reference.
    arc->m_mftArray.assign(highest + 1, {0, 0});
    for (u32 i = 0; i < count; ++i) {
        const ArcDirEntry slot = arc->m_slots[i];
        // Passes over free slots, and slots whose index is 0 or negative when read as signed; the
        // latter keep their contents but get no node.
        if (!slot.fileId || (i32)slot.mftIndex <= 0)
            continue;
        // The same file id in two slots would be ambiguous, so the whole directory is refused.
        if (ArcDirFind(arc, slot.fileId))
            return false;
        ArcDirInsertNode(arc, slot.fileId, slot.mftIndex, i);
    }
    // Cross-check with the MFT.
    for (u32 t = ARC_INDEX_FIRST_FILE; t < arc->m_entryArray.size() || t < arc->m_mftArray.size(); ++t) {
        // Differences between the two tables are mended in memory rather than refused. A file that
        // no id names could not be found again, so it is deleted; ids that name something other
        // than a used first stream are removed.
        bool isFile = t < arc->m_entryArray.size() &&
                      (arc->m_entryArray[t].flags & (ARC_ENTRY_FLAG_USED | ARC_ENTRY_FLAG_FIRST_STREAM)) ==
                          (ARC_ENTRY_FLAG_USED | ARC_ENTRY_FLAG_FIRST_STREAM);
        bool named = t < arc->m_mftArray.size() && arc->m_mftArray[t].refCount;
        if (isFile && !named) {
            ArcLog(2, "Entry %u exists in mft but not directory", t);
            ArcDeleteFile(arc, t);
        } else if (named && !isFile) {
            ArcLog(2, "Entry %u exists in directory but not mft", t);
            ArcDirRemoveAll(arc, t);
        }
    }
    return true;
}

// Replaces what arc holds with the table at offset and its directory. On failure arc may be left
// partly changed.
bool ArcReload(CArchive* arc, u64 offset, u32 size, u64 fileSize) {
    u32 generation;
    return ArcLoadMft(arc, offset, size, fileSize, &generation) && LoadDirectoryStep(arc);
}

// Fails only for a read-only archive; a writable one is created anew when nothing can be opened.
// On success the caller owns the archive and ends it with ArcClose; on failure *archive is null.
bool ArcOpen(u64 fileSize, bool writable, const ArcProcs& procs, void* user, CArchive** archive) {
    *archive = nullptr;
    CArchive* arc = new CArchive;
    arc->m_procs = procs;
    arc->m_user = user;
    arc->m_writable = writable;
    ResetEngine(arc);
    if (!RunOpen(arc, fileSize)) {
        if (!writable) {
            delete arc;
            return false;
        }
        // A file that held something (another file put in its place, text, a header and
        // tables beyond repair) is given up: say so, as for a repair.
        if (fileSize)
            ArcLog(1, "No archive found in the file (%llu bytes): it is made anew, empty", (unsigned long long)fileSize);
        Create(arc);
    }
    *archive = arc;
    return true;
}

// Commits nothing, so changes that were not flushed before are lost. The used end is copied out
// before the archive is deleted.
void ArcClose(CArchive* arc, u64* usedEnd) {
    *usedEnd = arc->m_usedEnd;
    delete arc;
}
