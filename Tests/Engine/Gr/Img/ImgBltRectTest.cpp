// Rectangle blits: the region, the rebuilt margins of smaller levels, and nothing else.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "Engine/Gr/Img/ImgBlt.h"
#include "Engine/Gr/Img/ImgDxt.h"
#include "Engine/Gr/Img/ImgMip.h"
#include "Tests/Engine/Gr/Img/ImgTestImages.h"

namespace ImgBltRectTests {

namespace {

// Checks a block-aligned blit into the middle of a three-level DXT1 image. The source table holds
// one level while the call asks for three, so levels 1 and 2 have to come from the destination's
// own level above.
TEST(ImgBltRect, Dxt1AtFourFourRebuildsSmallerLevels) {
    const Coord2u dims{16, 16};
    u8** dest = ImgMemAlloc(GR_FORMAT_DXT1, dims, 3, nullptr);
    // A known fill makes any block the blit should have left alone recognisable.
    for (u32 l = 0; l < 3; ++l)
        memset(dest[l], 0x5A, ImgCalcLevelBytes(GR_FORMAT_DXT1, dims, l));
    std::vector<u32> src = ImgTestPhoto({8, 8}, 3);
    const u8* srcTable[1] = {(const u8*)src.data()};
    u32 passes = 0;
    ImgBltRect(dest, nullptr, GR_FORMAT_DXT1, {4, 4}, dims, nullptr, srcTable, nullptr, GR_FORMAT_ARGB8888,
               {0, 0, 8, 8}, {8, 8}, nullptr, 3, 0, &passes);
    EXPECT_EQ(passes, 1u);
    // Level 0: 2x2 blocks encoded from the source; the other blocks untouched.
    const size_t pitch = 32;
    for (u32 by = 0; by < 4; ++by)
        for (u32 bx = 0; bx < 4; ++bx) {
            const u8* block = dest[0] + by * pitch + bx * 8;
            // Pixels 4 to 11 on each axis are blocks 1 and 2 of the four, so 4 of the 16 blocks
            // may change.
            const bool inside = bx >= 1 && bx < 3 && by >= 1 && by < 3;
            if (!inside) {
                for (u32 i = 0; i < 8; ++i)
                    EXPECT_EQ(block[i], 0x5A);
            }
        }
    // Levels 1 and 2 are what the mip generator makes of the levels above.
    std::vector<u8> l1(dest[1], dest[1] + 32), l2(dest[2], dest[2] + 8);
    // Regenerates levels 1 and 2 in place, so the blit's results had to be copied out first. Whole
    // levels can be compared because the rectangle, pixels 2 to 5 at level 1, touches all four
    // blocks there.
    ImgMipGenerate(dest, GR_FORMAT_DXT1, dims, nullptr, 1, 3);
    EXPECT_EQ(memcmp(l1.data(), dest[1], 32), 0);
    EXPECT_EQ(memcmp(l2.data(), dest[2], 8), 0);
    ImgMemFree(dest);
}

// An 8x8 source placed at (6, 5) overhangs an 8x8 destination, leaving 2 columns and 3 rows to
// write.
TEST(ImgBltRect, ClipsToTheDestination) {
    const Coord2u dims{8, 8};
    std::vector<u32> dst(64, 0x11111111), src(64, 0xFF223344);
    u8* d[1] = {(u8*)dst.data()};
    const u8* s[1] = {(const u8*)src.data()};
    ImgBltRect(d, nullptr, GR_FORMAT_ARGB8888, {6, 5}, dims, nullptr, s, nullptr, GR_FORMAT_ARGB8888, {0, 0, 8, 8},
               dims, nullptr, 1, 0, nullptr);
    for (u32 y = 0; y < 8; ++y)
        for (u32 x = 0; x < 8; ++x)
            EXPECT_EQ(dst[y * 8 + x], (x >= 6 && y >= 5) ? 0xFF223344u : 0x11111111u);
}

// Formats whose levels can be rebuilt (they have a reducer) and no palette.
const u32 s_formats[] = {GR_FORMAT_ARGB8888, GR_FORMAT_XRGB8888, GR_FORMAT_ARGB4444, GR_FORMAT_ARGB1555,
                         GR_FORMAT_RGB888,   GR_FORMAT_RGB565,   GR_FORMAT_AL88,     GR_FORMAT_L8,
                         GR_FORMAT_A8,       GR_FORMAT_DXT1,     GR_FORMAT_DXT3,     GR_FORMAT_DXT5,
                         GR_FORMAT_DXTA,     GR_FORMAT_DXTL};

// Linear congruential generator whose state wraps at 32 bits. Next drops the low 8 bits, which
// repeat with short periods, and needs a nonzero n. Adding or removing a draw changes every later
// case of the sequence.
struct Rng {
    u32 s;
    u32 Next(u32 n) {
        s = s * 1664525 + 1013904223;
        return (s >> 8) % n;
    }
};

// Levels in separate buffers with guard bytes before and after and padding after every row.
struct Guarded {
    static constexpr size_t GUARD = 32;
    std::vector<std::vector<u8>> buffers;
    std::vector<u8*> table;
    // Per level: the distance between rows, the bytes of a row that hold data, and the number of
    // block rows.
    std::vector<size_t> pitches, rowBytes, rows;

