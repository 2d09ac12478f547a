/*
 * Opening walks the given bytes once and indexes every non-empty chunk by id as a pointer into
 * them; saving writes the indexed chunks back behind a new header. Opened and created containers
 * share one chunk record, whose data pointer leads either into the opened bytes or into the
 * chunk's own write buffer. Each change to a chunk also adjusts a running total, so that saving
 * can size its output in one step. The locks are a count and a flag checked by asserts; they make
 * no thread wait.
 */
#include "Base/Services/Riff.h"

#include <cstring>
#include <new>

#include "Base/Rtl/Assert.h"
#include "Base/Rtl/ByteOrder.h"
#include "Base/Rtl/Hash.h"
#include "Base/Rtl/Log.h"
#include "Base/Rtl/Mem.h"

namespace {

constexpr u32 CHUNK_FLAG_WRITE_LOCK = 0x1;

struct RiffChunk {
    u32 id;  // first: the key of the chunk table
    CHashLink link;
    u32 flags = 0;
    u32 readLock = 0;
    const u8* data = nullptr;
    u32 bytes = 0;
    TArray<u8> writeBuf{256};
};

struct CRiff : CHandleObject {
    u32 type = RIFF_TYPE_INVALID;
    u32 flags = 0;
    // Starts at the 5 header bytes; each non-empty chunk adds 8 for its header plus its data, so a
    // single chunk of 10 bytes gives 23.
    u32 bytes = RIFF_HEADER_BYTES;  // serialised size
    u8* ownData = nullptr;          // the copy of the opened bytes
    THashTable<RiffChunk> chunks{LINK_OFFSET(RiffChunk, link)};

    // Each record is unlinked before it is deleted, so the table never holds a freed one. ownData
    // stays null for created containers and for RIFF_OPEN_NO_COPY.
    ~CRiff() override {
        while (RiffChunk* chunk = chunks.Head()) {
            chunks.Unlink(chunk);
            delete chunk;
        }
        if (ownData)
            MemFree(ownData);
    }
};

constexpr u32 RIFF_ACCESS_KEY = 0;

inline CRiff* Get(HRiff riff) {
    CRiff* obj = HandleLookupAs<CRiff>(riff, RIFF_ACCESS_KEY);
    ASSERT(obj);
    return obj;
}

HRiff NewHandle(CRiff* riff) {
    return HandleCreateAs<HRiff>(riff, "HRiff", RIFF_ACCESS_KEY);
}

RiffChunk* Find(CRiff* riff, u32 id) {
    return riff->chunks.FindU32(id);
}

// The caller has already found the id absent. The id is stored before Add because it is the
// table's key.
RiffChunk* AddChunk(CRiff* riff, u32 id) {
    RiffChunk* chunk = new RiffChunk;
    chunk->id = id;
    riff->chunks.Add(chunk, HashU32(&id));
    return chunk;
}

}  // namespace

u32 RiffGetType(u32 dataBytes, const void* data) {
    ASSERT(data);
    const u8* p = static_cast<const u8*>(data);
    if (dataBytes < RIFF_HEADER_BYTES || LoadLe32(p) != RIFF_SIGNATURE || p[4] >= RIFF_TYPES)
        return RIFF_TYPE_INVALID;
    return p[4];
}

HRiff RiffOpen(u32 flags, u32 dataBytes, const void* data) {
    if (!dataBytes || !data) {
        LogMsg(2, "Riff: No data to open");
        return nullptr;
    }
    // The header comes from a file: a wrong signature or type is refused, not asserted.
    const u8* src = static_cast<const u8*>(data);
    // The length is tested first, so the signature and type are not read from fewer than 5 bytes.
    if (dataBytes < RIFF_HEADER_BYTES || LoadLe32(src) != RIFF_SIGNATURE) {
        LogMsg(2, "Riff: Bad signature");
        return nullptr;
    }
    if (src[4] >= RIFF_TYPES) {
        LogMsg(2, "Riff: Bad type %u", src[4]);
        return nullptr;
    }

    CRiff* riff = new CRiff;
    riff->flags = flags;
    riff->type = src[4];
    if (!(flags & RIFF_OPEN_NO_COPY)) {
        riff->ownData = static_cast<u8*>(MemAllocCopy(src, dataBytes, 0, __FILE__, __LINE__));
        // The walk below then records addresses inside the copy, which live as long as the
        // container.
        src = riff->ownData;
    }

    // 64-bit, so that a huge byte count cannot wrap the bounds check: a count of 0xFFFFFFFF at
    // position 5 ends at 0x10000000C and stops the walk.
    u64 pos = RIFF_HEADER_BYTES;
    while (pos + sizeof(ChunkHdr) <= dataBytes) {
        u32 id = LoadLe32(src + pos);
        u32 bytes = LoadLe32(src + pos + 4);
        if (pos + sizeof(ChunkHdr) + bytes > dataBytes)
            break;  // a chunk cut short ends the walk
        const u8* chunkData = src + pos + sizeof(ChunkHdr);
        pos += sizeof(ChunkHdr) + u64(bytes);
        // The position has already moved on, so the walk continues. An earlier chunk with this id
        // stays in place.
        if (!bytes) {
            LogMsg(1, "Riff: Discarding zero byte chunk %u", id);
            continue;
        }
        // The new size goes in first and a replaced one comes out after: 10 bytes and then 4 under
        // one id take the total from 5 to 23, 35 and finally 17.
        riff->bytes += u32(sizeof(ChunkHdr)) + bytes;
        RiffChunk* chunk = Find(riff, id);
        if (chunk)
            riff->bytes -=
                u32(sizeof(ChunkHdr)) + chunk->bytes;  // the later chunk of an id replaces the earlier
        else
            chunk = AddChunk(riff, id);
        chunk->data = chunkData;
        chunk->bytes = bytes;
    }
    return NewHandle(riff);
}

