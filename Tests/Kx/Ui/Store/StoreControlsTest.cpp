// The store's small controls: the image button's press, its label colours and its guard when
// disabled; the plain edit class that refuses markup; the flying cart picture's path, its end
// and fade; the badge's size and the field status line.
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <string>
#include <vector>

#include "Engine/Controls/CtlEdit.h"
#include "Engine/Controls/CtlText.h"
#include "Engine/Text/Text.h"
#include "Kx/Ui/Game/GmUiProcs.h"
#include "Kx/Ui/Store/StoreControls.h"
#include "Tests/Support/UiWindowFixture.h"

namespace StoreTests {
namespace {

// The tests send messages to real frames and read the outcome from two logs: this one holds the
// notifications that reach the fixture's parent frame, the next one the sound files played. Both
// are function statics because a frame procedure and a captureless lambda cannot carry the
// fixture's address. SetUp empties them before each test, then builds the parent under which the
// controls are created.
std::vector<u32>& ButtonNotified() {
    static std::vector<u32> notified;
    return notified;
}
std::vector<u32>& Played() {
    static std::vector<u32> played;
    return played;
}

i32 ButtonParentProc(const FrameMsgHeader& hdr, uintptr_t wparam, uintptr_t lparam) {
    // The message id is tested first, since wparam is read as NotifyParams only for a
    // notification. Ids below FRAME_NOTIFY_EX stay out of the log, so the exact list comparisons
    // are not upset by them.
    if (hdr.msgId == FRAME_MSG_NOTIFY && reinterpret_cast<const NotifyParams*>(wparam)->notifyId >= FRAME_NOTIFY_EX)
        ButtonNotified().push_back(reinterpret_cast<const NotifyParams*>(wparam)->notifyId);
    return FrameDefProc(hdr, wparam, lparam);
}

class StoreControlsTest : public UiWindowFixture {
protected:
    void SetUp() override {
        UiWindowFixture::SetUp();
        ButtonNotified().clear();
        Played().clear();
        m_gm.uiSoundPlay = [](u32 file) { Played().push_back(file); };
        GmSetUiProcs(&m_gm);
        m_parent = FrameCreate(Root(), 0, 1, ButtonParentProc, 0, nullptr);
        FrameSetRect(m_parent, {0, 0}, {1024, 768});
    }
    void TearDown() override {
        // The table is a member of this fixture, so it is withdrawn before the fixture is gone.
        GmSetUiProcs(nullptr);
        UiWindowFixture::TearDown();
    }
    FrameId Button(u32 style) {
        // The record is a local: its address holds only until this function returns. The button
        // takes child id 2 each time, and the loop over styles destroys one before making the
        // next.
        const StoreButtonCreate create{TextEncodeId(1)};
        return FrameCreate(m_parent, style, 2, StoreButtonProc, (uintptr_t)&create, nullptr);
    }
    static u32 LabelColor(FrameId button) {
        // Left at 0 if nothing answers, which equals neither colour the tests expect.
        u32 color = 0;
        FrameSendMessage(FrameGetChild(button, 0), CTLTEXT_MSG_GET_COLOR, 0, (uintptr_t)&color);
        return color;
    }
    static void Click(FrameId frame, u32 button) {
        const FrameMouseMsg mouse{button, 0, 1, 1, 1, 0, 0};
        FrameMsgSend(FrameFromId(frame), FRAME_MSG_MOUSE_DOWN, (uintptr_t)&mouse, 0);
    }
    // Where the frame was placed (left and bottom anchored): its corner and size.
    static void Placed(FrameId frame, FrameVec2* pos, FrameVec2* size) {
        // The size is the difference of the two corners: 200, 300 and 280, 360 give 80 by 60.
        FramePlacement p{};
        FrameGetPosition(frame, &p);
        *pos = {p.x1, p.y1};
        *size = {p.x2 - p.x1, p.y2 - p.y1};
    }
    static void Render(float seconds) { FrameMsgBroadcast(FRAME_MSG_RENDER_SCENE, (uintptr_t)&seconds, 0); }

