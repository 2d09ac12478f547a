// The welder, the adjacency builder and the reducer against the reference implementation kept
// in the test tree: on many seeded random meshes (grids with seams and dents, height fields,
// soups with repeated corners, flipped and non-manifold triangles, welded copies, locks) both
// must give the same weld records, adjacency, index lists and source triangles.
#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <vector>

#include "Tests/Engine/Services/MeshReduce/MeshReduceRef.h"
#include "Tests/Engine/Services/MeshReduce/MeshTestUtil.h"

namespace MeshReduceDiffTests {

namespace {

template <class T>
std::vector<T> Vec(const TArray<T>& a) {
    return {a.begin(), a.end()};
}

// A grid with a seam, bumped heights and texture coordinates; split copies share positions.
TestMesh BumpyGrid(std::mt19937& rng, u32 n, float bumpSize) {
    std::uniform_real_distribution<float> bump(-bumpSize, bumpSize);
    TestMesh m = GridMesh(n, rng() % 2 ? 1 + rng() % n : 0);
    for (TestVertex& v : m.verts) {
        v.z = rng() % 3 ? bump(rng) : 0.0f;  // flat patches make ties
        v.u += bump(rng) * 0.1f;
    }
    for (TestVertex& v : m.verts)
        for (const TestVertex& w : m.verts)
            if (&w < &v && w.x == v.x && w.y == v.y)
                v.z = w.z;
    return m;
}

// Random triangles over a small vertex set on a coarse lattice, so that some positions repeat
// (welded copies) and some lie just inside or outside the weld distance; corners may repeat,
// edges may be shared by several triangles or run the same way twice.
TestMesh Soup(std::mt19937& rng) {
    TestMesh m;
    u32 verts = 4 + rng() % 40;
    for (u32 i = 0; i < verts; ++i) {
        if (i && rng() % 4 == 0) {
            TestVertex copy = m.verts[rng() % i];
            copy.u = (float)(rng() % 8) * 0.125f;
            if (rng() % 3 == 0)
                copy.x += (rng() % 2 ? 0.05f : 0.12f);
            m.verts.push_back(copy);
            continue;
        }
        m.verts.push_back({(float)(rng() % 6) * 0.5f, (float)(rng() % 6) * 0.5f, (float)(rng() % 3) * 0.25f,
                           (float)(rng() % 8) * 0.125f, (float)(rng() % 8) * 0.125f});
    }
    u32 tris = 1 + rng() % 60;
    for (u32 t = 0; t < tris; ++t) {
        u16 a = (u16)(rng() % verts), b = (u16)(rng() % verts), c = (u16)(rng() % verts);
        if (rng() % 8 && (a == b || b == c || a == c))
            c = (u16)((a + 1 + rng() % (verts - 1)) % verts);
        if (t && rng() % 3 == 0) {  // share an edge of an earlier triangle
            u32 o = 3 * (rng() % t);
            a = m.idx[o + 1];
            b = m.idx[o];
        }
        m.idx.insert(m.idx.end(), {a, b, c});
    }
    return m;
}

// A closed-ish height field like the benchmark's, small: smooth slopes, a seam, open borders.
TestMesh HeightField(std::mt19937& rng, u32 n) {
    TestMesh m = GridMesh(n, n / 2);
    float fx = 0.2f + (float)(rng() % 50) * 0.01f, fy = 0.1f + (float)(rng() % 50) * 0.01f;
    for (TestVertex& v : m.verts)
        v.z = 1.5f * std::sin(v.x * fx) * std::cos(v.y * fy);
    return m;
}

void ExpectSameReductions(std::mt19937& rng, const TestMesh& m, float weld, const char* kind, int iter) {
    MeshAdjacency adj, refAdj;
    i32 r = MeshReduceAdjBuild(sizeof(TestVertex), (u32)m.verts.size(), m.verts.data(), (u32)m.idx.size(),
                               m.idx.data(), weld, &adj);
    i32 refR = RefMeshReduceAdjBuild(sizeof(TestVertex), (u32)m.verts.size(), m.verts.data(),
                                     (u32)m.idx.size(), m.idx.data(), weld, &refAdj);
    ASSERT_EQ(r, refR) << kind << " " << iter;
    ASSERT_EQ(Vec(adj.vertexAdj), Vec(refAdj.vertexAdj)) << kind << " " << iter;
    ASSERT_EQ(Vec(adj.weldedAdj), Vec(refAdj.weldedAdj)) << kind << " " << iter;
    ASSERT_EQ(Vec(adj.shared), Vec(refAdj.shared)) << kind << " " << iter;

    TArray<u32> weldOf, refWeldOf;
    TArray<u16> shared, refShared;
    MeshWeld(sizeof(TestVertex), (u32)m.verts.size(), m.verts.data(), weld, &weldOf, &shared);
    RefMeshWeld(sizeof(TestVertex), (u32)m.verts.size(), m.verts.data(), weld, &refWeldOf, &refShared);
    ASSERT_EQ(Vec(weldOf), Vec(refWeldOf)) << kind << " " << iter;
    ASSERT_EQ(Vec(shared), Vec(refShared)) << kind << " " << iter;
    if (r == MESH_ADJ_BAD_INPUT)
        return;

    std::vector<u16> locked;
    u32 lockOdds = rng() % 3 ? 2 + rng() % 8 : 0;
    for (u32 i = 0; i < m.verts.size(); ++i)
        if (lockOdds && rng() % lockOdds == 0)
            locked.push_back((u16)i);
    MeshReduceInput in = m.Input(adj, locked);
    const float weights[] = {0, 1, 100};
    in.borderWeight = weights[rng() % 3];
    in.seamWeight = weights[rng() % 3];
    if (rng() % 4 == 0)
        in.fvf = GR_FVF_POSITION;  // no texture error
    u32 tris = (u32)m.idx.size() / 3;
    for (int run = 0; run < 3; ++run) {
        bool countMode = rng() % 2;
        u32 target = tris ? (u32)(rng() % tris) : 0;
        float threshold = run == 0 ? 1e30f : (float)(rng() % 100) * 0.01f;
        TArray<u16> out, refOut;
        TArray<u32> sources, refSources;
        bool ok = countMode ? MeshReduceByCount(in, target, &out, &sources)
                           : MeshReduceByThreshold(in, threshold, &out, &sources);
        bool refOk = countMode ? RefMeshReduceByCount(in, target, &refOut, &refSources)
                            : RefMeshReduceByThreshold(in, threshold, &refOut, &refSources);
        ASSERT_EQ(ok, refOk) << kind << " " << iter;
        ASSERT_EQ(Vec(out), Vec(refOut))
            << kind << " " << iter << (countMode ? " count " : " threshold ") << target << " " << threshold;
        ASSERT_EQ(Vec(sources), Vec(refSources)) << kind << " " << iter;
    }
}

TEST(MeshReduceDiffTest, BumpyGridsMatchTheReference) {
    std::mt19937 rng(9001);
    for (int iter = 0; iter < 300; ++iter) {
        TestMesh m = BumpyGrid(rng, 2 + rng() % 7, iter % 5 == 0 ? 0.0f : 0.4f);
        ExpectSameReductions(rng, m, 0.1f, "grid", iter);
        if (HasFatalFailure())
            return;
    }
}

TEST(MeshReduceDiffTest, SoupsMatchTheReference) {
    std::mt19937 rng(77);
    for (int iter = 0; iter < 400; ++iter) {
        TestMesh m = Soup(rng);
        ExpectSameReductions(rng, m, rng() % 2 ? 0.1f : 0.001f, "soup", iter);
        if (HasFatalFailure())
            return;
    }
}

TEST(MeshReduceDiffTest, HeightFieldsMatchTheReference) {
    std::mt19937 rng(31337);
    for (int iter = 0; iter < 12; ++iter) {
        TestMesh m = HeightField(rng, 6 + rng() % 20);
        ExpectSameReductions(rng, m, 0.001f, "height field", iter);
        if (HasFatalFailure())
            return;
    }
}

// Triangles crowded on one edge, and large weld groups: every collapse walks them all, and
// the results still match.
TEST(MeshReduceDiffTest, FansAndLargeWeldGroupsMatchTheReference) {
    std::mt19937 rng(2024);
    const u32 sizes[] = {3, 40, 200, 500};
    for (int iter = 0; iter < 4; ++iter) {
        ExpectSameReductions(rng, FanMesh(sizes[iter]), 0.001f, "fan", iter);
        ExpectSameReductions(rng, WeldedPairMesh(sizes[iter]), 0.001f, "welded pairs", iter);
        if (HasFatalFailure())
            return;
    }
}

// The largest crowds the work budget must still let through whole: a fan of four thousand
// triangles and weld groups of as many copies reduce as the reference does.
TEST(MeshReduceDiffTest, CrowdsWithinTheBudgetMatchTheReference) {
    for (const TestMesh& m : {FanMesh(4000), WeldedPairMesh(4000)}) {
        MeshAdjacency adj = m.Adjacency(0.001f);
        MeshReduceInput in = m.Input(adj);
        TArray<u16> out, refOut;
        ASSERT_TRUE(MeshReduceByThreshold(in, 1e30f, &out));
        ASSERT_TRUE(RefMeshReduceByThreshold(in, 1e30f, &refOut));
        EXPECT_EQ(Vec(out), Vec(refOut));
        EXPECT_LT(out.Count(), m.idx.size());
    }
}

// Positions placed for the welder's shortcuts: sums just inside and outside cell boundaries,
// copies just within and just beyond the weld distance in every direction, exact repeats,
// coordinates large enough that the float sums round, lattices wide enough for the hashed
// key table, non-finite coordinates; weld distances that disable the shortcuts.
TEST(MeshReduceDiffTest, WeldsMatchTheReferenceNearCellBoundaries) {
    std::mt19937 rng(4242);
    const float distances[] = {0.1f, 0.001f, 1.0f, 0.37f, 1e-12f, 0.0f, -0.1f, 1e12f, NAN};
    std::uniform_real_distribution<float> unit(-1.0f, 1.0f);
    for (int iter = 0; iter < 400; ++iter) {
        float n = distances[rng() % 9];
        float cell = std::isfinite(n) && n != 0 ? 10.0f * std::fabs(n) : 1.0f;
        float offset = rng() % 4 == 0 ? (rng() % 2 ? 1e5f : -3e7f) : 0.0f;
        float spread = rng() % 3 == 0 ? 5000.0f : 4.0f;  // wide: keys too far apart for an array
        u32 count = 1 + rng() % 300;
        std::vector<TestVertex> verts;
        for (u32 i = 0; i < count; ++i) {
            TestVertex v;
            if (i && rng() % 3 == 0) {
                v = verts[rng() % i];
                if (rng() % 4) {  // a copy near the weld distance, often along the diagonal
                    float d[3] = {unit(rng), unit(rng), unit(rng)};
                    if (rng() % 2)
                        d[0] = d[1] = d[2] = rng() % 2 ? 1.0f : -1.0f;
                    float len = std::sqrt(d[0] * d[0] + d[1] * d[1] + d[2] * d[2]) + 1e-6f;
                    float at = std::fabs(n) * (rng() % 2 ? 0.999f : 1.001f) * (rng() % 2 ? 1.0f : 0.5f);
                    if (!std::isfinite(at) || at > 1e6f)
                        at = 1.0f;
                    v.x += d[0] / len * at;
                    v.y += d[1] / len * at;
                    v.z += d[2] / len * at;
                }
            } else {
                // A sum near a cell boundary: k cells plus or minus up to twice the weld
                // distance.
                float k = (float)(i32)(unit(rng) * spread);
                float edge = (rng() % 2 ? 1.0f : -1.0f) * std::fabs(n) * (float)(rng() % 40) * 0.05f;
                if (!std::isfinite(edge) || std::fabs(edge) > cell)
                    edge = unit(rng) * cell;
                float sum = k * cell + edge;
                float a = unit(rng) * cell, b = unit(rng) * cell;
                v = {offset + a, b, sum - a - b - offset, 0, 0};
            }
            if (rng() % 50 == 0)
                v.y = rng() % 2 ? NAN : INFINITY;
            verts.push_back(v);
        }
        TArray<u32> weldOf, refWeldOf;
        TArray<u16> shared, refShared;
        MeshWeld(sizeof(TestVertex), count, verts.data(), n, &weldOf, &shared);
        RefMeshWeld(sizeof(TestVertex), count, verts.data(), n, &refWeldOf, &refShared);
        ASSERT_EQ(Vec(weldOf), Vec(refWeldOf)) << iter << " distance " << n;
        ASSERT_EQ(Vec(shared), Vec(refShared)) << iter << " distance " << n;
    }
}

// The welder's records and shared lists against the reference's.
void ExpectSameWelds(const std::vector<TestVertex>& verts, float n) {
    TArray<u32> weldOf, refWeldOf;
    TArray<u16> shared, refShared;
    MeshWeld(sizeof(TestVertex), (u32)verts.size(), verts.data(), n, &weldOf, &shared);
    RefMeshWeld(sizeof(TestVertex), (u32)verts.size(), verts.data(), n, &refWeldOf, &refShared);
    ASSERT_EQ(Vec(weldOf), Vec(refWeldOf)) << "distance " << n;
    ASSERT_EQ(Vec(shared), Vec(refShared)) << "distance " << n;
}

// Keys that hold few vertices each and lie close together (the usual mesh), with sums on and
// near cell boundaries, copies near the weld distance, exact repeats, runs of keys past the
// slot search's four at a time, now and then one crowded key, and non-finite coordinates.
TEST(MeshReduceDiffTest, WeldsMatchTheReferenceWithFewVerticesPerKey) {
    std::mt19937 rng(777);
    const float distances[] = {0.001f, 0.1f, 1.0f, 0.37f, 0.0f, NAN};
    std::uniform_real_distribution<float> unit(-1.0f, 1.0f);
    for (int iter = 0; iter < 300; ++iter) {
        float n = distances[rng() % 6];
        float cell = std::isfinite(n) && n != 0 ? 10.0f * n : 1.0f;
        u32 count = 1 + rng() % 400;
        bool crowded = rng() % 5 == 0;  // one key with more vertices than the sorted slots take
        std::vector<TestVertex> verts;
        for (u32 i = 0; i < count; ++i) {
            TestVertex v;
            if (i && rng() % 4 == 0) {
                v = verts[rng() % i];
                if (rng() % 3) {  // a copy near the weld distance
                    float at = n * (rng() % 2 ? 0.999f : 1.001f);
                    if (!std::isfinite(at))
                        at = 0.5f;
                    v.x += rng() % 2 ? at : -at;
                }
            } else if (crowded && rng() % 3 == 0) {
                float a = unit(rng) * cell * 0.4f;
                v = {a, -a, cell * 0.5f + unit(rng) * cell * 0.4f, 0, 0};
            } else {
                // One key in four or so taken, the sum on or near a cell boundary now and then.
                float k = (float)(i32)((float)(rng() % (4 * count + 1)) - 2.0f * (float)count);
                float edge = rng() % 3 == 0 ? (float)(i32)(rng() % 5 - 2) * 1e-7f * cell : unit(rng) * cell;
                float a = unit(rng) * cell, b = unit(rng) * cell;
                v = {a, b, k * cell + edge - a - b, 0, 0};
            }
            if (rng() % 60 == 0)
                v.z = rng() % 2 ? NAN : -INFINITY;
            verts.push_back(v);
        }
        ASSERT_NO_FATAL_FAILURE(ExpectSameWelds(verts, n)) << iter;
    }
}

// Sums on and a few units in the last place around cell boundaries, where a key taken as a
// product can differ from the quotient's (the weld distances with a multiple k are such cases:
// the product falls just short of k). Each group of four: a record R inside the cell, a vertex
// A on the boundary beyond the weld distance from R, a vertex B within it of both (B takes A
// when A is filed under the key below B's, R otherwise), and a far vertex.
TEST(MeshReduceDiffTest, WeldsMatchTheReferenceOnCellBoundaries) {
    auto addGroup = [](std::vector<TestVertex>* verts, float n, float boundary, float a) {
        float cell = 10.0f * n;
        verts->push_back({boundary + 1.1f * n, 0, 0, 0, 0});
        verts->push_back({a, 0, 0, 0, 0});
        verts->push_back({boundary + 0.55f * n, 0, 0, 0, 0});
        verts->push_back({boundary + 1.5f * cell, 0, 0, 0, 0});
    };
    const struct {
        float n;
        i32 k;
    } exact[] = {{1.36463857f, 32}, {9.65727139f, 4}, {8.54899406f, 1}, {1.32438302f, 16},
                 {0.667343259f, 2}, {8.89375877f, 4}, {2.14119983f, 2}, {4.46640587f, 8}};
    for (const auto& e : exact) {
        std::vector<TestVertex> verts;
        float boundary = (float)((double)e.k * (double)(10.0f * e.n));
        addGroup(&verts, e.n, boundary, boundary);
        ExpectSameWelds(verts, e.n);
    }
    std::mt19937 rng(99);
    const float distances[] = {0.1f, 0.001f, 0.37f, 3.0f, 0.15625f, 0.7f};
    for (float n : distances) {
        float cell = 10.0f * n;
        std::vector<TestVertex> verts;
        i32 base = (i32)(rng() % 20000) - 10000;
        for (i32 group = 0; group < 4000; ++group) {
            float boundary = (float)((double)(base + 3 * group) * cell);
            float a = boundary;
            for (i32 step = group % 9; step < 4; ++step)
                a = std::nextafter(a, -INFINITY);
            for (i32 step = 4; step < group % 9; ++step)
                a = std::nextafter(a, INFINITY);
            addGroup(&verts, n, boundary, a);
        }
        ExpectSameWelds(verts, n);
    }
}

}  // namespace

}  // namespace MeshReduceDiffTests
