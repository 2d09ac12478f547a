/*
 * Gathers a model's own skeleton and the animation files it refers to into one list, then merges
 * their sequences and events into a single expanded skeleton. The list is begun with the model's
 * data as entry 0, grown by a recursive walk over the files' own lists, and finally written out.
 * Entries point into locked file data or borrowed arrays instead of copying them, so the list must
 * live until the write is done. An entry's position in the list ends up in the sequences taken
 * from it, which is why entries are only appended.
 */
#include <algorithm>

#include "Base/Rtl/ByteOrder.h"
#include "Base/Rtl/Log.h"
#include "Base/Rtl/Str.h"
#include "Engine/Model/MdlDecompInt.h"
#include "Engine/Model/MdlFile.h"
#include "Engine/Model/MdlSkel.h"

// Releases in the reverse order of opening: the container was opened without a copy over the
// locked bytes, so it has to go before the file lock. Entry 0 borrows its data and has nothing to
// unlock.
MdlSkelCombination::~MdlSkelCombination() {
    for (MdlSkelEntry* e : m_entries) {
        if (e->chunkLocked)
            RiffChunkUnlockRead(e->riff, MODEL_CHUNK_SKELETON);
        HandleCloseSafe(e->riff);
        if (e->locked)
            FileUnlock(e->file, e->locked);
        HandleCloseSafe(e->file);
        delete e;
    }
}

MdlSkelEntry* MdlSkelCombination::Add() {
    MdlSkelEntry* e = new MdlSkelEntry;
    // Read before the append, so it equals the entry's position.
    e->skelIndex = m_entries.Count();
    m_entries.Add(e);
    return e;
}

bool MdlSkelCombination::Has(const char16_t* name) const {
    for (const MdlSkelEntry* e : m_entries)
        if (!StrCmp(e->name.Ptr(), name))
            return true;
    return false;
}

void MdlSkelCombination::Names(TArray<char16_t>* out) const {
    for (u32 i = 1; i < m_entries.Count(); ++i)
        out->Append(m_entries[i]->name);
}

namespace {

void SetName(MdlSkelEntry* e, const char16_t* name) {
    // The extra character keeps the terminator, which Has needs for its comparison.
    e->name.Set(name, StrLen(name) + 1);
}

// Opens stream `stream` of an archive animation file and its container.
bool OpenAnimStream(u32 fileId, u32 stream, HFile* file, const void** locked, HRiff* riff) {
    *file = FileOpenFromArchive(nullptr, fileId, stream, FILE_OPEN_READ);
    // Every failure returns with whatever was opened so far in the out parameters; the caller must
    // pass them to CloseAnimStream.
    if (!*file) {
        LogMsg(2, "MdlBloat: unable to find anim file 0x%x", fileId);
        return false;
    }
    u32 bytes = 0;
    *locked = FileLock(*file, &bytes);
    if (!*locked || !bytes) {
        LogMsg(2, "MdlBloat: unable to lock file %x", fileId);
        return false;
    }
    *riff = RiffOpen(RIFF_OPEN_NO_COPY, bytes, *locked);
    if (!*riff) {
        LogMsg(2, "failed to create riff");
        return false;
    }
    return true;
}

void CloseAnimStream(HFile file, const void* locked, HRiff riff) {
    HandleCloseSafe(riff);
    if (locked)
        FileUnlock(file, locked);
    HandleCloseSafe(file);
}

}  // namespace

// Entry 0 borrows both arrays, so the caller must neither resize nor destroy them before the merge
// is written. The header is not used.
void MdlSkelCombineBegin(MdlSkelCombination* list, const char16_t* name, const u8*, u32 eventCount,
                         const TArray<u8>& events, const TArray<u8>& sequences) {
    MdlSkelEntry* e = list->Add();
    SetName(e, name);
    e->eventCount = eventCount;
    e->events = events.Ptr();
    e->sequenceCount = sequences.Count() / MDL_SEQ_BYTES;
    e->sequences = sequences.Ptr();
}

