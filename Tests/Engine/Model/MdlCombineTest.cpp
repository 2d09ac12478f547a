// Composite models combined from part files written with the packed-model writer: sets by
// material and visibility track, welded seams, the union group of a seam, the re-exported bones,
// parts left out for their faults, skeleton faults, and a combination missing a part. Expected
// values are worked out by hand from the combining rules.
#include <gtest/gtest.h>

#include <bit>
#include <functional>
#include <cstring>
#include <string>
#include <vector>

#include "Base/Rtl/ByteOrder.h"
#include "Engine/Gr/GrFvf.h"
#include "Engine/Model/MdlApi.h"
#include "Engine/Model/MdlCombine.h"
#include "Engine/Model/MdlInt.h"
#include "Tests/Engine/Model/MdlLoadFixtures.h"
#include "Tests/Engine/Model/MdlTestUtil.h"

using namespace MdlLoadTest;
using MdlTest::LogCapture;
using TestSupport::TestArchive;

namespace {

constexpr u32 KEY_HAND = 0x4A11D;

constexpr u32 SIG = MP_COMPOSITE_SIGNATURE;

MpModel Skeleton(const std::vector<u32>& parents, const std::vector<std::pair<u32, u32>>& points = {},
                 u32 visTracks = 2) {
    return MpCompositeSkeleton(parents, points, visTracks);
}
MpGeoset Quad(float x0, const std::vector<u8>& bones, const std::vector<MpSeam>& seams = {}, float u0 = 0.0f) {
    return MpCompositeQuad(x0, bones, seams, u0);
}
MpModel Part(std::vector<MpGeoset> geosets, const std::vector<u16>& materialOfGeo = {},
             const std::vector<u8>& ops = {7}, const std::vector<std::vector<std::pair<u32, u32>>>& lists = {}) {
    return MpCompositePart(std::move(geosets), materialOfGeo, ops, lists);
}

void SetHeaderWord(std::array<u8, 48>& header, size_t at, u32 v) {
    StoreLe32(header.data() + at, v);
}

float F32At(const u8* p) {
    return std::bit_cast<float>(LoadLe32(p));
}

// A merged geoset record read back.
struct MergedGeo {
    u32 material, counts[3], vertices, fvf, groups, transforms;
    std::vector<u16> indexes;  // level 0
    const u8* vertexBytes;
    u32 stride;
    std::vector<u32> groupCounts, groupTransforms;
    const float* Position(u32 v) const { return reinterpret_cast<const float*>(vertexBytes + (size_t)stride * v); }
    u32 Group(u32 v) const { return LoadLe32(vertexBytes + (size_t)stride * v + 12); }
    float Normal(u32 v, u32 k) const { return F32At(vertexBytes + (size_t)stride * v + 16 + 4 * k); }
    float Uv(u32 v, u32 k) const { return F32At(vertexBytes + (size_t)stride * v + 28 + 4 * k); }
    // The bone slots of vertex v's group.
    std::vector<u32> Slots(u32 v) const {
        u32 first = 0;
        for (u32 g = 0; g < Group(v); ++g)
            first += groupCounts[g];
        return {groupTransforms.begin() + first, groupTransforms.begin() + first + groupCounts[Group(v)]};
    }
};

MergedGeo Merged(const CModelGeometry* g, u32 i) {
    MergedGeo m{};
    const u8* h = g->m_geos.Rec(i);
    m.material = LoadLe16(h);
    for (u32 d = 0; d < 3; ++d)
        m.counts[d] = LoadLe32(h + 4 + 4 * d);
    m.vertices = LoadLe32(h + 16);
    m.fvf = LoadLe32(h + 20);
    m.groups = LoadLe32(h + 24);
    m.transforms = LoadLe32(h + 28);
    m.stride = GrFvfGetSize(m.fvf);
    const u8* lists = h + MDL_GEO_HEAD_BYTES;
    for (u32 k = 0; k < m.counts[0]; ++k)
        m.indexes.push_back(LoadLe16(lists + 2 * k));
    const u32 listWords =
        m.counts[0] + (m.counts[1] != m.counts[0] ? m.counts[1] : 0) + (m.counts[2] != m.counts[1] ? m.counts[2] : 0);
    m.vertexBytes = lists + 2 * (size_t)listWords;
    const u8* words = m.vertexBytes + (size_t)m.stride * m.vertices;
    for (u32 k = 0; k < m.groups; ++k)
        m.groupCounts.push_back(LoadLe32(words + 4 * k));
    for (u32 k = 0; k < m.transforms; ++k)
        m.groupTransforms.push_back(LoadLe32(words + 4 * (m.groups + k)));
    return m;
}

class MdlCombine : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(m_archive.Ok()); }
    void TearDown() override {
        ModelFlushCache();
        EXPECT_EQ(ModelInstanceCount(), 0);
        EXPECT_EQ(ModelFileCount(), 0u);
    }
    // Every file a number of its own: the archive keeps a file's expansion.
    u32 Put(const MpModel& m) {
        m_archive.Put(++s_nextId, Str(MpPackModel(m)));
        return s_nextId;
    }
    // A composite over skelId combined from the given files; out: the parts' words.
    HModel Combine(u32 skelId, const std::vector<u32>& ids, std::vector<u32>* out = nullptr, u32 flags = 0) {
        const float origin[3] = {0, 0, 0};
        HModel h = ModelCreateComposite(ArchivePath(skelId).c_str(), origin, flags);
        CombineInto(h, ids, out);
        return h;
    }
    void CombineInto(HModel h, const std::vector<u32>& ids, std::vector<u32>* out = nullptr) {
        std::vector<std::u16string> paths;
        for (u32 id : ids)
            paths.push_back(ArchivePath(id));
        std::vector<const char16_t*> names;
        for (const auto& p : paths)
            names.push_back(p.c_str());
        std::vector<u32> words(ids.size(), 0xDEAD);
        ModelCombineFiles(h, (u32)ids.size(), names.data(), words.data());
        if (out)
            *out = words;
    }

    MdlTest::BuildEnv m_env;
    TestArchive m_archive;
    static inline u32 s_nextId = 0xC00;
};

}  // namespace

