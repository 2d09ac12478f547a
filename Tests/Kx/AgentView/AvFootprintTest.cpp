// Footprints: their spacing, the surfaces and planes that take none, the cut on the ground's
// grid against a double-precision reference (area kept, every triangle inside one triangle of
// the grid), the mirrored feet, chunks that never pass 512 vertices, and the chunk table that
// drops the chunk least recently near the camera; on devices with vertex and pixel programs the
// bump-mapped prints with their frames, the ground's bump scales and the carried material file.
#include <cmath>
#include <string>
#include <vector>

#include "Kx/AgentView/AvFootprint.h"
#include "Kx/AgentView/AvFootprintMaterial.h"
#include "Tests/Kx/AgentView/AvFixture.h"
#include "Tests/Support/LogLines.h"
#include "Tools/ContentBuilder/CbFootprintMaterial.h"

namespace AvFootprintTests {

namespace {

using namespace AvTest;

class AvFootprints : public AvFixture {
protected:
    void SetUp() override {
        AvFixture::SetUp();
        AvShutdown();
        m_procs.footprintInit = AvFootprintInit;
        m_procs.footprintShutdown = AvFootprintShutdown;
        m_procs.footprintGather = [](f32, TArray<HGrModel>* items) { AvFootprintGather(items); };
        AvSetModuleProcs(&m_procs);
        AvInitialize();
    }
    static void Step(f32 x, f32 y, u32 plane = 0, i32 foot = 0, f32 scale = 1) {
        const AgentPoint point{x, y, plane, nullptr};
        const f32 position[3] = {x, y, 0}, direction[2] = {1, 0};
        AvFootprintAdd(point, position, direction, scale, foot);
    }
    // Starts the views again on a device of these capabilities.
    void RestartWithCaps(u32 caps) {
        AvShutdown();
        GrFake::DeviceSetMetric(m_device.Get(), GR_METRIC_CAPS, caps);
        AvInitialize();
    }
    static u32 Vertices(f32 x, f32 y) {
        u32 vertices = 0, indices = 0;
        const u16* list = nullptr;
        AvFootprintChunkAt(x, y, &vertices, &list, &indices);
        return vertices;
    }
};

TEST_F(AvFootprints, SpacingSurfacesAndPlanes) {
    Step(1000, 1000);
    const u32 one = Vertices(1000, 1000);
    ASSERT_GT(one, 0u);
    Step(1002.9f, 1000);
    EXPECT_EQ(Vertices(1000, 1000), one);
    Step(1003, 1000);
    EXPECT_GT(Vertices(1000, 1000), one);

    // Surfaces 8, 12, 28 and 40 take no print; a prop's plane neither.
    struct Case {
        u32 surface;
        bool print;
    } cases[] = {{0, true}, {4, true}, {8, false}, {12, false}, {24, true}, {28, false}, {40, false}, {44, true}};
    f32 x = 1100;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.surface);
        TestSupport::MapFakeSetSurface([&c](f32, f32) { return c.surface; });
        const u32 before = Vertices(x, 1000);
        Step(x += 20, 1000);
        EXPECT_EQ(Vertices(x, 1000) > before, c.print);
    }
    TestSupport::MapFakeSetSurface(nullptr);
    const u32 before = Vertices(x, 1000);
    Step(x += 20, 1000, 1);
    EXPECT_EQ(Vertices(x, 1000), before);
    // Outside the map none (the print's half-length reaches past the edge).
    Step(6.9f, 1000);
    EXPECT_EQ(AvFootprintChunkCount(), 1u);
}

// The print's cut checked in double precision: its triangles cover the quad's area and each
// lies inside one cell half of the 96-unit grid (split by the cell's diagonal x - y = const).
void CheckCut(const f32 position[3], f32 angle, f32 scale) {
    const f32 forward[3] = {std::cos(angle), std::sin(angle), 0}, normal[3] = {0, 0, -1};
    TArray<AvFootprintVertex> vertices;
    TArray<u16> indices;
    AvFootprintBuild(position, forward, normal, scale, 0, 0, &vertices, &indices);
    ASSERT_EQ(indices.Count() % 3, 0u);
    ASSERT_GE(indices.Count(), 6u);
    f64 area = 0;
    for (u32 t = 0; t < indices.Count(); t += 3) {
        const AvFootprintVertex* v[3] = {&vertices[indices[t]], &vertices[indices[t + 1]], &vertices[indices[t + 2]]};
        const f64 ax = v[1]->x - v[0]->x, ay = v[1]->y - v[0]->y, bx = v[2]->x - v[0]->x, by = v[2]->y - v[0]->y;
        area += std::fabs(ax * by - ay * bx) / 2;
        const f64 cx = ((f64)v[0]->x + v[1]->x + v[2]->x) / 3, cy = ((f64)v[0]->y + v[1]->y + v[2]->y) / 3;
        const f64 col = std::floor(cx / 96), row = std::floor(cy / 96);
        const f64 diagonal = (cx - 96 * col) - (cy - 96 * row);
        for (const AvFootprintVertex* p : v) {
            EXPECT_GE(p->x, 96 * col - 1e-3);
            EXPECT_LE(p->x, 96 * col + 96 + 1e-3);
            EXPECT_GE(p->y, 96 * row - 1e-3);
            EXPECT_LE(p->y, 96 * row + 96 + 1e-3);
            const f64 side = (p->x - 96 * col) - (p->y - 96 * row);
            EXPECT_GE(side * (diagonal > 0 ? 1 : -1), -1e-3);
            EXPECT_EQ(p->z, -1.0f);  // a unit above the flat ground
        }
    }
    const f64 quad = (7.0 * scale) * (14.0 * scale);
    EXPECT_NEAR(area, quad, 1e-3 * quad);
}

