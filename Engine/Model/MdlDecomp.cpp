// The expansion's entry, the chunk pass, the small chunks, the failure report, the two
// variable-length codecs and the user-interface images.
#include "Engine/Model/MdlDecomp.h"

#include <cmath>

#include "Base/Rtl/ByteOrder.h"
#include "Base/Rtl/File.h"
#include "Base/Rtl/Log.h"
#include "Base/Rtl/Mem.h"
#include "Base/Rtl/Str.h"
#include "Engine/Model/MdlDecompInt.h"
#include "Engine/Model/MdlFile.h"

// Expands a packed model file into two containers, one for the model and one for collision, and
// copies a user-interface model's images to streams of their own. MdlBloat opens the bytes, runs
// the chunk pass once, saves both containers and writes them. The state holds handles, saved bytes
// and the result, so the images can wait for a second call. In the pass each failed chunk is
// logged and emptied while the others still expand. The two variable-length decoders work apart
// from this and move the caller's cursor only on success.
struct MdlBloatState {
    u32 type = 0;
    HRiff packed = nullptr;
    HFile expandedFile = nullptr;
    HRiff expanded = nullptr;
    TArray<u8> expandedBytes{256};
    HFile collisionFile = nullptr;
    HRiff collision = nullptr;
    TArray<u8> collisionBytes{256};
    char16_t path[FILE_ID_MAX_PATH] = {};
    bool failed = false;
};

namespace {

// Logs the chunk with a checksum over its packed bytes, then empties the output, so nothing half
// expanded reaches the saved container. With size 0 the loop never touches data, which may then be
// null.
void ReportFailure(const char16_t* name, u32 chunkId, TArray<u8>* out, u32 size, const u8* data, u32 flags) {
    char16_t printable[300];
    MdlPrintableName(name, printable, 300);
    LogMsg(2, "Model Decomp failed on '%S' chunk %u size %u flags %x", printable, chunkId, size, flags);
    u32 h = 0xA20B56F5;
    for (u32 i = 0; i < size; ++i) {
        u32 c = data[i];
        h = (h ^ c ^ (c << 2)) << 1;
    }
    LogMsg(2, "checksum %x", h);
    out->Truncate(0);
}

// A packed chunk under its read lock, and the expanded chunk under its write lock.
class CChunkPair {
public:
    // Takes both locks for the life of the object. m_size gets its 0 before this body runs, so the
    // read lock can overwrite it.
    CChunkPair(HRiff packed, u32 packedId, HRiff expanded, u32 expandedId)
        : m_packed(packed), m_packedId(packedId), m_expanded(expanded), m_expandedId(expandedId) {
        m_data = (const u8*)RiffChunkLockRead(packed, packedId, &m_size);
        m_out = RiffChunkLockWrite(expanded, expandedId);
    }
    // The write lock is always given back, the read lock only when it yielded data. The pointers
    // from Data and Out must not be used after this.
    ~CChunkPair() {
        RiffChunkUnlockWrite(m_expanded, m_expandedId);
        if (m_data)
            RiffChunkUnlockRead(m_packed, m_packedId);
    }
    // A copy would release the same two locks a second time.
    CChunkPair(const CChunkPair&) = delete;
    CChunkPair& operator=(const CChunkPair&) = delete;

