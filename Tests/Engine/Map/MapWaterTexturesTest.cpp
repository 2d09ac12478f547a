// The water's procedural textures at every level against the formulas written out again here,
// and the reflection target's sizes for the screens and qualities the water meets.
#include <gtest/gtest.h>

#include <cmath>

#include "Engine/Map/MapWaterTextures.h"

namespace {

// Level l of a chain whose level 0 is w0 x h0.
u32 Side(u32 side0, u32 level) {
    // A side that has shifted down to 0 stays at 1 while the longer one keeps halving: level 3 of
    // the 256 x 4 chain is 32 x 1.
    const u32 s = side0 >> level;
    return s ? s : 1;
}

TEST(MapWaterTexturesTest, FresnelPerturbationAndSpecular) {
    const MapWaterLevels fresnel = MapWaterFresnelLevels();
    ASSERT_EQ(9u, fresnel.size());  // 256 x 4 down to 1 x 1
    for (u32 l = 0; l < fresnel.size(); ++l) {
        const u32 w = Side(256, l), h = Side(4, l);
        // The size is asserted before any texel is read, so a short level ends the test instead of
        // being indexed past its end.
        ASSERT_EQ(w * h, fresnel[l].size()) << l;
        for (u32 r = 0; r < h; ++r)
            for (u32 c = 0; c < w; ++c) {
                // d runs from 1 to just under 2 and depends on the column alone, so all rows of a
                // level match. Each level is evaluated afresh, not averaged from the one above:
                // the 1 x 1 level has only c = 0 and expects 255.
                const double d = 1 + (double)c / w, d8 = d * d * d * d * d * d * d * d;
                ASSERT_EQ((u32)(255 / d8), fresnel[l][r * w + c]) << l << " " << c;
            }
    }
    EXPECT_EQ(255u, fresnel[0][0]);
    EXPECT_EQ(1u, fresnel[0][255]);  // 255 / (1 + 255/256)^8 = 1.00...

    const MapWaterLevels bump = MapWaterPerturbLevels();
    ASSERT_EQ(9u, bump.size());
    for (u32 l = 0; l < bump.size(); ++l) {
        const u32 s = Side(256, l);
        ASSERT_EQ(2 * s * s, bump[l].size()) << l;
        // The amplitude shrinks by a quarter per level. At level 0 the four waves sum to at most
        // 32 + 32 + 24 + 24 = 112, which fits a signed byte.
        double a = 1;
        for (u32 k = 0; k < l; ++k)
            a *= 0.75;
        // Levels wider than 16 are sampled every 7th row and 5th column; the smaller ones are
        // checked in full.
        for (u32 r = 0; r < s; r += (s > 16 ? 7 : 1))
            for (u32 c = 0; c < s; c += (s > 16 ? 5 : 1)) {
                const double X = (double)c / s - 0.5, Y = (double)r / s - 0.5;
                const double u = 32 * a * std::cos(55 * (X + Y)) + 32 * a * std::cos(80 * (0.85 * Y - X)) +
                                 24 * a * std::cos(140 * (X + Y)) + 24 * a * std::cos(150 * (0.85 * X - Y));
                const double v = 32 * a * std::sin(55 * (X + Y)) + 32 * a * std::sin(80 * (0.85 * Y - X)) +
                                 24 * a * std::sin(140 * (X + Y)) + 24 * a * std::sin(150 * (0.85 * X - Y));
                const u8* t = &bump[l][2 * (r * s + c)];
                // The bytes hold signed values, so they pass through i8 before widening: 0xFF must
                // compare as -1, not 255.
                ASSERT_EQ((i32)std::round(u), (i32)(i8)t[0]) << l << " " << c << " " << r;
                ASSERT_EQ((i32)std::round(v), (i32)(i8)t[1]) << l << " " << c << " " << r;
            }
    }

    const MapWaterLevels specular = MapWaterSpecularLevels();
    ASSERT_EQ(9u, specular.size());
    for (u32 l = 0; l < specular.size(); ++l) {
        const u32 s = Side(256, l);
        ASSERT_EQ(s * s, specular[l].size()) << l;
        for (u32 r = 0; r < s; ++r)
            for (u32 c = 0; c < s; ++c) {
                const double X = (double)c / s - 0.5, Y = (double)r / s - 0.5;
                // At a corner this is 1 - 0.7071 / 0.6, about -0.18; the even power turns it into
                // a tiny positive number that truncates to 0. The 1 x 1 level samples that corner,
                // so it expects 0.
                double v = 1 - std::hypot(X, Y) / 0.6;
                v = std::pow(v, 8) * 255;
                const u32 expected = v < 0 ? 0 : v > 255 ? 255 : (u32)v;
                ASSERT_EQ(expected, specular[l][r * s + c]) << l << " " << c << " " << r;
            }
    }
    EXPECT_EQ(255u, specular[0][128 * 256 + 128]);  // the centre
    EXPECT_EQ(0u, specular[0][0]);                  // beyond the highlight's radius
}

TEST(MapWaterTexturesTest, ReflectionSizes) {
    // Expected sides are powers of two, or both 0 when a screen side is too small. Where a screen
    // is listed at both qualities, quality 0 gives half of each side.
    const struct {
        u32 w, h, quality, tw, th;
    } cases[] = {
        {1024, 768, 0, 512, 256},   {1024, 768, 1, 1024, 512}, {1920, 1080, 0, 512, 256},
        {1920, 1080, 1, 1024, 512}, {800, 600, 0, 256, 256},   {800, 600, 1, 512, 512},
        {640, 2000, 1, 512, 512},   {4096, 16, 1, 128, 16},    {1, 768, 1, 0, 0},
        {1024, 0, 0, 0, 0},         {2, 2, 1, 2, 2},           {2, 2, 0, 1, 1},
        {3, 1000, 0, 1, 1},
    };
    for (const auto& c : cases) {
        // No case expects 99, so an output left unwritten fails even in the rows that want 0.
        u32 w = 99, h = 99;
        MapWaterReflectionSize(c.w, c.h, c.quality, &w, &h);
        EXPECT_EQ(c.tw, w) << c.w << " x " << c.h << " q" << c.quality;
        EXPECT_EQ(c.th, h) << c.w << " x " << c.h << " q" << c.quality;
    }
}

}  // namespace
