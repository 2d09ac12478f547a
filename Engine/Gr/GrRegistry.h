// The graphics core's three registries of interchangeable operations: cloth vertex writers,
// vertex-format converters and glyph converters. Each is one table, filled in a fixed order the
// first time it is used. A lookup finds the first entry registered under the whole key. The
// operations themselves belong to the cloth, vertex-format and font modules; an entry records
// its key and its place in the registration order.
#pragma once

#include "Base/Rtl/Hash.h"
#include "Base/Rtl/Types.h"
#include "Engine/Gr/GrFvf.h"

struct GrRegEntry {
    u32 key[3];
    u32 order;  // 1-based registration order within its registry
    CHashLink link;
};

enum : u32 {
    GR_CLOTH_FRONT = 0,
    GR_CLOTH_BACK = 1,
};

// Cloth vertex writers by texture-coordinate set count (1..4) and side.
const GrRegEntry* GrClothFindWriter(u32 setCount, u32 side);
// Vertex-format converters by destination format, source format and transform flag.
const GrRegEntry* GrFvfFindConverter(u32 destFvf, u32 sourceFvf, u32 transform);
// Glyph converters by destination bytes per pixel (1, 2 or 4) and effect bits.
const GrRegEntry* FntFindConverter(u32 bytesPerPixel, u32 effects);

// The hashes of the three keys.
u32 GrClothWriterHash(u32 setCount, u32 side);
u32 GrFvfConverterHash(u32 destFvf, u32 sourceFvf, u32 transform);
u32 FntConverterHash(u32 bytesPerPixel, u32 effects);

// Checks a converter's key as its registration does: dropping the group index of a grouped
// source requires the transform.
void GrFvfCheckConverterKey(u32 destFvf, u32 sourceFvf, u32 transform);
