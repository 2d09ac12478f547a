// The built-in font's generator: the checked-in glyph records are its output, and what it encodes
// decodes to the glyphs it drew.
#include <gtest/gtest.h>

#include <cstdlib>

#include "Engine/Gr/Fnt/FntRle.h"
#include "Tests/Support/TestSupport.h"
#include "Tools/ContentBuilder/CbFont.h"

namespace {

// Regenerating gives the checked-in file byte for byte ("thv-content default-font" writes it
// again after a change to the strokes).
TEST(CbFont, CheckedInGlyphsAreTheGeneratorsOutput) {
    const char* root = getenv("THV_SOURCE_DIR");
    ASSERT_TRUE(root) << "THV_SOURCE_DIR is not set";
    const std::string text = CbFontDefaultSource(CbFontEncodeRange(CbFontDefaultGlyphs()));
    EXPECT_TRUE(TestSupport::ReadFile(std::string(root) + "/" + CB_FONT_DEFAULT_PATH) == text)
        << CB_FONT_DEFAULT_PATH << " differs from the generator's output";
}

TEST(CbFont, EncodedGlyphsDecodeToTheirPixels) {
    std::vector<CbGlyph> glyphs = CbFontDefaultGlyphs();
    ASSERT_EQ(glyphs.size(), 94u);
    // Long runs of both kinds, and a tall narrow glyph.
    CbGlyph wide;
    wide.width = 128;
    wide.height = 3;
    wide.top = 127;
    wide.pixels.assign(128 * 3, 255);
    for (u32 i = 0; i < 40; ++i)
        wide.pixels[200 + i] = 0;
    wide.pixels[5] = 102;
    glyphs.push_back(wide);
    const std::vector<u8> bytes = CbFontEncodeRange(glyphs);
    u32 offset = 0;
    for (const CbGlyph& g : glyphs) {
        FntGlyphHeader h;
        std::vector<u8> pixels(g.width * g.height);
        ASSERT_TRUE(FntRecordDecode(bytes.data(), (u32)bytes.size(), offset, &h, pixels.data(), g.width));
        EXPECT_EQ(h.top, g.top);
        EXPECT_EQ(h.width, g.width);
        EXPECT_EQ(h.height, g.height);
        EXPECT_TRUE(pixels == g.pixels);
        u32 next;
        ASSERT_TRUE(FntRecordWalk(bytes.data(), (u32)bytes.size(), offset, &h, &next, nullptr, nullptr));
        offset = next;
    }
    EXPECT_EQ(offset, bytes.size());
}

}  // namespace
