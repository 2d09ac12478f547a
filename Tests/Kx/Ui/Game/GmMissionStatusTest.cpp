// The mission status on the real frame system and the test's timers, with the party and mission
// clients faked: a countdown's last 30 seconds, the clock's switch to hours, the score box
// giving way to the lines, a third line, a countdown from nothing, and the lines' buttons.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Engine/Controls/CtlBtn.h"
#include "Engine/Controls/CtlText.h"
#include "Engine/Frame/FrameInt.h"
#include "Engine/Frame/FrameWords.h"
#include "Engine/Text/Text.h"
#include "Kx/Ui/Common/UiPlacement.h"
#include "Kx/Ui/Game/GmHud.h"
#include "Kx/Ui/Game/GmUiProcs.h"
#include "Kx/UiMsg/UiMsg.h"
#include "Tests/Support/GmFakeWorld.h"
#include "Tests/Support/UiWindowFixture.h"

namespace GmMissionStatusTestNs {

using TestSupport::GmFakeWorld;

constexpr u32 CLOCK = 3;
u32 s_clockMs = 0, s_a2 = 0;
std::vector<std::string> s_heard;

// A score box wider than tall.
i32 ScoreBoxProc(const FrameMsgHeader& hdr, uintptr_t wparam, uintptr_t lparam) {
    if (hdr.msgId == FRAME_MSG_MEASURE) {
        auto* m = reinterpret_cast<FrameMsgMeasure*>(wparam);
        m->answer[0] = 120;
        m->answer[1] = 40;
        return 0;
    }
    return FrameDefProc(hdr, wparam, lparam);
}

i32 ListeningRootProc(const FrameMsgHeader& hdr, uintptr_t wparam, uintptr_t lparam) {
    if (hdr.msgId == UI_MSG_STATUS_LINE_ACCEPT || hdr.msgId == UI_MSG_STATUS_LINE_CHOICE)
        s_heard.push_back(std::string(hdr.msgId == UI_MSG_STATUS_LINE_ACCEPT ? "accept " : "choice ") +
                          std::to_string(((const uintptr_t*)wparam)[0]));
    return FrameDefProc(hdr, wparam, lparam);
}

class GmMissionStatusTest : public UiWindowFixture {
protected:
    void SetUp() override {
        SetRootProc(ListeningRootProc);
        UiWindowFixture::SetUp();
        FrameSetUiSize(1024, 768);
        FrameLayoutPass();
        FrameRegisterBroadcast(Root(), UI_MSG_STATUS_LINE_ACCEPT);
        FrameRegisterBroadcast(Root(), UI_MSG_STATUS_LINE_CHOICE);
        procs.missionGetClock = [](u32* ms) {
            *ms = s_clockMs;
            return 1u;
        };
        procs.partySendA2 = [] { ++s_a2; };
        procs.hudScoreBoxProc = ScoreBoxProc;
        GmSetUiProcs(&procs);
        s_clockMs = s_a2 = 0;
        s_heard.clear();
    }
    void TearDown() override {
        DestroyRoot();
        GmSetUiProcs(nullptr);
        UiWindowFixture::TearDown();
    }
    FrameId Line(const GmStatusLineMsg& msg) {
        const FrameId line = FrameCreate(Root(), 0x300, 1, GmStatusLineProc, 0, nullptr);
        FrameSendMessage(line, GM_STATUS_LINE_MSG_SET, (uintptr_t)&msg, 0);
        FrameSetRect(line, {100, 100}, {600, 40});
        FrameLayoutPass();
        return line;
    }
    static void Advance(float seconds) {
        for (float t = 0; t < seconds - 1e-4f; t += 0.25f)
            FrameTimersAdvance(0.25f);
    }
    static std::u16string Coded(FrameId text) {
        TArray<char16_t> coded;
        FrameSendMessage(text, CTLTEXT_MSG_GET_CODED, 0, (uintptr_t)&coded);
        return coded.Count() ? std::u16string(&coded[0]) : std::u16string();
    }
    static std::u16string Time(const char16_t* h, const char16_t* m, const char16_t* s) {
        constexpr u32 LIT = TEXT_PARAM_LITERAL1;
        return h ? TextEncode(31895, LIT, h, LIT + 1, m, LIT + 2, s, 0u) : TextEncode(31896, LIT + 1, m, LIT + 2, s, 0u);
    }

