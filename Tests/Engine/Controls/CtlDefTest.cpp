/*
 * Drives controls and dialogs through a live frame tree: each test builds frames under the root,
 * and most then send synthetic keys or clicks, or set the focus or enabled state directly. The
 * results are read back from the frame system, mainly as the focused frame or the enabled state.
 * Siblings are created in the order Tab is expected to visit them, so reordering the creation
 * calls changes what a test means.
 */
#include "Engine/Controls/CtlDef.h"
#include "Engine/Frame/FrDraw.h"
#include "Tests/Engine/Frame/FrameInputEnv.h"

namespace CtlDefTests {

using namespace FrameInputTest;

namespace {

class CtlDefTest : public InputFixture {
protected:
    FrameId Dialog(FrameId parent = 0) {
        FrameId d = FrameCreate(parent ? parent : root, 0, 0, CtlDefDlgProc, 0, nullptr);
        FrameSetRect(d, {0, 0}, {400, 300});
        return d;
    }
    // Sets no rectangle, so a test that clicks must place the control and run a layout pass first.
    // Style 0 gives a control that Tab passes over.
    FrameId Control(FrameId parent, u32 style = FRAME_STYLE_TAB_STOP) {
        return FrameCreate(parent, style, 0, CtlDefProc, 0, nullptr);
    }
    // The last mouse argument is the mask of held buttons: button 2 is pressed with 1 << 2 = 4 and
    // released with 0.
    void Click(u32 button, float x, float y) {
        FrameSetInputMode(FRAME_INPUT_MOUSE);
        Mouse(EVENT_MOUSE_MOVE, EVT_BUTTON_NONE, x, y, 0);
        Mouse(EVENT_MOUSE_DOWN, button, x, y, 1u << button);
        Mouse(EVENT_MOUSE_UP, button, x, y, 0);
    }
    void Tab(u32 modifiers = 0) {
        Key(EVENT_KEY_DOWN, KEY_TAB, 0, modifiers);
        Key(EVENT_KEY_UP, KEY_TAB, 0, modifiers);
    }
};

TEST_F(CtlDefTest, TabAndShiftTabWrapInsideTheDialog) {
    FrameId d = Dialog();
    FrameId a = Control(d), b = Control(d), c = Control(d);
    struct Step {
        FrameId from;
        u32 modifiers;
        FrameId to;
        const char* what;
    };
    // Each row sets its own starting focus, so no row depends on where the one before it ended.
    const Step steps[] = {
        {a, 0, b, "tab"},
        {c, 0, a, "tab in the last wraps to the first"},
        {a, MODIFIER_SHIFT, c, "shift+tab in the first wraps to the last"},
        {b, MODIFIER_SHIFT, a, "shift+tab"},
        {a, MODIFIER_CTRL, a, "ctrl+tab is not handled"},
        {a, MODIFIER_SHIFT | MODIFIER_CTRL, a, "nor ctrl+shift+tab"},
    };
    for (const Step& s : steps) {
        FrameSetFocus(s.from);
        Tab(s.modifiers);
        EXPECT_EQ(FrameGetFocus(), s.to) << s.what;
    }
}

TEST_F(CtlDefTest, TabSkipsWhatCannotTakeTheFocus) {
    FrameId d = Dialog();
    FrameId a = Control(d);
    FrameId disabled = Control(d);
    FrameId hidden = Control(d);
    Control(d, 0);  // no tab stop
    FrameId plain = FrameCreate(d, FRAME_STYLE_TAB_STOP, 0, FrameTest::Proc, 0, nullptr);  // not a control
    FrameId box = Control(d, 0);
    FrameId inner = Control(box);  // children come before their container
    FrameEnable(disabled, false);
    FrameShow(hidden, false);
    (void)plain;
    FrameSetFocus(a);
    // From a, every later sibling is passed over, and box is entered only for its child. With a
    // and inner the only stops, the next Tab wraps to a and Shift+Tab wraps back.
    Tab();
    EXPECT_EQ(FrameGetFocus(), inner);
    Tab();
    EXPECT_EQ(FrameGetFocus(), a);
    Tab(MODIFIER_SHIFT);
    EXPECT_EQ(FrameGetFocus(), inner);
}

TEST_F(CtlDefTest, TabOutsideADialogMovesNothing) {
    // The parent runs a plain frame procedure instead of CtlDefDlgProc, so b is a valid tab stop
    // but no dialog leads to it.
    FrameId panel = FrameCreate(root, 0, 0, FrameTest::Proc, 0, nullptr);
    FrameId a = Control(panel), b = Control(panel);
    (void)b;
    FrameSetFocus(a);
    Tab();
    EXPECT_EQ(FrameGetFocus(), a);
}

TEST_F(CtlDefTest, AFocusedDialogHandsTheFocusOnOrKeepsNone) {
    FrameId d = Dialog();
    FrameId off = Control(d, 0);
    FrameId a = Control(d);
    (void)off;
    FrameSetFocus(d);
    EXPECT_EQ(FrameGetFocus(), a);
    FrameId empty = Dialog();
    Control(empty, 0);
    // The focus is still on a in the first dialog here, so a result of 0 also shows that it was
    // taken from there.
    FrameSetFocus(empty);
    EXPECT_EQ(FrameGetFocus(), 0u) << "a dialog never keeps the focus itself";
}

TEST_F(CtlDefTest, DisablingADialogSparesItsPopups) {
    FrameId d = Dialog();
    FrameId a = Control(d);
    FrameId popup = FrameCreate(d, FRAME_STYLE_POPUP, 0, FrameTest::Proc, 0, nullptr);
    FrameId inPopup = Control(popup);
    // A grandchild of the dialog, to show that disabling reaches below the direct children.
    FrameId nested = Control(a);
    FrameEnable(d, false);
    EXPECT_FALSE(FrameIsEnabled(a));
    EXPECT_FALSE(FrameIsEnabled(nested));
    EXPECT_TRUE(FrameIsEnabled(popup));
    EXPECT_TRUE(FrameIsEnabled(inPopup));
    FrameEnable(d, true);
    EXPECT_TRUE(FrameIsEnabled(a));
    EXPECT_TRUE(FrameIsEnabled(nested));
}

TEST_F(CtlDefTest, OnlyALeftClickFocusesATabStop) {
    FrameId edit = Control(root);
    FrameSetRect(edit, {100, 100}, {100, 30});
    FrameId label = Control(root, 0);
    FrameSetRect(label, {300, 100}, {100, 30});
    FrameLayoutPass();
    FrameSetMouseFlags(edit, MOUSE_FLAG_RIGHT, 0);
    // The clicks that must not focus come first, while the focus is still 0; after the left click
    // on edit they would prove nothing.
    Click(2, 150, 115);
    EXPECT_EQ(FrameGetFocus(), 0u) << "right button";
    Click(0, 350, 115);
    EXPECT_EQ(FrameGetFocus(), 0u) << "no tab stop";
    Click(0, 150, 115);
    EXPECT_EQ(FrameGetFocus(), edit);
    FrameSetFocus(0);
}

TEST_F(CtlDefTest, AClickedDialogFocusesItsFirstControl) {
    FrameId d = Dialog();
    FrameId a = Control(d);
    FrameSetRect(a, {10, 10}, {50, 20});  // a frame never placed is clipped: hidden
    FrameLayoutPass();
    // Inside the 400 x 300 dialog but clear of a, which spans 10..60 by 10..30, so the dialog
    // itself takes the click.
    Click(0, 300, 250);
    EXPECT_EQ(FrameGetFocus(), a);
    FrameSetFocus(0);
}

TEST_F(CtlDefTest, AControlStandsOnThePaintClass) {
    FrameId c = Control(root);
    EXPECT_TRUE(FrameHasClass(c, FramePaintProc));
    EXPECT_TRUE(CtlIsControl(c));
    EXPECT_FALSE(CtlIsDialog(c));
}

}  // namespace

}  // namespace CtlDefTests
