/*
 * Draws source pictures and turns them into texture files in memory, then serves them as a set
 * ordered by size. A picture starts as a row-major vector of ARGB words; WritePixels takes it
 * through mip generation and block compression to the ATEX or ATTX writer. Build runs that path
 * over a fixed grid of formats, sizes and kinds, and CbTextures keeps the result for the rest of
 * the process. CbPickTexture relies on the set's ascending file sizes. The drawing is seeded, so a
 * seed repeats its picture, though Photo also depends on which photographs the machine has.
 */
#include "Tools/ContentBuilder/CbTextures.h"

#include <stb/stb_image.h>

#include <algorithm>
#include <cmath>
#include <mutex>

#include "Engine/Gr/GrImage.h"
#include "Engine/Gr/Img/ImgAtex.h"

namespace {

const char* const PHOTO_DIR = "/usr/lib/python3/dist-packages/skimage/data/";
const char* const PHOTOS[] = {"astronaut", "chelsea", "coffee", "motorcycle_left"};
const char* const KIND_NAMES[CB_TEXTURE_KINDS] = {"ui", "photo", "terrain"};

const u32 s_formats[] = {GR_FORMAT_DXT1, GR_FORMAT_DXT2, GR_FORMAT_DXT3, GR_FORMAT_DXT4,
                         GR_FORMAT_DXT5, GR_FORMAT_DXTA, GR_FORMAT_DXTL, GR_FORMAT_DXTN};
// Up to 256 x 256: larger files would make every content set slow to build.
const Coord2u s_sides[] = {{4, 4}, {8, 8}, {16, 16}, {32, 16}, {64, 64}, {128, 64}, {128, 128}, {256, 256}};

// Rounds to the nearest integer after cutting off both ends: 254.7 gives 255, -3 gives 0. The test
// against 0 must come before the cast, since converting a negative double to unsigned is
// undefined.
u32 Clamp(double v) {
    return v < 0 ? 0 : v > 255 ? 255 : (u32)(v + 0.5);
}

u32 Argb(double a, double r, double g, double b) {
    return Clamp(a) << 24 | Clamp(r) << 16 | Clamp(g) << 8 | Clamp(b);
}

// Panels with rounded transparent corners and a frame, solid buttons of a few colours, text
// strokes, and fully transparent gaps: what UI art is made of, on whole 4 x 4 blocks mostly.
std::vector<u32> UiArt(const Coord2u& d, u32 seed) {
    std::vector<u32> px((size_t)d.x * d.y);
    const u32 colors[4] = {0xFF2A4D7A, 0xFFC8A040, 0xFF1E1E1E, 0xFFE8E8E8};
    for (u32 y = 0; y < d.y; ++y)
        for (u32 x = 0; x < d.x; ++x) {
            // One hash per 8 x 8 pixel cell decides what the whole cell shows. With seed 0 the
            // cell at the origin hashes to 0, so a 4 x 4 picture of that seed is one transparent
            // gap.
            const u32 bx = x / 8, by = y / 8, cell = CbTextureHash(bx * 131 + by * 7 + seed);
            u32 c;
            switch (cell % 5) {
                case 0:
                    c = 0;  // a gap
                    break;
                case 1:
                case 2:
                    // The colour comes from higher bits than the kind, so that it does not simply
                    // follow cell % 5.
                    c = colors[(cell >> 8) % 4];  // a solid button
                    break;
                case 3: {
                    // A framed gradient panel with a half-transparent body.
                    const bool frame = x % 8 == 0 || y % 8 == 0;
                    // The gradient runs over the height of the whole picture, not of the panel, so
                    // panels further down are lighter.
                    const double t = (double)y / d.y;
                    c = frame ? 0xFFFFFFFF : Argb(160, 40 + 120 * t, 60 + 80 * t, 90 + 60 * t);
                    break;
                }
                // Two of every seven pixels along a row are ink, and the pattern shifts with y,
                // which gives slanted strokes.
                default: {
                    // Text strokes on transparency.
                    const bool ink = ((x * 3 + y * 5 + seed) % 7) < 2;
                    c = ink ? 0xFFF0F0F0 : 0x00000000;
                    break;
                }
            }
            px[(size_t)y * d.x + x] = c;
        }
    return px;
}

// Grass and earth: layered value noise, opaque, with an alpha mask for blending layers.
std::vector<u32> Terrain(const Coord2u& d, u32 seed) {
    std::vector<u32> px((size_t)d.x * d.y);
    // Value noise: hashes the four lattice points around (x, y), spaced `scale` pixels apart, and
    // blends them linearly. Coordinates must not be negative, because the casts serve as floor.
    auto noise = [seed](double x, double y, u32 scale) {
        const u32 ix = (u32)(x / scale), iy = (u32)(y / scale);
        const double fx = x / scale - ix, fy = y / scale - iy;
        auto h = [&](u32 a, u32 b) {
            // The products wrap in 32 bits, which is harmless in a hash. The low 16 bits over
            // 65535 give 0 to 1, both ends included.
            return (CbTextureHash(a * 73856093u ^ b * 19349663u ^ seed) & 0xFFFF) / 65535.0;
        };
        const double top = h(ix, iy) * (1 - fx) + h(ix + 1, iy) * fx;
        const double bottom = h(ix, iy + 1) * (1 - fx) + h(ix + 1, iy + 1) * fx;
        return top * (1 - fy) + bottom * fy;
    };
    for (u32 y = 0; y < d.y; ++y)
        for (u32 x = 0; x < d.x; ++x) {
            // The weights add up to 1, so n stays within 0..1. The colours below then peak at 200,
            // 200 and 100 and never reach the clamp.
            const double n = 0.5 * noise(x, y, 32) + 0.3 * noise(x, y, 8) + 0.2 * noise(x, y, 2);
            // The offset of 1000 pixels reads another part of the lattice. The same value drives
            // alpha and the red shift, so the mask is strongest where the ground is brownest.
            const double earth = noise(x + 1000, y, 64);
            px[(size_t)y * d.x + x] =
                Argb(255 * earth, 60 + 80 * n + 60 * earth, 90 + 110 * n, 30 + 40 * n + 30 * earth);
        }
    return px;
}

// A photograph scaled to the dims by the front end; a generated picture when it is missing.
std::vector<u32> Photo(const Coord2u& d, u32 seed) {
    std::vector<u32> out((size_t)d.x * d.y);
    int w = 0, h = 0, n = 0;
    const std::string path = std::string(PHOTO_DIR) + PHOTOS[seed % 4] + ".png";
    // The 4 asks stb_image for RGBA whatever the file holds; n still reports the file's own
    // channel count.
    unsigned char* rgba = stbi_load(path.c_str(), &w, &h, &n, 4);
    // A missing or unreadable photograph is no error: waves in red and green over a blue
    // checkerboard of 8-pixel squares stand in, so the files' bytes can differ between machines.
    if (!rgba) {
        for (u32 y = 0; y < d.y; ++y)
            for (u32 x = 0; x < d.x; ++x)
                out[(size_t)y * d.x + x] =
                    Argb(255, 128 + 100 * std::sin(6.0 * x / d.x + seed), 128 + 100 * std::cos(5.0 * y / d.y),
                         ((x / 8 + y / 8) & 1) ? 200 : 40);
        return out;
    }
    std::vector<u32> full((size_t)w * h);
    for (size_t i = 0; i < full.size(); ++i) {
        const unsigned char* p = rgba + 4 * i;
        // stb_image delivers bytes in the order R, G, B, A; the rest of the code wants words with
        // alpha on top.
        full[i] = (u32)p[3] << 24 | (u32)p[0] << 16 | (u32)p[1] << 8 | p[2];
    }
    stbi_image_free(rgba);
    GrImageResize((u8*)out.data(), nullptr, GR_FORMAT_ARGB8888, d, (const u8*)full.data(), nullptr,
                  GR_FORMAT_ARGB8888, {(u32)w, (u32)h}, 0.5f);
    return out;
}

// Indexes by distance from GR_FORMAT_DXT1, so the eight formats must stay adjacent and in this
// order, and `format` must be one of them.
const char* FormatName(u32 format) {
    static const char* const names[] = {"DXT1", "DXT2", "DXT3", "DXT4", "DXT5", "DXTA", "DXTL", "DXTN"};
    return names[format - GR_FORMAT_DXT1];
}

// The file of a picture's level 0 and its full chain made by the front end, in a format:
// the whole chain, or level 0 alone.
void WritePixels(u32 magic, u32 format, const Coord2u& dims, const std::vector<u32>& px, std::string* full,
                 std::string* single) {
    // Either output may be null. Both files are cut from the same compressed levels, so level 0 is
    // identical in the two, and without `full` no smaller level is made.
    const u32 levels = ImgCalcLevelCount(dims);
    u8** wide = GrImageAlloc(GR_FORMAT_ARGB8888, dims, 0, nullptr);
    // px must hold exactly dims.x x dims.y words; the callers see to that.
    std::copy(px.begin(), px.end(), (u32*)wide[0]);
    GrImageGenerateMips(wide, nullptr, GR_FORMAT_ARGB8888, dims, 1, full ? levels : 1, 0.5f);
    u8** bits = GrImageAlloc(format, dims, 0, nullptr);
    GrImageBlt(bits, nullptr, format, wide, nullptr, GR_FORMAT_ARGB8888, dims, full ? levels : 1, 0);
    TArray<u8> out;
    // A failed write gives an empty string. The bytes are copied out of the array at once because
    // the second write uses it again.
    if (full)
        *full = ImgAtexWrite(bits, format, dims, levels, magic, &out) ? std::string((const char*)out.Ptr(), out.Count())
                                                                      : std::string();
    if (single)
        *single = ImgAtexWrite(bits, format, dims, 1, magic, &out) ? std::string((const char*)out.Ptr(), out.Count())
                                                                   : std::string();
    GrImageFree(bits);
    GrImageFree(wide);
}

void WriteChain(u32 magic, u32 kind, u32 format, const Coord2u& dims, u32 seed, std::string* full,
                std::string* single) {
    WritePixels(magic, format, dims, CbTextureImage(kind, dims, seed), full, single);
}

// Fills in everything but `data`, which AddBoth adds. The name must tell the entries apart, as in
// "terrain-64x64-DXT5-full".
CbTexture Describe(u32 magic, u32 kind, u32 format, const Coord2u& dims, bool full) {
    CbTexture t;
    t.name = std::string(magic == ATTX_MAGIC ? "attx-" : "") + KIND_NAMES[kind] + "-" + std::to_string(dims.x) +
             "x" + std::to_string(dims.y) + "-" + FormatName(format) + (full ? "-full" : "-single");
    t.magic = magic;
    t.kind = kind;
    t.format = format;
    t.dims = dims;
    t.levels = full ? ImgCalcLevelCount(dims) : 1;
    return t;
}

void AddBoth(std::vector<CbTexture>* all, u32 magic, u32 kind, u32 format, const Coord2u& dims, u32 seed) {
    CbTexture full = Describe(magic, kind, format, dims, true);
    CbTexture single = Describe(magic, kind, format, dims, false);
    WriteChain(magic, kind, format, dims, seed, &full.data, &single.data);
    all->push_back(std::move(full));
    all->push_back(std::move(single));
}

std::vector<CbTexture> Build() {
    std::vector<CbTexture> all;
    // Kinds rotate along both axes so that formats and sizes meet different art: format 4 (DXT5)
    // with side 4 (64 x 64) gives kind 8 % 3 = 2, terrain, with seed 68. There are fewer than 16
    // sides, so no two pairs share a seed. The loops make 8 x 8 x 2 = 128 files.
    for (u32 f = 0; f < std::size(s_formats); ++f)
        for (u32 s = 0; s < std::size(s_sides); ++s)
            AddBoth(&all, ATEX_MAGIC, (f + s) % CB_TEXTURE_KINDS, s_formats[f], s_sides[s], f * 16 + s);
    for (u32 seed = 0; seed < 2; ++seed)
        AddBoth(&all, ATTX_MAGIC, CB_TEXTURE_TERRAIN, GR_FORMAT_DXT3, {TERRAIN_SIDE, TERRAIN_SIDE}, 100 + seed);
    // Block formats often give files of equal size; a stable sort keeps those in build order, so
    // that a salt picks the same texture on each run.
    std::stable_sort(all.begin(), all.end(),
                     [](const CbTexture& a, const CbTexture& b) { return a.data.size() < b.data.size(); });
    return all;
}

}  // namespace

