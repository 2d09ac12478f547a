#include "Tools/ContentBuilder/CbAgentView.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <vector>

#include "Engine/Gr/Img/ImgAtex.h"
#include "Engine/Gr/Img/ImgFmt.h"
#include "Kx/AgentView/AvFootprint.h"
#include "Kx/AgentView/AvSelect.h"
#include "Tools/ContentBuilder/CbTextures.h"
#include "Tools/ModelPack/ModelPackSamples.h"

namespace {

// The ring's cover of a texel: 1 inside the band, falling to 0 over one texel at its edges, and
// in the dashed ring 0 in the gaps (the same soft edge at each end of a dash).
f32 RingCover(f32 x, f32 y, bool dashed) {
    constexpr f32 half = CB_AV_RING_SIZE / 2.0f;
    const f32 dx = x - half, dy = y - half;
    const f32 r = std::sqrt(dx * dx + dy * dy);
    f32 cover = std::clamp(std::min(r - CB_AV_RING_INNER * half, CB_AV_RING_OUTER * half - r) + 0.5f, 0.0f, 1.0f);
    if (dashed) {
        // Each dash and each gap is half of a period; the distance along the ring into the
        // period, in texels at the ring's middle.
        constexpr f32 period = 2.0f * std::numbers::pi_v<f32> / CB_AV_DASHES;
        f32 angle = std::atan2(dy, dx);
        if (angle < 0)
            angle += 2.0f * std::numbers::pi_v<f32>;
        const f32 along = std::fmod(angle, period) / period;  // 0..1 of the period
        const f32 arc = period * half * (CB_AV_RING_INNER + CB_AV_RING_OUTER) / 2.0f;
        // The distance to the nearer end of the dash, negative in a gap.
        const f32 inside = along < 0.5f ? std::min(along, 0.5f - along) : -std::min(along - 0.5f, 1.0f - along);
        const f32 edge = inside * arc + 0.5f;
        cover = std::min(cover, std::clamp(edge, 0.0f, 1.0f));
    }
    return cover;
}

std::string Ring(bool dashed) {
    std::vector<u32> argb((size_t)CB_AV_RING_SIZE * CB_AV_RING_SIZE);
    for (u32 y = 0; y < CB_AV_RING_SIZE; ++y)
        for (u32 x = 0; x < CB_AV_RING_SIZE; ++x) {
            const u32 alpha = (u32)std::lround(255.0f * RingCover((f32)x + 0.5f, (f32)y + 0.5f, dashed));
            argb[(size_t)y * CB_AV_RING_SIZE + x] = alpha << 24 | 0xFFFFFF;
        }
    return CbWriteTextureChain(ATEX_MAGIC, GR_FORMAT_DXT5, {CB_AV_RING_SIZE, CB_AV_RING_SIZE}, argb);
}

// The depth of a print at a texel of its cell (0 outside, up to 1 at the middle of the sole):
// a sole and a heel, ellipses along the cell's v axis (the print's length), turned slightly
// outward for a right foot.
f32 PrintDepth(f32 u, f32 v, bool right) {
    const f32 side = right ? 1.0f : -1.0f;
    auto bowl = [](f32 du, f32 dv, f32 ru, f32 rv) {
        const f32 d = (du * du) / (ru * ru) + (dv * dv) / (rv * rv);
        return d < 1 ? 1 - d : 0.0f;
    };
    const f32 sole = bowl(u - 0.5f - 0.04f * side, v - 0.36f, 0.2f, 0.26f);
    const f32 heel = bowl(u - 0.5f + 0.02f * side, v - 0.78f, 0.14f, 0.14f);
    return std::max(sole, heel);
}

// The atlas, or its normal map: the depth's slopes over a texel, scaled by the row's depth.
std::string PrintAtlas(bool normals) {
    constexpr u32 W = 4 * CB_AV_PRINT_CELL, H = 2 * CB_AV_PRINT_CELL;
    std::vector<u32> argb((size_t)W * H);
    for (u32 y = 0; y < H; ++y)
        for (u32 x = 0; x < W; ++x) {
            const u32 col = x / CB_AV_PRINT_CELL, row = y / CB_AV_PRINT_CELL;
            const bool right = col % 2 == 1;
            const f32 deep = row == 0 ? 1.0f : 0.45f;
            const f32 step = 1.0f / CB_AV_PRINT_CELL;
            const f32 u = ((f32)(x % CB_AV_PRINT_CELL) + 0.5f) * step, v = ((f32)(y % CB_AV_PRINT_CELL) + 0.5f) * step;
            const f32 depth = deep * PrintDepth(u, v, right);
            u32 texel;
            if (normals) {
                // The ground pressed down by the depth: its normal tilts toward the print's middle.
                const f32 dx = deep * (PrintDepth(u + step, v, right) - PrintDepth(u - step, v, right)) / (2 * step);
                const f32 dy = deep * (PrintDepth(u, v + step, right) - PrintDepth(u, v - step, right)) / (2 * step);
                const f32 nx = dx * 0.15f, ny = dy * 0.15f, len = std::sqrt(nx * nx + ny * ny + 1);
                auto byte = [](f32 c) { return (u32)std::clamp(std::lround((c * 0.5f + 0.5f) * 255), 0l, 255l); };
                texel = 0xFF000000u | byte(nx / len) << 16 | byte(ny / len) << 8 | byte(1 / len);
            } else {
                const u32 alpha = (u32)std::lround(255.0f * std::min(1.0f, depth * 3.0f));
                texel = alpha << 24 | 0x3A2E22;
            }
            argb[(size_t)y * W + x] = texel;
        }
    return CbWriteTextureChain(ATEX_MAGIC, normals ? GR_FORMAT_DXT1 : GR_FORMAT_DXT5, {W, H}, argb);
}

}  // namespace

std::map<u32, std::string> CbAgentViewFiles() {
    const MpBytes cursor = MpPackModel(MpSampleEffect(1, (u32)std::lround(CB_AV_CURSOR_LENGTH * 100000)));
    return {
        {AV_FILE_SELECT_TEXTURE, Ring(false)},
        {AV_FILE_SELECT_DASHED_TEXTURE, Ring(true)},
        {AV_FILE_TARGET_CURSOR, std::string(cursor.begin(), cursor.end())},
        {AV_FOOTPRINT_TEXTURE, PrintAtlas(false)},
        {AV_FOOTPRINT_BUMP_TEXTURE, PrintAtlas(true)},
    };
}
