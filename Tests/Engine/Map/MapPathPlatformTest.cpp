// The builder's platform prop on a builder map, end to end: the map's props name the platform
// model, the bloat takes its layers and portal from the model's collision stream into the
// path element, the parse loads it, and a route from the ground in front of the platform
// climbs its ramp onto the deck, crossing the portal edge.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "Base/Rtl/ByteOrder.h"
#include "Engine/Map/Path/PathInt.h"
#include "Engine/Map/Props/PropsInt.h"
#include "Tests/Engine/Map/MapBuilderMaps.h"
#include "Tests/Engine/Map/MapTestSupport.h"
#include "Tests/Support/TestArchive.h"
#include "Tools/ContentBuilder/CbProps.h"

using namespace MapTest;

namespace {

// A platform prop of the Stripped records: its index, the layer of its deck (each platform
// whose outline is kept takes two layers, in prop order, after the ground), its position and
// scale code.
struct Platform {
    u32 index, deck;
    f32 position[3];
    u32 code;
};

std::vector<Platform> Platforms(const std::string& stripped) {
    std::vector<Platform> out;
    const u8* p = (const u8*)stripped.data();
    const u32 count = LoadLe16(p + 6);
    size_t at = 8;
    u32 layers = 0;
    for (u32 i = 0; i < count; ++i) {
        if (LoadLe16(p + at) == 0 && !(p[at + 18] & PROP_FLAG_NO_OUTLINE)) {
            Platform f{i, layers + 1, {}, p[at + 17]};
            std::memcpy(f.position, p + at + 2, 12);
            out.push_back(f);
            layers += 2;
        }
        at += 20 + 4 * (size_t)p[at + 19];
    }
    return out;
}

// The distance of (x, y) from the segment a-b.
f64 SegmentDistance(f64 x, f64 y, f64 ax, f64 ay, f64 bx, f64 by) {
    const f64 dx = bx - ax, dy = by - ay;
    f64 t = ((x - ax) * dx + (y - ay) * dy) / (dx * dx + dy * dy);
    t = t < 0 ? 0 : t > 1 ? 1 : t;
    return std::hypot(x - (ax + t * dx), y - (ay + t * dy));
}

TEST(MapPathPlatformTest, ARouteFromTheGroundClimbsOntoThePlatformAcrossItsPortal) {
    RecorderScope recorders;
    TestSupport::TestArchive archive;
    ASSERT_TRUE(archive.Ok());
    for (const auto& [id, bytes] : CbPropModelFiles())
        archive.Put(id, bytes);
    archive.WaitIdle();
    constexpr u32 SEED = 1;
    CbMapParams params;
    params.seed = SEED;
    params.fileId = 0x301;
    params.props = 40;
    const CbMap first = CbMapBuild(params);
    const CbProps stored = CbPropsBuild(SEED, {first.rect[0], first.rect[1], first.rect[2], first.rect[3]}, 40);
    const std::vector<Platform> platforms = Platforms(stored.stripped);
    ASSERT_GE(platforms.size(), 2u);
    u32 routes = 0;
    for (const Platform& f : platforms) {
        SCOPED_TRACE(testing::Message() << "prop " << f.index);
        // The platform model: its ground square of 200 units, the portal edge from model
        // (100, 100) to (-100, 100), the deck of 160 units around the origin; placed at the
        // prop's position, scaled and turned by its forward vector as the props place outlines.
        params.pathStarts.clear();
        const CbMap probe = CbMapBuild(params);
        CMap* shape = ParsedMap(BloatedMap(probe, params.fileId), u"probe");
        ASSERT_TRUE(shape && shape->props);
        const Prop* prop = shape->props->props[f.index].get();
        const f32 s = prop->scale, fx = prop->forward[0], fy = prop->forward[1];
        auto place = [&](f32 x, f32 y, f32 out[2]) {
            out[0] = std::round(s * (x * fy + y * fx) + f.position[0]);
            out[1] = std::round(s * (y * fy - x * fx) + f.position[1]);
        };
        MapFree(shape);
        f32 portalA[2], portalB[2], front[2];
        place(100, 100, portalA);
        place(-100, 100, portalB);
        place(0, 400, front);  // on the ground, 300 units in front of the portal edge
        params.pathStarts = {{front[0], front[1]}};
        const CbMap built = CbMapBuild(params);
        const std::string bloated = BloatedMap(built, params.fileId);
        ASSERT_FALSE(bloated.empty());
        CMap* map = ParsedMap(bloated, u"platform");
        ASSERT_TRUE(map && map->path);
        IPath::PathState* path = map->path;
        ASSERT_EQ(PathGetLayerCount(path), 1 + 2 * (u32)platforms.size());
        EXPECT_EQ(PathGetMapByProp(path, f.index, 0), f.deck);
        const MapPoint start = {front[0], front[1], 0, nullptr}, goal = {f.position[0], f.position[1], f.deck, nullptr};
        // Taken where the ground reaches the portal edge: the start and the point 10 units in
        // front of the edge's middle are on the ground (a platform on a steep slope or against
        // another prop is not).
        f32 near[2];
        place(0, 110, near);
        if (!PathIsPointOnMap(path, start) || !PathIsPointOnMap(path, {near[0], near[1], 0, nullptr})) {
            MapFree(map);
            continue;
        }
        // Inside its ground square is no ground; its deck is the deck's layer.
        EXPECT_FALSE(IPath::FindTrapezoid(path, f.position[0], f.position[1], 0));
        EXPECT_TRUE(PathIsPointOnMap(path, goal));
        MapPoint route[64];
        u32 count = 0;
        PathFindRoute(path, start, goal, 1e7f, 64, &count, route);
        ASSERT_GE(count, 1u);
        EXPECT_EQ(route[count - 1].plane, f.deck);
        EXPECT_FLOAT_EQ(route[count - 1].x, goal.x);
        EXPECT_FLOAT_EQ(route[count - 1].y, goal.y);
        // The plane changes once, from the ground to the deck, at a point of the portal edge.
        u32 changes = 0;
        MapPoint previous = start;
        for (u32 i = 0; i < count; ++i) {
            if (route[i].plane != previous.plane) {
                ++changes;
                EXPECT_EQ(previous.plane, 0u);
                EXPECT_EQ(route[i].plane, f.deck);
                EXPECT_LT(SegmentDistance(route[i].x, route[i].y, portalA[0], portalA[1], portalB[0], portalB[1]), 1.0)
                    << route[i].x << ", " << route[i].y;
            }
            previous = route[i];
        }
        EXPECT_EQ(changes, 1u);
        ++routes;
        MapFree(map);
    }
    EXPECT_GE(routes, 4u);  // of the seed's six platforms
}

}  // namespace
