// The light element's point lights and the visibility data.
#include "Engine/Map/MapLight.h"

#include <cmath>

#include "Base/Rtl/Assert.h"
#include "Base/Rtl/ByteOrder.h"
#include "Base/Rtl/Cursor.h"
#include "Base/Rtl/Log.h"
#include "Engine/Map/MapInt.h"
#include "Engine/Map/MapModules.h"

namespace {

// A record's intensity byte maps linearly to byte * 0.234375 - 30, so 0 gives -30, 128 gives
// exactly 0 and 255 gives 29.765625.
constexpr f32 LIGHT_INTENSITY_STEP = 0.234375f;
constexpr f32 LIGHT_INTENSITY_BASE = 30.0f;
constexpr u32 VISDATA_HEADER_BYTES = 16;
constexpr f64 VISDATA_CHUNK_DIMS = 3072.0;

f32 LoadF32(const u8* p) {
    const u32 bits = LoadLe32(p);
    f32 v;
    __builtin_memcpy(&v, &bits, 4);
    return v;
}

}  // namespace

struct CMapLight {
    TArray<MapLightDef> defs{9};
    TArray<HGrLight> lights{64};
};

CMapLight* LightCreate() {
    return new CMapLight;
}

// The header, the 16-bit count and the whole record block are checked before the first Add, so a
// false return leaves the element unchanged. A further successful import appends to what is there.
bool LightImport(CMapLight* light, u32 dataBytes, const void* data) {
    const u8* p = (const u8*)data;
    if (!p || dataBytes < 5 || LoadLe32(p) != LIGHT_DATA_MAGIC || p[4] != LIGHT_DATA_VERSION)
        return false;
    const u8* cursor = p + 5;
    const u8* end = p + dataBytes;
    const u8* countBytes = CursorTake(&cursor, end, 2);
    if (!countBytes)
        return false;
    const u32 count = LoadLe16(countBytes);
    const u8* records = CursorTake(&cursor, end, (size_t)count * LIGHT_RECORD_BYTES);
    if (!records)
        return false;
    const MapModuleProcs& gr = MapProcs();
    for (u32 i = 0; i < count; ++i, records += LIGHT_RECORD_BYTES) {
        MapLightDef def{};
        for (u32 k = 0; k < 3; ++k)
            def.position[k] = (f32)(i32)LoadLe32(records + 4 * k);
        def.nearRange = (f32)LoadLe32(records + 12);
        def.farRange = (f32)LoadLe32(records + 16);
        def.color[0] = records[20], def.color[1] = records[21], def.color[2] = records[22];
        def.intensity = (f32)records[23] * LIGHT_INTENSITY_STEP - LIGHT_INTENSITY_BASE;
        light->defs.Add(def);
        HGrLight handle = gr.lightCreateGlobal(LIGHT_TYPE_OMNI, def.color, def.intensity);
        // A null handle is stored too, which keeps lights[i] paired with defs[i]; LightDestroy
        // skips the nulls.
        light->lights.Add(handle);
        if (!handle)
            continue;
        gr.lightSetColor(handle, def.color, def.intensity);
        gr.lightSetPosition(handle, GrVec3{def.position[0], def.position[1], def.position[2]}, false);
        gr.lightSetRange(handle, def.nearRange, def.farRange);
    }
    return true;
}

void LightDestroy(CMapLight* light) {
    ASSERTMSG(light, "light");
    for (HGrLight handle : light->lights)
        if (handle)
            MapProcs().graphicsClose(handle);
    delete light;
}

const MapLightDef* LightGetDefs(const CMapLight* light, u32* count) {
    *count = light->defs.Count();
    return light->defs.Ptr();
}

// ---- Visibility data --------------------------------------------------------------------------

struct CVisData {
    u32 cx = 0, cy = 0;
    TArray<u8> bytes;
};