// Both multipliers are odd and the shifts can be undone, so different inputs never collide; 0 maps
// to 0. Changing a constant changes the generated pictures and so the files' bytes.
u32 CbTextureHash(u32 x) {
    x ^= x >> 16;
    x *= 0x7FEB352D;
    x ^= x >> 15;
    x *= 0x846CA68B;
    return x ^ (x >> 16);
}

// A kind other than UI or photo draws terrain.
std::vector<u32> CbTextureImage(u32 kind, const Coord2u& dims, u32 seed) {
    switch (kind) {
        case CB_TEXTURE_UI:
            return UiArt(dims, seed);
        case CB_TEXTURE_PHOTO:
            return Photo(dims, seed);
        default:
            return Terrain(dims, seed);
    }
}

std::string CbWriteTexture(u32 magic, u32 kind, u32 format, const Coord2u& dims, bool fullChain, u32 seed) {
    std::string file;
    WriteChain(magic, kind, format, dims, seed, fullChain ? &file : nullptr, fullChain ? nullptr : &file);
    return file;
}

std::string CbWriteTexturePixels(u32 magic, u32 format, const Coord2u& dims, const std::vector<u32>& argb) {
    std::string file;
    // Pixels that do not match the dims give an empty string. The cast keeps the product from
    // wrapping in 32 bits.
    if (argb.size() == (size_t)dims.x * dims.y)
        WritePixels(magic, format, dims, argb, nullptr, &file);
    return file;
}

