// The water's procedural textures and its reflection target's size.
#include "Engine/Map/MapWaterTextures.h"

#include <algorithm>
#include <cmath>

namespace {

// Counts the halvings down to 1 x 1, with a side that reaches 1 staying there: 256 x 4 gives 9
// levels.
u32 Levels(u32 w, u32 h) {
    u32 n = 1;
    while (w > 1 || h > 1)
        w = std::max(w / 2, 1u), h = std::max(h / 2, 1u), ++n;
    return n;
}

// Calls texel(level, c, r, w, h, out) for every texel of every level of a w x h chain of
// bytesPerTexel bytes a texel.
template <typename F>
MapWaterLevels Chain(u32 w, u32 h, u32 bytesPerTexel, F texel) {
    MapWaterLevels out(Levels(w, h));
    for (u32 l = 0; l < out.size(); ++l) {
        out[l].resize((size_t)w * h * bytesPerTexel);
        for (u32 r = 0; r < h; ++r)
            for (u32 c = 0; c < w; ++c)
                texel(l, c, r, w, h, &out[l][((size_t)r * w + c) * bytesPerTexel]);
        // Has to halve just as Levels does, or the last level wouldn't be 1 x 1.
        w = std::max(w / 2, 1u), h = std::max(h / 2, 1u);
    }
    return out;
}

// The index of the highest set bit, 10 for 1080. Zero is not allowed, as __builtin_clz is
// undefined for it.
i32 HighBit(u32 v) {
    return 31 - __builtin_clz(v);
}

}  // namespace

MapWaterLevels MapWaterFresnelLevels() {
    // Levels are computed from the formula, not filtered from the one above, so column 0 is 255 in
    // all of them. Column 128 of 256 gives 255 / 1.5^8, floored to 9.
    return Chain(MAP_WATER_FRESNEL_WIDTH, MAP_WATER_FRESNEL_HEIGHT, 1,
                 [](u32, u32 c, u32, u32 w, u32, u8* out) {
                     *out = (u8)std::floor(255.0 / std::pow(1.0 + (double)c / w, 8));
                 });
}

MapWaterLevels MapWaterPerturbLevels() {
    return Chain(MAP_WATER_BUMP_DIMS, MAP_WATER_BUMP_DIMS, 2, [](u32 l, u32 c, u32 r, u32 w, u32 h, u8* out) {
        const double a = std::pow(0.75, l);
        const double x = (double)c / w - 0.5, y = (double)r / h - 0.5;
        const double p[4] = {55 * (x + y), 80 * (0.85 * y - x), 140 * (x + y), 150 * (0.85 * x - y)};
        // The amplitudes add up to 112 at level 0 and shrink from there, so the sums fit a signed
        // byte.
        const double k[4] = {32 * a, 32 * a, 24 * a, 24 * a};
        double u = 0, v = 0;
        for (u32 i = 0; i < 4; ++i)
            u += k[i] * std::cos(p[i]), v += k[i] * std::sin(p[i]);
        // Going through i8 keeps the sign bits: -3 is stored as 0xFD.
        out[0] = (u8)(i8)std::lround(u);
        out[1] = (u8)(i8)std::lround(v);
    });
}

MapWaterLevels MapWaterSpecularLevels() {
    return Chain(MAP_WATER_BUMP_DIMS, MAP_WATER_BUMP_DIMS, 1, [](u32, u32 c, u32 r, u32 w, u32 h, u8* out) {
        const double x = (double)c / w - 0.5, y = (double)r / h - 0.5;
        // Negative beyond 0.6, but the even power makes it positive again; at the corners, 0.707
        // away, the result still floors to 0.
        const double v = 1 - std::sqrt(x * x + y * y) / 0.6;
        *out = (u8)std::floor(std::clamp(std::pow(v, 8) * 255, 0.0, 255.0));
    });
}

void MapWaterReflectionSize(u32 screenWidth, u32 screenHeight, u32 quality, u32* width, u32* height) {
    // Keeps zero out of HighBit, and a side of 1 from giving a shift of -1 at quality 0.
    if (screenWidth < 2 || screenHeight < 2) {
        *width = *height = 0;
        return;
    }
    const i32 shift = quality ? 0 : 1;
    // A 1920 x 1080 screen gives 1024 x 512 at quality 1 and 512 x 256 at quality 0.
    const u32 h = std::min(1u << (HighBit(screenHeight) - shift), quality ? 512u : 256u);
    const u32 w = std::min(1u << (HighBit(screenWidth) - shift), quality ? 1024u : 512u);
    // At quality 1, 1024 x 32 becomes 256 x 32, and 300 x 1024 becomes 256 x 256.
    if (h <= w) {
        *width = std::min(w, 8 * h);
        *height = h;
    } else {
        *width = *height = w;
    }
}
