// Fonts: glyph records decoded as the format reads them, the built-in font's layout and kerning,
// ranges loaded, refused, purged and reloaded.
#include "Engine/Gr/Fnt/GrFont.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Base/Rtl/Prop.h"
#include "Base/Rtl/Time.h"
#include "Engine/Gr/Fnt/FntBand.h"
#include "Engine/Gr/Fnt/FntHist.h"
#include "Engine/Gr/Fnt/FntRle.h"
#include "Engine/Gr/Fnt/GrFontInt.h"
#include "Tests/Base/Os/Linux/OsTestLog.h"
#include "Tests/Support/TestSupport.h"

namespace GrFontTests {

namespace {

class GrFontTest : public ::testing::Test {
protected:
    void SetUp() override {
        m_context = PropContextCreate(PROP_CONTEXT_INTERACTIVE);
        PropContextSet(m_context);
        TimeUseContext();
        TimeSetReal(TimeSecondsToFile(600), 100000);
        GrFontEndFrame();
    }
    void TearDown() override {
        TimeUseSystem();
        PropContextSet(nullptr);
        PropContextDestroy(m_context);
    }
    PropContext* m_context = nullptr;
};

std::u16string U(const std::string& s) {
    return std::u16string(s.begin(), s.end());
}

// Width in font pixels (a height of one cell) and the characters counted.
std::pair<float, u32> Measure(HGrFont font, const std::string& text, u32 flags = 0, float maxWidth = 1e9f) {
    const std::u16string t = U(text);
    float width = -1;
    u32 chars = 0xFFFFFFFF;
    GrFontMeasureText(font, t.c_str(), (u32)t.size(), maxWidth, 21.0f, flags, &chars, &width);
    return {width, chars};
}

// The record that begins 0x12 0x1E 0xF1 0xC9: top 2, width 2, height 15, grey-index coding; ten
// pixels of 255, one of 231; then 19 pixels of 0 (grey index 0, run nibbles 15 and 3).
const std::vector<u8> RECORD = {0x12, 0x1E, 0xF1, 0xC9, 0xF0, 0x03};

TEST(FntRle, RecordReadsAsTheFormatSays) {
    FntGlyphHeader h{};
    u8 pixels[30];
    ASSERT_TRUE(FntRecordDecode(RECORD.data(), (u32)RECORD.size(), 0, &h, pixels, 2));
    EXPECT_EQ(h.top, 2u);
    EXPECT_EQ(h.width, 2u);
    EXPECT_EQ(h.height, 15u);
    EXPECT_EQ(h.type, 1u);
    for (u32 i = 0; i < 30; ++i)
        EXPECT_EQ(pixels[i], i < 10 ? 255 : i == 10 ? 231 : 0) << i;
    u32 next = 0;
    ASSERT_TRUE(FntRecordWalk(RECORD.data(), (u32)RECORD.size(), 0, &h, &next, nullptr, nullptr));
    EXPECT_EQ(next, 6u);
    // Alternating coding: 1 x 3 of type 15 with runs 1 and 2: 255, then 0, 0.
    const u8 alternate[] = {0x00, 0xF2, 0x10};
    ASSERT_TRUE(FntRecordDecode(alternate, 3, 0, &h, pixels, 1));
    EXPECT_EQ(h.height, 3u);
    EXPECT_EQ(std::vector<u8>(pixels, pixels + 3), (std::vector<u8>{255, 0, 0}));
}

TEST(FntRle, MalformedRecordsAreRefused) {
    struct Case {
        const char* what;
        std::vector<u8> bytes;
    } cases[] = {
        {"coding type 2", {0x00, 0x20}},
        {"a run past the bitmap", {0x00, 0x10, 0x1F}},            // 1 x 1, grey 15 run 2
        {"a record cut short", {0x12, 0x1E, 0xF1, 0xC9}},        // 19 pixels missing
        {"a header cut short", {0x12}},
        {"a long run past the bitmap", {0x00, 0x10, 0xF0, 0xFF}},  // 1 x 1, grey 0, run 46+
    };
    for (const Case& c : cases) {
        FntGlyphHeader h;
        u32 next = 0;
        EXPECT_FALSE(FntRecordWalk(c.bytes.data(), (u32)c.bytes.size(), 0, &h, &next, nullptr, nullptr)) << c.what;
    }
}

TEST(FntHist, PercentileAndPeak) {
    u32 h[256] = {};
    h[10] = 50;
    h[20] = 30;
    h[30] = 20;
    EXPECT_EQ(FntHistPercentile(h, 1, 254, 50), 20u);  // 50 of 100: bin 10 holds exactly 50
    EXPECT_EQ(FntHistPercentile(h, 1, 254, 49), 10u);
    EXPECT_EQ(FntHistPercentile(h, 40, 50, 90), 40u);  // no counts: first
    EXPECT_EQ(FntHistPercentile(h, 1, 25, 100), 25u);  // never passed: last
    EXPECT_EQ(FntHistPeak(h, 1, 254), 10u);
    // Past 42,949,672 the total is divided before the product: (T / 100) x p.
    u32 big[256] = {};
    big[1] = 40000000;
    big[2] = 10000000;
    EXPECT_EQ(FntHistPercentile(big, 1, 2, 90), 2u);  // 45,000,000: past bin 1 (90 x T would wrap)
    EXPECT_EQ(FntHistPercentile(big, 1, 2, 79), 1u);
}

TEST_F(GrFontTest, DefaultFontMeasures) {
    HGrFont font = GrFontCreateDefault();
    u32 cell[2];
    GrFontGetCellSize(cell, font);
    EXPECT_EQ(cell[0], 18u);
    EXPECT_EQ(cell[1], 21u);
    struct Case {
        const char* text;
        u32 flags;
        float width;
        u32 chars;
    } cases[] = {
        {"A", 0, 13, 1},
        {"V", 0, 12, 1},
        {"AV", 0, 22, 2},  // the V moves three pixels into the A
        {"1", 0, 8, 1},
        {"11", 0, 16, 2},
        {"11", GR_FONT_BOLD, 18, 2},
        {"", 0, 0, 0},
        {" ", 0, 6, 1},
        {"\x7F", 0, 6, 1},  // no range holds it: a space
    };
    for (const Case& c : cases) {
        const auto [w, n] = Measure(font, c.text, c.flags);
        EXPECT_EQ(w, c.width) << c.text;
        EXPECT_EQ(n, c.chars) << c.text;
    }
    // Mnemonics: the marker counts but takes no room; a doubled underscore shows one.
    EXPECT_EQ(Measure(font, "_File", GR_FONT_MNEMONIC), std::make_pair(Measure(font, "File").first, 5u));
    EXPECT_EQ(Measure(font, "a__b", GR_FONT_MNEMONIC), std::make_pair(Measure(font, "a_b").first, 4u));
    // maxWidth: below the first glyph nothing fits; at a glyph's width it fits.
    EXPECT_EQ(Measure(font, "AV", 0, 12.0f), std::make_pair(0.0f, 0u));
    EXPECT_EQ(Measure(font, "AV", 0, 13.0f), std::make_pair(13.0f, 1u));
    // Output units scale with the text height.
    float width;
    GrFontMeasureText(font, u"AV", 2, 1e9f, 42.0f, 0, nullptr, &width);
    EXPECT_EQ(width, 44.0f);
    // A zero character ends the text before its length.
    u32 chars;
    GrFontMeasureText(font, u"A\0V", 3, 1e9f, 21.0f, 0, &chars, &width);
    EXPECT_EQ(chars, 1u);
    EXPECT_EQ(width, 13.0f);
    HandleClose(font);
}

// Lower case 11 rows from row 6; descenders reach the cell's last row; capitals 15 from row 2.
TEST_F(GrFontTest, DefaultFontLayout) {
    u32 size;
    const u8* bytes = GrFontDefaultGlyphs(&size);
    u32 offset = 0, ch = 33;
    while (offset < size) {
        FntGlyphHeader h;
        u32 next;
        ASSERT_TRUE(FntRecordWalk(bytes, size, offset, &h, &next, nullptr, nullptr)) << ch;
        EXPECT_LE(h.top + h.height, 21u) << ch;
        EXPECT_LE(h.width, 18u) << ch;
        if ((ch >= 'A' && ch <= 'P') || (ch >= 'R' && ch <= 'Z') || (ch >= '0' && ch <= '9')) {
            EXPECT_TRUE(h.top == 2 && h.height == 15) << (char)ch;
        }
        if (std::string("acemnorsuvwxz").find((char)ch) != std::string::npos) {
            EXPECT_TRUE(h.top == 6 && h.height == 11) << (char)ch;
        }
        if (std::string("gpqy").find((char)ch) != std::string::npos) {
            EXPECT_EQ(h.top + h.height, 21u) << (char)ch;
        }
        offset = next;
        ++ch;
    }
    EXPECT_EQ(ch, 127u);
}

class GrFontFileTest : public GrFontTest {
protected:
    std::u16string Write(const std::string& name, const std::vector<u8>& bytes) {
        const std::string path = m_dir.File(name);
        TestSupport::WriteFile(path, std::string(bytes.begin(), bytes.end()));
        return U(path);
    }
    TestSupport::TempDir m_dir;
};

// The built-in glyphs of 'A' and 'B' as a range file of its own.
std::vector<u8> GlyphsAB() {
    u32 size;
    const u8* bytes = GrFontDefaultGlyphs(&size);
    u32 offset = 0, next = 0;
    FntGlyphHeader h;
    for (u32 ch = 33; ch < 'A'; ++ch) {
        FntRecordWalk(bytes, size, offset, &h, &next, nullptr, nullptr);
        offset = next;
    }
    const u32 start = offset;
    for (u32 i = 0; i < 2; ++i) {
        FntRecordWalk(bytes, size, offset, &h, &next, nullptr, nullptr);
        offset = next;
    }
    return std::vector<u8>(bytes + start, bytes + offset);
}

TEST_F(GrFontFileTest, BadRangesFailLoggedOnceAndLayOutAsSpaces) {
    CLogCapture log;
    std::vector<u8> tooMany = GlyphsAB();
    const std::vector<u8> ab = tooMany;
    tooMany.insert(tooMany.end(), ab.begin(), ab.end());
    std::vector<u8> badType = ab;
    badType.insert(badType.end(), {0x00, 0x20});
    std::vector<u8> cut = ab;
    cut.resize(cut.size() - 1);
    struct Case {
        const char* what;
        std::u16string path;
    } cases[] = {
        {"a missing file", U(m_dir.File("missing"))},
        {"more glyphs than characters", Write("many", tooMany)},
        {"a bad coding type", Write("type", badType)},
        {"a record past the end", Write("cut", cut)},
    };
    const u32 cell[2] = {18, 21};
    for (const Case& c : cases) {
        HGrFont font = GrFontCreate(0, cell);
        GrFontAddRange(font, 'A', 'D', c.path.c_str());
        EXPECT_EQ(Measure(font, "AB").first, 12.0f) << c.what;  // two spaces of 6
        EXPECT_EQ(GrFontFromHandle(font)->m_ranges[0].state, (u32)FONT_RANGE_FAILED) << c.what;
        EXPECT_EQ(log.Take().size(), 1u) << c.what;
        TimeAdvance(20000);  // past the log's repeat filter
        EXPECT_EQ(Measure(font, "AB").first, 12.0f) << c.what;
        EXPECT_EQ(log.Take().size(), 0u) << c.what << ": a failed range is never retried";
        HandleClose(font);
    }
    // A failed file that appears later stays failed.
    HGrFont font = GrFontCreate(0, cell);
    const std::u16string later = U(m_dir.File("later"));
    GrFontAddRange(font, 'A', 'C', later.c_str());
    EXPECT_EQ(Measure(font, "A").first, 6.0f);
    Write("later", ab);
    EXPECT_EQ(Measure(font, "A").first, 6.0f);
    // termChar <= firstChar is refused.
    GrFontAddRange(font, 'C', 'C', later.c_str());
    EXPECT_EQ(GrFontFromHandle(font)->m_ranges.size(), 1u);
    EXPECT_EQ(log.Count("refused"), 1u);
    HandleClose(font);
}

TEST_F(GrFontFileTest, RangesLoadOnUseArePurgedAndReloadSilently) {
    CLogCapture log;
    const std::u16string path = Write("ab", GlyphsAB());
    const u32 cell[2] = {18, 21};
    HGrFont font = GrFontCreate(0, cell);
    GrFontAddRange(font, 'A', 'A' + 100, path.c_str());
    CIGrFont* f = GrFontFromHandle(font);
    EXPECT_EQ(f->m_ranges[0].glyphs.Mask(), 127u);  // 101 characters: 128 slots
    EXPECT_EQ(f->m_ranges[0].state, (u32)FONT_RANGE_FILE);
    HGrFont builtIn = GrFontCreateDefault();
    EXPECT_EQ(Measure(font, "A").first, 13.0f);  // profiles computed after the load
    EXPECT_EQ(f->m_ranges[0].state, (u32)FONT_RANGE_LOADED);
    // Used within 300,000 ms: kept.
    TimeAdvance(300000);
    GrFontEndFrame();
    GrFontPurgeRanges();
    EXPECT_EQ(f->m_ranges[0].state, (u32)FONT_RANGE_LOADED);
    TimeAdvance(1);
    GrFontEndFrame();
    GrFontPurgeRanges();
    EXPECT_EQ(f->m_ranges[0].state, (u32)FONT_RANGE_PURGED);
    EXPECT_EQ(f->m_ranges[0].bytes.Count(), 0u);
    EXPECT_EQ(GrFontFromHandle(builtIn)->m_ranges[0].state, (u32)FONT_RANGE_MEMORY);
    // Reloads on the next lookup, silently.
    EXPECT_EQ(Measure(font, "AB").first, Measure(builtIn, "AB").first);
    EXPECT_EQ(f->m_ranges[0].state, (u32)FONT_RANGE_LOADED);
    EXPECT_TRUE(log.Take().empty());
    HandleClose(builtIn);
    HandleClose(font);
}

// Band 0 of the text, as the band renderer fills it.
std::vector<u8> Band0(HGrFont font, const std::u16string& text) {
    CIGrFont* f = GrFontFromHandle(font);
    const u32 w = f->Measure(text.data(), text.data() + text.size(), 0xFFFFFFFF, 0, nullptr);
    const float clip[4] = {-1e6f, -1e6f, 1e6f, 1e6f};
    CFntBand band;
    band.Layout(21, 0, 0, clip, w, 21);
    const char16_t* pos = text.data();
    u32 pen = 0, lowest = 256, highest = 0, dims[2] = {};
    EXPECT_TRUE(f->RenderBand(&band, 0, dims, text.data() + text.size(), &pos, &pen, 0, &lowest, &highest));
    return std::vector<u8>(band.m_buffer.begin(), band.m_buffer.begin() + dims[0] * dims[1]);
}

// A text drawn again draws the same pixels, and a range reloaded after a purge draws the glyphs
// its file holds now: here the file's two records swapped, so that A draws the built-in B.
TEST_F(GrFontFileTest, GlyphsDrawnAgainAndAfterAReloadAreTheFilesGlyphs) {
    const std::vector<u8> ab = GlyphsAB();
    u32 size;
    const u8* bytes = GrFontDefaultGlyphs(&size);
    u32 offset = 0, next = 0;
    FntGlyphHeader h;
    for (u32 ch = 33; ch <= 'A'; ++ch) {
        FntRecordWalk(bytes, size, offset, &h, &next, nullptr, nullptr);
        offset = next;
    }
    FntRecordWalk(bytes, size, offset, &h, &next, nullptr, nullptr);
    const size_t aBytes = ab.size() - (next - offset);  // A's record, then B's
    std::vector<u8> ba(ab.begin() + (std::ptrdiff_t)aBytes, ab.end());
    ba.insert(ba.end(), ab.begin(), ab.begin() + (std::ptrdiff_t)aBytes);

    const std::u16string path = Write("glyphs", ab);
    const u32 cell[2] = {18, 21};
    HGrFont font = GrFontCreate(0, cell);
    GrFontAddRange(font, 'A', 'C', path.c_str());
    HGrFont builtIn = GrFontCreateDefault();
    const std::vector<u8> builtInA = Band0(builtIn, u"A"), builtInB = Band0(builtIn, u"B");
    ASSERT_NE(builtInA, builtInB);
    EXPECT_EQ(Band0(font, u"A"), builtInA);
    EXPECT_EQ(Band0(font, u"AB"), Band0(builtIn, u"AB"));
    EXPECT_EQ(Band0(font, u"A"), builtInA) << "drawn again";
    EXPECT_EQ(Band0(builtIn, u"A"), builtInA) << "drawn again";

    TimeAdvance(300001);
    GrFontEndFrame();
    GrFontPurgeRanges();
    ASSERT_EQ(GrFontFromHandle(font)->m_ranges[0].state, (u32)FONT_RANGE_PURGED);
    Write("glyphs", ba);
    EXPECT_EQ(Band0(font, u"A"), builtInB);
    EXPECT_EQ(Band0(font, u"B"), builtInA);
    HandleClose(builtIn);
    HandleClose(font);
}

// With automatic metrics the levels come from the glyphs' histogram.
TEST_F(GrFontFileTest, AutoMetricsTakeLevelsFromTheGlyphs) {
    const std::u16string path = Write("ab", GlyphsAB());
    const u32 cell[2] = {18, 21};
    HGrFont font = GrFontCreate(1, cell);
    GrFontAddRange(font, 'A', 'C', path.c_str());
    Measure(font, "A");
    CIGrFont* f = GrFontFromHandle(font);
    const std::vector<u8> ab = GlyphsAB();
    u32 hist[256];
    FntHistBuild(ab.data(), (u32)ab.size(), hist);
    const u32 normal = FntHistPeak(hist, FntHistPercentile(hist, 1, 254, 50), 254);
    EXPECT_EQ(f->m_levels.normal, normal);
    EXPECT_EQ(f->m_levels.black, 0u);
    EXPECT_EQ(f->m_levels.edge, std::max<u32>(FntHistPercentile(hist, 1, normal - 1, 90), 0));
    EXPECT_EQ(f->m_levels.bright, std::max<u32>(FntHistPercentile(hist, normal + 1, 255, 95), normal));
    EXPECT_EQ(f->m_spacing, 1u);
    EXPECT_EQ(f->m_spaceWidth, 6u);
    HandleClose(font);
}

}  // namespace

}  // namespace GrFontTests
