// The frame's blend on scripted sets of regional environments: the global alone where nothing is
// around the target, two overlapping environments in proportion, the weight at a circle's rim
// and on a polygon's ramp, inactive tags, equal radii, and random sets against a transcription
// of the blend in double precision.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <map>
#include <random>
#include <cstring>
#include <vector>

#include "Engine/Map/Environment/EnvInt.h"
#include "Engine/Services/GridWalker.h"
#include "Tests/Support/EnvFixture.h"

namespace {

using BlendSet = EnvTest::Built;

// Copies the pairs out and sorts them by index, then by weight, so a comparison doesn't depend on
// the order in which the blend or a layer stored them.
std::vector<std::pair<i32, f32>> Pairs(const TArray<EnvPair>& pairs) {
    std::vector<std::pair<i32, f32>> out;
    for (const EnvPair& p : pairs)
        out.push_back({p.index, p.weight});
    std::sort(out.begin(), out.end());
    return out;
}

// Only the pairs under test are sorted, so the expected list must be written in ascending index
// order, with the global's -1 first. The size check returns from this helper before the loop can
// read past the shorter list; the calling test still goes on.
void ExpectPairs(const std::vector<std::pair<i32, f32>>& expected, const TArray<EnvPair>& pairs) {
    const auto got = Pairs(pairs);
    ASSERT_EQ(expected.size(), got.size());
    for (size_t i = 0; i < got.size(); ++i) {
        EXPECT_EQ(expected[i].first, got[i].first);
        EXPECT_NEAR(expected[i].second, got[i].second, 1e-6);
    }
}

TEST(EnvBlendTest, NothingAroundTheTargetIsTheGlobal) {
    BlendSet set;
    // About 7071 from the target with an outer radius of 400, so it must not count. Its hazeNear
    // of 1, and the 2 of the next one, differ from the expected 5000, so a leak from either would
    // show.
    set.Circle(5000, 5000, 100, 400, ENV_GROUPS_ALL & ~0x10u)->values.hazeNear = 1;
    set.Circle(-5000, 5000, 0, 400, ENV_GROUP_HAZE)->values.hazeNear = 2;
    ASSERT_TRUE(set.Place());
    set.Global().hazeFar = 20000;  // after the set-up: the blend reads the global each frame
    const EnvValues& v = set.Update(0, 0);
    EXPECT_FLOAT_EQ(5000, v.hazeNear);
    EXPECT_FLOAT_EQ(20000, v.hazeFar);
    EXPECT_EQ(0, std::memcmp(v.waterAbsorptionColor, set.Global().waterAbsorptionColor, 4));
    // Index -1 stands for the global. With no weight given by a region, it takes the whole share
    // of 1.
    ExpectPairs({{-1, 1}}, set.env->cloud.pairs);
    ExpectPairs({{-1, 1}}, set.env->sky.pairs);
}

// Weights 1.0 and 0.5 at the target: 2:1, no share for the global, pairs divided by 1.5.
TEST(EnvBlendTest, OverlappingEnvironmentsInProportion) {
    BlendSet set;
    // The target at (500, 0) lies inside the inner radius of 1000, so this one has the full weight
    // 1. It is made first and so has index 0 in the pairs below.
    EnvEntry* full = set.Circle(0, 0, 1000, 2000, ENV_GROUP_HAZE | ENV_GROUP_SKY | ENV_GROUP_LIGHT);
    full->values.hazeNear = 1000;
    // Zero leaves only the global's 0x80 in the sum: (1 * 0 + 0.5 * 128) / 1.5 = 42.67. The 43
    // expected below therefore needs the byte rounded, not cut off.
    full->values.light.sunColor[0] = 0;
    // 500 from its centre: (700^2 - 500^2) / (700^2 - 100^2) = 0.5.
    EnvEntry* half = set.Circle(1000, 0, 100, 700, ENV_GROUP_HAZE | ENV_GROUP_CLOUDS);
    half->values.hazeNear = 4000;
    half->values.opacity = 0.25f;
    ASSERT_TRUE(set.Place());
    const EnvValues& v = set.Update(500, 0);
    // (1 * 1000 + 0.5 * 4000) / 1.5 = 2000. The weights already sum to more than 1, so the
    // global's 5000 has no part in it.
    EXPECT_FLOAT_EQ(2000, v.hazeNear);
    // The light only the first overrides: the second adds the global's blue 0x80 at 0.5.
    EXPECT_EQ(43, v.light.sunColor[0]);
    EXPECT_FLOAT_EQ(0.25f, v.opacity);  // the cloud plane is the best cloud source's
    // A region that doesn't override the sky still counts: its 0.5 goes to the global's pair. The
    // clouds below are the mirror case, where the region of weight 1 passes its share to the
    // global.
    ExpectPairs({{-1, 0.5f / 1.5f}, {0, 1 / 1.5f}}, set.env->sky.pairs);
    ExpectPairs({{-1, 1 / 1.5f}, {1, 0.5f / 1.5f}}, set.env->cloud.pairs);
}

TEST(EnvBlendTest, RimWeightAndEqualRadii) {
    BlendSet set;
    // The target at (1000, 0) gives a squared distance equal to the squared outer radius, which is
    // the last distance that still counts.
    EnvEntry* rim = set.Circle(0, 0, 100, 1000, ENV_GROUP_CLOUDS | ENV_GROUP_HAZE);
    rim->values.altitude = 999;
    rim->values.hazeNear = 1;
    EnvEntry* flat = set.Circle(5000, 0, 500, 500, ENV_GROUP_HAZE);
    flat->values.hazeNear = 7;
    ASSERT_TRUE(set.Place());
    // Exactly at the outer radius: weight 0, yet a pair and the best cloud source.
    const EnvValues& v = set.Update(1000, 0);
    EXPECT_FLOAT_EQ(999, v.altitude);
    // The haze is blended by weight, so at weight 0 it stays the global's, while the altitude
    // above is taken whole from the best source even at that weight.
    EXPECT_FLOAT_EQ(5000, v.hazeNear);
    ExpectPairs({{-1, 1}, {0, 0}}, set.env->cloud.pairs);
    // Equal radii: full inside, nothing at the radius, out of it beyond.
    EXPECT_FLOAT_EQ(7, set.Update(5000 + 499, 0).hazeNear);
    // The ramp's (outer^2 - d^2) / (outer^2 - inner^2) would be 0 / 0 here, so the exact 5000 also
    // shows that no NaN gets into the sums.
    EXPECT_FLOAT_EQ(5000, set.Update(5000 + 500, 0).hazeNear);
    ExpectPairs({{-1, 1}}, set.env->cloud.pairs);  // the second overrides no cloud: its pair is the global's
    EXPECT_FLOAT_EQ(5000, set.Update(5000 + 501, 0).hazeNear);
}

TEST(EnvBlendTest, PolygonRampsAndInactiveTags) {
    BlendSet set;
    // For a polygon the inner radius is the width of the ramp inward from the edges. The centre
    // and the outer radius given here are replaced below by those of the bounding circle.
    EnvEntry* square = set.Circle(0, 0, 200, 0, ENV_GROUP_HAZE);
    square->polygon = {{0, 0}, {1000, 0}, {1000, 1000}, {0, 1000}};
    MathVec2 centre;
    // The result goes straight into outerRadiusSq, so it is a squared radius; the centre comes
    // back through the last argument.
    square->values.outerRadiusSq = PolygonBoundingCircle(square->polygon.data(), 4, &centre);
    square->values.x = centre.x, square->values.y = centre.y;
    square->values.hazeNear = 1000;
    // The last case puts the target exactly on this centre, where an active region would have
    // weight 1 and give 1 in place of 5000.
    EnvEntry* hidden = set.Circle(-3000, 0, 500, 1000, ENV_GROUP_HAZE);
    hidden->values.hazeNear = 1;
    EnvTag tag{9, 1, ENV_TAG_INACTIVE};
    hidden->tag = &tag;
    ASSERT_TRUE(set.Place());
    struct Case {
        f32 x, y, near;
    };
    // 100 from the nearest edge: 100^2 / 200^2 = 0.25, with 0.75 of the global's 5000.
    const Case cases[] = {{100, 500, 0.25f * 1000 + 0.75f * 5000},
                          {500, 500, 1000},
                          {1100, 500, 5000},
                          {-3000, 0, 5000}};
    // The point (1100, 500) is 600 from the square's centre, within the half diagonal of about
    // 707. The bounding circle alone would let it in; the polygon's own outline has to keep it
    // out.
    for (const Case& c : cases)
        EXPECT_FLOAT_EQ(c.near, set.Update(c.x, c.y).hazeNear) << c.x << ", " << c.y;
    // With no ramp the inside has full weight up to the edge. With the width of 200, a point 5
    // from the edges would weigh only 25 / 40000. The change is made after Place, so Update has to
    // read the radius anew.
    square->values.innerRadiusSq = 0;
    EXPECT_FLOAT_EQ(1000, set.Update(5, 5).hazeNear);
    // Locals are destroyed in reverse order, so the tag goes before the set. Clearing the pointer
    // keeps the entry from holding a dangling one while the set is torn down.
    hidden->tag = nullptr;
}

// ---- Random sets against steps 3 to 8 in double ----------------------------------------------

struct BlendField {
    // The group decides the source of the value: a region whose flags lack it contributes the
    // global's value instead of its own.
    u32 group;
    std::function<f64(const EnvValues&)> get;
    bool byte;
};

// Lists the values that are averaged by weight. Opacity, altitude and the water's level, technique
// and flags are left out because they are taken whole from one source, and are checked separately
// at the end of the random test.
std::vector<BlendField> BlendFields() {
    std::vector<BlendField> f;
    auto add = [&f](u32 group, std::function<f64(const EnvValues&)> get, bool byte = false) {
        f.push_back({group, std::move(get), byte});
    };
    add(ENV_GROUP_POSTPROC, [](const EnvValues& v) { return v.bloom; });
    add(ENV_GROUP_POSTPROC, [](const EnvValues& v) { return v.tintLevel; });
    add(ENV_GROUP_POSTPROC, [](const EnvValues& v) { return v.tintAmount; });
    add(ENV_GROUP_HAZE, [](const EnvValues& v) { return v.hazeNear; });
    add(ENV_GROUP_HAZE, [](const EnvValues& v) { return v.hazeFar; });
    add(ENV_GROUP_HAZE, [](const EnvValues& v) { return v.hazeRangeA; });
    add(ENV_GROUP_HAZE, [](const EnvValues& v) { return v.hazeRangeB; });
    add(ENV_GROUP_LIGHT, [](const EnvValues& v) { return v.light.ambientIntensity; });
    add(ENV_GROUP_LIGHT, [](const EnvValues& v) { return v.light.sunIntensity; });
    add(ENV_GROUP_WIND, [](const EnvValues& v) { return v.windYaw; });
    add(ENV_GROUP_WIND, [](const EnvValues& v) { return v.windPitch; });
    add(ENV_GROUP_WIND, [](const EnvValues& v) { return v.windGust; });
    add(ENV_GROUP_WIND, [](const EnvValues& v) { return v.windSpeed; });
    add(ENV_GROUP_SKY, [](const EnvValues& v) { return v.cloud2DomeScale; });
    add(ENV_GROUP_SKY, [](const EnvValues& v) { return v.skyHazeBias; });
    add(ENV_GROUP_SKY, [](const EnvValues& v) { return v.skyHazeDistance; });
    add(ENV_GROUP_SKY, [](const EnvValues& v) { return v.cloudScroll1; });
    add(ENV_GROUP_SKY, [](const EnvValues& v) { return v.cloudScroll2; });
    add(ENV_GROUP_SKY, [](const EnvValues& v) { return v.sunSize; });
    // The index is captured by value because the getters outlive this loop.
    for (u32 i = 0; i < ENV_WATER_PARAMS; ++i)
        add(ENV_GROUP_WATER, [i](const EnvValues& v) { return v.water[i]; });
    for (u32 i = 0; i < 3; ++i) {
        add(ENV_GROUP_POSTPROC, [i](const EnvValues& v) { return v.tintColor[i]; }, true);
        add(ENV_GROUP_HAZE, [i](const EnvValues& v) { return v.hazeColor[i]; }, true);
        add(ENV_GROUP_LIGHT, [i](const EnvValues& v) { return v.light.ambientColor[i]; }, true);
        add(ENV_GROUP_LIGHT, [i](const EnvValues& v) { return v.light.sunColor[i]; }, true);
    }
    for (u32 i = 0; i < 4; ++i) {
        add(ENV_GROUP_WATER, [i](const EnvValues& v) { return v.waterAbsorptionColor[i]; }, true);
        add(ENV_GROUP_WATER, [i](const EnvValues& v) { return v.waterPatternColor[i]; }, true);
    }
    return f;
}

// Leaves the flags, the position and the radii alone, so it can run after Circle without undoing
// the region's shape.
void RandomValues(std::mt19937* gen, EnvValues* v) {
    std::uniform_real_distribution<f32> unit(0, 1), big(-20000, 20000);
    std::uniform_int_distribution<u32> byte(0, 255);
    v->opacity = unit(*gen), v->altitude = big(*gen);
    v->bloom = unit(*gen), v->tintLevel = unit(*gen), v->tintAmount = unit(*gen);
    v->hazeNear = big(*gen), v->hazeFar = big(*gen), v->hazeRangeA = big(*gen), v->hazeRangeB = big(*gen);
    v->light.ambientIntensity = unit(*gen), v->light.sunIntensity = unit(*gen);
    v->windYaw = unit(*gen) * 6, v->windPitch = unit(*gen) - 0.5f, v->windGust = unit(*gen);
    v->windSpeed = unit(*gen) * 900;
    v->cloud2DomeScale = unit(*gen), v->skyHazeBias = unit(*gen), v->skyHazeDistance = unit(*gen);
    v->cloudScroll1 = unit(*gen) * 2 - 1, v->cloudScroll2 = unit(*gen) * 2 - 1, v->sunSize = unit(*gen);
    v->waterTechnique = byte(*gen) & 3, v->waterFlags = byte(*gen) & 7, v->waterLevel = big(*gen);
    for (f32& w : v->water)
        w = big(*gen) / 1000;
    for (u8* bytes : {v->tintColor, v->hazeColor, v->light.ambientColor, v->light.sunColor})
        for (u32 i = 0; i < 3; ++i)
            bytes[i] = (u8)byte(*gen);
    for (u8* bytes : {v->waterAbsorptionColor, v->waterPatternColor})
        for (u32 i = 0; i < 4; ++i)
            bytes[i] = (u8)byte(*gen);
}

// Counts is inclusive at the rim, where the weight is 0. Beyond it the formula turns negative, so
// a caller must look at counts before using the result. With inner 0, outer 1000 and a distance of
// 600, the weight is (1000000 - 360000) / 1000000 = 0.64.
f64 RefWeight(const EnvValues& v, f64 x, f64 y, bool* counts) {
    const f64 dx = x - v.x, dy = y - v.y, d = dx * dx + dy * dy;
    *counts = d <= v.outerRadiusSq;
    if (d < v.innerRadiusSq)
        return 1;
    return ((f64)v.outerRadiusSq - d) / ((f64)v.outerRadiusSq - v.innerRadiusSq);
}

TEST(EnvBlendTest, RandomSetsMatchADoubleTranscription) {
    const std::vector<BlendField> fields = BlendFields();
    const u32 groups[] = {ENV_GROUP_CLOUDS, ENV_GROUP_POSTPROC, ENV_GROUP_HAZE, ENV_GROUP_LIGHT,
                          ENV_GROUP_SKY,    ENV_GROUP_WATER,    ENV_GROUP_WIND};
    std::mt19937 gen(95);
    for (u32 round = 0; round < 200; ++round) {
        SCOPED_TRACE(round);
        BlendSet set;
        RandomValues(&gen, &set.Global());
        std::uniform_int_distribution<u32> count(1, 50), bit(0, 1);
        std::uniform_real_distribution<f32> place(-3000, 3000), radius(300, 4000), share(0, 0.9f);
        const u32 n = count(gen);
        for (u32 i = 0; i < n; ++i) {
            u32 flags = 0;
            for (u32 g : groups)
                flags |= bit(gen) ? g : 0;
            const f32 outer = radius(gen);
            // About half the regions have an inner radius of 0 and ramp from the centre. The
            // others stay at or below 0.9 of the outer radius, so the ramp's divisor is never
            // zero.
            EnvEntry* e = set.Circle(place(gen), place(gen), bit(gen) ? outer * share(gen) : 0, outer, flags);
            RandomValues(&gen, &e->values);
        }
        ASSERT_TRUE(set.Place());
        // The target stays within 1000 of the origin while the centres spread over 3000, so that
        // several regions tend to overlap at it.
        const f32 x = place(gen) / 3, y = place(gen) / 3;
        const EnvValues& got = set.Update(x, y);

        // The transcription.
        const EnvValues& g = set.Global();
        f64 total = 0;
        // The magnitudes sum the absolute terms to scale the tolerance. Terms of 20000 and -20000
        // may cancel to nearly 0 and still leave a rounding error in proportion to 20000.
        std::vector<f64> sums(fields.size(), 0), magnitudes(fields.size(), 0);
        std::map<i32, f64> cloudPairs, skyPairs;
        std::vector<std::pair<f64, const EnvValues*>> candidates[3];  // clouds, sky, water
        for (const auto& entry : set.env->regional) {
            bool counts;
            const f64 w = RefWeight(entry->values, x, y, &counts);
            if (!counts)
                continue;
            const EnvValues& e = entry->values;
            total += w;
            for (size_t k = 0; k < fields.size(); ++k) {
                // A region that doesn't override the group adds the global's value at its own
                // weight rather than being skipped, so one total serves as the divisor for every
                // field.
                const f64 value = fields[k].get((e.flags & fields[k].group) ? e : g);
                sums[k] += w * value;
                magnitudes[k] += w * std::fabs(value);
            }
            // Regions without the group add up in the single entry -1. One region can have its own
            // cloud pair and still give its sky weight to the global.
            cloudPairs[(e.flags & ENV_GROUP_CLOUDS) ? entry->index : -1] += w;
            skyPairs[(e.flags & ENV_GROUP_SKY) ? entry->index : -1] += w;
            // The order must match that of the candidates, because isBest is called with the same
            // positions.
            const u32 best[3] = {ENV_GROUP_CLOUDS, ENV_GROUP_SKY, ENV_GROUP_WATER};
            for (u32 b = 0; b < 3; ++b)
                if (e.flags & best[b])
                    candidates[b].push_back({w, &e});
        }
        // From a total of 1 up, the shares are divided by it; below that, the global takes the
        // rest. A total of 0.6 adds 0.4 to entry -1, which is created at 0 if no region made it.
        for (auto* pairs : {&cloudPairs, &skyPairs}) {
            if (total >= 1)
                for (auto& p : *pairs)
                    p.second /= total;
            else
                (*pairs)[-1] += 1 - total;
        }
        // A copy, raised to 1 once the global has filled the gap, so that the division below
        // changes nothing in that case.
        f64 weight = total;
        if (weight < 1) {
            for (size_t k = 0; k < fields.size(); ++k) {
                sums[k] += (1 - weight) * fields[k].get(g);
                magnitudes[k] += (1 - weight) * std::fabs(fields[k].get(g));
            }
            weight = 1;
        }
        for (size_t k = 0; k < fields.size(); ++k) {
            const f64 expected = sums[k] / weight;
            // A byte is compared within 1 because the expected value keeps its fraction while the
            // result is a whole number.
            if (fields[k].byte)
                EXPECT_NEAR(expected, fields[k].get(got), 1.0) << k;
            else
                // Within 1e-5 of the size of the terms summed (the blend sums in single precision).
                EXPECT_NEAR(expected, fields[k].get(got), 1e-5 * std::max(1.0, magnitudes[k] / weight)) << k;
        }
        // The cloud plane's and the sky's pairs as they selected them: the two heaviest (equal
        // weights by index), divided by their sum when more were given.
        auto expectSelected = [](const std::map<i32, f64>& given, const TArray<EnvPair>& selected) {
            // Weights are stored negated, so an ascending sort puts the heaviest first and, among
            // equals, the lower index first.
            std::vector<std::pair<f64, i32>> byWeight;
            for (const auto& [index, w] : given)
                byWeight.push_back({-w, index});
            std::sort(byWeight.begin(), byWeight.end());
            const size_t kept = std::min<size_t>(2, byWeight.size());
            // One or two pairs already sum to 1 and stay as they are. With 0.5, 0.3 and 0.2, the
            // first two are kept and become 0.5 / 0.8 = 0.625 and 0.375.
            const f64 sum = byWeight.size() > 2 ? -(byWeight[0].first + byWeight[1].first) : 1;
            ASSERT_EQ(kept, selected.Count());
            for (u32 i = 0; i < kept; ++i) {
                EXPECT_NEAR(-byWeight[i].first / sum, selected[i].weight, 1e-5);
                // Equal weights in float may order either way.
                if (i + 1 < byWeight.size() && std::fabs(byWeight[i].first - byWeight[i + 1].first) > 1e-6) {
                    EXPECT_EQ(byWeight[i].second, selected[i].index);
                }
            }
        };
        expectSelected(cloudPairs, set.env->cloud.pairs);
        expectSelected(skyPairs, set.env->sky.pairs);
        // The best sources: one of the largest weights among those overriding the group.
        auto isBest = [&](u32 b, std::function<bool(const EnvValues&)> same) {
            // When no region in reach overrides the group, the values must be the global's own.
            if (candidates[b].empty())
                return same(g);
            // Starts below any weight that counts, so a region exactly at its rim, with weight 0,
            // can still be the best.
            f64 most = -1;
            for (const auto& c : candidates[b])
                most = std::max(most, c.first);
            // Several regions can share the top weight, such as 1 inside more than one inner
            // radius, and any of them is accepted.
            for (const auto& c : candidates[b])
                if (c.first == most && same(*c.second))
                    return true;
            return false;
        };
        // Both values are matched against the same source, so an opacity from one region with the
        // altitude of another fails. Exact equality works because they are copied, not averaged.
        EXPECT_TRUE(isBest(0, [&](const EnvValues& s) { return s.opacity == got.opacity && s.altitude == got.altitude; }));
        EXPECT_TRUE(isBest(2, [&](const EnvValues& s) {
            return s.waterLevel == got.waterLevel && s.waterTechnique == got.waterTechnique &&
                   s.waterFlags == got.waterFlags;
        }));
    }
}

}  // namespace
