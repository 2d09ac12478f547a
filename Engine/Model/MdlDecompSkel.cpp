// Skeleton chunk expansion: bounding cylinders, animations with decoded key times and
// rotations, sequences, sequence events, sound effects and the keyed entry sections.
#include <algorithm>
#include <cmath>

#include "Base/Rtl/ByteOrder.h"
#include "Base/Rtl/File.h"
#include "Base/Rtl/Log.h"
#include "Base/Rtl/Str.h"
#include "Engine/Model/MdlDecomp.h"
#include "Engine/Model/MdlDecompInt.h"
#include "Engine/Model/MdlFile.h"
#include "Engine/Model/MdlSkel.h"

namespace {

// Working form of a rotation with w last, the order in which MdlRotationFromAngles fills its
// output.
struct Quat {
    float x, y, z, w;
};

// X·Y·Z of the three decoded angles, as a row-major 3 x 3 matrix.
void AnglesToMatrix(const u16 words[3], float m[3][3]) {
    float c[3], s[3];
    for (u32 k = 0; k < 3; ++k) {
        // The step is 2π/65535, so word 0 gives -π and word 65535 gives +π, both ends included. No
        // word gives exactly zero: 32767 and 32768 land about 0.00005 either side of it.
        float theta = (float)words[k] * 9.5875264e-05f - 3.1415927f;
        c[k] = std::cos(theta);
        s[k] = std::sin(theta);
    }
    // Each matrix is the transpose of the usual column-vector form, with +sin above the diagonal
    // for X and Z. The differences taken in MdlRotationFromAngles have their signs chosen for this
    // layout, so the two must change together.
    const float x[3][3] = {{1, 0, 0}, {0, c[0], s[0]}, {0, -s[0], c[0]}};
    const float y[3][3] = {{c[1], 0, -s[1]}, {0, 1, 0}, {s[1], 0, c[1]}};
    const float z[3][3] = {{c[2], s[2], 0}, {-s[2], c[2], 0}, {0, 0, 1}};
    const float (*ops[3])[3] = {x, y, z};
    float r[3][3] = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
    // Multiplies from the right starting at the identity, so r ends as x * y * z. Another order
    // would give a different rotation for the same words.
    for (auto op : ops) {
        float t[3][3];
        for (u32 i = 0; i < 3; ++i)
            for (u32 j = 0; j < 3; ++j)
                t[i][j] = r[i][0] * op[0][j] + r[i][1] * op[1][j] + r[i][2] * op[2][j];
        // The product goes through t because each element of a row still needs the old values of
        // that row in r.
        memcpy(r, t, sizeof r);
    }
    memcpy(m, r, sizeof r);
}

}  // namespace

// Builds the matrix of the three angles, then reads the quaternion from it. The branches pick a
// component that is large enough to divide by: w when the trace is positive, otherwise the one
// belonging to the largest diagonal element.
void MdlRotationFromAngles(const u16 words[3], float out[4]) {
    float m[3][3];
    AnglesToMatrix(words, m);
    Quat q;
    float trace = m[0][0] + m[1][1] + m[2][2];
    if (trace > 0.0f) {
        // Here s is twice w. The identity has trace 3, so s = 2, t = 0.25 and the result is (0, 0,
        // 0, 1).
        float s = std::sqrt(trace + 1.0f);
        float t = 0.5f / s;
        q = {(m[1][2] - m[2][1]) * t, (m[2][0] - m[0][2]) * t, (m[0][1] - m[1][0]) * t, s * 0.5f};
    } else if (m[0][0] > m[1][1] && m[0][0] > m[2][2]) {
        // Here s is twice x. A half turn about X has the diagonal 1, -1, -1, so s = sqrt(4) = 2
        // and x = 1, while the trace of -1 would have had no real root above.
        float s = std::sqrt(m[0][0] - m[1][1] - m[2][2] + 1.0f);
        // The test keeps a zero root from becoming a division by zero; the other components are
        // then 0.
        float t = s != 0.0f ? 0.5f / s : 0.0f;
        q = {s * 0.5f, (m[1][0] + m[0][1]) * t, (m[2][0] + m[0][2]) * t, (m[1][2] - m[2][1]) * t};
    } else if (m[2][2] < m[1][1]) {
        // Same as the x case with y as the large component. Equal first and second elements also
        // come here when both exceed the third, because the x case needs a strict maximum.
        float s = std::sqrt(m[1][1] - m[0][0] - m[2][2] + 1.0f);
        float t = s != 0.0f ? 0.5f / s : 0.0f;
        q = {(m[1][0] + m[0][1]) * t, s * 0.5f, (m[2][1] + m[1][2]) * t, (m[2][0] - m[0][2]) * t};
    } else {
        // The z case takes what is left, including a tie between the second and third elements.
        float s = std::sqrt(m[2][2] - m[0][0] - m[1][1] + 1.0f);
        float t = s != 0.0f ? 0.5f / s : 0.0f;
        q = {(m[2][0] + m[0][2]) * t, (m[2][1] + m[1][2]) * t, s * 0.5f, (m[0][1] - m[1][0]) * t};
    }
    float magSq = q.x * q.x + q.y * q.y + q.z * q.z + q.w * q.w;
    // The result isn't renormalized; this only checks that its squared length lies between 0.9 and
    // 1.1.
    ASSERTMSG(std::fabs(1.0f - magSq) <= 0.1f, "fabs(1.0f-magSq) <= 0.1f");
    out[0] = q.x;
    out[1] = q.y;
    out[2] = q.z;
    out[3] = q.w;
}

