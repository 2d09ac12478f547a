#include "Tools/ContentBuilder/CbLoadArt.h"

#include <algorithm>
#include <cmath>

#include "Engine/Gr/Img/ImgAtex.h"
#include "Engine/Gr/Img/ImgFmt.h"
#include "Tools/ContentBuilder/CbTextures.h"

namespace {

constexpr u32 TOP_IMAGE = 205453, BANNER = 205455;

// The region pictures by art kind: the default (kinds 0 and 27 up) first, then kinds 1..26.
constexpr u32 REGION_FILES[27] = {
    134761,                                                  // default
    134767, 134771, 134773, 134769, 134763, 134775, 134765,  // 1..7
    164522, 164516, 164520, 164518,                          // 8..11
    205497, 205495, 205491, 205493, 205499,                  // 12..16
    283969, 283975, 283971, 283973,                          // 17..20
    293929,                                                  // 21
    337363, 337357, 337361, 337359,                          // 22..25
    369352,                                                  // 26
};

struct Rgb {
    float r, g, b;
};

Rgb Mix(Rgb a, Rgb b, float t) {
    t = std::clamp(t, 0.0f, 1.0f);
    return {a.r + (b.r - a.r) * t, a.g + (b.g - a.g) * t, a.b + (b.b - a.b) * t};
}

u32 Argb(Rgb c, u32 alpha = 255) {
    const auto ch = [](float v) { return (u32)std::lround(std::clamp(v, 0.0f, 255.0f)); };
    return alpha << 24 | ch(c.r) << 16 | ch(c.g) << 8 | ch(c.b);
}

// The lands of the regions: sky at the top and at the horizon, the far and the near hills, and
// the ground.
struct Palette {
    Rgb skyTop, skyLow, far, near, ground;
};
constexpr Palette PALETTES[] = {
    {{40, 70, 130}, {190, 200, 210}, {90, 110, 140}, {50, 80, 60}, {70, 100, 50}},     // temperate
    {{20, 30, 70}, {150, 120, 160}, {70, 70, 110}, {40, 40, 70}, {60, 55, 80}},        // dusk
    {{90, 140, 200}, {240, 220, 170}, {190, 150, 100}, {160, 110, 60}, {210, 170, 110}},  // desert
    {{60, 100, 160}, {220, 230, 240}, {200, 210, 230}, {150, 170, 200}, {235, 240, 250}},  // snow
    {{30, 60, 60}, {120, 160, 130}, {40, 90, 60}, {20, 60, 35}, {30, 70, 30}},         // jungle
    {{60, 20, 20}, {200, 90, 40}, {90, 40, 30}, {50, 25, 20}, {70, 35, 25}},           // ash
    {{50, 90, 150}, {170, 210, 230}, {80, 130, 160}, {30, 90, 110}, {40, 110, 140}},   // coast
    {{30, 25, 40}, {100, 80, 110}, {60, 50, 70}, {35, 30, 45}, {45, 40, 50}},          // underworld
    {{70, 110, 170}, {200, 210, 200}, {120, 130, 120}, {80, 90, 70}, {110, 120, 90}},  // highland
};

// A ridge line: its height above the horizon at x, from a few waves.
float Ridge(float x, float base, float amp, u32 seed) {
    const float p = (float)(seed % 97) * 0.37f;
    return base + amp * (0.55f * std::sin(x * 0.0061f + p) + 0.3f * std::sin(x * 0.0173f + 2.1f * p) +
                         0.15f * std::sin(x * 0.0419f + 3.7f * p));
}

// A landscape for region picture n (0 the default): sky, far hills, near hills and ground, in
// the region's palette; drawn on a 1,024 x 512 plan whatever its size.
std::vector<u32> Region(u32 n, u32 width, u32 height) {
    const Palette& pal = PALETTES[n % std::size(PALETTES)];
    constexpr float PLAN_W = 1024, PLAN_H = 512;
    const float sx = PLAN_W / (float)width, sy = PLAN_H / (float)height;
    const float horizon = PLAN_H * (0.62f + 0.04f * (float)(n % 3));
    std::vector<u32> px((size_t)width * height);
    for (u32 x = 0; x < width; ++x) {
        const float fx = (float)x * sx;
        const float farTop = horizon - Ridge(fx, 70, 45, n * 7 + 1);
        const float nearTop = horizon - Ridge(fx + 300, 20, 35, n * 13 + 5) + 30;
        for (u32 y = 0; y < height; ++y) {
            const float fy = (float)y * sy;
            Rgb c;
            if (fy >= nearTop && fy >= horizon)
                c = Mix(pal.near, pal.ground, (fy - horizon) / (PLAN_H - horizon));
            else if (fy >= nearTop)
                c = pal.near;
            else if (fy >= farTop)
                c = Mix(pal.far, pal.near, (fy - farTop) / 160);
            else
                c = Mix(pal.skyTop, pal.skyLow, fy / horizon);
            px[(size_t)y * width + x] = Argb(c);
        }
    }
    return px;
}

// The top image: a dark shade along the screen's top edge that fades out downwards, leaving
// the banner below it clear, and a gold rule along its lower edge.
std::vector<u32> Top(u32 width, u32 height) {
    std::vector<u32> px((size_t)width * height);
    const Rgb shade{24, 20, 18}, gold{214, 172, 72};
    constexpr u32 SHADE_ROWS = 40;
    for (u32 y = 0; y < height; ++y)
        for (u32 x = 0; x < width; ++x) {
            u32& p = px[(size_t)y * width + x];
            if (y >= height - 10 && y < height - 6)
                p = Argb(gold);
            else if (y < SHADE_ROWS)
                p = Argb(shade, 235 * (SHADE_ROWS - y) / SHADE_ROWS);
        }
    return px;
}

// The banner: a cloth band with gold trims in rows 72..184, cut into a swallowtail at its outer
// end (u = 0); from u = 0.75 on the band is even, as the middle stretches that column.
std::vector<u32> Banner(u32 width, u32 height) {
    std::vector<u32> px((size_t)width * height);
    const Rgb cloth{110, 28, 28}, dark{70, 16, 16}, gold{214, 172, 72};
    const float top = 72, bottom = 184, mid = (top + bottom) / 2, notch = 96;
    for (u32 y = 0; y < height; ++y)
        for (u32 x = 0; x < width; ++x) {
            const float fx = (float)x + 0.5f, fy = (float)y + 0.5f;
            if (fy < top || fy >= bottom)
                continue;
            // The swallowtail: a notch whose point lies notch texels in, on the middle line.
            if (fx < notch && std::fabs(fy - mid) < (notch - fx) * (mid - top) / notch)
                continue;
            const bool trim = fy < top + 8 || fy >= bottom - 8;
            const float shade = std::fabs(fy - mid) / (mid - top);
            px[(size_t)y * width + x] = Argb(trim ? gold : Mix(cloth, dark, shade * shade));
        }
    return px;
}

}  // namespace

