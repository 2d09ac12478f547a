// The two small elements held in the map record itself: the map parameters (rect, flags,
// guid) and the mission (the load camera and the start points).
#include <cmath>
#include <numbers>

#include "Base/Rtl/Assert.h"
#include "Base/Rtl/ByteOrder.h"
#include "Base/Rtl/Cursor.h"
#include "Base/Rtl/Log.h"
#include "Base/Rtl/Str.h"
#include "Engine/Map/MapInt.h"
#include "Engine/Map/MapModules.h"

namespace {

// The bits are put together as an integer first, so the value doesn't depend on the machine's byte
// order, and then copied, since reading them through an f32 pointer would break the aliasing
// rules.
f32 LoadF32(const u8* p) {
    const u32 bits = LoadLe32(p);
    f32 v;
    static_assert(sizeof(v) == sizeof(bits));
    __builtin_memcpy(&v, &bits, sizeof(v));
    return v;
}

}  // namespace

// The name must not be empty: name + 1 would then start past its terminator. MapParamsLoad asserts
// this before it calls.
u32 MapParamsKey(const char16_t* name) {
    return (StrHashI(name + 1) * 2) ^ StrHashI(name);
}

void MapParamsSetDefault(const MapDims& dims, MapParams* params) {
    const u32 cx = (u32)(dims.x / MAP_CHUNK_DIMS), cy = (u32)(dims.y / MAP_CHUNK_DIMS);
    // The conversion above drops any fraction, so multiplying back shows whether the dimensions
    // are whole chunks.
    ASSERTMSG((f32)(cx * MAP_CHUNK_DIMS) == dims.x, "chunkDims.x * CHUNK_DIMS == dims.x");
    ASSERTMSG((f32)(cy * MAP_CHUNK_DIMS) == dims.y, "chunkDims.y * CHUNK_DIMS == dims.y");
    const f32 c = (f32)MAP_CHUNK_DIMS;
    // The map is centred on the origin in whole chunks, the odd one going to the positive side: 5
    // chunks run from -2 to +3.
    params->rect = {-c * (f32)(cx / 2), -c * (f32)(cy / 2), c * (f32)(cx - cx / 2), c * (f32)(cy - cy / 2)};
    params->flags = 3u << MAP_FLAG_LEVEL_SHIFT | MAP_FLAG_ALT_MATERIALS;
    for (u32& word : params->guid)
        word = 0;
    MapProcs().modelSetTextureSet(1);
}

// Every check that can return false comes before the first write, so refused data leaves params as
// it was.
bool MapParamsLoad(const char16_t* filename, u32 dataBytes, const void* data, MapParams* params) {
    // The lower bound lets the magic and the version byte be read before the full size is checked.
    if (dataBytes == 16 || dataBytes < 5 || !data)
        return false;
    const u8* p = (const u8*)data;
    if (LoadLe32(p) != MAP_PARAMS_MAGIC || p[4] != MAP_PARAMS_VERSION || dataBytes < MAP_PARAMS_BYTES)
        return false;
    MapRect rect{LoadF32(p + 5), LoadF32(p + 9), LoadF32(p + 13), LoadF32(p + 17)};
    // A rect that is not finite or is reversed reaches no element.
    if (!std::isfinite(rect.x0) || !std::isfinite(rect.y0) || !std::isfinite(rect.x1) ||
        !std::isfinite(rect.y1) || rect.x1 < rect.x0 || rect.y1 < rect.y0) {
        LogMsg(2, "Map parameters: invalid rect (%g, %g, %g, %g)", (double)rect.x0, (double)rect.y0,
               (double)rect.x1, (double)rect.y1);
        return false;
    }
    params->rect = rect;
    params->flags = LoadLe32(p + 21);
    for (u32 i = 0; i < 4; ++i)
        params->guid[i] = LoadLe32(p + 25 + 4 * i);
    const u32 level = MapParamsLevel(*params);
    if (level == 0) {
        // Level 0 is stored as level 1. The level's bits are all clear here, so an OR is enough.
        params->flags |= 1u << MAP_FLAG_LEVEL_SHIFT;
        MapProcs().modelSetTextureSet(0);
    } else if (level >= 3) {
        params->flags |= MAP_FLAG_ALT_MATERIALS;
    }
    ASSERTMSG(filename && filename[0], "filename[0]");
    const u32 key = MapParamsKey(filename);
    // Mixing in the file name gives the same data different guids under different names.
    for (u32& word : params->guid)
        word ^= key;
    return true;
}

void MapMissionSetDefault(MapMission* mission) {
    for (auto& list : mission->starts) {
        list.Clear();
        // Each list gets one start point at the origin, so none is empty by default.
        list.Add(MapStartPoint{0, 0, 0, 0});
    }
    mission->eye[0] = 0, mission->eye[1] = 0, mission->eye[2] = -7000;
    mission->target[0] = 0, mission->target[1] = 1, mission->target[2] = 0;
}

// Once the camera is read the result is true, even if the lists are missing or cut short. Start
// points are added to the lists as they stand; nothing here clears them.
bool MapMissionLoad(u32 dataBytes, const void* data, MapMission* mission) {
    if (!data || dataBytes < MAP_MISSION_CAMERA_END)
        return false;
    const u8* p = (const u8*)data;
    if (LoadLe32(p) != MAP_MISSION_MAGIC || p[4] != MAP_MISSION_VERSION)
        return false;
    for (u32 i = 0; i < 3; ++i) {
        mission->eye[i] = LoadF32(p + 5 + 4 * i);
        mission->target[i] = LoadF32(p + 17 + 4 * i);
    }
    const u8* cursor = p + MAP_MISSION_CAMERA_END;
    const u8* end = p + dataBytes;
    // A list cut short keeps the whole records that fit; the lists after it stay empty.
    for (u32 type = 0; type < 2; ++type) {
        const u8* countBytes = CursorTake(&cursor, end, 2);
        if (!countBytes)
            return true;
        const u32 count = LoadLe16(countBytes);
        for (u32 i = 0; i < count; ++i) {
            const u8* r = CursorTake(&cursor, end, 13);
            if (!r)
                return true;
            // A signed byte covers the circle: 127 is pi, -127 is -pi, and 64 is about 1.58.
            const f32 angle = (f32)(i8)r[8] * std::numbers::pi_v<f32> / 127.0f;
            // The coordinates are whole numbers here and go through i32 to keep their sign. A
            // record is 4 + 4 + 1 + 4 = 13 bytes.
            mission->starts[type].Add(
                MapStartPoint{(f32)(i32)LoadLe32(r), (f32)(i32)LoadLe32(r + 4), angle, LoadLe32(r + 9)});
        }
    }
    const u8* countBytes = CursorTake(&cursor, end, 2);
    if (!countBytes)
        return true;
    const u32 count = LoadLe16(countBytes);
    // Unlike the first two lists, this one is taken whole or not at all: a count of 3 needs 24
    // bytes left.
    if (count == 0 || (size_t)(end - cursor) < 8ull * count)
        return true;
    for (u32 i = 0; i < count; ++i, cursor += 8) {
        MapStartPoint entry{};
        const u32 a = LoadLe32(cursor), b = LoadLe32(cursor + 4);
        // These coordinates are already floats, so their bits are copied, not converted. The angle
        // and last field stay 0.
        __builtin_memcpy(&entry.x, &a, 4);
        __builtin_memcpy(&entry.y, &b, 4);
        mission->starts[2].Add(entry);
    }
    return true;
}
