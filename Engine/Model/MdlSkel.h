// Combining a skeleton with the animation files that its chunk 3005 lists: the combination
// list, the walk of an animation file's expanded skeleton, and the merged sequences and events.
#pragma once

#include "Base/Rtl/Array.h"
#include "Base/Rtl/File.h"
#include "Base/Services/Riff.h"

// One skeleton taking part; entry 0 is the model's own.
struct MdlSkelEntry {
    TArray<char16_t> name;  // with its terminator
    HFile file = nullptr;
    HRiff riff = nullptr;
    const void* locked = nullptr;
    bool chunkLocked = false;
    u32 skelIndex = 0;
    u32 eventCount = 0;
    const u8* events = nullptr;     // eventCount u32 times, then eventCount u8 values
    u32 sequenceCount = 0;
    const u8* sequences = nullptr;  // 23-byte records
};

class MdlSkelCombination {
public:
    MdlSkelCombination() = default;
    ~MdlSkelCombination();
    MdlSkelCombination(const MdlSkelCombination&) = delete;
    MdlSkelCombination& operator=(const MdlSkelCombination&) = delete;

    u32 Count() const { return m_entries.Count(); }
    MdlSkelEntry* Entry(u32 i) { return m_entries[i]; }
    MdlSkelEntry* Add();
    bool Has(const char16_t* name) const;
    // The names of entries 1 upward, each with its terminator.
    void Names(TArray<char16_t>* out) const;

private:
    TArray<MdlSkelEntry*> m_entries;
};

// The rotation of three packed angles (X·Y·Z) as a quaternion x, y, z, w.
void MdlRotationFromAngles(const u16 words[3], float out[4]);

// Starts the list with the model's own skeleton.
void MdlSkelCombineBegin(MdlSkelCombination* list, const char16_t* name, const u8* header, u32 eventCount,
                         const TArray<u8>& events, const TArray<u8>& sequences);

// Adds every animation file of chunk 3005 of packed whose signatures and animation count match,
// recursively through their own lists. Only archive paths are combined; a file already in the
// list is skipped; at most 255 files. Failures are logged and left out.
void MdlBloatCombineAnimFiles(const char16_t* modelName, const char16_t* relativeTo, HRiff packed, u32 modelSignature,
                              u32 visSignature, u32 animCount, MdlSkelCombination* list);

// True when an expanded skeleton chunk is well formed to its end; gives its events and
// sequences.
bool MdlValidatePartialSkeleton(const u8* data, u32 bytes, MdlSkelEntry* entry);

// Appends the merged events and sequences of every entry, setting the event and sequence
// counts of the header at headerAt; gives the merged ids in order. False when the merged
// events overflow what a sequence can address.
bool MdlSkelCombineWrite(MdlSkelCombination* list, TArray<u8>* out, u32 headerAt, TArray<u32>* mergedIds);
