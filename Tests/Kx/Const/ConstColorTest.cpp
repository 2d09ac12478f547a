// Colours: guild and team colours, the byte record, hue-scale bytes, the old and new forms of
// item colours and the dye mix, and the hair and skin choices.
#include <gtest/gtest.h>

#include <cmath>

#include "Kx/Const/ConstColorHair.h"
#include "Kx/Const/ConstColorSkin.h"
#include "Kx/Const/ConstItem.h"
#include "Kx/Const/Programmer/ConstColor.h"
#include "Kx/Const/Tool/ConstItemColor.h"
#include "Tests/Kx/Const/ConstTestUtil.h"

namespace {

// Tests colour conversions by comparing each result with written-out component values, or with a
// second computation of the same mix. Most cases fill a five-component ColorAdjust and hand it to
// ExpectAdjust. For the dye mix, RefHsl supplies the colour-space steps, ReferenceMix turns a
// packed value and a material into five bytes, and those bytes pass through
// ConstColorBytesToAdjust before the comparison. Death tests pin the preconditions, and the last
// test walks the hair and skin lists. No state is shared between tests.
constexpr double PI = 3.14159265358979323846;

// The tolerance is absolute, and a tolerance of 0 demands equality. EXPECT_NEAR does not stop the
// test, so one call reports each component that is off.
void ExpectAdjust(const ColorAdjust& got, const double (&want)[5], double tolerance, const char* what) {
    for (u32 i = 0; i < 5; ++i)
        EXPECT_NEAR(got.c[i], want[i], tolerance) << what << " component " << i;
}

TEST(ConstColor, GuildColours) {
    ColorAdjust a;
    // The high nibble is the colour and the low nibble the brightness, so 0x3A is colour 3,
    // brightness 10. Component 0 grows linearly with brightness: -0.1 + 10/15 * 0.8 is about
    // 0.433.
    ConstColorGuildUnpackPacked(0x3A, &a);  // colour 3 at brightness 10
    ExpectAdjust(a, {-0.1 + 10.0 / 15.0 * 0.8, 1.0, 0.96, 1.0, 0.5}, 1e-5, "0x3A");
    ConstColorGuildUnpack({4, 0}, &a);
    ExpectAdjust(a, {-1.0, 1.0, 1.41, 1.0, 0.2}, 1e-6, "4, 0");
    ConstColorGuildUnpack({15, 15}, &a);
    ExpectAdjust(a, {0.6, 1.0, 0.0, 0.0, 1.0}, 1e-6, "15, 15");
    EXPECT_EQ(ConstColorGuildPack({3, 10}), 0x3Au);
    EXPECT_EQ(ConstColorGuildSplit(0xFF).colorId, 15u);
    EXPECT_EQ(ConstColorGuildSplit(0xFF).brightness, 15u);
}

// The patterns are matched against the death output, so they depend on the text of the asserted
// expressions. Renaming a parameter there breaks these tests even when the bound is unchanged.
TEST(ConstColorDeathTest, GuildBounds) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    ColorAdjust a;
    EXPECT_DEATH(ConstColorGuildUnpackPacked(256, &a), "packed < 256");
    EXPECT_DEATH(ConstColorGuildUnpack({16, 0}, &a), "color.colorId < COLOR_COUNT_GUILD");
    EXPECT_DEATH(ConstColorGuildUnpack({0, 16}, &a), "color.brightness < COLOR_COUNT_GUILD_BRIGHTNESS");
    EXPECT_DEATH(ConstColorGuildPack({16, 0}), "colorGuild.colorId < COLOR_COUNT_GUILD");
    // Team ids start at 1. Zero is a broken precondition, unlike ids above 7, which are accepted.
    EXPECT_DEATH(ConstColorGetTeamArgb(0), "colorId");
    EXPECT_DEATH(ConstColorGuildUnpack({0, 0}, nullptr), "result");
}

