#include "Engine/Gr/GrCloth.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>
#include <memory>
#include <vector>

#include "Base/Rtl/Math.h"
#include "Engine/Gr/GrClothInt.h"
#include "Engine/Gr/GrFvf.h"
#include "Tests/Engine/Gr/GrModelUtil.h"

namespace GrClothTests {

using namespace IGrCloth;

namespace {

using GrTest::Translation;

// A grid of w x h vertices `spacing` apart in the plane z = 0, one texture set (u, v = column,
// row), two triangles per cell; constraints along rows and columns, and both diagonals when
// shear is set.
struct Sheet {
    u32 w, h;
    float spacing;
    std::vector<float> vertices;  // x, y, z, u, v
    std::vector<u16> indices;
    std::vector<u16> pairs;
    std::vector<float> rest;

    Sheet(u32 w_, u32 h_, float s, bool shear) : w(w_), h(h_), spacing(s) {
        for (u32 y = 0; y < h; ++y)
            for (u32 x = 0; x < w; ++x)
                vertices.insert(vertices.end(), {x * s, y * s, 0, (float)x, (float)y});
        auto at = [&](u32 x, u32 y) { return (u16)(y * w + x); };
        for (u32 y = 0; y + 1 < h; ++y)
            for (u32 x = 0; x + 1 < w; ++x)
                indices.insert(indices.end(), {at(x, y), at(x + 1, y), at(x, y + 1), at(x + 1, y), at(x + 1, y + 1),
                                               at(x, y + 1)});
        auto link = [&](u16 a, u16 b, float r) {
            pairs.insert(pairs.end(), {a, b});
            rest.push_back(r);
        };
        for (u32 y = 0; y < h; ++y)
            for (u32 x = 0; x < w; ++x) {
                if (x + 1 < w)
                    link(at(x, y), at(x + 1, y), s);
                if (y + 1 < h)
                    link(at(x, y), at(x, y + 1), s);
                if (shear && x + 1 < w && y + 1 < h) {
                    link(at(x, y), at(x + 1, y + 1), s * std::sqrt(2.0f));
                    link(at(x + 1, y), at(x, y + 1), s * std::sqrt(2.0f));
                }
            }
    }
    u32 Count() const { return w * h; }
};

// A cloth of the sheet whose first `locked` vertices are locked, and a model to hang it on.
class GrClothTest : public testing::Test {
protected:
    void SetUp() override { GrClothEnable(true); }
    void TearDown() override {
        if (m_cloth)
            HandleClose(m_cloth);
        m_model.reset();
        GrClothEnable(true);
    }

    void Make(const Sheet& s, u32 locked, u32 flags = 0, const std::vector<u32>& groups = {}) {
        m_cloth = GrClothCreate(1, s.Count(), s.vertices.data(), (u32)s.indices.size(), s.indices.data(), locked,
                                groups.empty() ? nullptr : groups.data(), 1, nullptr, 0, nullptr, flags);
        ASSERT_NE(m_cloth, nullptr);
        ASSERT_TRUE(GrClothSetConstraints(m_cloth, 0, (u32)s.rest.size(), s.pairs.data(), s.rest.data()));
    }
    // A model whose submodel's group transforms are `transforms` and whose first world transforms
    // are `world`: group g follows world transform world.size() + g, which holds transforms[g].
    void SetModel(const std::vector<CGrMatrix>& transforms, const std::vector<CGrMatrix>& world = {}) {
        std::vector<CGrMatrix> all = world;
        all.insert(all.end(), transforms.begin(), transforms.end());
        const std::vector<std::vector<GrVec3>> groups(transforms.size(), std::vector<GrVec3>(3, GrVec3{0, 0, 0}));
        m_model.reset();
        m_model = std::make_unique<GrTest::GroupPerWorldModel>(groups, all, std::vector<CGrMatrix>{},
                                                               std::vector<CGrMatrix>{}, (u32)world.size());
    }
    void Update(float dt, u32 iterations = 8, GrVec3 force = {0, 0, 0}, float mass = 1) {
        const float f[3] = {force.x, force.y, force.z};
        GrClothUpdate(m_cloth, dt, iterations, m_model->Handle(), 0, f, mass);
    }
    CIGrCloth* C() const { return ClothFromHandle(m_cloth); }
    std::vector<GrVec3> Cur() const {
        const ControlPointSet& cps = C()->m_cps[C()->m_lodLevel];
        return std::vector<GrVec3>(cps.Cur(), cps.Cur() + cps.count);
    }
    std::vector<GrVec3> Prev() const {
        const ControlPointSet& cps = C()->m_cps[C()->m_lodLevel];
        return std::vector<GrVec3>(cps.Prev(), cps.Prev() + cps.count);
    }
    // What the back end gets: positions and normals of every written vertex, and the indices.
    struct Output {
        std::vector<GrVec3> positions, normals;
        std::vector<u16> indices;
        u32 transformed;
    };
    Output Draw(const std::vector<CGrMatrix>& transforms) {
        CIGrCloth* c = C();
        const u32 n = c->GetVertexCount(), ic = c->GetIndexCount(), fvf = c->GetVertexFvf();
        const u32 size = GrFvfGetSize(fvf);
        std::vector<u8> vb((size_t)n * size);
        Output out;
        out.indices.resize(ic);
        c->OutputVertices(n, vb.data(), fvf, ic, ic ? out.indices.data() : nullptr, transforms.data(),
                          (u32)transforms.size(), nullptr, &out.transformed, 0);
        for (u32 i = 0; i < n; ++i) {
            GrVec3 p, q;
            std::memcpy(&p, vb.data() + (size_t)i * size, 12);
            std::memcpy(&q, vb.data() + (size_t)i * size + 12, 12);
            out.positions.push_back(p);
            out.normals.push_back(q);
        }
        return out;
    }

