// Glyph rasterising: band geometry, bands rendered from the built-in font with their lines,
// colour ramps against values worked out by hand, and every converter against a direct
// evaluation of its rule.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include "Base/Rtl/Crc.h"
#include "Base/Rtl/Prop.h"
#include "Base/Rtl/Time.h"
#include "Engine/Gr/Fnt/FntBand.h"
#include "Engine/Gr/Fnt/FntColor.h"
#include "Engine/Gr/Fnt/FntConv.h"
#include "Engine/Gr/Fnt/GrFontInt.h"
#include "Tests/Base/Os/Linux/OsTestLog.h"

namespace FntBandTests {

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

// Rows of the opaque green ramp with the fixed levels, transcribed from the blending rule: over a
// black shadow of coverage s the alpha is 255 - (255 - s) x (255 - i) / 255 and the green
// 255 x i / that alpha (divisions truncate). Row 8 lies over a shadow of 112, row 16 over 240.
const u32 GREEN_ROW_8[256] = {
    0x70000000, 0x71000200, 0x72000400, 0x72000600, 0x73000800, 0x73000B00, 0x74000D00, 0x74000F00,
    0x75001100, 0x76001300, 0x76001500, 0x77001700, 0x77001900, 0x78001B00, 0x78001D00, 0x79001F00,
    0x79002100, 0x7A002300, 0x7B002500, 0x7B002700, 0x7C002900, 0x7C002B00, 0x7D002C00, 0x7D002E00,
    0x7E003000, 0x7F003200, 0x7F003400, 0x80003500, 0x80003700, 0x81003900, 0x81003B00, 0x82003C00,
    0x82003E00, 0x83004000, 0x84004100, 0x84004300, 0x85004500, 0x85004600, 0x86004800, 0x86004A00,
    0x87004B00, 0x87004D00, 0x88004E00, 0x89005000, 0x89005100, 0x8A005300, 0x8A005500, 0x8B005600,
    0x8B005800, 0x8C005900, 0x8D005A00, 0x8D005C00, 0x8E005D00, 0x8E005F00, 0x8F006000, 0x8F006200,
    0x90006300, 0x90006400, 0x91006600, 0x92006700, 0x92006800, 0x93006900, 0x93006B00, 0x94006C00,
    0x94006E00, 0x95006F00, 0x96007000, 0x96007100, 0x97007200, 0x97007400, 0x98007500, 0x98007700,
    0x99007800, 0x99007900, 0x9A007A00, 0x9B007B00, 0x9B007D00, 0x9C007D00, 0x9C007F00, 0x9D008000,
    0x9D008100, 0x9E008200, 0x9E008400, 0x9F008500, 0xA0008500, 0xA0008700, 0xA1008800, 0xA1008900,
    0xA2008A00, 0xA2008C00, 0xA3008C00, 0xA4008D00, 0xA4008F00, 0xA5008F00, 0xA5009100, 0xA6009100,
    0xA6009300, 0xA7009400, 0xA7009500, 0xA8009600, 0xA9009600, 0xA9009800, 0xAA009900, 0xAA009A00,
    0xAB009B00, 0xAB009C00, 0xAC009D00, 0xAD009D00, 0xAD009F00, 0xAE009F00, 0xAE00A100, 0xAF00A100,
    0xAF00A300, 0xB000A300, 0xB000A500, 0xB100A500, 0xB200A600, 0xB200A700, 0xB300A800, 0xB300A900,
    0xB400AA00, 0xB400AB00, 0xB500AB00, 0xB500AD00, 0xB600AD00, 0xB700AE00, 0xB700AF00, 0xB800B000,
    0xB800B100, 0xB900B100, 0xB900B300, 0xBA00B300, 0xBB00B400, 0xBB00B500, 0xBC00B500, 0xBC00B700,
    0xBD00B700, 0xBD00B800, 0xBE00B900, 0xBE00BA00, 0xBF00BA00, 0xC000BB00, 0xC000BC00, 0xC100BC00,
    0xC100BE00, 0xC200BE00, 0xC200BF00, 0xC300C000, 0xC300C100, 0xC400C100, 0xC500C200, 0xC500C300,
    0xC600C300, 0xC600C500, 0xC700C500, 0xC700C600, 0xC800C600, 0xC900C700, 0xC900C800, 0xCA00C800,
    0xCA00C900, 0xCB00CA00, 0xCB00CB00, 0xCC00CB00, 0xCC00CD00, 0xCD00CD00, 0xCE00CD00, 0xCE00CE00,
    0xCF00CE00, 0xCF00D000, 0xD000D000, 0xD000D100, 0xD100D100, 0xD200D200, 0xD200D300, 0xD300D300,
    0xD300D400, 0xD400D400, 0xD400D600, 0xD500D600, 0xD500D700, 0xD600D700, 0xD700D700, 0xD700D900,
    0xD800D900, 0xD800DA00, 0xD900DA00, 0xD900DB00, 0xDA00DB00, 0xDA00DD00, 0xDB00DD00, 0xDC00DD00,
    0xDC00DE00, 0xDD00DE00, 0xDD00DF00, 0xDE00DF00, 0xDE00E100, 0xDF00E100, 0xE000E100, 0xE000E200,
    0xE100E200, 0xE100E300, 0xE200E300, 0xE200E500, 0xE300E500, 0xE300E600, 0xE400E600, 0xE500E600,
    0xE500E700, 0xE600E700, 0xE600E800, 0xE700E800, 0xE700EA00, 0xE800EA00, 0xE900EA00, 0xE900EB00,
    0xEA00EB00, 0xEA00EC00, 0xEB00EC00, 0xEB00ED00, 0xEC00ED00, 0xEC00EE00, 0xED00EE00, 0xEE00EE00,
    0xEE00F000, 0xEF00F000, 0xEF00F100, 0xF000F100, 0xF000F200, 0xF100F200, 0xF100F300, 0xF200F300,
    0xF300F300, 0xF300F400, 0xF400F400, 0xF400F500, 0xF500F500, 0xF500F600, 0xF600F600, 0xF700F600,
    0xF700F700, 0xF800F700, 0xF800F800, 0xF900F800, 0xF900F900, 0xFA00F900, 0xFA00FA00, 0xFB00FA00,
    0xFC00FA00, 0xFC00FB00, 0xFD00FB00, 0xFD00FC00, 0xFE00FC00, 0xFE00FD00, 0xFF00FE00, 0xFF00FF00,
};
const u32 GREEN_ROW_16[256] = {
    0xF0000000, 0xF1000100, 0xF1000200, 0xF1000300, 0xF1000400, 0xF1000500, 0xF1000600, 0xF1000700,
    0xF1000800, 0xF1000900, 0xF1000A00, 0xF1000B00, 0xF1000C00, 0xF1000D00, 0xF1000E00, 0xF1000F00,
    0xF1001000, 0xF1001100, 0xF2001200, 0xF2001400, 0xF2001500, 0xF2001600, 0xF2001700, 0xF2001800,
    0xF2001900, 0xF2001A00, 0xF2001B00, 0xF2001C00, 0xF2001D00, 0xF2001E00, 0xF2001F00, 0xF2002000,
    0xF2002100, 0xF2002200, 0xF2002300, 0xF3002400, 0xF3002500, 0xF3002600, 0xF3002700, 0xF3002800,
    0xF3002900, 0xF3002B00, 0xF3002C00, 0xF3002D00, 0xF3002E00, 0xF3002F00, 0xF3003000, 0xF3003100,
    0xF3003200, 0xF3003300, 0xF3003400, 0xF3003500, 0xF4003600, 0xF4003700, 0xF4003800, 0xF4003900,
    0xF4003A00, 0xF4003B00, 0xF4003C00, 0xF4003D00, 0xF4003E00, 0xF4003F00, 0xF4004000, 0xF4004100,
    0xF4004200, 0xF4004300, 0xF4004400, 0xF4004600, 0xF4004700, 0xF5004700, 0xF5004800, 0xF5004900,
    0xF5004A00, 0xF5004B00, 0xF5004D00, 0xF5004E00, 0xF5004F00, 0xF5005000, 0xF5005100, 0xF5005200,
    0xF5005300, 0xF5005400, 0xF5005500, 0xF5005600, 0xF5005700, 0xF5005800, 0xF6005900, 0xF6005A00,
    0xF6005B00, 0xF6005C00, 0xF6005D00, 0xF6005E00, 0xF6005F00, 0xF6006000, 0xF6006100, 0xF6006200,
    0xF6006300, 0xF6006400, 0xF6006500, 0xF6006600, 0xF6006700, 0xF6006800, 0xF6006900, 0xF7006A00,
    0xF7006B00, 0xF7006C00, 0xF7006D00, 0xF7006E00, 0xF7006F00, 0xF7007000, 0xF7007100, 0xF7007200,
    0xF7007300, 0xF7007400, 0xF7007500, 0xF7007600, 0xF7007700, 0xF7007800, 0xF7007900, 0xF7007A00,
    0xF8007B00, 0xF8007C00, 0xF8007D00, 0xF8007E00, 0xF8007F00, 0xF8008000, 0xF8008100, 0xF8008200,
    0xF8008300, 0xF8008400, 0xF8008500, 0xF8008600, 0xF8008700, 0xF8008800, 0xF8008900, 0xF8008A00,
    0xF8008B00, 0xF9008C00, 0xF9008D00, 0xF9008E00, 0xF9008F00, 0xF9009000, 0xF9009100, 0xF9009200,
    0xF9009300, 0xF9009400, 0xF9009500, 0xF9009600, 0xF9009700, 0xF9009800, 0xF9009900, 0xF9009A00,
    0xF9009B00, 0xF9009C00, 0xFA009D00, 0xFA009E00, 0xFA009F00, 0xFA00A000, 0xFA00A100, 0xFA00A200,
    0xFA00A300, 0xFA00A400, 0xFA00A500, 0xFA00A600, 0xFA00A700, 0xFA00A800, 0xFA00A900, 0xFA00AA00,
    0xFA00AB00, 0xFA00AC00, 0xFA00AD00, 0xFB00AD00, 0xFB00AE00, 0xFB00AF00, 0xFB00B000, 0xFB00B100,
    0xFB00B200, 0xFB00B300, 0xFB00B400, 0xFB00B500, 0xFB00B600, 0xFB00B700, 0xFB00B800, 0xFB00B900,
    0xFB00BA00, 0xFB00BB00, 0xFB00BC00, 0xFB00BD00, 0xFC00BE00, 0xFC00BF00, 0xFC00C000, 0xFC00C100,
    0xFC00C200, 0xFC00C300, 0xFC00C400, 0xFC00C500, 0xFC00C600, 0xFC00C700, 0xFC00C800, 0xFC00C900,
    0xFC00CA00, 0xFC00CB00, 0xFC00CC00, 0xFC00CD00, 0xFC00CE00, 0xFD00CE00, 0xFD00CF00, 0xFD00D000,
    0xFD00D100, 0xFD00D200, 0xFD00D300, 0xFD00D400, 0xFD00D500, 0xFD00D600, 0xFD00D700, 0xFD00D800,
    0xFD00D900, 0xFD00DA00, 0xFD00DB00, 0xFD00DC00, 0xFD00DD00, 0xFD00DE00, 0xFE00DE00, 0xFE00DF00,
    0xFE00E000, 0xFE00E100, 0xFE00E200, 0xFE00E300, 0xFE00E400, 0xFE00E500, 0xFE00E600, 0xFE00E700,
    0xFE00E800, 0xFE00E900, 0xFE00EA00, 0xFE00EB00, 0xFE00EC00, 0xFE00ED00, 0xFE00EE00, 0xFF00EF00,
    0xFF00F000, 0xFF00F100, 0xFF00F200, 0xFF00F300, 0xFF00F400, 0xFF00F500, 0xFF00F600, 0xFF00F700,
    0xFF00F800, 0xFF00F900, 0xFF00FA00, 0xFF00FB00, 0xFF00FC00, 0xFF00FD00, 0xFF00FE00, 0xFF00FF00,
};

TEST(FntColor, GreenRampRowsAsTranscribed) {
    FntColorSetPack([](u32, u32 argb) { return argb; });
    FntColorRampAge(1);
    const u32* g = FntColorRampLookup(0, 0xFF00FF00, {0, 255, 255, 255});
    for (u32 i = 0; i < 256; ++i) {
        EXPECT_EQ(g[i], i << 24 | 0xFF00u) << i;  // alpha = coverage, the colour throughout
        EXPECT_EQ(g[8 * 256 + i], GREEN_ROW_8[i]) << i;
        EXPECT_EQ(g[16 * 256 + i], GREEN_ROW_16[i]) << i;
    }
    FntColorRampAge(1);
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

// A page holding a converted band: pitch x rows pixels of bpp bytes, the band's w x h at (x, y).
struct PageShape {
    u32 pitch, rows, bpp, x, y, w, h;
};

// Whether every band pixel of the page is the ramp entry of the effect's rule and every other
// pixel still the 0xEE fill; the first difference is reported.
bool PageFollowsRule(const std::vector<u8>& page, const PageShape& s, const std::vector<u8>& band, u32 effect,
                     const u32* ramp) {
    for (u32 y = 0; y < s.rows; ++y)
        for (u32 x = 0; x < s.pitch; ++x) {
            const bool inside = x >= s.x && x < s.x + s.w && y >= s.y && y < s.y + s.h;
            u32 want = 0xEEEEEEEE;
            if (inside) {
                const auto [row, v] = Expected(effect, band, s.w, s.h, (i32)(x - s.x), (i32)(y - s.y));
                want = ramp[row * 256 + v];
            }
            for (u32 k = 0; k < s.bpp; ++k)
                if (page[(y * s.pitch + x) * s.bpp + k] != (u8)(want >> (8 * k))) {
                    ADD_FAILURE() << "pixel " << x << "," << y << " byte " << k;
                    return false;
                }
        }
    return true;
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
            const std::vector<u8>& src = l ? level1 : level0;
            const std::vector<u8>& page = l ? page1 : page0;
            const PageShape shape{destWidth >> l, 16u >> l, c.bpp, 8u >> l, 4u >> l, dims[0] >> l, dims[1] >> l};
            ASSERT_TRUE(PageFollowsRule(page, shape, src, effect, ramp.data()))
                << "bpp " << c.bpp << " flags 0x" << std::hex << c.flags << " level " << l;
        }
        EXPECT_EQ(log.Count("No converter available"), known ? 0u : 1u) << std::hex << c.flags;
        log.Take();
    }
    FontConvert(nullptr, 0, 0, dims[0], nullptr, dims, 0, 0x18, ramp.data(), 2);
    EXPECT_EQ(log.Count("FontConvert(): No converter available for effects 0x18"), 1u);
}

}  // namespace

