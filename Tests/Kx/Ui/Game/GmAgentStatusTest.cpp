// The status rows, their dots and the Target frame, on the real frame system with the character
// views and the world faked: the bars' values, skins and colours from the stat records, the name
// colours, the highlight rule, clicks with the mouse, and the Target frame's visibility.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "Engine/Controls/CtlProgress.h"
#include "Engine/Event/Evt.h"
#include "Engine/Frame/FrDraw.h"
#include "Engine/Text/Text.h"
#include "Kx/Party/Party.h"
#include "Kx/Ui/Controls/UiCtlProgress.h"
#include "Kx/Ui/Game/GmAgentName.h"
#include "Kx/Ui/Game/GmAgentStatus.h"
#include "Kx/Ui/Game/GmApi.h"
#include "Kx/Ui/Game/GmUiProcs.h"
#include "Kx/UiMsg/UiMsg.h"
#include "Tests/Engine/Frame/FrameInputEnv.h"
#include "Tests/Kx/Ui/Game/GmStatBarLog.h"
#include "Tests/Support/GmFakeCharViews.h"
#include "Tests/Support/GmFakeWorld.h"
#include "Tests/Support/UiWindowFixture.h"

namespace GmAgentStatusTestNs {

using TestSupport::GmFakeChar;
using TestSupport::GmFakeCharViews;
using TestSupport::GmFakeWorld;
using namespace GmStatBarLog;

constexpr u32 AGENT = 7, OTHER = 8, PLAYER = 3;
constexpr u32 STYLE_HUD_HEALTH = 0xA2000, STYLE_HUD_ENERGY = 0x92000, STYLE_TARGET_ROW = 0x20100;
constexpr u32 STYLE_PARTY_ROW = 0x468000 | 0x300;

// Name colours sent to a row's label (the label's message 71), on a class added over it.
std::vector<u32> s_nameColors;
i32 RecordingLabelClass(const FrameMsgHeader& hdr, uintptr_t wparam, uintptr_t lparam) {
    if (hdr.msgId == GM_AGENT_NAME_MSG_SET_COLOR)
        s_nameColors.push_back((u32)wparam);
    return FrameDefProc(hdr, wparam, lparam);
}

// The root's notifications from its children, and the selections broadcast.
std::vector<std::string> s_events;
i32 RecordingRootProc(const FrameMsgHeader& hdr, uintptr_t wparam, uintptr_t lparam) {
    if (hdr.msgId == FRAME_MSG_NOTIFY && reinterpret_cast<const NotifyParams*>(wparam)->notifyId >= FRAME_NOTIFY_EX) {
        const auto& n = *reinterpret_cast<const NotifyParams*>(wparam);
        s_events.push_back("notify " + std::to_string(n.notifyId) + " " + std::to_string(n.data));
    } else if (hdr.msgId == UI_MSG_GAME_SELECT || hdr.msgId == UI_MSG_GAME_SELECT_PLAYER) {
        const auto* words = reinterpret_cast<const uintptr_t*>(wparam);
        s_events.push_back(std::string(hdr.msgId == UI_MSG_GAME_SELECT ? "select " : "select player ") +
                           std::to_string(words[0]) + " " + std::to_string(words[1]));
    }
    return FrameDefProc(hdr, wparam, lparam);
}

class GmAgentStatusTest : public UiWindowFixture {
protected:
    void SetUp() override {
        SetRootProc(RecordingRootProc);
        UiWindowFixture::SetUp();
        FrameSetUiSize(1024, 768);  // the mouse events' coordinates
        FrameLayoutPass();
        FrameRegisterBroadcast(Root(), UI_MSG_GAME_SELECT);
        FrameRegisterBroadcast(Root(), UI_MSG_GAME_SELECT_PLAYER);
        procs.progressStatProc = RecordingBarProc;
        world.agents[AGENT] = {};
        world.agents[OTHER] = {};
        views.chars[AGENT] = {};
        GmSetUiProcs(&procs);
        s_bars[0] = s_bars[1] = {};
        s_nameColors.clear();
        s_events.clear();
    }
    void TearDown() override {
        DestroyRoot();
        GmSetUiProcs(nullptr);
        UiWindowFixture::TearDown();
    }
    FrameId Row(u32 style, u32 agent = AGENT) {
        const FrameId row = FrameCreate(Root(), style, 1, GmAgentStatusProc, (uintptr_t)&agent, nullptr);
        FrameSetRect(row, {100, 100}, {200, 30});
        FrameLayoutPass();
        return row;
    }
    void Update() {
        const float seconds[2] = {0.016f, 0.016f};
        FrameMsgBroadcast(FRAME_MSG_UPDATE, (uintptr_t)seconds, 0);
    }
    // Sets a character's health (or energy) and refreshes the row's bars.
    void Stat(AvCharStat GmFakeChar::*which, AvCharStat stat) {
        views.chars[AGENT].*which = stat;
        world.agents[AGENT].status = stat.status;
        Update();
    }

