// Model instances over shared records: linking children to action points, with the refused
// links, unlinking, opacity passed to inheriting children, and the link-point accessors.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "Base/Rtl/Handle.h"
#include "Engine/Model/MdlApi.h"
#include "Engine/Model/MdlInt.h"
#include "Tests/Engine/Model/MdlLoadFixtures.h"
#include "Tests/Engine/Model/MdlTestUtil.h"

namespace MdlInstanceTests {

using namespace MdlLoadTest;
using MdlTest::LogCapture;
using TestSupport::TestArchive;

namespace {

constexpr u32 KEY_HAND = 0x1111;
constexpr u32 KEY_HEAD = 0x2222;
constexpr u32 KEY_SPHERE = 0x64B0B3FA;

// A prop whose skeleton has action points of the given keys.
MpModel WithPoints(const std::vector<u32>& keys) {
    MpModel m = Prop();
    m.skeleton.flags |= MDL_SKEL_FLAG_ACTION_POINTS;
    m.skeleton.actionPointCount = (u32)keys.size();
    // Cylinders of slots 0 and 2: slot 1 takes the first record's values.
    m.skeleton.cylinders.clear();
    for (u32 slot : {0u, 2u}) {
        std::array<u8, 16> cyl{};
        const float values[4] = {0, 10.0f + (float)slot, 80, 1};
        std::memcpy(cyl.data(), values, 16);
        cyl[0] = (u8)slot;
        m.skeleton.cylinders.push_back(cyl);
    }
    for (u32 k : keys) {
        MpPutU32(&m.skeleton.actionPoints, k);
        for (u32 i = 0; i < 5; ++i)
            MpPutF32(&m.skeleton.actionPoints, 0.0f);
    }
    return m;
}

class MdlInstance : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(m_archive.Ok());
        m_archive.Put(0xA01, Str(MpPackModel(WithPoints({KEY_HAND, KEY_HEAD, KEY_HAND}))));
        m_archive.Put(0xA02, Str(MpPackModel(Prop())));
        MpModel bare = Prop();  // no skeleton: the placeholder
        bare.hasSkeleton = false;
        m_archive.Put(0xA04, Str(MpPackModel(bare)));
    }
    void TearDown() override {
        ModelSetKeepUnused(0);
        ModelFlushCache();
        EXPECT_EQ(ModelInstanceCount(), 0);
        EXPECT_EQ(ModelFileCount(), 0u);
    }
    // A built instance of the file, or of a file without a skeleton, which is not loaded.
    static HModel Make(u32 fileId, bool loaded) {
        const float at[3] = {4, 5, 6};
        HModel h = ModelCreateDefault(ArchivePath(loaded ? fileId : 0xA04).c_str(), at);
        EXPECT_EQ(ModelIsLoaded(h), loaded);
        return h;
    }
    static u32 Children(HModel parent, u32 point) {
        auto* list = ModelFromHandle(parent)->m_actionPoints[point].children;
        return list ? (u32)list->size() : 0;
    }

    MdlTest::BuildEnv m_env;
    TestArchive m_archive;
};

}  // namespace

