// Collision: heights on synthetic layers against a brute-force search where the model stands,
// the lowest-numbered layer first, the vertical-line geoset and its checksum, and the
// collision stream's chunks, rebuilt when missing.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <random>

#include "Engine/Gr/GrTrans.h"
#include "Engine/Model/MdlCollision.h"
#include "Engine/Model/MdlInt.h"
#include "Engine/Model/MdlPlace.h"
#include "Tests/Engine/Model/MdlLoadFixtures.h"
#include "Tests/Engine/Model/MdlTestUtil.h"

namespace MdlCollisionTests {

using namespace MdlLoadTest;
using MdlTest::LogCapture;
using TestSupport::TestArchive;

namespace {

class MdlCollision : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(m_archive.Ok()); }
    void TearDown() override {
        ModelFlushCache();
        EXPECT_EQ(ModelFileCount(), 0u);
    }
    HModel Make(u32 fileId, const std::vector<std::vector<Triangle>>& layers) {
        MpModel m = Prop();
        SetCollision(&m, layers);
        m_archive.Put(fileId, Str(MpPackModel(m)));
        const float at[3] = {0, 0, 0};
        return ModelCreateDefault(ArchivePath(fileId).c_str(), at);
    }
    MdlTest::BuildEnv m_env;
    TestArchive m_archive;
};

// The least height of the world triangles over (x, y), by barycentric coordinates; margin is
// the smallest coordinate of the triangle hit (how far inside it the point lies).
bool BruteHeight(const std::vector<GrVec3>& world, float x, float y, float* height, float* margin) {
    bool hit = false;
    for (size_t i = 0; i + 2 < world.size(); i += 3) {
        const GrVec3 &a = world[i], &b = world[i + 1], &c = world[i + 2];
        const double det = (double)(b.x - a.x) * (c.y - a.y) - (double)(c.x - a.x) * (b.y - a.y);
        if (std::fabs(det) < 1e-9)
            continue;
        const double u = ((x - a.x) * (double)(c.y - a.y) - (c.x - a.x) * (double)(y - a.y)) / det;
        const double v = ((b.x - a.x) * (double)(y - a.y) - (x - a.x) * (double)(b.y - a.y)) / det;
        const double w = 1 - u - v;
        if (u < 0 || v < 0 || w < 0)
            continue;
        const float z = (float)(w * a.z + u * b.z + v * c.z);
        if (!hit || z < *height) {
            *height = z;
            *margin = (float)std::min({u, v, w});
        }
        hit = true;
    }
    return hit;
}

}  // namespace

TEST_F(MdlCollision, HeightsMatchBruteForceWherePlaced) {
    std::mt19937 rng(64);
    std::uniform_real_distribution<float> xy(-50, 50), zz(-20, 20);
    std::vector<Triangle> tris;
    for (u32 i = 0; i < 24; ++i) {
        Triangle t;
        const float cx = xy(rng), cy = xy(rng);
        for (auto& p : t.p) {
            p[0] = cx + 0.4f * xy(rng);
            p[1] = cy + 0.4f * xy(rng);
            p[2] = zz(rng);
        }
        tris.push_back(t);
    }
    HModel model = Make(0xC01, {TwoSided(tris)});
    CModel* m = ModelFromHandle(model);
    struct Placement {
        const char* name;
        MathVec3 position, forward, up;
        bool oriented;
        float scale;
    } placements[] = {
        {"at the origin", {0, 0, 0}, {0, 1, 0}, {0, 0, -1}, false, 1.0f},
        {"moved", {30, -12, 5}, {0, 1, 0}, {0, 0, -1}, false, 1.0f},
        {"turned", {3, 4, -2}, {0.6f, 0.8f, 0}, {0, 0, -1}, true, 1.0f},
        {"tilted and scaled", {-7, 2, 1}, {0, 0.8f, 0.6f}, {0, 0.6f, -0.8f}, true, 1.75f},
    };
    for (const Placement& p : placements) {
        if (p.oriented)
            ModelPlaceSetPosition(&m->m_place, &m->m_flags, p.position, p.forward, p.up);
        else
            ModelPlaceSetPositionOnly(&m->m_place, &m->m_flags, p.position);
        ModelPlaceSetScale(&m->m_place, &m->m_flags, p.scale);
        // The triangles where the model stands.
        std::vector<GrVec3> world;
        for (const Triangle& t : tris)
            for (const auto& q : t.p)
                world.push_back(GrVec3{q[0], q[1], q[2]});
        ModelPlacementApplyWorld(m->m_place, m->m_flags);
        GrTransformPoints(GR_TRANSFORM_WORLD, false, (u32)world.size(), world.data());
        u32 hits = 0, compared = 0;
        for (u32 k = 0; k < 400; ++k) {
            const float point[3] = {1.5f * xy(rng), 1.5f * xy(rng), 100.0f};
            float want = 0, margin = 0, got = -12345.0f;
            const bool brute = BruteHeight(world, point[0], point[1], &want, &margin);
            const bool ours = ModelGetCollisionHeight(model, point, 1, 0.0f, &got);
            if (brute && margin < 1e-4f)
                continue;  // on an edge: either answer holds
            ++compared;
            ASSERT_EQ(ours, brute) << p.name << " at " << point[0] << ", " << point[1];
            if (brute) {
                ++hits;
                EXPECT_NEAR(got, want, 1e-3f * (1 + std::fabs(want))) << p.name;
            } else {
                EXPECT_EQ(got, -12345.0f) << p.name << ": a miss writes no height";
            }
        }
        EXPECT_GT(hits, 20u) << p.name;
        EXPECT_GT(compared, 350u) << p.name;
    }
    // A layer past the count answers 0 and writes nothing.
    const float point[3] = {0, 0, 0};
    float height = 7;
    EXPECT_FALSE(ModelGetCollisionHeight(model, point, 2, 0.0f, &height));
    EXPECT_EQ(height, 7.0f);
    HandleClose(model);
}

