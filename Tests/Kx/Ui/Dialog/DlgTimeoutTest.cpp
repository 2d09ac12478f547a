// The time-out dialog on the frame system's timers: the count-down line it shows at each step,
// a late timer taking off the whole seconds that passed, and the refusal it answers when the count
// reaches zero, after showing 0.
#include <string>
#include <vector>

#include "Engine/Dialog/DlgMsg.h"
#include "Engine/Text/Text.h"
#include "Kx/Ui/Dialog/DlgTimeout.h"
#include "Tests/Engine/Controls/CtlTestEnv.h"

namespace {

constexpr u32 TEXT_MESSAGE = 1373;

// What the owner hears and the lines the dialog shows, in order.
std::vector<std::u16string> s_events;

std::u16string Line(u32 left) {
    return TextEncode(DLG_TIMEOUT_TEXT, TEXT_PARAM_SEGMENT1, TextEncodeId(TEXT_MESSAGE), TEXT_PARAM_NUM1, left, 0u);
}

i32 OwnerProc(const FrameMsgHeader& hdr, uintptr_t wparam, uintptr_t lparam) {
    if (hdr.msgId == FRAME_MSG_NOTIFY) {
        const auto& n = *reinterpret_cast<const NotifyParams*>(wparam);
        if (n.notifyId >= FRAME_NOTIFY_EX)  // the buttons' answers, not the frame's own notices
            s_events.push_back(u"notify " + std::u16string(1, (char16_t)('0' + n.notifyId)));
    }
    return FrameDefProc(hdr, wparam, lparam);
}

// Stacked on the dialog: records each message line it is given.
i32 LineRecorderProc(const FrameMsgHeader& hdr, uintptr_t wparam, uintptr_t lparam) {
    if (hdr.msgId == DLG_MSG_MSG_SET_TEXT && wparam)
        s_events.emplace_back(reinterpret_cast<const char16_t*>(wparam));
    return FrameDefProc(hdr, wparam, lparam);
}

class DlgTimeoutTest : public CtlTest::DrawFixture {
protected:
    void SetUp() override {
        DrawFixture::SetUp();
        s_events.clear();
        m_owner = FrameCreate(root, 0, 7, OwnerProc, 0, nullptr);
        FrameSetRect(m_owner, {0, 0}, {600, 400});
    }
    FrameId Open(u32 seconds) {
        const DlgMsgCreate create{TextEncodeId(TEXT_MESSAGE)};
        const FrameId box = FrameCreate(m_owner, 0, 8, DlgTimeoutProc, (uintptr_t)&create, nullptr);
        FrameAddClass(box, LineRecorderProc, 0);
        FrameLayoutPass();
        s_events.clear();
        DlgTimeoutStart(box, seconds);
        return box;
    }
    FrameId m_owner = 0;
};

// 15 at once, then one less each second; a timer 2.4 s late takes two off at once; the last line
// is 0, then the refusal (9) and the dialog is gone.
TEST_F(DlgTimeoutTest, CountsDownShowsZeroThenRefuses) {
    const FrameId box = Open(15);
    ASSERT_TRUE(box);
    EXPECT_TRUE(FrameGetChild(box, DLG_MSG_CHILD_BTN4) && FrameGetChild(box, DLG_MSG_CHILD_BTN6));
    FrameTimersAdvance(0);
    EXPECT_EQ(s_events, std::vector<std::u16string>{Line(15)});
    FrameTimersAdvance(1.0f);
    FrameTimersAdvance(2.4f);
    EXPECT_EQ(s_events, (std::vector<std::u16string>{Line(15), Line(14), Line(12)}));
    for (u32 i = 0; i < 11; ++i)
        FrameTimersAdvance(1.0f);
    EXPECT_EQ(s_events.size(), 14u);
    EXPECT_EQ(s_events.back(), Line(1));
    EXPECT_TRUE(FrameIsValid(box));
    FrameTimersAdvance(1.0f);
    ASSERT_GE(s_events.size(), 2u);
    EXPECT_EQ(s_events[s_events.size() - 2], Line(0));
    EXPECT_EQ(s_events.back(), u"notify 9");
    EXPECT_FALSE(FrameIsValid(box));
}

// A timer later than all the seconds left never counts below 0.
TEST_F(DlgTimeoutTest, ALateTimerStopsAtZero) {
    const FrameId box = Open(2);
    FrameTimersAdvance(0);
    FrameTimersAdvance(5.0f);
    EXPECT_EQ(s_events, (std::vector<std::u16string>{Line(2), Line(0), u"notify 9"}));
    EXPECT_FALSE(FrameIsValid(box));
}

}  // namespace
