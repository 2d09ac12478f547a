/*
 * Checks the vertices and indices of the generated box, disc, cylinder and quad against tables
 * written by hand or recomputed in the test. Before a test, the fixture puts recording functions
 * in the module table; they note the arguments in shared state and then call the real creators, so
 * the geometry can be read back from live objects. That state is cleared at set-up and holds the
 * latest call, so it has to be read right after the build it describes. Further checks cover
 * reference counts, refused arguments and the largest sizes that 16-bit indices can address.
 */
#include "Engine/Gr/GrBuild.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <optional>
#include <vector>

#include "Tests/Engine/Gr/GrModelUtil.h"
#include "Tests/Support/GrFake.h"

namespace GrBuildTests {

namespace {

// Mirrors the vertex layout byte for byte: eight floats, 32 bytes, no padding. Both the memcpy
// from the raw vertex buffer and the memcmp below depend on that, so a new or reordered field
// breaks them.
struct V {
    float x, y, z, nx, ny, nz, u, v;
    // Compares bits, not values: 0.0f and -0.0f count as different, and the last bit of a rounded
    // result matters. Expected values therefore have to be computed with the same float operations
    // as the builder's.
    bool operator==(const V& o) const { return std::memcmp(this, &o, sizeof o) == 0; }
};

// Lets gtest print readable values when an EXPECT_EQ on vertices fails. It is found by
// argument-dependent lookup, so it has to stay in the same namespace as V.
std::ostream& operator<<(std::ostream& os, const V& v) {
    return os << "(" << v.x << " " << v.y << " " << v.z << " | " << v.nx << " " << v.ny << " " << v.nz << " | " << v.u
              << " " << v.v << ")";
}

// Turns the raw bytes into V records after checking format and size. The checks are EXPECT because
// gtest's ASSERT macros cannot be used in a function that returns a value.
std::vector<V> Vertices(const GrTest::GeosetContents& g) {
    EXPECT_EQ(g.fvf, 0x105u);
    EXPECT_EQ(g.vertices.size(), g.vertexCount * sizeof(V));
    std::vector<V> out(g.vertexCount);
    std::memcpy(out.data(), g.vertices.data(), out.size() * sizeof(V));
    return out;
}

// What the shapes asked the module table for, the graphics core's own creators doing the work.
struct Asked {
    // Starts with all bits set, so a test in which no geoset was created does not read a zero that
    // looks like real flags.
    u32 geosetFlags = 0xFFFFFFFF;
    std::vector<HGrMaterial> materials;
    bool hadWorld = false, hadTexture = false, hadVisible = false, hadColors = false;
};
// Lives outside the fixture because the recording lambdas capture nothing and so cannot reach its
// members.
Asked s_asked;

class GrBuildTest : public testing::Test {
protected:
    void SetUp() override {
        m_procs.emplace();
        m_material.emplace();
        s_asked = {};
        GrFake::SetModuleProc(&GrModuleProcs::geosetCreate, [](u32 vertexCount, u32 fvf, const void* vertices,
                                                               u32 indexCount, const u16* indices, u32 flags) {
            s_asked.geosetFlags = flags;
            return GrGeosetCreate(vertexCount, fvf, vertices, indexCount, indices, flags);
        });
        GrFake::SetModuleProc(&GrModuleProcs::modelCreate,
                              [](u32 count, const void* const* geometry, const HGrMaterial* materials,
                                 const CGrMatrix* world, const CGrMatrix* texture, const u32* visible, const u32* colors) {
                                  // Copies the handles, since the array belongs to the caller and
                                  // may be gone when the test looks. The optional arrays below are
                                  // reduced to whether a pointer was passed.
                                  s_asked.materials.assign(materials, materials + count);
                                  s_asked.hadWorld = world, s_asked.hadTexture = texture;
                                  s_asked.hadVisible = visible, s_asked.hadColors = colors;
                                  return GrModelCreateWith(count, geometry, materials, world, texture, visible, colors);
                              });
    }
    void TearDown() override {
        // Reverse order of SetUp: the material goes while the procs still exist.
        m_material.reset();
        m_procs.reset();
    }
    HGrMaterial Material() const { return m_material->Get(); }
    // The geometry of a built model's one submodel: the model holds it.
    static CIGrIdObject* Geometry(HGrModel m) { return GrModelGetSubmodelGeometry(GrModelFromHandle(m), 0); }
    // The references a model holds on its submodel's geoset: those of a model made of a geoset
    // whose own handle is then closed.
    int ModelReferences() const {
        const float v[3][8] = {};
        const u16 tri[3] = {0, 1, 2};
        const void* geometry = GrGeosetCreate(3, 0x105, v, 3, tri, GR_GEOSET_COPY);
        const HGrMaterial material = Material();
        HGrModel m = GrModelCreate(1, &geometry, &material, nullptr, nullptr);
        HandleClose(geometry);
        // Measured on a model built by hand rather than written as a constant, so the tests do not
        // depend on how many references a model takes.
        const int references = Geometry(m)->GetRefCount();
        HandleClose(m);
        return references;
    }

