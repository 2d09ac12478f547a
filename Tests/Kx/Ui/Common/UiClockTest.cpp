// The game view's clock by the clock-mode preference: none at 0, the local
// time at 1, the server time in universal form at 2, each change shown at once, and the text kept
// in step by its one-second timer.
#include <gtest/gtest.h>

#include <string>

#include "Base/Rtl/Array.h"
#include "Base/Rtl/Time.h"
#include "Engine/Controls/CtlText.h"
#include "Kx/Const/Programmer/ConstTime.h"
#include "Kx/Mission/Mission.h"
#include "Kx/Pref/Pref.h"
#include "Kx/Ui/Common/UiClock.h"
#include "Tests/Support/UiWindowFixture.h"

namespace UiClockTests {

namespace {

class UiClockTest : public UiWindowFixture {
protected:
    void SetUp() override {
        UiWindowFixture::SetUp();
        PrefLoad();
        m_clock = FrameCreate(Root(), 0, 1, UiClockProc, 0, u"StClock");
    }
    void TearDown() override {
        FrameDestroy(m_clock);
        PrefUnload();
        UiWindowFixture::TearDown();
    }
    FrameId Text() const { return FrameGetChild(m_clock, UI_CLOCK_CHILD_TEXT); }
    std::u16string Coded() const {
        TArray<char16_t> coded;
        FrameSendMessage(Text(), CTLTEXT_MSG_GET_CODED, 0, (uintptr_t)&coded);
        return coded.Count() ? std::u16string(coded.Ptr()) : std::u16string();
    }
    static std::u16string Clock(u64 time, u32 flags) { return ConstTimeFormatClock(time, flags); }

    FrameId m_clock = 0;
};

}  // namespace

TEST_F(UiClockTest, TheModePreferenceChoosesNoneLocalOrServerTime) {
    ASSERT_TRUE(Text());
    const u32 flags = UiClockFlags();
    EXPECT_LE(flags, 7u);
    const struct {
        u32 mode;
        bool shown;
    } rows[] = {{0, false}, {1, true}, {2, true}, {1, true}, {0, false}};
    for (const auto& row : rows) {
        SCOPED_TRACE(row.mode);
        PrefSetValue(PREF_VALUE_CLOCK_MODE, row.mode);
        ASSERT_EQ(PrefGetValue(PREF_VALUE_CLOCK_MODE), row.mode);
        EXPECT_EQ(FrameIsShown(Text()), row.shown);
        if (row.mode == 1) {
            EXPECT_EQ(Coded(), Clock(TimeGetFileTime(), flags));
        } else if (row.mode == 2) {
            EXPECT_EQ(Coded(), Clock(MissionCliGetServerTime(), flags | CONST_CLOCK_UNIVERSAL));
        }
    }
}

TEST_F(UiClockTest, TheTimerRenewsTheText) {
    PrefSetValue(PREF_VALUE_CLOCK_MODE, 1);
    const u32 flags = UiClockFlags();
    const std::u16string before = Coded();
    // An hour later on the context's clock: the text changes at the next timer period only.
    TimeAdvance(3600000);
    EXPECT_EQ(Coded(), before);
    FrameTimersAdvance(1.0f);
    EXPECT_EQ(Coded(), Clock(TimeGetFileTime(), flags));
    EXPECT_NE(Coded(), before);
}

}  // namespace UiClockTests