TEST(ConstColor, TeamColoursReadIdsAboveSevenAsSeven) {
    struct Case {
        u32 id, argb, light, name;
    } cases[] = {{1, 0xFF0000FF, 0xFF99CCFF, 2174}, {2, 0xFFFF0000, 0xFFFF9999, 2175}, {6, 0xFF00FF00, 0xFF99FF99, 2179},
                 {7, 0xFF606060, 0xFFCCCCCC, 2180}, {9, 0xFF606060, 0xFFCCCCCC, 2180}, {255, 0xFF606060, 0xFFCCCCCC, 2180}};
    for (const Case& c : cases) {
        EXPECT_EQ(ConstColorGetTeamArgb(c.id), c.argb) << c.id;
        EXPECT_EQ(ConstColorGetTeamArgbLight(c.id), c.light) << c.id;
        EXPECT_EQ(ConstColorGetTeamName(c.id), c.name) << c.id;
    }
    ExpectAdjust(*ConstColorGetTeamTint(3), {0, 1, 1.05, 1.18, 1.08}, 1e-6, "team 3");
    ExpectAdjust(*ConstColorGetTeamTint(9), {0, 1, 0, 0, 1}, 1e-6, "team 9");
}

TEST(ConstColor, BytesAndHueScale) {
    ColorAdjust a;
    ConstColorBytes neutral = COLOR_BYTES_NEUTRAL;
    ConstColorBytesToAdjust(&neutral, &a);
    ExpectAdjust(a, {0, 1, 0, 1, 1}, 1e-6, "neutral");
    // 255 in each byte shows the scales: byte 0 is centred on 128 and gives 127/255, bytes 1 and 3
    // count 64 as 1.0, byte 2 splits a full turn into 256 steps, and byte 4 counts 128 as 1.0.
    ConstColorBytes top = {{255, 255, 255, 255, 255}};
    ConstColorBytesToAdjust(&top, &a);
    ExpectAdjust(a, {127.0 / 255, 255.0 * 4 / 256, 510 * PI / 256, 255.0 * 4 / 256, 510.0 / 256}, 1e-5, "top");

    struct Case {
        i8 h, a, b;
        double angle, scaleA, scaleB;
    } cases[] = {
        {-1, 0, 0, 99 * 0.06283186, 1.0, 1.0},  // -1 reads as 99
        {0, -100, 100, 0.0, 0.0, 2.0},
        {19, 0, -10, 19 * 0.06283186, 1.0, 0.9},
        {-120, -120, -120, -20 * 0.06283186, -0.2, -0.2},
    };
    // The angle step is a hundredth of a turn. A negative hue gets 100 added once, not a full
    // wrap: -1 becomes 99, but -120 stays negative at -20. The scales are 1 + value/100 without a
    // clamp, so -120 gives -0.2.
    for (const Case& c : cases) {
        float angle, sa, sb;
        ConstColorUnpackHueScale(c.h, c.a, c.b, &angle, &sa, &sb);
        EXPECT_NEAR(angle, c.angle, 1e-5) << (int)c.h;
        EXPECT_NEAR(sa, c.scaleA, 1e-6) << (int)c.a;
        EXPECT_NEAR(sb, c.scaleB, 1e-6) << (int)c.b;
    }
}

// The old form's five fields at both ends of their ranges.
TEST(ConstItemColor, OldFormFields) {
    ColorAdjust a;
    ConstItemColorUnpack(0, 0, 3, &a);
    ExpectAdjust(a, {-0.25, 0.5, 0, 0, 1}, 1e-6, "all fields 0");
    ConstItemColorUnpack(0xFFFF, 0, 3, &a);
    ExpectAdjust(a, {0, 1.25, 6.28319, 2.214, 1.3}, 1e-5, "all fields full");
    // Field 14 of 31 gives 14 * 2.214 / 31, about 0.99987, so the undyed value is close to a scale
    // of 1 but not exactly 1.
    ConstItemColorUnpack(57400, 0, 3, &a);  // the undyed value: fields 3, 2, 0, 14, 0
    ExpectAdjust(a, {0, 1.0, 0, 14 * 2.214 / 31, 1}, 1e-5, "57400");
    // Which value counts as default depends on the form flag: 57400 in the old form, 0 in the new
    // one. Neither is default under the other form, so value and flags must travel together.
    EXPECT_TRUE(ConstItemColorIsDefault(57400, 0));
    EXPECT_FALSE(ConstItemColorIsDefault(0, 0));
    EXPECT_TRUE(ConstItemColorIsDefault(0, ITEM_COLOR_FLAG_NEW_FORM));
    EXPECT_FALSE(ConstItemColorIsDefault(57400, ITEM_COLOR_FLAG_NEW_FORM));
}