// The first layer hit in layer order wins, not the nearest hit.
TEST_F(MdlCollision, LowestNumberedLayerHitWins) {
    auto square = [](float z) {
        return TwoSided(
            {{{{-10, -10, z}, {10, -10, z}, {10, 10, z}}}, {{{-10, -10, z}, {10, 10, z}, {-10, 10, z}}}});
    };
    // Layers 2 and 3 lie under the ray, layer 2 the farther; layer 1 is elsewhere.
    std::vector<Triangle> away = TwoSided({{{{100, 100, 0}, {101, 100, 0}, {100, 101, 0}}}});
    HModel model = Make(0xC02, {away, square(50), square(10)});
    const float origin[3] = {0, 0, -100}, down[3] = {0, 0, 1};
    float distance = 1e9f;
    u32 layer = 99;
    EXPECT_TRUE(ModelIntersectCollision(model, origin, down, 0.0f, &distance, &layer));
    EXPECT_EQ(layer, 2u);
    EXPECT_NEAR(distance, 150.0f, 1e-3f);
    // A ray that misses every layer: layer 0, the distance as it was.
    const float up[3] = {0, 0, -1};
    distance = 1e9f;
    EXPECT_FALSE(ModelIntersectCollision(model, origin, up, 0.0f, &distance, &layer));
    EXPECT_EQ(layer, 0u);
    EXPECT_EQ(distance, 1e9f);
    HandleClose(model);
}

TEST_F(MdlCollision, VerticalLineGeosetChangesOnlyWhenTheTrianglesDo) {
    HModel model = Make(0xC03, {TwoSided({{{{-10, -10, 5}, {10, -10, 5}, {0, 10, 5}}}})});
    CModel* m = ModelFromHandle(model);
    const float point[3] = {0, 0, 0};
    HGrGeoset geoset = nullptr;
    u32 checksum = 0, changed = 0;
    EXPECT_TRUE(ModelGetCollisionGeoset(model, point, 1, 0.0f, &geoset, &checksum, &changed));
    EXPECT_EQ(changed, 1u);
    ASSERT_NE(geoset, nullptr);
    HGrGeoset first = geoset;
    // Unmoved: unchanged, the same handle.
    EXPECT_FALSE(ModelGetCollisionGeoset(model, point, 1, 0.0f, &geoset, &checksum, &changed));
    EXPECT_EQ(changed, 0u);
    EXPECT_EQ(geoset, first);
    // Moved: the triangles moved with it.
    ModelPlaceSetPositionOnly(&m->m_place, &m->m_flags, MathVec3{1, 1, 0});
    EXPECT_TRUE(ModelGetCollisionGeoset(model, point, 1, 0.0f, &geoset, &checksum, &changed));
    EXPECT_EQ(changed, 1u);
    // Nothing under the point: the geoset goes, changed every time.
    const float away[3] = {500, 500, 0};
    for (int i = 0; i < 2; ++i) {
        EXPECT_TRUE(ModelGetCollisionGeoset(model, away, 1, 0.0f, &geoset, &checksum, &changed));
        EXPECT_EQ(geoset, nullptr);
        EXPECT_EQ(checksum, 0u);
        EXPECT_EQ(changed, 1u);
    }
    HandleClose(model);
}

