// Glyph rasterising: band geometry, bands rendered from the built-in font with their lines,
// colour ramps against values worked out by hand, and every converter against a direct
// evaluation of its rule.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include "Base/Rtl/Prop.h"
#include "Base/Rtl/Time.h"
#include "Engine/Gr/Fnt/FntBand.h"
#include "Engine/Gr/Fnt/FntColor.h"
#include "Engine/Gr/Fnt/FntConv.h"
#include "Engine/Gr/GrFontInt.h"
#include "Tests/Base/Os/Linux/OsTestLog.h"

namespace {

const float NO_CLIP[4] = {-1e6f, -1e6f, 1e6f, 1e6f};

TEST(FntBand, LayoutAndBands) {
    // 300 font pixels, 21-pixel cell, drawn at its own size: 302 columns give bands of 256 x 32.
    CFntBand b;
    b.Layout(21, 0, 0, NO_CLIP, 300, 21);
    EXPECT_EQ(b.m_bandDims[0], 256u);
    EXPECT_EQ(b.m_bandDims[1], 32u);
    u32 dims[2];
    FntBandClip clip;
    i32 next;
    ASSERT_TRUE(b.GetBand(0, dims, &clip, &next));
    EXPECT_EQ(clip.x0, -1);
    EXPECT_EQ(clip.x1, 255);  // columns -1 to 254
    EXPECT_EQ(dims[0], 256u);
    EXPECT_EQ(next, 254);
    ASSERT_TRUE(b.GetBand(1, dims, &clip, &next));
    EXPECT_EQ(clip.x0, 254);
    EXPECT_EQ(clip.x1, 301);  // columns 254 to 300
    EXPECT_EQ(dims[0], 64u);
    EXPECT_FALSE(b.GetBand(2, dims, &clip, &next));
    u32 page, origin[2];
    b.Position(1, &page, origin);
    EXPECT_EQ(page, 0u);
    EXPECT_EQ(origin[1], 32u);
    b.Position(9, &page, origin);
    EXPECT_EQ(page, 1u);
    EXPECT_EQ(origin[1], 32u);
    // 2.5 font pixels cut off at the left: left 2, band 0 from column 1.
    const float clipLeft[4] = {2.5f, -1e6f, 1e6f, 1e6f};
    b.Layout(21, 0, 0, clipLeft, 100, 21);
    EXPECT_EQ(b.m_left, 2u);
    ASSERT_TRUE(b.GetBand(0, dims, &clip, &next));
    EXPECT_EQ(clip.x0, 1);
    // Entirely outside: nothing visible, the smallest band.
    const float away[4] = {1000, 1000, 2000, 2000};
    b.Layout(21, 0, 0, away, 100, 21);
    EXPECT_EQ(b.m_right, 0u);
    EXPECT_EQ(b.m_bandDims[0], 4u);
    EXPECT_EQ(b.m_bandDims[1], 4u);
    // Clip far beyond every limit stays inside the text.
    const float huge[4] = {-3e38f, -3e38f, 3e38f, 3e38f};
    b.Layout(1e-30f, 0, 0, huge, 100, 21);
    EXPECT_EQ(b.m_right, 100u);
}

class FntBandRenderTest : public ::testing::Test {
protected:
    void SetUp() override {
        m_context = PropContextCreate(PROP_CONTEXT_INTERACTIVE);
        PropContextSet(m_context);
        m_font = GrFontCreateDefault();
    }
    void TearDown() override {
        HandleClose(m_font);
        PropContextSet(nullptr);
        PropContextDestroy(m_context);
    }
    // Renders band 0 of the text (font pixels = output units); gives its dims.
    std::vector<u8> Band0(const std::u16string& text, u32 flags, const float clip[4], u32 dims[2], float posY = 0) {
        CIGrFont* f = GrFontFromHandle(m_font);
        const u32 w = f->Measure(text.data(), text.data() + text.size(), 0xFFFFFFFF, flags, nullptr);
        CFntBand band;
        band.Layout(21, 0, posY, clip, w, 21);
        const char16_t* pos = text.data();
        u32 pen = 0, lowest = 256, highest = 0;
        EXPECT_TRUE(f->RenderBand(&band, 0, dims, text.data() + text.size(), &pos, &pen, flags, &lowest, &highest));
        return std::vector<u8>(band.m_buffer.begin(), band.m_buffer.begin() + dims[0] * dims[1]);
    }
    static u32 Count255(const std::vector<u8>& buffer, u32 width, u32 row) {
        return (u32)std::count(buffer.begin() + row * width, buffer.begin() + (row + 1) * width, (u8)255);
    }
    PropContext* m_context = nullptr;
    HGrFont m_font = nullptr;
};

TEST_F(FntBandRenderTest, LinesGoWhereTheTextFlagsSay) {
    u32 dims[2];
    // Clip top 5 (the top five rows cut away): the underline is band row 15 of a band 32 high.
    const float clipTop[4] = {-1e6f, -1e6f, 1e6f, 16};
    std::vector<u8> b = Band0(u"AV", GR_FONT_UNDERLINE, clipTop, dims);
    EXPECT_EQ(dims[1], 32u);
    const u32 W = 22;  // AV measures 22: band clip -1 .. 23
    EXPECT_EQ(Count255(b, dims[0], 15), std::min(dims[0], W + 1));
    for (u32 row = 16; row < dims[1]; ++row)
        EXPECT_EQ(Count255(b, dims[0], row), 0u) << row;
    // A marked third character: a line as wide as its bitmap (A: 12) in the last row (20).
    b = Band0(u"AV_A", GR_FONT_MNEMONIC, NO_CLIP, dims);
    EXPECT_EQ(Count255(b, dims[0], 20), 12u);
    const u8* row = b.data() + 20 * dims[0];
    const u32 first = (u32)(std::find(row, row + dims[0], 255) - row);
    EXPECT_EQ(std::count(row + first, row + first + 12, 255), 12);
    // With the underline flag too, only the full-width line.
    b = Band0(u"AV_A", GR_FONT_MNEMONIC | GR_FONT_UNDERLINE, NO_CLIP, dims);
    const std::u16string marked = u"AV_A";
    const u32 w = GrFontFromHandle(m_font)->Measure(marked.data(), marked.data() + 4, 0xFFFFFFFF, GR_FONT_MNEMONIC,
                                                    nullptr);
    EXPECT_EQ(Count255(b, dims[0], 20), w + 1);  // the band's columns -1 .. w
    // Strike: the middle row of the visible rows.
    b = Band0(u"AV", GR_FONT_STRIKE, NO_CLIP, dims);
    EXPECT_EQ(Count255(b, dims[0], 10), std::min(dims[0], W + 1));
    // Glyph pixels land where the layout puts them: A's bottom row (cell row 16) starts at band
    // column 1 (column 0 is text column -1).
    b = Band0(u"A", 0, NO_CLIP, dims);
    EXPECT_EQ(b[16 * dims[0] + 0], 0);
    EXPECT_GT(b[16 * dims[0] + 1], 0);
}

TEST(FntColor, RampsAsWorkedOutByHand) {
    FntColorSetPack([](u32, u32 argb) { return argb; });
    FntColorRampAge(1);
    // Opaque green with the fixed levels: alpha rises with coverage, the colour stays.
    const u32* g = FntColorRampLookup(0, 0xFF00FF00, {0, 255, 255, 255});
    EXPECT_EQ(g[0], 0x0000FF00u);
    EXPECT_EQ(g[128], 0x8000FF00u);
    EXPECT_EQ(g[255], 0xFF00FF00u);
    EXPECT_EQ(g[16 * 256 + 0], 0xF0000000u);  // over a shadow of 240: black, alpha 240
    EXPECT_EQ(g[16 * 256 + 128], 0xF8008300u);  // 255 - 15 x 127 / 255 = 248; 255 x 128 / 248 = 131
    EXPECT_EQ(g[16 * 256 + 255], 0xFF00FF00u);
    for (u32 i = 0; i < 256; ++i)
        EXPECT_EQ(g[256 + i], g[i]) << i;  // no shadow: row 0 again
    // Derived levels: black 0, edge 100, normal 200, bright 250 for 0xFF804020.
    const u32* r = FntColorRampLookup(0, 0xFF804020, {0, 100, 200, 250});
    EXPECT_EQ(r[50], 0x7F402010u);   // alpha 255 x 50 / 100; the edge colour c x 100 / 200
    EXPECT_EQ(r[150], 0xFF603018u);  // halfway from the edge colour to the colour
    EXPECT_EQ(r[225], 0xFFB56A40u);  // halfway from the colour to the bright colour
    EXPECT_EQ(r[255], 0xFFEA9560u);  // bright: (5 c + the larger other) / 3
    // Cached by key; aged out after 6,000 frames without use.
    EXPECT_EQ(FntColorRampLookup(0, 0xFF00FF00, {0, 255, 255, 255}), g);
    EXPECT_EQ(FntColorRampCount(), 2u);
    for (u32 i = 0; i < FONT_RAMP_MAX_AGE; ++i)
        FntColorRampAge(0);
    EXPECT_EQ(FntColorRampCount(), 2u);
    FntColorRampLookup(0, 0xFF00FF00, {0, 255, 255, 255});
    FntColorRampAge(0);
    EXPECT_EQ(FntColorRampCount(), 1u);
    FntColorRampAge(1);
    EXPECT_EQ(FntColorRampCount(), 0u);
}

// A ramp whose entries name their row and coverage in every byte width.
std::vector<u32> TracingRamp() {
    std::vector<u32> ramp(17 * 256);
    for (u32 row = 0; row < 17; ++row)
        for (u32 v = 0; v < 256; ++v)
            ramp[row * 256 + v] = ((v * 7 + row * 31) & 0xFF) | v << 8 | row << 16 | 0xC0000000u;
    return ramp;
}

// The rule of each effect, evaluated directly: (row, coverage) of the entry for (x, y).
std::pair<u32, u32> Expected(u32 effect, const std::vector<u8>& s, u32 w, u32 h, i32 x, i32 y) {
    auto at = [&](i32 cx, i32 cy) -> u32 {
        return cx < 0 || cy < 0 || cx >= (i32)w || cy >= (i32)h ? 0 : s[cy * w + cx];
    };
    const u32 v = at(x, y);
    auto shadowRow = [](u32 b) { return b ? b / 16 + 1 : 0; };
    switch (effect) {
        case GR_FONT_BOLD:
            return {0, std::max(v, at(x - 1, y))};
        case GR_FONT_INVERT:
            return {0, 255 - v};
        case GR_FONT_OUTLINE: {
            u32 sum = 0;
            for (i32 dy = -1; dy <= 1; ++dy)
                for (i32 dx = -1; dx <= 1; ++dx)
                    sum += at(x + dx, y + dy);
            return {shadowRow(std::min(255u, sum / 2)), v};
        }
        case GR_FONT_SHADOW:
            return {shadowRow(at(x - 1, y - 1)), v};
        case GR_FONT_SHADOW_UP_LEFT:
            return {shadowRow(at(x + 1, y + 1)), v};
        case GR_FONT_SOFT_SHADOW: {
            u32 sum = 0;
            for (i32 dy = -2; dy <= 2; ++dy)
                for (i32 dx = -2; dx <= 2; ++dx)
                    sum += at(x + dx, y + dy);
            const u32 m = sum / 12;
            return {m >= 256 ? 16 : shadowRow(m), v};
        }
        default:
            return {0, v};
    }
}

TEST(FntConv, EveryConverterFollowsItsRule) {
    CLogCapture log;
    const std::vector<u32> ramp = TracingRamp();
    std::mt19937 rng(21);
    const u32 dims[2] = {16, 8};
    std::vector<u8> level0(16 * 8), level1(8 * 4);
    for (u8& v : level0)
        v = rng() % 3 == 0 ? 0 : rng() % 3 == 0 ? 255 : (u8)rng();
    for (u8& v : level1)
        v = (u8)rng();
    const struct {
        u32 bpp, flags;
    } cases[] = {{1, 0},
                 {2, 0},
                 {4, 0},
                 {2, GR_FONT_BOLD},
                 {1, GR_FONT_INVERT},
                 {2, GR_FONT_INVERT},
                 {4, GR_FONT_INVERT},
                 {2, GR_FONT_OUTLINE},
                 {1, GR_FONT_SHADOW},
                 {2, GR_FONT_SHADOW},
                 {4, GR_FONT_SHADOW},
                 {2, GR_FONT_SHADOW_UP_LEFT},
                 {2, GR_FONT_SOFT_SHADOW},
                 {2, GR_FONT_MNEMONIC | GR_FONT_STRIKE | GR_FONT_UNDERLINE},  // no effects: plain
                 {2, GR_FONT_OUTLINE | GR_FONT_SOFT_SHADOW},                 // no converter: plain, logged
                 {1, GR_FONT_BOLD}};
    for (const auto& c : cases) {
        // A page 32 wide, two levels, the band at (8, 4).
        const u32 destWidth = 32;
        std::vector<u8> page0(destWidth * 16 * c.bpp, 0xEE), page1(16 * 8 * c.bpp, 0xEE);
        u8* dest[2] = {page0.data(), page1.data()};
        const u8* source[2] = {level0.data(), level1.data()};
        FontConvert(dest, 8, 4, destWidth, source, dims, 2, c.flags, ramp.data(), c.bpp);
        const u32 effects = c.flags & FONT_EFFECT_MASK;
        // The registered converters: plain, inversion and shadow in every width; the rest at 2 bytes.
        const bool single = effects && !(effects & (effects - 1));
        const bool known = effects == 0 || (c.bpp == 2 && single) ||
                           (effects == GR_FONT_INVERT || effects == GR_FONT_SHADOW);
        const u32 effect = known ? effects : 0;
        for (u32 l = 0; l < 2; ++l) {
            const u32 w = dims[0] >> l, h = dims[1] >> l, pitch = destWidth >> l;
            const std::vector<u8>& src = l ? level1 : level0;
            const std::vector<u8>& page = l ? page1 : page0;
            for (u32 y = 0; y < (16u >> l); ++y)
                for (u32 x = 0; x < pitch; ++x) {
                    const bool inside = x >= (8u >> l) && x < (8u >> l) + w && y >= (4u >> l) && y < (4u >> l) + h;
                    u32 want = 0xEEEEEEEE;
                    if (inside) {
                        const auto [row, v] = Expected(effect, src, w, h, (i32)(x - (8 >> l)), (i32)(y - (4 >> l)));
                        want = ramp[row * 256 + v];
                    }
                    for (u32 k = 0; k < c.bpp; ++k)
                        ASSERT_EQ(page[(y * pitch + x) * c.bpp + k], (u8)(want >> (8 * k)))
                            << "bpp " << c.bpp << " flags 0x" << std::hex << c.flags << " level " << l << " at "
                            << std::dec << x << "," << y;
                }
        }
        EXPECT_EQ(log.Count("No converter available"), known ? 0u : 1u) << std::hex << c.flags;
        log.Take();
    }
    FontConvert(nullptr, 0, 0, dims[0], nullptr, dims, 0, 0x18, ramp.data(), 2);
    EXPECT_EQ(log.Count("FontConvert(): No converter available for effects 0x18"), 1u);
}

}  // namespace
