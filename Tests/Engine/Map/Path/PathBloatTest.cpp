// The path element's bloat over a flat terrain: Stripped bytes written by hand, walls and a
// platform layer handed in as the props' pathing points, the element loaded and queried; the
// checksum flag; and the map data the bloat refuses with a log line.
#include <cmath>

#include "Engine/Map/Collision/Coll.h"
#include "Engine/Map/Terrain/Terrain.h"
#include "Tests/Engine/Map/MapTestSupport.h"
#include "Tests/Engine/Map/Path/PathBuildTestSupport.h"

using namespace PathTest;
using namespace IPath;

namespace {

constexpr MapRect RECT = {0, 0, 6144, 6144};

// The Stripped element: signature, version 12, sequence 3, start points (tag 7), the stored
// checksum (tag 14) and the end, each tag a byte without a length.
std::string Stripped(const std::vector<std::pair<f32, f32>>& starts, u32 checksum = 0) {
    std::string s;
    auto u32le = [&](u32 v) { s.append((const char*)&v, 4); };
    u32le(0xEEFE704C);
    s.push_back(12);
    u32le(3);
    s.push_back(7);
    const u16 n = (u16)starts.size();
    s.append((const char*)&n, 2);
    for (auto [x, y] : starts) {
        s.append((const char*)&x, 4);
        s.append((const char*)&y, 4);
    }
    s.push_back(14);
    u32le(checksum);
    s.push_back(0);
    s.push_back((char)255);
    return s;
}

struct Flat {
    CTerrain* terrain = TrnCreateDefault({RECT.x0, RECT.y0, RECT.x1, RECT.y1}, 0);
    ~Flat() { TrnDestroy(terrain); }
};

struct Bloated {
    bool ok = false;
    std::string bytes;
};

Bloated Bloat(const std::string& stripped, const PathBloatSources* sources = nullptr, u32 flags = 0) {
    Flat flat;
    TArray<u8> out;
    Bloated b;
    b.ok = PathBloat(flags >> 24, RECT, flags, (u32)stripped.size(), stripped.data(), flat.terrain, nullptr, sources,
                     nullptr, &out);
    b.bytes.assign((const char*)out.Ptr(), out.Count());
    return b;
}

CollPathPoint Pt(f32 x, f32 y, u32 layer, u32 flags = 0, u16 portal = 0, u16 target = 0) {
    return {x, y, 0, layer, flags, portal, target};
}

TEST(PathBloatTest, ARouteFromTheGroundOntoThePlatformCrossesItsPortal) {
    // The platform's footprint is walled off on the ground but for its left side, a portal to
    // layer 1; the platform (layer 1, prop 5) has the same outline, its left side the portal
    // back, and a seed.
    const u32 portal = 0x04 | 0x08 | 0x10;
    const CollPathPoint points[] = {
        Pt(2000, 2000, 0), Pt(3000, 2000, 0), Pt(3000, 3000, 0), Pt(2000, 3000, 0, portal, 7, 1), Pt(2000, 2000, 0, 0x02),
        Pt(2000, 2000, 1), Pt(3000, 2000, 1), Pt(3000, 3000, 1), Pt(2000, 3000, 1, portal, 7, 0), Pt(2000, 2000, 1, 0x02),
        Pt(2500, 2500, 1, 0x01),
    };
    const f32 portalPoints[] = {2000, 3000, 2000, 2000};
    const u16 props[] = {0, 5};
    PathBloatSources sources;
    sources.propPoints = points;
    sources.propPointCount = (u32)std::size(points);
    sources.propPortalPoints = portalPoints;
    sources.propPortalPointCount = 2;
    sources.propLayers = props;
    sources.propLayerCount = 2;
    const Bloated b = Bloat(Stripped({{1000, 2500}}), &sources);
    ASSERT_TRUE(b.ok);
    Loaded loaded(b.bytes, &RECT);
    ASSERT_TRUE(loaded.path);
    ASSERT_EQ(2u, PathGetLayerCount(loaded.path));
    EXPECT_EQ(1u, PathGetMapByProp(loaded.path, 5, 0));
    // The footprint is no ground.
    EXPECT_FALSE(FindTrapezoid(loaded.path, 2500, 2500, 0));
    MapPoint route[64];
    u32 count = 0;
    PathFindRoute(loaded.path, {1000, 2500, 0, nullptr}, {2500, 2500, 1, nullptr}, 1e7f, 64, &count, route);
    ASSERT_GE(count, 1u);
    EXPECT_EQ(1u, route[count - 1].plane);
    EXPECT_FLOAT_EQ(2500, route[count - 1].x);
    bool crossed = false;
    for (u32 i = 0; i < count; ++i)
        crossed |= std::fabs(route[i].x - 2000) < 1;
    EXPECT_TRUE(crossed);
    // A disabled platform is not entered.
    PathDisableMap(loaded.path, 1);
    PathFindRoute(loaded.path, {1000, 2500, 0, nullptr}, {2500, 2500, 1, nullptr}, 1e7f, 64, &count, route);
    EXPECT_TRUE(count == 0 || route[count - 1].plane == 0);
}

TEST(PathBloatTest, TheChecksumFlagComparesTheStoredSum) {
    const Bloated first = Bloat(Stripped({{1000, 1000}}, 0));
    ASSERT_TRUE(first.ok);
    // The sum: the CRCs of the layers' and the obstacles' sub-section bodies, folded by XOR.
    size_t at = 0;
    u32 length = 0, sum = 0;
    for (u32 tag : {8u, 13u}) {
        ASSERT_TRUE(FindSection(first.bytes, -1, tag, &at, &length));
        sum ^= CrcCompute(0, first.bytes.data() + at, length);
    }
    ASSERT_TRUE(FindSection(first.bytes, -1, 14, &at, &length));
    ASSERT_EQ(5u, length);
    EXPECT_EQ(sum != 0 ? 1 : 0, first.bytes[at + 4]);
    const Bloated matching = Bloat(Stripped({{1000, 1000}}, sum));
    ASSERT_TRUE(matching.ok);
    ASSERT_TRUE(FindSection(matching.bytes, -1, 14, &at, &length));
    EXPECT_EQ(0, matching.bytes[at + 4]);
    Loaded current(matching.bytes, &RECT);
    ASSERT_TRUE(current.path);
    EXPECT_TRUE(PathIsCurrent(current.path));
    const Bloated other = Bloat(Stripped({{1000, 1000}}, sum ^ 1));
    Loaded changed(other.bytes, &RECT);
    ASSERT_TRUE(changed.path);
    EXPECT_FALSE(PathIsCurrent(changed.path));
    // Two bloats, the same bytes; the start points go through, seeds on the 4-unit grid.
    EXPECT_EQ(matching.bytes, Bloat(Stripped({{1000, 1000}}, sum)).bytes);
}

TEST(PathBloatTest, RefusedDataFailsWithALogLine) {
    const CollPathPoint degenerate[] = {Pt(100, 100, 1), Pt(100, 100, 1), Pt(100, 100, 1, 0x02),
                                        Pt(4000, 4000, 2), Pt(4500, 4000, 2), Pt(4500, 4500, 2), Pt(4000, 4000, 2, 0x02),
                                        Pt(4300, 4100, 2, 0x01)};
    const u16 threeProps[] = {0, 1, 2};
    PathBloatSources skipped;
    skipped.propPoints = degenerate;
    skipped.propPointCount = (u32)std::size(degenerate);
    skipped.propLayers = threeProps;
    skipped.propLayerCount = 3;
    PathBloatSources fewer;
    fewer.propLayers = threeProps;
    fewer.propLayerCount = 3;
    std::string badSignature = Stripped({{1000, 1000}});
    badSignature[0] ^= 1;
    std::string badOrder = Stripped({{1000, 1000}});
    badOrder[9] = 14;
    struct Case {
        const char* name;
        std::string stripped;
        const PathBloatSources* sources;
        const char16_t* line;  // null: refused without a line of its own
    };
    const Case cases[] = {
        {"a start at x = 131071", Stripped({{131071, 1000}}), nullptr, u"outside the pathing range"},
        {"a start at y = -131071", Stripped({{1000, -131071}}), nullptr, u"outside the pathing range"},
        {"a start off the terrain", Stripped({{7000, 1000}}), nullptr, u"lies outside the terrain"},
        {"a prop layer of degenerate segments before the last", Stripped({{1000, 1000}}), &skipped,
         u"This map has 3 pathable props but only 1 pathing maps were built."},
        {"fewer layers than props", Stripped({{1000, 1000}}), &fewer,
         u"This map has 3 pathable props but only 1 pathing maps were built."},
        {"another signature", badSignature, nullptr, nullptr},
        {"the sub-sections out of order", badOrder, nullptr, nullptr},
        {"cut short", Stripped({{1000, 1000}}).substr(0, 20), nullptr, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        MapTest::LogCapture log;
        EXPECT_FALSE(Bloat(c.stripped, c.sources).ok);
        if (c.line) {
            EXPECT_EQ(1u, log.Count(c.line));
        }
    }
    // A degenerate wall edge is logged and skipped; the bloat goes on.
    const CollPathPoint walls[] = {Pt(100, 100, 0), Pt(100, 100, 0), Pt(300, 100, 0, 0x02)};
    PathBloatSources one;
    one.propPoints = walls;
    one.propPointCount = 3;
    MapTest::LogCapture log;
    EXPECT_TRUE(Bloat(Stripped({{1000, 1000}}), &one).ok);
    EXPECT_EQ(1u, log.Count(u"Degenerate pathing segment at (100, 100)"));
}

}  // namespace
