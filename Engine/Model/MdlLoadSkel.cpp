// Reading an expanded skeleton chunk into the shared skeleton record, section by section, each
// section failing with its own result code.
#include <algorithm>
#include <bit>
#include <cmath>

#include "Base/Rtl/ByteOrder.h"
#include "Base/Rtl/Str.h"
#include "Engine/Model/MdlDecomp.h"
#include "Engine/Model/MdlFile.h"
#include "Engine/Model/MdlInt.h"

namespace {

// One byte, three words, two bytes and two more words: 1 + 12 + 2 + 8 = 23. The records are
// packed, so fields are read by offset and not through a struct.
constexpr u32 SKEL_SEQ_BYTES = 23;

// Length of the keys behind an eight-byte track head, whose second word is the key count: 3 keys
// of 20 bytes give 60. Widening first keeps a large count from wrapping.
u64 TrackTail(const u8* head, u32 keyBytes) {
    return (u64)keyBytes * LoadLe32(head + 4);
}

}  // namespace

// Records of equal size need no offset table, so offsets is left empty and recordBytes is stored
// for finding them. On failure *out is not touched.
bool MdlReadFixedSection(CMdlReader& in, u32 count, u32 recordBytes, MdlSection* out) {
    const u8* p = in.Take((u64)count * recordBytes);
    if (!p)
        return false;
    out->bytes.assign(p, p + (size_t)count * recordBytes);
    out->offsets.clear();
    out->count = count;
    out->recordBytes = recordBytes;
    return true;
}

void MdlReadNameList(HRiff riff, u32 chunkId, MdlNameList* out) {
    out->names.clear();
    u32 bytes = 0;
    // A missing chunk, or one too short for the count, gives an empty list, and the caller is not
    // told which. Once the lock is held every path runs down to the unlock at the end.
    const u8* data = (const u8*)RiffChunkLockRead(riff, chunkId, &bytes);
    if (!data)
        return;
    if (bytes >= 4) {
        const u32 count = LoadLe32(data);
        const u8* p = data + 4;
        const u8* end = data + bytes;
        std::vector<std::u16string> names;
        // A count larger than the data does no harm to the loop: each name uses up at least its
        // two-byte terminator, so it stops when the bytes run out. An empty name is kept as an
        // empty string, so that the names after it keep their numbers.
        for (u32 i = 0; i < count; ++i) {
            std::u16string s;
            bool terminated = false;
            while (end - p >= 2) {
                char16_t c = LoadLe16(p);
                p += 2;
                if (!c) {
                    terminated = true;
                    break;
                }
                s.push_back(c);
            }
            if (!terminated) {
                names.clear();  // too short: the list counts as missing
                break;
            }
            names.push_back(std::move(s));
        }
        out->names = std::move(names);
    }
    RiffChunkUnlockRead(riff, chunkId);
}

CModelSkeleton::~CModelSkeleton() {
    Clear();
}

void CModelSkeleton::Clear() {
    // Lineage entries that also stand in the parent's lineage are left alone, and the others are
    // released here. The test reads the parent's list, so the parent itself must outlive this
    // loop.
    for (CModelSkeleton* l : m_lineage)
        if (l && (!m_parent || std::find(m_parent->m_lineage.begin(), m_parent->m_lineage.end(), l) ==
                                   m_parent->m_lineage.end()))
            ModelFileRelease(l);
    CModelSkeleton* parent = m_parent;
    m_skeletonFlags = 0;
    m_headerWords[0] = m_headerWords[1] = 0;
    m_classFlags = 0;
    m_seqCount = 0;
    m_sequences.clear();
    m_soundCount = m_soundKeyRowCount = 0;
    m_soundBlock.clear();
    m_soundPaths = {};
    m_timeTable.clear();
    m_eventTimes.clear();
    m_events.clear();
    m_names = {};
    m_records.Clear();
    m_boneCount = 0;
    m_boneWord = 0;
    m_bones.Clear();
    m_visTracks.Clear();
    m_texAnims.Clear();
    m_cloudScaleTracks.Clear();
    m_colorTracks.Clear();
    m_floatTracks.Clear();
    m_vectorTracks.Clear();
    m_byteTracks.Clear();
    m_actionPointCount = 0;
    m_actionPoints.clear();
    m_linkKey = 0;
    m_linkScale = 0.0f;
    m_impostorDistance = 0.0f;
    m_lineageNames = {};
    m_lineage.clear();
    m_parent = nullptr;
    // Released last, through the local copy, when this record no longer points to it.
    if (parent)
        ModelFileRelease(parent);
}

