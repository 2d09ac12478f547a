// The seconds counter: a change of the whole second told once, floors below zero, and the text's
// two-digit minutes and seconds of the count without its sign.
#include <gtest/gtest.h>

#include <string>

#include "Engine/Text/Text.h"
#include "Kx/Ui/Common/UiSeconds.h"
#include "Tests/Support/UiWindowFixture.h"

namespace UiSecondsTests {

class UiSeconds : public UiWindowFixture {};

TEST_F(UiSeconds, AddTellsWhenTheWholeSecondChanges) {
    UiSecondsCounter c;
    const struct {
        float dt;
        bool changed;
        i32 whole;
    } steps[] = {{0.4f, false, 0}, {0.5f, false, 0}, {0.2f, true, 1}, {-0.05f, false, 1},
                 {-1.2f, true, -1}, {0.0f, false, -1}, {2.0f, true, 1}};
    for (const auto& s : steps) {
        SCOPED_TRACE(c.Seconds());
        EXPECT_EQ(c.Add(s.dt), s.changed);
        EXPECT_EQ(c.Whole(), s.whole);
    }
    c.Set(-3);
    EXPECT_EQ(c.Whole(), -3);
}

TEST_F(UiSeconds, TheTextIsMinutesAndSecondsOfTheCountsSize) {
    const struct {
        i32 seconds;
        const char16_t* minutes;
        const char16_t* rest;
    } rows[] = {{0, u"00", u"00"}, {59, u"00", u"59"}, {125, u"02", u"05"}, {-61, u"01", u"01"},
                {6000, u"100", u"00"}};
    for (const auto& row : rows) {
        SCOPED_TRACE(row.seconds);
        UiSecondsCounter c;
        c.Set(row.seconds);
        const std::u16string text = c.Text();
        const std::u16string expected =
            TextEncode(UI_SECONDS_TEXT, TEXT_PARAM_LITERAL1, row.minutes, TEXT_PARAM_LITERAL1 + 1, row.rest, 0u);
        EXPECT_EQ(text, expected);
    }
}

}  // namespace UiSecondsTests