    GmUiProcs procs{};
    GmFakeCharViews views{&procs};
    GmFakeWorld world;
};

// The HUD's values bars from the stat records, one refresh in the bar's order: current, text,
// cap, arrows, colour, skin.
TEST_F(GmAgentStatusTest, ValuesBarsFollowTheStatRecords) {
    struct Case {
        const char* what;
        bool energy;
        AvCharStat stat;
        u32 current, number, cap;
        i32 arrows;
        u32 skin;
    };
    const Case cases[] = {
        {"0.3 of 480 under a cap of 0.6", false, {0.3f, 480, 0, 0.6f, 0}, 614, 144, 1229, 0, 5},
        {"0.7 shows at the cap", false, {0.7f, 480, 0, 0.6f, 0}, 1229, 288, 1229, 0, 5},
        {"+0.02/s of 500 health", false, {1, 500, 0.02f, 1, 0}, 2048, 500, 2048, 5, 5},
        {"-0.01/s of 100 energy", true, {0.5f, 100, -0.01f, 1, 0}, 1024, 50, 2048, -3, 3},
        {"status 0x20 draws at 80 %", false, {1, 100, 0, 1, 0x20}, 1638, 100, 1638, 0, 5},
        {"dead: empty, 0 although the minimum is 1", false, {0, 100, 0, 1, 0x10}, 0, 0, 2048, 0, 5},
        {"status 0x40 skin 7 before 0x01", false, {1, 100, 0, 1, 0x41}, 2048, 100, 2048, 0, 7},
        {"status 0x01 skin 0", false, {1, 100, 0, 1, 0x01}, 2048, 100, 2048, 0, 0},
        {"status 0x400 skin 1", false, {1, 100, 0, 1, 0x400}, 2048, 100, 2048, 0, 1},
        {"health's minimum number is 1", false, {0.001f, 100, 0, 1, 0}, 2, 1, 2048, 0, 5},
        // Server values past the bar: not a number, below 0, above 1.
        {"a value that is not a number reads 0", false, {NAN, 100, NAN, 1, 0}, 0, 1, 2048, 0, 5},
        {"a cap above 1 is the whole bar", false, {1.5f, 100, 0, 1.5f, 0}, 2048, 100, 2048, 0, 5},
        {"a negative value reads 0", true, {-0.2f, 100, 0, 1, 0}, 0, 0, 2048, 0, 3},
    };
    const FrameId health = Row(STYLE_HUD_HEALTH);
    const FrameId energy = Row(STYLE_HUD_ENERGY);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Stat(c.energy ? &GmFakeChar::energy : &GmFakeChar::health, c.stat);
        EXPECT_EQ(LastRefresh(s_bars[c.energy ? 1 : 0]),
                  (std::vector<std::string>{"72 " + std::to_string(c.current), Caption(c.number),
                                            "81 " + std::to_string(c.cap), "82 " + std::to_string(c.arrows), "85 8",
                                            "84 " + std::to_string(c.skin)}));
    }
    FrameDestroy(health);
    FrameDestroy(energy);
}

