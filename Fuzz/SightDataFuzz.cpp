// The line-of-sight element's Bloated data from outside (a map file on disk). The first byte
// picks the map rect and the thickness of the queries; the rest is the data. A loaded element
// answers segments across the rect, thin and thick, with every mask, after keyed placements
// change state. Nothing may crash, assert or read outside the data.
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "Engine/Map/Sight/Sight.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1 || size > (1u << 20))
        return 0;
    const MapRect rects[2] = {{-3072, -3072, 3072, 3072}, {0, 0, 100, 100}};
    const MapRect& rect = rects[data[0] & 1];
    const f32 radius = (f32)(data[0] >> 1) * 0.5f;
    // A copy of exactly the data, so that the sanitizer sees a read past it.
    const std::vector<uint8_t> bytes(data + 1, data + size);
    StSight* sight = StLoad(rect, (u32)bytes.size(), bytes.empty() ? nullptr : bytes.data());
    if (!sight)
        return 0;
    for (i32 key = -1; key < 64; ++key)
        StSetPlacementState(sight, key, (u32)(key & 3));
    const u32 masks[4] = {0, 0x4, 0x8, 0xF};
    for (u32 i = 0; i < 64; ++i) {
        const f32 u = (f32)(i % 8) / 7, v = (f32)(i / 8) / 7;
        const f32 p0[3] = {rect.x0 + (rect.x1 - rect.x0) * u, rect.y0, -100 + 3 * (f32)i};
        const f32 p1[3] = {rect.x1 - (rect.x1 - rect.x0) * v, rect.y1, 100 - 3 * (f32)i};
        f32 t = 2;
        const bool blocked = StQuerySegment(sight, p0, p1, masks[i % 4], &t, i % 2 ? radius : 0);
        if (blocked && !(t >= 0 && t < 1))
            abort();
    }
    StDestroy(sight);
    return 0;
}
