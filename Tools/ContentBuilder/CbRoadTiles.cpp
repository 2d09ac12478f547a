#include "Tools/ContentBuilder/CbRoadTiles.h"

#include <cmath>

#include "Base/Rtl/File.h"
#include "Engine/Gr/Img/ImgAtex.h"
#include "Tools/ContentBuilder/CbTextures.h"

namespace {

constexpr u32 SIDE = 256;

// Red, green, blue of each tile's ground.
constexpr double COLOURS[CB_ROAD_TILE_COUNT][3] = {
    {70, 118, 42},    // grass
    {138, 132, 70},   // dry grass
    {112, 84, 56},    // earth
    {118, 116, 110},  // rock
    {190, 168, 120},  // sand
};

// Value noise in 0..1 over a lattice of `scale` texels, wrapping at the tile's side so that the
// tile repeats without a seam.
double Noise(u32 x, u32 y, u32 scale, u32 seed) {
    const u32 cells = SIDE / scale;
    const u32 ix = x / scale, iy = y / scale;
    const double fx = (double)(x % scale) / scale, fy = (double)(y % scale) / scale;
    auto h = [&](u32 a, u32 b) {
        return (CbTextureHash((a % cells) * 73856093u ^ (b % cells) * 19349663u ^ seed) & 0xFFFF) / 65535.0;
    };
    const double top = h(ix, iy) * (1 - fx) + h(ix + 1, iy) * fx;
    const double bottom = h(ix, iy + 1) * (1 - fx) + h(ix + 1, iy + 1) * fx;
    return top * (1 - fy) + bottom * fy;
}

u32 Channel(double v) {
    return v < 0 ? 0 : v > 255 ? 255 : (u32)(v + 0.5);
}

// How much of the tile lies over lower ones at a texel of quadrant q (u, v across it from its
// top-left, 0..1): a cell takes its upper layers' pieces from the quadrants, plain or turned
// half a turn, so each quadrant holds one shape of cover: 0 its bottom edge (a cell's bottom or,
// turned, top corners), 1 its top-right corner (a cell's top-right or, turned, bottom-left
// corner), 2 its left edge (left or right corners), 3 its bottom-right corner (bottom-right or
// top-left). The edge of the cover is ragged with noise.
double Cover(u32 q, double u, double v, double noise) {
    double d;  // 0 at the covered edge or corner, 1 across the quadrant
    switch (q) {
        case 0:
            d = 1 - v;
            break;
        case 1:
            d = std::sqrt((1 - u) * (1 - u) + v * v);
            break;
        case 2:
            d = u;
            break;
        default:
            d = std::sqrt((1 - u) * (1 - u) + (1 - v) * (1 - v));
            break;
    }
    const double a = (0.8 - d + 0.35 * (noise - 0.5)) / 0.4;
    return a < 0 ? 0 : a > 1 ? 1 : a;
}

}  // namespace

std::vector<u32> CbRoadTilePicture(u32 tile) {
    std::vector<u32> px((size_t)SIDE * SIDE);
    const double* c = COLOURS[tile % CB_ROAD_TILE_COUNT];
    const u32 seed = 0x7A11 + tile * 101, half = SIDE / 2;
    for (u32 y = 0; y < SIDE; ++y)
        for (u32 x = 0; x < SIDE; ++x) {
            const double n =
                0.5 * Noise(x, y, 32, seed) + 0.3 * Noise(x, y, 8, seed + 1) + 0.2 * Noise(x, y, 2, seed + 2);
            const double shade = 0.7 + 0.6 * n;
            const u32 q = (x / half) | (y / half) << 1;
            const double u = (x % half + 0.5) / half, v = (y % half + 0.5) / half;
            const double cover = Cover(q, u, v, Noise(x, y, 16, seed + 3));
            px[(size_t)y * SIDE + x] = Channel(255 * cover) << 24 | Channel(c[0] * shade) << 16 |
                                       Channel(c[1] * shade) << 8 | Channel(c[2] * shade);
        }
    return px;
}

const std::map<u32, std::string>& CbRoadTileFiles() {
    static const std::map<u32, std::string> s_files = [] {
        std::map<u32, std::string> files;
        for (u32 k = 0; k < CB_ROAD_TILE_COUNT; ++k)
            files[CB_ROAD_TILE_FIRST_FILE + k] =
                CbWriteTextureChain(ATTX_MAGIC, GR_FORMAT_DXT3, {SIDE, SIDE}, CbRoadTilePicture(k));
        return files;
    }();
    return s_files;
}

std::vector<std::u16string> CbRoadTileNames() {
    std::vector<std::u16string> names;
    for (u32 k = 0; k < CB_ROAD_TILE_COUNT; ++k) {
        char16_t path[FILE_ID_MAX_PATH];
        FilePathFromId(CB_ROAD_TILE_FIRST_FILE + k, path);
        names.push_back(path);
    }
    return names;
}
