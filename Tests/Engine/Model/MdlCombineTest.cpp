// Composite models combined from part files written with the packed-model writer: sets by
// material and visibility track, welded seams, the union group of a seam, the re-exported bones,
// parts left out for their faults, skeleton faults, a combination missing a part, pooled and
// joined paths, binary materials by material file, blit slots, renumbered clouds, emitters and
// cloths, and pruned texture animations. Expected values are worked out by hand from the
// combining rules.
#include <gtest/gtest.h>

#include <bit>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "Base/Rtl/ByteOrder.h"
#include "Base/Rtl/Path.h"
#include "Engine/Gr/GrFvf.h"
#include "Engine/Gr/GrTexture.h"
#include "Engine/Model/MdlApi.h"
#include "Engine/Model/MdlCloth.h"
#include "Engine/Model/MdlCombine.h"
#include "Engine/Model/MdlInt.h"
#include "Tests/Engine/Model/MdlLoadFixtures.h"
#include "Tests/Engine/Model/MdlTestUtil.h"
#include "Tests/Support/WideText.h"

namespace MdlCombineTests {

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

// Materials of a part written field by field: layered ones first (their indexes come first),
// then binary ones naming material files; a layer's slot byte (the file's code: k + 1 is blit
// slot k) makes every layer and texture slot carry one.
struct Tex {
    u8 tex = 0;
    u8 slot = 0;
    u16 argA = 0;
    u32 hash = 0;
};
struct Mtl {
    bool binary = false;
    u8 op = 7;
    u8 mtlFile = 0;  // binary: the index of its material file
    std::vector<Tex> layers{Tex{}};
};
void SetMaterials(MpModel* m, const std::vector<Mtl>& mtls, const std::vector<std::u16string>& textures,
                  const std::vector<std::u16string>& mtlFiles = {}) {
    bool slots = false;
    std::vector<const Mtl*> layered, binary;
    for (const Mtl& mtl : mtls) {
        (mtl.binary ? binary : layered).push_back(&mtl);
        for (const Tex& t : mtl.layers)
            slots |= t.slot != 0;
    }
    auto column = [](MpBytes* out, const std::vector<const Mtl*>& list, auto put) {
        for (const Mtl* mtl : list)
            for (const Tex& t : mtl->layers)
                put(out, *mtl, t);
    };
    MpBytes out;
    u32 layers = 0, binarySlots = 0;
    for (const Mtl* mtl : layered) {
        MpPutU8(&out, 0);
        MpPutU8(&out, 0);
        MpPutU32(&out, 0);
        MpPutU8(&out, 0);
        MpPutU8(&out, (u8)mtl->layers.size());
        layers += (u32)mtl->layers.size();
    }
    column(&out, layered, [](MpBytes* o, const Mtl&, const Tex& t) { MpPutU16(o, t.argA); });
    column(&out, layered, [](MpBytes* o, const Mtl&, const Tex&) { MpPutU8(o, 0); });
    column(&out, layered, [](MpBytes* o, const Mtl&, const Tex& t) { MpPutU32(o, t.hash); });
    column(&out, layered, [](MpBytes* o, const Mtl& mtl, const Tex&) { MpPutU8(o, mtl.op); });
    column(&out, layered, [](MpBytes* o, const Mtl&, const Tex& t) { MpPutU8(o, t.tex); });
    if (slots)
        column(&out, layered, [](MpBytes* o, const Mtl&, const Tex& t) { MpPutU8(o, t.slot); });
    for (const Mtl* mtl : binary) {
        MpPutU8(&out, 0);
        MpPutU8(&out, mtl->mtlFile);
        MpPutU32(&out, 0);
        MpPutU8(&out, (u8)mtl->layers.size());
        MpPutU8(&out, 0);  // constants
        MpPutU8(&out, 0);  // transforms
        binarySlots += (u32)mtl->layers.size();
    }
    column(&out, binary, [](MpBytes* o, const Mtl&, const Tex& t) { MpPutU16(o, t.argA); });
    column(&out, binary, [](MpBytes* o, const Mtl&, const Tex& t) { MpPutU8(o, t.tex); });
    if (slots)
        column(&out, binary, [](MpBytes* o, const Mtl&, const Tex& t) { MpPutU8(o, t.slot); });
    MpGeometry& geo = m->geometry;
    geo.header[24] = (u8)layered.size();
    geo.header[25] = (u8)binary.size();
    geo.header[28] = (u8)layers;
    geo.header[29] = (u8)binarySlots;
    StoreLe32(geo.header.data() + 32, slots ? 1 : 0);
    geo.raw[0] = out;
    m->chunks[MODEL_CHUNK_PACKED_TEXTURE_NAMES] = MpPackNameList(textures);
    if (!mtlFiles.empty())
        m->chunks[MODEL_CHUNK_PACKED_GEOMETRY_NAMES] = MpPackNameList(mtlFiles);
}

using TestSupport::Wide;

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
    EXPECT_TRUE(log.Has("Model " + Printable(skel) + ": part '" + Printable(missing) +
                        "' is missing; the composite stays the placeholder"));
    EXPECT_EQ(out, (std::vector<u32>{0, 0}));
    EXPECT_TRUE(m->m_grModel) << "the placeholder";
    EXPECT_TRUE(linked());
    EXPECT_EQ(m->m_linkCount, 1u);
    HandleClose(child);
    HandleClose(h);
}