// Rows without a character, disabled rows, team colours and roster rows; the empty bar's order
// puts the skin before the colour.
TEST_F(GmAgentStatusTest, EmptyTeamColouredAndRosterBars) {
    const FrameId row = Row(STYLE_TARGET_ROW | GM_AGENT_STATUS_STYLE_TEAM_COLOR);
    views.chars[AGENT].teamColor = 3;
    views.chars[AGENT].health = {0.5f, 100, 0, 1, 0x20};
    Update();
    // A team-coloured bar ignores status 0x20 and shows no number.
    EXPECT_EQ(LastRefresh(s_bars[0]), (std::vector<std::string>{"72 1024", "76 none", "81 2048", "82 0", "85 3", "84 5"}));
    views.chars[AGENT].teamColor = 200;  // past the colours: the last one
    Update();
    EXPECT_EQ(LastRefresh(s_bars[0])[4], "85 7");
    world.agents[AGENT].valid = false;  // no view: colour 7
    views.chars[AGENT].teamColor = 2;
    Update();
    EXPECT_EQ(LastRefresh(s_bars[0])[4], "85 7");
    FrameSendMessage(row, GM_AGENT_STATUS_MSG_ENABLE, 0, 0);
    EXPECT_EQ(LastRefresh(s_bars[0]), (std::vector<std::string>{"72 0", "76 none", "81 2048", "82 0", "84 2", "85 8"}));
    FrameSendMessage(row, GM_AGENT_STATUS_MSG_ENABLE, 1, 0);
    views.chars.erase(AGENT);
    Update();
    EXPECT_EQ(LastRefresh(s_bars[0]), (std::vector<std::string>{"72 0", "76 none", "81 2048", "82 0", "84 8", "85 8"}));
    FrameDestroy(row);
    const FrameId roster = Row(STYLE_PARTY_ROW);
    EXPECT_EQ(LastRefresh(s_bars[0]), (std::vector<std::string>{"72 2048", "76 none", "81 2048", "82 0", "85 8", "84 5"}));
    FrameDestroy(roster);
}

// A new agent first clears the bars' colour and skin; the same agent again does not.
TEST_F(GmAgentStatusTest, ANewAgentClearsTheBarsFirst) {
    const FrameId row = Row(STYLE_HUD_HEALTH);
    s_bars[0] = {};
    FrameSendMessage(row, GM_AGENT_STATUS_MSG_SET_AGENT, OTHER, 0);
    ASSERT_GE(s_bars[0].lines.size(), 2u);
    EXPECT_EQ(s_bars[0].lines[0], "85 8");
    EXPECT_EQ(s_bars[0].lines[1], "84 9");
    s_bars[0] = {};
    FrameSendMessage(row, GM_AGENT_STATUS_MSG_SET_AGENT, OTHER, 0);
    ASSERT_FALSE(s_bars[0].lines.empty());
    EXPECT_EQ(s_bars[0].lines[0], "72 0");
    FrameDestroy(row);
}

// The HUD's bars follow the controlled character: made before it arrived (agent 0), they take
// it when control is reported; a commander's values bar of a hero (no HUD style) keeps its hero.
TEST_F(GmAgentStatusTest, TheHudBarsFollowTheControlledCharacter) {
    const FrameId hud = Row(STYLE_HUD_HEALTH, 0);
    EXPECT_EQ(LastRefresh(s_bars[0])[4], "84 8") << "no character yet";
    views.chars[AGENT].health = {0.5f, 100, 0, 1, 0};
    world.controlled = AGENT;
    FrameBroadcast(UI_MSG_CHAR_CONTROLLED, 1, 0);
    Update();
    EXPECT_EQ(LastRefresh(s_bars[0])[0], "72 1024");
    FrameDestroy(hud);
    const FrameId commander = Row(GM_AGENT_STATUS_STYLE_VALUES | GM_AGENT_STATUS_STYLE_SHOW_HEALTH | 0x100, OTHER);
    s_bars[0] = {};
    FrameBroadcast(UI_MSG_CHAR_CONTROLLED, 1, 0);
    EXPECT_TRUE(s_bars[0].lines.empty()) << "the hero's bar was told another agent";
    FrameDestroy(commander);
}

