// The shore's element data: chains read back as written by hand, and every refusal of the
// format, including the values that would reach an assertion or the strip's arithmetic (an
// alpha that is not a number, a height, rate or point that is not finite, a point count whose
// bytes pass the data's end in 64 bits).
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "Tests/Engine/Map/Shore/ShrTestData.h"

namespace {

using ShrTest::Chain;

const MapRect RECT{0, 0, 3072 * 4, 3072 * 4};
const f32 NaN = std::numeric_limits<f32>::quiet_NaN();
const f32 INF = std::numeric_limits<f32>::infinity();

TEST(ShrImportTest, ChainsReadBackAsWritten) {
    Chain open{0, -3.5f, 0.75f, 0.25f, {{10, 20}, {30, -5}, {50, 40}}, 1};
    Chain closed{SHORE_CHAIN_CLOSED, 2, 0, 0, {{100, 100}, {200, 100}, {200, 200}}, 0};
    CShore* shore =
        ShrTest::Import(RECT, ShrTest::Data({open, closed}), ShrTest::Names({u"a.dds", u"surf.dds"}));
    ASSERT_TRUE(shore);
    ASSERT_EQ(2u, shore->chains.size());
    const ShrChain& a = shore->chains[0];
    EXPECT_FALSE(a.closed);
    EXPECT_EQ(-3.5f, a.height);
    EXPECT_EQ(0.75f, a.alpha);
    EXPECT_EQ(0.25f, a.waveRate);
    EXPECT_EQ(u"surf.dds", a.texture);
    ASSERT_EQ(3u, a.points.size());
    EXPECT_EQ(30, a.points[1].x);
    EXPECT_EQ(-5, a.points[1].y);
    EXPECT_EQ((std::vector<f32>{10, -5, 50, 40}), std::vector<f32>(a.box, a.box + 4));
    EXPECT_EQ(0u, a.textureWidth);  // read on first use
    EXPECT_TRUE(shore->chains[1].closed);
    EXPECT_EQ(u"a.dds", shore->chains[1].texture);
    // The first update's camera lies outside the map: (2 x0 - x1, 2 y1 - y0).
    EXPECT_EQ(-RECT.x1, shore->camera[0]);
    EXPECT_EQ(2 * RECT.y1, shore->camera[1]);
    ShrDestroy(shore);

    // No chains at all, and end-tag bytes that lie inside the data.
    ByteWriter w;
    w.Raw(ShrTest::Data({}, 3, false)).U8(255).U32(2).U8(0).U8(0);
    shore = ShrTest::Import(RECT, w.bytes, ShrTest::Names({}));
    ASSERT_TRUE(shore);
    EXPECT_TRUE(shore->chains.empty());
    ShrDestroy(shore);
}

TEST(ShrImportTest, RefusedData) {
    const Chain good{0, 0, 1, 1, {{0, 0}, {10, 0}}, 0};
    auto with = [&](auto change) {
        Chain c = good;
        change(c);
        return ShrTest::Data({good, c});
    };
    const std::string whole = ShrTest::Data({good});
    ByteWriter badMagic;
    badMagic.U32(0x53484F53).Raw(whole.substr(4));
    ByteWriter endPast;  // the end tag counts bytes the data does not hold
    endPast.Raw(ShrTest::Data({good}, 3, false)).U8(255).U32(4).U8(0);
    ByteWriter wrongTag;
    wrongTag.Raw(ShrTest::Data({good}, 3, false)).U8(254).U32(0);
    const struct {
        const char* name;
        std::string data;
    } cases[] = {
        {"magic", badMagic.bytes},
        {"version 2", ShrTest::Data({good}, 2)},
        {"no end tag", ShrTest::Data({good}, 3, false)},
        {"end tag past the data", endPast.bytes},
        {"another tag", wrongTag.bytes},
        {"truncated in a chain", whole.substr(0, 12 + 20 + 4)},
        {"truncated before the texture", whole.substr(0, 12 + 20 + 16 + 2)},
        {"empty", std::string()},
        {"one point", with([](Chain& c) { c.points.resize(1); })},
        {"no point", with([](Chain& c) { c.points.clear(); })},
        {"texture past the names", with([](Chain& c) { c.texture = 1; })},
        {"alpha above 1", with([](Chain& c) { c.alpha = 1.0001f; })},
        {"alpha below 0", with([](Chain& c) { c.alpha = -0.5f; })},
        {"alpha not a number", with([](Chain& c) { c.alpha = NaN; })},
        {"height not finite", with([](Chain& c) { c.height = INF; })},
        {"height not a number", with([](Chain& c) { c.height = NaN; })},
        {"wave rate not finite", with([](Chain& c) { c.rate = -INF; })},
        {"wave rate not a number", with([](Chain& c) { c.rate = NaN; })},
        {"point not a number", with([](Chain& c) { c.points[1].y = NaN; })},
        {"point not finite", with([](Chain& c) { c.points[0].x = INF; })},
        // 2^29 points are 2^32 bytes: wrapped in 32 bits they would be 0 and fit.
        {"point bytes past the end", with([](Chain& c) { c.count = 1u << 29; })},
        {"point count past the end", with([](Chain& c) { c.count = 0xFFFFFFFE; })},
        {"chain count past the end",
         [&] {
             std::string d = whole;
             d[8] = 2;
             return d;
         }()},
    };
    const std::u16string names = ShrTest::Names({u"surf.dds"});
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        CShore* shore =
            ShrImport(RECT, (u32)c.data.size(), c.data.empty() ? nullptr : c.data.data(), names.c_str());
        EXPECT_EQ(nullptr, shore);
        if (shore)
            ShrDestroy(shore);
    }
    // Alpha at both ends of its range is accepted; without names every texture index fails.
    for (f32 alpha : {0.0f, 1.0f}) {
        CShore* shore = ShrTest::Import(RECT, with([&](Chain& c) { c.alpha = alpha; }), names);
        EXPECT_TRUE(shore) << alpha;
        if (shore)
            ShrDestroy(shore);
    }
    EXPECT_EQ(nullptr, ShrImport(RECT, (u32)whole.size(), whole.data(), nullptr));
}

}  // namespace
