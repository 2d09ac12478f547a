// The zone polygons' search trees against a winding-number peer, the disc test against the
// distance to every edge, and the coverage masks against dense sampling of each cell.
#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <vector>

#include "Engine/Map/Zones/ZnInt.h"
#include "Engine/Services/GridWalker.h"
#include "Tests/Engine/Map/Zones/ZnTestData.h"

namespace ZnTests {

namespace {

using namespace IZones;

// A star-shaped (generally concave) polygon, clockwise, of k vertices about the centre.
std::vector<MathVec2> Star(std::mt19937* rng, u32 k, MathVec2 centre, f32 radius) {
    // One vertex per equal step of angle, at a random distance between a quarter of the radius and
    // all of it, so the outline never crosses itself and the centre stays inside. The generator is
    // shared through the pointer, so successive polygons differ while a run stays repeatable.
    std::uniform_real_distribution<f32> r(0.25f * radius, radius);
    std::vector<MathVec2> points;
    for (u32 i = 0; i < k; ++i) {
        const f32 angle = -6.2831853f * (f32)i / (f32)k;
        const f32 d = r(*rng);
        points.push_back({centre.x + d * std::cos(angle), centre.y + d * std::sin(angle)});
    }
    return points;
}

// The squared distance to the nearest edge; the modulo closes the polygon from its last vertex to
// its first.
f32 EdgeDistanceSq(const std::vector<MathVec2>& polygon, const MathVec2& p) {
    f32 best = INFINITY;
    for (size_t i = 0; i < polygon.size(); ++i)
        best = std::min(best, MathDistSqToSegment2(p, polygon[i], polygon[(i + 1) % polygon.size()]));
    return best;
}

// All zones of a test share one set, so each zone after the first starts at a non-zero vertex
// offset and its tree is added behind the earlier ones.
class ZnTreeTest : public ::testing::Test {
protected:
    Zone* Add(const std::vector<MathVec2>& polygon) {
        auto zone = std::make_unique<Zone>();
        // Taken before the vertices are appended, so it is the index of this zone's first one; the
        // tree is built only once they are all in. Zones are held by pointer, so the returned
        // address survives growth of the list.
        zone->firstVertex = m_set.vertices.Count();
        zone->vertexCount = (u32)polygon.size();
        for (const MathVec2& p : polygon)
            m_set.vertices.Add(p);
        ZnZoneBuildTree(&m_set, zone.get());
        m_zones.push_back(std::move(zone));
        return m_zones.back().get();
    }

