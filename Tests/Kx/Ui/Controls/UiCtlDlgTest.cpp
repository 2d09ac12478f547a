// The game's dialog frame on the drawing frame system: hit codes of the grips, the close button
// and the caption; the margins by style; the close key by style, by the window's veto and by
// the preference that disables it; the style message; the broadcast after a move or resize.
#include <vector>

#include "Engine/Dialog/DlgMsg.h"
#include "Engine/Event/Evt.h"
#include "Kx/Ui/Controls/UiCtlBtn.h"
#include "Kx/Pref/Pref.h"
#include "Kx/Ui/Controls/UiCtlDlg.h"
#include "Kx/UiMsg/UiMsg.h"
#include "Tests/Engine/Controls/CtlTestEnv.h"
#include "Tests/Kx/Pref/PrefTestEnv.h"

namespace {

std::vector<uintptr_t> s_dlgPlaced;

i32 DlgListenerProc(const FrameMsgHeader& hdr, uintptr_t wparam, uintptr_t lparam) {
    if (hdr.msgId == UI_MSG_DIALOG_PLACED)
        s_dlgPlaced.push_back(wparam);
    return FrameDefProc(hdr, wparam, lparam);
}

class UiCtlDlgTest : public CtlTest::DrawFixture {
protected:
    void SetUp() override {
        DrawFixture::SetUp();
        PrefTest::Reload();
        s_dlgPlaced.clear();
    }
    void TearDown() override {
        DrawFixture::TearDown();
        PrefUnload();
    }
    // A dialog of 300 x 200 at (100, 100) wearing the frame with the style.
    FrameId Dialog(u32 style, const std::string& name = "dlg") {
        const FrameId dlg = Place(name, 100, 100, 300, 200);
        FrameAddClass(dlg, UiCtlDlgProc, style);
        FrameLayoutPass();
        return dlg;
    }
    // The hit code at a point of the dialog from its lower left corner.
    static u32 Hit(FrameId dlg, float x, float y) { return FrameHitTest(dlg, {100 + x, 100 + y}); }
    static void Escape() {
        FrameInputTest::Key(EVENT_KEY_DOWN, 9);
        FrameInputTest::Key(EVENT_KEY_UP, 9);
    }
};

TEST_F(UiCtlDlgTest, HitCodesOfGripsCloseButtonAndCaption) {
    struct Case {
        u32 style;
        float x, y;
        u32 code;
    } cases[] = {
        // The grip: x from w - 28 to w, y from 0 to 24: both resize bits, width, height.
        {0x18, 299, 1, 6},  {0x18, 272, 23, 6}, {0x08, 290, 10, 9}, {0x10, 290, 10, 10},
        {0x18, 271, 10, 1}, {0x18, 290, 25, 1}, {0x41, 290, 10, 1},  // outside it, or not resizable
        // The close button: 16 x 16, its right edge 8 in and its top 2 down with a title bar.
        {0x41, 277, 182, 2}, {0x41, 291, 197, 2}, {0x41, 293, 190, 12}, {0x41, 275, 190, 12},
        // Without a title bar: 10 in and 2 above the top (the part inside the frame answers).
        {0x01, 275, 199, 2}, {0x01, 289, 190, 2}, {0x01, 291, 190, 1},
        // The caption: the top 20 units of a titled dialog.
        {0x40, 150, 181, 12}, {0x40, 150, 199, 12}, {0x40, 150, 179, 1}, {0x00, 150, 190, 1},
        {0x18, 10, 190, 12},
    };
    for (const Case& c : cases) {
        const FrameId dlg = Dialog(c.style);
        EXPECT_EQ(Hit(dlg, c.x, c.y), c.code) << std::hex << c.style << std::dec << " at " << c.x << ", " << c.y;
        FrameDestroy(dlg);
    }
}

TEST_F(UiCtlDlgTest, MarginsByStyle) {
    struct Case {
        u32 style;
        FrameRect border;  // left, bottom, right, top
    } cases[] = {
        {0x00, {14, 16, 14, 10}}, {0x20, {9, 10, 9, 3}},   {0x41, {14, 16, 14, 30}},
        {0x01, {14, 16, 14, 16}}, {0x21, {9, 10, 9, 16}},  {0x59, {14, 16, 14, 30}},
        {0x08, {14, 16, 14, 30}}, {0x30, {9, 10, 9, 23}},
    };
    for (const Case& c : cases) {
        const FrameId dlg = Dialog(c.style);
        EXPECT_EQ(CtlTest::ClientBorderOf(dlg), CtlTest::Sides(c.border)) << std::hex << c.style;
        FrameDestroy(dlg);
    }
}

TEST_F(UiCtlDlgTest, TheCloseKeyClosesOnlyADialogThatAllowsIt) {
    const FrameId noKey = Dialog(0x03, "no key");
    const FrameId noButton = Dialog(0x40, "no button");
    Escape();
    EXPECT_TRUE(FrameIsValid(noKey));
    EXPECT_TRUE(FrameIsValid(noButton));
    const FrameId closes = Dialog(0x41, "closes");
    Escape();
    EXPECT_FALSE(FrameIsValid(closes));
    EXPECT_TRUE(FrameIsValid(noKey));
    // A window that vetoes its close stays open.
    const FrameId vetoes = Dialog(0x01, "vetoes");
    FrameTest::E().handlers[vetoes] = [](const FrameMsgHeader& hdr, uintptr_t wparam, uintptr_t lparam) {
        if (hdr.msgId == FRAME_MSG_CLOSE_QUERY)
            *reinterpret_cast<u32*>(lparam) = 1;
        return FrameDefProc(hdr, wparam, lparam);
    };
    Escape();
    EXPECT_TRUE(FrameIsValid(vetoes));
    FrameTest::E().handlers.erase(vetoes);
}

TEST_F(UiCtlDlgTest, ThePreferenceSwitchesTheCloseKeyOfEveryOpenDialog) {
    const FrameId a = Dialog(0x41, "a"), b = Dialog(0x01, "b");
    PrefSetFlag(PREF_FLAG_WINDOW_DISABLE_CLOSE, 1);
    Escape();
    EXPECT_TRUE(FrameIsValid(a));
    EXPECT_TRUE(FrameIsValid(b));
    // Opened while the preference is on: no close key either.
    const FrameId c = Dialog(0x41, "c");
    Escape();
    EXPECT_TRUE(FrameIsValid(c));
    PrefSetFlag(PREF_FLAG_WINDOW_DISABLE_CLOSE, 0);
    for (u32 i = 0; i < 3; ++i)
        Escape();
    EXPECT_FALSE(FrameIsValid(a));
    EXPECT_FALSE(FrameIsValid(b));
    EXPECT_FALSE(FrameIsValid(c));
}

TEST_F(UiCtlDlgTest, TheSameStyleAgainRedrawsNothing) {
    const FrameId dlg = Dialog(0x41);
    Pass();
    const std::vector<HGrModel> before = CtlTest::LayerModels(dlg, 1);
    ASSERT_FALSE(before.empty());
    FrameSendMessage(dlg, UI_CTL_DLG_MSG_SET_STYLE, 0x41, 0);
    Pass();
    EXPECT_EQ(CtlTest::LayerModels(dlg, 1), before);
    FrameSendMessage(dlg, UI_CTL_DLG_MSG_SET_STYLE, 0x00, 0);  // the title band gives way to the plain frame
    Pass();
    EXPECT_NE(CtlTest::LayerModels(dlg, 1), before);
    EXPECT_EQ(FrameGetClientBorder(dlg).y1, 10);
    FrameDestroy(dlg);
}

TEST_F(UiCtlDlgTest, AMoveOrResizeEndIsBroadcastUnlessQuiet) {
    const FrameId listener = FrameCreate(root, 0, 9, DlgListenerProc, 0, nullptr);
    FrameRegisterBroadcast(listener, UI_MSG_DIALOG_PLACED);
    const FrameId loud = Dialog(0x41), quiet = Dialog(0x45);
    for (const u32 msg : {FRAME_MSG_MOVE_END, FRAME_MSG_SIZE_END}) {
        FrameMsgSend(FrameFromId(loud), msg, 0, 0);
        FrameMsgSend(FrameFromId(quiet), msg, 0, 0);
    }
    EXPECT_EQ(s_dlgPlaced, (std::vector<uintptr_t>{loud, loud}));
    // The beginnings of a move or a resize say nothing.
    FrameMsgSend(FrameFromId(loud), FRAME_MSG_MOVE_BEGIN, 0, 0);
    EXPECT_EQ(s_dlgPlaced.size(), 2u);
}

// A player's hand on the frame system's own mouse input: the caption drags a titled dialog with
// a close button, the end of the drag is broadcast once, and the close square, pressed and
// released where the dialog now stands, closes it.
TEST_F(UiCtlDlgTest, TheCaptionDragsTheDialogAndTheCloseSquareClosesIt) {
    const FrameId listener = FrameCreate(root, 0, 9, DlgListenerProc, 0, nullptr);
    FrameRegisterBroadcast(listener, UI_MSG_DIALOG_PLACED);
    FrameSetInputMode(FRAME_INPUT_MOUSE);
    const FrameId dlg = Dialog(0x41);  // 300 x 200 at (100, 100)
    // On the caption: the top 20 units, away from the close square.
    const float cx = 100 + 100, cy = 100 + 200 - 10;
    FrameInputTest::Mouse(EVENT_MOUSE_DOWN, 0, cx, cy, 1);
    FrameInputTest::Mouse(EVENT_MOUSE_MOVE, EVT_BUTTON_NONE, cx + 40, cy - 30, 1);
    FrameInputTest::Mouse(EVENT_MOUSE_UP, 0, cx + 40, cy - 30, 0);
    FrameLayoutPass();
    const FrameRect moved = FrameGetRect(dlg);
    EXPECT_EQ((std::vector<float>{moved.x0, moved.y0, moved.x1, moved.y1}),
              (std::vector<float>{140, 70, 440, 270}));
    EXPECT_EQ(s_dlgPlaced, (std::vector<uintptr_t>{dlg}));
    // The close square: 16 units, its right edge 8 inside the right edge, its top 2 below the top.
    const float bx = moved.x1 - 8 - 8, by = moved.y1 - 2 - 8;
    FrameInputTest::Mouse(EVENT_MOUSE_DOWN, 0, bx, by, 1);
    FrameInputTest::Mouse(EVENT_MOUSE_UP, 0, bx, by, 0);
    EXPECT_FALSE(FrameIsValid(dlg));
    EXPECT_EQ(s_dlgPlaced.size(), 1u);
}

// The game's message box is the engine's message dialog with the game's buttons (the check box
// among them); its creator adds the dialog frame, once.
TEST_F(UiCtlDlgTest, TheMessageBoxTakesTheGamesButtonsAndOneFrame) {
    DlgMsgCreate create{nullptr};
    const FrameId box = FrameCreate(root, DLG_MSG_STYLE_BTN_A | DLG_MSG_STYLE_BTN_CHECK, 5, UiCtlDlgMsgProc,
                                    reinterpret_cast<uintptr_t>(&create), nullptr);
    FrameAddClass(box, UiCtlDlgProc, 0x01);
    EXPECT_TRUE(FrameHasClass(box, DlgMsgProc));
    u32 buttons = 0;
    for (u32 child = DLG_MSG_CHILD_BTN2; child <= DLG_MSG_CHILD_BTN6; ++child) {
        if (const FrameId b = FrameGetChild(box, child)) {
            EXPECT_TRUE(FrameHasClass(b, UiCtlBtnProc)) << child;
            ++buttons;
        }
    }
    EXPECT_GE(buttons, 2u);
    // The close button's margins, not twice the frame's: the top is 16 without a title bar.
    const FrameRect b = FrameGetClientBorder(box);
    EXPECT_EQ(b.x0, 14);
    EXPECT_EQ(b.y1, 16);
    Escape();
    EXPECT_FALSE(FrameIsValid(box));
}

std::vector<u32> s_netBoxNotes;

i32 NetBoxParentProc(const FrameMsgHeader& hdr, uintptr_t wparam, uintptr_t lparam) {
    // The box's own notifications, not the frame system's about its children.
    if (hdr.msgId == FRAME_MSG_NOTIFY && reinterpret_cast<const NotifyParams*>(wparam)->notifyId >= DLGMSG_NOTIFY_BTN2)
        s_netBoxNotes.push_back(reinterpret_cast<const NotifyParams*>(wparam)->notifyId);
    return FrameDefProc(hdr, wparam, lparam);
}

// The cancellable network box stays hidden while a request may still be answered quickly: 3
// seconds after its creation it shows itself, and its one button (Escape presses it) tells the
// creator 7 and leaves the box to it. A box closed before its time never
// shows.
TEST_F(UiCtlDlgTest, TheNetworkBoxShowsAfterThreeSecondsAndItsButtonGivesUp) {
    s_netBoxNotes.clear();
    const FrameId owner = FrameCreate(root, 0, 7, NetBoxParentProc, 0, nullptr);
    FrameSetRect(owner, {0, 0}, {400, 300});
    const FrameId quick = FrameCreate(owner, 0, 11, DlgNetCancelProc, 0, nullptr);
    ASSERT_TRUE(quick);
    FrameTimersAdvance(2.9f);
    EXPECT_FALSE(FrameIsShown(quick));
    FrameDestroy(quick);
    FrameTimersAdvance(1.0f);

    const FrameId box = FrameCreate(owner, 0, 11, DlgNetCancelProc, 0, nullptr);
    ASSERT_TRUE(box);
    FrameLayoutPass();
    EXPECT_TRUE(FrameHasClass(box, DlgMsgProc));
    EXPECT_TRUE(FrameHasClass(box, UiCtlDlgProc));
    EXPECT_TRUE(FrameGetChild(box, DLG_MSG_CHILD_BTN2));
    EXPECT_FALSE(FrameGetChild(box, DLG_MSG_CHILD_BTN4) || FrameGetChild(box, DLG_MSG_CHILD_BTN5) ||
                 FrameGetChild(box, DLG_MSG_CHILD_BTN6));
    FrameTimersAdvance(2.9f);
    EXPECT_FALSE(FrameIsShown(box));
    FrameTimersAdvance(0.2f);
    EXPECT_TRUE(FrameIsShown(box));
    EXPECT_TRUE(s_netBoxNotes.empty());
    Escape();
    EXPECT_EQ(s_netBoxNotes, std::vector<u32>{DLGMSG_NOTIFY_BTN2});
    EXPECT_TRUE(FrameIsValid(box)) << "the creator closes it";
    FrameDestroy(owner);
}

}  // namespace
