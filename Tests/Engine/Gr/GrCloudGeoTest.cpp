/*
 * Checks the vertices and indices a cloud hands to the back end. Most tests create a cloud, push
 * particles straight into its list, have it written into buffers sized by its own counts, and
 * compare corners, texture coordinates, colours or order with values worked out by hand. The
 * fixture keeps the handles and closes them after the test, so the cloud pointers must not outlive
 * it. The last test needs no cloud and runs the key sort directly against the standard one.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "Base/Rtl/Math.h"
#include "Engine/Gr/GrCloud.h"
#include "Engine/Gr/GrCloudInt.h"

namespace GrCloudGeoTests {

using namespace IGrCloud;

namespace {

struct Drawn {
    std::vector<EffectVertex> vertices;
    std::vector<u16> indices;
    // Starts at a value the tests do not expect, so a draw that failed to write it would not pass
    // for 1.
    u32 transformed = 9;
};

class GrCloudGeoTest : public testing::Test {
protected:
    void TearDown() override {
        for (HGrCloud c : m_clouds)
            HandleClose(c);
    }
    CIGrCloud* Make(u32 flags, float scale = 1, GrRange lifetime = {1, 1}) {
        HGrCloud c = GrCloudCreate(0, scale, {0, 0, 0}, {0, 0, 0}, 0, lifetime, 0, nullptr, flags);
        m_clouds.push_back(c);
        return CloudFromHandle(c);
    }
    // The handle of the newest cloud: a test that makes several must use it before the next Make.
    HGrCloud Handle() const { return m_clouds.back(); }
    // Bypasses emission, so position and age are exactly what the test gives. With a lifetime of
    // 1, the age is also the fraction of life spent.
    static void Add(CIGrCloud* c, GrVec3 position, float age = 0, u32 rotation = 0) {
        Particle p{};
        p.position = position;
        p.inverseMass = 1;
        p.age = age;
        p.lifetime = 1;
        p.rotation = rotation;
        c->m_particles.push_back(p);
    }
    // The counts are read here, so particles must be added before the call.
    static Drawn Draw(CIGrCloud* c, const CGrMatrix& m, const CGrMatrix& v, u32 flags = 0) {
        Drawn d;
        d.vertices.resize(c->GetVertexCount());
        d.indices.resize(c->GetIndexCount());
        c->OutputVertices((u32)d.vertices.size(), d.vertices.data(), c->GetVertexFvf(), (u32)d.indices.size(),
                          d.indices.data(), &m, 1, &v, &d.transformed, flags);
        return d;
    }
    std::vector<HGrCloud> m_clouds;
};

CGrMatrix Scaled(float s, GrVec3 t) {
    CGrMatrix m = GR_MATRIX_IDENTITY;
    for (int i = 0; i < 3; ++i)
        m.m[i][i] = s;
    m.m[0][3] = t.x;
    m.m[1][3] = t.y;
    m.m[2][3] = t.z;
    // The flags have to describe the matrix: scale 1 leaves them at 0 even when there is a
    // translation.
    m.flags = s == 1 ? 0u : (u32)GR_MATRIX_SCALE;
    return m;
}

CGrMatrix Look(GrVec3 eye, GrVec3 dir) {
    CGrMatrix v;
    v.SetLookDir(eye, dir, {0, 0, 1});
    return v;
}

TEST_F(GrCloudGeoTest, EmptyCloudWritesNothing) {
    CIGrCloud* c = Make(GR_CLOUD_QUAD_GEOMETRY);
    EXPECT_EQ(c->GetVertexCount(), 0u);
    EXPECT_EQ(c->GetIndexCount(), 0u);
    const Drawn d = Draw(c, GR_MATRIX_IDENTITY, GR_MATRIX_IDENTITY, 0x40000);
    // The flag is set even though no vertex was written.
    EXPECT_EQ(d.transformed, 1u);
}

TEST_F(GrCloudGeoTest, HalfColourRequestHalvesEveryChannel) {
    CIGrCloud* c = Make(GR_CLOUD_QUAD_GEOMETRY);
    const float time = 0;
    const u32 color = 0xFF80FF01u;
    ASSERT_TRUE(GrCloudSetColorRamp(Handle(), 1, &time, &color));
    // A ramp of one key has nothing to interpolate, so the age of 0.7 below must still give the
    // key's colour.
    EXPECT_EQ(c->m_rampRate, 0);
    Add(c, {0, 0, 0}, 0.7f);
    const Drawn plain = Draw(c, GR_MATRIX_IDENTITY, GR_MATRIX_IDENTITY);
    const Drawn half = Draw(c, GR_MATRIX_IDENTITY, GR_MATRIX_IDENTITY, 0x2000);
    for (int j = 0; j < 4; ++j) {
        EXPECT_EQ(plain.vertices[j].color, 0xFF80FF01u);
        // Each byte is halved by itself, rounding down: FF to 7F, 80 to 40, 01 to 00. Shifting the
        // whole word would leak low bits into the next channel and give 7FC07F80.
        EXPECT_EQ(half.vertices[j].color, 0x7F407F00u);
    }
    EXPECT_EQ(half.indices, (std::vector<u16>{0, 1, 3, 3, 1, 2}));
}

TEST_F(GrCloudGeoTest, FlipbookFramesFollowAge) {
    CIGrCloud* c = Make(0);
    ASSERT_TRUE(GrCloudSetFlipbook(Handle(), 2, 2, 0, 4, 10));
    // The cloud was made without flags; setting a flipbook turns it to quads, which the four
    // vertices per particle below rely on.
    EXPECT_TRUE(c->m_flags & GR_CLOUD_QUAD_GEOMETRY);
    Add(c, {0, 0, 0}, 0.2f);  // frame 2: column 0, row 1
    Add(c, {0, 0, 0}, 0.4f);  // frame 4 wraps to 0
    const Drawn d = Draw(c, GR_MATRIX_IDENTITY, GR_MATRIX_IDENTITY);
    // Each row holds u, v for four corners going round one cell of side 0.5. Age 0.2 at rate 10 is
    // frame 2, hence u from 0 to 0.5 and v from 0.5 to 1.
    const float want[2][8] = {{0, 0.5f, 0.5f, 0.5f, 0.5f, 1, 0, 1}, {0, 0, 0.5f, 0, 0.5f, 0.5f, 0, 0.5f}};
    for (int n = 0; n < 2; ++n)
        for (int j = 0; j < 4; ++j) {
            EXPECT_FLOAT_EQ(d.vertices[4 * n + j].u, want[n][2 * j]) << n << " " << j;
            EXPECT_FLOAT_EQ(d.vertices[4 * n + j].v, want[n][2 * j + 1]) << n << " " << j;
        }
}

TEST_F(GrCloudGeoTest, FlatQuadCornersIgnoreTheCamera) {
    CIGrCloud* c = Make(GR_CLOUD_FLAT_QUADS);
    EXPECT_EQ(c->m_flags, (u32)(GR_CLOUD_FLAT_QUADS | GR_CLOUD_QUAD_GEOMETRY));
    Add(c, {1, 2, 3}, 0, 0);
    const GrVec3 want[4] = {{0.5f, 0, 0}, {0, -0.5f, 0}, {-0.5f, 0, 0}, {0, 0.5f, 0}};
    const float l = MathFastSqrt(1);  // the world scale, by the table root
    // An identity view and an oblique one must give the same corners.
    for (const CGrMatrix& view : {GR_MATRIX_IDENTITY, Look({5, 5, 5}, GrVecNormalize({-1, -1, -1}))}) {
        const Drawn d = Draw(c, GR_MATRIX_IDENTITY, view);
        for (int j = 0; j < 4; ++j) {
            EXPECT_NEAR(d.vertices[j].x - 1, l * want[j].x, 1e-5);
            EXPECT_NEAR(d.vertices[j].y - 2, l * want[j].y, 1e-5);
            EXPECT_NEAR(d.vertices[j].z - 3, want[j].z, 1e-6);
        }
    }
}

TEST_F(GrCloudGeoTest, WorldScaleSizesQuadsAndTriangles) {
    for (u32 flags : {(u32)GR_CLOUD_QUAD_GEOMETRY, 0u}) {
        SCOPED_TRACE(flags);
        CIGrCloud* c = Make(flags, 3);
        Add(c, {1, 1, 1});
        const CGrMatrix view = Look({0, -10, 0}, {0, 1, 0});
        const Drawn one = Draw(c, Scaled(1, {0, 0, 0}), view);
        // Scale 2 and a shift of 5 along x take the particle from (1, 1, 1) to (7, 2, 2).
        const Drawn two = Draw(c, Scaled(2, {5, 0, 0}), view);
        // Centres at M p; the corners twice as far from them.
        const GrVec3 c1 = {1, 1, 1}, c2 = {7, 2, 2};
        for (size_t j = 0; j < one.vertices.size(); ++j) {
            const EffectVertex &a = one.vertices[j], &b = two.vertices[j];
            EXPECT_NEAR(b.x - c2.x, 2 * (a.x - c1.x), 2e-3);
            EXPECT_NEAR(b.y - c2.y, 2 * (a.y - c1.y), 2e-3);
            EXPECT_NEAR(b.z - c2.z, 2 * (a.z - c1.z), 2e-3);
        }
        EXPECT_EQ(one.transformed, 1u);
    }
}

TEST_F(GrCloudGeoTest, TrianglesFaceTheCamera) {
    CIGrCloud* c = Make(0, 2);
    Add(c, {0, 0, 0});
    const Drawn d = Draw(c, GR_MATRIX_IDENTITY, GR_MATRIX_IDENTITY);
    ASSERT_EQ(d.vertices.size(), 3u);
    EXPECT_TRUE(d.indices.empty());
    // S = scale x L = 2: (0, 1.5 S), (S, -S/2), (-S, -S/2), in the view's plane.
    const float want[3][4] = {{0, 3, 0.5f, -1}, {2, -1, 1.5f, 1}, {-2, -1, -0.5f, 1}};
    const float l = MathFastSqrt(1);
    // The texture's unit square just fits in the triangle: halfway down, at v = 0, u runs from 0
    // to 1, and x from -2 / 2 to 2 / 2, so the image covers a square of side S.
    for (int j = 0; j < 3; ++j) {
        EXPECT_NEAR(d.vertices[j].x, l * want[j][0], 1e-5);
        EXPECT_NEAR(d.vertices[j].y, l * want[j][1], 1e-5);
        EXPECT_EQ(d.vertices[j].z, 0);
        EXPECT_EQ(d.vertices[j].u, want[j][2]);
        EXPECT_EQ(d.vertices[j].v, want[j][3]);
    }
}

TEST_F(GrCloudGeoTest, SortedBackToFrontOnTheDepthKey) {
    CIGrCloud* c = Make(GR_CLOUD_QUAD_GEOMETRY);
    GrRandSeed(5);
    for (int i = 0; i < 500; ++i)  // with repeated positions: equal keys in any order
        Add(c, {(float)(GrRand() % 50), (float)(GrRand() % 50) - 25, (float)(GrRand() % 7)});
    CGrMatrix m;
    const float rows[3][4] = {{0, -1, 0, 3}, {1, 0, 0, 1}, {0, 0, 1, -2}};
    m.SetRows(rows);
    const CGrMatrix view = Look({-100, 20, 30}, GrVecNormalize({1, -0.2f, -0.3f}));
    // The key: the particle's depth in view space, brute force: V (M p), row 2.
    auto depth = [&](const GrVec3& p) { return view.TransformPoint(m.TransformPoint(p)).z; };
    std::vector<float> want;
    for (const Particle& p : c->m_particles)
        want.push_back(depth(p.position));
    // Largest depth first, which is the farthest particle first.
    std::sort(want.begin(), want.end(), std::greater<float>());

    // The draw reorders m_particles itself, so the list is read back afterwards. Comparing depths
    // rather than indices lets equal keys land in any order.
    const Drawn d = Draw(c, m, view, 0x40000);
    ASSERT_EQ(d.vertices.size(), 2000u);
    for (u32 n = 0; n < 500; ++n) {
        const Particle& p = c->m_particles[n];
        EXPECT_NEAR(depth(p.position), want[n], 1e-3) << n;
        // The quad of place n is centred on the n-th particle.
        const GrVec3 centre = m.TransformPoint(p.position);
        // Vertices 0 and 2 are opposite corners, so their midpoint is the quad's centre.
        EXPECT_NEAR((d.vertices[4 * n].x + d.vertices[4 * n + 2].x) / 2, centre.x, 1e-3);
    }
    // One particle is left as it is.
    CIGrCloud* one = Make(GR_CLOUD_QUAD_GEOMETRY);
    Add(one, {1, 2, 3});
    EXPECT_EQ(Draw(one, m, view, 0x40000).vertices.size(), 4u);
}

TEST_F(GrCloudGeoTest, SortOfKeysMatchesAReferenceSort) {
    GrRandSeed(9);
    for (u32 count : {0u, 1u, 2u, 17u, 100u, 4096u}) {
        // Keys take at most count / 2 + 1 values: 17 keys share 9, so repeats are certain there.
        // The + 1 keeps the divisor from being 0 when count is 1.
        std::vector<SortKey> keys(count);
        for (u32 i = 0; i < count; ++i)
            keys[i] = {(float)(GrRand() % (count / 2 + 1)), i};
        std::vector<float> want;
        for (const SortKey& k : keys)
            want.push_back(k.key);
        std::sort(want.begin(), want.end(), std::greater<float>());
        SortKeysDecreasing(keys.data(), count);
        std::vector<float> got;
        // Counts how often each index comes out; exactly once each means that no entry was lost or
        // doubled, which equal key lists alone would not show when keys repeat.
        std::vector<u32> seen(count, 0);
        for (const SortKey& k : keys) {
            got.push_back(k.key);
            ++seen[k.index];
        }
        EXPECT_EQ(got, want) << count;
        EXPECT_EQ(seen, std::vector<u32>(count, 1u)) << count;
    }
}

}  // namespace

}  // namespace GrCloudGeoTests
