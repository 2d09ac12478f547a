#include <string>
#include <vector>

#include "Engine/Frame/FrText.h"
#include "Tests/Engine/Frame/FrameTestEnv.h"

namespace FrTextTests {

using namespace FrameTest;

namespace {

// Lines built by the layout: what the font was asked to draw.
struct Built {
    std::u16string text;
    float x, y, height;
    u32 color, flags;
};
std::vector<Built> s_built;

HGrModel RecordModel(HGrFont, const char16_t* text, u32 length, float height, const float pos[3], const float*,
                     const u32* color, u32 flags) {
    s_built.push_back({std::u16string(text, length), pos[0], pos[1], height, *color, flags});
    return nullptr;
}

// Font slots of 16 pixels: the fixed-width fake gives 8 units a character, 16 a wide one.
class FrameText : public FrameFixture {
protected:
    void SetUp() override {
        FrameFixture::SetUp();
        s_built.clear();
        FrameFontProcs procs{};
        procs.buildModel = RecordModel;
        FrameSetFontProcs(&procs);
        const u32 extents[2] = {8, 16};
        FrameFontRegister(0, 0, 0, 0, extents, 0, nullptr, nullptr);
        FrameTextStyleRegister(0, 0, 0, 0xFFFFFFFF, u"body");
    }
    void TearDown() override {
        FrameSetFontProcs(nullptr);
        FrameFixture::TearDown();
    }
    // The lines of a layout as (drawn text, consumed count).
    std::vector<std::pair<std::u16string, u32>> Lines(const std::u16string& text, FrameRect rect, u32 align = 0,
                                                      float* flow = nullptr) {
        TArray<TextLine> lines;
        TextLayoutResult r{TextLayoutResult::WANT_LINES, nullptr, nullptr, &lines, flow};
        if (flow)
            r.flags |= TextLayoutResult::USE_FLOW;
        FrameTextLayout(0, text.c_str(), (u32)text.size(), rect, align, FRAME_TEXT_STYLE_DEFAULT, 0, 0, &r, nullptr);
        std::vector<std::pair<std::u16string, u32>> out;
        for (u32 i = 0; i < lines.Count(); ++i)
            out.emplace_back(std::u16string(lines[i].start, lines[i].drawn), lines[i].consumed);
        return out;
    }
};

using LineList = std::vector<std::pair<std::u16string, u32>>;

TEST_F(FrameText, LinesBreakAtSpacesAndBetweenEastAsianCharacters) {
    struct Case {
        const char* what;
        std::u16string text;
        float width;
        LineList want;
    };
    const Case cases[] = {
        {"the space is consumed, not drawn", u"Hello world", 9 * 8, {{u"Hello", 6}, {u"world", 5}}},
        {"a word longer than the line is cut", u"abcdefghijkl", 5 * 8, {{u"abcde", 5}, {u"fghij", 5}, {u"kl", 2}}},
        {"a line feed breaks", u"ab\ncd", 100, {{u"ab", 3}, {u"cd", 2}}},
        {"an empty line of two feeds", u"a\n\nb", 100, {{u"a", 2}, {u"", 1}, {u"b", 1}}},
        // Three wide characters fit; the full stop may not start a line.
        {"no line starts with 0x3002", u"\u3042\u3044\u3046\u3002\u3048", 3 * 16,
         {{u"\u3042\u3044", 2}, {u"\u3046\u3002\u3048", 3}}},
        // The corner bracket may not end a line.
        {"no line ends with 0x300C", u"\u3042\u300C\u3044\u3046", 2 * 16,
         {{u"\u3042", 1}, {u"\u300C\u3044", 2}, {u"\u3046", 1}}},
        {"Latin inside Japanese stays whole", u"\u3042abc", 2 * 16, {{u"\u3042", 1}, {u"abc", 3}}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Lines(c.text, {0, 0, c.width, 1000}), c.want) << c.what;
}

TEST_F(FrameText, SingleLineTakesWhatFits) {
    EXPECT_EQ(Lines(u"Hello world", {0, 0, 9 * 8, 1000}, FrameTextAlign::SINGLE_LINE), (LineList{{u"Hello wor", 9}}));
}

TEST_F(FrameText, AWordAfterAFlowedIndentMovesToTheNextLine) {
    float flow[2] = {24, 0};  // the previous run ended 24 units in
    EXPECT_EQ(Lines(u"abcdefgh", {0, 0, 5 * 8, 1000}, 0, flow), (LineList{{u"", 0}, {u"abcde", 5}, {u"fgh", 3}}));
    // The pen ends after the last line, two lines below where it started.
    EXPECT_FLOAT_EQ(flow[0], 3 * 8);
    EXPECT_FLOAT_EQ(flow[1], -2 * 18);
}

TEST_F(FrameText, LineCountFollowsTheRectangleHeight) {
    struct Case {
        float height;
        u32 lines;
    };
    // round((h + 2) / (16 + 2)), at least one.
    const Case cases[] = {{16, 1}, {0, 1}, {24, 1}, {25, 2}, {52, 3}, {70, 4}};
    for (const Case& c : cases)
        EXPECT_EQ(Lines(u"a\nb\nc\nd\ne\nf", {0, 0, 100, c.height}).size(), c.lines) << c.height;
}

TEST_F(FrameText, StylesPastTheSlotsTakeTheHighestRegisteredBelow) {
    FrameFontReset();
    const u32 small[2] = {5, 10}, large[2] = {10, 20};
    FrameFontRegister(0, 0, 0, 0, small, 0, nullptr, nullptr);
    FrameFontRegister(0, 0, 2, 0, large, 0, nullptr, nullptr);
    struct Case {
        u32 fontIndex;
        float height;
    };
    const Case cases[] = {{0, 10}, {1, 10}, {2, 20}, {7, 20}};
    for (const Case& c : cases) {
        FrameTextStyleRegister(3, c.fontIndex, 0, 0xFFFFFFFF, nullptr);
        FrameFontFlush();
        EXPECT_FLOAT_EQ(FrameGetTextStyleHeight(3), c.height) << c.fontIndex;
    }
    // A style index past the table reads the last style.
    EXPECT_FLOAT_EQ(FrameGetTextStyleHeight(9), 20);
}

TEST_F(FrameText, OnlyTheFirstExclusiveFontFlagStays) {
    struct Case {
        u32 given, drawn;
    };
    const Case cases[] = {{0x18, 0x08}, {0x51, 0x01}, {0x50, 0x40}, {0x12, 0x12}, {0x06, 0x06}};
    for (const Case& c : cases) {
        s_built.clear();
        TArray<HGrModel> models;
        FrameTextLayout(0, u"a", 1, {0, 0, 100, 20}, 0, FRAME_TEXT_STYLE_DEFAULT, c.given, 0, nullptr, &models);
        ASSERT_EQ(s_built.size(), 1u);
        EXPECT_EQ(s_built[0].flags, c.drawn) << std::hex << c.given;
        // Colour 0 takes the style's.
        EXPECT_EQ(s_built[0].color, 0xFFFFFFFFu);
    }
}

TEST_F(FrameText, CentredBlockAtANinetiethPixel) {
    // 800 x 600 pixels: one pixel is 1 / 0.9 units, a 16-pixel line 17.78 units.
    FrameSetUiSize(800, 600);
    const float p = 1 / 0.9f;
    ASSERT_FLOAT_EQ(FrameGetPixelSize(), p);
    TArray<HGrModel> models;
    FrameTextLayout(0, u"ab\ncd", 5, {0, 0, 200, 100}, FrameTextAlign::CENTER_V, FRAME_TEXT_STYLE_DEFAULT, 0, 0,
                    nullptr, &models);
    ASSERT_EQ(s_built.size(), 2u);
    // First line: 50 + (2 x (16p + 2) - 2) / 2 - 16p = 51.0, rounded to 46 pixels; the next
    // one 16p + 2p lower, 31.0, rounded to 28 pixels.
    EXPECT_NEAR(s_built[0].y, 46 * p, 1e-4);
    EXPECT_NEAR(s_built[1].y, 28 * p, 1e-4);
    EXPECT_NEAR(s_built[0].height, 16 * p, 1e-4);
}

TEST_F(FrameText, BlockPlacement) {
    struct Case {
        u32 align;
        float x, y;
    };
    // "abc" is 24 units wide and 16 high in {10, 20, 110, 120}.
    const Case cases[] = {
        {0, 10, 104},                                              // top left
        {FrameTextAlign::RIGHT, 86, 104},                          // right
        {FrameTextAlign::CENTER_H, 48, 104},                       // centred
        {FrameTextAlign::BOTTOM, 10, 20},                          // the last line ends at y0
        {FrameTextAlign::CENTER_V | FrameTextAlign::CENTER_H, 48, 62},  // 70 + 14 / 2 - 16 = 61, at most y1
    };
    for (const Case& c : cases) {
        s_built.clear();
        TArray<HGrModel> models;
        FrameTextLayout(0, u"abc", 3, {10, 20, 110, 120}, c.align, FRAME_TEXT_STYLE_DEFAULT, 0, 0, nullptr, &models);
        ASSERT_EQ(s_built.size(), 1u);
        EXPECT_FLOAT_EQ(s_built[0].x, c.x) << c.align;
        EXPECT_FLOAT_EQ(s_built[0].y, c.y) << c.align;
    }
}

}  // namespace

}  // namespace FrTextTests
