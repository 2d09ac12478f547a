/*
 * Converts the stored locations data into float records and reads those records into lists.
 * LocBloat walks the stored chunks, widens each record and appends the result to the caller's
 * array; LocImport takes that result and builds the object that LocGetList reads. Both demand the
 * same header and an end tag, and both reject the whole input on the first bad chunk. The caller
 * owns the imported object and frees it with LocDestroy.
 */
#include "Engine/Map/Locations/Loc.h"

#include "Base/Rtl/Assert.h"
#include "Base/Rtl/ByteOrder.h"
#include "Base/Rtl/Cursor.h"
#include "Engine/Map/MapFile.h"

namespace {

constexpr u32 LOC_HEADER_BYTES = 8;
// Two 4-byte floats, the angle byte and the 2-byte value; the bloated record is four floats.
constexpr u32 LOC_STORED_RECORD = 11;
constexpr u32 LOC_BLOATED_RECORD = 16;
constexpr f32 LOC_VALUE_SCALE = 0.99998474f;   // 65535 / 65536
constexpr f32 LOC_ANGLE_SCALE = 0.024543693f;  // 2 pi / 256

void StoreF32(u8* p, f32 v) {
    u32 bits;
    __builtin_memcpy(&bits, &v, 4);
    StoreLe32(p, bits);
}

bool HeaderOk(u32 dataBytes, const u8* p) {
    return p && dataBytes >= LOC_HEADER_BYTES && LoadLe32(p) == LOC_DATA_MAGIC && LoadLe32(p + 4) == 0;
}

}  // namespace

struct CLocations {
    TArray<LocRecord> lists[LOC_KINDS]{TArray<LocRecord>(16), TArray<LocRecord>(16)};
};

CLocations* LocCreate() {
    return new CLocations;
}

void LocDestroy(CLocations* locations) {
    ASSERTMSG(locations, "locations");
    delete locations;
}

bool LocBloat(u32 dataBytes, const void* data, TArray<u8>* out) {
    const u8* p = (const u8*)data;
    if (!HeaderOk(dataBytes, p))
        return false;
    const u32 start = out->Count();
    // Drops only what this call appended, so the caller's earlier bytes survive a refusal.
    auto fail = [&] {
        out->Truncate(start);
        return false;
    };
    out->Add(p, LOC_HEADER_BYTES);
    const u8* cursor = p + LOC_HEADER_BYTES;
    const u8* end = p + dataBytes;
    for (;;) {
        u32 tag = 0;
        if (!MsChunkReadAny(MAP_STAGE_STRIP, &cursor, end, &tag, nullptr))
            return fail();
        if (tag >= LOC_KINDS && tag != LOC_TAG_END)
            return fail();
        // The chunk's length is not known yet: 0 is written and MsChunkEnd fills it in through
        // lengthPos.
        u32 lengthPos = 0;
        MsChunkWrite(MAP_STAGE_BLOAT, tag, 0, &lengthPos, out);
        if (tag == LOC_TAG_END)
            return true;
        const u8* countBytes = CursorTake(&cursor, end, 2);
        if (!countBytes)
            return fail();
        const u32 count = LoadLe16(countBytes);
        out->Add(countBytes, 2);
        for (u32 i = 0; i < count; ++i) {
            const u8* r = CursorTake(&cursor, end, LOC_STORED_RECORD);
            if (!r)
                return fail();
            u8* w = ByteArrayAppend(out, LOC_BLOATED_RECORD);
            StoreF32(w, LoadLeF32(r));
            StoreF32(w + 4, LoadLeF32(r + 4));
            // Value and angle swap places: stored as angle then value, written as value then
            // angle. An angle byte of 64 becomes about 1.5708, a quarter turn.
            StoreF32(w + 8, (f32)LoadLe16(r + 9) * LOC_VALUE_SCALE);
            StoreF32(w + 12, (f32)r[8] * LOC_ANGLE_SCALE);
        }
        MsChunkEnd(MAP_STAGE_BLOAT, lengthPos, out);
    }
}

CLocations* LocImport(u32 dataBytes, const void* data) {
    const u8* p = (const u8*)data;
    if (!HeaderOk(dataBytes, p))
        return nullptr;
    CLocations* loc = new CLocations;
    const u8* cursor = p + LOC_HEADER_BYTES;
    const u8* end = p + dataBytes;
    for (;;) {
        u32 tag = 0, length = 0;
        // Every break leads to the clean-up below the loop, so a half-filled object is never
        // returned.
        if (!MsChunkReadAny(MAP_STAGE_BLOAT, &cursor, end, &tag, &length) ||
            (tag >= LOC_KINDS && tag != LOC_TAG_END))
            break;
        if (tag == LOC_TAG_END)
            return loc;
        const u8* section = cursor;
        const u8* sectionEnd = cursor + length;
        // Moves on by the chunk's length, so bytes after its last record are skipped.
        cursor = sectionEnd;
        const u8* countBytes = CursorTake(&section, sectionEnd, 2);
        if (!countBytes)
            break;
        const u32 count = LoadLe16(countBytes);
        const u8* records = CursorTake(&section, sectionEnd, (size_t)count * LOC_BLOATED_RECORD);
        if (!records)
            break;
        TArray<LocRecord>& list = loc->lists[tag];
        for (u32 i = 0; i < count; ++i, records += LOC_BLOATED_RECORD)
            list.Add(LocRecord{LoadLeF32(records), LoadLeF32(records + 4), LoadLeF32(records + 8),
                               LoadLeF32(records + 12)});
        list.Compact();
    }
    LocDestroy(loc);
    return nullptr;
}

const LocRecord* LocGetList(const CLocations* locations, u32 kind, u32* count) {
    ASSERTMSG(kind < LOC_KINDS, "kind < LOC_KINDS");
    *count = locations->lists[kind].Count();
    // The pointer belongs to the locations object and must not outlive it.
    return locations->lists[kind].Ptr();
}
