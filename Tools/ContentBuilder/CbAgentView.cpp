#include "Tools/ContentBuilder/CbAgentView.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <vector>

#include "Engine/Gr/Img/ImgAtex.h"
#include "Engine/Gr/Img/ImgFmt.h"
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

}  // namespace

std::map<u32, std::string> CbAgentViewFiles() {
    const MpBytes cursor = MpPackModel(MpSampleEffect(1, (u32)std::lround(CB_AV_CURSOR_LENGTH * 100000)));
    return {
        {AV_FILE_SELECT_TEXTURE, Ring(false)},
        {AV_FILE_SELECT_DASHED_TEXTURE, Ring(true)},
        {AV_FILE_TARGET_CURSOR, std::string(cursor.begin(), cursor.end())},
    };
}
