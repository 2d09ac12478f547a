// The experience bar and the bundle button on the real frame system: the bar's values from the
// level's bounds, the hint button by preference 49, the click that targets the character, the
// measures, and the bundle button's showing and hiding.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Engine/Controls/CtlProgress.h"
#include "Engine/Event/Evt.h"
#include "Engine/Frame/FrDraw.h"
#include "Engine/Frame/FrameWords.h"
#include "Engine/Text/Text.h"
#include "Kx/Char/CharData.h"
#include "Kx/Param/Param.h"
#include "Kx/Pref/Pref.h"
#include "Kx/Ui/Game/GmHud.h"
#include "Kx/Ui/Game/GmUiProcs.h"
#include "Kx/UiMsg/UiMsg.h"
#include "Tests/Engine/Frame/FrameInputEnv.h"
#include "Tests/Support/GmFakeWorld.h"
#include "Tests/Support/UiWindowFixture.h"

namespace GmLevelProgressTestNs {

using TestSupport::GmFakeWorld;

constexpr u32 SELF = 4;

u32 s_experience = 0, s_level = 0, s_bundle = 0, s_drops = 0;
bool s_rangeGiven = false;
u32 s_range[2] = {};
// The bar's maximum, current value and caption ("74 2000", "72 0", "76 <coded text>").
std::vector<std::string> s_bar;

i32 RecordingBarProc(const FrameMsgHeader& hdr, uintptr_t wparam, uintptr_t lparam) {
    if (hdr.frameId && (hdr.msgId == CTL_PROGRESS_MSG_SET_MAX || hdr.msgId == CTL_PROGRESS_MSG_SET_CURRENT))
        s_bar.push_back(std::to_string(hdr.msgId) + " " + std::to_string(wparam));
    if (hdr.frameId && hdr.msgId == CTL_PROGRESS_MSG_SET_CAPTION)
        s_bar.push_back("76 " + std::string(reinterpret_cast<const char16_t*>(wparam) ==
                                                    std::u16string(TextEncode(821, TEXT_PARAM_NUM1, s_level, 0))
                                                ? "level"
                                                : "other"));
    return FrameDefProc(hdr, wparam, lparam);
}

std::vector<u32> s_notices;
i32 RecordingParentProc(const FrameMsgHeader& hdr, uintptr_t wparam, uintptr_t lparam) {
    if (hdr.msgId == FRAME_MSG_NOTIFY && reinterpret_cast<const NotifyParams*>(wparam)->notifyId >= FRAME_NOTIFY_EX)
        s_notices.push_back(reinterpret_cast<const NotifyParams*>(wparam)->notifyId);
    return FrameDefProc(hdr, wparam, lparam);
}

class GmLevelProgressTest : public UiWindowFixture {
protected:
    void SetUp() override {
        SetRootProc(RecordingParentProc);
        UiWindowFixture::SetUp();
        FrameSetUiSize(1024, 768);  // the mouse events' coordinates
        FrameLayoutPass();
        PrefUnload();
        ParamParseText(u"-prefresetlocal");
        PrefLoad();
        GmUiProcs procs{};
        procs.progressStatProc = RecordingBarProc;
        procs.charGetStat = [](u32 stat) { return stat == 0 ? s_experience : stat == 9 ? s_level : 0; };
        // The character client's range: the experience table's level, unless the test names one.
        procs.charGetLevelRange = [](u32 experience, u32* start, u32* next) {
            if (s_rangeGiven) {
                *start = s_range[0], *next = s_range[1];
                return;
            }
            u64 from = 0, to = 0;
            CharDataExperienceGetLevel(experience, &from, &to);
            *start = (u32)from, *next = (u32)to;
        };
        procs.charAgentGetBundle = [](u32 agent) { return agent == SELF ? s_bundle : 0; };
        procs.charDropBundle = [] { ++s_drops; };
        GmSetUiProcs(&procs);
        world.controlled = SELF;
        s_experience = s_level = s_bundle = s_drops = 0;
        s_rangeGiven = false;
        s_bar.clear();
        s_notices.clear();
    }
    void TearDown() override {
        DestroyRoot();
        GmSetUiProcs(nullptr);
        PrefUnload();
        UiWindowFixture::TearDown();
    }
    GmFakeWorld world;
};

// The experience within the level, from the level bounds (0 and 2000 for the first level;
// 182,600 and 197,600 at 22 earned levels); the level in the text on a level change.
TEST_F(GmLevelProgressTest, TheBarShowsTheExperienceWithinTheLevel) {
    s_level = 1;
    const FrameId bar = FrameCreate(Root(), 0, 79, GmLevelProgressProc, 0, nullptr);
    EXPECT_EQ(s_bar, (std::vector<std::string>{"74 2000", "72 0", "76 level"}));
    s_bar.clear();
    s_experience = 1999;
    FrameBroadcast(UI_MSG_STAT_CHANGED, 0, 0);
    s_experience = 182600;
    s_level = 23;
    FrameBroadcast(UI_MSG_STAT_CHANGED, 9, 0);
    s_experience = 190000;
    FrameBroadcast(UI_MSG_STAT_CHANGED, 3, 0);  // another stat: nothing
    EXPECT_EQ(s_bar, (std::vector<std::string>{"74 2000", "72 1999", "74 15000", "72 0", "76 level"}));
    FrameDestroy(bar);
}

// The range is the character client's answer: an experience it does not hold, below or above
// it, or a range that ends before it starts, shows a full bar (1 of 1); its ends are within it.
TEST_F(GmLevelProgressTest, AnExperienceOutsideTheLevelsRangeShowsAFullBar) {
    struct Case {
        const char* what;
        u32 start, next, experience;
        u32 maximum, current;
    };
    const Case cases[] = {
        {"below the range", 100, 200, 50, 1, 1},
        {"above the range", 100, 200, 250, 1, 1},
        {"a range that ends before it starts", 200, 100, 150, 1, 1},
        {"at the range's start", 100, 200, 100, 100, 0},
        {"at the range's end", 100, 200, 200, 100, 100},
    };
    const FrameId bar = FrameCreate(Root(), 0, 79, GmLevelProgressProc, 0, nullptr);
    s_rangeGiven = true;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        s_bar.clear();
        s_range[0] = c.start, s_range[1] = c.next, s_experience = c.experience;
        FrameBroadcast(UI_MSG_STAT_CHANGED, 0, 0);
        EXPECT_EQ(s_bar, (std::vector<std::string>{"74 " + std::to_string(c.maximum), "72 " + std::to_string(c.current)}));
    }
    FrameDestroy(bar);
}

