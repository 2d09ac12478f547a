/*
 * Supplies the image tests with repeatable pixels, a decode fixture and a comparison against
 * stb_image. The generators depend only on their arguments, so a failing picture can be made again
 * from the same seed. ImgTestDecoded runs identification first and hands its results to the
 * reader, owning the block in between. ImgTestSameAsStb goes through the front end instead and
 * reports differing pixels as test failures, while its return value tells only whether stb_image
 * took the file.
 */
#include "Tests/Engine/Gr/Img/ImgTestImages.h"

#include <gtest/gtest.h>
#include <stb/stb_image.h>

#include <cmath>
#include <cstring>

#include "Engine/Gr/GrImage.h"

std::vector<u32> ImgTestPhoto(const Coord2u& dims, u32 seed, bool withAlpha) {
    std::vector<u32> out((size_t)dims.x * dims.y);
    u32 rng = seed * 2654435761u + 1;
    for (u32 y = 0; y < dims.y; ++y)
        for (u32 x = 0; x < dims.x; ++x) {
            rng = rng * 1664525 + 1013904223;
            // The noise, from -8 to 7, is taken from the generator's high bits, because the low
            // bits of a generator modulo a power of two repeat after short cycles.
            const int noise = (int)((rng >> 24) & 15) - 8;
            const double fx = (double)x / dims.x, fy = (double)y / dims.y;
            int r = (int)(128 + 100 * std::sin(6.0 * fx + seed)) + noise;
            int g = (int)(128 + 100 * std::cos(5.0 * fy + 2 * fx)) + noise;
            // Squares of 8 x 8 pixels alternate between about 200 and about 40, which gives the
            // hard edges.
            int b = ((x / 8 + y / 8) & 1) ? 200 + noise : 40 - noise;
            int a = withAlpha ? (int)(255 * fx * fy) + noise : 255;
            // Clamping matters for alpha: near the top and left sides the product is about 0 and
            // the noise can take it down to -8, which would spill into other channels once
            // shifted.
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

ImgTestDecoded::ImgTestDecoded(bool (*identify)(const void*, u32, u32*, Coord2u*, u32*),
                               bool (*read)(const void*, u32, u32, const Coord2u&, u32, u8* const*, u32*),
                               const std::vector<u8>& file) {
    ok = identify(file.data(), (u32)file.size(), &format, &dims, &levels);
    if (!ok)
        return;
    // Only an identified file gets a block. After a refusal bits and palette stay null, so
    // Pixels() may be called only when bits exists.
    bits = ImgMemAlloc(format, dims, 0, &palette);
    for (u32 i = 0; palette && i < IMG_PALETTE_ENTRIES; ++i)
        palette[i] = 0x12345678;
    ok = read(file.data(), (u32)file.size(), format, dims, levels, bits, palette);
}

ImgTestDecoded::~ImgTestDecoded() {
    ImgMemFree(bits);
}

std::vector<u8> ImgTestDecoded::Pixels() const {
    return std::vector<u8>(bits[0], bits[0] + ImgCalcLevelBytes(format, dims, 0));
}

void ImgTestPalette(u32* palette, const u8* rgb) {
    for (u32 i = 0; i < IMG_PALETTE_ENTRIES; ++i)
        palette[i] = 0xFF000000u | (u32)rgb[3 * i] << 16 | (u32)rgb[3 * i + 1] << 8 | rgb[3 * i + 2];
}

bool ImgTestSameAsStb(const std::vector<u8>& file, bool alpha) {
    int w = 0, h = 0, channels = 0;
    unsigned char* rgba = stbi_load_from_memory(file.data(), (int)file.size(), &w, &h, &channels, 4);
    if (!rgba)
        return false;
    u8** read = nullptr;
    u32 format;
    Coord2u dims;
    // A non-fatal check, so that control reaches the frees below even when the front end refuses
    // the file.
    EXPECT_TRUE(GrImageReadData((u32)file.size(), file.data(), &read, nullptr, &format, &dims, nullptr));
    if (read && (u32)w == dims.x && (u32)h == dims.y) {
        u8** wide = ImgMemAlloc(GR_FORMAT_ARGB8888, dims, 1, nullptr);
        GrImageBlt(wide, nullptr, GR_FORMAT_ARGB8888, read, nullptr, format, dims, 1, 0);
        const u32 mask = alpha ? 0xFFFFFFFFu : 0xFFFFFFu;
        for (u32 i = 0; i < dims.x * dims.y; ++i) {
            u32 v;
            std::memcpy(&v, wide[0] + 4 * i, 4);
            const unsigned char* s = rgba + 4 * i;
            // Reorders stb's bytes to 0xAARRGGBB: 10, 20, 30, 40 become 0x280A141E.
            const u32 want = (u32)s[3] << 24 | (u32)s[0] << 16 | (u32)s[1] << 8 | s[2];
            if ((v & mask) != (want & mask)) {
                ADD_FAILURE() << "pixel " << i << ": " << std::hex << v << " against stb's " << want;
                // One report per file is enough; a wrong row order would otherwise fail at nearly
                // every pixel.
                break;
            }
        }
        ImgMemFree(wide);
    } else {
        ADD_FAILURE() << "stb's dims " << w << "x" << h << " differ, or ours did not decode";
    }
    GrImageFree(read);
    stbi_image_free(rgba);
    return true;
}