// An independent mix in doubles, from the steps of the dye mix.
struct RefHsl {
    // Hue is measured in turns. For h between 0 and 1 the callers pass at most a third beyond
    // either end, so a single wrap is enough.
    static double Channel(double p, double q, double t) {
        if (t < 0)
            t += 1;
        if (t > 1)
            t -= 1;
        if (t < 1.0 / 6)
            return p + (q - p) * 6 * t;
        if (t < 0.5)
            return q;
        if (t < 2.0 / 3)
            return p + (q - p) * (2.0 / 3 - t) * 6;
        return p;
    }
    static void ToRgb(double h, double s, double l, double rgb[3]) {
        if (s == 0) {
            rgb[0] = rgb[1] = rgb[2] = l;
            return;
        }
        // p and q are the lowest and highest channel levels, and their mean is l. With l = 0.25
        // and s = 1, q is 0.5 and p is 0.
        const double q = l < 0.5 ? l * (1 + s) : l + s - l * s;
        const double p = 2 * l - q;
        rgb[0] = Channel(p, q, h + 1.0 / 3);
        rgb[1] = Channel(p, q, h);
        rgb[2] = Channel(p, q, h - 1.0 / 3);
    }
    static void ToHsl(const double rgb[3], double* h, double* s, double* l) {
        const double mx = std::max({rgb[0], rgb[1], rgb[2]}), mn = std::min({rgb[0], rgb[1], rgb[2]});
        *l = (mx + mn) / 2;
        // Greys must leave here: d would be 0 below, and for black or white the saturation divisor
        // would be 0 too.
        if (mx == mn) {
            *h = *s = 0;
            return;
        }
        const double d = mx - mn;
        *s = *l < 0.5 ? d / (mx + mn) : d / (2 - mx - mn);
        double hue;
        // The largest channel picks the sector of the hue circle. With red largest the hue can be
        // negative: (1, 0, 0.5) gives -1/12, which the last line turns into 11/12.
        if (mx == rgb[0])
            hue = (rgb[1] - rgb[2]) / d / 6;
        else if (mx == rgb[1])
            hue = (2 + (rgb[2] - rgb[0]) / d) / 6;
        else
            hue = (4 + (rgb[0] - rgb[1]) / d) / 6;
        *h = hue < 0 ? hue + 1 : hue;
    }
};

double Clamp255(double v) {
    v = std::round(v);
    return v < 0 ? 0 : v > 255 ? 255 : v;
}

