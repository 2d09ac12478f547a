// The mission progress on the real frame system with the mission client's objectives faked: the
// bars' values, the items' stacking by the quarter of the screen the element sits in, and the
// eased bars of the one map that eases them against a double-precision transcription of the
// spring.
#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <vector>

#include "Engine/Controls/CtlProgress.h"
#include "Engine/Frame/FrDraw.h"
#include "Engine/Frame/FrameInt.h"
#include "Engine/Gr/GrDevice.h"
#include "Engine/Text/Text.h"
#include "Kx/Mission/Mission.h"
#include "Kx/Ui/Game/GmHud.h"
#include "Kx/Ui/Game/GmUiProcs.h"
#include "Kx/UiMsg/UiMsg.h"
#include "Tests/Support/GmFakeWorld.h"
#include "Tests/Support/GrFake.h"
#include "Tests/Support/UiWindowFixture.h"

namespace GmMissionProgressTestNs {

using TestSupport::GmFakeWorld;

std::map<u32, MissionObjective> s_objectives;

class GmMissionProgressTest : public UiWindowFixture {
protected:
    void SetUp() override {
        UiWindowFixture::SetUp();
        FrameSetUiSize(1024, 768);
        FrameLayoutPass();
        procs.missionGetObjective = [](u32 index, MissionObjective* out) {
            const auto it = s_objectives.find(index);
            *out = it == s_objectives.end() ? MissionObjective{} : it->second;
            return it == s_objectives.end() ? 0u : 1u;
        };
        GmSetUiProcs(&procs);
        s_objectives.clear();
    }
    void TearDown() override {
        DestroyRoot();
        GmSetUiProcs(nullptr);
        UiWindowFixture::TearDown();
    }
    static void Set(u32 index, f32 progress, f32 rate = 0) {
        s_objectives[index] = {index, TextEncodeId(3000 + index), nullptr, 2, rate, progress, 0xFF00FF00, 0xFFFFFFFF};
    }
    static void Tell(u32 msg, u32 index) {
        const uintptr_t words[1] = {index};
        FrameBroadcast(msg, (uintptr_t)words, 1);
        FrameLayoutPass();
    }
    // The value the bar of an objective shows (of 2048).
    static u32 Shown(FrameId element, u32 index) {
        const FrameId fill = FrameGetChild(FrameGetChild(FrameGetChild(element, index), 0), 0);
        u32 current = 0;
        FrameSendMessage(fill, CTL_PROGRESS_MSG_GET_CURRENT, 0, (uintptr_t)&current);
        return current;
    }
    static void Update(float seconds) {
        const float s[2] = {seconds, seconds};
        FrameMsgBroadcast(FRAME_MSG_UPDATE, (uintptr_t)s, 0);
    }