TEST_F(AvFootprints, TheCutFollowsTheGrid) {
    // Inside one cell: only the diagonal cuts.
    const f32 inside[3] = {96 * 10 + 48, 96 * 10 + 30, 0};
    CheckCut(inside, 0, 1);
    // Over several cells, turned.
    const f32 across[3] = {96 * 10 + 2, 96 * 11 + 3, 0};
    CheckCut(across, 0.5236f, 3);
    CheckCut(across, 2.0f, 2.5f);
}

TEST_F(AvFootprints, OddFeetAreMirrored) {
    const f32 position[3] = {96 * 5 + 48, 96 * 5 + 20, 0}, forward[3] = {1, 0, 0}, normal[3] = {0, 0, -1};
    for (i32 foot : {0, 1, 2, 3}) {
        SCOPED_TRACE(foot);
        TArray<AvFootprintVertex> v;
        TArray<u16> indices;
        AvFootprintBuild(position, forward, normal, 1, foot, 1, &v, &indices);
        ASSERT_GE(v.Count(), 4u);
        EXPECT_EQ(v[0].u < v[1].u, foot % 2 == 0);
        // Feet 0 and 1 take the atlas's right half, the others its left.
        EXPECT_EQ(std::fmin(v[0].u, v[1].u) >= 0.5f, foot < 2);
        EXPECT_EQ(std::fmax(v[0].u, v[1].u) <= 0.5f, foot >= 2);
        EXPECT_FLOAT_EQ(std::fabs(v[0].u - v[1].u), 0.25f);
        EXPECT_EQ(v[0].v, 0.5f);
        EXPECT_EQ(v[2].v, 1.0f);
    }
}

TEST_F(AvFootprints, ChunksNeverPass512Vertices) {
    u32 most = 0;
    bool recycled = false;
    for (u32 i = 0; i < 400; ++i) {
        Step(100 + 7.0f * (f32)(i % 300), 100 + 40.0f * (f32)(i / 300), 0, (i32)(i % 4));
        u32 vertices = 0, count = 0;
        const u16* indices = nullptr;
        AvFootprintChunkAt(100, 100, &vertices, &indices, &count);
        ASSERT_LE(vertices, AV_FOOTPRINT_CHUNK_VERTICES);
        recycled |= vertices < most;
        most = std::max(most, vertices);
        ASSERT_EQ(count % 3, 0u);
        for (u32 k = 0; k < count; ++k)
            ASSERT_LT(indices[k], vertices);
        EXPECT_GT(count, 0u);
    }
    EXPECT_GT(most, AV_FOOTPRINT_CHUNK_VERTICES - 32);
    EXPECT_FALSE(recycled);  // once full the chunk keeps its size and reuses its vertices
}

TEST_F(AvFootprints, PrintsTooLargeForTheirChunkAreRefused) {
    // A print of scale 100 (1400 units long) cut over about a hundred cells needs more vertices
    // than an empty chunk holds, and than a chunk can recycle once it holds some.
    TestSupport::LogLines log;
    Step(1000, 1000, 0, 0, 100);
    EXPECT_EQ(Vertices(1000, 1000), 0u);
    Step(2500, 2500);
    const u32 small = Vertices(1000, 1000);
    ASSERT_GT(small, 0u);
    Step(1500, 1500, 0, 0, 100);
    EXPECT_EQ(Vertices(1000, 1000), small);
    EXPECT_EQ(log.Count("does not fit its chunk"), 2u);
}

