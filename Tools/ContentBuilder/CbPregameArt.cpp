#include "Tools/ContentBuilder/CbPregameArt.h"

#include <algorithm>
#include <cmath>

#include "Engine/Gr/Img/ImgAtex.h"
#include "Engine/Gr/Img/ImgFmt.h"
#include "Tools/ContentBuilder/CbLoadArt.h"
#include "Tools/ContentBuilder/CbTextures.h"

namespace {

constexpr u32 CARD_FACE = 164307, RIM = 164397, FREE_SLOT = 164398, STRIP = 200570, PANEL = 296984;
constexpr u32 WIDE_OFFER = 347724;

// The picture behind a portrait, by the region it shows (the first region of the map table that
// the picture stands for).
struct RegionPicture {
    u32 fileId, region;
};
constexpr RegionPicture REGION_PICTURES[] = {
    {164400, 0},  {164406, 1},  {164414, 2},  {164418, 3},  {164410, 4},  {164402, 5},  {164422, 6},  {164404, 7},
    {164420, 8},  {164408, 9},  {164416, 10}, {164412, 11}, {256676, 12}, {256674, 13}, {256670, 14}, {256672, 15},
    {256678, 16}, {283980, 17}, {283986, 18}, {283982, 19}, {283984, 20}, {293931, 21},
};
// The store card's pictures: the offers' and the server flags' (the wide one apart).
constexpr u32 STORE_PICTURES[] = {344370, 344372, 344374, 344376, 344378, 344380, 344382, 344384, 350610,
                                  350612, 350614, 354845, 369091, 357496, 361131, 373559, 353692, 368342,
                                  375814, 365006, 369579, 369577, 369573, 371690, WIDE_OFFER};

struct Rgb {
    float r, g, b;
};

Rgb Mix(Rgb a, Rgb b, float t) {
    t = std::clamp(t, 0.0f, 1.0f);
    return {a.r + (b.r - a.r) * t, a.g + (b.g - a.g) * t, a.b + (b.b - a.b) * t};
}

u32 Argb(Rgb c, float alpha = 255) {
    const auto ch = [](float v) { return (u32)std::lround(std::clamp(v, 0.0f, 255.0f)); };
    return ch(alpha) << 24 | ch(c.r) << 16 | ch(c.g) << 8 | ch(c.b);
}

constexpr Rgb GOLD{214, 172, 72}, GOLD_DARK{120, 90, 36}, SLATE{30, 36, 54}, SLATE_LIGHT{58, 68, 96};

// The card's face: a dark slate frame with a gold band a little inside its edge; the picture
// covers its middle seven eighths.
std::vector<u32> CardFace(u32 side) {
    std::vector<u32> px((size_t)side * side);
    for (u32 y = 0; y < side; ++y)
        for (u32 x = 0; x < side; ++x) {
            const float edge = (float)std::min(std::min(x, y), std::min(side - 1 - x, side - 1 - y));
            Rgb c;
            if (edge < 3)
                c = GOLD_DARK;
            else if (edge < 9)
                c = Mix(GOLD, GOLD_DARK, std::fabs(edge - 6) / 3);
            else
                c = Mix(SLATE_LIGHT, SLATE, (float)y / (float)side);
            px[(size_t)y * side + x] = Argb(c);
        }
    return px;
}

// The rim: a bright band, opaque along its middle and clear at both sides, with beads along it
// that show it running.
std::vector<u32> Rim(u32 width, u32 height) {
    std::vector<u32> px((size_t)width * height);
    const Rgb glow{255, 236, 170};
    for (u32 y = 0; y < height; ++y)
        for (u32 x = 0; x < width; ++x) {
            const float across = 1 - std::fabs(((float)y + 0.5f) / (float)height * 2 - 1);
            const float bead = 0.6f + 0.4f * std::cos((float)x / (float)width * 2 * 3.14159265f * 8);
            px[(size_t)y * width + x] = Argb(Mix(GOLD, glow, bead), 255 * across * across);
        }
    return px;
}

// A free slot's picture: a dark well with a faint cross in its middle.
std::vector<u32> FreeSlot(u32 side) {
    std::vector<u32> px((size_t)side * side);
    const float mid = (float)side / 2;
    for (u32 y = 0; y < side; ++y)
        for (u32 x = 0; x < side; ++x) {
            const float dx = ((float)x + 0.5f - mid) / mid, dy = ((float)y + 0.5f - mid) / mid;
            Rgb c = Mix(Rgb{44, 56, 84}, Rgb{14, 18, 30}, std::sqrt(dx * dx + dy * dy));
            if ((std::fabs(dx) < 0.05f && std::fabs(dy) < 0.3f) || (std::fabs(dy) < 0.05f && std::fabs(dx) < 0.3f))
                c = Rgb{110, 120, 150};
            px[(size_t)y * side + x] = Argb(c);
        }
    return px;
}

// The selector's strip: clear in its upper half, a dark bar below a gold rule in its lower, and
// a diamond near each end (the ends are 502 texels wide and keep their size).
std::vector<u32> Strip(u32 width, u32 height) {
    std::vector<u32> px((size_t)width * height);
    const u32 top = height / 2;
    for (u32 y = top; y < height; ++y)
        for (u32 x = 0; x < width; ++x) {
            const float fy = (float)(y - top) / (float)(height - top);
            Rgb c = Mix(Rgb{26, 30, 44}, Rgb{10, 12, 20}, fy);
            float alpha = 235;
            if (y < top + 3)
                c = GOLD;
            else if (y < top + 12)
                alpha = 235 * (float)(y - top) / 12;
            for (const float cx : {72.0f, (float)width - 72})
                if (std::fabs((float)x + 0.5f - cx) + std::fabs((float)y + 0.5f - (float)(top + 48)) < 22)
                    c = GOLD_DARK, alpha = 255;
            px[(size_t)y * width + x] = Argb(c, alpha);
        }
    return px;
}

// The info panel's background: a translucent slate field inside a thin gold line.
std::vector<u32> Panel(u32 side) {
    std::vector<u32> px((size_t)side * side);
    for (u32 y = 0; y < side; ++y)
        for (u32 x = 0; x < side; ++x) {
            const u32 edge = std::min(std::min(x, y), std::min(side - 1 - x, side - 1 - y));
            px[(size_t)y * side + x] = edge < 2 ? Argb(GOLD_DARK) : Argb(Mix(SLATE, Rgb{16, 20, 32}, (float)y / (float)side), 200);
        }
    return px;
}

// A store picture: a banner in the picture's own hue, a gold diamond in its middle and a gold
// line round it.
std::vector<u32> Store(u32 fileId, u32 side) {
    std::vector<u32> px((size_t)side * side);
    const float hue = (float)(fileId % 360) * 3.14159265f / 180;
    const Rgb base{90 + 60 * std::cos(hue), 90 + 60 * std::cos(hue + 2.0944f), 90 + 60 * std::cos(hue + 4.1888f)};
    const float mid = (float)side / 2;
    for (u32 y = 0; y < side; ++y)
        for (u32 x = 0; x < side; ++x) {
            const u32 edge = std::min(std::min(x, y), std::min(side - 1 - x, side - 1 - y));
            Rgb c = Mix(base, Rgb{base.r / 3, base.g / 3, base.b / 3}, (float)y / (float)side);
            if (std::fabs((float)x + 0.5f - mid) + std::fabs((float)y + 0.5f - mid) < (float)side / 6)
                c = GOLD;
            if (edge < 4)
                c = GOLD_DARK;
            px[(size_t)y * side + x] = Argb(c);
        }
    return px;
}

}  // namespace