    const u8* Data() const { return m_data; }
    const u8* End() const { return m_data + m_size; }
    u32 Size() const { return m_size; }
    TArray<u8>* Out() { return m_out; }
    // Reports a failed chunk and empties its expanded form; false for the pass's result.
    bool Fail(const char16_t* name, u32 flags) {
        ReportFailure(name, m_packedId, m_out, m_size, m_data, flags);
        return false;
    }

private:
    HRiff m_packed;
    u32 m_packedId;
    HRiff m_expanded;
    u32 m_expandedId;
    const u8* m_data;
    u32 m_size = 0;
    TArray<u8>* m_out;
};

// Name lists: version 1, then the list, which becomes the expanded chunk.
bool ExpandNameList(const char16_t* name, HRiff packed, u32 packedId, HRiff expanded, u32 expandedId) {
    CChunkPair c(packed, packedId, expanded, expandedId);
    // An empty chunk is no failure; nothing is put into the expanded one.
    if (!c.Size())
        return true;
    // The size is tested first, so the version is not read from a chunk shorter than four bytes.
    if (c.Size() < 4 || LoadLe32(c.Data()) != 1)
        return c.Fail(name, 0);
    // The version word is dropped: a packed chunk of 20 bytes gives 16 bytes of list.
    MdlPut(c.Out(), c.Data() + 4, c.Size() - 4);
    return true;
}

bool ExpandAux(const char16_t* name, HRiff packed, HRiff expanded) {
    CChunkPair c(packed, MODEL_CHUNK_PACKED_AUX, expanded, MODEL_CHUNK_AUX);
    if (!c.Size())
        return true;
    if (c.Size() < 4 || LoadLe32(c.Data()) != 1)
        return c.Fail(name, 0);
    // Unlike the name lists, this chunk keeps its version word and is copied whole.
    MdlPut(c.Out(), c.Data(), c.Size());
    return true;
}

bool ExpandCollisionRecords(const char16_t* name, HRiff packed, HRiff collision) {
    CChunkPair c(packed, MODEL_CHUNK_PACKED_COLLISION_RECORDS, collision, MODEL_CHUNK_COLLISION_RECORDS);
    if (c.Size() < 8)
        return true;  // absent: the readers treat the empty chunk as no records
    CMdlReader in(c.Data(), c.End());
    u32 version = in.U32();
    u32 count = in.U32();
    // The product is taken in 64 bits because count comes from the file: 0x10000000 records of 16
    // bytes would wrap to 0 in 32 bits and pass as an empty list.
    const u8* records = in.Take((u64)count * 16);
    if (version != 2 || !records)
        return c.Fail(name, 0);
    // Nothing is written until the version and the length have both passed. Bytes after the last
    // record are left out.
    MdlPutU32(c.Out(), version);
    MdlPutU32(c.Out(), count);
    MdlPut(c.Out(), records, (u64)count * 16);
    return true;
}

// Walks the solids only to check them and to find where the last one ends; the output is the same
// bytes, header included. A chunk of at most four bytes counts as absent, but one that is present
// must announce at least one solid.
bool ExpandCollisionSolids(const char16_t* name, HRiff packed, HRiff collision) {
    CChunkPair c(packed, MODEL_CHUNK_PACKED_COLLISION_SOLIDS, collision, MODEL_CHUNK_COLLISION_SOLIDS);
    if (c.Size() <= 4)
        return true;
    CMdlReader in(c.Data(), c.End());
    u32 version = in.U32();
    u32 count = in.U32();
    if (version != 1 || !count)
        return c.Fail(name, 0);
    // Testing the reader on each turn ends the walk at the first short solid, however large the
    // count in the file is.
    for (u32 i = 0; i < count && in.Ok(); ++i) {
        u32 kind = in.U32();
        u32 planes = in.U32();
        in.Take((u64)planes * 16);
        if (kind > 4)  // the collision reader knows kinds 0 to 4 only
            in.Fail();
    }
    if (!in.Ok())
        return c.Fail(name, 0);
    MdlPut(c.Out(), c.Data(), in.Pos() - c.Data());  // bytes after the last solid are dropped
    return true;
}

void WriteStream(u32 fileId, u32 stream, const void* data, u32 bytes) {
    HFile f = FileOpenFromArchive(nullptr, fileId, stream, FILE_OPEN_WRITE);
    if (!f)
        return;
    FileWrite(f, data, bytes);
    HandleClose(f);
}

// Chunks 4003 and 4010 whole to streams 1 and 12; false when 4003 is missing.
bool UnpackUiImages(u32 fileId, HRiff packed) {
    u32 bytes;
    const void* image = RiffChunkLockRead(packed, MODEL_CHUNK_UI_IMAGE, &bytes);
    if (!image)
        return false;
    // The image is written straight from the locked chunk, so the lock is held until the write is
    // done.
    WriteStream(fileId, MODEL_STREAM_UI_IMAGE, image, bytes);
    RiffChunkUnlockRead(packed, MODEL_CHUNK_UI_IMAGE);
    // The second image is optional; without it the result is still true.
    image = RiffChunkLockRead(packed, MODEL_CHUNK_UI_IMAGE_2, &bytes);
    if (image) {
        WriteStream(fileId, MODEL_STREAM_UI_IMAGE_2, image, bytes);
        RiffChunkUnlockRead(packed, MODEL_CHUNK_UI_IMAGE_2);
    }
    return true;
}

// Also runs when MdlBloat stopped early, with the later handles still null. The state is gone
// afterwards, so MdlBloat clears the caller's pointer next.
void FreeState(MdlBloatState* s) {
    HandleCloseSafe(s->expanded);
    HandleCloseSafe(s->expandedFile);
    HandleCloseSafe(s->collision);
    HandleCloseSafe(s->collisionFile);
    HandleCloseSafe(s->packed);
    delete s;
}

}  // namespace