namespace {

// The opaque green ramp with the fixed levels, from the ramp's rule, packed for a page of the
// given bytes per pixel: alpha alone (1), ARGB4444 (2) or ARGB8888 (4).
std::vector<u32> GreenRamp(u32 bpp) {
    std::vector<u32> ramp(17 * 256);
    for (u32 row = 0; row < 17; ++row)
        for (u32 i = 0; i < 256; ++i) {
            u32 a = i, g = 255;
            if (row) {
                const u32 s = 16 * (row - 1);
                a = 255 - (255 - s) * (255 - i) / 255;
                g = a ? 255 * i / a : 0;
            }
            ramp[row * 256 + i] = bpp == 1 ? a : bpp == 2 ? (a >> 4) << 12 | (g >> 4) << 4 : a << 24 | g << 8;
        }
    return ramp;
}

}  // namespace

// Golden pages: a band of the built-in font's glyphs converted by every registered converter
// onto a page through the green ramp. Each page must equal the converter's rule evaluated on the
// band, and its bytes (by their CRC-32) the page recorded here: a change to the glyphs, the band
// renderer or a converter shows as a different page.
TEST_F(FntBandRenderTest, GoldenPagesOfEveryConverter) {
    u32 dims[2];
    const std::vector<u8> band = Band0(u"Wavy Ag", 0, NO_CLIP, dims);
    ASSERT_EQ(dims[0], 128u);
    ASSERT_EQ(dims[1], 32u);
    const struct {
        u32 bpp, effects;
        u32 golden;
    } pages[] = {
        {1, 0, 0x6F8F70CE},
        {2, 0, 0x96BE73F8},
        {4, 0, 0x0BB6080F},
        {2, GR_FONT_BOLD, 0x43957515},
        {1, GR_FONT_INVERT, 0x497B6660},
        {2, GR_FONT_INVERT, 0x0733F4BF},
        {4, GR_FONT_INVERT, 0x8B8F9699},
        {2, GR_FONT_OUTLINE, 0xF8D84F5E},
        {1, GR_FONT_SHADOW, 0x5FD2C9D8},
        {2, GR_FONT_SHADOW, 0xCA860CD9},
        {4, GR_FONT_SHADOW, 0x83ACC010},
        {2, GR_FONT_SHADOW_UP_LEFT, 0x622FBA47},
        {2, GR_FONT_SOFT_SHADOW, 0xECD81636},
    };
    CLogCapture log;
    for (const auto& p : pages) {
        const std::vector<u32> ramp = GreenRamp(p.bpp);
        // The band at (4, 2) of a page 8 columns and 4 rows larger; the rest stays untouched.
        const u32 pageW = dims[0] + 8, pageH = dims[1] + 4;
        std::vector<u8> page(pageW * pageH * p.bpp, 0xEE);
        u8* dest[1] = {page.data()};
        const u8* source[1] = {band.data()};
        FontConvert(dest, 4, 2, pageW, source, dims, 1, p.effects, ramp.data(), p.bpp);
        EXPECT_TRUE(PageFollowsRule(page, {pageW, pageH, p.bpp, 4, 2, dims[0], dims[1]}, band, p.effects, ramp.data()))
            << "bpp " << p.bpp << " effects 0x" << std::hex << p.effects;
        const u32 crc = CrcCompute(0, page.data(), (u32)page.size());
        EXPECT_EQ(crc, p.golden) << "bpp " << p.bpp << " effects 0x" << std::hex << p.effects << ": 0x" << crc;
    }
    EXPECT_EQ(log.Count("No converter available"), 0u);
}

}  // namespace FntBandTests