// Walks the chunk section by section in file order, using the counts in its header. The loops also
// test in.Ok(), so a count larger than the data stops where the data ends. On false the entry may
// be partly filled and must be discarded.
bool MdlValidatePartialSkeleton(const u8* data, u32 bytes, MdlSkelEntry* entry) {
    CMdlReader in(data, data + bytes);
    const u8* h = in.Take(MDL_SKEL_EXPANDED_HEADER_BYTES);
    if (!h)
        return false;
    // Widened before multiplying, so that a large 32-bit count cannot wrap to a small size.
    in.Take((u64)LoadLe32(h + 20) * MDL_CYLINDER_BYTES);
    in.Take(24ull * LoadLe32(h + 52));
    u32 anims = LoadLe32(h + 44);
    in.Take(16ull * anims);
    for (u32 i = 0; i < anims && in.Ok(); ++i) {
        u64 p = in.U16(), r = in.U16(), s = in.U16();
        // Counts of p = 2, r = 3 and s = 1 take 16 * 3 + 20 * 3 = 108 bytes.
        in.Take(16 * (p + s) + 20 * r);
    }
    u32 vis = LoadLe32(h + 56);
    for (u32 i = 0; i < vis && in.Ok(); ++i) {
        const u8* head = in.Take(12);
        if (head && LoadLe32(head + 4) > 65535) {
            LogMsg(2, "PartialSkeleton decomp error");
            return false;
        }
        if (head)
            in.Take(4ull * LoadLe32(head + 4));
    }
    entry->eventCount = LoadLe16(h + 60);
    // Five bytes an event, in two arrays: 10 events are 40 bytes of times followed by 10 of
    // values.
    entry->events = in.Take(5ull * entry->eventCount);
    entry->sequenceCount = LoadLe32(h + 24);
    entry->sequences = in.Take((u64)MDL_SEQ_BYTES * entry->sequenceCount);
    for (u32 i = 0, n = LoadLe16(h + 82); i < n && in.Ok(); ++i) {
        const u8* head = in.Take(16);
        if (head)
            in.Take(4ull * LoadLe32(head + 12));
    }
    in.Take(22ull * LoadLe32(h + 64) + 12ull * LoadLe32(h + 68));
    u32 transforms = LoadLe32(h + 72);
    in.Take(20ull * transforms);
    for (u32 i = 0; i < transforms && in.Ok(); ++i) {
        u64 a = in.U16(), b = in.U16();
        in.Take(16 * (a + b));
    }
    struct {
        u32 count, itemBytes;
    } sections[] = {{LoadLe16(h + 80), 8}, {h[84], 8}, {h[85], 8}, {h[86], 5}, {h[87], 20}};
    // The five kinds of section share one layout, an 8-byte head with the item count at offset 4
    // and then the items; only the item size differs.
    for (const auto& s : sections)
        for (u32 i = 0; i < s.count && in.Ok(); ++i) {
            const u8* head = in.Take(8);
            if (head)
                in.Take((u64)s.itemBytes * LoadLe32(head + 4));
        }
    in.Take(12ull * LoadLe16(h + 62));
    // Has to pass before the loop below reads the sequences. Leftover bytes fail as well as
    // missing ones.
    if (!in.AtEnd())
        return false;
    // The sequences' event ranges must lie in the file's events.
    for (u32 i = 0; i < entry->sequenceCount; ++i) {
        // A sequence the file itself holds needs a nonzero id and first <= end <= eventCount, with
        // end exclusive: 3 and 5 mean events 3 and 4. MdlSkelCombineWrite subtracts and copies by
        // these bytes without checking them again.
        const u8* seq = entry->sequences + (size_t)MDL_SEQ_BYTES * i;
        if (seq[0] == 0 && (!LoadLe32(seq + 1) || seq[14] < seq[13] || seq[14] > entry->eventCount))
            return false;
    }
    return true;
}

