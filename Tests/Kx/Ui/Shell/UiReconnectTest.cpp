// The reconnect dialog on a device of the recording back end: its countdown driven by frame
// updates, its buttons' notifications passed to the parent.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Base/Rtl/Prop.h"
#include "Engine/Controls/CtlText.h"
#include "Engine/Frame/FrameInt.h"
#include "Engine/Text/Text.h"
#include "Kx/Ui/Controls/UiCtlBtn.h"
#include "Kx/Ui/Shell/UiModules.h"
#include "Kx/Ui/Shell/UiReconnect.h"
#include "Tests/Support/GrFake.h"
#include "Tests/Support/UiWindowFixture.h"

namespace UiReconnectTests {

namespace {

using Coded = std::u16string;

// Notification ids that reached the dialog's parent, in order of arrival. The list is static and
// outlives each test, so SetUp empties it.
std::vector<u32>& Told() {
    static std::vector<u32> told;
    return told;
}

i32 ParentProc(const FrameMsgHeader& hdr, uintptr_t wparam, uintptr_t lparam) {
    if (hdr.msgId == FRAME_MSG_NOTIFY) {
        const auto* n = reinterpret_cast<const NotifyParams*>(wparam);
        // Lower ids are left out, so the tests can compare the list with just the dialog's own
        // answers.
        if (n->notifyId >= 6)
            Told().push_back(n->notifyId);
    }
    return FrameDefProc(hdr, wparam, lparam);
}

// Builds the expected timer text in coded form, the same form Timer() reads back, so the
// comparison needs no decoded strings.
Coded Clock(const char16_t* minutes, const char16_t* seconds) {
    const char16_t* s = TextEncode(1130, TEXT_PARAM_LITERAL1, minutes, TEXT_PARAM_LITERAL1 + 1, seconds, 0u);
    return Coded(s);
}

class UiReconnectTest : public UiWindowFixture {
protected:
    void SetUp() override {
        Told().clear();
        SetRootProc(ParentProc);
        UiWindowFixture::SetUp();
        m_device = GrFake::DeviceCreate();
        GrDeviceSetDefault(m_device);
        m_parent = Root();
    }
    void TearDown() override {
        // The frames go first, then the cached art, and the device last, so that neither outlives
        // the device.
        FrameDestroy(m_parent);
        FrameFlushArtCache();
        GrFake::DeviceDestroy(m_device);
        UiWindowFixture::TearDown();
    }
    FrameId Create(u32 delayed) {
        // These parameters end with this call, so the dialog has to take what it needs from them
        // while it is being created.
        const UiReconnectParams params{delayed, 47342};
        m_dialog = FrameCreate(m_parent, 32, 9, UiReconnectFrameProc, (uintptr_t)&params, nullptr);
        return m_dialog;
    }
    // Sends the elapsed seconds straight to the dialog, which makes the countdown independent of
    // the real clock.
    void Update(float seconds) { FrameMsgSend(FrameFromId(m_dialog), FRAME_MSG_UPDATE, (uintptr_t)&seconds, 0); }
    Coded Timer() {
        const FrameId timer = FrameGetChild(m_dialog, UI_RECONNECT_TIMER);
        // A frame that is being destroyed can still be found as a child, so it counts as absent
        // too.
        if (!timer || FrameIsDestroying(timer))
            return u"(none)";
        TArray<char16_t> text;
        FrameSendMessage(timer, CTLTEXT_MSG_GET_CODED, 0, (uintptr_t)&text);
        return text.Count() ? Coded(text.Ptr()) : Coded();
    }
    bool YesEnabled() { return FrameIsEnabled(FrameGetChild(m_dialog, UI_RECONNECT_YES)); }

    HGrDevice m_device = nullptr;
    FrameId m_parent = 0, m_dialog = 0;
};

// The timer shows the remaining time rounded up: after 0.5 s, 2.5 s remain and it still reads 03;
// after 1 s it reads 02. At 3 s the timer is removed and Yes becomes available in the same update.
TEST_F(UiReconnectTest, ADelayedDialogCountsThreeSecondsBeforeYes) {
    Create(1);
    EXPECT_EQ(FrameTestStyles(m_dialog, 0x10), 0x10u);
    EXPECT_EQ(Timer(), Clock(u"00", u"03"));
    EXPECT_FALSE(YesEnabled());
    Update(0.5f);
    EXPECT_EQ(Timer(), Clock(u"00", u"03"));
    Update(0.5f);
    EXPECT_EQ(Timer(), Clock(u"00", u"02"));
    Update(1);
    EXPECT_EQ(Timer(), Clock(u"00", u"01"));
    EXPECT_FALSE(YesEnabled());
    Update(1);
    EXPECT_EQ(Timer(), u"(none)");
    EXPECT_TRUE(YesEnabled());
    // The count is over: later updates change nothing.
    Update(1);
    EXPECT_TRUE(YesEnabled());
}

TEST_F(UiReconnectTest, TenSecondsAtOnceEndTheCountAndAnUndelayedDialogHasNone) {
    Create(1);
    // One step far beyond the three seconds must end the count cleanly, not leave a timer running
    // below zero.
    Update(10);
    EXPECT_EQ(Timer(), u"(none)");
    EXPECT_TRUE(YesEnabled());
    // The next dialog takes the same child id under the same parent, so this one has to go first.
    FrameDestroy(m_dialog);
    Create(0);
    EXPECT_EQ(Timer(), u"(none)");
    EXPECT_TRUE(YesEnabled());
}

// The dialog translates its buttons: notification 6 from Yes reaches the parent as 6, and the same
// notification from No as 7. A 7 sent by a button is not passed on, or the list would end with a
// second 7.
TEST_F(UiReconnectTest, YesAndNoTellTheParent6And7) {
    Create(0);
    // Both are the game's buttons.
    EXPECT_TRUE(FrameHasClass(FrameGetChild(m_dialog, UI_RECONNECT_YES), UiCtlBtnProc));
    EXPECT_TRUE(FrameHasClass(FrameGetChild(m_dialog, UI_RECONNECT_NO), UiCtlBtnProc));
    FrameNotifyParent(FrameGetChild(m_dialog, UI_RECONNECT_YES), 6, 0, 0);
    FrameNotifyParent(FrameGetChild(m_dialog, UI_RECONNECT_NO), 6, 0, 0);
    FrameNotifyParent(FrameGetChild(m_dialog, UI_RECONNECT_NO), 7, 0, 0);
    EXPECT_EQ(Told(), (std::vector<u32>{6, 7}));
}

TEST_F(UiReconnectTest, ClockTextsOfLongCounts) {
    // Time left is given as a negative number: 125.5 s rounds up to 126, which is 2 minutes and 6
    // seconds.
    EXPECT_EQ(Coded(UiReconnectClockText(-125.5f)), Clock(u"02", u"06"));
    EXPECT_EQ(Coded(UiReconnectClockText(0)), Clock(u"00", u"00"));
}

}  // namespace

}  // namespace UiReconnectTests
