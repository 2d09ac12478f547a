// The stat line: its name and value texts (a negative number shown by its magnitude with text 5),
// its margins and its value's on the game's panel; the "+" button's width beside a game button's.
#include <climits>
#include <string>

#include "Engine/Controls/CtlText.h"
#include "Engine/Text/Text.h"
#include "Kx/Ui/Controls/UiCtlBtn.h"
#include "Kx/Ui/Controls/UiCtlStat.h"
#include "Tests/Engine/Controls/CtlTestEnv.h"

namespace {

std::u16string StatCodedOf(FrameId text) {
    TArray<char16_t> coded;
    FrameSendMessage(text, CTLTEXT_MSG_GET_CODED, 0, (uintptr_t)&coded);
    return coded.Count() ? std::u16string(coded.Ptr()) : std::u16string();
}

using UiCtlStatTest = CtlTest::DrawFixture;

TEST_F(UiCtlStatTest, ANumberAndItsText) {
    const FrameId stat = FrameCreate(root, 0, 1, UiCtlStatProc, 0, nullptr);
    const FrameId value = FrameGetChild(stat, UI_CTL_STAT_CHILD_VALUE);
    ASSERT_TRUE(value);
    struct Case {
        i32 number;
        u32 textId;
        u32 shown;
    } cases[] = {{0, 4, 0}, {17, 4, 17}, {-17, 5, 17}, {INT_MAX, 4, (u32)INT_MAX}, {INT_MIN, 5, 0x80000000u}};
    for (const Case& c : cases) {
        FrameSendMessage(stat, UI_CTL_STAT_MSG_SET_NUMBER, (uintptr_t)(intptr_t)c.number, 0);
        EXPECT_EQ(StatCodedOf(value), std::u16string(TextEncode(c.textId, TEXT_PARAM_NUM1, c.shown, 0u))) << c.number;
    }
    const std::u16string name = TextEncodeId(1130), text = TextEncodeId(687);
    FrameSendMessage(stat, UI_CTL_STAT_MSG_SET_NAME, (uintptr_t)name.c_str(), 0);
    FrameSendMessage(stat, UI_CTL_STAT_MSG_SET_TEXT, (uintptr_t)text.c_str(), 0);
    EXPECT_EQ(StatCodedOf(FrameGetChild(stat, UI_CTL_STAT_CHILD_NAME)), name);
    EXPECT_EQ(StatCodedOf(value), text);
}

TEST_F(UiCtlStatTest, MarginsColoursAndTheValuesPanel) {
    const FrameId stat = FrameCreate(root, 0, 1, UiCtlStatProc, 0, nullptr);
    const FrameId name = FrameGetChild(stat, UI_CTL_STAT_CHILD_NAME), value = FrameGetChild(stat, UI_CTL_STAT_CHILD_VALUE);
    EXPECT_EQ(CtlTest::ClientBorderOf(stat), (std::vector<float>{0, 2, 0, 2}));
    // The panel's margins 6, 4, 6, 4 with the bottom one 2 lower.
    EXPECT_EQ(CtlTest::ClientBorderOf(value), (std::vector<float>{6, 2, 6, 4}));
    for (const auto& [frame, colour] : {std::pair{name, 0xFFFFEAB8u}, {value, 0xFFF0F0F0u}}) {
        u32 c = 0;
        FrameSendMessage(frame, CTLTEXT_MSG_GET_COLOR, 0, (uintptr_t)&c);
        EXPECT_EQ(c, colour);
    }
    // An empty value is still 23 units wide.
    EXPECT_GE(FrameMeasure(value, {400, 400}).x, 23.0f);

    // Laid out: the name at the left, the value at the right edge.
    FrameSetRect(stat, {10, 10}, {300, 24});
    Pass();
    const FrameRect n = FrameGetRect(name), v = FrameGetRect(value), s = FrameGetRect(stat);
    EXPECT_FLOAT_EQ(n.x0, s.x0);
    EXPECT_FLOAT_EQ(v.x1, s.x1);
}

TEST_F(UiCtlStatTest, ThePlusButtonIs16WiderThanItsCaption) {
    const FrameId plus = FrameCreate(root, 0, 1, UiCtlPlusBtnProc, 0, nullptr);
    const FrameId button = FrameCreate(root, UI_CTL_BTN_STYLE_FACE, 2, UiCtlBtnProc,
                                       (uintptr_t)TextEncode(8, TEXT_PARAM_LITERAL1, u"+", 0u), nullptr);
    FrameSetClassFlags(button, UiCtlBtnProc, UI_CTL_BTN_CLASS_TAB, 0);
    const FrameVec2 p = FrameMeasure(plus, {400, 400}), b = FrameMeasure(button, {400, 400});
    EXPECT_FLOAT_EQ(p.x, b.x + 16);
    EXPECT_FLOAT_EQ(p.y, b.y);
    EXPECT_TRUE(FrameTestStyles(plus, UI_CTL_BTN_STYLE_FACE));
}

}  // namespace
