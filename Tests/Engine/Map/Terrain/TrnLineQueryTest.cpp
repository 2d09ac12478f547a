// The line query against what the chunks draw: every point on the drawn ground and every piece
// on one drawn triangle, the query's cases, and random queries of every kind on random terrains
// with positions that are off the terrain, on its edges or not finite.
#include <gtest/gtest.h>

#include <cmath>
#include <random>

#include "Base/Rtl/Handle.h"
#include "Tests/Engine/Map/Terrain/TrnWorld.h"

namespace TrnLineQueryTests {

using namespace ITerrain;

namespace {

using TrnTest::DrawnGround;
using TrnTest::WorldTri;

class TrnLineQuery : public TrnTest::TrnWorld {};

std::vector<MathVec3> Line(CTerrain* t, float x0, float y0, float x1, float y1, bool* ran) {
    TArray<MathVec3> vertices;
    const float start[2] = {x0, y0}, end[2] = {x1, y1};
    *ran = TrnQueryLine(t, start, end, &vertices);
    return std::vector<MathVec3>(vertices.begin(), vertices.end());
}

// Whether the point lies on a drawn triangle within `slack` units, its height on that plane
// within 1e-3 (plus what the slack allows of the slope).
bool OnGround(const DrawnGround& ground, const MathVec3& p, double slack) {
    for (const WorldTri* tri : ground.Near(p.x, p.y, slack))
        if (std::abs(TrnTest::PlaneHeight(*tri, p.x, p.y) - p.z) <= 1e-3 + 4 * slack)
            return true;
    return false;
}

// One drawn triangle holds both ends of the piece and its middle.
bool OnOneTriangle(const DrawnGround& ground, const MathVec3& p, const MathVec3& q, double slack) {
    const double mx = (p.x + q.x) / 2.0, my = (p.y + q.y) / 2.0;
    for (const WorldTri* tri : ground.Near(mx, my, slack))
        if (TrnTest::DistanceOutside(*tri, p.x, p.y) <= slack && TrnTest::DistanceOutside(*tri, q.x, q.y) <= slack)
            return true;
    return false;
}

TEST_F(TrnLineQuery, TheProfileLiesOnTheDrawnGround) {
    std::mt19937 rng(1147);
    for (u32 seed : {4u, 9u}) {
        CTerrain* t = Builder(3, 3, seed);
        for (const auto& [vx, vy] : {std::pair{4600.0f, 4600.0f}, {9000.0f, 200.0f}}) {
            MoveTo(t, vx, vy);
            std::uniform_real_distribution<float> at(-300, 9516);
            for (u32 i = 0; i < 60; ++i) {
                const float x0 = at(rng), y0 = at(rng);
                const float length = std::exp(std::uniform_real_distribution<float>(0, std::log(12000.0f))(rng));
                const float a = std::uniform_real_distribution<float>(0, 2 * (float)M_PI)(rng);
                // Some run along a row, a column or a diagonal of the grid.
                const float dx = i % 7 == 1 ? 1 : i % 7 == 2 ? 0 : i % 7 == 3 ? 1 : std::cos(a);
                const float dy = i % 7 == 1 ? 0 : i % 7 == 2 ? 1 : i % 7 == 3 ? -1 : std::sin(a);
                const float gx0 = i % 7 >= 1 && i % 7 <= 3 ? 96 * std::round(x0 / 96) : x0;
                const float gy0 = i % 7 >= 1 && i % 7 <= 3 ? 96 * std::round(y0 / 96) : y0;
                const float x1 = gx0 + dx * length, y1 = gy0 + dy * length;
                bool ran = false;
                const std::vector<MathVec3> line = Line(t, gx0, gy0, x1, y1, &ran);
                const DrawnGround ground(t);
                const std::string what = std::to_string(gx0) + "," + std::to_string(gy0) + " to " +
                                         std::to_string(x1) + "," + std::to_string(y1);
                ASSERT_GE(line.size(), 2u) << what;
                const bool inside = gx0 >= 0 && gx0 <= 9216 && gy0 >= 0 && gy0 <= 9216;
                if (!ran) {
                    EXPECT_FALSE(inside) << what;
                    EXPECT_EQ(2u, line.size()) << what;
                    continue;
                }
                EXPECT_EQ(gx0, line[0].x) << what;
                EXPECT_EQ(gy0, line[0].y) << what;
                for (size_t k = inside ? 0 : 1; k < line.size(); ++k)
                    EXPECT_TRUE(OnGround(ground, line[k], 1e-3)) << what << " point " << k;
                for (size_t k = inside ? 0 : 1; k + 1 < line.size(); ++k)
                    EXPECT_TRUE(OnOneTriangle(ground, line[k], line[k + 1], 0.15)) << what << " piece " << k;
                if (x1 >= 0 && x1 <= 9216 && y1 >= 0 && y1 <= 9216) {
                    EXPECT_EQ(x1, line.back().x) << what;
                    EXPECT_EQ(y1, line.back().y) << what;
                }
            }
        }
    }
}

TEST_F(TrnLineQuery, Cases) {
    CTerrain* t = Field(3, 3, [](u32, u32) { return -50.0f; });
    MoveTo(t, 9000, 9000);  // the far corner: chunk (0, 2) is drawn in its two halves
    bool ran = false;
    // Inside one flat triangle: the start at the terrain's altitude and the end.
    const DrawnGround flat(t);
    bool oneTriangle = false;
    for (const WorldTri* tri : flat.Near(300, 900, 0))
        oneTriangle |= TrnTest::DistanceOutside(*tri, 900, 1000) == 0;
    ASSERT_TRUE(oneTriangle);
    std::vector<MathVec3> line = Line(t, 300, 900, 900, 1000, &ran);
    EXPECT_TRUE(ran);
    ASSERT_EQ(2u, line.size());
    EXPECT_EQ(-50, line[0].z);
    EXPECT_EQ(900, line[1].x);
    EXPECT_EQ(-50, line[1].z);
    // Off the terrain: false and the two points at 0.
    line = Line(t, -500, 300, -100, 9000, &ran);
    EXPECT_FALSE(ran);
    ASSERT_EQ(2u, line.size());
    EXPECT_EQ(-500, line[0].x);
    EXPECT_EQ(0, line[0].z);
    EXPECT_EQ(-100, line[1].x);
    EXPECT_EQ(9000, line[1].y);
    EXPECT_EQ(0, line[1].z);
    // Not finite: the same.
    line = Line(t, NAN, 300, 100, 100, &ran);
    EXPECT_FALSE(ran);
    EXPECT_EQ(2u, line.size());

    // Next to the viewer every cell is drawn: a line 0.04 below a row of vertices crosses each
    // cell's diagonal 0.04 before its right edge, and the two crossings make one point.
    CTerrain* cells = Field(2, 2, [](u32 x, u32 y) { return (float)((x * 5 + y * 3) % 7); });
    MoveTo(cells, 1500, 4600);
    const Chunk* chunk = TrnChunkLookup(&cells->chunkMgr, {0, 0});
    ASSERT_TRUE(chunk && chunk->handles[CHUNK_HANDLE_MODEL]);
    ASSERT_EQ(2048u, TrnTest::DrawnTriangles(cells, (HGrModel)chunk->handles[CHUNK_HANDLE_MODEL]).size());
    const float y = 6144 - 96 * 10 - 0.04f;
    line = Line(cells, 96 * 5 + 10, y, 96 * 15 + 10, y, &ran);
    EXPECT_TRUE(ran);
    ASSERT_EQ(12u, line.size());  // the ends and one point at each of the ten columns crossed
    for (u32 k = 1; k <= 10; ++k)
        EXPECT_NEAR(96 * (5 + k), line[k].x, 0.05) << k;

    // A chunk that does not exist is jumped: the alive square is 3 x 3 around the corner, and
    // one chunk beyond it is made by hand (drawn in its two halves).
    CTerrain* wide = Field(8, 1, [](u32 x, u32) { return (float)(x % 13); });
    TrnSetViewRange(wide, 3 * 3072.0f);
    MoveTo(wide, 100, 1500);
    ASSERT_EQ(4u, wide->update.activeRect.x1);
    Chunk* lone = TrnChunkAcquire(&wide->chunkMgr, {6, 0});
    TrnChunkSetCoord(lone, {6, 0}, wide->rect);
    line = Line(wide, 11000, 1500, 20000, 1600, &ran);
    EXPECT_TRUE(ran);
    ASSERT_GE(line.size(), 4u);
    size_t jump = 0;
    for (size_t k = 0; k + 1 < line.size(); ++k)
        if (line[k + 1].x - line[k].x > 3072)
            jump = k;
    EXPECT_NEAR(12288, line[jump].x, 1e-2);      // the alive square's edge
    EXPECT_NEAR(18432, line[jump + 1].x, 1e-2);  // the lone chunk's left edge
    EXPECT_EQ(20000, line.back().x);
}

// Queries of every kind with positions off the terrain, on its edges and corners, far away and
// not finite, radii from 0 to 10^6, segments of no length and decals of the whole map, on
// random terrains: they answer (ASan and UBSan watch) and misses look like misses.
TEST_F(TrnLineQuery, RandomQueriesNeverFail) {
    std::mt19937 rng(4093);
    const float specials[] = {0, -1, 1e30f, -1e30f, INFINITY, -INFINITY, NAN, 3072, 6144, 6144.0001f, -0.0f};
    for (u32 round = 0; round < 4; ++round) {
        CTerrain* t = round % 2 ? Builder(2, 2, 40 + round)
                                : Field(2, 2, [&](u32 x, u32 y) { return (float)((x * 131 + y * 71 + round) % 997) - 500; });
        if (round == 2)
            t->mapFlags |= 1;
        MoveTo(t, 3000, 3000);
        auto coord = [&] {
            switch (rng() % 4) {
                case 0:
                    return specials[rng() % std::size(specials)];
                case 1:
                    return std::uniform_real_distribution<float>(-1e6f, 1e6f)(rng);
                default:
                    return std::uniform_real_distribution<float>(-100, 6244)(rng);
            }
        };
        auto radius = [&] {
            const u32 k = rng() % 5;
            return k == 0 ? 0.0f : k == 1 ? specials[rng() % 7] : std::exp(std::uniform_real_distribution<float>(0, 13.8f)(rng));
        };
        HGrGeoset geoset = nullptr;
        u32 key = 0, changed = 0;
        for (u32 i = 0; i < 300; ++i) {
            const float x = coord(), y = coord(), x1 = i % 5 ? coord() : x, y1 = i % 5 ? coord() : y;
            float r = radius();
            if (r < 0)
                r = -r;
            float altitude = 1, normal[3];
            const bool onGround = TrnQueryAltitude(t, {x, y, r}, &altitude, normal);
            if (!onGround) {
                EXPECT_EQ(0, altitude);
                EXPECT_EQ(-1, normal[2]);
            }
            TrnQueryAltitudeLod(t, {x, y, r}, &altitude);
            TrnQueryNormal(t, x, y, normal);
            TrnQueryAverageNormal(t, {x, y, r}, normal);
            TrnCoord vertex;
            TrnWorldToVertex(t, x, y, &vertex);
            const float a[3] = {x, y, coord()}, b[3] = {x1, y1, coord()};
            float fraction = 0, distance = r;
            if (TrnQuerySegment(t, a, b, &fraction)) {
                EXPECT_GE(fraction, 0);
                EXPECT_LE(fraction, 1);
            }
            TrnQueryRay(t, a, b, &distance);
            TrnQueryFullLight(t, x, y);
            if (std::isfinite(x) && std::isfinite(x1) && std::isfinite(y) && std::isfinite(y1)) {
                const TrnRect world{std::min(x, x1), std::min(y, y1), std::max(x, x1), std::max(y, y1)};
                TrnVertexRect rect;
                TrnGetVertexRect(t, world, 1u << (rng() % 6), &rect, nullptr, nullptr);
                TrnQueryChunkRect(t, world);
            }
            if (i % 3 == 0) {
                TrnQueryDecalCircle(t, {x, y, r}, &geoset, &key, &changed);
            } else if (i % 3 == 1) {
                const float q[4][2] = {{x, y}, {x1, y}, {x1, y1}, {x, y1}};
                TrnQueryDecalQuad(t, q, &geoset, &key, &changed);
            } else {
                bool ran;
                const std::vector<MathVec3> line = Line(t, x, y, x1, y1, &ran);
                EXPECT_GE(line.size(), 2u);
            }
            EXPECT_EQ(key == 0, geoset == nullptr);
        }
        HandleCloseSafe(geoset);
    }
}

}  // namespace

}  // namespace TrnLineQueryTests
