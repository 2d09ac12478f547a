// The animation monitor in a live game view: made by the first report, a row per reporting agent
// (a second report of the agent updates its row), shown while it lists an agent, hidden when
// the last goes or when asked to close.
#include "Engine/Controls/CtlFrameList.h"
#include "Engine/Controls/CtlView.h"
#include "Engine/Text/Text.h"
#include "Kx/Ui/Game/GmAnim.h"
#include "Kx/UiMsg/UiMsg.h"
#include "Tests/Engine/Controls/CtlTestEnv.h"
#include "Tests/Support/GmViewFixture.h"

namespace {

class GmAnimTest : public TestSupport::GmViewFixture {
protected:
    void Report(u32 agent) {
        Broadcast(UI_MSG_AGENT_ANIM_REPORT, {agent, (uintptr_t)TextEncodeId(10), (uintptr_t)TextEncodeId(11),
                                             (uintptr_t)TextEncodeId(12)});
        FrameLayoutPass();
    }
    FrameId Monitor() const { return FrameGetChild(view, 0); }
    size_t Rows() const {
        FrameId list = 0;
        FrameSendMessage(FrameGetChild(Monitor(), GM_ANIM_CHILD_VIEW), CTL_VIEW_MSG_GET_PAGE, 0, (uintptr_t)&list);
        return list ? CtlTest::ListItems(list).size() : 0;
    }
};

TEST_F(GmAnimTest, ARowPerReportingAgentShownWhileAnyIsListed) {
    Open();
    EXPECT_FALSE(Monitor());
    Report(7);
    ASSERT_TRUE(Monitor());
    EXPECT_TRUE(FrameIsShown(Monitor()));
    EXPECT_EQ(Rows(), 1u);
    Report(9);
    Report(7);
    EXPECT_EQ(Rows(), 2u);
    FrameBroadcast(UI_MSG_CHAR_VIEW_REMOVED, 7, 0);
    FrameLayoutPass();
    EXPECT_EQ(Rows(), 1u);
    EXPECT_TRUE(FrameIsShown(Monitor()));
    FrameBroadcast(UI_MSG_CHAR_VIEW_REMOVED, 9, 0);
    FrameLayoutPass();
    EXPECT_EQ(Rows(), 0u);
    EXPECT_FALSE(FrameIsShown(Monitor()));
    // Asked to close, it hides and stays for the next report.
    Report(3);
    EXPECT_TRUE(FrameIsShown(Monitor()));
    FrameClose(Monitor());
    FrameLayoutPass();
    ASSERT_TRUE(Monitor());
    EXPECT_FALSE(FrameIsShown(Monitor()));
    // A report of too few words is dropped.
    Broadcast(UI_MSG_AGENT_ANIM_REPORT, {5, 0});
    EXPECT_EQ(Rows(), 1u);
}

}  // namespace