namespace {

// Key times (delta-of-delta coded) appended as u32.
bool ExpandTimes(CMdlReader& in, u32 count, TArray<u8>* out) {
    if (!in.Ok() || count > in.Left())  // every time takes at least one byte
        return false;
    TArray<u32> times;
    // Sized only after the bound above, so a count larger than the remaining input can't cause a
    // large allocation.
    times.SetCount(count);
    // Decoding goes through the reader's own cursor, so a decoding error is recorded in the reader
    // as well as returned.
    if (!ExpandUnsignedDeltaDeltaVLEToDword(times.Ptr(), in.Cursor(), in.End(), count)) {
        in.Fail();
        return false;
    }
    for (u32 t : times)
        MdlPutU32(out, t);
    return true;
}

// Moves n bytes unchanged from the reader to out. The length is 64 bits wide so that callers can
// pass products such as 12ull * p without wrapping; nothing is appended when the input is too
// short.
bool CopyBytes(CMdlReader& in, u64 n, TArray<u8>* out) {
    const u8* p = in.Take(n);
    if (!p)
        return false;
    MdlPut(out, p, n);
    return true;
}

// Decodes count keys of three angle words each and writes every key as four floats. The first test
// uses the smallest coded size, one byte a word and so three bytes a key.
bool ExpandRotations(CMdlReader& in, u32 count, TArray<u8>* out) {
    if (!in.Ok() || 3ull * count > in.Left())
        return false;
    // Each angle is coded against the same angle of the previous key, and the first key against 0,
    // so the three running values must stay separate.
    u16 prev[3] = {0, 0, 0};
    float last[4] = {0, 0, 0, 0};
    for (u32 k = 0; k < count; ++k) {
        u16 words[3];
        for (u32 c = 0; c < 3; ++c) {
            if (!ExpandSignedDeltaVLEToWord(in.Cursor(), in.End(), &words[c], prev[c])) {
                in.Fail();
                return false;
            }
            prev[c] = words[c];
        }
        float q[4];
        MdlRotationFromAngles(words, q);
        // One hemisphere: the first key with w >= 0, every later one facing its predecessor.
        bool flip = k == 0 ? q[3] < 0.0f : q[0] * last[0] + q[1] * last[1] + q[2] * last[2] + q[3] * last[3] < 0.0f;
        // Negating all four components leaves the rotation the same. The value after the flip is
        // what goes into last, so the next key is compared with what was written, not with what
        // was decoded.
        for (u32 c = 0; c < 4; ++c) {
            if (flip)
                q[c] = -q[c];
            last[c] = q[c];
            MdlPutF32(out, q[c]);
        }
    }
    return true;
}

// Animations: n x 16 head words, then per animation its keys.
bool ExpandAnimations(CMdlReader& in, TArray<u8>* out, u32* count, u32* second) {
    *count = in.U32();
    *second = in.U32();
    // Each animation takes at least its 22-byte head, which bounds the count before 16 bytes for
    // each are reserved.
    if (!in.Ok() || *count > in.Left() / 22)
        return false;
    u32 heads = out->Count();
    // The heads lie together in front of all keys, so their room is reserved first and filled in
    // as each animation is read.
    MdlPutZeros(out, 16 * *count);
    for (u32 i = 0; i < *count; ++i) {
        const u8* head = in.Take(22);
        if (!head)
            return false;
        // The address is worked out from out->Ptr() each time because the appends in this loop can
        // move the buffer.
        memcpy(out->Ptr() + heads + 16 * (size_t)i, head, 16);
        // The last three words of the packed head are the key counts of the three tracks. They
        // leave the head and are written just before the keys instead.
        u16 p = LoadLe16(head + 16), r = LoadLe16(head + 18), s = LoadLe16(head + 20);
        MdlPutU16(out, p);
        MdlPutU16(out, r);
        MdlPutU16(out, s);
        // The order of these calls is the packed order, and && stops at the first failure. An
        // animation adds 6 + 16p + 20r + 16s bytes: with p = 2, r = 1 and s = 0 that is 6 + 32 +
        // 20 = 58.
        if (!ExpandTimes(in, p, out) || !CopyBytes(in, 12ull * p, out) || !ExpandTimes(in, r, out) ||
            !ExpandRotations(in, r, out) || !ExpandTimes(in, s, out) || !CopyBytes(in, 12ull * s, out))
            return false;
        // Tested after every animation because keys grow when expanded: a time of one byte becomes
        // four, and a rotation of three bytes becomes sixteen.
        if ((u64)out->Count() > MDL_MAX_OUTPUT_BYTES)
            return false;
    }
    return true;
}

// Same scheme as ExpandAnimations with a 24-byte packed head, of which 20 bytes are kept, and two
// tracks instead of three. Both tracks hold 12-byte values copied as they are, so no rotation is
// decoded.
bool ExpandTexTransformAnims(CMdlReader& in, TArray<u8>* out, u32* count, u32* second) {
    *count = in.U32();
    *second = in.U32();
    if (!in.Ok() || *count > in.Left() / 24)
        return false;
    u32 heads = out->Count();
    // Reserved up front and patched by offset, since the keys appended below follow all the heads.
    MdlPutZeros(out, 20 * *count);
    for (u32 i = 0; i < *count; ++i) {
        const u8* head = in.Take(24);
        if (!head)
            return false;
        memcpy(out->Ptr() + heads + 20 * (size_t)i, head, 20);
        u16 a = LoadLe16(head + 20), b = LoadLe16(head + 22);
        MdlPutU16(out, a);
        MdlPutU16(out, b);
        if (!ExpandTimes(in, a, out) || !CopyBytes(in, 12ull * a, out) || !ExpandTimes(in, b, out) ||
            !CopyBytes(in, 12ull * b, out))
            return false;
    }
    return true;
}

// An entry section: n, then n entries of a head (word `countWord` = k) and k x itemBytes.
// The entries without n go to out; n to *count. maxCount bounds n.
bool CopyEntrySection(CMdlReader& in, u32 headBytes, u32 countWord, u32 itemBytes, u32 maxCount, TArray<u8>* out,
                      u32* count, u32 maxItems = 0xFFFFFFFF) {
    *count = in.U32();
    // Callers pass the largest n their header field can hold, so the later narrowing to u16 or u8
    // loses nothing.
    if (!in.Ok() || *count > maxCount)
        return false;
    const u8* start = in.Pos();
    for (u32 i = 0; i < *count; ++i) {
        const u8* head = in.Take(headBytes);
        if (!head)
            return false;
        // The item count sits inside the head at word countWord; with countWord = 3 it is read
        // from byte 12.
        u32 k = LoadLe32(head + 4 * countWord);
        if (k > maxItems)
            return false;
        // The product is taken in 64 bits, so a huge k can't wrap to a small length and pass.
        if (!in.Take((u64)k * itemBytes))
            return false;
    }
    // The entries are only walked above and then copied as one block, so a failure part way leaves
    // out untouched.
    MdlPut(out, start, in.Pos() - start);
    return true;
}

struct Sequence {
    u32 entry;  // combination entry
    u32 id;
    u8 raw[MDL_SEQ_BYTES];
};

// Sound effect records in the 21-byte form.
struct SoundEffect {
    // Sort key and output value: the position in the final sequence list, or
    // MDL_SOUND_NO_SEQUENCE.
    u32 index;
    // Second sort key, the record's first word read as signed, so negative values come before 0.
    i32 first;
    u8 rec[MDL_SOUND_WIDE_BYTES];
};

// Replaces the sequence id and variant of each record by an index into sequenceIds, drops records
// that match nothing, and writes the index list, the 18-byte rows and then the m 12-byte records.
void ResolveSoundEffects(const char16_t* name, const TArray<u32>& sequenceIds, const TArray<u8>& sounds, u32 n,
                         const u8* records12, u32 m, TArray<u8>* out, u32 headerAt) {
    TArray<SoundEffect> kept;
    for (u32 i = 0; i < n; ++i) {
        const u8* rec = sounds.Ptr() + MDL_SOUND_WIDE_BYTES * (size_t)i;
        u32 id = LoadLe32(rec + 4);
        u32 variant = LoadLe16(rec + 8);
        // The binary search needs sequenceIds in ascending order, with equal ids side by side as
        // variants.
        u32 at = (u32)(std::lower_bound(sequenceIds.begin(), sequenceIds.end(), id) - sequenceIds.begin());
        // For the ids 5, 7, 7, 9, id 7 with variant 1 gives 1 + 1 = 2, which still holds 7.
        // Variant 2 gives 3, which holds 9, so the test below rejects it.
        u64 index = (u64)at + variant;
        SoundEffect e;
        memcpy(e.rec, rec, MDL_SOUND_WIDE_BYTES);
        if (index < sequenceIds.Count() && sequenceIds[(u32)index] == id) {
            e.index = (u32)index;
            e.first = (i32)LoadLe32(rec);
        } else if (id == MDL_SOUND_ID_ANY_SEQUENCE) {
            // A record for any sequence gets the marker in place of an index, and its time is
            // forced to 0.
            e.index = MDL_SOUND_NO_SEQUENCE;
            e.first = 0;
            memset(e.rec, 0, 4);
        } else {
            char16_t printable[300];
            MdlPrintableName(name, printable, 300);
            LogMsg(2, "Model (%S): Sound effect missing sequence %u:%u", printable, id, variant);
            continue;
        }
        kept.Add(e);
    }
    // Readers can find a sequence's rows by binary search and stop at the first late one, which
    // this order provides. The stable sort keeps records with equal keys in file order.
    std::stable_sort(kept.begin(), kept.end(), [](const SoundEffect& a, const SoundEffect& b) {
        return a.index != b.index ? a.index < b.index : a.first < b.first;
    });
    for (const SoundEffect& e : kept)
        MdlPutU32(out, e.index);
    for (const SoundEffect& e : kept) {
        MdlPutU32(out, (u32)e.first);
        // The byte at offset 10 is widened to 32 bits, making a row of 4 + 4 + 10 = 18 bytes.
        MdlPutU32(out, e.rec[10]);
        MdlPut(out, e.rec + 11, 10);
    }
    MdlPut(out, records12, 12ull * m);
    // The header receives the number of records kept, not n, so that it matches the rows written.
    MdlSetU32(out, headerAt + 64, kept.Count());
    MdlSetU32(out, headerAt + 68, m);
}

}  // namespace

