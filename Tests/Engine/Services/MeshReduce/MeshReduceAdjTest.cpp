#include <gtest/gtest.h>

#include <map>
#include <random>
#include <thread>
#include <vector>

#include "Tests/Engine/Services/MeshReduce/MeshTestUtil.h"

namespace MeshReduceAdjTests {

namespace {

std::vector<i32> Vec(const TArray<i32>& a) {
    return {a.begin(), a.end()};
}
std::vector<u16> Vec(const TArray<u16>& a) {
    return {a.begin(), a.end()};
}

TEST(MeshReduceAdjTest, SeamBorderAndWeldLists) {
    // A unit square cut along its diagonal, the diagonal's corners split into copies.
    TestMesh m;
    m.verts = {{0, 0, 0, 0, 0}, {1, 0, 0, 1, 0}, {1, 1, 0, 1, 1},   // triangle 0
               {0, 0, 0, 5, 5}, {1, 1, 0, 6, 6}, {0, 1, 0, 5, 6}};  // triangle 1, other uvs
    m.idx = {0, 1, 2, 3, 4, 5};
    MeshAdjacency adj;
    EXPECT_EQ(MeshReduceAdjBuild(sizeof(TestVertex), 6, m.verts.data(), 6, m.idx.data(), 0.1f, &adj), 0);
    // The diagonal: edge 2 of triangle 0 (2 -> 0) and edge 0 of triangle 1 (3 -> 4) are a
    // seam; the other four edges are open borders.
    EXPECT_EQ(Vec(adj.weldedAdj), (std::vector<i32>{-1, -1, 1, 0, -1, -1}));
    EXPECT_EQ(Vec(adj.vertexAdj), (std::vector<i32>{-1, -1, -1, -1, -1, -1}));
    // Records in creation order; the most recently welded vertex first.
    EXPECT_EQ(Vec(adj.shared), (std::vector<u16>{2, 3, 0, 2, 4, 2}));
}

TEST(MeshReduceAdjTest, WeldAcrossACellBoundaryWhicheverComesFirst) {
    // Weld distance 0.1: cells of 1.0 in x + y + z; the sums 0.999 and 1.001 lie in cells 0 and 1.
    const TestVertex low = {0.499f, 0.5f, 0, 0, 0}, high = {0.5f, 0.501f, 0, 0, 0},
                     far = {0.5f, 0.5f, 0.09f, 0, 0};
    for (bool lowFirst : {true, false}) {
        TestMesh m;
        m.verts = {lowFirst ? low : high, lowFirst ? high : low, far, {5, 5, 5, 0, 0}};
        m.idx = {0, 1, 3, 1, 2, 3};
        MeshAdjacency adj = m.Adjacency();
        // Vertex 2 lies within 0.1 of the first record too.
        EXPECT_EQ(Vec(adj.shared), (std::vector<u16>{3, 2, 1, 0})) << lowFirst;
    }
    EXPECT_EQ(MeshWeldKey(1e30f, 1.0f), 2147483646);
    EXPECT_EQ(MeshWeldKey(-1e30f, 1.0f), -2147483646);
    EXPECT_EQ(MeshWeldKey(-1.5f, 1.0f), -1);  // toward zero
    EXPECT_EQ(MeshWeldKey(NAN, 1.0f), 0);
}

// The product form of the key ratio truncates like the quotient, also a few units in the last
// place around every cell boundary.
TEST(MeshReduceAdjTest, WeldRatioByProductKeysLikeTheQuotient) {
    std::mt19937 rng(11);
    const float distances[] = {0.1f, 0.001f, 0.37f, 3.0f, 1e-5f, 0.25f, 0.15625f, 0.7f};
    u32 checked = 0;
    for (float n : distances) {
        float cell = 10.0f * n;
        double perCell = 1.0 / (double)cell;
        for (int i = 0; i < 4000; ++i) {
            i32 k = (i32)(rng() % 2000000) - 1000000;
            if (i % 2)
                k /= 1000;
            float sum = (float)((double)k * cell);
            for (int step = 0; step < 4; ++step)
                sum = std::nextafter(sum, -INFINITY);
            for (int step = 0; step < 9; ++step, sum = std::nextafter(sum, INFINITY)) {
                double ratio = MeshWeldRatio(sum, cell, perCell);
                if (std::fabs(ratio) < 1e9) {
                    ASSERT_EQ((i32)ratio, MeshWeldKey(sum, cell)) << sum << " " << cell;
                    ++checked;
                }
            }
        }
    }
    EXPECT_GT(checked, 200000u);
}

TEST(MeshReduceAdjTest, FlippedNeighbourAnswersOne) {
    TestMesh m;
    m.verts = {{0, 0, 0, 0, 0}, {1, 0, 0, 0, 0}, {0, 1, 0, 0, 0}, {0, -1, 0, 0, 0}};
    m.idx = {0, 1, 2, 0, 3, 1};  // consistent winding across edge 0-1
    MeshAdjacency adj;
    EXPECT_EQ(MeshReduceAdjBuild(sizeof(TestVertex), 4, m.verts.data(), 6, m.idx.data(), 0.1f, &adj), 0);
    EXPECT_EQ(adj.vertexAdj[0], 1);
    m.idx = {0, 1, 2, 0, 1, 3};  // the second triangle flipped
    EXPECT_EQ(MeshReduceAdjBuild(sizeof(TestVertex), 4, m.verts.data(), 6, m.idx.data(), 0.1f, &adj), 1);
    EXPECT_EQ(adj.vertexAdj[0], -1);
}

TEST(MeshReduceAdjTest, RefusesUnreadableMeshes) {
    TestMesh m = GridMesh(2);
    struct Case {
        const char* what;
        u32 vertexSize, vertexCount, indexCount;
        u16 patch;  // written over index 4
    } cases[] = {
        {"index past the vertices", sizeof(TestVertex), 9, 24, 9},
        {"index count not a multiple of 3", sizeof(TestVertex), 9, 23, 4},
        {"no indexes", sizeof(TestVertex), 9, 0, 4},
        {"no vertices", sizeof(TestVertex), 0, 24, 4},
        {"vertex smaller than a position", 8, 9, 24, 4},
    };
    for (const Case& c : cases) {
        std::vector<u16> idx = m.idx;
        idx[4] = c.patch;
        MeshAdjacency adj;
        adj.shared.Add(7);
        EXPECT_EQ(MeshReduceAdjBuild(c.vertexSize, c.vertexCount, m.verts.data(), c.indexCount, idx.data(),
                                     0.1f, &adj),
                  MESH_ADJ_BAD_INPUT)
            << c.what;
        EXPECT_EQ(adj.shared.Count(), 0u) << c.what;
    }
}

// Random meshes on a coarse lattice (so that welds are exact) against a brute-force search.
TEST(MeshReduceAdjTest, RandomMeshesMatchBruteForce) {
    std::mt19937 rng(7);
    for (int iter = 0; iter < 300; ++iter) {
        u32 points = 3 + rng() % 6;
        u32 verts = points + rng() % 10;
        TestMesh m;
        std::vector<u32> point(verts);
        for (u32 v = 0; v < verts; ++v) {
            point[v] = v < points ? v : rng() % points;
            float p = (float)point[v];
            m.verts.push_back({p * 3.0f, (p * 7) - 20.0f * (point[v] % 3), -p, (float)v, 0});
        }
        u32 tris = 1 + rng() % 12;
        for (u32 t = 0; t < tris; ++t) {
            u16 a = (u16)(rng() % verts), b, c;
            do
                b = (u16)(rng() % verts);
            while (point[b] == point[a]);
            do
                c = (u16)(rng() % verts);
            while (point[c] == point[a] || point[c] == point[b]);
            m.idx.insert(m.idx.end(), {a, b, c});
        }
        MeshAdjacency adj;
        i32 result = MeshReduceAdjBuild(sizeof(TestVertex), verts, m.verts.data(), (u32)m.idx.size(),
                                        m.idx.data(), 0.1f, &adj);
        // Brute force: the first triangle holding the reversed directed edge.
        auto first = [&](auto key, u32 a, u32 b) -> i32 {
            for (u32 t = 0; t < tris; ++t)
                for (u32 k = 0; k < 3; ++k)
                    if (key(m.idx[3 * t + k]) == key(a) && key(m.idx[3 * t + (k + 1) % 3]) == key(b))
                        return (i32)t;
            return -1;
        };
        auto byVertex = [](u32 v) { return v; };
        auto byPoint = [&](u32 v) { return point[v]; };
        i32 expectResult = 0;
        std::map<std::pair<u32, u32>, int> seen;
        for (u32 t = 0; t < tris; ++t) {
            for (u32 k = 0; k < 3; ++k) {
                u32 a = m.idx[3 * t + k], b = m.idx[3 * t + (k + 1) % 3];
                ASSERT_EQ(adj.vertexAdj[3 * t + k], first(byVertex, b, a)) << iter;
                ASSERT_EQ(adj.weldedAdj[3 * t + k], first(byPoint, b, a)) << iter;
                if (seen[{point[a], point[b]}]++)
                    expectResult = 1;
            }
        }
        ASSERT_EQ(result, expectResult) << iter;
        std::vector<u16> shared;
        for (u32 p = 0; p < points; ++p) {
            std::vector<u16> members;
            for (u32 v = verts; v-- > 0;)
                if (point[v] == p)
                    members.push_back((u16)v);
            if (members.size() >= 2) {
                shared.push_back((u16)members.size());
                shared.insert(shared.end(), members.begin(), members.end());
            }
        }
        ASSERT_EQ(Vec(adj.shared), shared) << iter;
    }
}

// The weld distance belongs to each call: two threads with different distances agree with
// single-threaded runs.
TEST(MeshReduceAdjTest, CallsOnTwoThreadsDoNotShareTheWeldDistance) {
    TestMesh m = GridMesh(6);
    for (TestVertex& v : m.verts)
        v.x *= 0.05f;  // columns 0.05 apart: weld distance 0.1 merges them, 0.01 does not
    TArray<u16> wantNear = m.Adjacency(0.1f).shared, wantFar = m.Adjacency(0.01f).shared;
    ASSERT_NE(wantNear.Count(), wantFar.Count());
    bool ok[2] = {true, true};
    auto run = [&](int which) {
        for (int i = 0; i < 200; ++i) {
            TArray<u16> got = m.Adjacency(which ? 0.01f : 0.1f).shared;
            const TArray<u16>& want = which ? wantFar : wantNear;
            if (got.Count() != want.Count())
                ok[which] = false;
        }
    };
    std::thread a(run, 0), b(run, 1);
    a.join();
    b.join();
    EXPECT_TRUE(ok[0]);
    EXPECT_TRUE(ok[1]);
}

}  // namespace

}  // namespace MeshReduceAdjTests
