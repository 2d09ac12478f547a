// The vector forms of 565 packing and of ARGB blending against the per-pixel forms (the
// narrowing and blend tables): every form this processor has, on every colour and weight, on
// rows of every short length at unaligned addresses, and through the blitter on random
// rectangles with the pixels around them and guard bytes after them checked untouched.
#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <vector>

#include "Engine/Gr/Img/ImgBlt.h"
#include "Engine/Gr/Img/ImgBltImpl.h"
#include "Engine/Gr/Img/ImgBltSimd.h"

namespace ImgBltSimdTests {

namespace {

constexpr size_t ROW = 4096;

TEST(ImgBltSimd, Pack565FormsGiveTheNarrowingTableOnEveryColour) {
    std::vector<u32> source(ROW);
    std::vector<u16> dest(ROW);
    for (const ImgBltRowForms& form : g_imgBltRowForms) {
        if (!form.pack565)
            continue;
        for (u32 first = 0; first < (1u << 24); first += ROW) {
            for (u32 i = 0; i < ROW; ++i)
                source[i] = (first + i) | (i * 37 & 0xFF) << 24;
            const size_t done = form.pack565((u8*)dest.data(), (const u8*)source.data(), ROW);
            ASSERT_EQ(done, ROW) << form.name;
            for (u32 i = 0; i < ROW; ++i)
                ASSERT_EQ(dest[i], ImgPack565(source[i])) << form.name << " " << std::hex << source[i];
        }
    }
}

TEST(ImgBltSimd, BlendFormsGiveTheBlendTableOnEveryWeightAndChannelPair) {
    std::vector<u32> source(256), dest(256);
    for (const ImgBltRowForms& form : g_imgBltRowForms) {
        if (!form.blendArgb)
            continue;
        for (u32 sa = 0; sa < 256; ++sa)
            for (u32 v = 0; v < 256; ++v) {
                for (u32 i = 0; i < 256; ++i) {
                    source[i] = sa << 24 | v << 16 | (255 - v) << 8 | (v ^ i);
                    dest[i] = (i ^ sa ^ v) << 24 | i << 16 | (255 - i) << 8 | (i * 7 & 0xFF);
                }
                const std::vector<u32> before = dest;
                ASSERT_EQ(form.blendArgb((u8*)dest.data(), (const u8*)source.data(), 256), 256u) << form.name;
                for (u32 i = 0; i < 256; ++i)
                    ASSERT_EQ(dest[i], ImgBlendOver(source[i], before[i]))
                        << form.name << " " << std::hex << source[i] << " over " << before[i];
            }
    }
}

// Rows of every length up to 40 at every byte offset: each form stops at a length it may,
// leaves the rest of the row and the bytes after it alone, and is right on what it did.
TEST(ImgBltSimd, ShortAndUnalignedRowsStayInside) {
    std::mt19937 rng(80);
    constexpr size_t GUARD = 64;
    for (const ImgBltRowForms& form : g_imgBltRowForms) {
        if (!form.pack565)
            continue;
        for (size_t width = 0; width <= 40; ++width)
            for (size_t offset = 0; offset < 4; ++offset) {
                std::vector<u8> source(offset + 4 * width), dest(offset + 4 * width + GUARD);
                for (u8& b : source)
                    b = (u8)rng();
                for (u8& b : dest)
                    b = (u8)rng();
                const std::vector<u8> before = dest;
                const u8* s = source.data() + offset;
                u8* d = dest.data() + offset;

                const size_t packed = form.pack565(d, s, width);
                ASSERT_LE(packed, width);
                EXPECT_GT(packed + 16, width) << form.name << " leaves too much of the row";
                for (size_t x = 0; x < packed; ++x)
                    ASSERT_EQ(ImgLoad16(d + 2 * x), ImgPack565(ImgLoad32(s + 4 * x))) << form.name;
                ASSERT_EQ(std::memcmp(d + 2 * packed, before.data() + offset + 2 * packed,
                                      dest.size() - offset - 2 * packed),
                          0)
                    << form.name << " width " << width;

                dest = before;
                const size_t blended = form.blendArgb(d, s, width);
                ASSERT_LE(blended, width);
                EXPECT_GT(blended + 8, width) << form.name << " leaves too much of the row";
                for (size_t x = 0; x < blended; ++x)
                    ASSERT_EQ(ImgLoad32(d + 4 * x),
                              ImgBlendOver(ImgLoad32(s + 4 * x), ImgLoad32(before.data() + offset + 4 * x)))
                        << form.name;
                ASSERT_EQ(std::memcmp(d + 4 * blended, before.data() + offset + 4 * blended,
                                      dest.size() - offset - 4 * blended),
                          0)
                    << form.name << " width " << width;
            }
    }
}

// Through the blitter: random rectangles of random images into random places of a destination
// with guard bytes after its last row.
TEST(ImgBltSimd, RandomRectanglesThroughTheBlitter) {
    std::mt19937 rng(81);
    constexpr size_t GUARD = 64;
    auto pick = [&](u32 n) { return (u32)(rng() % n); };
    for (int run = 0; run < 400; ++run) {
        const bool blend = run & 1;
        const u32 destFormat = blend ? (u32)GR_FORMAT_ARGB8888 : (u32)GR_FORMAT_RGB565;
        const u32 bytes = blend ? 4 : 2;
        // Texture sizes (powers of two); the rectangles' rows have any length.
        const Coord2u sd = {1u << pick(8), 1u << pick(4)}, dd = {1u << pick(8), 1u << pick(4)};
        std::vector<u32> source((size_t)sd.x * sd.y);
        for (u32& p : source)
            p = rng();
        std::vector<u8> dest((size_t)dd.x * dd.y * bytes + GUARD);
        for (u8& b : dest)
            b = (u8)rng();
        const std::vector<u8> before = dest;
        const u32 x0 = pick(sd.x), y0 = pick(sd.y);
        const u32 x1 = x0 + 1 + pick(sd.x - x0), y1 = y0 + 1 + pick(sd.y - y0);
        const Coord2u pos = {pick(dd.x), pick(dd.y)};
        u8* d[1] = {dest.data()};
        const u8* s[1] = {(const u8*)source.data()};
        ImgBltRect(d, nullptr, destFormat, pos, dd, nullptr, s, nullptr, GR_FORMAT_ARGB8888, {x0, y0, x1, y1}, sd,
                   nullptr, 1, blend ? (u32)GR_BLT_ALPHA_BLEND : 0u, nullptr);
        for (u32 y = 0; y < dd.y; ++y)
            for (u32 x = 0; x < dd.x; ++x) {
                const size_t at = ((size_t)y * dd.x + x) * bytes;
                const u32 sx = x - pos.x + x0, sy = y - pos.y + y0;
                const bool inside = x >= pos.x && y >= pos.y && sx < x1 && sy < y1;
                const u32 was = blend ? ImgLoad32(before.data() + at) : ImgLoad16(before.data() + at);
                const u32 is = blend ? ImgLoad32(dest.data() + at) : ImgLoad16(dest.data() + at);
                u32 want = was;
                if (inside) {
                    const u32 c = source[(size_t)sy * sd.x + sx];
                    want = blend ? ImgBlendOver(c, was) : ImgPack565(c);
                }
                ASSERT_EQ(is, want) << "run " << run << " at " << x << "," << y;
            }
        ASSERT_EQ(std::memcmp(dest.data() + dest.size() - GUARD, before.data() + before.size() - GUARD, GUARD), 0)
            << "run " << run;
    }
}

}  // namespace

}  // namespace ImgBltSimdTests
