#include <gtest/gtest.h>

#include <cmath>
#include <ctime>
#include <map>
#include <random>
#include <set>
#include <vector>

#include "Tests/Engine/Services/MeshReduce/MeshTestUtil.h"
#include "Tests/Support/LogLines.h"

namespace MeshReduceTests {

namespace {

std::vector<u16> Vec(const TArray<u16>& a) {
    return {a.begin(), a.end()};
}

// Signed area, seen from +z, of each triangle of an index list.
double SignedArea(const TestMesh& m, const u16* tri) {
    const TestVertex &a = m.verts[tri[0]], &b = m.verts[tri[1]], &c = m.verts[tri[2]];
    return 0.5 * ((double)(b.x - a.x) * (c.y - a.y) - (double)(b.y - a.y) * (c.x - a.x));
}

TEST(MeshReduceTest, NothingCollapsesWithoutLicence) {
    TestMesh m = GridMesh(4, 2);
    for (u32 i = 0; i < m.verts.size(); ++i)
        m.verts[i].z = (float)((i * 7) % 5) * 0.3f;  // not flat: every collapse costs something
    MeshAdjacency adj = m.Adjacency();
    std::vector<u16> all;
    for (u32 i = 0; i < m.verts.size(); ++i)
        all.push_back((u16)i);
    u32 tris = (u32)m.idx.size() / 3;
    struct Case {
        const char* what;
        bool count;
        float threshold;
        u32 target;
        bool lockAll;
    } cases[] = {
        {"every vertex locked, count", true, 0, 0, true},
        {"every vertex locked, threshold", false, 1e30f, 0, true},
        {"threshold 0", false, 0, 0, false},
        {"target = triangle count", true, 0, tris, false},
        {"target past the triangle count", true, 0, tris + 10, false},
        {"target one below: no whole step", true, 0, tris - 1, false},
    };
    for (const Case& c : cases) {
        TArray<u16> out;
        const std::vector<u16> none;
        MeshReduceInput in = m.Input(adj, c.lockAll ? all : none);
        ASSERT_TRUE(c.count ? MeshReduceByCount(in, c.target, &out)
                            : MeshReduceByThreshold(in, c.threshold, &out))
            << c.what;
        EXPECT_EQ(Vec(out), m.idx) << c.what;
    }
}

TEST(MeshReduceTest, TrianglesWithARepeatedCornerAreLeftOut) {
    TestMesh m = GridMesh(2);
    std::vector<u16> want = m.idx;
    m.idx.insert(m.idx.begin() + 3, {4, 4, 5});
    m.idx.insert(m.idx.end(), {0, 1, 0});
    MeshAdjacency adj = m.Adjacency();
    TArray<u16> out;
    ASSERT_TRUE(MeshReduceByThreshold(m.Input(adj), 0, &out));
    EXPECT_EQ(Vec(out), want);
}

TEST(MeshReduceTest, RefusesUnreadableInput) {
    TestMesh m = GridMesh(2);
    MeshAdjacency adj = m.Adjacency();
    MeshAdjacency shortAdj = m.Adjacency();
    shortAdj.weldedAdj.Truncate(3);
    MeshAdjacency twoGroups = m.Adjacency();
    twoGroups.shared.Set(std::vector<u16>{2, 0, 1, 2, 1, 2}.data(), 6);
    MeshAdjacency overrun = m.Adjacency();
    overrun.shared.Set(std::vector<u16>{5, 0, 1}.data(), 3);
    std::vector<u16> badIdx = m.idx;
    badIdx[5] = 9;
    std::vector<u16> badLock = {9};
    TestMesh nan = m;
    nan.verts[3].y = NAN;
    struct Case {
        const char* what;
        MeshReduceInput in;
    } cases[] = {
        {"index past the vertices",
         {TestMesh::FVF, 9, m.verts.data(), 24, badIdx.data(), 0, nullptr, &adj, 100, 100}},
        {"locked past the vertices",
         {TestMesh::FVF, 9, m.verts.data(), 24, m.idx.data(), 1, badLock.data(), &adj, 100, 100}},
        {"adjacency of another mesh", m.Input(shortAdj)},
        {"vertex in two weld lists", m.Input(twoGroups)},
        {"weld list overruns", m.Input(overrun)},
        {"non-finite position", nan.Input(adj)},
        {"no position", {GR_FVF_NORMAL, 9, m.verts.data(), 24, m.idx.data(), 0, nullptr, &adj, 100, 100}},
    };
    for (const Case& c : cases) {
        TArray<u16> out;
        out.Add(77);
        EXPECT_FALSE(MeshReduceByCount(c.in, 1, &out)) << c.what;
        EXPECT_EQ(Vec(out), std::vector<u16>{77}) << c.what;
    }
}

// Whether a triangle of a seamed grid joins a copy of one side of the seam with a vertex of
// the other (the right-hand copies have u = x / n + 0.5).
bool MixesSeamSides(const TestMesh& m, const u16* tri, float seam, u32 n) {
    bool left = false, right = false;
    for (u32 k = 0; k < 3; ++k) {
        const TestVertex& v = m.verts[tri[k]];
        bool rightCopy = v.u - v.x / (float)n > 0.25f;
        if (rightCopy || v.x > seam)
            right = true;
        if ((!rightCopy && v.x == seam) || v.x < seam)
            left = true;
    }
    return left && right;
}

// Counts the welded edges (by position) of an index list: each interior edge appears twice.
std::map<std::pair<std::pair<float, float>, std::pair<float, float>>, int> PositionEdges(
    const TestMesh& m, const TArray<u16>& out) {
    std::map<std::pair<std::pair<float, float>, std::pair<float, float>>, int> edges;
    for (u32 t = 0; t < out.Count(); t += 3) {
        for (u32 k = 0; k < 3; ++k) {
            const TestVertex &a = m.verts[out[t + k]], &b = m.verts[out[t + (k + 1) % 3]];
            auto pa = std::make_pair(a.x, a.y), pb = std::make_pair(b.x, b.y);
            ++edges[pa < pb ? std::make_pair(pa, pb) : std::make_pair(pb, pa)];
        }
    }
    return edges;
}

// Reduced flat grids keep their outline, cover the square once, and (with a seam) stay
// closed across it with each side on its own copies.
TEST(MeshReduceTest, GridsKeepBordersAndSeamsClosed) {
    const u32 N = 8;
    for (u32 seam : {0u, 4u}) {
        TestMesh m = GridMesh(N, seam);
        MeshAdjacency adj = m.Adjacency();
        TArray<u16> out;
        ASSERT_TRUE(MeshReduceByCount(m.Input(adj), 2 * N * N / 4, &out));
        EXPECT_LT(out.Count(), m.idx.size() / 2) << seam;
        double area = 0;
        for (u32 t = 0; t < out.Count(); t += 3) {
            double a = SignedArea(m, out.Ptr() + t);
            // Moves on a flat mesh cost nothing, so a sliver may stay; a fold may not.
            EXPECT_GE(a, 0) << "folded triangle, seam " << seam;
            area += a;
            if (seam) {
                EXPECT_FALSE(MixesSeamSides(m, out.Ptr() + t, (float)seam, N))
                    << "a triangle mixes the seam's copies";
            }
        }
        EXPECT_NEAR(area, (double)N * N, 1e-3) << seam;
        for (const auto& [edge, uses] : PositionEdges(m, out)) {
            if (uses == 2)
                continue;
            ASSERT_EQ(uses, 1);
            auto [a, b] = edge;
            bool onSide = (a.first == b.first && (a.first == 0 || a.first == N)) ||
                          (a.second == b.second && (a.second == 0 || a.second == N));
            EXPECT_TRUE(onSide) << "open edge off the border (" << a.first << "," << a.second << ")-("
                                << b.first << "," << b.second << "), seam " << seam;
        }
    }
}

// Welded copies of a collapsing corner move together, each onto the copy of the kept corner
// nearest in texture coordinates.
TEST(MeshReduceTest, WeldedCopiesMoveTogether) {
    TestMesh m = GridMesh(4, 2);
    // Lock everything except the seam corner (2, 2) and its copy, so that one collapse moves
    // them along the seam.
    u16 corner = 2 * 5 + 2, copy = 0;
    for (u32 i = 25; i < m.verts.size(); ++i)
        if (m.verts[i].x == 2 && m.verts[i].y == 2)
            copy = (u16)i;
    ASSERT_NE(copy, 0);
    std::vector<u16> locked;
    for (u32 i = 0; i < m.verts.size(); ++i)
        if (i != corner && i != copy)
            locked.push_back((u16)i);
    MeshAdjacency adj = m.Adjacency();
    TArray<u16> out;
    ASSERT_TRUE(MeshReduceByCount(m.Input(adj, locked), 32 - 2, &out));
    std::set<u16> used(out.begin(), out.end());
    EXPECT_FALSE(used.count(corner));
    EXPECT_FALSE(used.count(copy));
    for (u32 t = 0; t < out.Count(); t += 3)
        EXPECT_FALSE(MixesSeamSides(m, out.Ptr() + t, 2, 4)) << "a copy went to the far copy";
    for (const auto& [edge, uses] : PositionEdges(m, out)) {
        auto [a, b] = edge;
        bool border = (a.first == b.first && (a.first == 0 || a.first == 4)) ||
                      (a.second == b.second && (a.second == 0 || a.second == 4));
        EXPECT_EQ(uses, border ? 1 : 2) << "crack at (" << a.first << "," << a.second << ")";
    }
}

// Random meshes with random locks: a surviving triangle's locked corner keeps its index, and
// every survivor is its source triangle with some corners moved.
TEST(MeshReduceTest, LockedCornersKeepTheirIndexOnRandomMeshes) {
    std::mt19937 rng(4242);
    std::uniform_real_distribution<float> bump(-0.4f, 0.4f);
    for (int iter = 0; iter < 1000; ++iter) {
        u32 n = 2 + rng() % 4;
        TestMesh m = GridMesh(n, rng() % 2 ? 1 + rng() % n : 0);
        for (TestVertex& v : m.verts) {
            v.z = bump(rng);
            v.u += bump(rng) * 0.1f;
        }
        // Copies of a split corner share their position.
        for (TestVertex& v : m.verts)
            for (const TestVertex& w : m.verts)
                if (&w < &v && w.x == v.x && w.y == v.y)
                    v.z = w.z;
        std::vector<u16> locked;
        std::vector<bool> isLocked(m.verts.size());
        for (u32 i = 0; i < m.verts.size(); ++i) {
            if (rng() % 4 == 0) {
                locked.push_back((u16)i);
                isLocked[i] = true;
            }
        }
        MeshAdjacency adj = m.Adjacency();
        TArray<u16> out;
        TArray<u32> sources;
        u32 tris = (u32)m.idx.size() / 3;
        bool ok = rng() % 2 ? MeshReduceByCount(m.Input(adj, locked), rng() % tris, &out, &sources)
                            : MeshReduceByThreshold(m.Input(adj, locked), bump(rng) + 0.4f, &out, &sources);
        ASSERT_TRUE(ok);
        ASSERT_EQ(out.Count(), 3 * sources.Count());
        for (u32 j = 0; j < sources.Count(); ++j) {
            u32 t = sources[j];
            ASSERT_LT(t, tris);
            if (j) {
                ASSERT_GT(t, sources[j - 1]);
            }
            const u16* o = out.Ptr() + 3 * j;
            ASSERT_TRUE(o[0] != o[1] && o[1] != o[2] && o[0] != o[2]) << iter;
            for (u32 k = 0; k < 3; ++k) {
                if (isLocked[m.idx[3 * t + k]]) {
                    ASSERT_EQ(o[k], m.idx[3 * t + k]) << "iteration " << iter;
                }
                ASSERT_LT(o[k], m.verts.size());
            }
        }
    }
}

}  // namespace

namespace {

// A flat fan around a free centre whose ring is locked and dented at r1: moving the centre
// onto r2 folds the triangle (c, r0, r1). Only the centre's texture coordinates set the costs
// (they grow with the distance in texture space to the target).
u16 FirstCollapseTarget(float centreV) {
    TestMesh m;
    m.verts = {{0, 0, 0, 0, centreV},                                                   // c
               {1, 0, 0, 1, 0},       {0.3f, 0.3f, 0, 0.3f, 0.3f},                      // r0, r1 (the dent)
               {0, 1, 0, 0, 1},       {-1, 0, 0, -1, 0},           {0, -1, 0, 0, -1}};  // r2, r3, r4
    m.idx = {0, 1, 2, 0, 2, 3, 0, 3, 4, 0, 4, 5, 0, 5, 1};
    MeshAdjacency adj = m.Adjacency();
    std::vector<u16> ring = {1, 2, 3, 4, 5};
    MeshReduceInput in = m.Input(adj, ring);
    in.borderWeight = in.seamWeight = 0;
    TArray<u16> out;
    EXPECT_TRUE(MeshReduceByCount(in, 3, &out));  // one step
    std::set<u16> used(out.begin(), out.end());
    EXPECT_FALSE(used.count(0));
    // The target is the ring vertex that now appears where the centre was.
    TArray<u32> sources;
    out.Truncate(0);
    MeshReduceByCount(in, 3, &out, &sources);
    for (u32 j = 0; j < sources.Count(); ++j)
        for (u32 k = 0; k < 3; ++k)
            if (m.idx[3 * sources[j] + k] == 0)
                return out[3 * j + k];
    return 0;
}

TEST(MeshReduceTest, AFoldingCollapseWaitsForEveryCheaperOne) {
    const u16 R1 = 2, R2 = 3;
    // Centre at v 0.8: r2 is nearest in texture space (0.2), r1 next (0.58, under four times
    // the cost): the fold onto r2 is put off and r1 taken.
    EXPECT_EQ(FirstCollapseTarget(0.8f), R1);
    // Centre at v 0.999: every other move costs over four times the fold, which goes first.
    EXPECT_EQ(FirstCollapseTarget(0.999f), R2);
}

// Twenty thousand triangles on one edge, or two weld groups of twenty thousand copies, make
// every collapse walk the whole crowd (the fan alone took 21 s): the reducer gives up within
// its work budget, says so in the log and leaves the output untouched. Under a second in an
// optimised build; the sanitizers' builds are several times slower.
double ThreadSeconds() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return double(t.tv_sec) + double(t.tv_nsec) * 1e-9;
}

TEST(MeshReduceTest, CrowdedMeshesGiveUpWithinTheBudget) {
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    constexpr double LIMIT_SECONDS = 15.0;
#else
    // About a second of work on a fast machine; without the budget the fan took 21 s.
    constexpr double LIMIT_SECONDS = 3.0;
#endif
    const struct {
        const char* what;
        TestMesh mesh;
        bool countMode;
    } cases[] = {{"fan", FanMesh(20000), false}, {"welded pairs", WeldedPairMesh(20000), true}};
    for (const auto& c : cases) {
        MeshAdjacency adj = c.mesh.Adjacency(0.001f);
        {
            const bool countMode = c.countMode;
            TestSupport::LogLines log;
            TArray<u16> out;
            out.Add(7);
            // The thread's processor time: the budget bounds work, and a loaded machine stretches
            // the wall clock without it.
            const double start = ThreadSeconds();
            bool ok = countMode ? MeshReduceByCount(c.mesh.Input(adj), 1, &out)
                                : MeshReduceByThreshold(c.mesh.Input(adj), 1e30f, &out);
            double seconds = ThreadSeconds() - start;
            EXPECT_FALSE(ok) << c.what;
            EXPECT_EQ(Vec(out), std::vector<u16>{7}) << c.what;
            EXPECT_LT(seconds, LIMIT_SECONDS) << c.what;
            EXPECT_TRUE(log.Contains("mesh reduction: 20000 triangles need more work than their budget allows"))
                << c.what;
        }
    }
}

}  // namespace

}  // namespace MeshReduceTests
