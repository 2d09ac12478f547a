// The locations element: two lists of map positions, each with a direction and a value. The
// stored form is bloated into float records; the client keeps them for the map's lifetime.
#pragma once

#include "Base/Rtl/Array.h"
#include "Base/Rtl/Types.h"

constexpr u32 LOC_DATA_MAGIC = 0x090923f8;
constexpr u32 LOC_KINDS = 2;
constexpr u32 LOC_TAG_END = 255;

struct LocRecord {
    f32 x, y;
    f32 value;  // stored u16 x 65535/65536
    f32 angle;  // radians: stored byte x 2 pi / 256
};

struct CLocations;

CLocations* LocCreate();
// Bloated data; null when refused.
CLocations* LocImport(u32 dataBytes, const void* data);
void LocDestroy(CLocations* locations);
// Stored data into bloated data appended to out; false when refused.
bool LocBloat(u32 dataBytes, const void* data, TArray<u8>* out);
const LocRecord* LocGetList(const CLocations* locations, u32 kind, u32* count);