TEST_F(MdlInstance, LinkFlagsAndRefusedLinks) {
    HModel parent = Make(0xA01, true);
    CModel* p = ModelFromHandle(parent);
    ASSERT_EQ(p->m_actionPoints.size(), 3u);
    struct Case {
        const char* name;
        u32 key, linkFlags;
        bool childLoaded;
        bool linked;
        const char* logged;  // or null
    } cases[] = {
        {"plain", KEY_HAND, 0, true, true, nullptr},
        {"own opacity and sequence", KEY_HEAD, MODEL_LINK_OWN_OPACITY | MODEL_LINK_OWN_SEQUENCE, true, true,
         nullptr},
        {"transient", KEY_HAND, MODEL_LINK_TRANSIENT | 0x4 | 0x8, true, true, nullptr},
        {"no such point", 0x3333, 0, true, false, nullptr},
        {"transient, not loaded", KEY_HAND, MODEL_LINK_TRANSIENT, false, false,
         "Model 0x000a04: invalid model file cannot be linked"},
    };
    for (const Case& c : cases) {
        HModel child = Make(0xA02, c.childLoaded);
        CModel* ch = ModelFromHandle(child);
        const u32 before = p->m_linkCount;
        LogCapture log;
        ModelLink(parent, c.key, child, c.linkFlags);
        auto lines = log.Take();
        EXPECT_EQ((ch->m_flags & MODEL_INST_LINKED) != 0, c.linked) << c.name;
        EXPECT_EQ(p->m_linkCount, before + (c.linked ? 1 : 0)) << c.name;
        EXPECT_EQ(ch->RefCount(), c.linked ? 2 : 1) << c.name;
        if (c.logged) {
            ASSERT_EQ(lines.size(), 1u) << c.name;
            EXPECT_EQ(lines[0], c.logged) << c.name;
        } else {
            EXPECT_TRUE(lines.empty()) << c.name;
        }
        if (c.linked) {
            const bool inherit = !(c.linkFlags & MODEL_LINK_OWN_OPACITY);
            EXPECT_EQ((ch->m_flags & MODEL_INST_INHERIT_OPACITY) != 0, inherit) << c.name;
            EXPECT_EQ((ch->m_flags & MODEL_INST_FOLLOW_PARENT) != 0, !(c.linkFlags & MODEL_LINK_OWN_SEQUENCE))
                << c.name;
            EXPECT_EQ((ch->m_flags & MODEL_INST_TRANSIENT) != 0, (c.linkFlags & MODEL_LINK_TRANSIENT) != 0)
                << c.name;
            EXPECT_EQ((ch->m_flags & 0x200000) != 0, (c.linkFlags & 0x4) != 0) << c.name;
            EXPECT_EQ((ch->m_flags & 0x8000) != 0, (c.linkFlags & 0x8) != 0) << c.name;
        }
        HandleClose(child);  // a linked child lives on in its parent
    }
    // The first point of a key takes every child of that key; m_linkCount counts them all.
    EXPECT_EQ(Children(parent, 0), 2u);
    EXPECT_EQ(Children(parent, 1), 1u);
    EXPECT_EQ(Children(parent, 2), 0u);
    EXPECT_EQ(p->m_linkCount, 3u);
    EXPECT_EQ(ModelInstanceCount(), 4);
    HandleClose(parent);  // the children go with it
    EXPECT_EQ(ModelInstanceCount(), 0);
}

TEST_F(MdlInstance, LinkingALinkedChildIsLoggedAndIgnored) {
    HModel a = Make(0xA01, true), b = Make(0xA01, true), child = Make(0xA02, true);
    ModelLink(a, KEY_HAND, child, 0);
    LogCapture log;
    ModelLink(b, KEY_HAND, child, 0);
    EXPECT_TRUE(log.Has("ModelLink(): Trying to link model that is already linked"));
    EXPECT_EQ(ModelFromHandle(b)->m_linkCount, 0u);
    EXPECT_EQ(Children(a, 0), 1u);
    // Unlinking from the wrong parent or key changes nothing; from the right one, it does.
    ModelUnlink(b, KEY_HAND, child);
    ModelUnlink(a, KEY_HEAD, child);
    EXPECT_EQ(Children(a, 0), 1u);
    ModelUnlink(a, KEY_HAND, child);
    EXPECT_EQ(Children(a, 0), 0u);
    EXPECT_EQ(ModelFromHandle(a)->m_linkCount, 0u);
    EXPECT_FALSE(ModelFromHandle(child)->m_flags & MODEL_INST_LINKED);
    EXPECT_EQ(ModelFromHandle(child)->RefCount(), 1);
    HandleClose(child);
    HandleClose(a);
    HandleClose(b);
}

// Unlinking a child whose handle was closed destroys it.
TEST_F(MdlInstance, UnlinkingAClosedChildDestroysIt) {
    HModel parent = Make(0xA01, true), child = Make(0xA02, true);
    ModelLink(parent, KEY_HEAD, child, 0);
    HandleClose(child);
    EXPECT_EQ(ModelInstanceCount(), 2);
    // The object is reached through the parent's list now.
    CModel* c = (*ModelFromHandle(parent)->m_actionPoints[1].children)[0];
    HModel again = (HModel)HandleCreate(c, "HModel", MODEL_HANDLE_KEY);
    ModelUnlink(parent, KEY_HEAD, again);
    HandleClose(again);
    EXPECT_EQ(ModelInstanceCount(), 1);
    HandleClose(parent);
}

