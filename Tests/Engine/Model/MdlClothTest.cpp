// Cloth records: the two levels, the vertex order and what follows it, edges and bend edges,
// transitions, validation, and refused records.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "Base/Rtl/ByteOrder.h"
#include "Engine/Model/MdlCloth.h"
#include "Engine/Model/MdlDecompInt.h"
#include "Engine/Model/MdlFile.h"
#include "Tests/Engine/Model/MdlTestUtil.h"

namespace MdlClothTests {

using MdlTest::LogCapture;

namespace {

// A w x h grid of vertices (one texture set) hanging from its top row, which is locked.
MpCloth Cape(u16 w, u16 h, bool soft) {
    MpCloth c;
    c.texSets = 1;
    // Vertices go in row by row, so the top row gets numbers 0 to w - 1. Setting lockCount to w
    // therefore locks exactly that row. Every y coordinate is 0, which keeps the sheet flat.
    for (u16 y = 0; y < h; ++y)
        for (u16 x = 0; x < w; ++x)
            c.vertices.insert(c.vertices.end(), {(float)x, 0.0f, (float)y, (float)x / w, (float)y / h});
    for (u16 y = 0; y + 1 < h; ++y)
        for (u16 x = 0; x + 1 < w; ++x) {
            // Each grid cell gives two triangles that share the diagonal a-e. In a grid 6 wide,
            // the first cell has a = 0, b = 1, d = 6, e = 7, giving (0, 1, 7) and (0, 7, 6).
            u16 a = (u16)(y * w + x), b = (u16)(a + 1), d = (u16)(a + w), e = (u16)(d + 1);
            c.indexes.insert(c.indexes.end(), {a, b, e, a, e, d});
        }
    c.lockCount = w;
    c.groupWords = {0x11};
    c.transformWords = {0x21, 0x22};
    c.flags = soft ? MDL_CLOTH_FLAG_SOFT_LOCKS : 0;
    // With soft locks there is one lock word for every vertex, otherwise one for each locked
    // vertex only. The value 1000 + v lets a test recognise which packed vertex a word came from
    // after reordering.
    for (u32 v = 0; v < (soft ? (u32)w * h : w); ++v)
        c.lockWords.push_back(1000 + v);
    std::array<u8, 36> shape{};
    shape[0] = 9;
    c.shapes = {shape};
    return c;
}

// The fields and blocks of one expanded record.
struct Expanded {
    u8 flags;
    u32 vertexCount, indexCount, lockCount, shapes, softLocks, edges0, edges1, lod1Vertices, lod1Indexes;
    u32 vertexSize, size;
    std::vector<u32> locks;
    std::vector<float> vertices, soft, rest0, rest1, weights;
    // e0 and e1 hold two vertex numbers per edge, and tris holds three per transition, in step
    // with weights.
    std::vector<u16> lod0, e0, e1, lod1, tris;
};

// Walks the record with one cursor, q, so the reads below must stay in the order the blocks are
// stored. The caller passes the number of lock words because with soft locks it exceeds lockCount.
// There are no bounds checks, so the record must have expanded successfully first.
Expanded Parse(const u8* p, u32 lockWordsPacked) {
    Expanded x{};
    x.flags = p[12];
    x.vertexCount = LoadLe16(p + 20);
    x.indexCount = LoadLe32(p + 22);
    x.lockCount = LoadLe32(p + 26);
    x.shapes = LoadLe32(p + 30);
    x.softLocks = LoadLe16(p + 34);
    x.edges0 = LoadLe16(p + 36);
    x.edges1 = LoadLe16(p + 38);
    x.lod1Vertices = LoadLe16(p + 40);
    x.lod1Indexes = LoadLe32(p + 42);
    x.vertexSize = 12 + 8 * p[19];
    u32 a = LoadLe32(p), s = LoadLe32(p + 4);
    // The fixed fields take 46 bytes and are followed by two arrays of 4-byte words, whose counts
    // are the first two fields. For a Cape these are 1 and 2, so its lock words start at 46 + 12 =
    // 58.
    const u8* q = p + 46 + 4 * (a + s);
    auto u16s = [&](std::vector<u16>* out, u32 n) {
        for (u32 i = 0; i < n; ++i, q += 2)
            out->push_back(LoadLe16(q));
    };
    auto f32s = [&](std::vector<float>* out, u32 n) {
        for (u32 i = 0; i < n; ++i, q += 4)
            out->push_back(std::bit_cast<float>(LoadLe32(q)));
    };
    for (u32 i = 0; i < lockWordsPacked; ++i, q += 4)
        x.locks.push_back(LoadLe32(q));
    f32s(&x.vertices, x.vertexCount * x.vertexSize / 4);
    u16s(&x.lod0, x.indexCount);
    q += 36 * x.shapes;
    f32s(&x.soft, x.softLocks);
    u16s(&x.e0, 2 * x.edges0);
    f32s(&x.rest0, x.edges0);
    u16s(&x.e1, 2 * x.edges1);
    f32s(&x.rest1, x.edges1);
    u16s(&x.lod1, x.lod1Indexes);
    // A transition belongs to each vertex that level 1 drops. A one-level record has none,
    // whatever its two vertex counts would give.
    u32 transitions = (x.flags & MDL_CLOTH_FLAG_NO_LOD) ? 0 : x.vertexCount - x.lod1Vertices;
    f32s(&x.weights, 3 * transitions);
    u16s(&x.tris, 3 * transitions);
    // The size is where the cursor stopped, not a stored field. Comparing it with the output
    // length shows that the blocks read here account for every byte.
    x.size = (u32)(q - p);
    return x;
}

// The reader starts after the section's first 8 bytes. Success also requires that the expansion
// consumed the section exactly, so leftover bytes count as failure.
bool ExpandCloths(const std::vector<MpCloth>& cloths, TArray<u8>* out) {
    MpBytes section = MpPackClothSection(cloths);
    CMdlReader in(section.data() + 8, section.data() + section.size());
    return MdlExpandCloth(in, (u32)cloths.size(), out) && in.AtEnd();
}

const float* Pos(const MpCloth& c, u32 v) {
    return &c.vertices[(size_t)v * (3 + 2 * c.texSets)];
}

}  // namespace

TEST(MdlCloth, TwoLevelsReorderVerticesAndFollowTheMap) {
    MpCloth cape = Cape(6, 7, true);
    // Weights name vertices by their packed number, and the byte is scaled by 255: 51 becomes 0.2
    // and 255 becomes 1.
    cape.weights = {{10, 51}, {20, 255}};
    TArray<u8> out;
    ASSERT_TRUE(ExpandCloths({cape}, &out));
    Expanded x = Parse(out.Ptr(), cape.VertexCount());
    EXPECT_EQ(x.size, out.Count());
    // The size formula.
    u32 L = cape.VertexCount();
    // An edge costs 8 bytes, two u16 vertices and a float rest length. A transition costs 18,
    // three float weights and three u16 vertices.
    EXPECT_EQ(x.size, 46 + 4 * (1 + 2 + L) + x.vertexCount * x.vertexSize + 2 * x.indexCount + 36 * x.shapes +
                          4 * x.softLocks + 8 * (x.edges0 + x.edges1) + 2 * x.lod1Indexes +
                          18 * (x.vertexCount - x.lod1Vertices));
    ASSERT_EQ(x.flags & MDL_CLOTH_FLAG_NO_LOD, 0);
    EXPECT_EQ(x.softLocks, L - 6);
    EXPECT_EQ(x.lod1Indexes % 3, 0u);
    EXPECT_LT(x.lod1Indexes, cape.indexes.size());  // about half: collapses on the border remove one triangle
    // Level 1 uses exactly the vertices 0 to its count - 1.
    std::vector<bool> used(x.lod1Vertices);
    for (u16 v : x.lod1) {
        ASSERT_LT(v, x.lod1Vertices);
        used[v] = true;
    }
    // Starts after the six locked vertices, so a locked vertex that no level-1 triangle uses does
    // not fail the test.
    for (u32 v = 6; v < x.lod1Vertices; ++v)
        EXPECT_TRUE(used[v]) << v;
    // Find each old vertex by its position: locked ones unmoved; lock words and weights follow.
    std::vector<u32> map(L);
    for (u32 old = 0; old < L; ++old) {
        u32 found = ~0u;
        // Compares all 20 bytes of a vertex. Grid positions are distinct, so at most one vertex
        // matches and map becomes a true old-to-new table.
        for (u32 n = 0; n < L; ++n)
            if (!memcmp(&x.vertices[(size_t)n * x.vertexSize / 4], Pos(cape, old), x.vertexSize))
                found = n;
        ASSERT_NE(found, ~0u);
        map[old] = found;
        EXPECT_EQ(x.locks[found], 1000 + old);
        if (old < 6) {
            EXPECT_EQ(found, old);
        }
    }
    // Soft values are stored for unlocked vertices only, hence the 6 taken off the new number.
    // Vertex 30 was given no weight and must read 0.
    EXPECT_FLOAT_EQ(x.soft[map[10] - 6], 51 / 255.0f);
    EXPECT_FLOAT_EQ(x.soft[map[20] - 6], 1.0f);
    EXPECT_EQ(x.soft[map[30] - 6], 0.0f);
    // The renumbered level 0 is the packed one.
    for (u32 i = 0; i < cape.indexes.size(); ++i)
        EXPECT_EQ(x.lod0[i], map[cape.indexes[i]]);
    // The cape is flat: every dropped vertex lies in a level-1 triangle and is placed exactly.
    for (u32 t = 0; t < x.vertexCount - x.lod1Vertices; ++t) {
        // Rebuilds a dropped vertex as the weighted sum of its triangle's three corners.
        // Transition t belongs to vertex lod1Vertices + t, since the dropped vertices are numbered
        // last.
        float p[3] = {0, 0, 0};
        for (u32 k = 0; k < 3; ++k)
            for (u32 c = 0; c < 3; ++c)
                p[c] += x.weights[3 * t + k] * x.vertices[(size_t)x.tris[3 * t + k] * x.vertexSize / 4 + c];
        const float* want = &x.vertices[(size_t)(x.lod1Vertices + t) * x.vertexSize / 4];
        for (u32 c = 0; c < 3; ++c)
            EXPECT_NEAR(p[c], want[c], 1e-4f) << t;
    }
    // Edges: smaller vertex first, never both locked, rest lengths the distances.
    for (u32 e = 0; e < x.edges0; ++e) {
        u16 a = x.e0[2 * e], b = x.e0[2 * e + 1];
        EXPECT_LT(a, b);
        EXPECT_FALSE(a < 6 && b < 6);
        const float* pa = &x.vertices[(size_t)a * x.vertexSize / 4];
        const float* pb = &x.vertices[(size_t)b * x.vertexSize / 4];
        // The y difference is left out because the cape lies in the plane y = 0.
        EXPECT_FLOAT_EQ(x.rest0[e], std::sqrt((pa[0] - pb[0]) * (pa[0] - pb[0]) + (pa[2] - pb[2]) * (pa[2] - pb[2])));
    }
}

TEST(MdlCloth, OneLevelCases) {
    // All locked; packed flag 0x2; no locks; an unused unlocked vertex: one level, order kept.
    MpCloth allLocked = Cape(3, 3, false);
    allLocked.lockCount = 9;
    // Cape already supplied three words, so this adds six 5s to reach one word for each of the
    // nine locked vertices.
    allLocked.lockWords.resize(9, 5);
    MpCloth noLod = Cape(4, 4, true);
    noLod.flags |= MDL_CLOTH_FLAG_NO_LOD;
    MpCloth noLocks = Cape(3, 3, false);
    noLocks.lockCount = 0;
    noLocks.lockWords.clear();
    MpCloth unused = Cape(3, 3, false);
    // Five floats add a tenth vertex, number 9, which no index refers to.
    unused.vertices.insert(unused.vertices.end(), {9, 9, 9, 0, 0});
    for (const MpCloth* c : {&allLocked, &noLod, &noLocks, &unused}) {
        TArray<u8> out;
        ASSERT_TRUE(ExpandCloths({*c}, &out));
        Expanded x = Parse(out.Ptr(), (u32)c->lockWords.size());
        EXPECT_TRUE(x.flags & MDL_CLOTH_FLAG_NO_LOD);
        EXPECT_EQ(x.lod1Indexes, 0u);
        EXPECT_EQ(x.edges1, 0u);
        EXPECT_EQ(x.size, out.Count());
        EXPECT_EQ(x.vertices, std::vector<float>(c->vertices.begin(), c->vertices.end()));
        EXPECT_EQ(x.locks, c->lockWords);
        EXPECT_EQ(x.lod0, c->indexes);
    }
}

TEST(MdlCloth, EdgesAndBendEdges) {
    // Two triangles of a quad, vertex 0 locked: 5 edges; bend adds the other diagonal (1, 3).
    MpCloth quad;
    // Twelve floats are four vertices of position only, so the quad carries no texture set.
    quad.vertices = {0, 0, 0, 1, 0, 0, 1, 1, 0, 0, 1, 0};
    quad.indexes = {0, 1, 2, 0, 2, 3};
    quad.lockCount = 1;
    quad.lockWords = {7};
    // With a single level the vertices keep their order, so the expected edges can be written in
    // packed numbers.
    quad.flags = MDL_CLOTH_FLAG_NO_LOD;
    for (u8 bend : {0, 1}) {
        quad.bend = bend;
        TArray<u8> out;
        ASSERT_TRUE(ExpandCloths({quad}, &out));
        Expanded x = Parse(out.Ptr(), 1);
        // Edges appear in the order the triangles first reach them, and the shared diagonal (0, 2)
        // is listed once. The bend edge comes just before the second triangle's own edges, (2, 3)
        // and (0, 3).
        std::vector<u16> want = {0, 1, 1, 2, 0, 2, 2, 3, 0, 3};
        if (bend)
            want = {0, 1, 1, 2, 0, 2, 1, 3, 2, 3, 0, 3};
        EXPECT_EQ(x.e0, want) << (int)bend;
    }
    // Edges between two locked vertices are left out.
    quad.lockCount = 2;
    // Vertices 0 and 1 are now locked, so only (0, 1) drops out. Edges with one locked end stay.
    quad.lockWords = {7, 8};
    quad.bend = 0;
    TArray<u8> out;
    ASSERT_TRUE(ExpandCloths({quad}, &out));
    EXPECT_EQ(Parse(out.Ptr(), 2).e0, (std::vector<u16>{1, 2, 0, 2, 2, 3, 0, 3}));
}

TEST(MdlCloth, Validation) {
    // A strip with no locked vertex in it: the first such edge is logged.
    u16 tris[] = {0, 1, 2, 3, 4, 5};
    LogCapture log;
    EXPECT_FALSE(MdlClothValidate(6, 6, tris, 1));  // vertex 0 locked; (3, 4) reaches nothing locked
    EXPECT_EQ(log.Take(), std::vector<std::string>{"Cloth edge (3, 4) is not connected to a locked vertex."});
    // Locking vertices 0 to 3 gives the second triangle, (3, 4, 5), a locked vertex of its own.
    EXPECT_TRUE(MdlClothValidate(6, 6, tris, 4));
    EXPECT_FALSE(MdlClothValidate(7, 6, tris, 7));  // a locked vertex no triangle uses: no message
    EXPECT_TRUE(log.Take().empty());
    // No locks, then an index count that is not a multiple of 3, then no indexes. A false result
    // need not refuse a record: a cloth without locks still expands, as one level, in
    // OneLevelCases.
    EXPECT_FALSE(MdlClothValidate(6, 6, tris, 0));
    EXPECT_FALSE(MdlClothValidate(6, 5, tris, 1));
    EXPECT_FALSE(MdlClothValidate(6, 0, tris, 1));
}

TEST(MdlCloth, RefusedRecords) {
    using Edit = void (*)(MpCloth&);
    struct {
        const char* what;
        Edit edit;
        bool ok;
    } cases[] = {
        {"as built", [](MpCloth&) {}, true},
        {"index >= vertexCount", [](MpCloth& c) { c.indexes[3] = c.VertexCount(); }, false},
        {"lockCount > vertexCount", [](MpCloth& c) {
             // The lock words grow with the count, so the record is refused for the count itself
             // and not for missing data.
             c.lockCount = (u16)(c.VertexCount() + 1);
             c.lockWords.resize(c.lockCount);
         }, false},
        {"index count not a multiple of 3", [](MpCloth& c) { c.indexes.pop_back(); }, false},
        {"zero rest length", [](MpCloth& c) { memcpy(&c.vertices[5 * 5], &c.vertices[5 * 4], 12); }, false},
        {"non-finite vertex", [](MpCloth& c) { c.vertices[7] = NAN; }, false},
        {"nine texture sets", [](MpCloth& c) { c.texSets = 9; }, false},
        {"weight of a locked vertex", [](MpCloth& c) { c.weights = {{1, 9}, {2000, 9}, {7, 9}}; }, true},
    };
    for (const auto& c : cases) {
        MpCloth cape = Cape(4, 4, false);
        c.edit(cape);
        LogCapture log;
        TArray<u8> out;
        EXPECT_EQ(ExpandCloths({cape}, &out), c.ok) << c.what;
        if (std::string(c.what) == "weight of a locked vertex") {
            std::vector<std::string> msgs = log.Take();
            // Vertex 1 is locked and 2000 is past the cape's 16 vertices, so each gives a message.
            // Vertex 7 is unlocked and gives none, and the record still expands.
            ASSERT_EQ(msgs.size(), 2u);
            Expanded x = Parse(out.Ptr(), 4);
            // The soft block covers all 16 - 4 = 12 unlocked vertices, not just the one given a
            // weight.
            EXPECT_EQ(x.softLocks, 12u);
        }
    }
    // Blocks past the section.
    MpBytes section = MpPackClothSection({Cape(3, 3, false)});
    // The last cut leaves the reader a single byte: it starts at offset 8 and ends at size - (size
    // - 9) = 9.
    for (size_t cut : {(size_t)1, (size_t)10, section.size() - 9}) {
        CMdlReader in(section.data() + 8, section.data() + section.size() - cut);
        TArray<u8> out;
        EXPECT_FALSE(MdlExpandCloth(in, 1, &out)) << cut;
    }
    // Through the geometry chunk: the section's size word is the expanded size.
    MpGeometry geo;
    geo.flags = MDL_GEO_FLAG_CLOTH;
    geo.raw[MDL_GEO_FLAG_CLOTH] = MpPackClothSection({Cape(3, 3, false), Cape(4, 5, true)});
    MpBytes chunk = MpPackGeometry(geo);
    TArray<u8> out;
    u32 classFlags;
    ASSERT_TRUE(MdlExpandGeometry(chunk.data(), chunk.data() + chunk.size(), &out, &classFlags));
    // The size word at 84 counts only what follows the cloth count at 88, so the 92 bytes up to
    // there are taken off.
    EXPECT_EQ(LoadLe32(out.Ptr() + 84), out.Count() - 92);
    EXPECT_EQ(LoadLe32(out.Ptr() + 88), 2u);
}

}  // namespace MdlClothTests
