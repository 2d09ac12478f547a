/*
 * Computes the alpha of three white pictures from formulas over centred coordinates, then packs
 * them as textures and adds a sound stream, all keyed by file id. Side sizes both the pixel loop
 * and the texture writer's dimensions, so the two agree.
 */
#include "Tools/ContentBuilder/CbFireworksArt.h"

#include <algorithm>
#include <cmath>

#include "Engine/Gr/Img/ImgAtex.h"
#include "Engine/Gr/Img/ImgFmt.h"
#include "Kx/Mission/Mission.h"
#include "Tools/ContentBuilder/CbSound.h"
#include "Tools/ContentBuilder/CbTextures.h"

namespace {

constexpr u32 FLASH = MISSION_FIREWORKS_FILES[0], SPARK = MISSION_FIREWORKS_FILES[1],
              TRAIL = MISSION_FIREWORKS_FILES[2], SOUND = MISSION_FIREWORKS_FILES[5];
constexpr u32 SOUND_FRAMES = 77;  // 1,152 samples each at 44.1 kHz: two seconds

u32 Side(u32 fileId) {
    return fileId == FLASH ? 64 : 32;
}

// White of alpha a (0..1).
u32 White(f64 a) {
    // Only alpha varies: 0.5 rounds to 128 and gives 0x80FFFFFF, and fully clear pixels stay white
    // too.
    return (u32)std::clamp(std::lround(255 * a), 0L, 255L) << 24 | 0xFFFFFF;
}

}  // namespace

std::vector<u32> CbFireworksArtPixels(u32 fileId) {
    if (fileId != FLASH && fileId != SPARK && fileId != TRAIL)
        return {};
    const u32 side = Side(fileId);
    std::vector<u32> px(side * side);
    for (u32 y = 0; y < side; ++y)
        for (u32 x = 0; x < side; ++x) {
            // (u, v) in -1..1 from the centre.
            const f64 u = (x + 0.5) / side * 2 - 1, v = (y + 0.5) / side * 2 - 1;
            f64 a;
            if (fileId == TRAIL) {
                // Reaches zero at |u| = 2/3 but only at |v| = 1, so the glow is narrow and long.
                a = std::max(0.0, 1 - std::fabs(u) * 1.5) * std::max(0.0, 1 - v * v);
            } else {
                const f64 r = std::sqrt(u * u + v * v);
                a = std::pow(std::max(0.0, 1 - r), 2);
                if (fileId == FLASH) {
                    // |cos| of four times the angle peaks every 45 degrees, giving eight rays; the
                    // eighth power narrows them.
                    const f64 rays = std::pow(std::fabs(std::cos(4 * std::atan2(v, u))), 8);
                    // The 1.5 gain alone exceeds 1 within r of about 0.18, hence the cap.
                    a = std::min(1.0, a * 1.5 + 0.5 * rays * std::max(0.0, 1 - r));
                }
            }
            px[y * side + x] = White(a);
        }
    return px;
}

std::map<u32, std::string> CbFireworksArtFiles() {
    std::map<u32, std::string> files;
    for (u32 id : {FLASH, SPARK, TRAIL})
        files[id] = CbWriteTextureChain(ATEX_MAGIC, GR_FORMAT_DXT5, {Side(id), Side(id)}, CbFireworksArtPixels(id));
    files[SOUND] = CbSoundQuietStream(SOUND_FRAMES);
    return files;
}