bool MdlExpandSkeleton(const u8* data, const u8* end, TArray<u8>* out, const char16_t* name, HRiff packed,
                       MdlSkeletonResult* result) {
    // A chunk of at most four bytes counts as having no skeleton: it succeeds without writing to
    // out or result.
    if (end - data <= 4)
        return true;
    CMdlReader in(data, end);
    const u8* header = in.Take(MDL_SKEL_HEADER_BYTES);
    if (!header)
        return false;
    result->classFlags = LoadLe32(header + 28);
    u32 flags = LoadLe32(header + 8);
    u32 cylinders = LoadLe32(header + 20);
    u32 seqCount = LoadLe32(header + 24);
    // The header's place is held as an offset, since out grows and may move before the last field
    // is set.
    const u32 h = out->Count();
    MdlPut(out, header, MDL_SKEL_HEADER_BYTES);
    // The added header part starts as zeros. Sections fill in their counts as they are read, so an
    // absent section reads as count 0.
    MdlPutZeros(out, MDL_SKEL_EXPANDED_HEADER_BYTES - MDL_SKEL_HEADER_BYTES);

    const u8* cyl = in.Take((u64)cylinders * MDL_CYLINDER_BYTES);
    if (!cyl)
        return false;
    MdlPut(out, cyl, (u64)cylinders * MDL_CYLINDER_BYTES);
    result->cylinders.Set(cyl, cylinders * MDL_CYLINDER_BYTES);
    result->cylinderCount = cylinders;

    if (flags & MDL_SKEL_FLAG_ACTION_POINTS) {
        u32 n = in.U32();
        if (!CopyBytes(in, 24ull * n, out))
            return false;
        MdlSetU32(out, h + 52, n);
    }
    // Animations and later sections go to buffers of their own, because the output order differs
    // from the packed order and the events and sequences may still be merged with other files.
    TArray<u8> anims;
    if (flags & MDL_SKEL_FLAG_ANIMS) {
        u32 n, second;
        if (!ExpandAnimations(in, &anims, &n, &second))
            return false;
        MdlSetU32(out, h + 44, n);
        MdlSetU32(out, h + 48, second);
    }
    u32 eventCount = 0;
    TArray<u8> events;
    if (flags & MDL_SKEL_FLAG_EVENTS) {
        eventCount = in.U32();
        // Sequences address events by byte.
        if (!in.Ok() || eventCount > MDL_MAX_EVENTS || !CopyBytes(in, 5ull * eventCount, &events))
            return false;
        MdlSetU16(out, h + 60, (u16)eventCount);
    }
    // At least one sequence is required. The division also ensures that every Take in the loop
    // below has its bytes, which is why p isn't tested there.
    if (!seqCount || seqCount > in.Left() / MDL_SEQ_PACKED_BYTES)
        return false;
    TArray<u8> sequences;
    TArray<u32> sequenceIds;
    for (u32 i = 0; i < seqCount; ++i) {
        const u8* p = in.Take(MDL_SEQ_PACKED_BYTES);
        u32 id = LoadLe32(p);
        u8 firstEvent = p[12], endEvent = p[13];
        // Events form the range from firstEvent up to but not including endEvent, and an empty
        // range is allowed. With 3 events, 1 to 3 covers events 1 and 2, while an end of 4 is
        // refused.
        if (!id || endEvent < firstEvent || endEvent > eventCount)
            return false;
        sequenceIds.Add(id);
        MdlPutU8(&sequences, 0);
        MdlPut(&sequences, p, 12);        // id and two copied words
        MdlPut(&sequences, p + 12, 2);    // first and end event
        // The four bytes at 18 go before the four at 14, so these two fields change places in the
        // expanded form.
        MdlPut(&sequences, p + 18, 4);
        MdlPut(&sequences, p + 14, 4);
    }
    TArray<u8> records;
    if (flags & MDL_SKEL_FLAG_RECORDS) {
        u32 n;
        // With the flag set, an empty section is refused.
        if (!CopyEntrySection(in, 16, 3, 4, 0xFFFF, &records, &n) || !n)
            return false;
        MdlSetU16(out, h + 82, (u16)n);
    }
    TArray<u8> sounds;
    u32 soundCount = 0, soundRecords = 0;
    const u8* records12 = nullptr;
    if (flags & MDL_SKEL_FLAG_SOUNDS) {
        u32 head = in.U32();
        soundRecords = in.U32();
        soundCount = head & 0xFFFF;
        bool wide = head & MDL_SOUND_HEAD_WIDE;
        const u8* p = in.Take((u64)soundCount * (wide ? MDL_SOUND_WIDE_BYTES : MDL_SOUND_PACKED_BYTES));
        // One null test covers both reads, which relies on the reader staying failed after a Take
        // that didn't fit.
        records12 = in.Take(12ull * soundRecords);
        if (!records12)
            return false;
        if (wide) {
            MdlPut(&sounds, p, (u64)soundCount * MDL_SOUND_WIDE_BYTES);
        } else {
            // Packed records hold the variant in one byte. Widening it to two turns 8 + 1 + 11
            // bytes into the 21-byte form, so ResolveSoundEffects handles a single layout.
            for (u32 i = 0; i < soundCount; ++i, p += MDL_SOUND_PACKED_BYTES) {
                MdlPut(&sounds, p, 8);
                MdlPutU16(&sounds, p[8]);
                MdlPut(&sounds, p + 9, 11);
            }
        }
    }
    // The remaining sections in packed order, each into its own buffer.
    TArray<u8> texAnims, texTransforms, floatTracks, byteTracks, vectorTracks, modelEvents, visTracks, cloudScales;
    u32 n = 0;
    if (flags & MDL_SKEL_FLAG_TEX_ANIMS) {
        if (!CopyEntrySection(in, 8, 1, 8, 0xFFFF, &texAnims, &n))
            return false;
        MdlSetU16(out, h + 80, (u16)n);
    }
    if (flags & MDL_SKEL_FLAG_TEX_TRANSFORM_ANIMS) {
        u32 second;
        if (!ExpandTexTransformAnims(in, &texTransforms, &n, &second))
            return false;
        MdlSetU32(out, h + 72, n);
        MdlSetU32(out, h + 76, second);
    }
    // Sections counted by a header byte hold at most 255 entries.
    struct ByteSection {
        // Here at is the offset of the count byte in the expanded header.
        u32 flag, itemBytes, at;
        TArray<u8>* buffer;
    } byteSections[] = {{MDL_SKEL_FLAG_FLOAT_TRACKS, 8, 85, &floatTracks},
                        {MDL_SKEL_FLAG_BYTE_TRACKS, 5, 86, &byteTracks},
                        {MDL_SKEL_FLAG_VECTOR_TRACKS, 20, 87, &vectorTracks}};
    for (const ByteSection& b : byteSections) {
        if (!(flags & b.flag))
            continue;
        if (!CopyEntrySection(in, 8, 1, b.itemBytes, 255, b.buffer, &n))
            return false;
        out->Ptr()[h + b.at] = (u8)n;
    }
    if (flags & MDL_SKEL_FLAG_MODEL_EVENTS) {
        n = in.U32();
        if (!in.Ok() || n > 0xFFFF)
            return false;
        const u8* words = in.Take(4ull * n);
        const u8* firsts = in.Take(n);
        const u8* seconds = in.Take(n);
        if (!seconds)
            return false;
        // The words stay one block, but the two byte arrays are widened and interleaved. For n = 2
        // the 12 packed bytes become 8 bytes of words, then first, second, first, second as u32,
        // 24 in all.
        MdlPut(&modelEvents, words, 4ull * n);
        for (u32 i = 0; i < n; ++i) {
            MdlPutU32(&modelEvents, firsts[i]);
            MdlPutU32(&modelEvents, seconds[i]);
        }
        MdlSetU16(out, h + 62, (u16)n);
    }
    if (flags & MDL_SKEL_FLAG_VIS_TRACKS) {
        // The header field for this count has 32 bits, so n is left unbounded, but an entry may
        // hold at most 65535 items.
        if (!CopyEntrySection(in, 12, 1, 4, 0xFFFFFFFF, &visTracks, &n, 65535))
            return false;
        MdlSetU32(out, h + 56, n);
    }
    if (flags & MDL_SKEL_FLAG_CLOUD_SCALES) {
        if (!CopyEntrySection(in, 8, 1, 8, 255, &cloudScales, &n))
            return false;
        out->Ptr()[h + 84] = (u8)n;
    }
    // Every byte must have been used; a remainder means the flags and the sections disagree.
    if (!in.AtEnd())
        return false;

    MdlSkelCombination combination;
    // The combination starts with this file's own events and sequences before other files are
    // added, so a final count of 1 means that nothing was merged.
    MdlSkelCombineBegin(&combination, name, header, eventCount, events, sequences);
    MdlBloatCombineAnimFiles(name, name, packed, LoadLe32(header + 12), LoadLe32(header + 16),
                             LoadLe32(out->Ptr() + h + 44), &combination);
    out->Append(anims);
    out->Append(visTracks);
    TArray<u32> mergedIds;
    if (combination.Count() == 1) {
        out->Append(events);
        out->Append(sequences);
        // Without a merge the ids keep their own order; otherwise MdlSkelCombineWrite supplies the
        // list.
        mergedIds = sequenceIds;
    } else if (!MdlSkelCombineWrite(&combination, out, h, &mergedIds)) {
        return false;
    }
    out->Append(records);
    // Sounds wait until here because their indexes must refer to the final, possibly merged,
    // sequence list.
    if (flags & MDL_SKEL_FLAG_SOUNDS)
        ResolveSoundEffects(name, mergedIds, sounds, soundCount, records12, soundRecords, out, h);
    // The model itself is one of the counted members and is left out.
    result->combinedCount = combination.Count() - 1;
    combination.Names(&result->combinedNames);
    // From here the order is that of the expanded layout, not of the packed chunk, so it can't be
    // rearranged freely.
    out->Append(texTransforms);
    out->Append(texAnims);
    out->Append(cloudScales);
    out->Append(floatTracks);
    out->Append(byteTracks);
    out->Append(vectorTracks);
    out->Append(modelEvents);
    return (u64)out->Count() <= MDL_MAX_OUTPUT_BYTES;
}