CVisData* VisDataImport(const MapRect& rect, u32 dataBytes, const void* data) {
    const u8* p = (const u8*)data;
    if (!p || dataBytes < VISDATA_HEADER_BYTES || LoadLe32(p) != VISDATA_MAGIC || LoadLe32(p + 4) != 0)
        return nullptr;
    const u32 b = LoadLe32(p + 12);
    // The sum is taken in 64 bits, since a b near the 32-bit limit would wrap and pass the test.
    if ((u64)dataBytes < (u64)VISDATA_HEADER_BYTES + b)
        return nullptr;
    MapVisSetMargin(LoadF32(p + 8));
    // The chunk table (4 cx cy bytes) must fit in the data; counted in 64 bits.
    const f64 w = std::ceil(((f64)rect.x1 - rect.x0) / VISDATA_CHUNK_DIMS);
    // Rounding up gives a partly covered edge chunk its own table entry: a rect of 7000 by 3072
    // makes 3 columns and 1 row, 12 table bytes.
    const f64 h = std::ceil(((f64)rect.y1 - rect.y0) / VISDATA_CHUNK_DIMS);
    // The negated form also refuses a NaN, which fails each of these comparisons.
    if (!(w >= 0 && h >= 0 && w * h * 4 <= (f64)b)) {
        LogMsg(2, "Map visibility data: the chunk table does not fit (%u bytes)", b);
        return nullptr;
    }
    CVisData* vis = new CVisData;
    vis->cx = (u32)w, vis->cy = (u32)h;
    TArrayAssignBytes(&vis->bytes, p + VISDATA_HEADER_BYTES, b);
    return vis;
}

void VisDataFree(CVisData* visData) {
    delete visData;
}

void VisDataApply(const CVisData* visData, u32 chunkColumn, u32 chunkRow, f32 tops[VISDATA_CHUNK_CELLS]) {
    if (!visData || chunkColumn >= visData->cx || chunkRow >= visData->cy)
        return;
    const u8* base = visData->bytes.Ptr();
    const u32 b = visData->bytes.Count();
    // Offsets count from the end of the header, because bytes holds only what follows it. With cx
    // 4, column 1 of row 2 is entry 9, at byte 36. An entry of -1 marks a chunk without a record.
    const i32 offset = (i32)LoadLe32(base + 4 * ((u64)chunkColumn + (u64)visData->cx * chunkRow));
    if (offset == -1)
        return;
    // The record is checked whole before any cell changes.
    if (offset < 0 || (u64)offset + 8 > b)
        return;
    const f32 height = LoadF32(base + offset), scale = LoadF32(base + offset + 4);
    u8 codes[VISDATA_CHUNK_CELLS];
    u32 cells = 0;
    u32 at = (u32)offset + 8;
    i32 previous = -1;
    // Two equal codes in a row are followed by a count of further copies: bytes 5 5 3 7 decode to
    // five 5s and one 7. The count must be present even when the pair fills the last cell.
    while (cells < VISDATA_CHUNK_CELLS) {
        if (at >= b)
            return;  // codes end early
        const u8 d = base[at++];
        codes[cells++] = d;
        if ((i32)d == previous) {
            if (at >= b)
                return;
            const u32 k = base[at++];
            if (cells + k > VISDATA_CHUNK_CELLS)
                return;  // a run past the chunk
            for (u32 i = 0; i < k; ++i)
                codes[cells++] = d;
            // After a run the next byte starts afresh, so a code equal to the run's is read as a
            // single code, not as a pair.
            previous = -1;
        } else {
            previous = d;
        }
    }
    // Code 0 leaves its cell alone. With height -100 and scale -2, code 5 gives -110, which
    // replaces a top of -90 but not one of -120.
    for (u32 i = 0; i < VISDATA_CHUNK_CELLS; ++i) {
        if (!codes[i])
            continue;
        const f32 top = height + (f32)codes[i] * scale;
        if (top < tops[i])
            tops[i] = top;
    }
}