// A name that stands for an archive file is shown as its number, padded to eight characters with
// the prefix: 0x1234 prints as 0x001234. A file number of 0 means an ordinary name, which is
// copied as it is.
void MdlPrintableName(const char16_t* name, char16_t* buffer, u32 chars) {
    u32 fileId = ExtractArchiveFileId(name);
    if (fileId)
        StrPrintf(buffer, chars, u"%#08x", fileId);
    else
        StrCopy(buffer, name, chars);
}

bool MdlBloatChunks(const char16_t* name, HRiff packed, HRiff expanded, HRiff collision) {
    bool ok = true;
    // Filled by the geometry step but stored much later, in the class flags chunk next to the
    // skeleton's, so the geometry and the skeleton must both be expanded before that chunk is
    // written.
    u32 geoClassFlags = 0;
    {
        // The inner block ends the pair, and with it both locks, before the next chunk is handled.
        CChunkPair c(packed, MODEL_CHUNK_PACKED_GEOMETRY, expanded, MODEL_CHUNK_GEOMETRY);
        if (!MdlExpandGeometry(c.Data(), c.End(), c.Out(), &geoClassFlags))
            ok = c.Fail(name, geoClassFlags);
    }
    static const u32 s_nameLists[][2] = {
        {MODEL_CHUNK_PACKED_TEXTURE_NAMES, MODEL_CHUNK_TEXTURE_NAMES},
        {MODEL_CHUNK_PACKED_SOUND_NAMES, MODEL_CHUNK_SOUND_NAMES},
        {MODEL_CHUNK_PACKED_GEOMETRY_NAMES, MODEL_CHUNK_GEOMETRY_NAMES},
        {MODEL_CHUNK_PACKED_SKELETON_NAMES_2, MODEL_CHUNK_SKELETON_NAMES_2},
    };
    // The &= keeps every list being expanded after one has failed; a short-circuiting && would
    // skip the rest.
    for (const auto& ids : s_nameLists)
        ok &= ExpandNameList(name, packed, ids[0], expanded, ids[1]);
    ok &= ExpandAux(name, packed, expanded);

    MdlSkeletonResult skel;
    {
        CChunkPair c(packed, MODEL_CHUNK_PACKED_SKELETON, expanded, MODEL_CHUNK_SKELETON);
        if (!MdlExpandSkeleton(c.Data(), c.End(), c.Out(), name, packed, &skel))
            ok = c.Fail(name, skel.classFlags);
    }
    // These values are used as the skeleton step left them, whether or not it reported a failure.
    // The chunk is a count followed by the names as 16-bit units, and it is written only when the
    // count is not 0.
    if (skel.combinedCount) {
        TArray<u8>* out = RiffChunkLockWrite(expanded, MODEL_CHUNK_COMBINED_ANIM_FILES);
        MdlPutU32(out, skel.combinedCount);
        for (char16_t ch : skel.combinedNames)
            MdlPutU16(out, ch);
        RiffChunkUnlockWrite(expanded, MODEL_CHUNK_COMBINED_ANIM_FILES);
    }

    // Written for every model, even when both sets of flags are 0: three 32-bit words, the leading
    // 1, the geometry's flags and the skeleton's.
    TArray<u8>* out = RiffChunkLockWrite(collision, MODEL_CHUNK_CLASS_FLAGS);
    MdlPutU32(out, 1);
    MdlPutU32(out, geoClassFlags);
    MdlPutU32(out, skel.classFlags);
    RiffChunkUnlockWrite(collision, MODEL_CHUNK_CLASS_FLAGS);

    ok &= ExpandCollisionRecords(name, packed, collision);
    if (skel.cylinderCount) {
        out = RiffChunkLockWrite(collision, MODEL_CHUNK_BOUNDING_CYLINDERS);
        MdlPutU32(out, 1);
        MdlPutU32(out, skel.cylinderCount);
        out->Append(skel.cylinders);
        RiffChunkUnlockWrite(collision, MODEL_CHUNK_BOUNDING_CYLINDERS);
    }
    ok &= ExpandCollisionSolids(name, packed, collision);
    return ok;
}