std::string CbWriteTextureChain(u32 magic, u32 format, const Coord2u& dims, const std::vector<u32>& argb) {
    std::string file;
    if (argb.size() == (size_t)dims.x * dims.y)
        WritePixels(magic, format, dims, argb, &file, nullptr);
    return file;
}

const std::vector<CbTexture>& CbTextures() {
    static std::once_flag once;
    static std::vector<CbTexture> all;
    // Threads arriving during the first build wait for it. The vector is not changed afterwards,
    // so references into it stay good until the process ends.
    std::call_once(once, [] { all = Build(); });
    return all;
}

const CbTexture& CbPickTexture(u32 magic, u32 bytes, u32 salt) {
    const std::vector<CbTexture>& all = CbTextures();
    std::vector<const CbTexture*> fit;
    const CbTexture* smallest = nullptr;
    for (u32 want : {magic, ATEX_MAGIC}) {
        // Reset for the second pass, so that the fallback returns the smallest ATEX file and not
        // the smallest of the magic that did not fit.
        smallest = nullptr;
        for (const CbTexture& t : all) {
            if (t.magic != want)
                continue;
            if (!smallest)
                smallest = &t;
            if (t.data.size() <= bytes)
                fit.push_back(&t);
        }
        if (!fit.empty())
            break;
    }
    if (fit.empty())
        return *smallest;
    const size_t choices = std::min<size_t>(fit.size(), 8);
    // fit ascends in size, so this counts back from the largest: with 20 candidates and salt 10,
    // 10 % 8 = 2 picks fit[17].
    return *fit[fit.size() - 1 - salt % choices];
}