HRiff RiffCreate(u32 type) {
    ASSERT(type != RIFF_TYPE_INVALID && type < RIFF_TYPES);
    CRiff* riff = new CRiff;
    riff->type = type;
    riff->flags = RIFF_CREATE_WRITE;
    return NewHandle(riff);
}

void RiffClose(HRiff riff) {
    Get(riff);
    HandleClose(riff);
}

u32 RiffGetTypeOf(HRiff riff) {
    return Get(riff)->type;
}

// A null result takes no lock and must not be unlocked; each non-null one needs its own
// RiffChunkUnlockRead.
const void* RiffChunkLockRead(HRiff handle, u32 id, u32* bytes) {
    CRiff* riff = Get(handle);
    ASSERT(bytes);
    *bytes = 0;
    RiffChunk* chunk = Find(riff, id);
    if (!chunk)
        return nullptr;
    ASSERT(!(chunk->flags & CHUNK_FLAG_WRITE_LOCK));
    if (!chunk->bytes)
        return nullptr;
    ++chunk->readLock;
    *bytes = chunk->bytes;
    return chunk->data;
}

void RiffChunkUnlockRead(HRiff handle, u32 id) {
    RiffChunk* chunk = Find(Get(handle), id);
    ASSERT(chunk);
    ASSERT(chunk->readLock);
    --chunk->readLock;
}

// Takes the chunk's old size out of the total at once; RiffChunkUnlockWrite adds the new one.
// Opened bytes are not modified, as the new content goes to the write buffer.
TArray<u8>* RiffChunkLockWrite(HRiff handle, u32 id) {
    CRiff* riff = Get(handle);
    ASSERT(riff->flags & (RIFF_CREATE_WRITE | RIFF_CREATE_APPEND));
    RiffChunk* chunk = Find(riff, id);
    if (chunk) {
        ASSERT(!(riff->flags & RIFF_CREATE_APPEND));
        ASSERT(!(chunk->flags & CHUNK_FLAG_WRITE_LOCK));
        ASSERT(!chunk->readLock);
        if (chunk->bytes) {
            // Strictly greater, because the container's own header remains in the total.
            ASSERT(riff->bytes > chunk->bytes + sizeof(ChunkHdr));
            riff->bytes -= chunk->bytes + u32(sizeof(ChunkHdr));
        }
        // Until the unlock the chunk counts as empty, so a RiffSave in between skips it and still
        // matches the total.
        chunk->data = nullptr;
        chunk->bytes = 0;
    } else {
        chunk = AddChunk(riff, id);
    }
    chunk->flags |= CHUNK_FLAG_WRITE_LOCK;
    chunk->writeBuf.SetCount(0);
    return &chunk->writeBuf;
}

void RiffChunkUnlockWrite(HRiff handle, u32 id) {
    CRiff* riff = Get(handle);
    RiffChunk* chunk = Find(riff, id);
    ASSERT(chunk);
    ASSERT(chunk->flags & CHUNK_FLAG_WRITE_LOCK);
    chunk->flags &= ~CHUNK_FLAG_WRITE_LOCK;
    // The address is taken only now because filling the buffer may have moved it.
    chunk->data = chunk->writeBuf.Ptr();
    chunk->bytes = chunk->writeBuf.Count();
    if (chunk->bytes)
        riff->bytes += chunk->bytes + u32(sizeof(ChunkHdr));
}

void RiffSave(HRiff handle, TArray<u8>* out) {
    CRiff* riff = Get(handle);
    ASSERT(out);
    u32 start = out->Count();
    out->SetCount(start + riff->bytes);
    // Pointers are formed after SetCount, which may move the array; content before start is kept.
    u8* ptr = out->Ptr() + start;
    u8* const term = out->Ptr() + out->Count();
    StoreLe32(ptr, RIFF_SIGNATURE);
    ptr[4] = u8(riff->type);
    ptr += RIFF_HEADER_BYTES;
    for (RiffChunk* chunk = riff->chunks.Head(); chunk; chunk = riff->chunks.Next(chunk)) {
        if (!chunk->bytes)
            continue;
        u8* chunkTerm = ptr + sizeof(ChunkHdr) + chunk->bytes;
        ASSERT(chunkTerm <= term);
        StoreLe32(ptr, chunk->id);
        StoreLe32(ptr + 4, chunk->bytes);
        std::memcpy(ptr + sizeof(ChunkHdr), chunk->data, chunk->bytes);
        ptr = chunkTerm;
    }
    // Holds only if every lock and replacement kept the total exact.
    ASSERT(ptr == term);
}

// On null the cursor stays where it was: the bytes "ab", NUL, "c" give "ab", then null, since "c"
// has no terminator.
const char* StrListNextA(const char** cursor, const void* end) {
    ASSERT(cursor);
    const char* s = *cursor;
    const char* stop = static_cast<const char*>(end);
    for (const char* p = s; p < stop; ++p) {
        if (!*p) {
            *cursor = p + 1;
            return s;
        }
    }
    return nullptr;
}

const char16_t* StrListNext(const char16_t** cursor, const void* end) {
    ASSERT(cursor);
    const char16_t* s = *cursor;
    const u8* stop = static_cast<const u8*>(end);
    // Needs both bytes of a character before the end, so an odd last byte is never read.
    for (const char16_t* p = s; reinterpret_cast<const u8*>(p + 1) <= stop; ++p) {
        char16_t c;
        // Copied bytewise because chunks follow a 5-byte header without padding and may start at
        // odd addresses.
        std::memcpy(&c, p, sizeof(c));
        if (!c) {
            *cursor = p + 1;
            return s;
        }
    }
    return nullptr;
}