// The mixed record's five bytes.
void ReferenceMix(u32 packed, u32 material, double bytes[5]) {
    // Materials above 49 read as material 1, not as 49. The callers' 50 and 1000 exercise this.
    if (material > 49)
        material = 1;
    double sum[3] = {}, sum0 = 0, sum1 = 0;
    u32 n = 0;
    // Nibbles are read from the lowest up, and 0, 14 and 15 are skipped without using one of the
    // four places. 0x76543210 therefore mixes 1, 2, 3 and 4 and ignores 5 to 7. At least one
    // nibble must be usable, since the sums are divided by n.
    for (u32 shift = 0; shift < 32 && n < 4; shift += 4) {
        const u32 id = (packed >> shift) & 0xF;
        if (!id || id >= 14)
            continue;
        const ConstColorBytes* c = ConstItemGetMaterialColor(id, material);
        double rgb[3];
        // Saturation byte 64 is already full, hence the cap. The lightness byte covers only the
        // middle of the range, 0.25 at 0 to 0.75 at 255.
        RefHsl::ToRgb(c->b[2] / 255.0, std::min(c->b[3] / 64.0, 1.0), c->b[4] / 510.0 + 0.25, rgb);
        for (u32 k = 0; k < 3; ++k)
            sum[k] += 255 - Clamp255(rgb[k] * 255);
        sum0 += c->b[0];
        sum1 += c->b[1];
        ++n;
    }
    double avg[3];
    // The mean is taken on complements and floored there, so the channel itself rounds up: 10 and
    // 11 give complements 245 and 244, mean 244.5, floored to 244, result 11.
    for (u32 k = 0; k < 3; ++k)
        avg[k] = std::min(255.0, 255 - std::floor(sum[k] / n)) / 255;
    double h, s, l;
    RefHsl::ToHsl(avg, &h, &s, &l);
    bytes[0] = std::floor(sum0 / n);
    // The sum is kept to eight bits, so it wraps instead of saturating: a mean of 250 becomes 260
    // and is stored as 4.
    bytes[1] = (double)(((u32)(10 + std::floor(sum1 / n))) & 0xFF);
    bytes[2] = Clamp255(h * 255);
    // A tenth is added to the saturation before scaling, so a full 1.0 is stored as 70, above the
    // 64 that counts as full on reading.
    bytes[3] = Clamp255((s + 0.1) * 255 * 0.25);
    // Lightness is stored over the full byte range, not as the inverse of the narrowed reading
    // above: a source byte of 0 reads as 0.25 and comes back as 64.
    bytes[4] = Clamp255(l * 255);
}

TEST(ConstItemColor, MixAgreesWithAnIndependentReference) {
    // One unit of each byte, in the adjustment's terms.
    const double unit[5] = {1.0 / 255, 4.0 / 256, 2 * PI / 256, 4.0 / 256, 2.0 / 256};
    // The values vary the count and place of usable nibbles: 0xFFF2 and 0xEE0D0 leave one colour,
    // 0xD2A5 fills all four places. In 0x1C3 id 1 takes part in the mean although its record is
    // neutral.
    const u32 packs[] = {0x22, 0x23, 0x234, 0x2345, 0xD2A5, 0x9999, 0x1C3, 0x76543210, 0xFFF2, 0xEE0D0, 0xABCD};
    for (u32 packed : packs) {
        for (u32 material : {0u, 1u, 7u, 49u, 50u, 1000u}) {
            ColorAdjust got;
            ConstItemColorMix(packed, material, &got);
            double bytes[5];
            ReferenceMix(packed, material, bytes);
            ConstColorBytes record;
            for (u32 i = 0; i < 5; ++i)
                record.b[i] = (u8)bytes[i];
            // Both sides end in the same byte conversion, so this comparison checks the mix alone.
            // One byte step of difference is allowed for rounding.
            ColorAdjust want;
            ConstColorBytesToAdjust(&record, &want);
            for (u32 i = 0; i < 5; ++i)
                EXPECT_NEAR(got.c[i], want.c[i], unit[i] * 1.001)
                    << std::hex << packed << std::dec << " material " << material << " component " << i;
        }
    }
}