    GmUiProcs procs{};
    GmFakeWorld world;
};

// A 45 s countdown with button 0 leaves the button alone until 30 s show; then the buttons are
// rebuilt (the first one flashing); the clock reads minutes and seconds down to 0.
u32 s_buttonsGone = 0;
i32 WatchedButton(const FrameMsgHeader& hdr, uintptr_t wparam, uintptr_t lparam) {
    if (hdr.msgId == FRAME_MSG_DESTROY)
        ++s_buttonsGone;
    return FrameDefProc(hdr, wparam, lparam);
}
TEST_F(GmMissionStatusTest, ACountdownFlashesItsButtonInTheLastThirtySeconds) {
    s_buttonsGone = 0;
    const FrameId line = Line({45, 0, GM_STATUS_LINE_BUTTON0 | GM_STATUS_LINE_TIP_BOX, TextEncodeId(500),
                               GM_STATUS_TIMER_DOWN, 9});
    ASSERT_TRUE(FrameGetChild(line, 0));
    FrameAddClass(FrameGetChild(line, 0), WatchedButton, 0);
    EXPECT_EQ(Coded(FrameGetChild(line, CLOCK)), Time(nullptr, u"00", u"45"));
    Advance(14.5f);
    EXPECT_EQ(s_buttonsGone, 0u);
    EXPECT_EQ(Coded(FrameGetChild(line, CLOCK)), Time(nullptr, u"00", u"31"));
    Advance(0.5f);
    EXPECT_EQ(Coded(FrameGetChild(line, CLOCK)), Time(nullptr, u"00", u"30"));
    EXPECT_EQ(s_buttonsGone, 1u);
    ASSERT_TRUE(FrameGetChild(line, 0));
    FrameAddClass(FrameGetChild(line, 0), WatchedButton, 0);
    Advance(40);
    EXPECT_EQ(s_buttonsGone, 1u);
    EXPECT_EQ(Coded(FrameGetChild(line, CLOCK)), Time(nullptr, u"00", u"00"));
    FrameSendMessage(FrameGetChild(line, 0), CTL_BTN_MSG_CLICK, 0, 0);
    EXPECT_EQ(s_heard, (std::vector<std::string>{"accept 9"}));
}

// The mission clock's line reads minutes and seconds below an hour and hours from 3,600 s.
TEST_F(GmMissionStatusTest, TheClockSwitchesToHoursAtAnHour) {
    s_clockMs = 3599000;
    const FrameId line = Line({0, 0, 0, nullptr, GM_STATUS_TIMER_GAME, 0});
    EXPECT_EQ(Coded(FrameGetChild(line, CLOCK)), Time(nullptr, u"59", u"59"));
    s_clockMs = 3600000;
    Advance(0.25f);
    EXPECT_EQ(Coded(FrameGetChild(line, CLOCK)), Time(u"01", u"00", u"00"));
    EXPECT_FALSE(FrameGetChild(line, 4));
}

// Records the clock cannot run show no clock: a countdown from 0 s, seconds without a timer
// type, a type past the four.
TEST_F(GmMissionStatusTest, ACountdownFromNothingShowsNoClock) {
    const GmStatusLineMsg cases[] = {
        {0, 0, GM_STATUS_LINE_TIP_BOX, TextEncodeId(500), GM_STATUS_TIMER_DOWN, 0},
        {30, 0, 0, TextEncodeId(500), GM_STATUS_TIMER_NONE, 0},
        {30, 0, 0, TextEncodeId(500), 4, 0},
    };
    for (const GmStatusLineMsg& msg : cases) {
        const FrameId line = Line(msg);
        EXPECT_FALSE(FrameGetChild(line, CLOCK));
        EXPECT_TRUE(FrameGetChild(line, 4));
        FrameDestroy(line);
    }
}

// The score box is hidden while the party's or the tournament's line shows and returns when the
// last of them goes; a third line replaces the older of those two rather than stopping.
TEST_F(GmMissionStatusTest, TheScoreBoxGivesWayToTheLines) {
    const FrameId queue = FrameCreate(Root(), 0, 85, UiFrameQueueProc, (uintptr_t) "\0\0\0\0", nullptr);
    const FrameId status = UiPlacementContainerAdd(queue, 0, 0, GmMissionStatusProc, 0);
    FrameSetRect(queue, {300, 600}, {400, 150});
    FrameLayoutPass();
    const FrameId score = FrameGetChild(status, 0);
    auto lines = [status] {
        std::string shown;
        for (u32 id = 1; id <= 3; ++id)
            shown += FrameGetChild(status, id) ? std::to_string(id) : "";
        return shown + (FrameIsShown(FrameGetChild(status, 0)) ? "+score" : "");
    };
    EXPECT_EQ(lines(), "+score");
    FrameBroadcastWords(UI_MSG_PARTY_NOTICE, {(uintptr_t)TextEncodeId(501), 1, 20});
    EXPECT_EQ(lines(), "1");
    FrameBroadcastWords(UI_MSG_CLOCK_CHANGED, {0, 0, (uintptr_t)TextEncodeId(502)});
    EXPECT_EQ(lines(), "13");
    FrameBroadcastWords(UI_MSG_TOURNAMENT_NOTICE, {77, 2, (uintptr_t)TextEncodeId(503)});
    EXPECT_EQ(lines(), "23");
    FrameBroadcastWords(UI_MSG_TOURNAMENT_NOTICE, {0, 0, 0});
    EXPECT_EQ(lines(), "3+score");
    FrameBroadcastWords(UI_MSG_CLOCK_STOPPED, {});
    EXPECT_EQ(lines(), "+score");
    EXPECT_EQ(FrameGetChild(status, 0), score);

    // The party's notice with its button: the button asks for the party's request 0xa2 once.
    FrameBroadcastWords(UI_MSG_PARTY_NOTICE, {(uintptr_t)TextEncodeId(501), 1, 0});
    const FrameId button = FrameGetChild(FrameGetChild(status, 1), 1);
    ASSERT_TRUE(button);
    FrameSendMessage(button, CTL_BTN_MSG_CLICK, 0, 0);
    EXPECT_EQ(s_a2, 1u);
    EXPECT_FALSE(FrameIsEnabled(button));
}

}  // namespace GmMissionStatusTestNs
