// The world map's location tags: the icon stack of a map by its world, display region, the
// party's flag 4 and the character's completion (the rules written out by hand), the small dot
// chosen by the map's index when labels are hidden, pulsing icons starting out of step, and the
// tag's clicks and labels message.
#include <gtest/gtest.h>

#include <set>
#include <vector>

#include "Engine/Frame/FrameInt.h"
#include "Kx/Const/ConstMission.h"
#include "Kx/Ui/Game/GmApi.h"
#include "Kx/Ui/Game/GmUiProcs.h"
#include "Kx/Ui/WorldMap/GmMapCtlLocationTag.h"
#include "Kx/Ui/WorldMap/GmMapHelpers.h"
#include "Tests/Kx/Ui/WorldMap/CompassFixture.h"

namespace GmMapCtlLocationTagTests {

using T = GmMapImageToken;
constexpr u32 IMG = GM_MAP_TOKEN_IMAGE_LIST;
bool s_flag4 = false;
u32 s_level = 0;
std::vector<u32> s_notified;

i32 ParentProc(const FrameMsgHeader& hdr, uintptr_t wparam, uintptr_t lparam) {
    if (hdr.msgId == FRAME_MSG_NOTIFY) {
        const u32 id = ((const NotifyParams*)wparam)->notifyId;
        if (id == GM_MAP_TAG_NOTIFY_CLICK || id == GM_MAP_TAG_NOTIFY_TRAVEL)
            s_notified.push_back(id);
        return 0;
    }
    return FrameDefProc(hdr, wparam, lparam);
}

class GmMapCtlLocationTagTest : public CompassTests::CompassFixture {
protected:
    void SetUp() override {
        CompassFixture::SetUp();
        s_flag4 = false, s_level = 0;
        s_notified.clear();
        GmUiProcs procs = GmProcs();
        procs.partyIsFlag4 = [] { return s_flag4; };
        procs.charGetMapBitsA = [](u32) { return s_level; };
        procs.charGetMapBitsB = [](u32) { return s_level; };
        m_procs = procs;
        GmSetUiProcs(&m_procs);
    }
    // A map of the world in display region 5 whose record stands for itself and is no port.
    static u32 MapOf(u32 world, u32 region = 5) {
        for (u32 m = 0; m < MISSION_MAPS; ++m) {
            const u32* r = ConstMissionGet(m);
            if (r[GM_MAP_WORD_WORLD] == world && !(r[GM_MAP_WORD_FLAGS] & 0x8010000) && GmMapGetRegion(m) == region)
                return m;
        }
        return MISSION_MAPS;
    }
    GmUiProcs m_procs{};
};

TEST_F(GmMapCtlLocationTagTest, TheIconStackFollowsWorldRegionFlag4AndCompletion) {
    struct Case {
        u32 world;
        bool flag4;
        u32 level;
        std::vector<T> tokens;  // the faction fill (world 2) is checked apart
    };
    const Case cases[] = {
        // World 0: the mission's image, pulsing while the first set's bit is clear.
        {0, false, 0, {{IMG, 7, 0, 0}, {IMG, 8, 0, 1}}},
        {0, false, 1, {{IMG, 10, 0, 0}, {IMG, 7, 0, 0}, {IMG, 8, 0, 1}}},
        {0, true, 2, {{IMG, 52, 0, 0}, {IMG, 50, 0, 0}}},
        {0, true, 3, {{IMG, 53, 0, 0}, {IMG, 52, 0, 0}, {IMG, 55, 0, 0}}},
        // World 4: a marker a level, pulsing at level 0, the completion image with flag 4.
        {4, false, 0, {{IMG, 30, 0, 0}, {IMG, 24, 0, 1}}},
        {4, false, 2, {{IMG, 30, 0, 0}, {IMG, 31, 0, 0}, {IMG, 32, 0, 0}}},
        {4, true, 3, {{IMG, 52, 0, 0}, {IMG, 53, 0, 0}, {IMG, 54, 0, 0}, {IMG, 55, 0, 0}}},
        // World 5.
        {5, true, 0, {{IMG, 51, 0, 1}, {IMG, 50, 0, 0}}},
        {5, false, 1, {{IMG, 39, 0, 0}, {IMG, 40, 0, 0}}},
    };
    u32 checked = 0;
    for (const Case& c : cases) {
        const u32 map = MapOf(c.world);
        if (map == MISSION_MAPS)
            continue;
        ++checked;
        s_flag4 = c.flag4, s_level = c.level;
        EXPECT_EQ(GmMapCtlLocationImageTokens(map, false, false), c.tokens)
            << "world " << c.world << " flag4 " << c.flag4 << " level " << c.level;
    }
    EXPECT_GE(checked, 5u);
    // World 2: the image, the faction fill when a faction holds the map, the level markers, the
    // pulse; hovered, the images' highlighted variants.
    const u32 map = MapOf(2);
    if (map == MISSION_MAPS)
        return;
    const bool held = GmMapGetMissionFaction(map) != GM_MAP_FACTION_NONE;
    std::vector<T> expected = {{IMG, 16, 1, 0}};
    if (held)
        expected.insert(expected.end(), {{GM_MAP_TOKEN_FACTION_FILL_BACKGROUND, 58, 1, 0},
                                         {GM_MAP_TOKEN_FACTION_FILL_EMBLEM, 58, 1, 0}});
    expected.push_back({IMG, 17, 0, 1});
    s_flag4 = false, s_level = 0;
    EXPECT_EQ(GmMapCtlLocationImageTokens(map, false, true), expected);
}

// Hidden labels give the small dot of list 1, its variant by the map's index (five mission
// dots), with its pulsing twin from list 2.
TEST_F(GmMapCtlLocationTagTest, HiddenLabelsGiveTheSmallDotByTheMapsIndex) {
    const u32 map = MapOf(0);
    ASSERT_LT(map, MISSION_MAPS);
    s_level = 0;
    EXPECT_EQ(GmMapCtlLocationImageTokens(map, true, false),
              (std::vector<T>{{IMG, 1, map % 5, 0}, {IMG, 2, map % 5, 1}}));
    s_level = 3;
    EXPECT_EQ(GmMapCtlLocationImageTokens(map, true, false), (std::vector<T>{{IMG, 1, map % 5, 0}}));
}

// Pulsing images start at opacity 0.2 with the fade-in timer at a random point of 1.3 s, so that
// tags that begin together pulse out of step; a completed map stops it.
TEST_F(GmMapCtlLocationTagTest, PulsingTagsStartOutOfStepAndStopWhenCompleted) {
    const u32 map = MapOf(0);
    ASSERT_LT(map, MISSION_MAPS);
    const FrameId parent = FrameCreate(root, 0, 1, ParentProc, 0, nullptr);
    auto timer0 = [](FrameId f) {
        const FrameTimerPart& t = FrameFromId(f)->timers;
        for (const FrameTimerNode* n = t.m_timers.Head(); n; n = t.m_timers.Next(n))
            if (n->id == 0)
                return n->seconds;
        return -1.0f;
    };
    std::set<float> starts;
    std::vector<FrameId> images;
    for (u32 i = 0; i < 4; ++i) {
        const FrameId f = FrameCreate(parent, 768, 10 + i, GmMapCtlLocationImageProc, map, nullptr);
        images.push_back(f);
        const float start = timer0(f);
        EXPECT_GE(start, 0.0f);
        EXPECT_LE(start, 1.3f);
        starts.insert(start);
        // The pulsing image is the second; it starts faint.
        const FrameId pulse = FrameGetChild(f, 0x1000001);
        ASSERT_TRUE(pulse);
        EXPECT_FLOAT_EQ(FrameGetOpacity(pulse), 0.2f);
    }
    EXPECT_GT(starts.size(), 1u);
    // Completed (two markers and the image): the pulse goes with its timer.
    s_level = 3;
    FrameSendMessage(images[0], UI_MSG_PARTY_FLAG4, 0, 0);
    EXPECT_EQ(timer0(images[0]), -1.0f);
    for (u32 i = 0; i < 3; ++i) {
        ASSERT_TRUE(FrameGetChild(images[0], 0x1000000 + i)) << i;
        EXPECT_FLOAT_EQ(FrameGetOpacity(FrameGetChild(images[0], 0x1000000 + i)), 1) << i;
    }
    EXPECT_FALSE(FrameGetChild(images[0], 0x1000003));

    // A press of the left button notifies the click, a double click travel; others nothing.
    for (auto [button, dbl] : {std::pair{0u, 0u}, {0u, 1u}, {1u, 0u}}) {
        FrameMouseMsg m{};
        m.button = button, m.doubleClick = dbl;
        FrameMsgSend(FrameFromId(images[0]), FRAME_MSG_MOUSE_DOWN, (uintptr_t)&m, 0);
    }
    EXPECT_EQ(s_notified, (std::vector<u32>{GM_MAP_TAG_NOTIFY_CLICK, GM_MAP_TAG_NOTIFY_TRAVEL}));
    u32 out = 0;
    FrameSendMessage(images[0], GM_MAP_TAG_MSG_GET_MAP, 0, (uintptr_t)&out);
    EXPECT_EQ(out, map);
    FrameDestroy(parent);
}

// The tag passes its image control's clicks on; a labels value other than 0 or 1 is ignored.
TEST_F(GmMapCtlLocationTagTest, TheTagPassesClicksOnAndIgnoresALabelsValuePastOne) {
    // Every map unlocked.
    m_procs.charGetUnlockedMaps = [](u32* words) -> const u32* {
        static const std::vector<u32> s_all((MISSION_MAPS + 31) / 32, 0xFFFFFFFF);
        *words = (u32)s_all.size();
        return s_all.data();
    };
    GmSetUiProcs(&m_procs);
    u32 map = MISSION_MAPS;
    for (u32 m = 0; m < MISSION_MAPS && map == MISSION_MAPS; ++m)
        if (GmMapGetMissionIconFlags(m) & GM_MAP_ICON_TAG)
            map = m;
    ASSERT_LT(map, MISSION_MAPS);
    const FrameId parent = FrameCreate(root, 0, 1, ParentProc, 0, nullptr);
    const FrameId tag = FrameCreate(parent, 0x100, 8 + map, GmMapCtlLocationTagProc, map, nullptr);
    const FrameId image = FrameGetChild(tag, GM_MAP_TAG_CHILD_IMAGE);
    ASSERT_TRUE(image);
    FrameMouseMsg m{};
    m.doubleClick = 1;
    FrameMsgSend(FrameFromId(image), FRAME_MSG_MOUSE_DOWN, (uintptr_t)&m, 0);
    EXPECT_EQ(s_notified, (std::vector<u32>{GM_MAP_TAG_NOTIFY_TRAVEL}));
    FrameSendMessage(tag, GM_MAP_TAG_MSG_LABELS, 7, 0);
    FrameSendMessage(tag, GM_MAP_TAG_MSG_LABELS, 1, 0);
    if (const FrameId name = FrameGetChild(tag, GM_MAP_TAG_CHILD_NAME)) {
        EXPECT_FALSE(FrameIsShown(name));
    }
    FrameDestroy(parent);
}

}  // namespace GmMapCtlLocationTagTests