TEST_F(MdlInstance, OpacityReachesInheritingChildren) {
    HModel parent = Make(0xA01, true), inherits = Make(0xA02, true), own = Make(0xA02, true);
    ModelLink(parent, KEY_HAND, inherits, 0);
    ModelLink(parent, KEY_HEAD, own, MODEL_LINK_OWN_OPACITY);
    ModelFromHandle(parent)->m_flags &= ~MODEL_INST_DIRTY;
    ModelSetOpacity(parent, 0x180);  // the low byte counts
    EXPECT_EQ(ModelGetTargetOpacity(parent), 0x80u);
    EXPECT_EQ(ModelGetTargetOpacity(inherits), 0x80u);
    EXPECT_EQ(ModelGetTargetOpacity(own), 255u);
    EXPECT_TRUE(ModelFromHandle(parent)->m_flags & MODEL_INST_COLORS_DIRTY);
    ModelFromHandle(parent)->m_flags &= ~(MODEL_INST_DIRTY | MODEL_INST_COLORS_DIRTY);
    ModelSetOpacity(parent, 0x80);  // already set: ignored
    EXPECT_FALSE(ModelFromHandle(parent)->m_flags & (MODEL_INST_DIRTY | MODEL_INST_COLORS_DIRTY));
    // A model that is not loaded keeps its opacity.
    HModel bare = Make(0xA02, false);
    ModelSetOpacity(bare, 3);
    EXPECT_EQ(ModelGetTargetOpacity(bare), 255u);
    for (HModel h : {bare, own, inherits, parent})
        HandleClose(h);
}

TEST_F(MdlInstance, LinkPointsBeforeAndAfterPosing) {
    m_archive.Put(0xA03, Str(MpPackModel(WithPoints({KEY_SPHERE, KEY_HAND, KEY_SPHERE}))));
    HModel h = Make(0xA01, true);
    TArray<float> pos, dir;
    ModelGetLinkPoints(h, KEY_HAND, &pos, &dir);
    // Before an update: the model's position and forward, once a matching point.
    EXPECT_EQ(std::vector<float>(pos.Ptr(), pos.Ptr() + pos.Count()), (std::vector<float>{4, 5, 6, 4, 5, 6}));
    EXPECT_EQ(std::vector<float>(dir.Ptr(), dir.Ptr() + dir.Count()), (std::vector<float>{0, 1, 0, 0, 1, 0}));
    CModel* m = ModelFromHandle(h);
    m->m_flags |= MODEL_INST_POSED;
    m->m_actionPoints[2].position[0] = 9;
    pos.SetCount(0);
    ModelGetLinkPoints(h, KEY_HAND, &pos, nullptr);
    EXPECT_EQ(pos.Count(), 6u);
    EXPECT_EQ(pos[3], 9.0f);
    TArray<u32> keys;
    ModelGetLinkKeys(h, &keys);
    EXPECT_EQ(std::vector<u32>(keys.Ptr(), keys.Ptr() + keys.Count()),
              (std::vector<u32>{KEY_HAND, KEY_HEAD, KEY_HAND}));

    // The link sphere: cylinder 2 and exactly one point of its key.
    float centre[3], radius = 0;
    HModel one = Make(0xA01, true);
    ModelFromHandle(one)->m_actionPoints[0].key = KEY_SPHERE;
    EXPECT_TRUE(ModelGetLinkSphere(one, 2, centre, &radius));
    EXPECT_EQ(radius, 12.0f);
    float r, height, base;
    ModelGetBoundingCylinder(one, 1, &r, &height, &base);
    EXPECT_EQ(r, 10.0f);
    EXPECT_EQ(height, 80.0f);
    EXPECT_EQ(base, 1.0f);
    EXPECT_FALSE(ModelGetLinkSphere(one, 1, centre, &radius));
    HModel two = Make(0xA03, true);
    EXPECT_FALSE(ModelGetLinkSphere(two, 2, centre, &radius));
    for (HModel x : {h, one, two})
        HandleClose(x);
}

}  // namespace MdlInstanceTests