// The state itself tells how far the work has come: no expandedFile means nothing is open yet, and
// empty expandedBytes mean the chunk pass has not run. Without a state pointer everything happens
// in one call.
bool MdlBloat(u32 fileId, u32 byteCount, const void* bytes, MdlBloatState** statePointer) {
    MdlBloatState* s = statePointer ? *statePointer : nullptr;
    if (!s) {
        s = new MdlBloatState;
        if (statePointer)
            *statePointer = s;
    }
    // The second call skips this block, so it ignores byteCount and bytes; the packed container
    // opened by the first call serves the images.
    if (!s->expandedFile) {
        s->type = RiffGetType(byteCount, bytes);
        if (s->type != RIFF_TYPE_MODEL && s->type != RIFF_TYPE_MODEL_UI)
            goto cleanup;
        // Set before the chunk pass, which uses it in messages and hands it to the skeleton
        // expansion.
        FilePathFromId(fileId, s->path);
        // Without a state the caller's bytes outlive the call; with one they may not.
        s->packed = RiffOpen(statePointer ? 0u : RIFF_OPEN_NO_COPY, byteCount, bytes);
        if (!s->packed)
            goto cleanup;
        s->expandedFile = FileOpenFromArchive(nullptr, fileId, MODEL_STREAM_EXPANDED, FILE_OPEN_WRITE);
        if (!s->expandedFile) {
            LogMsg(2, "MdlBloat: stream %u of file %#x will not open", MODEL_STREAM_EXPANDED, fileId);
            goto cleanup;
        }
        s->expanded = RiffCreate(s->type);
        s->collisionFile = FileOpenFromArchive(nullptr, fileId, MODEL_STREAM_COLLISION, FILE_OPEN_WRITE);
        if (!s->collisionFile) {
            LogMsg(2, "MdlBloat: stream %u of file %#x will not open", MODEL_STREAM_COLLISION, fileId);
            goto cleanup;
        }
        s->collision = RiffCreate(RIFF_TYPE_MODEL);
    }
    if (!s->expandedBytes.Count()) {
        // A failure is only remembered here. Both containers are still saved and written, and a
        // second call returns the same result again.
        s->failed = !MdlBloatChunks(s->path, s->packed, s->expanded, s->collision);
        RiffSave(s->expanded, &s->expandedBytes);
        FileWrite(s->expandedFile, s->expandedBytes.Ptr(), s->expandedBytes.Count());
        if (s->collision && !s->collisionBytes.Count()) {
            RiffSave(s->collision, &s->collisionBytes);
            FileWrite(s->collisionFile, s->collisionBytes.Ptr(), s->collisionBytes.Count());
        }
        if (statePointer) {
            // Leaves without the cleanup, so the state stays with the caller, who must call once
            // more to have the images copied and the handles closed. Other models fall through and
            // are finished in this call.
            if (s->type == RIFF_TYPE_MODEL_UI)
                return !s->failed;
        } else if (s->type == RIFF_TYPE_MODEL_UI) {
            UnpackUiImages(fileId, s->packed);
        }
    } else if (s->type == RIFF_TYPE_MODEL_UI) {
        UnpackUiImages(fileId, s->packed);
    }
cleanup:
    // Read before FreeState deletes the state. Early exits arrive here with failed still false and
    // so return true.
    bool ok = !s->failed;
    FreeState(s);
    if (statePointer)
        *statePointer = nullptr;
    return ok;
}

bool IMdlDecompUnpackUiImpostor(u32 fileId) {
    HFile f = FileOpenFromArchive(nullptr, fileId, MODEL_STREAM_PACKED, FILE_OPEN_READ);
    if (!f)
        return false;
    u32 bytes = 0;
    const void* data = FileLock(f, &bytes);
    // A lock may succeed on zero bytes, so the data is unlocked here even though there is nothing
    // to read.
    if (!data || !bytes) {
        LogMsg(2, "IMdlDecompUnpackUiImpostor: unable to lock file %x", fileId);
        if (data)
            FileUnlock(f, data);
        HandleClose(f);
        return false;
    }
    bool ok = false;
    // The container is opened over the locked bytes without a copy, so it has to be closed before
    // they are unlocked.
    HRiff riff = RiffOpen(RIFF_OPEN_NO_COPY, bytes, data);
    if (riff) {
        ok = UnpackUiImages(fileId, riff);
        RiffClose(riff);
    }
    FileUnlock(f, data);
    HandleClose(f);
    return ok;
}

