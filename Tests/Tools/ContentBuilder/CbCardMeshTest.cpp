// The card chooser's card: the checked-in mesh is the generator's output, and the generator's
// card is a closed slab of the card's reach in four corner pieces whose front faces the viewer.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <map>
#include <utility>

#include "Tests/Support/TestSupport.h"
#include "Tools/ContentBuilder/CbCardMesh.h"

namespace {

// Regenerating gives the checked-in file byte for byte ("thv-content card-mesh" writes it again
// after a change to the generator).
TEST(CbCardMesh, CheckedInMeshIsTheGeneratorsOutput) {
    const char* root = getenv("THV_SOURCE_DIR");
    ASSERT_TRUE(root) << "THV_SOURCE_DIR is not set";
    EXPECT_TRUE(TestSupport::ReadFile(std::string(root) + "/" + CB_CARD_MESH_PATH) ==
                CbCardMeshSource(CbCardMeshBuild()))
        << CB_CARD_MESH_PATH << " differs from the generator's output";
}

TEST(CbCardMesh, AClosedSlabInFourCornerPieces) {
    const CbCardMesh mesh = CbCardMeshBuild();
    ASSERT_EQ(mesh.vertices.size(), 184u);
    // The pieces in order, the top ones rounder: 49, 49, 43 and 43 vertices.
    u32 counts[4] = {};
    u32 previous = 0;
    for (const CbCardVertex& v : mesh.vertices) {
        ASSERT_LT(v.group, 4u);
        EXPECT_GE(v.group, previous) << "the pieces are listed one after another";
        previous = v.group;
        ++counts[v.group];
        // Each piece lies in its own quarter about its origin.
        const bool left = v.group == 0 || v.group == 2, top = v.group < 2;
        EXPECT_LE(left ? v.position[0] : -v.position[0], 1e-6f);
        EXPECT_GE(top ? v.position[1] : -v.position[1], -1e-6f);
        const float n = std::sqrt(v.normal[0] * v.normal[0] + v.normal[1] * v.normal[1] + v.normal[2] * v.normal[2]);
        EXPECT_NEAR(n, 1, 1e-5f);
    }
    EXPECT_EQ(counts[0], 49u);
    EXPECT_EQ(counts[1], 49u);
    EXPECT_EQ(counts[2], 43u);
    EXPECT_EQ(counts[3], 43u);
    // Its reach: across and up, its depth and the texture.
    float lo[5] = {1, 1, 1, 1, 1}, hi[5] = {-1, -1, -1, -1, -1};
    for (const CbCardVertex& v : mesh.vertices) {
        const float f[5] = {v.position[0], v.position[1], v.position[2], v.uv[0], v.uv[1]};
        for (int k = 0; k < 5; ++k) {
            lo[k] = std::min(lo[k], f[k]);
            hi[k] = std::max(hi[k], f[k]);
        }
    }
    const float expected[5][2] = {{-0.1946f, 0.1946f}, {-0.1933f, 0.1942f}, {-0.0191f, 0.0159f},
                                  {0.0005f, 0.9995f}, {0.0005f, 0.9995f}};
    for (int k = 0; k < 5; ++k) {
        EXPECT_NEAR(lo[k], expected[k][0], 1e-5f) << k;
        EXPECT_NEAR(hi[k], expected[k][1], 1e-5f) << k;
    }
    // Closed: every edge is shared by exactly two triangles, once in each direction, and no
    // triangle is degenerate in its indices.
    ASSERT_EQ(mesh.indices.size() % 3, 0u);
    std::map<std::pair<u16, u16>, int> edges;
    for (size_t t = 0; t < mesh.indices.size(); t += 3) {
        const u16 a = mesh.indices[t], b = mesh.indices[t + 1], c = mesh.indices[t + 2];
        ASSERT_LT(std::max({a, b, c}), mesh.vertices.size());
        EXPECT_TRUE(a != b && b != c && a != c) << "triangle " << t / 3;
        ++edges[{a, b}];
        ++edges[{b, c}];
        ++edges[{c, a}];
    }
    for (const auto& [edge, n] : edges) {
        EXPECT_EQ(n, 1) << edge.first << "-" << edge.second;
        EXPECT_EQ(edges.count({edge.second, edge.first}), 1u) << edge.first << "-" << edge.second << " is open";
    }
}

}  // namespace
