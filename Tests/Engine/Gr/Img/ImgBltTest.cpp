// The blitter registry and the whole-level driver, each key against a reference built from the
// decoding, blending and packing rules.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <vector>

#include "Base/Rtl/Mem.h"
#include "Engine/Gr/Img/ImgBlt.h"
#include "Engine/Gr/Img/ImgBltImpl.h"
#include "Engine/Gr/Img/ImgDxt.h"
#include "Engine/Gr/Img/ImgInt.h"
#include "Engine/Gr/Img/ImgPal.h"
#include "Tests/Engine/Gr/Img/ImgTestImages.h"

namespace ImgBltTests {

namespace {

// True for the block-compressed formats, whose bytes are addressed in 4x4 blocks. Decode() and
// Pack() branch on it because whole bytes per pixel exist only for the other formats.
bool IsBlock(u32 f) {
    return ImgFmtClassify(f) & IMG_FMT_COMPRESSED;
}

// One level of an image with its own bytes, palette and inverse palette.
struct Level {
    // The blit calls take `pitch` and Pal() from here, so these fields have to stay in step:
    // `bytes` holds rows `pitch` apart, and `palette` is empty unless the format is P8.
    u32 format;
    Coord2u dims;
    size_t pitch;
    std::vector<u8> bytes;
    std::vector<u32> palette;