// The first byte holds six bits of magnitude, the sign in bit 6 and a continuation mark in bit 7.
// With previous 100, the bytes C5 02 mean minus (5 + 2 x 64) = -133, and the result wraps to
// 65503. On failure neither out nor the cursor is changed.
bool ExpandSignedDeltaVLEToWord(const u8** cursor, const u8* end, u16* out, u16 previous) {
    const u8* p = *cursor;
    // Shows in the log where parsing stopped: 0, 1 or 2 when the first, second or third byte is
    // absent, 3 when the third is too large.
    int level = 0;
    u32 mag = 0;
    bool negative = false;
    if (p >= end)
        goto error;
    mag = *p & 0x3F;
    negative = (*p & 0x40) != 0;
    if (*p++ & 0x80) {
        level = 1;
        if (p >= end)
            goto error;
        mag |= (u32)(*p & 0x7F) << 6;
        if (*p++ & 0x80) {
            level = 2;
            if (p >= end)
                goto error;
            level = 3;
            // Thirteen bits are already read, so only three remain; a larger byte would exceed 16
            // bits.
            if (*p > 7)
                goto error;
            mag |= (u32)*p++ << 13;
        }
    }
    *out = (u16)(negative ? previous - mag : previous + mag);
    *cursor = p;
    return true;
error:
    LogMsg(2, "ExpandSignedDeltaVLEToWord() parse error lvl(%d)", level);
    return false;
}

// Evenly spaced values cost one byte each. The bytes 4A 00 00 45 give 10, 20, 30 and 45: the last
// is predicted as 2 x 30 - 20 = 40, plus 5. Bit 6 set means add here, while in the signed decoder
// it means subtract. On failure the cursor stays put, but values already decoded remain in out.
bool ExpandUnsignedDeltaDeltaVLEToDword(u32* out, const u8** cursor, const u8* end, u32 count) {
    const u8* p = *cursor;
    u32 last1 = 0, last2 = 0;
    for (u32 i = 0; i < count; ++i) {
        if (p >= end)
            return false;
        u32 mag = *p & 0x3F;
        bool add = (*p & 0x40) != 0;
        bool more = (*p++ & 0x80) != 0;
        int level = 0;
        for (u32 shift = 6; more; shift += 7, ++level) {
            if (p >= end) {
                LogMsg(2, "ExpandUnsignedDeltaDeltaVLEToDword() parse error lvl(%d)", level);
                return false;
            }
            // The fifth byte has room for five bits, 27 to 31. Requiring it to be below 32 also
            // rules out a continuation mark.
            if (shift == 27) {
                if (*p >= 32) {
                    LogMsg(2, "ExpandUnsignedDeltaDeltaVLEToDword() parse error lvl(%d)", 4);
                    return false;
                }
                mag |= (u32)*p++ << 27;
                break;
            }
            mag |= (u32)(*p & 0x7F) << shift;
            more = (*p++ & 0x80) != 0;
        }
        u32 predicted = 2 * last1 - last2;
        u32 value = add ? predicted + mag : predicted - mag;
        // Values may repeat but not fall. After 20 and 30 the prediction is 40, so subtracting 10
        // is accepted and subtracting 11 is refused.
        if (value < last1) {
            LogMsg(2, "ExpandUnsignedDeltaDeltaVLEToDword() decomp error %u %u %u %u", value, last1, last2, mag);
            LogMsg(2, "ExpandUnsignedDeltaDeltaVLEToDword() parse error lvl(%d)", 5);
            return false;
        }
        out[i] = value;
        last2 = last1;
        last1 = value;
    }
    *cursor = p;
    return true;
}

// Scales the smaller of diameter and height by about 6.79 and holds the result between 3000 and
// 16000. Radius 300 and height 500 give 500 and so about 3394.
float ModelSkeletonDefaultImpostorDistance(float radius, float height) {
    float d = 2.0f * radius;
    if (height > d)
        d = height;
    d = d * 5.2083335f / 0.767327f;
    // Written as a negation so that a NaN also becomes 3000.
    if (!(d >= 3000.0f))
        d = 3000.0f;
    if (d > 16000.0f)
        d = 16000.0f;
    return d;
}