// Name colours by precedence: disabled, dead, view gone, highlighted (with the highlight style),
// otherwise white.
TEST_F(GmAgentStatusTest, NameColoursByPrecedence) {
    const FrameId row = Row(STYLE_PARTY_ROW);
    FrameAddClass(FrameGetChild(row, GM_AGENT_STATUS_CHILD_NAME), RecordingLabelClass, 0);
    auto last = [] { return s_nameColors.empty() ? 0u : s_nameColors.back(); };
    FrameSendMessage(row, GM_AGENT_STATUS_MSG_SET_AGENT, AGENT, 0);
    EXPECT_EQ(last(), 0xFFFFFFFFu);
    FrameSendMessage(row, GM_AGENT_STATUS_MSG_HIGHLIGHT, 1, 0);
    EXPECT_EQ(last(), 0xFFFFEB46u);
    FrameBroadcast(UI_MSG_CHAR_VIEW_DESTROYED, AGENT, 0);
    EXPECT_EQ(last(), 0xFFC0C0C0u);
    GmFakeCharViews::BroadcastStatus(AGENT, 0x10, 0x10);
    EXPECT_EQ(last(), 0xFFA0A0A0u);
    FrameSendMessage(row, GM_AGENT_STATUS_MSG_ENABLE, 0, 0);
    EXPECT_EQ(last(), 0xFF808080u);
    FrameSendMessage(row, GM_AGENT_STATUS_MSG_ENABLE, 1, 0);
    EXPECT_EQ(last(), 0xFFA0A0A0u);
    GmFakeCharViews::BroadcastStatus(AGENT, 0, 0x10);
    FrameBroadcast(UI_MSG_CHAR_VIEW_CREATED, AGENT, 0);
    EXPECT_EQ(last(), 0xFFFFEB46u);
    // Another agent's messages leave the row alone; a change mask without 0x10 is not a death.
    const size_t count = s_nameColors.size();
    GmFakeCharViews::BroadcastStatus(OTHER, 0x10, 0x10);
    GmFakeCharViews::BroadcastStatus(AGENT, 0x10, 0x02);
    FrameBroadcast(UI_MSG_CHAR_VIEW_DESTROYED, OTHER, 0);
    EXPECT_EQ(s_nameColors.size(), count);
    FrameDestroy(row);
}

// In an outpost an earlier row stays highlighted when another is chosen, and the chosen row
// tells its parent; in a game map the highlight follows the manual target.
TEST_F(GmAgentStatusTest, TheHighlightFollowsTheTargetOnlyInAGameMap) {
    for (const u32 mapKind : {0u, 1u}) {
        SCOPED_TRACE(mapKind);
        world.mapKind = mapKind;
        const FrameId first = Row(STYLE_PARTY_ROW, AGENT);
        const FrameId second = FrameCreate(Root(), STYLE_PARTY_ROW, 2, GmAgentStatusProc, 0, nullptr);
        FrameSendMessage(second, GM_AGENT_STATUS_MSG_SET_AGENT, OTHER, 0);
        s_events.clear();
        auto highlighted = [](FrameId row) {
            s_bars[0] = {};
            FrameSendMessage(row, GM_AGENT_STATUS_MSG_HIGHLIGHT, 0, 0);
            const bool was = !s_bars[0].lines.empty();  // clearing changed something
            if (was)
                FrameSendMessage(row, GM_AGENT_STATUS_MSG_HIGHLIGHT, 1, 0);
            return was;
        };
        GmFakeCharViews::BroadcastTarget(AGENT, 0);
        EXPECT_TRUE(highlighted(first));
        EXPECT_FALSE(highlighted(second));
        GmFakeCharViews::BroadcastTarget(OTHER, 0);
        EXPECT_EQ(highlighted(first), mapKind == 0);
        EXPECT_TRUE(highlighted(second));
        const std::vector<std::string> notices(mapKind == 0 ? 2 : 0, "notify 6 1");
        EXPECT_EQ(s_events, notices);
        FrameDestroy(first);
        FrameDestroy(second);
    }
}

