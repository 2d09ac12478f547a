#include "Tools/ContentBuilder/CbStoreArt.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "Base/Rtl/File.h"
#include "Engine/Gr/Img/ImgAtex.h"
#include "Engine/Gr/Img/ImgFmt.h"
#include "Engine/Model/MdlFile.h"
#include "Tools/ContentBuilder/CbTextures.h"
#include "Tools/ModelPack/ModelPack.h"
#include "Tools/ModelPack/ModelPackSamples.h"

namespace {

constexpr u32 STORE_IDLE_SEQUENCE = 1;
constexpr u32 STORE_IDLE_LENGTH = 400000;  // four seconds
constexpr u32 BAND_WIDTH = 256, BAND_HEIGHT = 64;
// The layer of the backdrop models (the file's codes): blended by its alpha (operation 4), the
// alpha the texture's times the model colour's (argument A 0x2 | 0x800), which is what the
// opacity the backdrop sets on each model changes.
constexpr u8 BACKDROP_LAYER_OP = 4;
constexpr u16 BACKDROP_LAYER_ARG_A = 0x802;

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

// The store buttons' pictures: a sheet of 128 x 128 per kind of button holding four 64 x 64
// images left to right, then down (normal, hovered, selected, glow): a round gold-rimmed badge
// with the kind's mark, brighter when hovered, filled when selected, and a soft gold halo that
// pulses over the picture.
enum class ButtonMark { DOT, LEFT, RIGHT, BASKET, RING };
constexpr ButtonMark BUTTON_MARKS[5] = {ButtonMark::DOT, ButtonMark::LEFT, ButtonMark::RIGHT, ButtonMark::BASKET,
                                        ButtonMark::RING};
constexpr u32 BUTTON_SHEET = 128, BUTTON_IMAGE = 64;

// Whether the point (-1..1 across the badge, y down) lies on the kind's mark.
bool OnMark(ButtonMark mark, float u, float v) {
    const float d = std::sqrt(u * u + v * v);
    switch (mark) {
        case ButtonMark::DOT: return d < 0.22f;
        case ButtonMark::RING: return d > 0.2f && d < 0.34f;
        case ButtonMark::LEFT: return std::fabs(std::fabs(v) - (u + 0.15f)) < 0.1f && u > -0.25f && u < 0.25f;
        case ButtonMark::RIGHT: return std::fabs(std::fabs(v) + (u - 0.15f)) < 0.1f && u > -0.25f && u < 0.25f;
        case ButtonMark::BASKET:
            return (std::fabs(u) < 0.32f && v > -0.05f && v < 0.3f && (std::fabs(u) > 0.22f || v > 0.2f)) ||
                   (std::fabs(d - 0.28f) < 0.05f && v < -0.05f);
    }
    return false;
}

std::vector<u32> ButtonSheet(ButtonMark mark) {
    std::vector<u32> px((size_t)BUTTON_SHEET * BUTTON_SHEET);
    for (u32 y = 0; y < BUTTON_SHEET; ++y)
        for (u32 x = 0; x < BUTTON_SHEET; ++x) {
            const u32 image = (y / BUTTON_IMAGE) * 2 + x / BUTTON_IMAGE;
            const float u = ((float)(x % BUTTON_IMAGE) + 0.5f) / BUTTON_IMAGE * 2 - 1;
            const float v = ((float)(y % BUTTON_IMAGE) + 0.5f) / BUTTON_IMAGE * 2 - 1;
            const float d = std::sqrt(u * u + v * v);
            u32 c = 0;
            if (image == 3) {
                // The halo: strongest just outside the rim, gone at the image's edge.
                const float halo = std::exp(-std::pow((d - 0.78f) / 0.16f, 2.0f));
                c = Argb(230 * halo, 255, 214, 110);
            } else if (d < 0.62f) {
                const float k = image == 1 ? 1.3f : 1.0f;
                const bool rim = d > 0.52f, marked = OnMark(mark, u, v);
                c = rim      ? Argb(255, 200 * k, 160 * k, 70 * k)
                    : marked ? Argb(255, 240 * k, 220 * k, 170 * k)
                             : image == 2 ? Argb(255, 120, 92, 40) : Argb(230, 34 * k, 30 * k, 36 * k);
            }
            px[(size_t)y * BUTTON_SHEET + x] = c;
        }
    return px;
}

// The backdrop's looks: each model a soft glow of its own hue, standing across the backdrop's eye
// (which looks from (-60, 0, 0) along +x) at the origin; the sizes keep every glow inside the
// view, whose half height there is about 27 units.
struct BackdropLook {
    float halfWidth, halfHeight, y, z;
    float r, g, b;
};
constexpr u32 BACKDROP_LOOKS = 5;
constexpr BackdropLook LOOKS[BACKDROP_LOOKS] = {
    {30, 20, 0, 0, 110, 150, 255},   // the start page, checkout and account pages: a wide blue glow
    {26, 18, -6, 2, 255, 190, 90},   // the first category: gold, a little aside and low
    {22, 22, 6, -2, 255, 110, 150},  // the promotion page: rose
    {24, 16, 4, 4, 200, 120, 255},   // the campaign of products 14, 15 and 29: violet
    {28, 14, 0, -4, 120, 230, 150},  // the confirmation and the last category: green
};
// The glows side by side in a texture of a power of two wide, clear past the last.
constexpr u32 GLOW_SIDE = 64, GLOWS_WIDTH = 512;
static_assert(GLOW_SIDE * BACKDROP_LOOKS <= GLOWS_WIDTH);

// Each glow bright at its middle, clear towards its edge.
std::vector<u32> Glows() {
    constexpr u32 W = GLOWS_WIDTH;
    std::vector<u32> px((size_t)W * GLOW_SIDE);
    for (u32 y = 0; y < GLOW_SIDE; ++y)
        for (u32 x = 0; x < W; ++x) {
            if (x / GLOW_SIDE >= BACKDROP_LOOKS) {
                px[(size_t)y * W + x] = 0;
                continue;
            }
            const BackdropLook& look = LOOKS[x / GLOW_SIDE];
            const float u = ((float)(x % GLOW_SIDE) + 0.5f) / GLOW_SIDE * 2 - 1, v = ((float)y + 0.5f) / GLOW_SIDE * 2 - 1;
            const float d = std::min(std::sqrt(u * u + v * v), 1.0f);
            const float glow = (1 - d) * (1 - d);
            const float ring = std::exp(-std::pow((d - 0.62f) / 0.06f, 2.0f));
            const float k = 0.55f + 0.45f * glow + 0.35f * ring;
            px[(size_t)y * W + x] = Argb(255 * std::min(1.0f, glow * 1.6f + ring * 0.8f), look.r * k, look.g * k, look.b * k);
        }
    return px;
}

// Model i: one quad in the plane x = 0 (seen from both sides) on the glow sheet's cell i, on a
// root and one bone, over a layer that blends by the texture's alpha and the model's colour, so
// that the opacity the backdrop gives each model fades it.
std::string BackdropModel(u32 i) {
    const BackdropLook& look = LOOKS[i];
    MpGeoset g;
    const float ys[4] = {look.y - look.halfWidth, look.y + look.halfWidth, look.y - look.halfWidth, look.y + look.halfWidth};
    const float zs[4] = {look.z - look.halfHeight, look.z - look.halfHeight, look.z + look.halfHeight, look.z + look.halfHeight};
    const float u0 = (float)(i * GLOW_SIDE) / GLOWS_WIDTH, u1 = (float)((i + 1) * GLOW_SIDE) / GLOWS_WIDTH;
    for (u32 k = 0; k < 4; ++k) {
        g.positions.insert(g.positions.end(), {0.0f, ys[k], zs[k]});
        g.normals.insert(g.normals.end(), {-1.0f, 0.0f, 0.0f});
        g.uvs.insert(g.uvs.end(), {k & 1 ? u1 : u0, k & 2 ? 1.0f : 0.0f});
    }
    g.texSets = 1;
    g.indexes = {0, 1, 3, 0, 3, 2, 0, 3, 1, 0, 2, 3};
    g.groupCounts = {4};
    g.groupValues = {1};
    g.transforms = {1};
    MpModel m = MpCompositePart({g}, {}, {BACKDROP_LAYER_OP});
    // The one layer's argument A, the first column after the material's record.
    constexpr size_t LAYER_ARG_A = 8;
    m.geometry.raw[0][LAYER_ARG_A] = (u8)BACKDROP_LAYER_ARG_A;
    m.geometry.raw[0][LAYER_ARG_A + 1] = (u8)(BACKDROP_LAYER_ARG_A >> 8);
    char16_t path[FILE_ID_MAX_PATH];
    FilePathFromId(CB_STORE_BACKDROP_GLOWS, path);
    m.chunks[MODEL_CHUNK_PACKED_TEXTURE_NAMES] = MpPackNameList({std::u16string(path)});
    MpModel skeleton = MpCompositeSkeleton({0, 1});
    m.hasSkeleton = true;
    m.skeleton = skeleton.skeleton;
    m.skeleton.sequences = {{.id = STORE_IDLE_SEQUENCE, .words = {0, STORE_IDLE_LENGTH, 0, 0}}};
    const MpBytes packed = MpPackModel(m);
    return std::string(packed.begin(), packed.end());
}

}  // namespace

std::map<u32, std::string> CbStoreArtFiles() {
    std::map<u32, std::string> files;
    for (u32 i = 0; i < std::size(CB_STORE_BACKDROP_MODELS); ++i)
        files[CB_STORE_BACKDROP_MODELS[i]] = BackdropModel(i);
    files[CB_STORE_BACKDROP_GLOWS] =
        CbWriteTexturePixels(ATEX_MAGIC, GR_FORMAT_DXT5, {GLOWS_WIDTH, GLOW_SIDE}, Glows());
    for (u32 i = 0; i < std::size(CB_STORE_BUTTONS); ++i)
        files[CB_STORE_BUTTONS[i]] =
            CbWriteTexturePixels(ATEX_MAGIC, GR_FORMAT_DXT5, {BUTTON_SHEET, BUTTON_SHEET}, ButtonSheet(BUTTON_MARKS[i]));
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