// The hint button follows preference 49: a level gained sets it, no attribute points left or a
// press clears it (the press tells the parent); a click on the bar targets the character and,
// with the action key, sends agent action 2.
TEST_F(GmLevelProgressTest, TheHintButtonFollowsPreference49AndTheBarTargetsTheCharacter) {
    PrefSetFlag(GM_PREF_FLAG_LEVEL_HINT, 0);
    const FrameId bar = FrameCreate(Root(), 0, 79, GmLevelProgressProc, 0, nullptr);
    EXPECT_FALSE(FrameGetChild(bar, 0));
    FrameBroadcast(UI_MSG_STAT_CHANGED, 9, 0);
    EXPECT_TRUE(FrameGetChild(bar, 0));
    EXPECT_EQ(PrefGetFlag(GM_PREF_FLAG_LEVEL_HINT), 1u);
    FrameBroadcastWords(UI_MSG_ATTRIB_POINTS, {SELF, 3});
    EXPECT_TRUE(FrameGetChild(bar, 0));
    FrameBroadcastWords(UI_MSG_ATTRIB_POINTS, {SELF, 0});
    EXPECT_FALSE(FrameGetChild(bar, 0));
    PrefSetFlag(GM_PREF_FLAG_LEVEL_HINT, 1);
    FrameNotifyParent(FrameGetChild(bar, 0), 6, 0, 0);
    EXPECT_FALSE(FrameGetChild(bar, 0));
    EXPECT_EQ(s_notices, (std::vector<u32>{6}));
    FrameSetRect(bar, {100, 100}, {400, 20});
    FrameLayoutPass();
    auto click = [](u32 button) {
        FrameInputTest::Mouse(EVENT_MOUSE_MOVE, 0, 150, 110, 0);
        FrameInputTest::Mouse(EVENT_MOUSE_DOWN, button, 150, 110, 1u << button);
        FrameInputTest::Mouse(EVENT_MOUSE_UP, button, 150, 110, 0);
    };
    click(0);
    world.modifier = true;
    click(0);
    click(2);  // not the left button
    FrameInputTest::Mouse(EVENT_MOUSE_MOVE, 0, 600, 600, 0);
    EXPECT_EQ(world.calls, (std::vector<std::string>{"select 4", "select 4", "action 2 4"}));
    FrameDestroy(bar);
}

// Thin bars: the thickness is 8 % of the length, at least 4.
TEST_F(GmLevelProgressTest, Measures) {
    const FrameId bar = FrameCreate(Root(), 0, 79, GmLevelProgressProc, 0, nullptr);
    EXPECT_EQ(FrameMeasure(bar, {400, 300}).y, 32.0f);
    EXPECT_EQ(FrameMeasure(bar, {400, 300}).x, 400.0f);
    EXPECT_EQ(FrameMeasure(bar, {40, 30}).y, 4.0f);
    EXPECT_EQ(FrameMeasure(bar, {30, 400}).x, 30.0f);
    EXPECT_EQ(FrameMeasure(bar, {30, 20}).y, 4.0f);
    FrameDestroy(bar);
}

// The bundle button shows while the character carries a bundle; a second bundle does not
// blink it; pressing it drops the bundle; another agent's bundles are not the button's.
TEST_F(GmLevelProgressTest, TheBundleButtonFollowsTheCarriedBundle) {
    const FrameId bundle = FrameCreate(Root(), 0, 11, GmBundleProc, 0, nullptr);
    const FrameId button = FrameGetChild(bundle, 0);
    EXPECT_FALSE(FrameIsEnabled(button));
    EXPECT_EQ(FrameGetOpacity(button), 0.0f);
    FrameBroadcastWords(UI_MSG_BUNDLE_TAKEN, {SELF + 1, 5});
    EXPECT_FALSE(FrameIsEnabled(button));
    FrameBroadcastWords(UI_MSG_BUNDLE_TAKEN, {SELF, 5});
    EXPECT_TRUE(FrameIsEnabled(button));
    FrameSetOpacity(button, 1.0f);  // the fade ran its course
    FrameBroadcastWords(UI_MSG_BUNDLE_TAKEN, {SELF, 6});
    EXPECT_TRUE(FrameIsEnabled(button));
    EXPECT_EQ(FrameGetOpacity(button), 1.0f);
    FrameNotifyParent(button, 6, 0, 0);
    EXPECT_EQ(s_drops, 1u);
    FrameBroadcastWords(UI_MSG_BUNDLE_DROPPED, {SELF});
    EXPECT_FALSE(FrameIsEnabled(button));
    FrameDestroy(bundle);
    // Created while carrying one: shown at once.
    s_bundle = 9;
    const FrameId carried = FrameCreate(Root(), 0, 11, GmBundleProc, 0, nullptr);
    EXPECT_TRUE(FrameIsEnabled(FrameGetChild(carried, 0)));
    FrameDestroy(carried);
}

}  // namespace GmLevelProgressTestNs