// Geosets of one material and one visibility track become one geoset: the second part's vertices
// follow the first's and its triangles are renumbered; a second track keeps them apart, and the
// rebuilt list of that track names the second geoset.
TEST_F(MdlCombine, OneGeosetPerMaterialAndTrack) {
    const u32 skel = Put(Skeleton({0, 1}));
    const u32 partA = Put(Part({Quad(0, {0})}));
    const struct {
        const char* name;
        std::vector<std::vector<std::pair<u32, u32>>> listsOfB;
        u32 geosets;
    } cases[] = {
        {"same track", {}, 1},
        {"second track", {{}, {{0, 0}}}, 2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const u32 partB = Put(Part({Quad(5, {1})}, {}, {7}, c.listsOfB));
        std::vector<u32> out;
        HModel h = Combine(skel, {partA, partB}, &out);
        EXPECT_TRUE(ModelIsLoaded(h));
        EXPECT_EQ(out, (std::vector<u32>{0x20000, 0x20000}));
        const CModel* m = ModelFromHandle(h);
        const CModelGeometry* g = m->m_geom;
        ASSERT_EQ(g->m_geoCount, c.geosets);
        if (c.geosets == 1) {
            const MergedGeo geo = Merged(g, 0);
            EXPECT_EQ(geo.vertices, 8u);
            EXPECT_EQ(geo.indexes, (std::vector<u16>{0, 1, 3, 0, 3, 2, 4, 5, 7, 4, 7, 6}));
            EXPECT_EQ(geo.Position(4)[0], 5.0f);
            // Bone 0 skins slot 0, bone 1 slot 1; one group each.
            EXPECT_EQ(geo.Slots(0), std::vector<u32>{0});
            EXPECT_EQ(geo.Slots(4), std::vector<u32>{1});
            EXPECT_EQ(g->MaterialCount(), 1u);
            EXPECT_EQ(g->m_itemLists.count, 2u);
            EXPECT_EQ(LoadLe32(g->m_itemLists.Rec(1)), 0u);
        } else {
            EXPECT_EQ(g->MaterialCount(), 2u) << "one material per set";
            EXPECT_EQ(Merged(g, 1).Position(0)[0], 5.0f);
            const u8* list = g->m_itemLists.Rec(1);
            ASSERT_EQ(LoadLe32(list), 1u);
            EXPECT_EQ(LoadLe32(list + 4), 0u);
            EXPECT_EQ(LoadLe32(list + 8), 1u);
        }
        EXPECT_EQ(g->m_textureNames.Count(), 1u) << "the parts' paths are pooled";
        HandleClose(h);
        ModelFlushCache();
    }
}

// Seam vertices of one key: in one set, texture coordinates within 1/256 give one vertex that
// both parts' triangles use, at the first occurrence's position and normal, skinned by the union
// of both parts' bones; coordinates further apart give two vertices with the same position and
// group. Across two sets each set has its own vertex, with the same position and union group.
TEST_F(MdlCombine, SeamVerticesWeld) {
    const u32 skel = Put(Skeleton({0, 1, 1}));
    // Part A's vertex 1 (x 1) and part B's vertex 0 (x 0.99) share key (7, 9).
    const u32 partA = Put(Part({Quad(0, {1}, {{1, 7, 9}})}));
    const struct {
        const char* name;
        float uShift;  // B's texture coordinates against A's at the seam
        u32 materialOfB;
        u32 geosets, vertices;
    } cases[] = {
        {"uv within 1/256", 0.5f + 1.0f / 512, 0, 1, 7},
        {"uv apart", 0.5f + 1.0f / 64, 0, 1, 8},
        {"two sets", 0.5f, 1, 2, 4},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const u32 partB = Put(Part({Quad(0.99f, {2}, {{0, 7, 9}}, c.uShift)}, {(u16)c.materialOfB}, {7, 8}));
        HModel h = Combine(skel, {partA, partB});
        ASSERT_TRUE(ModelIsLoaded(h));
        const CModelGeometry* g = ModelFromHandle(h)->m_geom;
        ASSERT_EQ(g->m_geoCount, c.geosets);
        const MergedGeo a = Merged(g, 0);
        if (c.geosets == 1) {
            ASSERT_EQ(a.vertices, c.vertices);
            // Output order: A's plain group (vertices 0, 2, 3), then the union group {1, 2}.
            const u32 seamA = a.indexes[1];
            const u32 seamB = a.indexes[6];
            EXPECT_EQ(a.Slots(seamA), (std::vector<u32>{0, 1}));
            EXPECT_EQ(a.Slots(seamB), (std::vector<u32>{0, 1}));
            EXPECT_EQ(seamA == seamB, c.vertices == 7);
            EXPECT_EQ(a.Position(seamB)[0], 1.0f) << "the first occurrence decides";
            EXPECT_EQ(a.Normal(seamB, 2), a.Normal(seamA, 2));
            // Merged, the seam keeps the first occurrence's coordinates; apart, each its own.
            EXPECT_NEAR(a.Uv(seamB, 0), c.vertices == 7 ? 0.5f : 0.5f + 1.0f / 64, 1e-4f);
        } else {
            const MergedGeo b = Merged(g, 1);
            const u32 seamA = a.indexes[1], seamB = b.indexes[0];
            EXPECT_EQ(a.Slots(seamA), (std::vector<u32>{0, 1}));
            EXPECT_EQ(b.Slots(seamB), (std::vector<u32>{0, 1}));
            EXPECT_EQ(b.Position(seamB)[0], 1.0f);
            EXPECT_EQ(b.Position(seamB)[1], a.Position(seamA)[1]);
        }
        HandleClose(h);
        ModelFlushCache();
    }
}

// Five distinct used bones meet at one seam: the first four in meeting order form the union, the
// fifth is logged and left out.
TEST_F(MdlCombine, AFifthSeamBoneIsLeftOut) {
    const u32 skel = Put(Skeleton({0, 1, 1, 1, 1, 1}));
    const u32 partA = Put(Part({Quad(0, {1, 2, 3}, {{0, 5, 5}})}));
    const u32 partB = Put(Part({Quad(0, {4, 5}, {{0, 5, 5}})}));
    LogCapture log;
    HModel h = Combine(skel, {partA, partB});
    ASSERT_TRUE(ModelIsLoaded(h));
    const MergedGeo geo = Merged(ModelFromHandle(h)->m_geom, 0);
    // Bones 1-5 skin slots 0-4; the seam takes bones 1, 2, 3 and 4.
    EXPECT_EQ(geo.Slots(geo.indexes[0]), (std::vector<u32>{0, 1, 2, 3}));
    u32 logged = 0;
    for (const std::string& line : log.Take())
        logged += line == "too many seam groups for combine";
    EXPECT_EQ(logged, 1u);
    HandleClose(h);
}

// Bone 2 and bone 3 skin; bone 1 (parent of 2) and bone 0 stay as nodes, bone 1 also carrying an
// action point; bones 4 (child of 3) and 5 are removed. Re-exported flag words: pop count, the
// action points in bits 8-15, 0x10000000 for a node.
TEST_F(MdlCombine, UnusedBonesArePrunedAndNodesKept) {
    const u32 skel = Put(Skeleton({0, 1, 2, 1, 4, 1}, {{KEY_HAND, 1}}));
    const u32 partA = Put(Part({Quad(0, {2}), Quad(3, {3})}));
    HModel h = Combine(skel, {partA});
    ASSERT_TRUE(ModelIsLoaded(h));
    const CModelSkeleton* s = ModelFromHandle(h)->m_skel;
    ASSERT_EQ(s->m_boneCount, 4u);
    const u32 expectFlags[4] = {0x10000000, 0x10000000 | 0x100, 0, 2};
    const float expectPivot[4] = {0, 1, 2, 3};
    for (u32 i = 0; i < 4; ++i) {
        const u8* head = s->m_bones.bytes.data() + 16 * i;
        EXPECT_EQ(LoadLe32(head + 12), expectFlags[i]) << "bone " << i;
        EXPECT_EQ(F32At(head), expectPivot[i]) << "bone " << i;
    }
    EXPECT_EQ((u32)s->m_boneWord & 0xFF, 2u) << "two levels stay pushed";
    EXPECT_EQ(ModelFromHandle(h)->m_geom->m_transformSlotCount, 2u);
    const CModelGeometry* g = ModelFromHandle(h)->m_geom;
    const MergedGeo geo = Merged(g, 0);
    EXPECT_EQ(geo.Slots(0), std::vector<u32>{0});
    EXPECT_EQ(geo.Slots(4), std::vector<u32>{1});
    ASSERT_EQ(s->m_actionPointCount, 1u);
    EXPECT_EQ(LoadLe32(s->m_actionPoints.data() + 16), 1u) << "the point's bone keeps its number";
    // The table's skeleton is untouched.
    EXPECT_EQ(s->m_parent->m_boneCount, 6u);
    HandleClose(h);
}

// A malformed part is left out, logged by name, while the others combine; a part of other
// header words is left out silently.
TEST_F(MdlCombine, BadPartsAreLeftOut) {
    const u32 skel = Put(Skeleton({0, 1}));
    const u32 partA = Put(Part({Quad(0, {0})}));
    MpBytes light(28, 0);
    const struct {
        const char* name;
        std::function<void(MpModel*)> spoil;
        bool logged;
    } cases[] = {
        {"visibility kind 1", [](MpModel* m) { *m = Part({Quad(0, {1})}, {}, {7}, {{{1, 0}}}); }, true},
        {"unknown visibility kind", [](MpModel* m) { *m = Part({Quad(0, {1})}, {}, {7}, {{{9, 0}}}); }, true},
        {"geoset index past the count", [](MpModel* m) { *m = Part({Quad(0, {1})}, {}, {7}, {{{0, 1}}}); }, true},
        {"track past the skeleton's", [](MpModel* m) { *m = Part({Quad(0, {1})}, {}, {7}, {{}, {}, {{0, 0}}}); },
         true},
        {"bone past the skeleton's", [](MpModel* m) { m->geometry.geosets[0].transforms = {2}; }, true},
        {"five bones a group", [](MpModel* m) {
             m->geometry.geosets[0].groupValues = {5};
             m->geometry.geosets[0].transforms = {0, 1, 0, 1, 0};
         }, true},
        {"seams out of order", [](MpModel* m) { *m = Part({Quad(0, {1}, {{2, 1, 1}, {1, 2, 2}})}); }, true},
        {"seam past the vertices", [](MpModel* m) {
             // The vertex word of the seam record reads 0x10003.
             *m = Part({Quad(0, {1}, {{3, 1, 1}})});
             m->geometry.geosets[0].kept[0][2] = 1;
         }, true},
        {"no group words", [](MpModel* m) { m->geometry.flags &= ~MDL_GEO_FLAG_GROUPS; }, true},
        {"lights", [&light](MpModel* m) {
             m->geometry.flags |= MDL_GEO_FLAG_LIGHTS;
             MpBytes raw = MpWords({1});
             raw.insert(raw.end(), light.begin(), light.end());
             m->geometry.raw[MDL_GEO_FLAG_LIGHTS] = raw;
         }, true},
        {"other skeleton", [](MpModel* m) { SetHeaderWord(m->geometry.header, 12, SIG + 1); }, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        MpModel b = Part({Quad(5, {1})});
        c.spoil(&b);
        const u32 partB = Put(b);
        LogCapture log;
        std::vector<u32> out;
        HModel h = Combine(skel, {partA, partB}, &out);
        EXPECT_TRUE(ModelIsLoaded(h));
        EXPECT_EQ(out, (std::vector<u32>{0x20000, 0}));
        const CModelGeometry* g = ModelFromHandle(h)->m_geom;
        ASSERT_EQ(g->m_geoCount, 1u);
        EXPECT_EQ(Merged(g, 0).vertices, 4u);
        bool named = false;
        const std::string part = "part '" + Printable(partB) + "' is left out";
        for (const std::string& line : log.Take())
            named |= line.find(part) != std::string::npos;
        EXPECT_EQ(named, c.logged);
        HandleClose(h);
        ModelFlushCache();
    }
}

// Faults of the bone order leave the composite the placeholder, logged, and its skeleton as the
// file has it.
TEST_F(MdlCombine, BoneOrderFaultsLeaveThePlaceholder) {
    // A chain of 256 bones (a parent's number must fit the flag word's low byte), then a root.
    std::vector<u32> deep(257);
    for (u32 i = 0; i < 256; ++i)
        deep[i] = i;
    deep[256] = 0;
    std::vector<std::pair<u32, u32>> crowded;
    for (u32 i = 0; i < 31; ++i)
        crowded.push_back({0x100 + i, 1});
    const struct {
        const char* name;
        MpModel skeleton;
        u8 bone;  // the part's
        const char* why;
    } cases[] = {
        {"parent after child", Skeleton({0, 3, 1}), 1, "a bone's parent does not precede it"},
        {"31 action points", Skeleton({0, 1}, crowded), 1, "a bone carries 31 action points or more"},
        // Points on bones 255 and 256 keep the whole chain; the root 256 then pops 256 levels.
        {"pop count over 255", Skeleton(deep, {{0x51, 255}, {0x52, 256}}), 0, "a bone pops more than 255 levels"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const u32 skel = Put(c.skeleton);
        const u32 partA = Put(Part({Quad(0, {c.bone})}));
        LogCapture log;
        std::vector<u32> out;
        HModel h = Combine(skel, {partA}, &out);
        EXPECT_FALSE(ModelIsLoaded(h));
        EXPECT_EQ(out, std::vector<u32>{0});
        EXPECT_EQ(ModelFromHandle(h)->m_skel->m_boneCount, c.skeleton.skeleton.animations.size());
        EXPECT_TRUE(log.Has("Model " + Printable(skel) + ": " + c.why + "; the composite stays the placeholder"));
        HandleClose(h);
        ModelFlushCache();
    }
}

// A combination that names a file that is not there leaves the placeholder; a child linked at an
// action point stays linked there, through the combination before and the failed one.
TEST_F(MdlCombine, AMissingPartKeepsThePlaceholderAndLinks) {
    const u32 skel = Put(Skeleton({0, 1}, {{KEY_HAND, 1}}));
    const u32 partA = Put(Part({Quad(0, {0})}));
    const u32 partC = Put(Part({Quad(2, {1})}));
    const float origin[3] = {0, 0, 0};
    HModel h = ModelCreateComposite(ArchivePath(skel).c_str(), origin, 0);
    EXPECT_FALSE(ModelIsLoaded(h));
    HModel child = ModelCreate(ArchivePath(partC).c_str(), origin, 0);
    ModelLink(h, KEY_HAND, child, 0);
    const CModel* m = ModelFromHandle(h);
    auto linked = [&]() {
        for (const ModelActionPoint& p : m->m_actionPoints)
            if (p.key == KEY_HAND && p.children && p.children->size() == 1 && (*p.children)[0] == ModelFromHandle(child))
                return true;
        return false;
    };
    ASSERT_TRUE(linked());
    CombineInto(h, {partA});
    EXPECT_TRUE(ModelIsLoaded(h));
    EXPECT_TRUE(linked());
    LogCapture log;
    std::vector<u32> out;
    const u32 missing = ++s_nextId;
    CombineInto(h, {partA, missing}, &out);
    EXPECT_FALSE(ModelIsLoaded(h));
    EXPECT_EQ(out, (std::vector<u32>{0, 0}));
    EXPECT_TRUE(m->m_grModel) << "the placeholder";
    EXPECT_TRUE(linked());
    EXPECT_EQ(m->m_linkCount, 1u);
    HandleClose(child);
    HandleClose(h);
}
