#include "Tools/ContentBuilder/CbStoreArt.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "Engine/Gr/Img/ImgAtex.h"
#include "Engine/Gr/Img/ImgFmt.h"
#include "Tools/ContentBuilder/CbTextures.h"
#include "Tools/ModelPack/ModelPack.h"
#include "Tools/ModelPack/ModelPackSamples.h"

namespace {

constexpr u32 STORE_IDLE_SEQUENCE = 1;
constexpr u32 STORE_IDLE_LENGTH = 400000;  // four seconds
constexpr u32 BAND_WIDTH = 256, BAND_HEIGHT = 64;

// The veil: dark blue-grey, at most half covering along its middle rows, clear at the edges,
// with a faint diagonal sheen.
std::vector<u32> Band() {
    std::vector<u32> px((size_t)BAND_WIDTH * BAND_HEIGHT);
    for (u32 y = 0; y < BAND_HEIGHT; ++y)
        for (u32 x = 0; x < BAND_WIDTH; ++x) {
            const float v = ((float)y + 0.5f) / BAND_HEIGHT, u = ((float)x + 0.5f) / BAND_WIDTH;
            const float edge = std::min(v, 1 - v) * 2;  // 0 at the edges, 1 in the middle
            const float sheen = 0.5f + 0.5f * std::sin((u + v) * 6.2831853f * 2);
            const float alpha = 128 * std::sqrt(std::clamp(edge, 0.0f, 1.0f));
            const auto ch = [](float c) { return (u32)std::lround(std::clamp(c, 0.0f, 255.0f)); };
            px[(size_t)y * BAND_WIDTH + x] =
                ch(alpha) << 24 | ch(18 + 20 * sheen) << 16 | ch(22 + 24 * sheen) << 8 | ch(40 + 30 * sheen);
        }
    return px;
}

u32 Argb(float a, float r, float g, float b) {
    const auto ch = [](float c) { return (u32)std::lround(std::clamp(c, 0.0f, 255.0f)); };
    return ch(a) << 24 | ch(r) << 16 | ch(g) << 8 | ch(b);
}

// A promotion picture: a dusk sky in the kind's hue over a darker hill line, lighter towards the
// right where most kinds set their texts.
std::vector<u32> PromoPicture(u32 index) {
    constexpr u32 W = 1024, H = 256;
    const float hue = (float)index / 20 * 6.2831853f;
    const float r = 90 + 70 * std::cos(hue), g = 90 + 70 * std::cos(hue - 2.094f), b = 90 + 70 * std::cos(hue + 2.094f);
    std::vector<u32> px((size_t)W * H);
    for (u32 y = 0; y < H; ++y)
        for (u32 x = 0; x < W; ++x) {
            const float u = (float)x / W, v = (float)y / H;
            const float hill = 0.7f + 0.08f * std::sin(u * 9 + (float)index) + 0.05f * std::sin(u * 23);
            const float light = v < hill ? 0.55f + 0.45f * (1 - v) * (0.6f + 0.4f * u) : 0.25f;
            px[(size_t)y * W + x] = Argb(255, r * light, g * light, b * light);
        }
    return px;
}

// A square of art: a gold rim on a dark ground, clear outside the rim (a corner or a frame).
std::vector<u32> Framed(u32 side, bool lit) {
    std::vector<u32> px((size_t)side * side);
    for (u32 y = 0; y < side; ++y)
        for (u32 x = 0; x < side; ++x) {
            const u32 edge = std::min(std::min(x, y), std::min(side - 1 - x, side - 1 - y));
            const float k = lit ? 1.25f : 1.0f;
            px[(size_t)y * side + x] = edge < 2   ? Argb(255, 200 * k, 160 * k, 70 * k)
                                       : edge < 4 ? Argb(255, 120 * k, 92 * k, 40 * k)
                                                  : Argb(200, 20 * k, 24 * k, 36 * k);
        }
    return px;
}

// The strip: a thin gold line across a faint band, 32 x 24 in the top rows of a 32 x 32
// texture whose last rows are clear.
std::vector<u32> Strip() {
    constexpr u32 W = 32, H = 24, SIDE = 32;
    std::vector<u32> px((size_t)W * SIDE, 0);
    for (u32 y = 0; y < H; ++y)
        for (u32 x = 0; x < W; ++x)
            px[(size_t)y * W + x] = y == H / 2 ? Argb(255, 214, 172, 72) : Argb(60, 30, 36, 54);
    return px;
}

}  // namespace

std::map<u32, std::string> CbStoreArtFiles() {
    std::map<u32, std::string> files;
    for (u32 i = 0; i < std::size(CB_STORE_BACKDROP_MODELS); ++i) {
        MpModel model = MpSampleEffect(STORE_IDLE_SEQUENCE, STORE_IDLE_LENGTH);
        const float scale = 1.0f + 0.35f * (float)i;
        for (MpGeoset& g : model.geometry.geosets)
            for (float& p : g.positions)
                p *= scale;
        const MpBytes bytes = MpPackModel(model);
        files[CB_STORE_BACKDROP_MODELS[i]] = std::string(bytes.begin(), bytes.end());
    }
    files[CB_STORE_BAND] = CbWriteTexturePixels(ATEX_MAGIC, GR_FORMAT_DXT5, {BAND_WIDTH, BAND_HEIGHT}, Band());
    for (u32 i = 0; i < std::size(CB_STORE_PROMO_PICTURES); ++i)
        files[CB_STORE_PROMO_PICTURES[i]] = CbWriteTexturePixels(ATEX_MAGIC, GR_FORMAT_DXT1, {1024, 256}, PromoPicture(i));
    files[CB_STORE_PROMO_CORNER] = CbWriteTexturePixels(ATEX_MAGIC, GR_FORMAT_DXT5, {64, 64}, Framed(64, false));
    files[CB_STORE_MORE] = CbWriteTexturePixels(ATEX_MAGIC, GR_FORMAT_DXT5, {64, 64}, Framed(64, false));
    files[CB_STORE_MORE_LIT] = CbWriteTexturePixels(ATEX_MAGIC, GR_FORMAT_DXT5, {64, 64}, Framed(64, true));
    files[CB_STORE_TILE_ICON] = CbWriteTexturePixels(ATEX_MAGIC, GR_FORMAT_DXT5, {16, 16}, Framed(16, true));
    files[CB_STORE_STRIP] = CbWriteTexturePixels(ATEX_MAGIC, GR_FORMAT_DXT5, {32, 32}, Strip());
    return files;
}
