// The water's and the shore's element data from outside. The first byte picks the reader (bit 0:
// 0 the shore, 1 the water) and in its other bits how many names of the dependency list come
// with it (the shore: bits 1 to 4, 0 to 15; the water: bits 1 to 6, 0 to 63, the fourth one empty
// when bit 7 is set); for the shore the second byte picks the map rect and the strip texture's
// size; the rest is the data. Every chain of a loaded shore is built into strips for the cells
// its box overlaps (at most 64 strips), each checked: no index past the vertices, no more
// vertices than u16 indices reach. Nothing may crash or assert.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "Engine/Map/MapWater.h"
#include "Engine/Map/Shore/ShrInt.h"

namespace {

constexpr char16_t FUZZ_NAMES[] = u"a\0b\0c\0d\0e\0f\0g\0h\0i\0j\0k\0l\0m\0n\0o\0";

// The first count names, NUL-separated and ending with an empty name.
std::u16string NameList(u32 count) {
    std::u16string list;
    const char16_t* n = FUZZ_NAMES;
    for (u32 i = 0; i < count && *n; ++i, n += 2)
        list.append(n, 2);
    list.push_back(0);
    return list;
}

// count names "n0", "n1", ...; with a hole, the fourth one empty (which ends the list there).
std::u16string WaterNames(u32 count, bool hole) {
    std::u16string list;
    for (u32 i = 0; i < count; ++i) {
        if (!(hole && i == 3))
            for (char c : std::to_string(i))
                list.push_back(c);
        list.push_back(0);
    }
    list.push_back(0);
    return list;
}

void LoadWater(const uint8_t* data, size_t size) {
    const std::u16string names = WaterNames(data[0] >> 1 & 63, (data[0] & 0x80) != 0);
    CMapWater* water = MapWaterLoad((u32)(size - 1), size > 1 ? data + 1 : nullptr, names.c_str());
    if (water->reflectQuality > 1 || (!water->noiseNames.empty() && water->noiseNames.size() != MAP_WATER_FRAMES))
        abort();
    for (const std::u16string& name : water->noiseNames)
        if (name.empty())
            abort();
    MapWaterDestroy(water);
}

void BuildStrips(const CShore& shore, u32 textureWidth, u32 textureHeight) {
    u32 budget = 64;
    std::vector<ShrVertex> vertices;
    std::vector<u16> indices;
    for (const ShrChain& chain : shore.chains) {
        // The cells the chain's box overlaps, within the map's grid.
        const f64 c0 = std::floor(((f64)chain.box[0] - shore.rect.x0) / SHORE_CELL_SIZE);
        const f64 r0 = std::floor(((f64)chain.box[1] - shore.rect.y0) / SHORE_CELL_SIZE);
        const f64 c1 = std::floor(((f64)chain.box[2] - shore.rect.x0) / SHORE_CELL_SIZE);
        const f64 r1 = std::floor(((f64)chain.box[3] - shore.rect.y0) / SHORE_CELL_SIZE);
        for (f64 r = std::max(r0, 0.0); r <= std::min(r1, (f64)shore.gridDims[1] - 1); ++r)
            for (f64 c = std::max(c0, 0.0); c <= std::min(c1, (f64)shore.gridDims[0] - 1); ++c) {
                if (!budget--)
                    return;
                const f32 x0 = shore.rect.x0 + SHORE_CELL_SIZE * (f32)c,
                          y0 = shore.rect.y0 + SHORE_CELL_SIZE * (f32)r;
                const ShrStripInput in{{x0, y0, x0 + SHORE_CELL_SIZE, y0 + SHORE_CELL_SIZE},
                                       chain.points.data(),
                                       (u32)chain.points.size(),
                                       chain.height,
                                       chain.closed,
                                       textureWidth,
                                       textureHeight,
                                       chain.alpha};
                bool limit = false;
                ShrBuildStrip(in, &vertices, &indices, &limit);
                if (vertices.size() > SHORE_MAX_VERTICES || indices.size() % 6)
                    abort();
                for (u16 i : indices)
                    if (i >= vertices.size())
                        abort();
            }
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1 || size > (1u << 20))
        return 0;
    if (data[0] & 1) {
        LoadWater(data, size);
        return 0;
    }
    if (size < 2)
        return 0;
    const std::u16string names = NameList(data[0] >> 1 & 15);
    const MapRect rects[4] = {{0, 0, 6144, 3072},
                              {-3072, -3072, 3072, 3072},
                              {-1000.5f, 200, 9000, 7000.25f},
                              {-1e9f, -1e9f, 1e9f, 1e9f}};
    const MapRect& rect = rects[data[1] & 3];
    const u32 textureWidth = 1u << (data[1] >> 2 & 7), textureHeight = 1u << (data[1] >> 5 & 7);
    CShore* shore = ShrImport(rect, (u32)(size - 2), size > 2 ? data + 2 : nullptr, names.c_str());
    if (!shore)
        return 0;
    BuildStrips(*shore, textureWidth, textureHeight);
    // The light from the data's last bytes: the sun may stand below the horizon.
    const f32 dz = (f32)data[size - 1] / 127.5f - 1;
    const f32 direction[3] = {0, std::sqrt(std::max(0.0f, 1 - dz * dz)), dz};
    const u8 light[3] = {data[size - 1], data[size / 2], 255}, ambient[3] = {data[size / 3], 0, 255};
    ShrSetLighting(shore, direction, light, 2, ambient, 1.5f);
    ShrDestroy(shore);
    return 0;
}
