/*
 * Checks colour conversion and averaging, the letter test for UTF-16 characters, and a chain of
 * buffer stages. The colour tests go from RGB to HSL and back and compare the result with the
 * start, within a tolerance where rounding matters. The chain test runs small doubling, reversing
 * and failing stages from one table; its calls share an output array and a call counter, so their
 * order matters.
 */
#include <gtest/gtest.h>

#include "Base/Services/Color.h"
#include "Base/Services/StageChain.h"
#include "Base/Services/TextChar.h"

TEST(Color, RgbHslRoundTrip) {
    float h, s, l, r, g, b;
    ColorRgbToHsl(1, 0, 0, &h, &s, &l);
    EXPECT_FLOAT_EQ(h, 0);
    EXPECT_FLOAT_EQ(s, 1);
    EXPECT_FLOAT_EQ(l, 0.5f);
    ColorHslToRgb(h, s, l, &r, &g, &b);
    EXPECT_FLOAT_EQ(r, 1);
    EXPECT_NEAR(g, 0, 1e-6);
    EXPECT_NEAR(b, 0, 1e-6);
    // Grey has no hue or saturation.
    ColorRgbToHsl(0.25f, 0.25f, 0.25f, &h, &s, &l);
    EXPECT_EQ(h, 0);
    EXPECT_EQ(s, 0);
    EXPECT_FLOAT_EQ(l, 0.25f);
    // With zero saturation the hue has no effect: 0.7 still gives a grey equal to the lightness.
    ColorHslToRgb(0.7f, 0, 0.4f, &r, &g, &b);
    EXPECT_EQ(r, 0.4f);
    EXPECT_EQ(g, 0.4f);
    EXPECT_EQ(b, 0.4f);
    // Green and blue maxima, light and dark colours.
    const float colours[][3] = {
        {0, 1, 0}, {0, 0, 1}, {0.2f, 0.6f, 0.4f}, {0.9f, 0.8f, 0.1f}, {0.1f, 0.2f, 0.9f}};
    for (const auto& c : colours) {
        ColorRgbToHsl(c[0], c[1], c[2], &h, &s, &l);
        EXPECT_GE(h, 0);
        EXPECT_LE(h, 1);
        ColorHslToRgb(h, s, l, &r, &g, &b);
        EXPECT_NEAR(r, c[0], 1e-5);
        EXPECT_NEAR(g, c[1], 1e-5);
        EXPECT_NEAR(b, c[2], 1e-5);
    }
    ColorRgbToHsl(0, 1, 0, &h, &s, &l);
    // Hue is a fraction of a full turn, so pure green lies at one third.
    EXPECT_NEAR(h, 1.0f / 3, 1e-5);
}

TEST(Color, AverageFavoursDarkChannels) {
    const u8 triples[] = {255, 0, 100, 255, 255, 101, 0, 255, 103};
    u8 rgb[3];
    ColorAverage(3, triples, rgb);
    // The mean is taken over the distances from 255, so dropping the remainder rounds the colour
    // up: the third channel has 461 / 3 = 153 and gives 102, where a plain 304 / 3 gives 101.
    EXPECT_EQ(rgb[0], 255 - (0 + 0 + 255) / 3);
    EXPECT_EQ(rgb[1], 255 - (255 + 0 + 0) / 3);
    EXPECT_EQ(rgb[2], 255 - (155 + 154 + 152) / 3);  // integer division
    RgbAverage(1, triples, rgb);
    EXPECT_EQ(rgb[0], 255);
    EXPECT_EQ(rgb[1], 0);
}

TEST(TextChar, LetterRanges) {
    for (char16_t yes : {u'A', u'z', (char16_t)0xC0, (char16_t)0x17F, (char16_t)0x391, (char16_t)0x3042,
                         (char16_t)0x30A2, (char16_t)0x4E2D, (char16_t)0xAC00, (char16_t)0xD7A3,
                         (char16_t)0xFF21, (char16_t)0xFF5A, (char16_t)0xF900})
        EXPECT_TRUE(TextIsLetter(yes)) << (int)yes;
    // Several of these lie one step outside a range tested above: 0xBF, 0x180 and 0xD7A4.
    for (char16_t no : {u'0', u' ', u'@', u'[', (char16_t)0xBF, (char16_t)0x180, (char16_t)0x3040,
                        (char16_t)0x30FF, (char16_t)0xD7A4, (char16_t)0xFF40, (char16_t)0xFFFF, (char16_t)0})
        EXPECT_FALSE(TextIsLetter(no)) << (int)no;
}

namespace {

bool Double(u32 bytes, const void* data, void*, TArray<u8>* out) {
    out->Add((const u8*)data, bytes);
    out->Add((const u8*)data, bytes);
    return true;
}
bool Reverse(u32 bytes, const void* data, void* context, TArray<u8>* out) {
    ++*(int*)context;
    // The condition tests i before lowering it, so the unsigned index runs from bytes - 1 to 0 and
    // empty input adds nothing.
    for (u32 i = bytes; i--;)
        out->Add(((const u8*)data)[i]);
    return true;
}
bool Fail(u32, const void*, void*, TArray<u8>* out) {
    // Output written before a failure, which the chain has to discard.
    out->Add('!');
    return false;
}

}  // namespace

TEST(StageChain, RunsStagesAndKeepsTheLastGoodOutput) {
    const BufferStageProc stages[] = {Double, Reverse, Fail, Double, nullptr, Double};
    TArray<u8> out;
    int calls = 0;
    // Stages 0 and 1 run, the end index being exclusive: "ab" becomes "abab", then "baba". The
    // result is the index at which the chain ended.
    EXPECT_EQ(BufferStageChain(2, "ab", 0, 2, stages, &calls, &out), 2u);
    EXPECT_EQ(std::string((const char*)out.Ptr(), out.Count()), "baba");
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(BufferStageChain(2, "ab", 0, 4, stages, &calls, &out), 2u);  // stops at the failure
    EXPECT_EQ(std::string((const char*)out.Ptr(), out.Count()), "baba");
    EXPECT_EQ(BufferStageChain(2, "ab", 3, 6, stages, &calls, &out), 4u);  // stops at the null stage
    EXPECT_EQ(std::string((const char*)out.Ptr(), out.Count()), "abab");
    EXPECT_EQ(BufferStageChain(2, "ab", 2, 3, stages, &calls, &out), 2u);  // nothing good: the input
    EXPECT_EQ(std::string((const char*)out.Ptr(), out.Count()), "ab");
    // The output array may hold the input.
    EXPECT_EQ(BufferStageChain(out.Count(), out.Ptr(), 2, 3, stages, &calls, &out), 2u);
    EXPECT_EQ(std::string((const char*)out.Ptr(), out.Count()), "ab");
}
