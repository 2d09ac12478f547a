#include "Tools/ContentBuilder/CbWaterArt.h"

#include <algorithm>
#include <cmath>

#include "Engine/Gr/Img/ImgAtex.h"
#include "Engine/Gr/Img/ImgFmt.h"
#include "Tools/ContentBuilder/CbTextures.h"

namespace {

constexpr u32 FRAME_SIDE = 64;
constexpr u32 SHORE_WIDTH = 64, SHORE_HEIGHT = 128;
constexpr f64 TWO_PI = 6.283185307179586;

// Three waves of whole periods across the tile and over the 32 frames: (x, y, frame) periods
// and weights.
struct Wave {
    i32 x, y, frame;
    f64 weight;
};
constexpr Wave WAVES[3] = {{2, 1, 1, 0.5}, {-1, 3, 2, 0.3}, {3, -2, -1, 0.2}};

u32 Grey(f64 v) {
    const u32 g = (u32)std::clamp(std::lround(v), 0L, 255L);
    return 0xFF000000u | g << 16 | g << 8 | g;
}

}  // namespace

std::vector<u32> CbWaterFramePixels(u32 frame) {
    std::vector<u32> px(FRAME_SIDE * FRAME_SIDE);
    for (u32 y = 0; y < FRAME_SIDE; ++y)
        for (u32 x = 0; x < FRAME_SIDE; ++x) {
            f64 w = 0;
            for (const Wave& wave : WAVES)
                w += wave.weight * std::sin(TWO_PI * ((f64)wave.x * x / FRAME_SIDE + (f64)wave.y * y / FRAME_SIDE +
                                                      (f64)wave.frame * frame / CB_WATER_FRAME_COUNT));
            px[y * FRAME_SIDE + x] = Grey(128 + 48 * w);
        }
    return px;
}

std::vector<u32> CbShoreTexturePixels(u32 texture) {
    // Foam across the strip (v from the water's side), broken along it by a ripple of whole
    // periods so that the strip tiles along u; the second texture is the finer foam.
    const f64 periods = texture ? 6 : 3;
    std::vector<u32> px(SHORE_WIDTH * SHORE_HEIGHT);
    for (u32 y = 0; y < SHORE_HEIGHT; ++y)
        for (u32 x = 0; x < SHORE_WIDTH; ++x) {
            const f64 v = (y + 0.5) / SHORE_HEIGHT, u = (x + 0.5) / SHORE_WIDTH;
            const f64 edge = 0.6 + 0.15 * std::sin(TWO_PI * periods * u);
            const f64 a = v < edge ? std::pow(v / edge, 2) : std::max(0.0, 1 - (v - edge) / 0.08);
            const u32 alpha = (u32)std::clamp(std::lround(255 * a), 0L, 255L);
            px[y * SHORE_WIDTH + x] = alpha << 24 | 0xF0F8FF;
        }
    return px;
}

std::map<u32, std::string> CbWaterArtFiles() {
    std::map<u32, std::string> files;
    for (u32 f = 0; f < CB_WATER_FRAME_COUNT; ++f)
        files[CB_WATER_FRAME_FIRST_FILE + f] =
            CbWriteTextureChain(ATEX_MAGIC, GR_FORMAT_DXT1, {FRAME_SIDE, FRAME_SIDE}, CbWaterFramePixels(f));
    for (u32 s = 0; s < CB_SHORE_TEXTURE_COUNT; ++s)
        files[CB_SHORE_TEXTURE_FIRST_FILE + s] =
            CbWriteTextureChain(ATEX_MAGIC, GR_FORMAT_DXT5, {SHORE_WIDTH, SHORE_HEIGHT}, CbShoreTexturePixels(s));
    return files;
}
