// Pixel formats, level geometry and image blocks.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "Base/Rtl/Mem.h"
#include "Engine/Gr/Img/ImgFmt.h"
#include "Engine/Gr/Img/ImgPrec.h"

namespace ImgFmtTests {

namespace {

TEST(ImgFmt, LevelArithmeticTable) {
    struct Case {
        Coord2u dims;
        u32 count;
    };
    // The counts fit the longer side rounded to the nearest power of two, with halfway going up. 5
    // rounds to 4 and gives 3 levels, while 6 rounds to 8 and gives 4, and 3072 rounds to 4096 and
    // gives 13. The last case rounds to 2 to the 32nd, which a 32-bit intermediate could not hold.
    const Case cases[] = {{{1, 1}, 1},  {{256, 64}, 9}, {{5, 3}, 3},     {{6, 1}, 4},        {{3, 1}, 3},
                          {{4, 4}, 3},  {{8, 8}, 4},    {{7, 2}, 4},     {{3072, 1}, 13},    {{2048, 2048}, 12},
                          {{1, 16384}, 15}, {{0xFFFFFFFFu, 1}, 33}};
    for (const Case& c : cases)
        EXPECT_EQ(ImgCalcLevelCount(c.dims), c.count) << c.dims.x << "x" << c.dims.y;

    struct Size {
        u32 format;
        Coord2u dims;
        u32 level;
        size_t bytes;
    };
    // Compressed sizes count whole blocks, so a 1x1 DXT1 level still takes 8 bytes and 8x2 takes
    // two blocks, 16 bytes. DXTA at level 1 of 16x16 is 8x8, four blocks of 8 bytes, hence 32.
    const Size sizes[] = {
        {GR_FORMAT_DXT1, {1, 1}, 0, 8},     {GR_FORMAT_DXT5, {2, 2}, 0, 16},        {GR_FORMAT_RGB888, {1, 1}, 0, 3},
        {GR_FORMAT_ARGB8888, {256, 256}, 0, 262144}, {GR_FORMAT_ARGB8888, {256, 256}, 8, 4},
        {GR_FORMAT_DXT1, {8, 2}, 0, 16},    {GR_FORMAT_DXTA, {16, 16}, 1, 32},
        // Sizes past 32 bits do not wrap.
        {GR_FORMAT_ARGB8888, {65536, 65536}, 0, (size_t)1 << 34},
    };
    for (const Size& s : sizes)
        EXPECT_EQ(ImgCalcLevelBytes(s.format, s.dims, s.level), s.bytes) << s.format;
    // For a compressed format the pitch is the size of a row of blocks, not of pixels: 8 pixels of
    // DXT1 are two blocks, 16 bytes. RGB888 rows are not padded to four bytes, so 5 pixels give
    // 15.
    EXPECT_EQ(ImgCalcLevelPitch(GR_FORMAT_DXT1, {8, 8}, 0), 16u);
    EXPECT_EQ(ImgCalcLevelPitch(GR_FORMAT_DXT5, {2, 2}, 0), 16u);
    EXPECT_EQ(ImgCalcLevelPitch(GR_FORMAT_RGB888, {5, 1}, 0), 15u);
    EXPECT_TRUE(ImgCalcWithinLimits(GR_FORMAT_ARGB8888, {16384, 8192}));
    // A side of exactly 16384 is still allowed. The L8 case below takes few bytes and is refused
    // all the same, so the side alone can decide.
    EXPECT_TRUE(ImgCalcWithinLimits(GR_FORMAT_ARGB8888, {16384, 16384}));
    EXPECT_FALSE(ImgCalcWithinLimits(GR_FORMAT_ARGB8888, {16384, 16385}));
    EXPECT_FALSE(ImgCalcWithinLimits(GR_FORMAT_L8, {16385, 1}));
}

TEST(ImgFmt, ClassesMasksAndNames) {
    u32 m[4];
    // Masks come in the order blue, green, red, alpha, which puts the lowest bits of RGB565 first.
    ImgFmtGetMasks(GR_FORMAT_RGB565, m);
    EXPECT_EQ(m[0], 0x1Fu);
    EXPECT_EQ(m[1], 0x7E0u);
    EXPECT_EQ(m[2], 0xF800u);
    EXPECT_EQ(m[3], 0u);
    ImgFmtGetMasks(GR_FORMAT_AL8, m);
    // AL8 uses the same byte as luminance and as alpha, so its masks overlap. Code that adds up
    // mask widths would count that byte twice.
    EXPECT_TRUE(m[0] == 0 && m[1] == 0 && m[2] == 0xFF && m[3] == 0xFF);
    ImgFmtGetMasks(GR_FORMAT_VU88, m);
    EXPECT_TRUE(m[0] == 0 && m[1] == 0xFF00 && m[2] == 0xFF && m[3] == 0);
    ImgFmtGetMasks(GR_FORMAT_R32F, m);
    EXPECT_TRUE(!m[0] && !m[1] && !m[2] && !m[3]);

    struct Find {
        u32 masks[4];
        bool luminance;
        u32 format;
    };
    // The luminance flag is part of the key: masks 0xFF and 0xFF00 mean AL88 with it and match
    // nothing without it. GR_FORMATS is the answer for no match.
    const Find finds[] = {
        {{0x1F, 0x7E0, 0xF800, 0}, false, GR_FORMAT_RGB565},
        {{0xFF, 0xFF00, 0xFF0000, 0xFF000000}, false, GR_FORMAT_ARGB8888},
        {{0xFF, 0xFF00, 0xFF0000, 0}, false, GR_FORMAT_XRGB8888},
        {{0, 0, 0xFF, 0xFF00}, true, GR_FORMAT_AL88},
        {{0, 0, 0xFF, 0}, true, GR_FORMAT_L8},
        {{0, 0, 0xFF, 0xFF00}, false, GR_FORMATS},
        {{0x3, 0xC, 0x30, 0}, false, GR_FORMATS},
    };
    for (const Find& f : finds)
        EXPECT_EQ(ImgFmtFindByMasks(f.masks, f.luminance), f.format);

    u32 compressed = 0, alpha = 0;
    for (u32 f = 0; f < GR_FORMATS; ++f) {
        compressed += (ImgFmtClassify(f) & IMG_FMT_COMPRESSED) != 0;
        alpha += (ImgFmtClassify(f) & IMG_FMT_ALPHA) != 0;
        Coord2u b;
        ImgFmtGetBlockSize(f, &b);
        EXPECT_EQ(b.x, (ImgFmtClassify(f) & IMG_FMT_COMPRESSED) ? 4u : 1u);
    }
    EXPECT_EQ(compressed, 8u);
    EXPECT_EQ(alpha, 14u);
    EXPECT_EQ(std::u16string(ImgFmtGetName(GR_FORMAT_ARGB8888)), u"ARGB 8888");
    EXPECT_EQ(std::u16string(ImgFmtGetName(GR_FORMAT_DXTN)), u"DXTN");
    // The alpha width does not follow from the mask: XRGB8888 is found above by a zero fourth
    // mask, yet 8 bits are reported for it.
    EXPECT_EQ(ImgFmtGetAlphaBits(GR_FORMAT_XRGB8888), 8u);
    EXPECT_EQ(ImgFmtGetAlphaBits(GR_FORMAT_P8), 1u);
}

// Independent reference of one packed colour conversion, from the channel widths alone.
u32 RefConvert(u32 dst, u32 src, u32 v) {
    struct Bits {
        u32 b, g, r, a;
    };
    // Indexed by format number, so the rows must stay in the order of the format constants. The
    // row of zeroes only holds a place so that the formats after it keep their index.
    static const Bits bits[] = {{8, 8, 8, 8}, {8, 8, 8, 0}, {4, 4, 4, 4}, {5, 5, 5, 1}, {8, 8, 8, 0}, {5, 6, 5, 0},
                                {5, 5, 5, 0}, {0, 0, 0, 0}, {0, 0, 8, 8}, {0, 0, 4, 4}, {0, 0, 8, 0}, {0, 0, 8, 0},
                                {0, 0, 0, 8}};
    const u32 sb[4] = {bits[src].b, bits[src].g, bits[src].r, bits[src].a};
    const u32 db[4] = {bits[dst].b, bits[dst].g, bits[dst].r, bits[dst].a};
    u32 ch[4], shift = 0;
    for (u32 c = 0; c < 4; ++c) {
        const u32 n = sb[c];
        const u32 x = n ? (v >> shift) & ((1u << n) - 1) : 0;
        shift += n;
        // Widens a channel to 8 bits by repeating its top bits below it: 5-bit 16 becomes 128 | 4
        // = 132, and 31 becomes 255. A channel the source lacks reads as 255, which makes it
        // opaque. The shifts need a width of 0, 1 or 4 to 8.
        ch[c] = n == 0 ? 255 : n == 1 ? x * 255 : n == 8 ? x : (x << (8 - n)) | (x >> (2 * n - 8));
    }
    // The table lists only one 8-bit channel for AL8, so its alpha has to be copied from the
    // luminance byte.
    if (src == GR_FORMAT_AL8)
        ch[3] = ch[2];
    const bool srcLum = ImgFmtClassify(src) & IMG_FMT_PACKED_LUMINANCE;
    const bool dstLum = ImgFmtClassify(dst) & IMG_FMT_PACKED_LUMINANCE;
    if (srcLum && !dstLum)
        ch[0] = ch[1] = ch[2];
    // Luminance is the plain truncated mean, without weights: pure blue gives 255 / 3 = 85, the
    // 0x55 expected below. Between two luminance formats the value passes through untouched.
    if (!srcLum && dstLum)
        ch[0] = ch[1] = ch[2] = (ch[0] + ch[1] + ch[2]) / 3;
    u32 out = 0;
    shift = 0;
    for (u32 c = 0; c < 4; ++c) {
        const u32 n = db[c];
        if (!n)
            continue;
        const u32 x = ch[c];
        // Narrows with rounding. Taking off x >> n first keeps 255 in range: for 5 bits, 255 - 7 +
        // 4 = 252 and 252 >> 3 = 31, whereas 255 + 4 would give 32 and spill into the next
        // channel. A single bit is set from 128 upwards.
        const u32 f = n == 8 ? x : n == 1 ? x >> 7 : (x - (x >> n) + (1u << (7 - n))) >> (8 - n);
        out |= f << shift;
        shift += n;
    }
    return out;
}

TEST(ImgFmt, ConvertColorEveryPackedPair) {
    // 128 narrows to 16 in five bits and 32 in six, so the word is 16 << 11 | 32 << 5 | 16 =
    // 0x8410.
    EXPECT_EQ(ImgFmtConvertColor(GR_FORMAT_RGB565, GR_FORMAT_ARGB8888, 0xFF808080), 0x8410u);
    EXPECT_EQ(ImgFmtConvertColor(GR_FORMAT_L8, GR_FORMAT_ARGB8888, 0xFF0000FF), 0x55u);
    EXPECT_EQ(ImgFmtConvertColor(GR_FORMAT_ARGB1555, GR_FORMAT_ARGB8888, 0x7FFFFFFF), 0x7FFFu);
    u32 rng = 12345;
    u32 pairs = 0;
    for (u32 src = 0; src < GR_FORMATS; ++src) {
        if (!(ImgFmtClassify(src) & (IMG_FMT_PACKED_COLOR | IMG_FMT_PACKED_LUMINANCE)))
            continue;
        for (u32 dst = 0; dst < GR_FORMATS; ++dst) {
            if (!(ImgFmtClassify(dst) & (IMG_FMT_PACKED_COLOR | IMG_FMT_PACKED_LUMINANCE)))
                continue;
            ++pairs;
            const u32 bits = ImgFmtGetBits(src);
            // Sources of up to 16 bits are tested with every possible value; wider ones get 4096
            // pseudo-random words from a fixed seed, so a failure can be repeated.
            const u32 count = bits <= 16 ? (1u << bits) : 4096;
            for (u32 i = 0; i < count; ++i) {
                rng = rng * 1664525 + 1013904223;
                // A 24-bit source takes the upper three bytes, which keeps the value in range and
                // drops the generator's weakest low bits.
                const u32 v = bits <= 16 ? i : (bits == 24 ? rng >> 8 : rng);
                ASSERT_EQ(ImgFmtConvertColor(dst, src, v), RefConvert(dst, src, v)) << dst << " " << src << " " << v;
            }
        }
    }
    // Guards the loops themselves: if classification stopped reporting a format as packed, its
    // pairs would be skipped without any failure above.
    EXPECT_EQ(pairs, 12u * 12u);
}

TEST(ImgMem, LayoutSlotsAndPalette) {
    // Starts as a junk pointer, so the check below proves that the allocation writes null for a
    // format without a palette.
    u32* palette = (u32*)1;
    u8** bits = ImgMemAlloc(GR_FORMAT_ARGB8888, {256, 256}, 0, &palette);
    EXPECT_EQ(palette, nullptr);
    ImgMemLayout layout;
    ImgMemCalcLayout(&layout, 32, {1, 1}, {256, 256}, 9, 0, false);
    // The table has spare slots. The counts seen in these tests, 14 for nine levels, 13 for eight
    // and 12 for three, fit five spare slots with a minimum of twelve.
    EXPECT_EQ(layout.levelSlots, 14u);
    EXPECT_EQ(bits[8], (u8*)bits + 14 * sizeof(void*));  // smallest level right after the table
    for (u32 i = 9; i < 14; ++i)
        EXPECT_EQ(bits[i], nullptr);
    // Levels lie from smallest to largest, so addresses fall as the level number rises and level 0
    // ends the block.
    for (u32 i = 0; i + 1 < 9; ++i)
        EXPECT_GT(bits[i], bits[i + 1]);
    EXPECT_TRUE(ImgMemValidate(bits, GR_FORMAT_ARGB8888, {256, 256}, 9, false));
    EXPECT_FALSE(ImgMemValidate(bits, GR_FORMAT_ARGB8888, {256, 256}, 8, false));
    EXPECT_FALSE(ImgMemValidate(bits, GR_FORMAT_RGB565, {256, 256}, 9, false));
    EXPECT_FALSE(ImgMemValidate(nullptr, GR_FORMAT_ARGB8888, {256, 256}, 9, false));
    ImgMemFree(bits);

    ImgMemCalcLayout(&layout, 32, {1, 1}, {256, 256}, 3, 0, false);
    EXPECT_EQ(layout.levelSlots, 12u);

    bits = ImgMemAlloc(GR_FORMAT_P8, {16, 16}, 0, &palette);
    // With a palette the order is table, palette, then levels from the smallest up. 16x16 has five
    // levels, so bits[4] is the one right behind the palette.
    EXPECT_EQ((u8*)palette, (u8*)bits + 12 * sizeof(void*));
    EXPECT_EQ(bits[4], (u8*)palette + IMG_PALETTE_BYTES);
    // The palette holds its colours (opaque, so none is a zero word): read as table slots
    // without a palette, they cannot pass for the empty slots after the levels. (Fresh memory
    // is not filled alike in every build.)
    for (u32 i = 0; i < IMG_PALETTE_BYTES / 4; ++i)
        palette[i] = 0xFF000000u | i;
    EXPECT_TRUE(ImgMemValidate(bits, GR_FORMAT_P8, {16, 16}, 5, true));
    EXPECT_FALSE(ImgMemValidate(bits, GR_FORMAT_P8, {16, 16}, 5, false));
    ImgMemFree(bits);

    // A 1x1 RGB888 level takes 3 bytes and occupies 4.
    ImgMemCalcLayout(&layout, 24, {1, 1}, {2, 1}, 2, 0, false);
    // Level 1 lies before level 0, so the distance between them is the room taken by the 1x1
    // level.
    EXPECT_EQ(layout.levelOffset[0] - layout.levelOffset[1], 4u);
}

TEST(ImgMem, ValidationToleratesUpTo4096SpareBytes) {
    ImgMemLayout layout;
    const Coord2u dims{64, 32};
    ImgMemCalcLayout(&layout, 16, {1, 1}, dims, 7, 0, false);
    // The heap rounds usable sizes, so the verdict follows MemSize, over requests around both limits.
    u32 valid = 0, invalid = 0;
    for (size_t extra = 4064; extra <= 4128; ++extra) {
        u8* block = (u8*)MemAlloc(layout.totalBytes + extra, 0, __FILE__, __LINE__);
        u8** table = (u8**)block;
        // Builds by hand the table a real block would have: seven levels at their layout offsets
        // and null in every spare slot.
        for (u32 i = 0; i < layout.levelSlots; ++i)
            table[i] = i < 7 ? block + layout.levelOffset[i] : nullptr;
        const bool expect = MemSize(block) <= layout.totalBytes + 4096;
        EXPECT_EQ(ImgMemValidate(block, GR_FORMAT_RGB565, dims, 7, false), expect) << MemSize(block);
        (expect ? valid : invalid)++;
        // With this slot set the block must fail even at sizes that passed a moment ago, so the
        // size check alone cannot decide.
        table[layout.levelSlots - 1] = block;  // a spare slot that is not zero
        EXPECT_FALSE(ImgMemValidate(block, GR_FORMAT_RGB565, dims, 7, false));
        MemFree(block);
    }
    // Both verdicts must have occurred, otherwise heap rounding could have left one side of the
    // limit untested.
    EXPECT_GT(valid, 0u);
    EXPECT_GT(invalid, 0u);
}

void Fill(u8** bits, u32 format, const Coord2u& dims, u32 levels, u8 seed) {
    for (u32 l = 0; l < levels; ++l) {
        const size_t n = ImgCalcLevelBytes(format, dims, l);
        // The byte depends on level and offset, so data from the wrong level or a shifted copy is
        // noticed. With seed 3, level 2, byte 1 is 3 + 62 + 7 = 72.
        for (size_t i = 0; i < n; ++i)
            bits[l][i] = (u8)(seed + l * 31 + i * 7);
    }
}

TEST(ImgMem, ResizeKeepsSharedLevels) {
    // In place: 9 levels in a 14-slot block grow a new level 0 when the heap lets the block grow.
    const u32 format = GR_FORMAT_ARGB8888;
    u8** bits = ImgMemAlloc(format, {128, 128}, 0, nullptr);  // 8 levels, 13 slots
    Fill(bits, format, {128, 128}, 8, 3);
    // Contents and addresses are saved before the resize, because it may move the block or rewrite
    // the table in place.
    std::vector<std::vector<u8>> saved;
    for (u32 l = 0; l < 8; ++l)
        saved.emplace_back(bits[l], bits[l] + ImgCalcLevelBytes(format, {128, 128}, l));
    u8* oldAddress[8];
    for (u32 l = 0; l < 8; ++l)
        oldAddress[l] = bits[l];
    u8** grown = ImgMemResize(bits, format, {256, 256}, 9);
    // Doubling the dimensions shifts level numbers by one: the old 128x128 level 0 is level 1 of
    // the 256x256 chain.
    for (u32 l = 0; l < 8; ++l)
        EXPECT_EQ(memcmp(grown[l + 1], saved[l].data(), saved[l].size()), 0) << l;
    if (grown == bits) {
        // Since the largest level comes last, a new level 0 can be added at the end, and a block
        // that grew in place must not have moved the others.
        for (u32 l = 0; l < 8; ++l)
            EXPECT_EQ(grown[l + 1], oldAddress[l]);
    }
    EXPECT_TRUE(ImgMemValidate(grown, format, {256, 256}, 9, false));

    // Removing level 0 and two more keeps the smaller levels' bytes.
    u8** shrunk = ImgMemResize(grown, format, {32, 32}, 6);
    // 32x32 was level 2 of the saved 128x128 chain, hence the offset of two.
    for (u32 l = 0; l < 6; ++l)
        EXPECT_EQ(memcmp(shrunk[l], saved[l + 2].data(), saved[l + 2].size()), 0) << l;
    // Shrunk in place, the block keeps its heap size; its table is that of six levels.
    EXPECT_EQ(shrunk[6], nullptr);
    EXPECT_EQ(shrunk[5] + ImgCalcLevelBytes(format, {32, 32}, 5), shrunk[4]);
    // Growing past the slots moves the block and copies every shared level.
    u8** moved = ImgMemResize(shrunk, format, {2048, 2048}, 12);
    // In the 2048x2048 chain the 32x32 level is number 6, since 2048 >> 6 = 32.
    for (u32 l = 0; l < 6; ++l)
        EXPECT_EQ(memcmp(moved[l + 6], saved[l + 2].data(), saved[l + 2].size()), 0) << l;
    EXPECT_TRUE(ImgMemValidate(moved, format, {2048, 2048}, 12, false));
    ImgMemFree(moved);
}

TEST(ImgMem, CubeBlocks) {
    u8*** cube = ImgMemAllocCube(GR_FORMAT_DXT1, {16, 16}, 0);
    for (u32 f = 0; f < 6; ++f) {
        EXPECT_EQ((uintptr_t)cube[f] % sizeof(void*), 0u);
        EXPECT_NE(cube[f][4], nullptr);
        EXPECT_EQ(cube[f][5], nullptr);
        memset(cube[f][0], (int)f, ImgCalcLevelBytes(GR_FORMAT_DXT1, {16, 16}, 0));
    }
    // Checked only after all six faces were written, so faces that shared memory would show the
    // number of a later one.
    for (u32 f = 0; f < 6; ++f)
        EXPECT_EQ(cube[f][0][0], f);
    EXPECT_TRUE(ImgMemValidateCube(cube, GR_FORMAT_DXT1, {16, 16}, 5));
    EXPECT_FALSE(ImgMemValidateCube(cube, GR_FORMAT_DXT1, {16, 16}, 4));
    // Moves one level pointer of one face by four bytes: validation has to compare every face's
    // addresses with the layout, not just count the filled slots.
    cube[3][0] += 4;
    EXPECT_FALSE(ImgMemValidateCube(cube, GR_FORMAT_DXT1, {16, 16}, 5));
    ImgMemFree(cube);
}

TEST(ImgPrec, TablesFollowTheirRules) {
    ImgPrecSelfCheck();
    ImgAlphaSelfCheck();
    EXPECT_EQ(ImgUp5(31), 255u);
    // Six bits widen by repeating the top bits: 32 << 2 | 32 >> 4 = 128 + 2 = 130.
    EXPECT_EQ(ImgUp6(32), 130u);
    EXPECT_EQ(ImgDn5(128), 16u);
    // Widening and then narrowing must return the same value, otherwise colours would drift each
    // time an image is decoded and encoded again.
    for (u32 v = 0; v < 32; ++v)
        EXPECT_EQ(ImgDn5(ImgUp5(v)), v);
    for (u32 v = 0; v < 64; ++v)
        EXPECT_EQ(ImgDn6(ImgUp6(v)), v);
    // The entries for q and 15 - q must add up to exactly v, so blending two equal values gives
    // that value back with no rounding loss.
    for (u32 q = 0; q < 16; ++q)
        for (u32 v = 0; v < 256; ++v)
            ASSERT_EQ(g_alphaBlendTable[q][v] + g_alphaBlendTable[15 - q][v], v);
}

}  // namespace

}  // namespace ImgFmtTests