// A platform of two layers: the decal of layer 2 around a point keeps that layer's triangles
// that meet the circle (as the vertical-line query collects them) and none of layer 1's; a
// second call finds the same triangles and keeps geoset and key; nothing under the circle
// leaves no geoset, key 0.
TEST_F(MdlCollision, LayerDecalKeepsTheLayersTrianglesInTheCircle) {
    const std::vector<Triangle> low = {{{{-50, -50, 20}, {50, -50, 20}, {0, 50, 20}}}};
    std::vector<Triangle> high;
    for (int i = 0; i < 4; ++i) {  // two near the centre, two 400 units off
        const float x = i < 2 ? (float)(i * 20 - 10) : 400.0f + (float)i;
        high.push_back(Triangle{{{x - 5, -5, -30}, {x + 5, -5, -30}, {x, 5, -30}}});
    }
    HModel model = Make(0xC05, {TwoSided(low), TwoSided(high)});
    const float centre[3] = {0, 0, 0};
    HGrGeoset geoset = nullptr;
    u32 key = 0, changed = 0;
    EXPECT_TRUE(ModelBuildLayerDecal(model, centre, 2, 30.0f, &geoset, &key, &changed));
    EXPECT_EQ(changed, 1u);
    ASSERT_NE(geoset, nullptr);
    const GrGeosetData& data = GrGeosetFromHandle(geoset)->Data();
    // The two near triangles (the winding that faces the downward line): 6 points, all on
    // layer 2's height.
    EXPECT_EQ(data.vertexCount, 6u);
    for (u32 i = 0; i < data.vertexCount; ++i) {
        float z;
        std::memcpy(&z, data.vertices.Ptr() + (size_t)data.vertexSize * i + 8, 4);
        EXPECT_EQ(z, -30.0f);
    }
    const HGrGeoset first = geoset;
    const u32 firstKey = key;
    EXPECT_NE(firstKey, 0u);
    EXPECT_FALSE(ModelBuildLayerDecal(model, centre, 2, 30.0f, &geoset, &key, &changed));
    EXPECT_EQ(changed, 0u);
    EXPECT_EQ(geoset, first);
    EXPECT_EQ(key, firstKey);
    const float away[3] = {-900, -900, 0};
    EXPECT_TRUE(ModelBuildLayerDecal(model, away, 2, 30.0f, &geoset, &key, &changed));
    EXPECT_EQ(geoset, nullptr);
    EXPECT_EQ(key, 0u);
    EXPECT_FALSE(ModelBuildLayerDecal(model, away, 2, 30.0f, &geoset, &key, &changed));
    HandleClose(model);
}

// The collision stream of a model that has only its packed stream is rebuilt, then read.
TEST_F(MdlCollision, MissingStreamIsRebuiltThenRead) {
    m_archive.Put(0xC04, Str(MpPackModel(Prop())));
    u32 error = 77;
    HFile file = ModelOpenCollisionFile(ArchivePath(0xC04).c_str(), &error);
    ASSERT_NE(file, nullptr);
    u32 skelFlags = 1, geoFlags = 1;
    TArray<u8> paths, cylinders;
    ModelReadCollisionInfo(file, &skelFlags, &geoFlags, &paths, &cylinders);
    EXPECT_EQ(geoFlags, 0x1000u);
    EXPECT_EQ(skelFlags, 0u);
    EXPECT_EQ(paths.Count(), 32u);  // the prop's two 16-byte records
    EXPECT_EQ(cylinders.Count(), 16u);
    HandleClose(file);
    // Nothing to rebuild from: logged, null.
    LogCapture log;
    EXPECT_EQ(ModelOpenCollisionFile(ArchivePath(0xC05).c_str(), nullptr), nullptr);
    EXPECT_TRUE(
        log.Has("Model: collision data for model file '" + Printable(0xC05) + "' could not be opened (0)"));
}

// Plane groups: kinds 0..4 become flags 12, 13, 14, 4, 8; any other kind is skipped and
// logged; a group that runs past the chunk ends the reading.
TEST_F(MdlCollision, PlaneGroupsMapTheirKinds) {
    MpBytes solids = MpWords({1, 8});
    for (u32 kind : {0u, 1u, 2u, 3u, 4u, 7u, 2u}) {
        MpPutU32(&solids, kind);
        MpPutU32(&solids, 1);
        for (u32 k = 0; k < 4; ++k)
            MpPutF32(&solids, (float)kind + 0.25f * (float)k);
    }
    MpPutU32(&solids, 0);
    MpPutU32(&solids, 5);  // five planes promised, none there
    m_archive.Put(0xC06, Container(2, {{MODEL_CHUNK_COLLISION_SOLIDS, Str(solids)}}), 11);
    HFile file = ModelOpenCollisionFile(ArchivePath(0xC06).c_str(), nullptr);
    ASSERT_NE(file, nullptr);
    TArray<u32> flags, counts;
    TArray<u8> planes;
    LogCapture log;
    ModelReadCollisionPlanes(file, &flags, &counts, &planes);
    EXPECT_TRUE(log.Has("Model: collision group of kind 7 skipped"));
    HandleClose(file);
    EXPECT_EQ(std::vector<u32>(flags.Ptr(), flags.Ptr() + flags.Count()),
              (std::vector<u32>{12, 13, 14, 4, 8, 14}));
    EXPECT_EQ(std::vector<u32>(counts.Ptr(), counts.Ptr() + counts.Count()), (std::vector<u32>(6, 1)));
    ASSERT_EQ(planes.Count(), 6u * 16);
    float first;
    std::memcpy(&first, planes.Ptr() + 5 * 16, 4);
    EXPECT_EQ(first, 2.0f);
}

}  // namespace MdlCollisionTests