void MdlBloatCombineAnimFiles(const char16_t* modelName, const char16_t* relativeTo, HRiff packed, u32 modelSignature,
                              u32 visSignature, u32 animCount, MdlSkelCombination* list) {
    u32 bytes = 0;
    const u8* chunk = (const u8*)RiffChunkLockRead(packed, MODEL_CHUNK_ANIM_FILES, &bytes);
    if (!chunk)
        return;
    CMdlReader in(chunk, chunk + bytes);
    u32 version = in.U32();
    u32 count = in.U32();
    // Any version but 1 adds nothing. The loop leaves only by break or continue, so the unlock at
    // the end is always reached.
    for (u32 i = 0; i < count && in.Ok() && version == 1; ++i) {
        TArray<char16_t> name;
        for (u16 ch = in.U16(); in.Ok() && ch; ch = in.U16())
            name.Add(ch);
        if (!in.Ok())
            break;
        name.Add(0);
        if (list->Has(name.Ptr()))
            continue;  // already combined: lists that refer to each other end here
        char16_t printable[300];
        MdlPrintableName(name.Ptr(), printable, 300);
        // Only archive paths are combined: a disk path would read the working folder.
        u32 fileId = ExtractArchiveFileId(name.Ptr());
        u32 stream = 0;
        ExtractArchiveFileId(name.Ptr(), &stream);
        // The count includes entry 0, so the model's own skeleton does not use up one of the
        // permitted files. The limit also matters because skelIndex is later written as a single
        // byte.
        if (!fileId || stream || list->Count() > MDL_MAX_COMBINED_FILES) {
            LogMsg(2, "failed to combine skeleton %S", printable);
            continue;
        }
        // Filled outside the list, so a file that fails never takes an index.
        MdlSkelEntry entry;
        bool ok = OpenAnimStream(fileId, MODEL_STREAM_EXPANDED, &entry.file, &entry.locked, &entry.riff);
        const u8* skel = nullptr;
        u32 skelBytes = 0;
        if (ok) {
            skel = (const u8*)RiffChunkLockRead(entry.riff, MODEL_CHUNK_SKELETON, &skelBytes);
            entry.chunkLocked = skel != nullptr;
            ok = skel && MdlValidatePartialSkeleton(skel, skelBytes, &entry);
            if (!ok)
                LogMsg(2, "MdlBloat: Parse error");
        }
        if (ok) {
            const char* mismatch = nullptr;
            // Files at every depth are compared with the signatures and animation count of the
            // model that started the walk, not with those of the file that names them.
            if (LoadLe32(skel + 12) != modelSignature)
                mismatch = "MdlBloat: Model signatures differ";
            else if (LoadLe32(skel + 44) != animCount)
                mismatch = "MdlBloat: Animation counts differ";
            else if (LoadLe32(skel + 16) != visSignature)
                mismatch = "MdlBloat: Vis signatures differ";
            if (mismatch) {
                LogMsg(2, "%s", mismatch);
                ok = false;
            }
        }
        if (!ok) {
            LogMsg(2, "failed to combine skeleton %S", printable);
            // The local entry does not release its handles by itself, so a rejected file is closed
            // here.
            if (entry.chunkLocked)
                RiffChunkUnlockRead(entry.riff, MODEL_CHUNK_SKELETON);
            CloseAnimStream(entry.file, entry.locked, entry.riff);
            continue;
        }
        MdlSkelEntry* added = list->Add();
        u32 index = added->skelIndex;
        *added = std::move(entry);
        // The move overwrote the index with the local entry's 0. From here on the list's
        // destructor releases the handles.
        added->skelIndex = index;
        SetName(added, name.Ptr());

        HFile file = nullptr;
        const void* locked = nullptr;
        HRiff riff = nullptr;
        // The entry is already in the list, so a file that names itself or an ancestor is skipped
        // by Has. If the packed stream cannot be opened, the file stays combined and just its own
        // list is left out.
        if (OpenAnimStream(fileId, MODEL_STREAM_PACKED, &file, &locked, &riff))
            MdlBloatCombineAnimFiles(name.Ptr(), relativeTo, riff, modelSignature, visSignature, animCount, list);
        CloseAnimStream(file, locked, riff);
    }
    (void)modelName;
    RiffChunkUnlockRead(packed, MODEL_CHUNK_ANIM_FILES);
}