// Texture paths are pooled without letter case; a relative path of a part read from a folder is
// joined to that folder, while an archive part's and an absolute one stay as they are. Binary
// materials meet in one set when they name one material file (without case) through the same
// index of their parts, and stay apart through another index; the layered sets are numbered
// before the binary ones whatever their order of arrival.
TEST_F(MdlCombine, PathsAndMaterialFilesArePooled) {
    const u32 skel = Put(Skeleton({0, 1}));
    const std::string diskPath = m_archive.Dir().File("parts/b.mdl");
    const std::u16string diskDir = Wide(m_archive.Dir().File("parts/"));
    struct PartSpec {
        std::vector<Mtl> mtls = {};
        std::vector<std::u16string> textures = {}, mtlFiles = {};
        bool disk = false;
    };
    const Mtl plain{}, binary{.binary = true}, binaryOther{.binary = true, .mtlFile = 1};
    const struct {
        const char* name;
        PartSpec a, b;
        u32 geosets;
        std::vector<std::u16string> textures, mtlFiles;
        std::vector<u32> materialOfGeo;
    } cases[] = {
        {"texture paths without case", {{plain}, {u"Skin.dds"}}, {{plain}, {u"SKIN.DDS"}}, 1, {u"Skin.dds"}, {}, {0}},
        {"relative path of a disk part",
         {{plain}, {u"skin.dds"}},
         {{plain}, {u"skin.dds"}, {}, true},
         2,
         {u"skin.dds", diskDir + u"skin.dds"},
         {},
         {0, 1}},
        {"absolute path of a disk part",
         {{plain}, {u"skin.dds"}},
         {{plain}, {u"/art/skin.dds"}, {}, true},
         2,
         {u"skin.dds", u"/art/skin.dds"},
         {},
         {0, 1}},
        {"one material file", {{binary}, {u"t.dds"}, {u"fx/a.amat"}}, {{binary}, {u"t.dds"}, {u"FX/A.AMAT"}}, 1,
         {u"t.dds"}, {u"fx/a.amat"}, {0}},
        {"one material file through another index",
         {{binary}, {u"t.dds"}, {u"fx/a.amat"}},
         {{binaryOther}, {u"t.dds"}, {u"other.amat", u"fx/a.amat"}},
         2,
         {u"t.dds"},
         {u"fx/a.amat"},
         {0, 1}},
        {"layered numbered first", {{binary}, {u"t.dds"}, {u"fx/a.amat"}}, {{plain}, {u"t.dds"}}, 2, {u"t.dds"},
         {u"fx/a.amat"}, {1, 0}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<std::u16string> names;
        for (const PartSpec* spec : {&c.a, &c.b}) {
            MpModel part = Part({Quad(names.empty() ? 0.0f : 5.0f, {(u8)names.size()})});
            SetMaterials(&part, spec->mtls, spec->textures, spec->mtlFiles);
            const u32 id = Put(part);
            if (!spec->disk) {
                names.push_back(ArchivePath(id));
                continue;
            }
            HFile expanded = ModelOpenFile(ArchivePath(id).c_str(), 0);
            ASSERT_TRUE(expanded) << "the part expands";
            HandleClose(expanded);
            std::filesystem::create_directories(std::filesystem::path(diskPath).parent_path());
            const std::string bytes = m_archive.Get(id, 2);
            FILE* f = std::fopen(diskPath.c_str(), "wb");
            std::fwrite(bytes.data(), 1, bytes.size(), f);
            std::fclose(f);
            names.push_back(Wide(diskPath));
        }
        const float origin[3] = {0, 0, 0};
        HModel h = ModelCreateComposite(ArchivePath(skel).c_str(), origin, 0);
        std::vector<const char16_t*> list{names[0].c_str(), names[1].c_str()};
        std::vector<u32> out(2);
        ModelCombineFiles(h, 2, list.data(), out.data());
        EXPECT_EQ(out, (std::vector<u32>{0x20000, 0x20000}));
        const CModelGeometry* g = ModelFromHandle(h)->m_geom;
        ASSERT_EQ(g->m_geoCount, c.geosets);
        ASSERT_EQ(g->m_textureNames.Count(), c.textures.size());
        for (u32 i = 0; i < c.textures.size(); ++i)
            EXPECT_TRUE(PathEqualFolded(g->m_textureNames.At(i), c.textures[i].c_str()))
                << i << ": " << std::string(g->m_textureNames.names[i].begin(), g->m_textureNames.names[i].end());
        EXPECT_EQ(g->m_secondNames.names, c.mtlFiles);
        for (const MdlBinaryMtl& m : g->m_binaryMtls)
            EXPECT_EQ(m.nameIndex, 0u) << "the pooled entry";
        for (u32 i = 0; i < c.geosets; ++i)
            EXPECT_EQ(Merged(g, i).material, c.materialOfGeo[i]) << i;
        HandleClose(h);
        ModelFlushCache();
    }
}

// Every texture of blit slot k takes the first path met for k (the others are never looked at);
// with creation flag 0x1 an item whose blit texture the instance lacks is dropped, and the
// skeleton keeps only its emitters' action points.
TEST_F(MdlCombine, BlitSlotsShareTheirFirstPath) {
    const u32 skel = Put(Skeleton({0, 1}, {{KEY_HAND, 1}}));
    MpModel a = Part({Quad(0, {0})});
    SetMaterials(&a, {{.layers = {{.slot = 1}}}}, {u"a.dds"});  // the file's code 1: blit slot 0
    MpModel b = Part({Quad(5, {1}), Quad(9, {1})}, {0, 1});
    SetMaterials(&b, {{.op = 8, .layers = {{.slot = 1}}}, {.op = 9}}, {u"b.dds"});
    const u32 partA = Put(a), partB = Put(b);
    HGrTexture blit[MODEL_NUM_TEX_BLITIDS] = {GrTextureCreateEmpty(GR_FORMAT_ARGB8888, {8, 8}, 0, 0)};
    ASSERT_TRUE(blit[0]);
    const struct {
        const char* name;
        u32 flags;
        bool blits;
        u32 geosets;
        std::vector<std::u16string> textures;
        u32 actionPoints;
    } cases[] = {
        {"first path met", 0, false, 3, {u"a.dds", u"b.dds"}, 1},
        {"dropped without the texture", 0x1, false, 1, {u"b.dds"}, 0},
        {"kept with the texture", 0x1, true, 3, {u"a.dds", u"b.dds"}, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const float origin[3] = {0, 0, 0};
        HModel h = ModelCreateComposite(ArchivePath(skel).c_str(), origin, c.flags, c.blits ? blit : nullptr);
        std::vector<u32> out;
        CombineInto(h, {partA, partB}, &out);
        EXPECT_EQ(out, (std::vector<u32>{0x20000, 0x20000}));
        const CModel* m = ModelFromHandle(h);
        const CModelGeometry* g = m->m_geom;
        ASSERT_EQ(g->m_geoCount, c.geosets);
        EXPECT_EQ(g->m_textureNames.names, c.textures);
        EXPECT_EQ(m->m_skel->m_actionPointCount, c.actionPoints);
        if (c.geosets == 3) {
            // Both blit layers name the slot's first path: a.dds, entry 0.
            EXPECT_EQ(g->m_layeredSlotSwitch, 1u) << "one blit slot used";
            ASSERT_EQ(g->m_stages[MDL_STAGE_TEXTURE].size(), 3u);
            EXPECT_EQ(g->m_stages[MDL_STAGE_TEXTURE][0] & 0x7F, 0u);
            EXPECT_EQ(g->m_stages[MDL_STAGE_TEXTURE][1] & 0x7F, 0u);
            EXPECT_EQ(g->m_stages[MDL_STAGE_TEXTURE][2] & 0x7F, 1u);
        } else {
            EXPECT_EQ(Merged(g, 0).Position(0)[0], 9.0f) << "the plain geoset stays";
        }
        HandleClose(h);
        ModelFlushCache();
    }
    HandleClose(blit[0]);
}

// Clouds, their emitters and planes, and cloths are gathered before the geosets and renumbered:
// a cloud's bone becomes its skinning transform and its material the set's; emitters become
// action points sorted by bone (the skeleton's own among them) and name their place in that
// order; a cloth's bones and material likewise; the visibility lists name the cloud and cloth.
TEST_F(MdlCombine, EffectsAreRenumbered) {
    const u32 skel = Put(Skeleton({0, 1, 1}, {{KEY_HAND, 1}}));
    // The quad (material 0) on bone 1; the cloud (material 1, track 1) on bone 2 with emitters
    // on bones 0 and 2 and one obstacle plane; the cloth (material 0, track 2) on bone 2.
    MpModel part = Part({Quad(0, {1})}, {0}, {7, 8}, {{{2, 0}}, {{4, 0}}});
    MpBytes cloud(88, 0);
    MpSetU32(&cloud, 4, 2);
    MpSetU32(&cloud, 8, 1);
    MpSetU32(&cloud, 16, std::bit_cast<u32>(1.0f));
    MpSetU32(&cloud, 80, 2);
    MpSetU32(&cloud, 84, 1);
    auto emitter = [](u32 bone, float x, u8 order) {
        MpBytes e(80, 0);
        MpSetU32(&e, 0, bone);
        for (u32 k = 0; k < 3; ++k)
            MpSetU32(&e, 4 + 4 * k, std::bit_cast<u32>(x + (float)k));
        e[16] = order;  // the loader sorts by it; the combiner takes the file's order again
        MpSetU32(&e, 24, std::bit_cast<u32>(0.1f));
        MpSetU32(&e, 72, std::bit_cast<u32>(1.0f));
        return e;
    };
    MpBytes block = cloud;
    for (const MpBytes& e : {emitter(0, 1.0f, 5), emitter(2, 4.0f, 3)})
        block.insert(block.end(), e.begin(), e.end());
    const MpBytes plane = MpWords({std::bit_cast<u32>(0.0f), 0, std::bit_cast<u32>(1.0f), std::bit_cast<u32>(5.0f),
                                   7, 2});  // plane, drag, type
    block.insert(block.end(), plane.begin(), plane.end());
    MpBytes clouds = MpWords({(u32)block.size(), 1, 2, 1});
    clouds.insert(clouds.end(), block.begin(), block.end());
    part.geometry.flags |= MDL_GEO_FLAG_CLOUDS;
    part.geometry.raw[MDL_GEO_FLAG_CLOUDS] = clouds;
    MpCloth cloth;
    {
        const u16 w = 5, hgt = 6;
        cloth.texSets = 1;
        for (u16 y = 0; y < hgt; ++y)
            for (u16 x = 0; x < w; ++x)
                cloth.vertices.insert(cloth.vertices.end(), {(float)x, 0.0f, (float)y, (float)x / w, (float)y / hgt});
        for (u16 y = 0; y + 1 < hgt; ++y)
            for (u16 x = 0; x + 1 < w; ++x) {
                const u16 q = (u16)(y * w + x), r = (u16)(q + 1), d = (u16)(q + w), e = (u16)(d + 1);
                cloth.indexes.insert(cloth.indexes.end(), {q, r, e, q, e, d});
            }
        cloth.lockCount = w;
        cloth.lockWords.assign(w, 1);
        cloth.groupWords = {1};
        cloth.transformWords = {2};
        cloth.copied = 0;  // material
        cloth.value = 1.0f;  // mass factor
        cloth.byte17 = 8;    // rigidness
    }
    part.geometry.flags |= MDL_GEO_FLAG_CLOTH;
    part.geometry.raw[MDL_GEO_FLAG_CLOTH] = MpPackClothSection({cloth});
    const u32 partA = Put(part);
    std::vector<u32> out;
    HModel h = Combine(skel, {partA}, &out);
    ASSERT_EQ(out, std::vector<u32>{0x20000});
    const CModel* m = ModelFromHandle(h);
    const CModelGeometry* g = m->m_geom;
    const CModelSkeleton* s = m->m_skel;

    // Sets in creation order: the cloud's (material 1, track 1), the cloth's (material 0, track
    // 2), the quad's (material 0, no track); numbered 0, 1, 2.
    ASSERT_EQ(g->m_geoCount, 1u);
    EXPECT_EQ(Merged(g, 0).material, 2u);
    EXPECT_EQ(g->MaterialCount(), 3u);
    // Bones: 1 skins the quad (transform 0), 2 the cloud and cloth (transform 1), 0 carries an
    // emitter and is a node.
    ASSERT_EQ(s->m_boneCount, 3u);
    const u32 flags[3] = {0x10000000 | 0x100, 0x100, 0x101};
    for (u32 i = 0; i < 3; ++i)
        EXPECT_EQ(LoadLe32(s->m_bones.bytes.data() + 16 * i + 12), flags[i]) << "bone " << i;
    EXPECT_EQ((u32)s->m_boneWord & 0xFF, 2u);
    EXPECT_EQ(g->m_transformSlotCount, 2u);
    EXPECT_EQ(Merged(g, 0).Slots(0), std::vector<u32>{0});

    ASSERT_EQ(g->m_cloudCount, 1u);
    EXPECT_EQ(LoadLe32(g->m_clouds.data() + 4), 1u) << "bone 2's transform";
    EXPECT_EQ(LoadLe32(g->m_clouds.data() + 8), 0u) << "the cloud set's material";
    // Action points sorted by bone: the emitter of bone 0, the skeleton's point, the emitter of
    // bone 2; emitters name their points and keep the file's order.
    ASSERT_EQ(s->m_actionPointCount, 3u);
    const u32 pointKeys[3] = {0, KEY_HAND, 0}, pointBones[3] = {0, 1, 2};
    const float pointX[3] = {1.0f, 0.0f, 4.0f};
    for (u32 k = 0; k < 3; ++k) {
        const u8* ap = s->m_actionPoints.data() + 24 * k;
        EXPECT_EQ(LoadLe32(ap), pointKeys[k]) << k;
        EXPECT_EQ(F32At(ap + 4), pointX[k]) << k;
        EXPECT_EQ(LoadLe32(ap + 16), pointBones[k]) << k;
    }
    ASSERT_EQ(g->m_emitterCount, 2u);
    const u32 emitterPoint[2] = {0, 2};
    for (u32 e = 0; e < 2; ++e) {
        const u8* rec = g->m_emitters.data() + 80 * e;
        EXPECT_EQ(LoadLe32(rec + 16), emitterPoint[e]) << e;
        EXPECT_EQ(g->m_emitterCloud[e], 0u);
        EXPECT_EQ(g->m_emitterIndexInCloud[e], e);
    }
    ASSERT_EQ(g->m_obstaclePlaneCount, 1u);
    const u8* planes = g->m_emitters.data() + 80 * 2;
    EXPECT_EQ(F32At(planes + 12), 5.0f);
    EXPECT_EQ(LoadLe32(planes + 16), 7u) << "drag";
    EXPECT_EQ(LoadLe32(planes + 20), 2u) << "type";

    ASSERT_EQ(g->m_clothCount, 1u);
    std::vector<MdlClothRec> cloths;
    ASSERT_TRUE(MdlWalkCloths(g, &cloths));
    EXPECT_EQ(LoadLe32(cloths[0].head + 8), 1u) << "the cloth set's material";
    EXPECT_EQ(LoadLe32(cloths[0].transformWords), 1u) << "bone 2's transform";

    ASSERT_EQ(g->m_itemLists.count, 2u);
    const u8* cloudList = g->m_itemLists.Rec(0);
    ASSERT_EQ(LoadLe32(cloudList), 1u);
    EXPECT_EQ(LoadLe32(cloudList + 4), 2u);
    EXPECT_EQ(LoadLe32(cloudList + 8), 0u);
    const u8* clothList = g->m_itemLists.Rec(1);
    ASSERT_EQ(LoadLe32(clothList), 1u);
    EXPECT_EQ(LoadLe32(clothList + 4), 4u);
    EXPECT_EQ(LoadLe32(clothList + 8), 0u);
    HandleClose(h);
}

// The skeleton keeps only the texture animations the combined layers name (by the key in each
// animation's head), in their order, and the build finds each layer's by that key in the kept
// table.
TEST_F(MdlCombine, TextureAnimationsArePruned) {
    constexpr u32 FIRST = 0x7A02, SECOND = 0x7A03;
    MpModel skeleton = Skeleton({0, 1});
    SetTexTransforms(&skeleton, {{.key = 0x7A01}, {.base = {0.25f, 0, 0}, .key = FIRST},
                                 {.base = {0.5f, 0, 0}, .key = SECOND}, {.key = 0x7A04}});
    const u32 skel = Put(skeleton);
    MpModel part = Part({Quad(0, {0}), Quad(2, {1})}, {0, 1});
    constexpr u16 FILE_ARG_A_TRANSFORM = 0x40;  // the file's bit for a layer's own transform
    SetMaterials(&part, {{.layers = {{.argA = FILE_ARG_A_TRANSFORM, .hash = SECOND}}},
                         {.layers = {{.argA = FILE_ARG_A_TRANSFORM, .hash = FIRST}}}},
                 {u"t.dds"});
    HModel h = Combine(skel, {Put(part)});
    ASSERT_TRUE(ModelIsLoaded(h));
    const CModel* m = ModelFromHandle(h);
    const MdlSection& anims = m->m_skel->m_texAnims;
    ASSERT_EQ(anims.count, 2u);
    EXPECT_EQ(LoadLe32(anims.bytes.data() + 16), FIRST);
    EXPECT_EQ(F32At(anims.bytes.data()), 0.25f);
    EXPECT_EQ(LoadLe32(anims.bytes.data() + 20 + 16), SECOND);
    EXPECT_EQ(F32At(anims.bytes.data() + 20), 0.5f);
    const std::vector<u32>& transform = m->m_geom->m_stages[MDL_STAGE_TRANSFORM];
    ASSERT_EQ(transform.size(), 2u);
    EXPECT_EQ(transform[0], 1u) << "the second kept animation";
    EXPECT_EQ(transform[1], 0u);
    EXPECT_EQ(m->m_skel->m_parent->m_texAnims.count, 4u) << "the file's skeleton keeps all";
    HandleClose(h);
}

}  // namespace MdlCombineTests