// Animations and sequences are required, and the other sections may be absent. The sections are
// read in file order through one cursor, so the blocks below cannot be moved. On failure the
// record keeps what was read up to then.
u32 MdlReadSkeletonChunk(CModelSkeleton* skel, const u8* data, u32 bytes) {
    CMdlReader in(data, data + bytes);
    const u8* h = in.Take(MDL_SKEL_EXPANDED_HEADER_BYTES);
    if (!h)
        return 3;
    const u32 flags = LoadLe32(h + 8);
    skel->m_headerWords[0] = LoadLe32(h + 12);
    skel->m_headerWords[1] = LoadLe32(h + 16);
    const u32 cylinderCount = LoadLe32(h + 20);
    const u32 seqCount = LoadLe32(h + 24);
    skel->m_classFlags = LoadLe32(h + 28);
    const float impostorDistance = std::bit_cast<float>(LoadLe32(h + 32));
    skel->m_linkKey = LoadLe32(h + 36);
    skel->m_linkScale = std::bit_cast<float>(LoadLe32(h + 40));
    const u32 animCount = LoadLe32(h + 44);
    const u32 actionCount = LoadLe32(h + 52);
    const u32 visCount = LoadLe32(h + 56);
    const u32 eventCount = LoadLe16(h + 60);
    const u32 modelEventCount = LoadLe16(h + 62);
    const u32 soundCount = LoadLe32(h + 64);
    const u32 soundKeyCount = LoadLe32(h + 68);
    const u32 texTransformCount = LoadLe32(h + 72);
    const u32 texAnimCount = LoadLe16(h + 80);
    const u32 recordCount = LoadLe16(h + 82);
    const u32 cloudScaleCount = h[84];
    const u32 floatCount = h[85];
    const u32 byteCount = h[86];
    const u32 vectorCount = h[87];

    // Bounding cylinders: each slot takes the next record when it names that slot, else the
    // first record's values.
    if (cylinderCount) {
        const u8* p = in.Take((u64)cylinderCount * MDL_CYLINDER_BYTES);
        if (!p)
            return 19;
        // Records are expected in rising slot order. If they name slots 0 and 2, slot 0 takes the
        // first, slot 1 falls back to the first as well, and slot 2 takes the second.
        u32 next = 0;
        for (u32 slot = 0; slot < 3; ++slot) {
            const u8* rec = p;
            if (next < cylinderCount && LoadLe32(p + MDL_CYLINDER_BYTES * (size_t)next) == slot)
                rec = p + MDL_CYLINDER_BYTES * (size_t)next++;
            for (u32 k = 0; k < 3; ++k)
                skel->m_cylinders[slot][k] = std::bit_cast<float>(LoadLe32(rec + 4 + 4 * k));
        }
    }
    if (actionCount) {
        const u8* p = in.Take(24ull * actionCount);
        if (!p)
            return 9;
        skel->m_actionPoints.assign(p, p + 24ull * actionCount);
        skel->m_actionPointCount = actionCount;
    }
    // Animations: the bones' heads, then each bone's keys.
    if (!animCount)
        return 12;
    {
        // Each bone has a 16-byte head, and the heads stand together at the front. Then each bone
        // has three 16-bit key counts followed by its keys. Offsets are measured from the start of
        // the heads and point at the counts: with 2 bones and counts 1, 2, 0 for the first, they
        // are 32 and 32 + 6 + 16 + 40 = 94.
        const u8* start = in.Pos();
        if (!in.Take(16ull * animCount))
            return 12;
        std::vector<u32> offsets(animCount);
        for (u32 i = 0; i < animCount; ++i) {
            offsets[i] = (u32)(in.Pos() - start);
            const u8* counts = in.Take(6);
            if (!counts)
                return 12;
            const u64 p = LoadLe16(counts), r = LoadLe16(counts + 2), s = LoadLe16(counts + 4);
            if (!in.Take(16 * p + 20 * r + 16 * s))
                return 12;
        }
        skel->m_bones.bytes.assign(start, in.Pos());
        skel->m_bones.offsets = std::move(offsets);
        skel->m_bones.count = animCount;
        skel->m_boneCount = animCount;
        skel->m_boneWord = (i32)LoadLe32(h + 48);
    }
    if (visCount && !MdlReadSection(
                        in, visCount, 12,
                        [](const u8* head) -> u64 {
                            // More than 65535 keys is refused by asking for a length that no chunk
                            // can hold.
                            u32 k = LoadLe32(head + 4);
                            return k > 0xFFFF ? ~0ull : 4ull * k;
                        },
                        &skel->m_visTracks))
        return 17;
    if (eventCount) {
        const u8* times = in.Take(4ull * eventCount);
        const u8* values = in.Take(eventCount);
        if (!values)
            return 23;
        skel->m_timeTable.resize(eventCount);
        // Times are stored in ticks and kept in seconds: 150000 becomes 1.5.
        for (u32 i = 0; i < eventCount; ++i)
            skel->m_timeTable[i] = {values[i], (float)(i32)LoadLe32(times + 4 * (size_t)i) * 0.00001f};
    }
    if (!seqCount)
        return 8;
    {
        const u8* p = in.Take((u64)seqCount * SKEL_SEQ_BYTES);
        if (!p)
            return 8;
        skel->m_sequences.resize(seqCount);
        for (u32 i = 0; i < seqCount; ++i) {
            const u8* s = p + (size_t)SKEL_SEQ_BYTES * i;
            ModelSequence& q = skel->m_sequences[i];
            q.lineageIndex = s[0];
            q.id = LoadLe32(s + 1);
            q.start = (i32)LoadLe32(s + 5);
            q.end = (i32)LoadLe32(s + 9);
            q.loopOffset = LoadLe32(s + 15);
            q.value = std::bit_cast<float>(LoadLe32(s + 19));
            // The loop runs from start plus offset to the end: start 1000, offset 1000 and end
            // 5000 give 3000. It is worked out in 64 bits because the sum can leave the 32-bit
            // range. An offset at or past the end gives length 0.
            const i64 loop = (i64)q.end - ((i64)q.start + q.loopOffset);
            q.loopLength = loop > 0 && loop <= INT32_MAX ? (u32)loop : 0;
            // A sequence's events must lie inside the event section.
            if (s[14] < s[13] || s[14] > eventCount)
                return 8;
            q.firstTime = s[13];
            q.timeCount = (u32)(s[14] - s[13]);
        }
        skel->m_seqCount = seqCount;
    }
    if (recordCount &&
        !MdlReadSection(
            in, recordCount, 16, [](const u8* head) { return 4ull * LoadLe32(head + 12); }, &skel->m_records))
        return 33;
    if (soundCount || soundKeyCount) {
        // Sounds and key rows are kept raw in one block, and the two counts are stored to take it
        // apart later.
        const u64 n = 22ull * soundCount + 12ull * soundKeyCount;
        const u8* p = in.Take(n);
        if (!p)
            return 25;
        skel->m_soundBlock.assign(p, p + n);
        skel->m_soundCount = soundCount;
        skel->m_soundKeyRowCount = soundKeyCount;
    }
    if (texTransformCount) {
        // Same layout idea as the bones: 20-byte heads together, then two 16-bit counts and their
        // 16-byte keys for each entry. Offsets again count from the first head.
        const u8* start = in.Pos();
        if (!in.Take(20ull * texTransformCount))
            return 13;
        std::vector<u32> offsets(texTransformCount);
        for (u32 i = 0; i < texTransformCount; ++i) {
            offsets[i] = (u32)(in.Pos() - start);
            const u8* counts = in.Take(4);
            if (!counts)
                return 13;
            if (!in.Take(16ull * LoadLe16(counts) + 16ull * LoadLe16(counts + 2)))
                return 13;
        }
        skel->m_texAnims.bytes.assign(start, in.Pos());
        skel->m_texAnims.offsets = std::move(offsets);
        skel->m_texAnims.count = texTransformCount;
    }
    // Mind the names: texAnimCount fills m_colorTracks, while m_texAnims was filled from
    // texTransformCount above.
    if (texAnimCount &&
        !MdlReadSection(
            in, texAnimCount, 8, [](const u8* head) { return TrackTail(head, 8); }, &skel->m_colorTracks))
        return 18;
    if (cloudScaleCount && !MdlReadSection(
                               in, cloudScaleCount, 8, [](const u8* head) { return TrackTail(head, 8); },
                               &skel->m_cloudScaleTracks))
        return 15;
    if (floatCount &&
        !MdlReadSection(
            in, floatCount, 8, [](const u8* head) { return TrackTail(head, 8); }, &skel->m_floatTracks))
        return 30;
    if (byteCount &&
        !MdlReadSection(
            in, byteCount, 8, [](const u8* head) { return TrackTail(head, 5); }, &skel->m_byteTracks))
        return 31;
    if (vectorCount &&
        !MdlReadSection(
            in, vectorCount, 8, [](const u8* head) { return TrackTail(head, 20); }, &skel->m_vectorTracks))
        return 32;
    if (modelEventCount) {
        const u8* times = in.Take(4ull * modelEventCount);
        const u8* pairs = in.Take(8ull * modelEventCount);
        if (!pairs)
            return 34;
        skel->m_eventTimes.resize(modelEventCount);
        skel->m_events.resize(2ull * modelEventCount);
        // Times and value pairs are separate columns in the file. The pairs are stored flat, so
        // event i has its values at 2 * i and 2 * i + 1.
        for (u32 i = 0; i < modelEventCount; ++i) {
            skel->m_eventTimes[i] = LoadLe32(times + 4 * (size_t)i);
            skel->m_events[2 * (size_t)i] = LoadLe32(pairs + 8 * (size_t)i);
            skel->m_events[2 * (size_t)i + 1] = LoadLe32(pairs + 8 * (size_t)i + 4);
        }
    }

    if (flags & 0x1)
        skel->m_skeletonFlags |= MODEL_SKELETON_FLAG_COMPOSITED;
    if (flags & 0x6)
        skel->m_skeletonFlags |= MODEL_SKELETON_FLAG_IMPOSTOR;
    // Zero, a negative number and a NaN all fail the comparison and lead to the default. That
    // default is worked out from the first cylinder, so the cylinders must have been read already.
    skel->m_impostorDistance =
        impostorDistance > 0.0f
            ? impostorDistance
            : ModelSkeletonDefaultImpostorDistance(skel->m_cylinders[0][0], skel->m_cylinders[0][1]);
    // The bone offsets point at the key counts, so these are the three counts of the first bone;
    // there is at least one bone, or the load would have ended above. A model is still only with
    // one sequence, one bone without keys, a bone word that is not negative, and no visibility,
    // texture or colour tracks. Anything else marks it as animated.
    const u8* bone0 = skel->m_bones.Rec(0);
    const bool still = seqCount == 1 && animCount == 1 && !LoadLe16(bone0) && !LoadLe16(bone0 + 2) &&
                       !LoadLe16(bone0 + 4) && skel->m_boneWord >= 0 && !visCount && !texAnimCount &&
                       !texTransformCount;
    if (!still)
        skel->m_skeletonFlags |= MODEL_SKELETON_FLAG_ANIMATED;
    return MDL_LOAD_OK;
}