namespace {

struct Merged {
    u32 entry;
    u32 id;
    const u8* seq;
};

}  // namespace

bool MdlSkelCombineWrite(MdlSkelCombination* list, TArray<u8>* out, u32 headerAt, TArray<u32>* mergedIds) {
    TArray<Merged> merged;
    for (u32 e = 0; e < list->Count(); ++e) {
        MdlSkelEntry* entry = list->Entry(e);
        for (u32 i = 0; i < entry->sequenceCount; ++i) {
            const u8* seq = entry->sequences + (size_t)MDL_SEQ_BYTES * i;
            if (seq[0] == 0)  // sequences the file itself holds
                merged.Add({e, LoadLe32(seq + 1), seq});
        }
    }
    // Stability keeps equal ids in entry order, which the selection below relies on. If entry 0
    // has id 7 twice and entry 1 has it once, both of entry 0's are kept and entry 1's is dropped.
    std::stable_sort(merged.begin(), merged.end(), [](const Merged& a, const Merged& b) { return a.id < b.id; });
    // Of every id, the sequences of the lowest entry that has it.
    TArray<Merged> kept;
    for (u32 i = 0; i < merged.Count(); ++i)
        if (!kept.Count() || kept.Top()->id != merged[i].id || kept.Top()->entry == merged[i].entry)
            kept.Add(merged[i]);
    if (kept.Count() > MDL_MAX_SEQUENCES) {
        LogMsg(2, "skeleton exceeds maximum sequences after combination");
        // The list is sorted, so the highest ids are the ones lost.
        kept.Truncate(MDL_MAX_SEQUENCES);
    }
    TArray<u8> seqOut, times, values;
    u32 running = 0;
    for (const Merged& m : kept) {
        MdlSkelEntry* entry = list->Entry(m.entry);
        u32 first = m.seq[13], end = m.seq[14];
        // Events are renumbered into one continuous run: a range of 3 to 5 with running at 10
        // becomes 10 to 12. Events shared by two sequences are copied for each.
        u32 newEnd = running + (end - first);
        if (newEnd > MDL_MAX_EVENTS)
            return false;  // sequences address events by byte
        // Rebuilds the 23-byte record: the entry index, 12 bytes unchanged, the new first and end,
        // then 8 bytes unchanged.
        MdlPutU8(&seqOut, (u8)entry->skelIndex);
        MdlPut(&seqOut, m.seq + 1, 12);
        MdlPutU8(&seqOut, (u8)running);
        MdlPutU8(&seqOut, (u8)newEnd);
        MdlPut(&seqOut, m.seq + 15, 8);
        for (u32 k = first; k < end; ++k) {
            MdlPut(&times, entry->events + 4 * (size_t)k, 4);
            // The values start after all of the entry's times, hence the offset of 4 * eventCount.
            values.Add(entry->events[4 * (size_t)entry->eventCount + k]);
        }
        running = newEnd;
        mergedIds->Add(m.id);
    }
    // Times, values, then sequences: the order in which MdlValidatePartialSkeleton reads them.
    // Nothing is appended before this point, so a false return leaves out unchanged.
    out->Append(times);
    out->Append(values);
    out->Append(seqOut);
    // Addressed by offset because the appends may have moved the buffer.
    MdlSetU16(out, headerAt + 60, (u16)running);
    MdlSetU32(out, headerAt + 24, kept.Count());
    return true;
}
