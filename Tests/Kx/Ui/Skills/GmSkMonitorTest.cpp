// The skill and warm-up monitors on the test clock: which activations each shows, entries that
// keep their codes when no done message comes between, the hidden monitor of an agent not
// selected and its fade-in when selected, entries leaving at s + 5 s plus the fade, the warm-up
// bar's height, the call-out of a skill with the action key, and agent ids past the codes' range.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "Engine/Frame/FrDraw.h"
#include "Engine/Frame/FrameInt.h"
#include "Engine/Frame/FrameWords.h"
#include "Kx/Const/ConstSkill.h"
#include "Kx/Ui/Game/Controls/GmCtlSkProgress.h"
#include "Kx/Ui/Game/GmUiProcs.h"
#include "Kx/Ui/Skills/GmSkMonitor.h"
#include "Kx/UiMsg/UiMsg.h"
#include "Tests/Engine/Controls/CtlTestEnv.h"
#include "Tests/Kx/Ui/Skills/SkillsTestEnv.h"
#include "Tests/Support/GmFakeWorld.h"
#include "Tests/Support/LogLines.h"

namespace GmSkMonitorTests {

using namespace SkillsTest;

constexpr u32 SELF = 10, OTHER = 20, SKILL = 7, SKILL2 = 8;
constexpr u32 WARMUP0 = GM_SK_MONITOR_WARMUP_FIRST, BOOST0 = GM_SK_MONITOR_BOOST_FIRST;

std::vector<std::vector<u32>> s_callOuts;

uintptr_t Bits(float f) {
    u32 b;
    memcpy(&b, &f, sizeof b);
    return b;
}
void Started(u32 agent, u32 skill, float seconds) {
    FrameBroadcastWords(UI_MSG_CHAR_SKILL_ACTIVATED, {agent, skill, 0, Bits(seconds)});
}
void Done(u32 agent, u32 skill) {
    FrameBroadcastWords(UI_MSG_CHAR_SKILL_STRUCK, {agent, skill});
}
void Boost(u32 agent, u32 skill) {
    FrameBroadcastWords(UI_MSG_AGENT_VALUE_EVENT, {agent, skill});
}
void Select(u32 manual) {
    FrameBroadcastWords(UI_MSG_TARGET_CHANGED, {manual, 1, 0, 0, manual, 1});
}

class GmSkMonitorTest : public CtlTest::DrawFixture {
protected:
    void SetUp() override {
        DrawFixture::SetUp();
        SkillsTest::Begin();
        s_world.controlled = SELF;
        s_world.manual = SELF;
        s_callOuts.clear();
        GmUiProcs p = GmProcs();
        p.charSendSkillUseAction = [](u32 agent, u32 skill) { s_callOuts.push_back({agent, skill}); };
        GmSetUiProcs(&p);
        m_monitor = FrameCreate(root, 0, 102, GmSkMonitorProc, 0, nullptr);
        FrameSetRect(m_monitor, {100, 100}, {60, 60});
        m_warmup = FrameCreate(root, 0, 104, GmSkWarmupProc, 0, nullptr);
        FrameSetRect(m_warmup, {300, 100}, {400, 32});
        Pass();
    }
    void TearDown() override {
        SkillsTest::End();
        DrawFixture::TearDown();
    }
    FrameId AgentMonitor(u32 agent) const { return FrameGetChild(m_monitor, GM_SK_MONITOR_CHILD_FIRST + agent); }
    FrameId Entry(u32 agent, u32 code) const { return AgentMonitor(agent) ? FrameGetChild(AgentMonitor(agent), code) : 0; }
    // Time passes on the frames' clock: timers and fades.
    void Wait(float seconds) {
        for (float t = 0; t < seconds - 1e-4f; t += 0.1f) {
            FrameTimersAdvance(0.1f);
            Pass(0.1f);
        }
    }
    FrameId m_monitor = 0, m_warmup = 0;
    TestSupport::GmFakeWorld m_world;
};

// An activation under 1.5 s shows in the skill monitor only; from 1.5 s in both; another
// agent's only in the skill monitor.
TEST_F(GmSkMonitorTest, WhichActivationsEachMonitorShows) {
    Started(SELF, SKILL, 1.0f);
    EXPECT_NE(Entry(SELF, WARMUP0), 0u);
    EXPECT_EQ(FrameGetChild(m_warmup, GM_SK_MONITOR_CHILD_FIRST + 1), 0u);
    Done(SELF, SKILL);
    Started(SELF, SKILL2, 1.5f);
    EXPECT_NE(Entry(SELF, WARMUP0 + 1), 0u);
    EXPECT_NE(FrameGetChild(m_warmup, GM_SK_MONITOR_CHILD_FIRST + 1), 0u);
    Started(OTHER, SKILL, 3.0f);
    EXPECT_NE(Entry(OTHER, WARMUP0), 0u);
    EXPECT_EQ(FrameGetChild(m_warmup, GM_SK_MONITOR_CHILD_FIRST + 2), 0u);
    EXPECT_FLOAT_EQ(GmSkWarmupMeasure(1000, 200).y, 80);
    EXPECT_FLOAT_EQ(GmSkWarmupMeasure(100, 200).y, 20);
    EXPECT_FLOAT_EQ(GmSkWarmupMeasure(1000, 50).y, 50);
}

// Two activations without a done between: the first keeps its code, the second takes the next;
// the done that follows finishes the second, and the next activation takes a new code again.
TEST_F(GmSkMonitorTest, TwoActivationsWithoutDone) {
    Started(SELF, SKILL, 3.0f);
    Started(SELF, SKILL2, 3.0f);
    EXPECT_NE(Entry(SELF, WARMUP0), 0u);
    EXPECT_NE(Entry(SELF, WARMUP0 + 1), 0u);
    Done(SELF, SKILL2);
    Started(SELF, SKILL, 3.0f);
    EXPECT_NE(Entry(SELF, WARMUP0 + 2), 0u);
    EXPECT_EQ(Entry(SELF, WARMUP0 + 3), 0u);
}

// A boost of an agent not selected makes a hidden monitor; selected within 5 s it fades in with
// its entry still shown; entries leave at s + 5 s and a second of fading.
TEST_F(GmSkMonitorTest, HiddenMonitorsAndLeavingEntries) {
    Boost(OTHER, SKILL);
    ASSERT_NE(AgentMonitor(OTHER), 0u);
    EXPECT_EQ(FrameGetOpacity(AgentMonitor(OTHER)), 0.0f);
    Wait(4.0f);
    Select(OTHER);
    Wait(0.3f);
    EXPECT_NEAR(FrameGetOpacity(AgentMonitor(OTHER)), 1.0f, 1e-3);
    EXPECT_NE(Entry(OTHER, BOOST0), 0u);
    Wait(1.5f);  // 5.8 s: fading
    EXPECT_NE(Entry(OTHER, BOOST0), 0u);
    Wait(1.0f);  // past 6 s and a pass
    EXPECT_EQ(Entry(OTHER, BOOST0), 0u);
    // A warm-up of 2 s stays 7 s and a second more.
    Select(SELF);
    Started(SELF, SKILL, 2.0f);
    Wait(6.5f);
    EXPECT_NE(Entry(SELF, WARMUP0), 0u);
    Wait(2.0f);
    EXPECT_EQ(Entry(SELF, WARMUP0), 0u);
    // Selecting nothing hides the old monitor.
    Select(0);
    Wait(0.3f);
    EXPECT_NEAR(FrameGetOpacity(AgentMonitor(SELF)), 0.0f, 1e-3);
}

// A left click with the action key on an entry sends request 0x23 with the agent and skill; a
// right click, or one without the action key, sends nothing.
TEST_F(GmSkMonitorTest, CallingOutASkill) {
    Started(SELF, SKILL, 3.0f);
    const FrameId entry = Entry(SELF, WARMUP0);
    ASSERT_NE(entry, 0u);
    auto click = [&](u32 button) {
        FrameMouseMsg mouse{};
        mouse.button = button;
        const NotifyParams n{entry, WARMUP0, GM_CTL_SK_PROGRESS_NOTIFY_CLICKED, (uintptr_t)&mouse, 0};
        FrameMsgSend(FrameFromId(AgentMonitor(SELF)), FRAME_MSG_NOTIFY, (uintptr_t)&n, 0);
    };
    click(0);
    EXPECT_TRUE(s_callOuts.empty());
    s_world.actionKey = true;
    click(1);
    EXPECT_TRUE(s_callOuts.empty());
    click(0);
    EXPECT_EQ(s_callOuts, (std::vector<std::vector<u32>>{{SELF, SKILL}}));
}

// Agent ids from the server at 0xFFFFFF and above: logged and ignored, no monitor, no assertion.
TEST_F(GmSkMonitorTest, AgentIdsPastTheRange) {
    TestSupport::LogLines log;
    for (u32 agent : {0xFFFFFFu, 0x1000000u, 0xFFFFFFFFu}) {
        Started(agent, SKILL, 3.0f);
        Boost(agent, SKILL);
        Select(agent);
        FrameBroadcast(UI_MSG_CHAR_VIEW_DESTROYED, agent, 0);
    }
    EXPECT_TRUE(log.Contains("past the monitor's range"));
    u32 children = 0;
    for (FrameId c = FrameEnumChildren(m_monitor, FRAME_REL_FIRST_CHILD, 0); c;
         c = FrameEnumChildren(m_monitor, FRAME_REL_NEXT_CHILD, c))
        ++children;
    EXPECT_EQ(children, 0u);
    // A removed view takes its monitor.
    Started(SELF, SKILL, 1.0f);
    ASSERT_NE(AgentMonitor(SELF), 0u);
    FrameBroadcast(UI_MSG_CHAR_VIEW_DESTROYED, SELF, 0);
    EXPECT_EQ(AgentMonitor(SELF), 0u);
}

}  // namespace GmSkMonitorTests
