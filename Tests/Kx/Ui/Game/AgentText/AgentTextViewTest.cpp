// The game view's part in the texts over agents, with the texts' own procedures wired as the
// program wires them: names made, updated, marked and removed by the agent views' messages,
// floaters of one agent side by side, records past the agents' range refused, and the coloured
// flash over the view.
#include <gtest/gtest.h>

#include <string>

#include "Engine/Frame/FrameInt.h"
#include "Engine/Text/Text.h"
#include "Kx/Ui/Game/AgentText/AgentText.h"
#include "Kx/Ui/Game/AgentText/AtInt.h"
#include "Kx/Ui/Game/GmPopups.h"
#include "Kx/Ui/Game/GmView.h"
#include "Kx/UiMsg/UiMsg.h"
#include "Tests/Support/GmViewFixture.h"
#include "Tests/Support/GrFake.h"

namespace AgentTextViewTestNs {

constexpr u32 AGENT = 5;

class AgentTextViewTest : public TestSupport::GmViewFixture {
protected:
    void SetUp() override {
        GmViewFixture::SetUp();
        procs.agentNameProc = AtNameProc;
        procs.agentFloatTextProc = AtFloatProc;
        procs.agentFloatNumberProc = AtModelNumberProc;
        procs.agentTextStart = AtInitialize;
        procs.agentTextStop = AtShutdown;
        procs.agentTextAvoid = AtAvoidUpdate;
        InstallProcs();
        world.Place(AGENT, 0, 0, 100);
        name = TextEncodeId(3001);
        Open();
    }
    u32 Count(u32 code) const {
        u32 n = 0;
        for (FrameId c = FrameEnumChildren(view, FRAME_REL_FIRST_CHILD, 0); c;
             c = FrameEnumChildren(view, FRAME_REL_NEXT_CHILD, c))
            n += FrameGetChildId(c) == code;
        return n;
    }
    static CAtBase* Object(FrameId frame) {
        for (const ClassSlot& slot : FrameFromId(frame)->msg.m_classes)
            if (slot.proc == AtNameProc)
                return reinterpret_cast<CAtBase*>(slot.param);
        return nullptr;
    }

    GrFake::ScopedDevice device;
    std::u16string name;
};

TEST_F(AgentTextViewTest, NamesFollowTheAgentViewsMessages) {
    // A short record (no description words) is taken, padded.
    Broadcast(UI_MSG_AGENT_TEXT_SHOW, {AGENT, 1, 1, (uintptr_t)name.c_str(), (uintptr_t)-3});
    const FrameId frame = FrameGetChild(view, AT_RANGE_NAME + AGENT);
    ASSERT_TRUE(frame);
    ASSERT_TRUE(Object(frame));
    EXPECT_FALSE(FrameIsShown(FrameGetChild(frame, 1)));
    Broadcast(UI_MSG_AGENT_TEXT_UPDATE,
              {AGENT, 1, 1, (uintptr_t)name.c_str(), (uintptr_t)-3, 0, 0, 0, (uintptr_t)name.c_str(), 0, 0});
    EXPECT_TRUE(FrameIsShown(FrameGetChild(frame, 1)));
    // The status marker follows bit 31 when it changed.
    Broadcast(UI_MSG_CHAR_STATUS_CHANGED, {AGENT, 0x80000000u, 0x80000000u});
    EXPECT_TRUE(Object(frame)->m_flags & AT_FLAG_MARKER);
    Broadcast(UI_MSG_CHAR_STATUS_CHANGED, {AGENT, 0, 0x10});
    EXPECT_TRUE(Object(frame)->m_flags & AT_FLAG_MARKER);
    Broadcast(UI_MSG_CHAR_STATUS_CHANGED, {AGENT, 0, 0x80000000u});
    EXPECT_FALSE(Object(frame)->m_flags & AT_FLAG_MARKER);
    // A second show replaces the name; the hide removes it.
    Broadcast(UI_MSG_AGENT_TEXT_SHOW, {AGENT, 1, 1, (uintptr_t)name.c_str(), 0});
    EXPECT_EQ(Count(AT_RANGE_NAME + AGENT), 1u);
    FrameBroadcast(UI_MSG_AGENT_TEXT_HIDE, AGENT, 0);
    EXPECT_EQ(Count(AT_RANGE_NAME + AGENT), 0u);
    // Past the agents' range: nothing is made.
    Broadcast(UI_MSG_AGENT_TEXT_SHOW, {AT_AGENT_RANGE, 1, 1, (uintptr_t)name.c_str(), 0});
    EXPECT_EQ(Count(AT_RANGE_NAME), 0u);
}

TEST_F(AgentTextViewTest, FloatersOfOneAgentLiveSideBySideUntilTheirRemoval) {
    for (u32 number : {10u, 20u, 30u})
        Broadcast(UI_MSG_AGENT_FLOAT_NUMBER, {AGENT, 0, 0, 0, 0, 0, 0, 0, 0, number});
    Broadcast(UI_MSG_AGENT_FLOAT_TEXT, {AGENT, 0, (uintptr_t)name.c_str(), 0xFFFFFFFF, 0, 1});
    EXPECT_EQ(Count(AT_RANGE_FLOAT + AGENT), 4u);
    FrameBroadcast(UI_MSG_AGENT_FLOAT_NUMBER_GONE, AGENT, 0);
    EXPECT_EQ(Count(AT_RANGE_FLOAT + AGENT), 0u);
}

TEST_F(AgentTextViewTest, TheFlashCoversTheViewAndFadesFromHalf) {
    Broadcast(UI_MSG_CHAR_HIDDEN_DAMAGE, {0xFFFF0000u, 1});
    const FrameId overlay = FrameGetChild(view, GM_VIEW_CONTROL_OVERLAY);
    ASSERT_TRUE(overlay);
    EXPECT_FLOAT_EQ(FrameGetOpacity(overlay), 0.5f);
    const FrameRect r = FrameGetRect(overlay), v = FrameGetRect(view);
    EXPECT_FLOAT_EQ(r.x1 - r.x0, v.x1 - v.x0);
    // A second flash replaces the first.
    Broadcast(UI_MSG_CHAR_HIDDEN_DAMAGE, {0xFF00FF00u, 1});
    EXPECT_FALSE(FrameIsValid(overlay));
    EXPECT_TRUE(FrameGetChild(view, GM_VIEW_CONTROL_OVERLAY));
}

}  // namespace AgentTextViewTestNs