    // Optional, so that SetUp and TearDown decide when these are built and destroyed.
    std::optional<GrTest::RealModelProcs> m_procs;
    std::optional<GrTest::PlainMaterial> m_material;
};

TEST_F(GrBuildTest, Box) {
    // The extents differ on every axis, so swapped axes or corners show up. The centre is x = (-1
    // + 10) / 2 = 4.5 and y = (-2 + 20) / 2 = 9.
    const float lo[3] = {-1, -2, -3}, hi[3] = {10, 20, 30};
    HGrGeoset h = GrBuildBoxGeoset(lo, hi);
    ASSERT_NE(h, nullptr);
    const GrTest::GeosetContents g = GrTest::Contents(h);
    EXPECT_EQ(s_asked.geosetFlags, GR_GEOSET_COPY);
    const std::vector<V> v = Vertices(g);
    // Two z faces with a centre and four corners give 10 vertices, and four sides with four
    // corners give 16. Corners are repeated between faces because their normals differ.
    ASSERT_EQ(v.size(), 26u);
    // The table: centres, corners, per side its normal and texture coordinates.
    const V want[26] = {
        {4.5f, 9, -3, 0, 0, -1, 0, 0},        {-1, -2, -3, 0, 0, -1, 0, 0.25f},    {10, -2, -3, 0, 0, -1, 0.25f, 0.25f},
        {10, 20, -3, 0, 0, -1, 0.5f, 0.25f},  {-1, 20, -3, 0, 0, -1, 0.75f, 0.25f}, {4.5f, 9, 30, 0, 0, 1, 0, 1},
        {-1, -2, 30, 0, 0, 1, 0, 0.75f},      {10, -2, 30, 0, 0, 1, 0.25f, 0.75f},  {10, 20, 30, 0, 0, 1, 0.5f, 0.75f},
        {-1, 20, 30, 0, 0, 1, 0.75f, 0.75f},  {-1, -2, -3, 0, -1, 0, 0, 0.25f},     {10, -2, -3, 0, -1, 0, 0.25f, 0.25f},
        {-1, -2, 30, 0, -1, 0, 0, 0.75f},     {10, -2, 30, 0, -1, 0, 0.25f, 0.75f}, {10, -2, -3, 1, 0, 0, 0.25f, 0.25f},
        {10, 20, -3, 1, 0, 0, 0.5f, 0.25f},   {10, -2, 30, 1, 0, 0, 0.25f, 0.75f},  {10, 20, 30, 1, 0, 0, 0.5f, 0.75f},
        {10, 20, -3, 0, 1, 0, 0.5f, 0.25f},   {-1, 20, -3, 0, 1, 0, 0.75f, 0.25f},  {10, 20, 30, 0, 1, 0, 0.5f, 0.75f},
        {-1, 20, 30, 0, 1, 0, 0.75f, 0.75f},  {-1, 20, -3, -1, 0, 0, 0.75f, 0.25f}, {-1, -2, -3, -1, 0, 0, 1, 0.25f},
        {-1, 20, 30, -1, 0, 0, 0.75f, 0.75f}, {-1, -2, 30, -1, 0, 0, 1, 0.75f},
    };
    for (int i = 0; i < 26; ++i)
        EXPECT_EQ(v[i], want[i]) << i;
    // The z faces are fans of four triangles around vertices 0 and 5, wound in opposite directions
    // as they face opposite ways. The sides start at 10, 14, 18 and 22, with offsets 0, 1, 2, 2,
    // 1, 3.
    const std::vector<u16> idx = {0,  2,  1,  0,  3,  2,  0,  4,  3,  0,  1,  4,  5,  6,  7,  5,
                                  7,  8,  5,  8,  9,  5,  9,  6,  10, 11, 12, 12, 11, 13, 14, 15,
                                  16, 16, 15, 17, 18, 19, 20, 20, 19, 21, 22, 23, 24, 24, 23, 25};
    EXPECT_EQ(g.indices, idx);
    HandleClose(h);
}

TEST_F(GrBuildTest, Disc) {
    const float centre[3] = {1, 2, 3};
    for (int uvMode : {0, 1}) {
        HGrModel m = GrBuildDisc(centre, 2, 4, uvMode, Material());
        ASSERT_NE(m, nullptr);
        ASSERT_EQ(s_asked.materials.size(), 1u);
        EXPECT_EQ(s_asked.materials[0], Material());
        EXPECT_FALSE(s_asked.hadWorld || s_asked.hadTexture || s_asked.hadVisible || s_asked.hadColors);
        EXPECT_EQ(s_asked.geosetFlags, GR_GEOSET_COPY);
        EXPECT_EQ(Geometry(m)->GetRefCount(), ModelReferences()) << "the model holds the only references";
        const GrTest::GeosetContents g = GrTest::Contents(Geometry(m));
        const std::vector<V> v = Vertices(g);
        ASSERT_EQ(v.size(), 5u);
        // Rim at 0, 90, 180 and 270 degrees.
        const float rim[4][2] = {{3, 2}, {1, 4}, {-1, 2}, {1, 0}};
        const float mid = uvMode ? 0.5f : 0.0f;
        EXPECT_EQ(v[0], (V{1, 2, 3, 0, 0, -1, mid, mid}));
        for (int k = 0; k < 4; ++k) {
            // Near rather than equal: a float angle only approximates 90 degrees, so its cosine is
            // not exactly 0.
            EXPECT_NEAR(v[k + 1].x, rim[k][0], 1e-6) << k;
            EXPECT_NEAR(v[k + 1].y, rim[k][1], 1e-6) << k;
            EXPECT_EQ(v[k + 1].z, 3.0f);
            EXPECT_EQ(v[k + 1].nz, -1.0f);
        }
        // The last triangle wraps back to vertex 1. The disc has no doubled seam vertex, unlike
        // the cylinder.
        EXPECT_EQ(g.indices, (std::vector<u16>{0, 2, 1, 0, 3, 2, 0, 4, 3, 0, 1, 4}));
        HandleClose(m);
    }
    // Against a plain transcription, the angle summed in float.
    for (u32 rings : {3u, 7u, 64u, 1000u}) {
        HGrModel m = GrBuildDisc(centre, 5.5f, rings, 1, Material());
        const std::vector<V> v = Vertices(GrTest::Contents(Geometry(m)));
        ASSERT_EQ(v.size(), rings + 1);
        float theta = 0;
        const float step = 6.2831855f / (float)rings;
        for (u32 k = 0; k < rings; ++k) {
            const float c = cosf(theta), s = sinf(theta);
            EXPECT_EQ(v[k + 1], (V{1 + 5.5f * c, 2 + 5.5f * s, 3, 0, 0, -1, 0.5f + 0.5f * c, 0.5f - 0.5f * s}))
                << rings << " " << k;
            // Summing has to stay as it is: k * step rounds differently, and the comparison above
            // is bit for bit.
            theta += step;
        }
        HandleClose(m);
    }
}

TEST_F(GrBuildTest, Cylinder) {
    const float centre[2] = {1, -1}, z[2] = {-2, 4};
    const float radius = 3;
    for (u32 rings : {3u, 5u, 100u}) {
        HGrModel m = GrBuildCylinder(centre, radius, z, rings, Material());
        ASSERT_NE(m, nullptr);
        const GrTest::GeosetContents g = GrTest::Contents(Geometry(m));
        const std::vector<V> v = Vertices(g);
        const u32 r = rings;
        // Each cap has a centre and r + 1 rim vertices, and the wall has r + 1 pairs: 2(r + 2) +
        // 2(r + 1) = 4r + 6, or 18 for r = 3. The caps take 3r indices each and the wall 6r.
        ASSERT_EQ(v.size(), 4 * r + 6);
        ASSERT_EQ(g.indices.size(), 12 * r);
        // Transcription: the corner's latitude, the angle summed in float, closed at j = rings.
        const float a = atan2f(3, radius) / 3.14159265f;
        // The 3 in atan2f is half the height, (4 - -2) / 2. With radius 3 the angle is an eighth
        // of a turn, so a = 0.25 and the rims get 0.75 and 0.25.
        const float vTop = 0.5f + a, vBottom = 0.5f - a;
        std::vector<V> want(4 * r + 6);
        want[0] = {1, -1, 4, 0, 0, 1, 0.5f, 1};
        want[r + 2] = {1, -1, -2, 0, 0, -1, 0.5f, 0};
        float theta = 0;
        for (u32 j = 0; j <= r; ++j) {
            // The closing vertex reuses angle 0, because the summed angle would miss a full turn
            // by rounding. It is still a separate vertex, since u must be 1 there and 0 at the
            // start.
            const float t = j == r ? 0 : theta;
            const float c = cosf(t), s = sinf(t), u = (float)j / (float)r;
            const float x = 1 + radius * c, y = -1 + radius * s;
            want[1 + j] = {x, y, 4, 0, 0, 1, u, vTop};
            want[r + 3 + j] = {x, y, -2, 0, 0, -1, u, vBottom};
            want[2 * r + 4 + 2 * j] = {x, y, 4, c, s, 0, u, vTop};
            want[2 * r + 5 + 2 * j] = {x, y, -2, c, s, 0, u, vBottom};
            theta += 6.2831855f / (float)r;
        }
        for (u32 i = 0; i < want.size(); ++i)
            EXPECT_EQ(v[i], want[i]) << rings << " vertex " << i;
        std::vector<u16> idx;
        for (u32 i = 0; i < r; ++i)
            idx.insert(idx.end(), {0, (u16)(i + 1), (u16)(i + 2)});
        // The bottom fan swaps its rim vertices to face the other way: for r = 3 it starts 5, 7,
        // 6.
        for (u32 k = 0; k < r; ++k)
            idx.insert(idx.end(), {(u16)(r + 2), (u16)(r + k + 4), (u16)(r + k + 3)});
        for (u32 l = 0; l < r; ++l) {
            // Wall vertices alternate top and bottom, so a step of 2 moves to the next pair. For r
            // = 3 the first s is 10 and the last is 14, whose s + 3 = 17 is the final vertex.
            const u16 s = (u16)(2 * r + 4 + 2 * l);
            idx.insert(idx.end(), {s, (u16)(s + 1), (u16)(s + 2), (u16)(s + 2), (u16)(s + 1), (u16)(s + 3)});
        }
        EXPECT_EQ(g.indices, idx);
        // The seam: the last rim vertices lie exactly on the first.
        EXPECT_EQ(v[1 + r].x, v[1].x);
        EXPECT_EQ(v[1 + r].y, v[1].y);
        // The bottom rim runs from r + 3 to 2r + 3.
        EXPECT_EQ(v[2 * r + 3].x, v[r + 3].x);
        HandleClose(m);
    }
}

TEST_F(GrBuildTest, Quad) {
    const float rect[4] = {1, 2, 3, 4};
    struct Case {
        int uvMode;
        float uv[4][2];
    } cases[] = {{1, {{0, 1}, {0, 0}, {1, 1}, {1, 0}}}, {0, {{-1, -1}, {-1, 1}, {1, -1}, {1, 1}}}};
    // Mode 1 spans 0 to 1 with v falling as y rises; mode 0 spans -1 to 1 with v rising with y.
    for (const Case& c : cases) {
        HGrGeoset h = GrBuildQuadGeoset(rect, 9, c.uvMode);
        const GrTest::GeosetContents g = GrTest::Contents(h);
        const std::vector<V> v = Vertices(g);
        const float xy[4][2] = {{1, 2}, {1, 4}, {3, 2}, {3, 4}};
        for (int i = 0; i < 4; ++i)
            EXPECT_EQ(v[i], (V{xy[i][0], xy[i][1], 9, 0, 0, -1, c.uv[i][0], c.uv[i][1]})) << c.uvMode << " " << i;
        EXPECT_EQ(g.indices, (std::vector<u16>{0, 1, 2, 2, 1, 3}));
        HandleClose(h);
    }
    HGrModel m = GrBuildQuad(rect, 9, 1, Material());
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(Geometry(m)->GetRefCount(), ModelReferences());
    HandleClose(m);
}

TEST_F(GrBuildTest, Refusals) {
    const float lo[3] = {0, 0, 0}, nan = std::nanf("");
    // Each row is reversed on one axis only, so a check missing for that axis cannot hide behind
    // another.
    const float reversed[3][3] = {{-1, 1, 1}, {1, -1, 1}, {1, 1, -1}};
    for (const auto& hi : reversed)
        EXPECT_EQ(GrBuildBoxGeoset(lo, hi), nullptr);
    const float nanCorner[3] = {1, nan, 1};
    // Every ordered comparison with NaN is false, so a plain hi < lo test would let this corner
    // through.
    EXPECT_EQ(GrBuildBoxGeoset(lo, nanCorner), nullptr);
    HGrGeoset flat = GrBuildBoxGeoset(lo, lo);
    EXPECT_NE(flat, nullptr) << "a flat box is fine";
    HandleCloseSafe(flat);

    const float centre[3] = {0, 0, 0}, z[2] = {0, 1}, rect[4] = {0, 0, 1, 1};
    EXPECT_EQ(GrBuildDisc(centre, 1, 2, 1, Material()), nullptr);
    // A disc has rings + 1 vertices, so 65536 would need index 65536, one more than a u16 holds.
    EXPECT_EQ(GrBuildDisc(centre, 1, 65536, 1, Material()), nullptr);
    EXPECT_EQ(GrBuildDisc(centre, 1, 8, 1, nullptr), nullptr);
    EXPECT_EQ(GrBuildCylinderGeoset(centre, 1, z, 2), nullptr);
    // 4 * 16383 + 6 = 65538 vertices, two too many for 16-bit indices; one ring fewer gives 65534.
    EXPECT_EQ(GrBuildCylinderGeoset(centre, 1, z, 16383), nullptr);
    EXPECT_EQ(GrBuildCylinder(centre, 1, z, 8, nullptr), nullptr);
    EXPECT_EQ(GrBuildQuad(rect, 0, 1, nullptr), nullptr);

    // The largest counts that 16-bit indices reach are built, their last index in range.
    HGrModel disc = GrBuildDisc(centre, 1, 65535, 0, Material());
    ASSERT_NE(disc, nullptr);
    const GrTest::GeosetContents dg = GrTest::Contents(Geometry(disc));
    EXPECT_EQ(dg.vertexCount, 65536u);
    EXPECT_EQ(dg.indices[dg.indices.size() - 1], 65535);
    HandleClose(disc);
    HGrGeoset cyl = GrBuildCylinderGeoset(centre, 1, z, 16382);
    ASSERT_NE(cyl, nullptr);
    const GrTest::GeosetContents cg = GrTest::Contents(cyl);
    EXPECT_EQ(cg.vertexCount, 65534u);
    // The last wall triangle ends at s + 3 = 4r + 5, which is 65533 for r = 16382.
    EXPECT_EQ(cg.indices[cg.indices.size() - 1], 65533);
    HandleClose(cyl);
}

}  // namespace

}  // namespace GrBuildTests