const std::vector<CbPregameArtFile>& CbPregameArtFiles() {
    static const std::vector<CbPregameArtFile> files = [] {
        std::vector<CbPregameArtFile> f = {
            {CARD_FACE, 256, 256}, {RIM, 256, 32}, {FREE_SLOT, 128, 128}, {STRIP, 1024, 256}, {PANEL, 128, 128}};
        for (const RegionPicture& r : REGION_PICTURES)
            f.push_back({r.fileId, 256, 256});
        for (u32 id : STORE_PICTURES)
            f.push_back(id == WIDE_OFFER ? CbPregameArtFile{id, 512, 512} : CbPregameArtFile{id, 256, 256});
        return f;
    }();
    return files;
}

std::vector<u32> CbPregameArtPixels(u32 fileId) {
    for (const CbPregameArtFile& f : CbPregameArtFiles()) {
        if (f.fileId != fileId)
            continue;
        switch (fileId) {
            case CARD_FACE: return CardFace(f.width);
            case RIM: return Rim(f.width, f.height);
            case FREE_SLOT: return FreeSlot(f.width);
            case STRIP: return Strip(f.width, f.height);
            case PANEL: return Panel(f.width);
            default: break;
        }
        for (const RegionPicture& r : REGION_PICTURES)
            if (r.fileId == fileId)
                return CbLoadArtRegionPixels(r.region, f.width, f.height);
        return Store(fileId, f.width);
    }
    return {};
}

std::map<u32, std::string> CbPregameArt() {
    std::map<u32, std::string> out;
    for (const CbPregameArtFile& f : CbPregameArtFiles()) {
        const bool clear = f.fileId == RIM || f.fileId == STRIP || f.fileId == PANEL;
        out[f.fileId] = CbWriteTexturePixels(ATEX_MAGIC, clear ? GR_FORMAT_DXT5 : GR_FORMAT_DXT1, {f.width, f.height},
                                             CbPregameArtPixels(f.fileId));
    }
    return out;
}