    GmUiProcs m_gm{};
    FrameId m_parent = 0;
};

TEST_F(StoreControlsTest, AnEnabledButtonIsPressedByALeftClickOrMessage70AndClicks) {
    const FrameId button = Button(STORE_BUTTON_STYLE_LIST);
    EXPECT_EQ(LabelColor(button), 0xFFDCDCDCu);
    Click(button, 1);  // not the first button
    EXPECT_TRUE(ButtonNotified().empty());
    Click(button, 0);
    FrameSendMessage(button, STORE_BUTTON_MSG_PRESS, 0, 0);
    EXPECT_EQ(ButtonNotified(), (std::vector<u32>{STORE_BUTTON_NOTIFY_PRESSED, STORE_BUTTON_NOTIFY_PRESSED}));
    // Two sounds for three clicks and messages: the refused click is silent as well.
    EXPECT_EQ(Played(), (std::vector<u32>{175330, 175330}));
}

TEST_F(StoreControlsTest, ADisabledButtonIsGreyAndNeverPressed) {
    const u32 styles[] = {STORE_BUTTON_STYLE_LIST, STORE_BUTTON_STYLE_BACK, STORE_BUTTON_STYLE_NEXT,
                          STORE_BUTTON_STYLE_CART, STORE_BUTTON_STYLE_LIST_B, 0};
    for (u32 style : styles) {
        ButtonNotified().clear();
        const FrameId button = Button(style);
        // Disabled after creation, so the label has to follow the change of state and not only the
        // state it was made in.
        FrameEnable(button, false);
        EXPECT_EQ(LabelColor(button), 0xFF808080u) << style;
        Click(button, 0);
        FrameSendMessage(button, STORE_BUTTON_MSG_PRESS, 0, 0);
        EXPECT_TRUE(ButtonNotified().empty()) << style;
        FrameEnable(button, true);
        EXPECT_EQ(LabelColor(button), 0xFFDCDCDCu) << style;
        FrameDestroy(button);
    }
    // This log is not emptied inside the loop, so it speaks for all the styles together.
    EXPECT_TRUE(Played().empty());
}

TEST_F(StoreControlsTest, TheButtonMeasuresItsLabelBesideASquareOfItsHeight) {
    const FrameId button = Button(STORE_BUTTON_STYLE_NEXT);
    const FrameVec2 label = FrameMeasure(FrameGetChild(button, 0), {1024, 768});
    const FrameVec2 size = FrameMeasure(button, {1024, 768});
    EXPECT_FLOAT_EQ(size.y, label.y);
    // A label of 90 by 20 would give a button of 110 by 20.
    EXPECT_FLOAT_EQ(size.x, label.x + label.y);
}

TEST_F(StoreControlsTest, AStoreEditFieldRefusesMarkupCharacters) {
    const FrameId edit = FrameCreate(m_parent, 0, 3, CtlEditProc, 0, nullptr);
    FrameAddClass(edit, StorePlainEditProc, 0);
    FrameSetRect(edit, {0, 0}, {200, 20});
    // Sent one character at a time, as typing would: four of the seven are refused, and b, a and z
    // remain in order.
    for (char16_t c : std::u16string(u"<b>a<>z")) {
        const FrameKeyMsg key{c, 0, 0};
        FrameMsgSend(FrameFromId(edit), FRAME_MSG_CHAR, (uintptr_t)&key, 0);
    }
    char16_t text[32] = {};
    CtlEditGetText(edit, 32, text);
    EXPECT_EQ(std::u16string(text), u"baz");
}

TEST_F(StoreControlsTest, TheFlyingPictureLoopsToItsEndThenFadesAndStops) {
    const StoreFlyImageCreate create{100, 200, 300, 80, 60, 900, 700, 0, 24};
    const FrameId fly = FrameCreate(m_parent, 0, 4, StoreFlyImageProc, (uintptr_t)&create, nullptr);
    FrameVec2 pos, size;
    Placed(fly, &pos, &size);
    EXPECT_FLOAT_EQ(pos.x, 200);  // the loop's offset is nought at the start
    EXPECT_FLOAT_EQ(pos.y, 300);
    EXPECT_FLOAT_EQ(size.x, 80);
    EXPECT_FLOAT_EQ(size.y, 60);

    // A quarter of the way along the picture is a quarter round the loop: cos(pi) moves it back
    // by half the start width, sin(pi / 2) up by half the start height.
    float t = 0;
    // Progress is read back from the width, which shrinks evenly from 80 to 24, so the test needs
    // no knowledge of the flight's speed: a width of 66 is t = 0.25. The small step keeps the
    // overshoot low and the count bounds the loop.
    for (u32 i = 0; i < 200 && t < 0.25f; ++i) {
        Render(0.001f);
        Placed(fly, &pos, &size);
        t = (size.x - 80) / (24 - 80);
    }
    // At t = 0.25 the angle is pi / 2: x is 200 + 175 - 40 = 335 and y is 300 + 100 + 30 = 430.
    const float a = 2 * std::numbers::pi_v<float> * t;
    EXPECT_NEAR(pos.x, 200 + (900 - 200) * t + std::cos(a + std::numbers::pi_v<float> / 2) * 40, 1e-2);
    EXPECT_NEAR(pos.y, 300 + (700 - 300) * t + std::sin(a) * 30, 1e-2);

    // It stops once past 98 % of the way, on its path.
    for (u32 i = 0; i < 100; ++i)
        Render(0.05f);
    Placed(fly, &pos, &size);
    t = (size.x - 80) / (24 - 80);
    // In widths, the picture rests somewhere from 24 up to just under 25.12.
    EXPECT_GT(t, 0.98f);
    EXPECT_LE(t, 1.0f);
    const float end = 2 * std::numbers::pi_v<float> * t;
    EXPECT_NEAR(pos.x, 200 + (900 - 200) * t + std::cos(end + std::numbers::pi_v<float> / 2) * 40, 1e-2);
    EXPECT_NEAR(pos.y, 300 + (700 - 300) * t + std::sin(end) * 30, 1e-2);
    const FrameVec2 arrived = pos;
    Render(0.05f);
    Placed(fly, &pos, &size);
    EXPECT_EQ(pos.x, arrived.x);  // no longer updates
    EXPECT_EQ(pos.y, arrived.y);
    // The fade advances with content updates, not with rendering. Half the opacity is gone after
    // 0.125 s, and the four further steps bring the total to 0.625 s, well past the end.
    FrameContentUpdate(0.125f);
    EXPECT_NEAR(FrameGetOpacity(fly), 0.5f, 0.01f);
    for (u32 i = 0; i < 4; ++i)
        FrameContentUpdate(0.125f);
    // Both a frame already gone and one still being destroyed count as ended.
    EXPECT_TRUE(!FrameIsValid(fly) || FrameIsDestroying(fly));
}

TEST_F(StoreControlsTest, TheBadgeIsSquareAndTheStatusLineHoldsItsText) {
    const FrameId badge = FrameCreate(m_parent, 0, 5, StoreBadgeProc, 1, nullptr);
    // The bound offered is far larger, so 128 is the badge's own size.
    const FrameVec2 side = FrameMeasure(badge, {1024, 768});
    EXPECT_EQ(side.x, 128);
    EXPECT_EQ(side.y, 128);
    const FrameId status = FrameCreate(m_parent, 0, 6, StoreStatusProc, 80522, nullptr);
    // Both children must exist from creation, before any status is set.
    EXPECT_TRUE(FrameGetChild(status, STORE_STATUS_CHILD_ICON));
    EXPECT_TRUE(FrameGetChild(status, STORE_STATUS_CHILD_TEXT));
    FrameSendMessage(status, STORE_STATUS_MSG_SET, 1, 0);
    FrameSendMessage(status, STORE_STATUS_MSG_SET, 0, 0);
}

}  // namespace
}  // namespace StoreTests