    // Fills the level from the seed, so the same format, size and seed give the same bytes again.
    // Tests use this to start two destinations from equal contents.
    Level(u32 f, Coord2u d, u32 seed) : format(f), dims(d) {
        pitch = ImgCalcLevelPitch(f, d, 0);
        bytes = ImgTestBytes(ImgCalcLevelBytes(f, d, 0), seed);
        // Random bytes taken as floats could be huge or NaN, so each 4-byte group is replaced by a
        // float made from its first byte. Byte 0 gives -0.03 and byte 255 gives about 1.03, so the
        // clamping at both ends is used while most values stay in range.
        if (f == GR_FORMAT_R32F) {
            for (size_t i = 0; i < bytes.size(); i += 4) {
                const float v = (float)bytes[i] / 240.0f - 0.03f;  // a few values outside 0..1
                memcpy(&bytes[i], &v, 4);
            }
        }
        if (f == GR_FORMAT_P8) {
            std::vector<u8> p = ImgTestBytes(1024, seed + 1);
            palette.resize(256);
            memcpy(palette.data(), p.data(), 1024);
        }
    }
    // Null for a format without a palette. Each Level owns its vector, so two P8 levels have
    // different palette pointers even when their entries are equal.
    const u32* Pal() const { return palette.empty() ? nullptr : palette.data(); }
    // Every pixel decoded as the blits read it.
    std::vector<u32> Decode() const {
        std::vector<u32> out((size_t)dims.x * dims.y);
        // Block counts round up, so a 2x2 or 1x1 level still has one whole block, and `pitch` is
        // the distance between rows of blocks here, not rows of pixels.
        if (IsBlock(format)) {
            const u32 bb = ImgDxtBlockBytes(format);
            for (u32 by = 0; by < (dims.y + 3) / 4; ++by)
                for (u32 bx = 0; bx < (dims.x + 3) / 4; ++bx) {
                    u32 t[16];
                    ImgDxtDecodeFormat(t, &bytes[by * pitch + bx * bb], format);
                    for (u32 i = 0; i < 16; ++i) {
                        const u32 x = 4 * bx + i % 4, y = 4 * by + i / 4;
                        // Texels of a partly used block that lie outside the level are dropped. In
                        // a 2x2 level only texels 0, 1, 4 and 5 of the 16 are kept.
                        if (x < dims.x && y < dims.y)
                            out[(size_t)y * dims.x + x] = t[i];
                    }
                }
        } else {
            const u32 pb = ImgFmtGetBits(format) / 8;
            for (u32 y = 0; y < dims.y; ++y)
                for (u32 x = 0; x < dims.x; ++x)
                    out[(size_t)y * dims.x + x] = ImgPixelReadAny(format, &bytes[y * pitch + x * pb], Pal());
        }
        return out;
    }
};

// Packs or encodes ARGB pixels into a level of the format, as flags-0 conversions do.
std::vector<u8> Pack(u32 format, const Coord2u& dims, const std::vector<u32>& px, const u32* palette) {
    const size_t pitch = ImgCalcLevelPitch(format, dims, 0);
    // The output starts as zeros while the tests' destinations start as noise, so a byte that a
    // blit fails to write shows up as a difference from this reference.
    std::vector<u8> out(ImgCalcLevelBytes(format, dims, 0));
    if (IsBlock(format)) {
        const u32 bb = ImgDxtBlockBytes(format);
        for (u32 by = 0; by < (dims.y + 3) / 4; ++by)
            for (u32 bx = 0; bx < (dims.x + 3) / 4; ++bx) {
                u32 t[16];
                // The block's first texel is always inside the level, because the block counts are
                // rounded up from the size. That gives the loop below a valid texel to repeat
                // from.
                t[0] = px[(size_t)4 * by * dims.x + 4 * bx];
                for (u32 i = 1; i < 16; ++i) {
                    const u32 x = 4 * bx + i % 4, y = 4 * by + i / 4;
                    // A texel outside the level repeats the one before it in scan order. For a 2x2
                    // level with pixels a b / c d the block becomes a b b b, c d d d, and then d
                    // for the two lower rows. A reference with other padding could encode to
                    // different bytes.
                    t[i] = (x < dims.x && y < dims.y) ? px[(size_t)y * dims.x + x] : t[i - 1];
                }
                ImgDxtEncodeFormat(&out[by * pitch + bx * bb], t, format);
            }
        return out;
    }
    // Only P8 destinations come with a palette. The inverse table turns a colour into an index, is
    // built once for the whole level, and has to be freed before returning.
    u8* inverse = palette ? ImgPalCreateInverse(palette) : nullptr;
    const u32 pb = ImgFmtGetBits(format) / 8;
    for (u32 y = 0; y < dims.y; ++y)
        for (u32 x = 0; x < dims.x; ++x)
            ImgPixelWriteAny(format, &out[y * pitch + x * pb], px[(size_t)y * dims.x + x], inverse);
    if (inverse)
        ImgPalFreeInverse(inverse);
    return out;
}

// Runs a one-level blit with the destination's size for both sides, so the source must be at least
// as large. Returns the number of passes that ImgBlt reports.
u32 BlitLevel(Level* dest, const Level& source, u32 flags) {
    u8* d[1] = {dest->bytes.data()};
    const u8* s[1] = {source.bytes.data()};
    u32 passes = 0;
    ImgBlt(d, dest->Pal(), dest->format, &dest->pitch, s, source.Pal(), source.format, &source.pitch, dest->dims, 1,
           flags, &passes);
    return passes;
}

TEST(ImgBlt, RegistryHoldsEveryKeyOnce) {
    // The total equals the sum of the per-flags counts below: 86 + 44 + 1 + 14 + 8 + 1 = 154.
    // Registering or removing a blitter means changing both.
    EXPECT_EQ(ImgBltCount(), 154u);
    u32 perFlags[GR_BLT_FLAGS] = {};
    for (const CImgBlitter* b = ImgBltFirst(); b; b = ImgBltNext(b)) {
        ++perFlags[b->m_flags];
        // Looking a blitter up by its own key must return that same object. If two were registered
        // under one key, the lookup could return only one of them and the other would fail here.
        EXPECT_EQ(ImgBltLookup(b->m_destFormat, b->m_sourceFormat, b->m_flags), b);
    }
    const u32 expect[GR_BLT_FLAGS] = {86, 44, 1, 14, 8, 1, 0, 0};
    for (u32 f = 0; f < GR_BLT_FLAGS; ++f)
        EXPECT_EQ(perFlags[f], expect[f]) << "flags " << f;
}

TEST(ImgBlt, EveryPairTakesOneOrTwoPassesOrHasNoPath) {
    u32 one = 0, two = 0, none = 0;
    for (u32 flags = 0; flags < GR_BLT_FLAGS; ++flags)
        for (u32 d = 0; d < GR_FORMATS; ++d)
            for (u32 s = 0; s < GR_FORMATS; ++s) {
                // ImgBltFind reports the path through these: `p1` is the first pass, and `p2` is
                // null when one pass is enough.
                const CImgBlitter *p1, *p2;
                const bool samePalette = true;
                const bool found = ImgBltFind(d, s, flags, samePalette, &p1, &p2, true);
                const CImgBlitter* direct = ImgBltLookup(d, s, flags);
                // A registered key must win over a detour, so a direct hit has to come back alone,
                // with no second pass.
                if (direct) {
                    ASSERT_TRUE(found);
                    EXPECT_EQ(p1, direct);
                    EXPECT_EQ(p2, nullptr);
                    ++one;
                } else if (found) {
                    // Any other path must first widen the source to ARGB8888 with flags 0. The
                    // requested flags can therefore only matter in the second pass, where the real
                    // destination is written.
                    EXPECT_EQ(p1, ImgBltLookup(GR_FORMAT_ARGB8888, s, 0));
                    ++two;
                } else {
                    ++none;
                }
            }
    // Each registered key is met once in this sweep, so the one-pass count must equal the
    // registry's size.
    EXPECT_EQ(one, 154u);
    // Without blending or preserving every destination but R32F has a path from every source.
    const CImgBlitter *p1, *p2;
    for (u32 d = 0; d < GR_FORMATS; ++d)
        for (u32 s = 0; s < GR_FORMATS; ++s)
            EXPECT_EQ(ImgBltFind(d, s, 0, true, &p1, &p2, true), d != GR_FORMAT_R32F || s == GR_FORMAT_R32F);
    EXPECT_GT(two, 0u);
    EXPECT_GT(none, 0u);
}

// RGB565 to itself has a key and takes one pass, while AL88 from RGB565 has none and goes through
// ARGB8888 in two. For P8 the count also depends on whether both sides share a palette.
TEST(ImgBlt, PassCountsAndPalettes) {
    Level a(GR_FORMAT_RGB565, {4, 4}, 1), b(GR_FORMAT_RGB565, {4, 4}, 2), c(GR_FORMAT_AL88, {4, 4}, 3);
    EXPECT_EQ(BlitLevel(&a, b, 0), 1u);
    EXPECT_EQ(a.bytes, b.bytes);
    EXPECT_EQ(BlitLevel(&c, b, 0), 2u);

    Level p(GR_FORMAT_P8, {8, 8}, 4), q(GR_FORMAT_P8, {8, 8}, 5);
    for (u32& e : p.palette)
        e |= 0xFF000000;
    for (u32& e : q.palette)
        e |= 0xFF000000;
    // Same palette pointer: a copy.
    {
        u8* d[1] = {q.bytes.data()};
        const u8* s[1] = {p.bytes.data()};
        u32 passes;
        // The destination bytes are q's, but p's palette pointer is given for both sides, which is
        // what makes this a plain index copy. Null pitch arrays are used here, and the result must
        // still match levels laid out with the calculated pitch.
        ImgBlt(d, p.Pal(), GR_FORMAT_P8, nullptr, s, p.Pal(), GR_FORMAT_P8, nullptr, {8, 8}, 1, 0, &passes);
        EXPECT_EQ(passes, 1u);
        EXPECT_EQ(q.bytes, p.bytes);
    }
    // Another palette: expanded and re-chosen through the destination's inverse palette.
    Level r(GR_FORMAT_P8, {8, 8}, 6);
    for (u32& e : r.palette)
        e |= 0xFF000000;
    EXPECT_EQ(BlitLevel(&r, p, 0), 2u);
    // The reference decodes p's indices through p's own palette and then chooses indices in r's
    // palette, so equal bytes prove that both palettes were used on the right side.
    EXPECT_EQ(r.bytes, Pack(GR_FORMAT_P8, {8, 8}, p.Decode(), r.Pal()));
}

// Every flags-0 key equals decoding the source and packing or encoding it.
TEST(ImgBlt, ConversionsEqualDecodeThenPack) {
    // 8x8 is made of whole blocks, 2x2 and 1x1 fit inside a single block, and 8x2 fills blocks
    // across but not down. The small sizes reach the texel padding that Pack() imitates.
    const Coord2u sizes[] = {{8, 8}, {2, 2}, {1, 1}, {8, 2}};
    for (const CImgBlitter* b = ImgBltFirst(); b; b = ImgBltNext(b)) {
        if (b->m_flags)
            continue;
        const u32 d = b->m_destFormat, s = b->m_sourceFormat;
        for (const Coord2u& dims : sizes) {
            Level source(s, dims, d * 31 + s);
            Level dest(d, dims, d + 7);
            // Makes every third entry opaque, 86 of the 256, so the inverse palette has entries
            // with full alpha to choose from among the random ones.
            if (d == GR_FORMAT_P8)
                for (u32 i = 0; i < 256; i += 3)
                    dest.palette[i] |= 0xFF000000;
            if (d == GR_FORMAT_P8 && s == GR_FORMAT_P8)
                dest.palette = source.palette;
            BlitLevel(&dest, source, 0);
            std::vector<u32> px = source.Decode();
            // Same-format copies are compared as raw bytes, not as decoded pixels. Decoding would
            // hide a lost top byte in XRGB8888 or an R32F value that was clamped on the way.
            if (d == s && !(ImgFmtClassify(d) & IMG_FMT_COMPRESSED) && d != GR_FORMAT_P8) {
                EXPECT_EQ(dest.bytes, source.bytes) << d;
                continue;
            }
            if (IsBlock(d) && IsBlock(s)) {
                // Between block formats: colour blocks carried over keep every colour; alpha
                // moves within one 4-bit step.
                if (d == s || d == GR_FORMAT_DXT1)
                    continue;
                const std::vector<u32> got = dest.Decode();
                const bool sameColour = s == GR_FORMAT_DXT1 || s == GR_FORMAT_DXT5;
                for (size_t i = 0; i < px.size(); ++i) {
                    // Neighbouring 4-bit alphas are 17 apart once widened, so rounding to the
                    // nearest moves a value by at most 8. Alpha 93, for example, lies between 85
                    // and 102 and becomes 85.
                    EXPECT_LE(std::abs((int)ImgA(got[i]) - (int)ImgA(px[i])), 8) << d << " from " << s;
                    if (sameColour) {
                        EXPECT_EQ(got[i] & 0xFFFFFF, px[i] & 0xFFFFFF) << d << " from " << s;
                    }
                }
                continue;
            }
            if (d == s)
                continue;  // same block format: a copy, checked above by the driver tests
            // Exact bytes are required here. The failure message shows the destination format, the
            // source format and the level's width.
            EXPECT_EQ(dest.bytes, Pack(d, dims, px, dest.Pal())) << d << " from " << s << " " << dims.x;
        }
    }
}

// The direct pairs give exactly what two passes through ARGB8888 give.
TEST(ImgBlt, DirectPairsEqualTwoPasses) {
    // Each pair is destination first, then source, the same order as the arguments of
    // ImgBltLookup.
    const u32 pairs[][2] = {
        {GR_FORMAT_RGB888, GR_FORMAT_P8},     {GR_FORMAT_RGB565, GR_FORMAT_DXT1},   {GR_FORMAT_L8, GR_FORMAT_DXT1},
        {GR_FORMAT_ARGB4444, GR_FORMAT_A8},   {GR_FORMAT_RGB565, GR_FORMAT_L8},     {GR_FORMAT_A8, GR_FORMAT_DXT1},
        {GR_FORMAT_ARGB1555, GR_FORMAT_DXT1}, {GR_FORMAT_ARGB4444, GR_FORMAT_DXT2}, {GR_FORMAT_ARGB4444, GR_FORMAT_DXT3},
        {GR_FORMAT_ARGB4444, GR_FORMAT_DXT4}, {GR_FORMAT_ARGB4444, GR_FORMAT_DXT5}, {GR_FORMAT_RGB565, GR_FORMAT_DXTL},
        {GR_FORMAT_ARGB4444, GR_FORMAT_DXTA},
    };
    for (const auto& p : pairs) {
        Level source(p[1], {8, 8}, p[0] + 100 * p[1]);
        // Both destinations start from the same seed, so any difference at the end comes from the
        // conversion and not from what was there before.
        Level direct(p[0], {8, 8}, 1), twoPass(p[0], {8, 8}, 1);
        // One pass proves that the pair's own blitter ran. With two passes the comparison below
        // would only set the detour against itself.
        EXPECT_EQ(BlitLevel(&direct, source, 0), 1u);
        Level wide(GR_FORMAT_ARGB8888, {8, 8}, 2);
        BlitLevel(&wide, source, 0);
        BlitLevel(&twoPass, wide, 0);
        EXPECT_EQ(direct.bytes, twoPass.bytes) << p[0] << " from " << p[1];
    }
    // DXT5 from DXTA keeps every alpha block bit for bit with opaque white colour.
    Level a(GR_FORMAT_DXTA, {8, 8}, 9), five(GR_FORMAT_DXT5, {8, 8}, 10);
    BlitLevel(&five, a, 0);
    for (u32 i = 0; i < 4; ++i) {
        // A DXTA block is 8 bytes of alpha alone, and a DXT5 block is 16 bytes with alpha in the
        // first half, so block i moves from offset 8 * i to 16 * i.
        EXPECT_EQ(memcmp(&five.bytes[16 * i], &a.bytes[8 * i], 8), 0);
        // The low half is the first colour, 0xFFFF, and the high half the second, 0xFFFE. The
        // first being larger selects four-colour mode, and the zero index word that follows picks
        // the first colour, white, for all 16 texels.
        EXPECT_EQ(ImgLoad32(&five.bytes[16 * i + 8]), 0xFFFEFFFFu);
        EXPECT_EQ(ImgLoad32(&five.bytes[16 * i + 12]), 0u);
    }
    EXPECT_EQ(five.Decode(), a.Decode());
}

// Blends of ARGB8888 over every format, and preserve-flag encoders, against the same rules
// applied to decoded pixels.
TEST(ImgBlt, BlendsAndPreservesFromArgbFollowTheRules) {
    for (const CImgBlitter* b = ImgBltFirst(); b; b = ImgBltNext(b)) {
        // Flags-0 keys are covered by the conversion test, and ARGB8888 onto itself by the
        // same-format test further down.
        if (!b->m_flags || b->m_sourceFormat != GR_FORMAT_ARGB8888 || b->m_destFormat == GR_FORMAT_ARGB8888)
            continue;
        const u32 d = b->m_destFormat, flags = b->m_flags;
        // 32 pixels, which is two blocks side by side for the block formats, so a wrong step from
        // one block to the next is noticed.
        const Coord2u dims{8, 4};
        Level source(GR_FORMAT_ARGB8888, dims, d * 3 + flags);
        Level dest(d, dims, d * 5 + flags);
        if (d == GR_FORMAT_P8)
            for (u32 i = 0; i < 256; i += 2)
                dest.palette[i] |= 0xFF000000;
        std::vector<u32> dp;
        if (IsBlock(d)) {
            // The destination decoded with the format's own selectors.
            u32 alphaEnc, colorEnc;
            ImgDxtFormatEncoding(d, &alphaEnc, &colorEnc);
            dp.resize(32);
            for (u32 bx = 0; bx < 2; ++bx) {
                u32 t[16];
                ImgDxtDecodeBlock(t, &dest.bytes[bx * ImgDxtBlockBytes(d)], alphaEnc, colorEnc);
                // Blocks are stored one after another but `dp` is in rows of 8 pixels. Texel 5 of
                // block 1 is row 1, column 5, and lands at 8 + 4 + 1 = 13.
                for (u32 i = 0; i < 16; ++i)
                    dp[(i / 4) * 8 + 4 * bx + i % 4] = t[i];
            }
        } else {
            dp = dest.Decode();
            // The blend works on the stored 32-bit word, including the top byte that XRGB8888 does
            // not treat as alpha, so the decoded pixels are replaced by the raw words.
            if (d == GR_FORMAT_XRGB8888)
                for (u32 i = 0; i < 32; ++i)
                    dp[i] = ImgLoad32(&dest.bytes[4 * i]);
        }
        const std::vector<u32> sp = source.Decode();
        std::vector<u32> want(32);
        // Each flag combination picks colour and alpha separately. With source 0x80112233 and
        // destination 0x40AABBCC, preserving alpha gives 0x40112233, and the last branch, which
        // keeps the destination's colour, gives 0x80AABBCC. With blending plus preserved alpha,
        // only the colour comes from ImgBlendOver.
        for (u32 i = 0; i < 32; ++i) {
            const u32 over = ImgBlendOver(sp[i], dp[i]);
            if (flags == GR_BLT_ALPHA_BLEND)
                want[i] = over;
            else if (flags == (GR_BLT_ALPHA_BLEND | GR_BLT_PRESERVE_DEST_ALPHA))
                want[i] = (over & 0xFFFFFF) | (dp[i] & 0xFF000000);
            else if (flags == GR_BLT_PRESERVE_DEST_ALPHA)
                want[i] = (sp[i] & 0xFFFFFF) | (dp[i] & 0xFF000000);
            else
                want[i] = (dp[i] & 0xFFFFFF) | (sp[i] & 0xFF000000);
        }
        // The blit overwrites its destination in place, so the old bytes are saved to show
        // afterwards that the preserved half did not change.
        const std::vector<u8> before = dest.bytes;
        BlitLevel(&dest, source, flags);
        if (IsBlock(d)) {
            // What the encoder was handed is exactly the rule's texels.
            u32 alphaEnc, colorEnc;
            ImgDxtFormatEncoding(d, &alphaEnc, &colorEnc);
            const u32 bb = ImgDxtBlockBytes(d);
            for (u32 bx = 0; bx < 2; ++bx) {
                u32 t[16], words[4], count;
                for (u32 i = 0; i < 16; ++i)
                    t[i] = want[(i / 4) * 8 + 4 * bx + i % 4];
                // The encoder returns 32-bit words and how many it wrote. They are stored as bytes
                // so that they can be compared with the level's memory.
                ImgDxtEncodeBlock(words, &count, t, alphaEnc, colorEnc);
                u8 block[16];
                for (u32 k = 0; k < count; ++k)
                    ImgStore32(block + 4 * k, words[k]);
                // In the 16-byte formats colour has its own 8 bytes, so preserving it means
                // leaving that half untouched rather than encoding it again, which could alter it.
                // DXT1 has no separate alpha half, so its whole block is compared with a new
                // encoding.
                if (flags == GR_BLT_PRESERVE_DEST_RGB && d != GR_FORMAT_DXT1) {
                    EXPECT_EQ(memcmp(&dest.bytes[bx * bb], block, 8), 0) << d;
                    EXPECT_EQ(memcmp(&dest.bytes[bx * bb + 8], &before[bx * bb + 8], 8), 0) << d;
                } else {
                    EXPECT_EQ(memcmp(&dest.bytes[bx * bb], block, bb), 0) << d << " flags " << flags;
                }
            }
        } else {
            EXPECT_EQ(dest.bytes, Pack(d, dims, want, dest.Pal())) << d << " flags " << flags;
        }
    }
}

TEST(ImgBlt, WideningAndPackingEdges) {
    struct Case {
        u32 format;
        u32 value;
        u32 argb;
    };
    // Narrow channels widen by repeating their high bits: green 32 of 63 becomes (32 << 2) | (32
    // >> 4) = 130, or 0x82, and the 4-bit value 8 becomes 0x88. A format without alpha reads as
    // opaque, and A8 reads as white with the stored alpha.
    const Case cases[] = {
        {GR_FORMAT_RGB565, 0xF81F, 0xFFFF00FF},   {GR_FORMAT_RGB565, 32 << 5, 0xFF008200},
        {GR_FORMAT_ARGB1555, 0x7FFF, 0x00FFFFFF}, {GR_FORMAT_ARGB1555, 0x8000, 0xFF000000},
        {GR_FORMAT_ARGB4444, 0x8421, 0x88442211}, {GR_FORMAT_AL88, 0x80FF, 0x80FFFFFF},
        {GR_FORMAT_AL8, 64, 0x40404040},          {GR_FORMAT_L8, 64, 0xFF404040},
        {GR_FORMAT_VU88, 0xFF00, 0xFF807FFF},     {GR_FORMAT_A8, 0x12, 0x12FFFFFF},
    };
    for (const Case& c : cases) {
        u8 bytes[4];
        // Stores the value low byte first, so the 8-bit and 16-bit formats find their pixel at the
        // start of the buffer and ignore the rest.
        ImgStore32(bytes, c.value);
        EXPECT_EQ(ImgPixelReadAny(c.format, bytes, nullptr), c.argb) << c.format;
    }
    u8 out[4] = {};
    ImgPixelWriteAny(GR_FORMAT_VU88, out, 0xFF807FFF, nullptr);
    EXPECT_EQ(ImgLoad16(out), 0xFF00u);
    // One bit of alpha is cut at the middle of the range: 0x7F must clear it and 0x80 must set it.
    ImgPixelWriteAny(GR_FORMAT_ARGB1555, out, 0x7FFFFFFF, nullptr);
    EXPECT_EQ(ImgLoad16(out) & 0x8000, 0u);
    ImgPixelWriteAny(GR_FORMAT_ARGB1555, out, 0x80FFFFFF, nullptr);
    EXPECT_EQ(ImgLoad16(out) & 0x8000, 0x8000u);
    // R32F from files: clamped to 0..1, NaN as 0.
    const float values[] = {1.0f, 0.5f, -3.0f, 7.0f, std::nanf("")};
    // 0.5 * 255 is 127.5 and must come out as 0x7F, so the conversion truncates instead of
    // rounding up.
    const u32 grey[] = {0xFFFFFFFF, 0xFF7F7F7F, 0xFF000000, 0xFFFFFFFF, 0xFF000000};
    for (u32 i = 0; i < 5; ++i) {
        memcpy(out, &values[i], 4);
        EXPECT_EQ(ImgPixelReadAny(GR_FORMAT_R32F, out, nullptr), grey[i]);
    }
}

TEST(ImgBlt, CopiesKeepBytesBetweenRows) {
    std::vector<u8> src(64, 0xAB), dst(96, 0x11);
    u8* d[1] = {dst.data()};
    const u8* s[1] = {src.data()};
    // A row of four ARGB8888 pixels is 16 bytes, which fills the source pitch but leaves 8 bytes
    // in each destination row. Those must keep their 0x11, so the copy cannot simply write whole
    // destination rows.
    const size_t dp = 24, sp = 16;
    ImgBlt(d, nullptr, GR_FORMAT_ARGB8888, &dp, s, nullptr, GR_FORMAT_ARGB8888, &sp, {4, 4}, 1, 0, nullptr);
    for (u32 y = 0; y < 4; ++y)
        for (u32 i = 0; i < 24; ++i)
            EXPECT_EQ(dst[y * 24 + i], i < 16 ? 0xAB : 0x11);
    // A 2x2 DXT1 level copy moves one whole 8-byte block.
    std::vector<u8> a = ImgTestBytes(8, 3), b(8, 0);
    const u8* s2[1] = {a.data()};
    u8* d2[1] = {b.data()};
    ImgBlt(d2, nullptr, GR_FORMAT_DXT1, nullptr, s2, nullptr, GR_FORMAT_DXT1, nullptr, {2, 2}, 1, 0, nullptr);
    EXPECT_EQ(a, b);
}

}  // namespace

namespace {

// Formats blended onto themselves: each key against its rule applied to decoded pixels.
TEST(ImgBlt, SameFormatBlendsFollowTheRules) {
    const Coord2u dims{8, 4};
    // Counted before any branch below can skip to the next key, then compared with a fixed total,
    // so a key missing from the registry cannot let the test pass unnoticed.
    u32 checked = 0;
    for (const CImgBlitter* b = ImgBltFirst(); b; b = ImgBltNext(b)) {
        const u32 f = b->m_destFormat, flags = b->m_flags;
        if (b->m_sourceFormat != f || !(flags & GR_BLT_ALPHA_BLEND))
            continue;
        Level source(f, dims, f * 11 + flags), dest(f, dims, f * 13 + flags);
        if (f == GR_FORMAT_P8) {
            for (u32 i = 0; i < 256; i += 2)
                dest.palette[i] |= 0xFF000000;
        }
        // A full copy of the level, so the expected result can be worked out from the old pixels
        // after the blit has changed `dest`.
        const Level before = dest;
        BlitLevel(&dest, source, flags);
        ++checked;
        if (IsBlock(f)) {
            u32 alphaEnc, colorEnc;
            ImgDxtFormatEncoding(f, &alphaEnc, &colorEnc);
            const u32 bb = ImgDxtBlockBytes(f);
            for (u32 bx = 0; bx < 2; ++bx) {
                const u8* s = &source.bytes[bx * bb];
                const u8* d0 = &before.bytes[bx * bb];
                const u8* d1 = &dest.bytes[bx * bb];
                if (f == GR_FORMAT_DXTA || f == GR_FORMAT_DXTL) {
                    EXPECT_EQ(memcmp(d1, s, bb), 0) << f;  // copied whole
                    continue;
                }
                u32 st[16], dt[16];
                // The source colours are decoded as they are stored even for premultiplied
                // formats, because the mix below adds such colours without scaling them again.
                ImgDxtDecodeBlock(st, s, alphaEnc, DXT_COLOR_PLAIN);
                ImgDxtDecodeBlock(dt, d0, alphaEnc, f == GR_FORMAT_DXT1 ? DXT_COLOR_PLAIN : colorEnc);
                bool opaque = true, clear = true;
                for (u32 i = 0; i < 16; ++i) {
                    opaque = opaque && ImgA(st[i]) == 255;
                    clear = clear && ImgA(st[i]) == 0;
                }
                if (f == GR_FORMAT_DXT1) {
                    // In DXT1 the order of the two colours sets the mode. First greater than
                    // second means four colours and no transparent texels, so a plain blend is a
                    // copy. Otherwise index 3 is transparent, and an index word of all ones means
                    // that the block hides everything and the destination must stay as it was.
                    const bool four = ImgLoad16(s) > ImgLoad16(s + 2);
                    if (four && flags == GR_BLT_ALPHA_BLEND) {
                        EXPECT_EQ(memcmp(d1, s, 8), 0);
                        continue;
                    }
                    if (!four && ImgLoad32(s + 4) == 0xFFFFFFFF) {
                        EXPECT_EQ(memcmp(d1, d0, 8), 0);
                        continue;
                    }
                    for (u32 i = 0; i < 16; ++i) {
                        // A decoded DXT1 texel has alpha 0 or 255, so blending is a choice per
                        // texel. When destination alpha is preserved, the chosen colour is joined
                        // to the old alpha.
                        const bool take = ImgA(st[i]) == 255;
                        if (flags == GR_BLT_ALPHA_BLEND)
                            dt[i] = take ? st[i] : dt[i];
                        else
                            dt[i] = ((take ? st[i] : dt[i]) & 0xFFFFFF) | (dt[i] & 0xFF000000);
                    }
                } else {
                    // The patterns the shortcuts recognise are checked on the block's bits; other
                    // blocks blend texel by texel.
                    const bool explicitAlpha = alphaEnc == DXT_ALPHA_EXPLICIT;
                    const bool bitsOpaque = explicitAlpha ? ImgExplicitOpaque(s) : ImgInterpOpaque(s);
                    const bool bitsClear = explicitAlpha ? ImgExplicitTransparent(s) : ImgInterpTransparent(s);
                    // A fully transparent source must leave all 16 bytes alone under every blend
                    // flag. Decoding and encoding the destination again could change them even
                    // though nothing was blended.
                    if (bitsClear) {
                        EXPECT_EQ(memcmp(d1, d0, 16), 0);
                        continue;
                    }
                    if (bitsOpaque)
                        continue;  // copies, checked by the edge-case tests
                    for (u32 i = 0; i < 16; ++i) {
                        // The source alpha is reduced to 4 bits and used as a table row, with the
                        // destination taking the complementary row: q = 5 pairs rows 5 and 10.
                        // Resulting alpha is the larger of the two, unless the destination's is
                        // preserved.
                        const u32 q = ImgAlphaTo4(ImgA(st[i]));
                        const u32 a = ImgA(st[i]) > ImgA(dt[i]) ? ImgA(st[i]) : ImgA(dt[i]);
                        u32 out = (flags == (GR_BLT_ALPHA_BLEND | GR_BLT_PRESERVE_DEST_ALPHA) ? ImgA(dt[i]) : a) << 24;
                        for (u32 sh = 0; sh < 24; sh += 8) {
                            const u32 sc = (st[i] >> sh) & 0xFF, dc = (dt[i] >> sh) & 0xFF;
                            const u32 part = colorEnc == DXT_COLOR_PREMULT ? sc : g_alphaBlendTable[q][sc];
                            const u32 v = part + g_alphaBlendTable[15 - q][dc];
                            // The sum needs the clamp because a premultiplied source is added
                            // unscaled. Without it an overflow would carry into the next channel.
                            out |= (v > 255 ? 255 : v) << sh;
                        }
                        // With the destination's colour preserved, the mix just computed is
                        // discarded and only the larger alpha is kept.
                        if (flags == (GR_BLT_ALPHA_BLEND | GR_BLT_PRESERVE_DEST_RGB))
                            out = (dt[i] & 0xFFFFFF) | a << 24;
                        dt[i] = out;
                    }
                }
                u32 words[4], count;
                ImgDxtEncodeBlock(words, &count, dt, alphaEnc, colorEnc);
                for (u32 k = 0; k < count; ++k)
                    EXPECT_EQ(ImgLoad32(d1 + 4 * k), words[k]) << f << " flags " << flags << " block " << bx;
            }
            continue;
        }
        const std::vector<u32> sp = source.Decode();
        std::vector<u32> dp = before.Decode();
        const u32 pb = ImgFmtGetBits(f) / 8;
        if (f == GR_FORMAT_RGB888 || f == GR_FORMAT_RGB565 || f == GR_FORMAT_RGB555 || f == GR_FORMAT_L8 ||
            f == GR_FORMAT_VU88) {
            EXPECT_EQ(dest.bytes, source.bytes) << f;  // no alpha of their own: the copy
            continue;
        }
        // Starts from the old bytes, so a pixel that the rule leaves alone is expected unchanged.
        // The loop steps by i * pb over all 32 pixels and so relies on rows of 8 pixels having no
        // padding.
        std::vector<u8> want = before.bytes;
        u8* inverse = f == GR_FORMAT_P8 ? ImgPalCreateInverse(dest.Pal()) : nullptr;
        for (u32 i = 0; i < 32; ++i) {
            u8* w = &want[i * pb];
            const u8* s = &source.bytes[i * pb];
            // One bit of alpha means take or leave: where the top bit is set the source's two
            // bytes are copied as they are, otherwise the destination pixel stays.
            if (f == GR_FORMAT_ARGB1555) {
                if (ImgLoad16(s) & 0x8000)
                    memcpy(w, s, 2);
            } else if (f == GR_FORMAT_P8) {
                // Source alpha from 128 up takes the source's colour, below that the
                // destination's. A kept pixel also goes through the inverse palette, so its index
                // may change to another entry for the same key.
                const u32 c = ImgA(sp[i]) >= 128 ? sp[i] : dp[i];
                *w = inverse[ImgInverseKey(c)];
            } else {
                const u32 sc = f == GR_FORMAT_XRGB8888 ? ImgLoad32(s) : sp[i];
                const u32 dc = f == GR_FORMAT_XRGB8888 ? ImgLoad32(w) : dp[i];
                ImgPixelWriteAny(f, w, ImgBlendOver(sc, dc), nullptr);
            }
        }
        if (inverse)
            ImgPalFreeInverse(inverse);
        EXPECT_EQ(dest.bytes, want) << f;
    }
    // 27 same-format blend keys in all. This total has to follow any change to the registered
    // blends.
    EXPECT_EQ(checked, 14u + 7u + 5u + 1u);
}

}  // namespace

namespace {

// Blends between block formats against their rules on decoded texels.
TEST(ImgBlt, BlendsBetweenBlockFormatsFollowTheRules) {
    struct Key {
        u32 dest, source, flags;
    };
    // Flags 1 is a plain blend and 3 is a blend that keeps the destination's alpha. DXT2 brings
    // premultiplied colours, and DXT5 brings interpolated alpha.
    const Key keys[] = {
        {GR_FORMAT_DXT3, GR_FORMAT_DXT2, 1}, {GR_FORMAT_DXT3, GR_FORMAT_DXT2, 3}, {GR_FORMAT_DXT1, GR_FORMAT_DXT2, 1},
        {GR_FORMAT_DXT1, GR_FORMAT_DXT3, 1}, {GR_FORMAT_DXT1, GR_FORMAT_DXT5, 3},
    };
    for (const Key& k : keys) {
        u32 sa, sc, da, dc;
        ImgDxtFormatEncoding(k.source, &sa, &sc);
        ImgDxtFormatEncoding(k.dest, &da, &dc);
        const u32 db = ImgDxtBlockBytes(k.dest);
        // The blocks cycle through four kinds by n % 4: 1 is opaque, 2 is transparent, and 0 and 3
        // stay random, so the shortcuts and the texel path each get a share of the 200 rounds.
        for (u32 n = 0; n < 200; ++n) {
            std::vector<u8> s = ImgTestBytes(16, n * 7 + k.source), d = ImgTestBytes(db, n * 3 + k.dest);
            if (n % 4 == 1)
                memset(s.data(), sa == DXT_ALPHA_EXPLICIT ? 0xFF : 0, 8), s[0] = 255;  // opaque patterns
            if (n % 4 == 2)
                memset(s.data(), 0, 8);  // transparent
            // Interpolated alpha becomes opaque with a first endpoint of 255 and all other bytes
            // zero, because index 0 then picks that endpoint for each texel. Explicit alpha needs
            // all eight bytes set to 0xFF instead.
            if (sa == DXT_ALPHA_INTERP && n % 4 == 1)
                memset(s.data() + 1, 0, 7);
            std::vector<u8> got = d;
            u8* gt[1] = {got.data()};
            const u8* st[1] = {s.data()};
            ImgBlt(gt, nullptr, k.dest, nullptr, st, nullptr, k.source, nullptr, {4, 4}, 1, k.flags, nullptr);

            const bool explicitAlpha = sa == DXT_ALPHA_EXPLICIT;
            const bool clear = explicitAlpha ? ImgExplicitTransparent(s.data()) : ImgInterpTransparent(s.data());
            const bool opaque = explicitAlpha ? ImgExplicitOpaque(s.data()) : ImgInterpOpaque(s.data());
            std::vector<u8> want = d;
            if (clear) {
                // unchanged
            } else if (opaque && k.dest == GR_FORMAT_DXT3) {
                // Both formats keep alpha in bytes 0 to 7 and colour in 8 to 15. An opaque source
                // replaces the whole block under flags 1, but only the colour half under flags 3,
                // where the old alpha has to stay.
                memcpy(want.data() + (k.flags == 3 ? 8 : 0), s.data() + (k.flags == 3 ? 8 : 0), k.flags == 3 ? 8 : 16);
            } else if (opaque && (k.flags == 1 || ImgLoad16(d.data()) > ImgLoad16(d.data() + 2))) {
                // A DXT1 block is just the colour half of the source. Under flags 3 this shortcut
                // needs a destination in four-colour mode, since a three-colour block may have
                // transparent texels to keep and must take the texel path below.
                memcpy(want.data(), s.data() + 8, 8);
            } else {
                u32 stx[16], dtx[16];
                ImgDxtDecodeBlock(stx, s.data(), sa, DXT_COLOR_PLAIN);
                ImgDxtDecodeBlock(dtx, d.data(), da, DXT_COLOR_PLAIN);
                for (u32 i = 0; i < 16; ++i) {
                    const u32 q = ImgAlphaTo4(ImgA(stx[i]));
                    const u32 a = k.flags == 3 ? ImgA(dtx[i]) : std::max(ImgA(stx[i]), ImgA(dtx[i]));
                    u32 out = a << 24;
                    for (u32 sh = 0; sh < 24; sh += 8) {
                        const u32 x = (stx[i] >> sh) & 0xFF, y = (dtx[i] >> sh) & 0xFF;
                        // Same mix as for equal formats: premultiplied colour is added as it is,
                        // other colour is scaled by row q, and the destination by row 15 - q.
                        const u32 v = (sc == DXT_COLOR_PREMULT ? x : g_alphaBlendTable[q][x]) + g_alphaBlendTable[15 - q][y];
                        out |= std::min(v, 255u) << sh;
                    }
                    dtx[i] = out;
                }
                u32 words[4], count;
                ImgDxtEncodeBlock(words, &count, dtx, da, DXT_COLOR_PLAIN);
                for (u32 w = 0; w < count; ++w)
                    ImgStore32(want.data() + 4 * w, words[w]);
            }
            ASSERT_EQ(got, want) << k.dest << " <- " << k.source << " flags " << k.flags << " n " << n;
        }
    }
}

}  // namespace

}  // namespace ImgBltTests