    CZoneSet m_set;
    std::vector<std::unique_ptr<Zone>> m_zones;
};

TEST_F(ZnTreeTest, TriangleGivesThreeNodesAndEdgePointsLieOutside) {
    const Zone* zone = Add({{0, 0}, {0, 100}, {100, 0}});
    // One node per edge: no edge of a convex polygon is split by another's line.
    EXPECT_EQ(3u, m_set.nodes.Count());
    EXPECT_TRUE(ZnZonePointInside(&m_set, zone, {10, 10}));
    // Beyond the slanted edge, where x + y = 100.
    EXPECT_FALSE(ZnZonePointInside(&m_set, zone, {60, 60}));
    EXPECT_FALSE(ZnZonePointInside(&m_set, zone, {0, 50}));  // on an edge's line: the back side
    EXPECT_FALSE(ZnZonePointInside(&m_set, zone, {50, 0}));
}

TEST_F(ZnTreeTest, PointTestEqualsWindingNumberOnConcavePolygons) {
    std::mt19937 rng(17);
    // The square reaches past the largest radius, 1000, so points fall outside as well as inside.
    std::uniform_real_distribution<f32> coord(-1200, 1200);
    for (u32 k : {3u, 4u, 7u, 12u, 31u, 64u, 100u}) {
        SCOPED_TRACE(k);
        const std::vector<MathVec2> polygon = Star(&rng, k, {0, 0}, 1000);
        const Zone* zone = Add(polygon);
        u32 inside = 0, compared = 0;
        for (u32 n = 0; n < 100000; ++n) {
            const MathVec2 p = {coord(rng), coord(rng)};
            // Squared, so this skips points closer than 0.01 to an edge, where rounding could make
            // the two methods disagree.
            if (EdgeDistanceSq(polygon, p) < 1e-4f)
                continue;  // points on edges aside
            const bool expected = PolygonContainsPoint(p, polygon.data(), (u32)polygon.size());
            ASSERT_EQ(expected, ZnZonePointInside(&m_set, zone, p)) << p.x << ", " << p.y;
            inside += expected;
            ++compared;
        }
        // At least a twentieth of the points must be inside, or the agreement would mostly be
        // about points outside.
        EXPECT_GT(inside, compared / 20);  // the points cover both sides
    }
}

TEST_F(ZnTreeTest, DiscInsideKeepsClearOfEveryEdge) {
    std::mt19937 rng(5);
    std::uniform_real_distribution<f32> coord(-1100, 1100), radius(0.5f, 150);
    for (u32 k : {3u, 9u, 40u, 100u}) {
        SCOPED_TRACE(k);
        const std::vector<MathVec2> polygon = Star(&rng, k, {0, 0}, 1000);
        const Zone* zone = Add(polygon);
        u32 accepted = 0;
        for (u32 n = 0; n < 20000; ++n) {
            const MathVec2 p = {coord(rng), coord(rng)};
            const f32 r = radius(rng);
            // Only accepted discs are checked. A refusal is never compared with the true distance,
            // so the disc test may be stricter than needed and still pass.
            if (!ZnZoneDiscInside(&m_set, zone, p, r))
                continue;
            ++accepted;
            ASSERT_GE(EdgeDistanceSq(polygon, p), r * r) << p.x << ", " << p.y << " r " << r;
            // Distance alone would also accept a disc lying wholly outside, so the centre has to
            // be inside too.
            ASSERT_TRUE(PolygonContainsPoint(p, polygon.data(), (u32)polygon.size()));
        }
        EXPECT_GT(accepted, 0u);
    }
}

// Codes by sampling 9 x 9 points of each cell (edges included): 3 only when all lie inside,
// 0 only when none does.
TEST(ZnCoverageTest, InsideAndOutsideCodesHoldUnderDenseSampling) {
    std::mt19937 rng(29);
    // 32 cells of 192 a side. The polygon stays within 2000 of its centre, so the rectangle never
    // clips it.
    const MapRect rect = {0, 0, 6144, 6144};
    for (u32 k : {3u, 5u, 17u, 60u, 100u}) {
        SCOPED_TRACE(k);
        const std::vector<MathVec2> polygon = Star(&rng, k, {3000, 2900}, 2000);
        CZones* zones = ZnCreateDefault(rect, 0);
        CZoneSet& set = zones->set;
        auto zone = std::make_unique<Zone>();
        zone->vertexCount = k;
        for (const MathVec2& p : polygon)
            set.vertices.Add(p);
        ZnZoneBuildTree(&set, zone.get());
        ZnZoneRasterise(&set, zone.get(), rect);
        // The cover is a whole number of bytes wide, with four two-bit codes in each.
        EXPECT_EQ(0, (zone->cover[2] - zone->cover[0]) % 4);
        u32 codes[4] = {0, 0, 0, 0};
        for (i32 cy = zone->cover[1]; cy < zone->cover[3]; ++cy) {
            for (i32 cx = zone->cover[0]; cx < zone->cover[2]; ++cx) {
                // A level-1 chunk is exactly one cell.
                const u32 code = ZnZoneChunkCover(&set, zone.get(), 1, cx, cy);
                ++codes[code];
                // The 81 samples are 24 apart and include the cell's borders. Partial cells are
                // counted but not checked against them, since a thin sliver can slip between
                // samples.
                u32 in = 0;
                for (u32 j = 0; j <= 8; ++j)
                    for (u32 i = 0; i <= 8; ++i)
                        in += PolygonContainsPoint({192.0f * ((f32)cx + i / 8.0f), 192.0f * ((f32)cy + j / 8.0f)},
                                                   polygon.data(), k);
                if (code == ZN_COVER_INSIDE) {
                    ASSERT_EQ(81u, in) << cx << ", " << cy;
                }
                if (code == ZN_COVER_OUTSIDE) {
                    ASSERT_EQ(0u, in) << cx << ", " << cy;
                }
            }
        }
        EXPECT_GT(codes[ZN_COVER_INSIDE], 0u);
        EXPECT_GT(codes[ZN_COVER_PARTIAL], 0u);
        // The codes in use are 0, 3 and the partial one; 2 must never come up.
        EXPECT_EQ(0u, codes[2]);
        ZnDestroy(zones);
    }
}

// Level-0 chunks -1 and -2 share coverage cell -1; a zone narrower than a cell that misses
// the cell's corner codes it 0.
TEST(ZnCoverageTest, NegativeChunksFloorAndThinZonesMissTheirCell) {
    const MapRect rect = {-3072, -3072, 3072, 3072};
    CZones* zones = ZnCreateDefault(rect, 0);
    CZoneSet& set = zones->set;
    Zone wide, thin;
    for (const MathVec2& p : Rect(-384, -384, 384, 384))
        set.vertices.Add(p);
    wide.vertexCount = 4;
    ZnZoneBuildTree(&set, &wide);
    ZnZoneRasterise(&set, &wide, rect);
    EXPECT_EQ(ZN_COVER_INSIDE, ZnZoneChunkCover(&set, &wide, 0, -1, -1));
    EXPECT_EQ(ZN_COVER_INSIDE, ZnZoneChunkCover(&set, &wide, 0, -2, -2));
    // Shows the rounding: -5 floors to cell -3, from -576 to -384, just outside the zone. Rounding
    // towards zero would give cell -2, which is inside.
    EXPECT_EQ(ZN_COVER_OUTSIDE, ZnZoneChunkCover(&set, &wide, 0, -5, 0));
    // A level-3 chunk is 768 wide, so chunk -1 takes in cells -4 to -1, of which the zone fills
    // only -2 and -1.
    EXPECT_EQ(ZN_COVER_PARTIAL, ZnZoneChunkCover(&set, &wide, 3, -1, -1));  // clipped by the rect

    // The second zone shares the vertex array, so it has to start behind the first one's four
    // vertices.
    thin.firstVertex = set.vertices.Count();
    thin.vertexCount = 4;
    for (const MathVec2& p : Rect(1000, 1000, 1050, 1050))
        set.vertices.Add(p);
    ZnZoneBuildTree(&set, &thin);
    ZnZoneRasterise(&set, &thin, rect);
    EXPECT_EQ(4, thin.cover[2] - thin.cover[0]);  // one cell widened to a byte
    // Cell 5 runs from 960 to 1152 and holds the whole zone, yet its corners lie outside the 1000
    // to 1050 square, so the code is 0.
    EXPECT_EQ(ZN_COVER_OUTSIDE, ZnZoneChunkCover(&set, &thin, 1, 5, 5));
    ZnDestroy(zones);
}

}  // namespace

}  // namespace ZnTests