const std::vector<CbLoadArtFile>& CbLoadArtFiles() {
    static const std::vector<CbLoadArtFile> files = [] {
        std::vector<CbLoadArtFile> f = {{TOP_IMAGE, 1024, 128}, {BANNER, 1024, 256}};
        for (u32 id : REGION_FILES)
            f.push_back({id, 512, 256});
        return f;
    }();
    return files;
}

std::vector<u32> CbLoadArtPixels(u32 fileId) {
    for (const CbLoadArtFile& f : CbLoadArtFiles()) {
        if (f.fileId != fileId)
            continue;
        if (fileId == TOP_IMAGE)
            return Top(f.width, f.height);
        if (fileId == BANNER)
            return Banner(f.width, f.height);
        const u32 n = (u32)(std::find(std::begin(REGION_FILES), std::end(REGION_FILES), fileId) - REGION_FILES);
        return Region(n, f.width, f.height);
    }
    return {};
}

std::string CbLoadArt(u32 fileId) {
    for (const CbLoadArtFile& f : CbLoadArtFiles())
        if (f.fileId == fileId) {
            const u32 format = f.width == 512 ? GR_FORMAT_DXT1 : GR_FORMAT_DXT5;
            return CbWriteTexturePixels(ATEX_MAGIC, format, {f.width, f.height}, CbLoadArtPixels(fileId));
        }
    return {};
}

std::vector<u32> CbLoadArtRegionPixels(u32 n, u32 width, u32 height) {
    return Region(n, width, height);
}