// Clicks with the mouse: a double click on a values bar selects without interaction (7),
// elsewhere with it (3); a single click never interacts (6). With the action key held a values
// bar sends agent action 5 (health), 1 (energy) or 0 (dead).
TEST_F(GmAgentStatusTest, ClicksSelectAndActionKeyClicksSendAgentActions) {
    auto click = [](u32 flag) {
        FrameInputTest::Mouse(EVENT_MOUSE_MOVE, 0, 150, 110, 0);
        EvtMouse down{0, flag, 150 / 1024.0f, 110 / 768.0f, 1, 0};
        FrameInputTest::Raw(EVENT_MOUSE_DOWN, &down, sizeof(down));
        FrameInputTest::Mouse(EVENT_MOUSE_UP, 0, 150, 110, 0);
    };
    world.mapKind = 1;
    FrameId row = Row(STYLE_HUD_HEALTH);
    click(1);
    click(0);
    world.held.insert(148);
    world.modifier = true;
    click(0);
    world.agents[AGENT].status = 0x10;
    FrameSendMessage(row, GM_AGENT_STATUS_MSG_SET_AGENT, AGENT, 0);
    click(0);
    FrameDestroy(row);
    world.agents[AGENT].status = 0;
    row = Row(STYLE_HUD_ENERGY);
    click(0);
    FrameDestroy(row);
    world.modifier = false;
    row = Row(STYLE_TARGET_ROW);
    click(1);
    FrameSendMessage(row, GM_AGENT_STATUS_MSG_SET_PLAYER, PLAYER, 0);
    click(0);
    FrameDestroy(row);
    FrameInputTest::Mouse(EVENT_MOUSE_MOVE, 0, 600, 600, 0);
    EXPECT_EQ(s_events, (std::vector<std::string>{"select 7 7", "select 6 7", "select 6 7", "select 6 7",
                                                  "select 6 7", "select 3 7", "select player 6 3"}));
    EXPECT_EQ(world.calls, (std::vector<std::string>{"action 5 7", "action 0 7", "action 1 7"}));
}

// The dots follow status bits 0x80, 0x02, 0x800 and 0x8000 and the combo icon states 1 to 3; a
// state the row has no icon for hides it; with nothing shown the dots measure 0 wide.
TEST_F(GmAgentStatusTest, DotsAndComboIcon) {
    const FrameId dots = FrameCreate(Root(), 0x100, 1, GmAgentStatusDotProc, 0, nullptr);
    auto shown = [dots] {
        std::string s;
        for (u32 child = 0; child < 5; ++child)
            s += FrameIsShown(FrameGetChild(dots, child)) ? '1' : '0';
        return s;
    };
    auto width = [dots] { return FrameMeasure(dots, {200, 30}).x; };
    world.agents[AGENT].status = 0x8802;
    FrameSendMessage(dots, GM_AGENT_STATUS_MSG_SET_AGENT, AGENT, 0);
    EXPECT_EQ(shown(), "00111");
    GmFakeCharViews::BroadcastStatus(AGENT, 0x80, 0x8882);
    EXPECT_EQ(shown(), "01000");
    GmFakeCharViews::BroadcastStatus(AGENT, 0x02, 0x0001);  // no dot bit changed
    EXPECT_EQ(shown(), "01000");
    GmFakeCharViews::BroadcastCombo(AGENT, 2);
    EXPECT_EQ(shown(), "11000");
    EXPECT_EQ(width(), 32.0f);
    GmFakeCharViews::BroadcastCombo(AGENT, 4);
    EXPECT_EQ(shown(), "01000");
    GmFakeCharViews::BroadcastCombo(AGENT, 0xFFFFFFFF);
    EXPECT_EQ(shown(), "01000");
    GmFakeCharViews::BroadcastCombo(AGENT, 3);
    GmFakeCharViews::BroadcastCombo(OTHER, 1);  // another agent's combo hides this one's
    EXPECT_EQ(shown(), "01000");
    GmFakeCharViews::BroadcastStatus(AGENT, 0, 0x80);
    EXPECT_EQ(shown(), "00000");
    EXPECT_EQ(width(), 0.0f);
    world.agents[OTHER].type = 512;  // not a character: nothing shown
    world.agents[OTHER].status = 0x80;
    FrameSendMessage(dots, GM_AGENT_STATUS_MSG_SET_AGENT, OTHER, 0);
    EXPECT_EQ(shown(), "00000");
    FrameDestroy(dots);
}