TEST(ConstItemColor, SingleIdsSelfMixesAndUnusableValues) {
    ColorAdjust got, want;
    // A single colour id is the material's record unchanged.
    ConstItemColorMix(2, 5, &got);
    ConstColorBytesToAdjust(ConstItemGetMaterialColor(2, 5), &want);
    for (u32 i = 0; i < 5; ++i)
        EXPECT_FLOAT_EQ(got.c[i], want.c[i]);
    ConstItemColorUnpack(2, ITEM_COLOR_FLAG_NEW_FORM, 5, &got);
    for (u32 i = 0; i < 5; ++i)
        EXPECT_FLOAT_EQ(got.c[i], want.c[i]);
    // A colour mixed with itself keeps its hue and lightness; b1 grows by 10.
    for (u32 id = 2; id < ITEM_COLORS; ++id) {
        const ConstColorBytes* c = ConstItemGetMaterialColor(id, 5);
        // Multiplying by 0x11 puts the id in both nibbles, 5 becoming 0x55, which forces a real
        // mix where the bare id would return the record as it is.
        ConstItemColorMix(id * 0x11, 5, &got);
        ConstColorBytesToAdjust(c, &want);
        EXPECT_NEAR(got.c[0], want.c[0], 1e-6) << id;
        EXPECT_NEAR(got.c[1], (c->b[1] + 10) * 4.0 / 256, 1e-6) << id;
        EXPECT_NEAR(got.c[2], want.c[2], 3 * 2 * PI / 256) << id;
        // It is the lightness of the colour that is kept, not byte 4, so the expected value
        // applies the 0.25 to 0.75 reading first.
        EXPECT_NEAR(got.c[4], (c->b[4] / 510.0 + 0.25) * 255 * 2 / 256, 2 * 2.0 / 256 + 1e-6) << id;
    }
    // No usable nibble: nothing to mix, the neutral adjustment.
    for (u32 packed : {0xE0u, 0xFFu, 0xF00u, 0xEF0Fu, 0xFFFFFFFFu}) {
        ConstItemColorMix(packed, 3, &got);
        ExpectAdjust(got, {0, 1, 0, 1, 1}, 0, "unusable");
    }
    ConstItemColorUnpack(ITEM_COLOR_IDENTITY, ITEM_COLOR_FLAG_NEW_FORM, 3, &got);
    ExpectAdjust(got, {0, 1, 0, 1, 1}, 0, "undyed");
    EXPECT_EQ(ConstItemColorGetDyeId(0), 9u);
    EXPECT_EQ(ConstItemColorGetDyeId(7), 8u);
    EXPECT_EQ(ConstItemColorGetDyeId(8), ITEM_DYE_NONE);
    for (u32 material = 0; material < ITEM_MATERIALS; ++material)
        for (u32 id : {0u, 1u}) {
            const ConstColorBytes* c = ConstItemGetMaterialColor(id, material);
            for (u32 i = 0; i < 5; ++i)
                EXPECT_EQ(c->b[i], COLOR_BYTES_NEUTRAL.b[i]);
        }
}

TEST(ConstItemColorDeathTest, IdentityIsNoMix) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    ColorAdjust a;
    // Callers of the mix must sort out the identity value themselves. ConstItemColorUnpack accepts
    // it and gives the neutral adjustment.
    EXPECT_DEATH(ConstItemColorMix(ITEM_COLOR_IDENTITY, 0, &a), "packed != ITEM_COLOR_IDENTITY");
}

TEST(ConstColorChoice, EveryRunReadsAndSomeRacesHaveNone) {
    u32 choices = 0;
    // The entries are 32-bit values, so their sum needs the wider type.
    u64 sum = 0;
    for (u32 race = 0; race < COLOR_CHOICE_RACES; ++race)
        for (u32 sex = 0; sex < COLOR_CHOICE_SEXES; ++sex)
            for (u32 p = 0; p < COLOR_CHOICE_PROFESSIONS; ++p) {
                u32 count = 0;
                const u32* hair = ConstColorHairGet(race, sex, p, &count);
                for (u32 i = 0; i < count; ++i)
                    sum += hair[i];  // read through: a run past its list is an overflow
                // Add the hair count now, because the skin call reuses the same variable.
                choices += count;
                const u32* skin = ConstColorSkinGet(race, sex, p, &count);
                for (u32 i = 0; i < count; ++i)
                    sum += skin[i];
                choices += count;
            }
    EXPECT_GT(choices, 0u);
    EXPECT_GT(sum, 0u);
    // Starting from 99 shows that the call itself writes the 0 for an empty run.
    u32 count = 99;
    ConstColorHairGet(3, 0, 5, &count);  // the fourth race offers no choices
    EXPECT_EQ(count, 0u);
    EXPECT_LE(ConstColorHairGetFlags(242), 1u);
    EXPECT_LE(ConstColorSkinGetFlags(160), 1u);
}

}  // namespace