    GmUiProcs procs{};
    GmFakeWorld world;
};

// Objectives held before the element was made show at once; one added later fades in; the bars
// jump to a new value; a value past the bar shows it full, a negative one empty; a change of an
// objective the mission client does not hold changes nothing; a removed one fades out and goes.
TEST_F(GmMissionProgressTest, BarsFollowTheObjectives) {
    GrFake::ScopedDevice device;  // the fades' passes draw the bars
    GrDeviceSetDefault(device.Get());
    Set(2, 0.25f);
    const FrameId element = FrameCreate(Root(), 0, 84, GmMissionProgressProc, 0, nullptr);
    FrameSetRect(element, {20, 20}, {300, 100});
    FrameLayoutPass();
    ASSERT_TRUE(FrameGetChild(element, 2));
    EXPECT_EQ(Shown(element, 2), 512u);
    Set(5, 1.5f);
    Tell(UI_MSG_OBJECTIVE_ADDED, 5);
    EXPECT_EQ(FrameGetOpacity(FrameGetChild(element, 5)), 0.0f);
    FrameContentUpdate(0.2f);
    EXPECT_EQ(FrameGetOpacity(FrameGetChild(element, 5)), 1.0f);
    EXPECT_EQ(Shown(element, 5), 2048u);
    Set(2, 0.8f);
    Tell(UI_MSG_OBJECTIVE_CHANGED, 2);
    EXPECT_EQ(Shown(element, 2), 1638u);
    Set(2, -0.5f);
    Tell(UI_MSG_OBJECTIVE_CHANGED, 2);
    EXPECT_EQ(Shown(element, 2), 0u);
    s_objectives.erase(5);
    Tell(UI_MSG_OBJECTIVE_CHANGED, 5);
    EXPECT_EQ(Shown(element, 5), 2048u);
    // An objective the server sent without a title shows an empty caption.
    Set(7, 0.5f);
    s_objectives[7].title = nullptr;
    Tell(UI_MSG_OBJECTIVE_ADDED, 7);
    EXPECT_TRUE(FrameGetChild(element, 7));
    Tell(UI_MSG_OBJECTIVE_CHANGED, 7);
    Tell(UI_MSG_OBJECTIVE_REMOVED, 2);
    for (int i = 0; i < 3; ++i)
        FrameContentUpdate(0.25f);
    EXPECT_FALSE(FrameGetChild(element, 2));
    EXPECT_TRUE(FrameGetChild(element, 5));
    FrameDestroy(element);
    FrameContentUpdate(0);
    FrameFlushArtCache();
}

// A wide element in the lower-left quarter stacks its bars upward from its bottom-left corner;
// in the upper-right quarter downward from its top-right; a tall element puts them side by
// side without captions, from the left in the left half.
TEST_F(GmMissionProgressTest, ItemsStackAwayFromTheNearestEdge) {
    Set(0, 0.5f);
    Set(1, 0.5f);
    struct Case {
        FrameVec2 pos, size;
        bool wide;
        FrameVec2 first, second;  // the items' bottom-left corners within the element
    };
    const FrameId probe = FrameCreate(Root(), 0, 1, GmMissionProgressItemProc, (uintptr_t) & s_objectives[0].id, nullptr);
    const FrameVec2 item = FrameMeasure(probe, {300, 200});
    FrameDestroy(probe);
    const f32 bar = GmMissionProgressBarMeasure(1, 16, 200).x;
    const Case cases[] = {
        {{20, 20}, {300, 200}, true, {0, 0}, {0, item.y + 3}},
        {{700, 500}, {300, 200}, true, {300 - item.x, 200 - item.y}, {300 - item.x, 200 - 2 * item.y - 3}},
        {{20, 20}, {100, 300}, false, {0, 0}, {bar + 2, 0}},
    };
    for (const Case& c : cases) {
        const FrameId element = FrameCreate(Root(), 0, 84, GmMissionProgressProc, 0, nullptr);
        FrameSetRect(element, c.pos, c.size);
        FrameLayoutPass();
        FrameLayoutPass();
        const FrameRect a = FrameGetRect(FrameGetChild(element, 0)), b = FrameGetRect(FrameGetChild(element, 1));
        EXPECT_EQ(a.x0 - c.pos.x, c.first.x);
        EXPECT_EQ(a.y0 - c.pos.y, c.first.y);
        EXPECT_EQ(b.x0 - c.pos.x, c.second.x);
        EXPECT_EQ(b.y0 - c.pos.y, c.second.y);
        EXPECT_EQ(FrameIsShown(FrameGetChild(FrameGetChild(element, 0), 1)), c.wide);
        FrameDestroy(element);
    }
}

// On the eased map a jump from 0.2 to 0.8 rises without overshoot, as a double-precision
// transcription of the critically damped spring does, half-way after about 0.43 s at 60
// updates a second; on another map the bar jumps.
TEST_F(GmMissionProgressTest, TheEasedMapEasesWithoutOvershoot) {
    world.mapId = GM_MISSION_PROGRESS_EASED_MAP;
    Set(0, 0.2f);
    const FrameId element = FrameCreate(Root(), 0, 84, GmMissionProgressProc, 0, nullptr);
    FrameSetRect(element, {20, 20}, {300, 100});
    FrameLayoutPass();
    EXPECT_EQ(Shown(element, 0), 410u);
    Set(0, 0.8f);
    Tell(UI_MSG_OBJECTIVE_CHANGED, 0);
    EXPECT_EQ(Shown(element, 0), 410u);
    const double dt = 1.0 / 60, omega = 2 / 0.5;
    double cur = 0.2, vel = 0, halfway = 0;
    u32 last = 410;
    for (int frame = 1; frame <= 180; ++frame) {
        const double x = omega * dt, k = 1 / (1 + x + 0.5 * x * x + x * x * x / 6), c = cur - 0.8,
                     d = (vel + omega * c) * dt;
        vel = (vel - omega * d) * k;
        cur = 0.8 + (c + d) * k;
        if (!halfway && cur >= 0.5)
            halfway = frame * dt;
        Update((float)dt);
        const u32 shown = Shown(element, 0);
        EXPECT_NEAR(shown, std::lround(cur * 2048), 1) << "frame " << frame;
        EXPECT_GE(shown, last);
        EXPECT_LE(shown, 1638u);
        last = shown;
    }
    EXPECT_NEAR(halfway, 0.43, 0.02);
    EXPECT_GE(last, 1630u);
    FrameDestroy(element);

    world.mapId = 466;
    Set(0, 0.2f);
    const FrameId plain = FrameCreate(Root(), 0, 84, GmMissionProgressProc, 0, nullptr);
    Set(0, 0.8f);
    Tell(UI_MSG_OBJECTIVE_CHANGED, 0);
    EXPECT_EQ(Shown(plain, 0), 1638u);
}

}  // namespace GmMissionProgressTestNs