    // Sizes each level as guard, rows, guard, with 0, 4 or 8 bytes of padding per row, and fills
    // it all with test bytes. The table points into this object's buffers, so a copied Guarded
    // would still address the original.
    Guarded(u32 format, const Coord2u& dims, u32 levels, Rng* rng) {
        Coord2u block;
        ImgFmtGetBlockSize(format, &block);
        for (u32 l = 0; l < levels; ++l) {
            const Coord2u d = ImgCalcLevelDims(dims, l);
            rowBytes.push_back(ImgCalcLevelPitch(format, dims, l));
            pitches.push_back(rowBytes.back() + 4 * rng->Next(3));
            // Rounds up, so a level 2 pixels high still has one row of 4x4 blocks.
            rows.push_back((d.y + block.y - 1) / block.y);
            buffers.push_back(ImgTestBytes(2 * GUARD + pitches.back() * rows.back(), rng->Next(1000)));
        }
        for (auto& b : buffers)
            table.push_back(b.data() + GUARD);
    }
};

// Compares every destination byte with a snapshot and requires each changed one to lie in a
// touched block. It does not check the values written, and a byte rewritten with its old value
// goes unnoticed.
TEST(ImgBltRect, RandomRectanglesTouchOnlyTheirRegionAndMargins) {
    Rng rng{2024};
    u32 runs = 0;
    for (u32 iter = 0; iter < 10000; ++iter) {
        const u32 df = s_formats[rng.Next(arrsize(s_formats))];
        const u32 sf = s_formats[rng.Next(arrsize(s_formats))];
        const u32 flagChoices[] = {0, GR_BLT_ALPHA_BLEND, GR_BLT_PRESERVE_DEST_RGB,
                                   GR_BLT_ALPHA_BLEND | GR_BLT_PRESERVE_DEST_ALPHA};
        const u32 flags = flagChoices[rng.Next(4)];
        const CImgBlitter *p1, *p2;
        // Only the answer matters here; combinations without a blitter are skipped and the two
        // pointers are not read.
        if (!ImgBltFind(df, sf, flags, true, &p1, &p2, true))
            continue;
        if ((flags & GR_BLT_PRESERVE_DEST_RGB) && !(ImgFmtClassify(df) & IMG_FMT_COLOR))
            continue;
        if ((flags & GR_BLT_PRESERVE_DEST_ALPHA) && !(ImgFmtClassify(df) & IMG_FMT_ALPHA))
            continue;
        Coord2u db, sb;
        ImgFmtGetBlockSize(df, &db);
        ImgFmtGetBlockSize(sf, &sb);
        // The larger block size keeps positions and extents on block edges in both formats. Sides
        // are 4, 8 or 16, so dividing by it never hands Next a zero.
        const u32 align = db.x > sb.x ? db.x : sb.x;
        const Coord2u dd{4u << rng.Next(3), 4u << rng.Next(3)};
        const Coord2u sd{4u << rng.Next(3), 4u << rng.Next(3)};
        const u32 levels = 1 + rng.Next(ImgCalcLevelCount(dd) < 4 ? ImgCalcLevelCount(dd) : 4);
        if (levels > ImgCalcLevelCount(sd))
            continue;
        const Coord2u pos{align * rng.Next(dd.x / align), align * rng.Next(dd.y / align)};
        const u32 x0 = align * rng.Next(sd.x / align), y0 = align * rng.Next(sd.y / align);
        // The rectangle fits the source but may overhang the destination, so clipping is exercised
        // too.
        const u32 w = align * (1 + rng.Next((sd.x - x0) / align)), h = align * (1 + rng.Next((sd.y - y0) / align));
        Guarded dest(df, dd, levels, &rng), source(sf, sd, levels, &rng);
        const std::vector<std::vector<u8>> before = dest.buffers;
        ImgBltRect(dest.table.data(), nullptr, df, pos, dd, dest.pitches.data(), source.table.data(), nullptr, sf,
                   {x0, y0, x0 + w, y0 + h}, sd, source.pitches.data(), levels, flags, nullptr);
        ++runs;
        // Blocks of each level the rectangle touches, halved level by level.
        const u32 cw = w < dd.x - pos.x ? w : dd.x - pos.x, ch = h < dd.y - pos.y ? h : dd.y - pos.y;
        // A 4-bit format with 4x4 blocks gives 8 bytes; a 32-bit one with 1x1 blocks gives 4.
        const u32 bytesPerBlock = ImgFmtGetBits(df) * db.x * db.y / 8;
        for (u32 l = 0; l < levels; ++l) {
            const Coord2u ld = ImgCalcLevelDims(dd, l);
            const u64 scale = (u64)1 << l;
            // Start rounds down and end rounds up. With 4-pixel blocks, x 4 to 7 at level 1 gives
            // 4 / 8 = 0 and (8 + 7) / 8 = 1, so block 0 may change although only half of it is
            // covered.
            const u32 bx0 = (u32)(pos.x / (scale * db.x)), by0 = (u32)(pos.y / (scale * db.y));
            const u32 bx1 = (u32)((pos.x + cw + scale * db.x - 1) / (scale * db.x));
            const u32 by1 = (u32)((pos.y + ch + scale * db.y - 1) / (scale * db.y));
            const auto& now = dest.buffers[l];
            const auto& was = before[l];
            for (size_t i = 0; i < now.size(); ++i) {
                if (now[i] == was[i])
                    continue;
                // Must come before the subtraction below, which would wrap for an index in the
                // leading guard.
                ASSERT_GE(i, Guarded::GUARD) << "guard before, level " << l;
                const size_t off = i - Guarded::GUARD;
                const size_t row = off / dest.pitches[l], col = off % dest.pitches[l];
                // An offset in the trailing guard divides to a row at or past the last one.
                ASSERT_LT(row, dest.rows[l]) << "guard after, level " << l;
                ASSERT_LT(col, dest.rowBytes[l]) << "row padding, level " << l;
                const size_t bx = col / bytesPerBlock;
                ASSERT_TRUE(bx >= bx0 && bx < bx1 && row >= by0 && row < by1)
                    << "outside the region, iteration " << iter << " level " << l << " dims " << ld.x << "x" << ld.y
                    << " formats " << df << "<-" << sf;
            }
        }
    }
    // Keeps the skips above from quietly emptying the test.
    EXPECT_GT(runs, 3000u);
}

}  // namespace

}  // namespace ImgBltRectTests
