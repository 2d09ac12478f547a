#include "Tests/Engine/Gr/Img/ImgTestImages.h"

#include <cmath>

std::vector<u32> ImgTestPhoto(const Coord2u& dims, u32 seed, bool withAlpha) {
    std::vector<u32> out((size_t)dims.x * dims.y);
    u32 rng = seed * 2654435761u + 1;
    for (u32 y = 0; y < dims.y; ++y)
        for (u32 x = 0; x < dims.x; ++x) {
            rng = rng * 1664525 + 1013904223;
            const int noise = (int)((rng >> 24) & 15) - 8;
            const double fx = (double)x / dims.x, fy = (double)y / dims.y;
            int r = (int)(128 + 100 * std::sin(6.0 * fx + seed)) + noise;
            int g = (int)(128 + 100 * std::cos(5.0 * fy + 2 * fx)) + noise;
            int b = ((x / 8 + y / 8) & 1) ? 200 + noise : 40 - noise;
            int a = withAlpha ? (int)(255 * fx * fy) + noise : 255;
            auto clamp = [](int v) { return (u32)(v < 0 ? 0 : v > 255 ? 255 : v); };
            out[(size_t)y * dims.x + x] = clamp(a) << 24 | clamp(r) << 16 | clamp(g) << 8 | clamp(b);
        }
    return out;
}

std::vector<u8> ImgTestBytes(size_t count, u32 seed) {
    std::vector<u8> out(count);
    u32 rng = seed * 2654435761u + 7;
    for (u8& b : out) {
        rng = rng * 1664525 + 1013904223;
        b = (u8)(rng >> 24);
    }
    return out;
}