TEST_F(AvFootprints, TheChunkLeastRecentlyNearTheCameraGoes) {
    TestSupport::MapFakeSetRect({0, 0, 65536, 65536});
    auto centre = [](u32 i) { return AV_FOOTPRINT_CHUNK * (f32)(i % 20) + 1536; };
    auto row = [](u32 i) { return AV_FOOTPRINT_CHUNK * (f32)(i / 20) + 1536; };
    for (u32 i = 0; i < AV_FOOTPRINT_CHUNKS; ++i)
        Step(centre(i), row(i));
    EXPECT_EQ(AvFootprintChunkCount(), AV_FOOTPRINT_CHUNKS);
    // The camera over chunk 0 draws it (and its neighbours 1, 20, 21): chunk 2 is the oldest now.
    const f32 eye[3] = {centre(0), row(0), -600}, target[3] = {centre(0), row(0) + 100, 0};
    AvSetCamera(eye, target);
    Gather();
    Step(centre(AV_FOOTPRINT_CHUNKS), row(AV_FOOTPRINT_CHUNKS));
    EXPECT_EQ(AvFootprintChunkCount(), AV_FOOTPRINT_CHUNKS);
    EXPECT_GT(Vertices(centre(0), row(0)), 0u);
    EXPECT_EQ(Vertices(centre(2), row(2)), 0u);
    EXPECT_GT(Vertices(centre(3), row(3)), 0u);
    EXPECT_GT(Vertices(centre(AV_FOOTPRINT_CHUNKS), row(AV_FOOTPRINT_CHUNKS)), 0u);
}

TEST_F(AvFootprints, BumpMappedPrintsNeedVertexAndPixelPrograms) {
    struct Case {
        u32 caps;
        bool bump;
    } cases[] = {{0x808000, true}, {0x808000 | 0x10, true}, {0x808200, false}, {0x800000, false}, {0x8000, false}, {0, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.caps);
        RestartWithCaps(c.caps);
        EXPECT_EQ(AvFootprintBumpMapped(), c.bump);
        Step(1000, 1000);
        EXPECT_GT(Vertices(1000, 1000), 0u);
        EXPECT_EQ(AvFootprintChunkFramesAt(1000, 1000) != nullptr, c.bump);
    }
    RestartWithCaps(0);
}

TEST_F(AvFootprints, BumpMappedPrintsCarryTheirFrameScaledByTheGround) {
    RestartWithCaps(0x808000);
    // Surface -> bump scale and atlas row (rows: v 0..0.5 and 0.5..1).
    struct Case {
        u32 surface;
        f32 bumpScale;
        f32 vMin;
    } cases[] = {{0, 0.0f, 0}, {4, 1.0f, 0}, {24, 0.1f, 0}, {44, 0.15f, 0}, {48, 4.0f, 0.5f}, {52, 1.0f, 0}, {200, 1.0f, 0}};
    f32 x = 1000;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.surface);
        TestSupport::MapFakeSetSurface([&c](f32, f32) { return c.surface; });
        // Each in a chunk of its own, facing +y, foot 1 (mirrored).
        x += AV_FOOTPRINT_CHUNK;
        const AgentPoint point{x, 1000, 0, nullptr};
        const f32 position[3] = {x, 1000, 0}, direction[2] = {0, 1};
        AvFootprintAdd(point, position, direction, 2, 1);
        u32 vertices = 0, count = 0;
        const u16* indices = nullptr;
        const AvFootprintVertex* v = AvFootprintChunkAt(x, 1000, &vertices, &indices, &count);
        const AvFootprintFrame* frames = AvFootprintChunkFramesAt(x, 1000);
        ASSERT_TRUE(v && frames);
        ASSERT_GE(vertices, 4u);
        for (u32 i = 0; i < vertices; ++i) {
            EXPECT_GE(v[i].v, c.vMin);
            EXPECT_LE(v[i].v, c.vMin + 0.5f);
            const AvFootprintFrame& f = frames[i];
            EXPECT_EQ(f.normal[0], 0.0f);
            EXPECT_EQ(f.normal[1], 0.0f);
            EXPECT_EQ(f.normal[2], -1.0f);
            // Facing +y on ground whose up is -z: N x F is +x, the half-width 3.5 x 2 taken
            // mirrored; the forward tangent is minus the half-length 7 x 2 (the forward
            // direction is normalised by the fast reciprocal square root, within 0.5%).
            const f32 near = 0.005f * 14 * c.bumpScale + 1e-6f;
            EXPECT_NEAR(f.side[0], -7.0f * c.bumpScale, near);
            EXPECT_NEAR(f.side[1], 0.0f, near);
            EXPECT_NEAR(f.forward[0], 0.0f, near);
            EXPECT_NEAR(f.forward[1], -14.0f * c.bumpScale, near);
            EXPECT_EQ(f.side[2], 0.0f);
            EXPECT_EQ(f.forward[2], 0.0f);
        }
    }
    TestSupport::MapFakeSetSurface(nullptr);
    RestartWithCaps(0);
}

TEST_F(AvFootprints, TheCarriedBumpMaterialIsWhatTheBuilderWrites) {
    std::string built, error;
    ASSERT_TRUE(CbFootprintBuildMaterial(&built, &error)) << error;
    ASSERT_EQ(built.substr(0, 4), "AMAT");
    u32 bytes = 0;
    const u8* data = AvFootprintBumpMaterial(&bytes);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(data), bytes), built)
        << "run thv-content footprint-material to write " << CB_FOOTPRINT_MATERIAL_PATH << " again";
}

}  // namespace

}  // namespace AvFootprintTests