    HGrCloth m_cloth = nullptr;
    std::unique_ptr<GrTest::GroupPerWorldModel> m_model;
};


void ExpectVec(const GrVec3& a, const GrVec3& b, float tol, const char* what, u32 i) {
    EXPECT_NEAR(a.x, b.x, tol) << what << " " << i;
    EXPECT_NEAR(a.y, b.y, tol) << what << " " << i;
    EXPECT_NEAR(a.z, b.z, tol) << what << " " << i;
}

TEST(GrClothConstraints, PassInListOrderWithTheTableReciprocal) {
    // A chain 0-1-2 stretched and compressed; the second constraint sees the first's result.
    ControlPointSet cps;
    const GrVec3 start[3] = {{0, 0, 0}, {3, 0, 0}, {3.5f, 1, 0}};
    for (auto& b : cps.buffer)
        b.Set(start, 3);
    cps.count = 3;
    cps.constraints.Add({{0, 1}, 2.0f});
    cps.constraints.Add({{1, 2}, 1.5f});
    cps.SatisfyConstraints();
    // Transcription: S = |d|^2 + r^2, a = S recip(2r), b = min(2r recip(S), 1), k = (a - r) b / 2.
    GrVec3 p[3] = {start[0], start[1], start[2]};
    for (const ClothConstraint& c : cps.constraints) {
        GrVec3& a = p[c.index[0]];
        GrVec3& b = p[c.index[1]];
        const GrVec3 d = {b.x - a.x, b.y - a.y, b.z - a.z};
        const float r = c.restLength;
        const float sum = d.x * d.x + d.y * d.y + d.z * d.z + r * r;
        const float along = sum * MathFastRecip(r + r);
        const float damp = std::fmin(2 * r * MathFastRecip(sum), 1.0f);
        const float k = (along - r) * damp * 0.5f;
        a = {a.x + d.x * k, a.y + d.y * k, a.z + d.z * k};
        b = {b.x - d.x * k, b.y - d.y * k, b.z - d.z * k};
    }
    for (u32 i = 0; i < 3; ++i)
        ExpectVec(cps.Cur()[i], p[i], 0, "constraint", i);
    // In exact arithmetic k = 1/2 - r^2 / S: the stretched first constraint pulls its ends
    // together by about (1/2 - 4/13) of their distance.
    EXPECT_NEAR(cps.Cur()[0].x, 3 * (0.5 - 4.0 / 13), 0.02);
    EXPECT_LT(cps.Cur()[1].x, 3.0f);
}

TEST_F(GrClothTest, FirstUpdatePlacesEveryParticleWithoutVelocity) {
    const Sheet s(4, 3, 1, false);
    Make(s, 2);
    const CGrMatrix m = Translation(5, -2, 7);
    SetModel({m});
    Update(0);  // dt 0: the first update steps all the same
    const std::vector<GrVec3> cur = Cur(), prev = Prev();
    for (u32 i = 0; i < s.Count(); ++i) {
        const GrVec3 placed = {s.vertices[5 * i] + 5, s.vertices[5 * i + 1] - 2, 7};
        // The locked ones exactly; the free ones up to the relaxation's approximate reciprocals.
        ExpectVec(cur[i], placed, i < 2 ? 0.0f : 1e-2f, "placed", i);
        EXPECT_EQ(std::memcmp(&cur[i], &prev[i], sizeof(GrVec3)), 0) << "no velocity " << i;
    }
    EXPECT_FLOAT_EQ(C()->m_accumulator, STEP);
}

TEST_F(GrClothTest, FixedStepsAndTheAccumulator) {
    const Sheet s(3, 3, 1, false);
    Make(s, 3);
    SetModel({GR_MATRIX_IDENTITY});
    // 0.1 s: one step, nothing carried over.
    Update(0.1f);
    EXPECT_EQ(C()->m_accumulator, 0.0f);
    HandleClose(m_cloth);
    m_cloth = nullptr;

    Make(s, 3);
    struct Step {
        bool steps;
        float accumulator;
    } steps[] = {{true, 0.0133333f}, {true, 0.0266667f}, {false, 0.0066667f}, {true, 0.02f}};
    for (const Step& st : steps) {
        const u32 before = C()->m_cps[0].current;
        Update(0.02f);
        EXPECT_EQ(C()->m_cps[0].current != before, st.steps);
        EXPECT_NEAR(C()->m_accumulator, st.accumulator, 1e-6);
    }
}

TEST_F(GrClothTest, AModelThatJumpsCarriesTheClothRigidly) {
    const Sheet s(4, 4, 1, false);
    Make(s, 1);
    GrClothSetConstraints(m_cloth, 0, 0, nullptr, nullptr);  // free particles: only motion moves them
    SetModel({GR_MATRIX_IDENTITY});
    Update(0.1f);
    const std::vector<GrVec3> before = Cur();
    SetModel({Translation(50, 0, 0)});
    Update(0.1f);
    std::vector<GrVec3> after = Cur(), prev = Prev();
    for (u32 i = 0; i < s.Count(); ++i) {
        EXPECT_EQ(after[i].x, before[i].x + 50) << i;
        EXPECT_EQ(after[i].y, before[i].y) << i;
        EXPECT_EQ(after[i].z, before[i].z) << i;
        EXPECT_EQ(std::memcmp(&after[i], &prev[i], sizeof(GrVec3)), 0) << i;
    }
    // No inertial kick on the next step: nothing moves.
    Update(0.1f);
    const std::vector<GrVec3> still = Cur();
    EXPECT_EQ(std::memcmp(still.data(), after.data(), after.size() * sizeof(GrVec3)), 0);
    // A move below the jump distance does push the free particles back.
    SetModel({Translation(60, 0, 0)});
    Update(0.1f);
    EXPECT_LT(Cur()[5].x, still[5].x);
}

TEST_F(GrClothTest, Colliders) {
    // A plane: a particle below it ends on it.
    {
        const Sheet s(2, 1, 1, false);
        Make(s, 1);
        GrClothSetConstraints(m_cloth, 0, 0, nullptr, nullptr);
        const float centre[3] = {0, 0, 5}, axis[3] = {0, 0, 1};
        ASSERT_TRUE(GrClothAddCollider(m_cloth, GR_CLOTH_COLLIDER_PLANE, 1, centre, axis, 1));
        SetModel({GR_MATRIX_IDENTITY}, {GR_MATRIX_IDENTITY, Translation(0, 0, -3)});
        // The plane's normal is scaled by the table reciprocal square root (8 bits or so): one
        // iteration leaves the particle within that precision of the plane, each further one
        // takes the rest of the way by the same factor.
        Update(0.1f, 1);
        EXPECT_NEAR(Cur()[1].z, 2.0f, 2.0f / 64);
        EXPECT_EQ(Cur()[0].z, 0.0f) << "locked particles are not collided";
        Update(0.1f, 4);
        EXPECT_NEAR(Cur()[1].z, 2.0f, 1e-5);
        HandleClose(m_cloth);
        m_cloth = nullptr;
    }
    // A sheet draped over a sphere and one over a lying cylinder: no particle stays deeper than
    // 1% of R.
    struct Case {
        u32 type;
        GrVec3 centre, axis;
        float radius;
    } cases[] = {
        {GR_CLOTH_COLLIDER_SPHERE, {4.5f, 4.5f, -3}, {0, 0, 1}, 4},
        {GR_CLOTH_COLLIDER_CYLINDER, {-1, 2.5f, -4.5f}, {1, 0, 0}, 3.5f},
    };
    for (const Case& c : cases) {
        // Hung from its first row, the sheet falls over the collider in front of it.
        const Sheet s(10, 10, 1, true);
        Make(s, 10);
        const float centre[3] = {c.centre.x, c.centre.y, c.centre.z}, axis[3] = {c.axis.x, c.axis.y, c.axis.z};
        ASSERT_TRUE(GrClothAddCollider(m_cloth, c.type, 0, centre, axis, c.radius / 2));
        // The collider's transform doubles its radius.
        CGrMatrix w = GR_MATRIX_IDENTITY;
        for (int i = 0; i < 3; ++i)
            w.m[i][i] = 2;
        w.flags = GR_MATRIX_SCALE;
        for (int i = 0; i < 3; ++i)
            w.m[i][3] = -(&c.centre.x)[i];
        SetModel({GR_MATRIX_IDENTITY}, {w});
        for (int step = 0; step < 200; ++step)
            Update(0.1f, 8, {0, 0, -9.8f});
        const GrVec3 wc = w.TransformPoint(c.centre);
        float deepest = 0;
        u32 touching = 0;
        for (const GrVec3& p : Cur()) {
            GrVec3 v = GrVecSub(p, wc);
            if (c.type == GR_CLOTH_COLLIDER_CYLINDER) {
                if (v.x < 0)
                    continue;
                v.x = 0;
            }
            const float depth = c.radius - std::sqrt(GrVecDot(v, v));
            deepest = std::fmax(deepest, depth);
            touching += depth > -0.05f * c.radius;
        }
        EXPECT_LE(deepest, 0.01f * c.radius) << c.type;
        EXPECT_GT(touching, 10u) << "the sheet lies on the collider " << c.type;
        HandleClose(m_cloth);
        m_cloth = nullptr;
        m_model.reset();
    }
    // Nothing behind the cylinder's centre: a particle inside its radius there stays put.
    {
        const Sheet s(2, 1, 1, false);
        Make(s, 1);
        GrClothSetConstraints(m_cloth, 0, 0, nullptr, nullptr);
        const float centre[3] = {2, 0, 0}, axis[3] = {1, 0, 0};
        GrClothAddCollider(m_cloth, GR_CLOTH_COLLIDER_CYLINDER, 0, centre, axis, 5);
        SetModel({GR_MATRIX_IDENTITY}, {GR_MATRIX_IDENTITY});
        Update(0.1f);
        EXPECT_EQ(Cur()[1].x, 1.0f);
        EXPECT_EQ(Cur()[1].z, 0.0f);
    }
}

TEST_F(GrClothTest, PinnedSheetLosesEnergy) {
    // A 32 x 32 sheet pinned at two corners (vertices 0 and 1 after reordering: the locked
    // vertices come first), 3,000 steps under gravity. Energy per unit mass: g z + v^2 / 2.
    const u32 n = 32;
    Sheet s(n, n, 1, true);
    // Move corner (n-1, 0) to index 1 so that both pinned corners lead the vertex list.
    const u16 corner = (u16)(n - 1);
    auto swapIndex = [&](u16 v) { return v == 1 ? corner : v == corner ? (u16)1 : v; };
    for (int k = 0; k < 5; ++k)
        std::swap(s.vertices[5 + k], s.vertices[5 * corner + k]);
    for (u16& i : s.indices)
        i = swapIndex(i);
    for (u16& i : s.pairs)
        i = swapIndex(i);
    Make(s, 2);
    SetModel({GR_MATRIX_IDENTITY});
    const float g = 9.8f;
    auto energy = [&]() {
        const std::vector<GrVec3> cur = Cur(), prev = Prev();
        double e = 0;
        for (u32 i = 0; i < cur.size(); ++i) {
            const GrVec3 v = GrVecScale(GrVecSub(cur[i], prev[i]), 1 / STEP);
            e += g * cur[i].z + 0.5 * GrVecDot(v, v);
        }
        return e;
    };
    Update(0.1f, 8, {0, 0, -g});
    const double start = energy();
    double highest = start, lowest = start;
    std::vector<double> marks;
    for (int step = 1; step <= 3000; ++step) {
        Update(1.0f / 30, 8, {0, 0, -g});
        const double e = energy();
        highest = std::fmax(highest, e);
        lowest = std::fmin(lowest, e);
        if (step == 100 || step == 1000 || step == 3000)
            marks.push_back(e);
    }
    const double drop = start - lowest;
    ASSERT_GT(drop, 0);
    EXPECT_LE(highest - start, 0.01 * drop);
    std::printf("[ energy ] start %.1f, after 100 steps %.1f, 1000 %.1f, 3000 %.1f (lowest %.1f)\n", start, marks[0],
                marks[1], marks[2], lowest);
}

TEST_F(GrClothTest, LevelsOfDetail) {
    // Six vertices; level 1 keeps four and rebuilds 4 and 5 from weighted triangles.
    const Sheet s(3, 2, 1, false);
    Make(s, 2);
    const u16 lowIndices[6] = {0, 1, 2, 1, 3, 2};
    const float weights[6] = {0.5f, 0.25f, 0.25f, 0.2f, 0.3f, 0.5f};
    const u16 triangles[6] = {0, 1, 3, 1, 2, 3};
    ASSERT_TRUE(GrClothSetLowLod(m_cloth, 4, 6, lowIndices, weights, triangles));
    EXPECT_FALSE(GrClothSetLowLod(m_cloth, 4, 6, lowIndices, weights, triangles)) << "one level 1 only";
    SetModel({Translation(1, 2, 3)});
    GrClothSetLod(m_cloth, 1);
    EXPECT_EQ(C()->m_lodLevel, 1u);
    EXPECT_EQ(C()->GetVertexCount(), 4u);
    EXPECT_EQ(C()->GetIndexCount(), 6u);
    for (int i = 0; i < 5; ++i)
        Update(0.1f, 4, {0, 0, -9.8f});
    const std::vector<GrVec3> low = Cur();
    GrClothSetLod(m_cloth, 0);
    EXPECT_EQ(C()->m_accumulator, 0.0f);
    const ControlPointSet& cps = C()->m_cps[0];
    for (u32 k = 0; k < 6; ++k) {
        GrVec3 want = low[k < 4 ? k : 0];
        if (k >= 4) {
            const u32 j = k - 4;
            want = {0, 0, 0};
            for (int t = 0; t < 3; ++t)
                want = GrVecAdd(want, GrVecScale(low[triangles[3 * j + t]], weights[3 * j + t]));
        }
        ExpectVec(cps.Cur()[k], want, 1e-5f, "current", k);
        ExpectVec(cps.Prev()[k], want, 1e-5f, "previous", k);
    }
    EXPECT_EQ(C()->m_normals.Count(), 6u);
    EXPECT_EQ(C()->m_normalsPrev.Count(), 6u);
    // A level beyond the last is the last; a cloth of one level stays at 0.
    GrClothSetLod(m_cloth, 5);
    EXPECT_EQ(C()->m_lodLevel, 1u);
    HandleClose(m_cloth);
    Make(s, 2);
    GrClothSetLod(m_cloth, 5);
    EXPECT_EQ(C()->m_lodLevel, 0u);
}

TEST_F(GrClothTest, SoftLockAndMirrors) {
    // Four vertices in a row hung from vertex 0; vertex 3 soft-locked with weight 1 to group 1.
    const Sheet s(4, 1, 1, false);
    const std::vector<u32> groups = {0, 0, 0, 1};
    m_cloth = GrClothCreate(1, 4, s.vertices.data(), 0, nullptr, 1, groups.data(), 1, nullptr, 0, nullptr,
                            GR_CLOTH_SOFT_LOCK);
    ASSERT_NE(m_cloth, nullptr);
    const float weights[3] = {0, 0, 1};
    EXPECT_FALSE(GrClothSetSoftLock(m_cloth, 2, weights)) << "one weight per free vertex";
    ASSERT_TRUE(GrClothSetSoftLock(m_cloth, 3, weights));
    const std::vector<CGrMatrix> t = {Translation(1, 0, 0), Translation(0, 7, 0)};
    SetModel(t);
    for (int i = 0; i < 3; ++i)
        Update(0.1f, 4, {0, 0, -9.8f});
    const Output out = Draw(t);
    EXPECT_EQ(out.transformed, 1u);
    ExpectVec(out.positions[3], {3, 7, 0}, 1e-5f, "soft-locked", 3);
    ExpectVec(out.positions[0], {1, 0, 0}, 0, "locked", 0);
    EXPECT_LT(out.positions[2].z, -0.01f) << "weight 0 is simulated";

    // A mirrored model: the cloth hanging from it keeps its shape in the output.
    HandleClose(m_cloth);
    m_model.reset();
    const Sheet sheet(5, 5, 1, true);
    Make(sheet, 5);
    CGrMatrix mirror = Translation(10, 20, 30);
    mirror.m[0][0] = -1;
    mirror.flags = GR_MATRIX_SCALE;
    SetModel({mirror});
    for (int i = 0; i < 30; ++i)
        Update(0.1f, 8, {0, 0, -9.8f});
    const Output drawn = Draw({mirror});
    const std::vector<GrVec3> cur = Cur();
    for (u32 i = 0; i < sheet.Count(); ++i) {
        ASSERT_TRUE(std::isfinite(drawn.positions[i].x)) << i;
        ExpectVec(drawn.positions[i], cur[i], 1e-3f, "mirrored", i);
    }
}

TEST_F(GrClothTest, OutputInterpolatesAndFollowsTheReferenceGroup) {
    // The first locked vertex follows group 1 (a bone away from the root): the output's
    // correction uses that group's transform, so a still model shows the simulated positions.
    const Sheet s(3, 3, 1, false);
    Make(s, 3, 0, {1, 1, 1});
    const std::vector<CGrMatrix> t = {GR_MATRIX_IDENTITY, Translation(0, 0, 10)};
    SetModel(t);
    Update(0.1f, 8, {0, 0, -9.8f});
    Update(0.1f, 8, {0, 0, -9.8f});
    const std::vector<GrVec3> prev = Prev(), cur = Cur();
    // Just after a step the accumulator is 0 here (0.1 s drops the rest): t = 1, the newest step.
    Output out = Draw(t);
    for (u32 i = 3; i < s.Count(); ++i)
        ExpectVec(out.positions[i], cur[i], 1e-4f, "newest", i);
    // Halfway to the next step: halfway between the last two.
    C()->m_accumulator = STEP / 2;
    out = Draw(t);
    for (u32 i = 3; i < s.Count(); ++i)
        ExpectVec(out.positions[i], GrVecScale(GrVecAdd(prev[i], cur[i]), 0.5f), 1e-4f, "halfway", i);
    for (u32 i = 0; i < 3; ++i)
        ExpectVec(out.positions[i], {s.vertices[5 * i], s.vertices[5 * i + 1], 10}, 0, "locked", i);
}

TEST_F(GrClothTest, TwoSidedCountsAndSortedConstraints) {
    // 10 vertices, 12 indices: 20 vertices and 24 indices, the back faces reversed and offset.
    const Sheet s(5, 2, 1, false);
    ASSERT_EQ(s.Count(), 10u);
    const std::vector<u16> idx(s.indices.begin(), s.indices.begin() + 12);
    m_cloth = GrClothCreate(1, 10, s.vertices.data(), 12, idx.data(), 2, nullptr, 1, nullptr, 0, nullptr,
                            GR_CLOTH_TWO_SIDED | GR_CLOTH_NORMALIZE_NORMALS);
    ASSERT_NE(m_cloth, nullptr);
    EXPECT_EQ(C()->GetVertexCount(), 20u);
    EXPECT_EQ(C()->GetIndexCount(), 24u);
    SetModel({GR_MATRIX_IDENTITY});
    Update(0.1f);
    const Output out = Draw({GR_MATRIX_IDENTITY});
    ASSERT_EQ(out.indices.size(), 24u);
    for (u32 t = 0; t < 4; ++t)
        for (u32 k = 0; k < 3; ++k)
            EXPECT_EQ(out.indices[12 + 3 * t + k], idx[3 * t + 2 - k] + 10);
    for (u32 i = 0; i < 10; ++i) {
        ExpectVec(out.positions[10 + i], out.positions[i], 0, "back position", i);
        ExpectVec(out.normals[10 + i], GrVecScale(out.normals[i], -1), 0, "back normal", i);
    }
    // Normalised normals of a flat sheet are close to unit length along z.
    EXPECT_NEAR(std::fabs(out.normals[0].z), 1, 0.01);

    const u16 pairs[6] = {3, 1, 0, 7, 0, 2};
    const float rest[3] = {1, 2, 3};
    ASSERT_TRUE(GrClothSetConstraints(m_cloth, 0, 3, pairs, rest));
    const TArray<ClothConstraint>& c = C()->m_cps[0].constraints;
    const u32 want[3][2] = {{0, 2}, {0, 7}, {3, 1}};
    const float wantRest[3] = {3, 2, 1};
    for (u32 k = 0; k < 3; ++k) {
        EXPECT_EQ(c[k].index[0], want[k][0]);
        EXPECT_EQ(c[k].index[1], want[k][1]);
        EXPECT_EQ(c[k].restLength, wantRest[k]);
    }
}

TEST_F(GrClothTest, SwitchedOff) {
    const Sheet s(3, 3, 1, false);
    Make(s, 3);
    SetModel({GR_MATRIX_IDENTITY});
    GrClothEnable(false);
    EXPECT_EQ(C()->GetVertexCount(), 0u);
    EXPECT_EQ(C()->GetIndexCount(), 0u);
    const std::vector<GrVec3> before = Cur();
    Update(0.1f, 8, {0, 0, -9.8f});
    EXPECT_EQ(C()->m_reset, 1u);
    EXPECT_EQ(std::memcmp(before.data(), Cur().data(), before.size() * sizeof(GrVec3)), 0);
    const Output out = Draw({GR_MATRIX_IDENTITY});
    EXPECT_TRUE(out.positions.empty());
}

TEST_F(GrClothTest, RefusedData) {
    const Sheet s(3, 3, 1, false);
    const u16 bad[3] = {0, 1, 9};
    const u32 zero = 0, five = 5, two[2] = {2, 2};
    struct Case {
        const char* what;
        u32 texCount, vertexCount, indexCount;
        const u16* indices;
        u32 locked, flags;
        const u32* counts;
        u32 groupCount, indexListCount;
    } cases[] = {
        {"texture sets 0", 0, 9, 3, s.indices.data(), 1, 0, nullptr, 1, 0},
        {"texture sets 5", 5, 9, 3, s.indices.data(), 1, 0, nullptr, 1, 0},
        {"no vertices", 1, 0, 0, nullptr, 0, 0, nullptr, 1, 0},
        {"index out of range", 1, 9, 3, bad, 1, 0, nullptr, 1, 0},
        {"partial triangle", 1, 9, 4, s.indices.data(), 1, 0, nullptr, 1, 0},
        {"more locked than vertices", 1, 9, 3, s.indices.data(), 10, 0, nullptr, 1, 0},
        {"two-sided past 16-bit indices", 1, 40000, 0, nullptr, 0, GR_CLOTH_TWO_SIDED, nullptr, 1, 0},
        {"group of no transforms", 1, 9, 3, s.indices.data(), 1, 0, &zero, 1, 1},
        {"group of five transforms", 1, 9, 3, s.indices.data(), 1, 0, &five, 1, 5},
        {"group transforms past the list", 1, 9, 3, s.indices.data(), 1, 0, two, 2, 3},
    };
    std::vector<float> big(40000 * 5);
    const u32 list[8] = {};
    for (const Case& c : cases) {
        const void* v = c.vertexCount > 9 ? big.data() : s.vertices.data();
        EXPECT_EQ(GrClothCreate(c.texCount, c.vertexCount, v, c.indexCount, c.indices, c.locked, nullptr,
                                c.groupCount, c.counts, c.indexListCount, list, c.flags),
                  nullptr)
            << c.what;
    }

    Make(s, 2);
    const float inf = std::numeric_limits<float>::infinity(), nan = std::nanf("");
    const u16 pairs[2] = {0, 1}, outside[2] = {0, 9};
    for (float r : {0.0f, -1.0f, inf, nan})
        EXPECT_FALSE(GrClothSetConstraints(m_cloth, 0, 1, pairs, &r)) << r;
    const float one = 1;
    EXPECT_FALSE(GrClothSetConstraints(m_cloth, 0, 1, outside, &one));
    EXPECT_FALSE(GrClothSetConstraints(m_cloth, 1, 1, pairs, &one)) << "no level 1 yet";
    EXPECT_EQ(C()->m_cps[0].constraints.Count(), s.rest.size()) << "unchanged";
    const float centre[3] = {0, 0, 0};
    EXPECT_FALSE(GrClothAddCollider(m_cloth, 3, 0, centre, centre, 1));
    EXPECT_EQ(C()->m_colliders.Count(), 0u);
    // Soft lock on a cloth created without one group per vertex.
    const float w[7] = {};
    EXPECT_FALSE(GrClothSetSoftLock(m_cloth, 7, w));
    // Level 1: fewer vertices than locked, a triangle past level 1's vertices.
    const float lw[15] = {};
    const u16 tri[15] = {0, 1, 2, 0, 1, 2, 0, 1, 2, 0, 1, 2, 0, 1, 5};
    EXPECT_FALSE(GrClothSetLowLod(m_cloth, 1, 0, nullptr, lw, tri));
    EXPECT_FALSE(GrClothSetLowLod(m_cloth, 4, 0, nullptr, lw, tri));
    EXPECT_FALSE(GrClothSetLowLod(m_cloth, 4, 3, bad, lw, tri));
    EXPECT_EQ(C()->m_numLodLevels, 1u);
}

TEST_F(GrClothTest, GroupsMissingOrBeyondTheTransforms) {
    const Sheet s(3, 3, 1, false);
    // No locked vertex and no soft lock: the cloth follows group 0.
    Make(s, 0);
    SetModel({Translation(0, 0, 4)});
    Update(0.1f);
    EXPECT_NEAR(Cur()[4].z, 4, 1e-3);
    HandleClose(m_cloth);
    // A locked vertex of group 3 on a submodel of two transforms: no update, no fault.
    Make(s, 2, 0, {0, 3});
    const std::vector<GrVec3> before = Cur();
    Update(0.1f);
    Update(0.1f);
    EXPECT_EQ(C()->m_reset, 1u);
    EXPECT_EQ(std::memcmp(before.data(), Cur().data(), before.size() * sizeof(GrVec3)), 0);
    // Drawn all the same, group 3 taking transform 0.
    const Output out = Draw({Translation(0, 0, 4)});
    ExpectVec(out.positions[1], {1, 0, 4}, 0, "beyond", 1);
}

TEST_F(GrClothTest, BoundsInTheModelsSpace) {
    // A model turned a quarter about z and stretched along x: the bound holds every particle
    // carried back into the model's space.
    const Sheet s(4, 4, 1, false);
    Make(s, 2);
    CGrMatrix m = Translation(5, 6, 7);
    m.m[0][0] = 0;
    m.m[0][1] = -2;
    m.m[1][0] = 1;
    m.m[1][1] = 0;
    m.flags = GR_MATRIX_ROTATION | GR_MATRIX_SCALE | GR_MATRIX_NON_UNIFORM_SCALE;
    SetModel({m});
    for (int i = 0; i < 5; ++i)
        Update(0.1f, 8, {0, 0, -9.8f});
    const CGrBound& b = C()->GetBound();
    ASSERT_GT(b.m_sphereRadius, 0);
    CGrMatrix back = m;
    back.Invert();
    for (const GrVec3& p : Cur()) {
        const GrVec3 q = back.TransformPoint(p);
        EXPECT_LE(std::fabs(q.x - b.m_center.x), b.m_boxExtent.x + 1e-3f);
        EXPECT_LE(std::fabs(q.y - b.m_center.y), b.m_boxExtent.y + 1e-3f);
        EXPECT_LE(std::fabs(q.z - b.m_center.z), b.m_boxExtent.z + 1e-3f);
    }
}

TEST_F(GrClothTest, NaNPositionsClearTheBound) {
    const Sheet s(3, 3, 1, false);
    Make(s, 1);
    SetModel({GR_MATRIX_IDENTITY});
    Update(0.1f);
    EXPECT_GT(C()->GetBound().m_sphereRadius, 0);
    Update(0.1f, 8, {std::nanf(""), 0, 0});
    EXPECT_EQ(C()->GetBound().m_sphereRadius, 0.0f);
    EXPECT_EQ(C()->GetBound().m_center.x, 0.0f);
}

}  // namespace

}  // namespace GrClothTests
