// The controls that fade with the mouse, driven through the frame system's input on the test
// clock: the fade panel, 0.7 opaque, fully opaque in 0.2 s while the mouse is over it or one of
// its frames; the shy text, which fades to 0.2 in 0.2 s while the mouse is over the sibling it
// watches and comes back in 0.6 s, and fades for a new watched sibling under the mouse.
#include "Engine/Frame/FrDraw.h"
#include "Kx/Ui/Controls/UiCtlFade.h"
#include "Tests/Engine/Controls/CtlTestEnv.h"

namespace {

class UiCtlFadeTest : public CtlTest::DrawFixture {
protected:
    void SetUp() override {
        DrawFixture::SetUp();
        owner = Place("owner", 0, 0, 1024, 768);
        panel = FrameCreate(owner, 0, 1, UiCtlFadePanelProc, 0, nullptr);
        FrameSetRect(panel, {100, 100}, {200, 100});
        inPanel = Place("inPanel", 10, 10, 50, 50, panel);
        text = FrameCreate(owner, 0, 2, UiCtlTextShyProc, 0, nullptr);
        FrameSetRect(text, {400, 100}, {100, 20});
        watched = Sibling(3, 600);
        other = Sibling(4, 800);
        MoveTo(1000, 700);
    }
    void TearDown() override {
        MoveTo(1000, 700);
        FrameDestroy(owner);
        DrawFixture::TearDown();
    }
    FrameId Sibling(u32 childId, float x) {
        const FrameId f = FrameCreate(owner, 0, childId, FrameInputTest::Proc, 0, nullptr);
        FrameSetRect(f, {x, 100}, {100, 100});
        return f;
    }
    void MoveTo(float x, float y) {
        FrameInputTest::Mouse(EVENT_MOUSE_MOVE, 0, x, y, 0);
        Pass(0);
    }
    FrameId owner = 0, panel = 0, inPanel = 0, text = 0, watched = 0, other = 0;
};

TEST_F(UiCtlFadeTest, ThePanelIsOpaqueWhileTheMouseIsInside) {
    EXPECT_FLOAT_EQ(FrameGetOpacity(panel), 0.7f);
    MoveTo(130, 130);  // over the panel's own frame
    Pass(0.1f);
    EXPECT_GT(FrameGetOpacity(panel), 0.7f);
    EXPECT_LT(FrameGetOpacity(panel), 1.0f);
    Pass(0.11f);
    EXPECT_FLOAT_EQ(FrameGetOpacity(panel), 1.0f);
    MoveTo(250, 180);  // from its frame onto the panel itself: still inside, nothing fades
    Pass(0.05f);
    EXPECT_FLOAT_EQ(FrameGetOpacity(panel), 1.0f);
    MoveTo(1000, 700);
    Pass(0.21f);
    EXPECT_FLOAT_EQ(FrameGetOpacity(panel), 0.7f);
}

TEST_F(UiCtlFadeTest, TheShyTextLeavesFasterThanItComesBack) {
    FrameSendMessage(text, UI_CTL_TEXT_SHY_MSG_SET_WATCHED, 3, 0);
    MoveTo(850, 150);  // another sibling
    Pass(0.3f);
    EXPECT_FLOAT_EQ(FrameGetOpacity(text), 1.0f);
    MoveTo(650, 150);
    Pass(0.21f);
    EXPECT_FLOAT_EQ(FrameGetOpacity(text), 0.2f) << "gone in 0.2 s";
    MoveTo(1000, 700);
    Pass(0.3f);
    EXPECT_GT(FrameGetOpacity(text), 0.2f);
    EXPECT_LT(FrameGetOpacity(text), 1.0f) << "still coming back after 0.3 s";
    Pass(0.31f);
    EXPECT_FLOAT_EQ(FrameGetOpacity(text), 1.0f);

    // The mouse over another sibling: watching it fades the text, watching none brings it back.
    MoveTo(850, 150);
    FrameSendMessage(text, UI_CTL_TEXT_SHY_MSG_SET_WATCHED, 4, 0);
    Pass(0.21f);
    EXPECT_FLOAT_EQ(FrameGetOpacity(text), 0.2f);
    FrameSendMessage(text, UI_CTL_TEXT_SHY_MSG_SET_WATCHED, UI_CTL_TEXT_SHY_NONE, 0);
    Pass(0.61f);
    EXPECT_FLOAT_EQ(FrameGetOpacity(text), 1.0f);
}

}  // namespace