// The HUD bar measures its thickness from its length; a row 22 high, 12 more with both bars.
TEST_F(GmAgentStatusTest, Measures) {
    const FrameId bar = Row(STYLE_HUD_HEALTH);
    EXPECT_EQ(FrameMeasure(bar, {400, 300}).y, 32.0f);
    EXPECT_EQ(FrameMeasure(bar, {400, 10}).y, 10.0f);
    EXPECT_EQ(FrameMeasure(bar, {10, 400}).x, 10.0f);
    EXPECT_EQ(FrameMeasure(bar, {40, 30}).y, 4.0f);
    FrameDestroy(bar);
    const FrameId row = Row(GM_AGENT_STATUS_STYLE_SHOW_HEALTH | GM_AGENT_STATUS_STYLE_SHOW_ENERGY);
    EXPECT_EQ(FrameMeasure(row, {200, 100}).y, 34.0f);
    FrameDestroy(row);
}

// The Target frame shows only a target the player chose: it hides with an automatic target
// alone; its clear button clears the manual target; in a game
// map the background takes the character's name colour at half alpha.
TEST_F(GmAgentStatusTest, TheTargetFrameShowsOnlyAChosenTarget) {
    world.autoTarget = OTHER;
    const FrameId target = FrameCreate(Root(), 0, 111, GmAgentSelectionProc, 0, nullptr);
    FrameSetRect(target, {300, 600}, {300, 60});
    FrameLayoutPass();
    const FrameId row = FrameGetChild(target, 0), clear = FrameGetChild(target, 2);
    EXPECT_FALSE(FrameIsShown(row));
    world.manual = AGENT;
    GmFakeCharViews::BroadcastTarget(AGENT, OTHER);
    EXPECT_TRUE(FrameIsShown(row));
    EXPECT_TRUE(FrameIsShown(clear));
    EXPECT_EQ(FrameGetOpacity(row), 1.0f);
    // Shown already: the fade from 0.65 continues from where the row stands, so it does not
    // blink.
    GmFakeCharViews::BroadcastTarget(AGENT, OTHER);
    EXPECT_EQ(FrameGetOpacity(row), 1.0f);
    FrameLayoutPass();
    const FrameRect rect = FrameGetRect(clear);
    FrameInputTest::Mouse(EVENT_MOUSE_MOVE, 0, (rect.x0 + rect.x1) / 2, (rect.y0 + rect.y1) / 2, 0);
    FrameInputTest::Mouse(EVENT_MOUSE_DOWN, 0, (rect.x0 + rect.x1) / 2, (rect.y0 + rect.y1) / 2, 1);
    FrameInputTest::Mouse(EVENT_MOUSE_UP, 0, (rect.x0 + rect.x1) / 2, (rect.y0 + rect.y1) / 2, 0);
    FrameInputTest::Mouse(EVENT_MOUSE_MOVE, 0, 10, 10, 0);
    EXPECT_EQ(world.calls, (std::vector<std::string>{"select 0"}));
    GmFakeCharViews::BroadcastTarget(0, OTHER);
    EXPECT_FALSE(FrameIsShown(row));
    FrameDestroy(target);
}

}  // namespace GmAgentStatusTestNs
