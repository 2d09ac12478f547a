#include "Base/Os/Linux/OsKeyCodes.h"
#include "Engine/Controls/CtlText.h"
#include "Engine/Frame/FrText.h"
#include "Engine/Text/Text.h"
#include "Tests/Engine/Controls/CtlTestEnv.h"

namespace CtlTextTests {

using namespace CtlTest;
using namespace FrameInputTest;

namespace {

class CtlTextTest : public DrawFixture {
protected:
    void SetUp() override {
        DrawFixture::SetUp();
        FrameSetInputMode(FRAME_INPUT_MOUSE);
        FrameTest::E().handlers[root] = [this](const FrameMsgHeader& hdr, uintptr_t w, uintptr_t l) {
            if (hdr.msgId == FRAME_MSG_NOTIFY) {
                const auto* n = reinterpret_cast<NotifyParams*>(w);
                if (n->notifyId >= FRAME_NOTIFY_EX)
                    raised.push_back(n->notifyId);
            }
            return FrameDefProc(hdr, w, l);
        };
    }
    FrameId Create(FrameProc proc, u32 style, const char16_t* coded = nullptr) {
        FrameId f = FrameCreate(root, style, 0, proc, (uintptr_t)coded, nullptr);
        FrameSetRect(f, {100, 100}, {200, 20});
        Pass();
        return f;
    }
    static void Decoded(FrameId f, const char16_t* text, u32 value = 0) {
        FrameTextDecoded record{value, text};
        FrameMsgSend(FrameFromId(f), FRAME_MSG_TEXT_DECODED, (uintptr_t)&record, 0);
    }
    static void LanguageChanged() {
        u32 record[2] = {2, 0};
        FrameMsgBroadcast(FRAME_MSG_LANGUAGE_CHANGED, (uintptr_t)record, 0);
    }
    static std::u16string TextOf(FrameId f) {
        TArray<char16_t> text{128};
        CtlTextGetDecodedText(f, &text);
        return text.Ptr();
    }
    std::vector<u32> raised;
};

TEST(TextCompareNumeric, NumbersCompareAsValues) {
    struct Case {
        const char16_t* a;
        const char16_t* b;
        int want;
    };
    const Case cases[] = {
        {u"item 9", u"item 10", -1},
        {u"a10b", u"a9c", -1},  // the letters after the numbers decide first
        {u"a10", u"a9", 1},
        {u"x007", u"x7", 0},    // octal 7 either way
        {u"x010", u"x9", -1},   // octal 8
        {u"x0x1F", u"x32", -1}, // hexadecimal 31
        {u"x0xg", u"x0", 1},    // "0x" without a hex digit reads 0, then the "x"
        {u"x08", u"x0", 1},     // octal stops at 8: 0, then "8" against the end
        // Forty digits saturate at 2^32 - 1, as does 4294967295 itself.
        {u"n1234567890123456789012345678901234567890", u"n4294967295", 0},
        {u"n4294967294", u"n1234567890123456789012345678901234567890", -1},
        // Decimal runs: the longer is the larger whatever its digits, else the first digit
        // that differs; a difference after the run still decides first.
        {u"n99", u"n100", -1},
        {u"n129", u"n131", -1},
        {u"n131b", u"n129c", -1},
        {u"n999999999", u"n1000000000", -1},
        {u"n99999999999", u"n999999999", 1},
        // Ten digits and more may saturate: both at 2^32 - 1 or above read as equal.
        {u"n4294967296", u"n4294967295", 0},
        {u"n4294967294", u"n4294967295", -1},
        {u"n10", u"n010", 1},  // decimal 10 against octal 8
        {u"abc", u"abd", -1},
        {u"ab", u"abc", -1},
        {u"", u"", 0},
        {u"same 12 text", u"same 12 text", 0},
    };
    for (const Case& c : cases) {
        const std::string a(c.a, c.a + std::char_traits<char16_t>::length(c.a));
        const std::string b(c.b, c.b + std::char_traits<char16_t>::length(c.b));
        EXPECT_EQ(TextCompareNumeric(c.a, c.b), c.want) << a << " against " << b;
        EXPECT_EQ(TextCompareNumeric(c.b, c.a), -c.want) << b << " against " << a;
    }
}

TEST_F(CtlTextTest, TextsFollowTheLanguageUnlessPlain) {
    FrameId t = Create(CtlTextProc, 0, TextEncodeId(5));
    raised.clear();
    Decoded(t, u"first", 7);
    EXPECT_EQ(TextOf(t), u"first");
    EXPECT_EQ(raised, (std::vector<u32>{CTLTEXT_NOTIFY_DECODED}));
    // A language change drops the old language's text and asks for the text again (the answer
    // may come at once).
    raised.clear();
    LanguageChanged();
    EXPECT_NE(TextOf(t), u"first");
    EXPECT_TRUE(raised.size() == 1 || FrameTextPendingCount() > 0);
    Decoded(t, u"second");
    EXPECT_EQ(TextOf(t), u"second");

    // A plain text starts no decode, and a language change leaves it alone.
    CtlTextSetLiteral(t, u"plain");
    FrameTextCancelRequests(t);
    raised.clear();
    LanguageChanged();
    EXPECT_EQ(FrameTextPendingCount(), 0u);
    EXPECT_TRUE(raised.empty());
    EXPECT_EQ(TextOf(t), u"plain");
    Decoded(t, u"late");
    EXPECT_EQ(TextOf(t), u"plain") << "a late decode does not replace a plain text";
}

TEST_F(CtlTextTest, EmptyLabelsMeasure) {
    const float line = FrameGetFontHeight(root);
    FrameId oneLine = Create(CtlTextProc, CTLTEXT_STYLE_SINGLE_LINE);
    FrameVec2 size = FrameMeasure(oneLine, {500, 500});
    EXPECT_EQ(size.x, 0);
    EXPECT_FLOAT_EQ(size.y, line);
    FrameId plain = Create(CtlTextProc, 0);
    size = FrameMeasure(plain, {500, 500});
    EXPECT_EQ(size.x, 0);
    EXPECT_EQ(size.y, 0);
    CtlTextSetLiteral(plain, u"abcd");
    size = FrameMeasure(plain, {500, 500});
    EXPECT_FLOAT_EQ(size.y, line);
    EXPECT_GT(size.x, 0);
}

TEST_F(CtlTextTest, SelectableRows) {
    FrameId row = Create(CtlTextSelectableProc, 0);
    FrameSendMessage(row, CTLTEXTSELECTABLE_MSG_SET_LITERAL, (uintptr_t)u"Row", 0);
    // A click asks for the selection, then activates.
    Mouse(EVENT_MOUSE_MOVE, EVT_BUTTON_NONE, 150, 110, 0);
    Mouse(EVENT_MOUSE_DOWN, 0, 150, 110, 1);
    Mouse(EVENT_MOUSE_UP, 0, 150, 110, 0);
    EXPECT_EQ(raised, (std::vector<u32>{CTLTEXTSELECTABLE_NOTIFY_SELECT, CTLTEXTSELECTABLE_NOTIFY_ACTIVATE}));
    FrameSendMessage(row, CTLTEXTSELECTABLE_MSG_SELECT, 0, 0);
    EXPECT_EQ(CtlTextSelectableIsSelected(row), 1u);

    // Made unselectable while selected: one deselect notification, and only one.
    raised.clear();
    FrameSendMessage(row, CTLTEXTSELECTABLE_MSG_SET_SELECTABLE, 0, 0);
    FrameSendMessage(row, CTLTEXTSELECTABLE_MSG_SET_SELECTABLE, 0, 0);
    EXPECT_EQ(raised, (std::vector<u32>{CTLTEXTSELECTABLE_NOTIFY_DESELECT}));
    EXPECT_EQ(CtlTextSelectableIsSelectable(row), 0u);
    // An unselectable row ignores clicks.
    raised.clear();
    Mouse(EVENT_MOUSE_DOWN, 0, 150, 110, 1);
    Mouse(EVENT_MOUSE_UP, 0, 150, 110, 0);
    EXPECT_TRUE(raised.empty());

    // Rows sort by their texts' numeric order.
    FrameId a = Create(CtlTextSelectableProc, 0), b = Create(CtlTextSelectableProc, 0);
    FrameSendMessage(a, CTLTEXTSELECTABLE_MSG_SET_LITERAL, (uintptr_t)u"Player 10", 0);
    FrameSendMessage(b, CTLTEXTSELECTABLE_MSG_SET_LITERAL, (uintptr_t)u"Player 9", 0);
    EXPECT_TRUE(CtlTextSelectableCompare(a, b));
    EXPECT_FALSE(CtlTextSelectableCompare(b, a));
}

// What a procedure stacked above a row sees of the drawing messages the row sends itself.
struct RowDraw {
    u32 msg;
    std::u16string text;
    FrameRect rect;
};

std::vector<RowDraw>& Draws() {
    static std::vector<RowDraw> draws;
    return draws;
}

i32 RowSkin(const FrameMsgHeader& hdr, uintptr_t wparam, uintptr_t lparam) {
    if (hdr.msgId == CTLTEXTSELECTABLE_MSG_DRAW_TEXT || hdr.msgId == CTLTEXTSELECTABLE_MSG_DRAW_NUMBER) {
        const auto* t = reinterpret_cast<const FrameTextMessage*>(wparam);
        const std::u16string text = t->length == 0xFFFFFFFFu ? std::u16string(t->text) : std::u16string(t->text, t->length);
        Draws().push_back({hdr.msgId, text, t->rect});
    } else if (hdr.msgId == CTLTEXTSELECTABLE_MSG_DRAW_BACKGROUND) {
        Draws().push_back({hdr.msgId, u"", reinterpret_cast<const FramePaintedMsg*>(wparam)->rect});
    }
    return FrameDefProc(hdr, wparam, lparam);
}

// The number column of a 200 x 20 row: the number as "%i" at the left edge in a column of the
// given width (at most the row's), the text right of it, then the background; each through
// the row's own messages.
TEST_F(CtlTextTest, TheNumberColumnIsDrawnLeftOfTheText) {
    struct Case {
        i32 number;
        float width;
        std::vector<RowDraw> want;
    };
    const u32 number = CTLTEXTSELECTABLE_MSG_DRAW_NUMBER, text = CTLTEXTSELECTABLE_MSG_DRAW_TEXT,
              back = CTLTEXTSELECTABLE_MSG_DRAW_BACKGROUND;
    const FrameRect row{0, 0, 200, 20};
    const Case cases[] = {
        {12, 30, {{number, u"12", {0, 0, 30, 20}}, {text, u"Name", {30, 0, 200, 20}}, {back, u"", row}}},
        {-7, 40, {{number, u"-7", {0, 0, 40, 20}}, {text, u"Name", {40, 0, 200, 20}}, {back, u"", row}}},
        {5, 500, {{number, u"5", {0, 0, 200, 20}}, {text, u"Name", {200, 0, 200, 20}}, {back, u"", row}}},
        {-1, 30, {{text, u"Name", row}, {back, u"", row}}},  // -1: no number column
    };
    for (const Case& c : cases) {
        FrameId r = Create(CtlTextSelectableProc, 0);
        FrameAddClass(r, RowSkin, 0);
        FrameSendMessage(r, CTLTEXTSELECTABLE_MSG_SET_LITERAL, (uintptr_t)u"Name", 0);
        CtlTextSelectableSetNumber(r, c.number, c.width);
        Draws().clear();
        Pass();
        ASSERT_EQ(Draws().size(), c.want.size()) << c.number;
        for (size_t i = 0; i < c.want.size(); ++i) {
            const RowDraw& got = Draws()[i];
            EXPECT_EQ(got.msg, c.want[i].msg) << c.number << " draw " << i;
            EXPECT_TRUE(got.text == c.want[i].text) << c.number << " draw " << i;
            EXPECT_FLOAT_EQ(got.rect.x0, c.want[i].rect.x0) << c.number << " draw " << i;
            EXPECT_FLOAT_EQ(got.rect.x1, c.want[i].rect.x1) << c.number << " draw " << i;
            EXPECT_FLOAT_EQ(got.rect.y0, c.want[i].rect.y0) << c.number << " draw " << i;
            EXPECT_FLOAT_EQ(got.rect.y1, c.want[i].rect.y1) << c.number << " draw " << i;
        }
        FrameDestroy(r);
    }
}

TEST_F(CtlTextTest, ANumberColumnWidensTheRow) {
    const float line = FrameGetFontHeight(root);
    FrameId row = Create(CtlTextSelectableProc, 0);
    CtlTextSelectableSetNumber(row, 12, 30);
    const FrameVec2 size = FrameMeasure(row, {500, 500});
    // The client border: one unit left and right, two above.
    EXPECT_FLOAT_EQ(size.x, 30 + 2);
    EXPECT_FLOAT_EQ(size.y, line + 2);
}

TEST_F(CtlTextTest, TextButtons) {
    FrameId b = Create(CtlTextBtnProc, 0);
    CtlTextBtnSetLiteral(b, u"abcdef", 3);
    char16_t buffer[16];
    CtlTextBtnGetText(b, buffer, 16);
    EXPECT_EQ(std::u16string(buffer), u"abc");
    CtlTextBtnSetLiteral(b, u"ab", 5);
    CtlTextBtnGetText(b, buffer, 16);
    EXPECT_EQ(std::u16string(buffer), u"ab") << "a shorter text keeps what it has";

    // Without the press style the click comes on the release over the button only.
    Mouse(EVENT_MOUSE_MOVE, EVT_BUTTON_NONE, 150, 110, 0);
    raised.clear();
    Mouse(EVENT_MOUSE_DOWN, 0, 150, 110, 1);
    EXPECT_TRUE(raised.empty());
    Mouse(EVENT_MOUSE_UP, 0, 150, 110, 0);
    EXPECT_EQ(raised, (std::vector<u32>{CTLTEXTBTN_NOTIFY_CLICK}));
    raised.clear();
    Mouse(EVENT_MOUSE_DOWN, 0, 150, 110, 1);
    Mouse(EVENT_MOUSE_MOVE, EVT_BUTTON_NONE, 500, 500, 1);
    Mouse(EVENT_MOUSE_UP, 0, 500, 500, 0);
    for (u32 id : raised)
        EXPECT_NE(id, (u32)CTLTEXTBTN_NOTIFY_CLICK) << "released elsewhere";

    // With it the click comes on the press, and the button can still be clicked by message.
    FrameDestroy(b);
    FrameId p = Create(CtlTextBtnProc, CTLTEXTBTN_STYLE_CLICK_ON_PRESS);
    Mouse(EVENT_MOUSE_MOVE, EVT_BUTTON_NONE, 150, 110, 0);
    raised.clear();
    Mouse(EVENT_MOUSE_DOWN, 0, 150, 110, 1);
    EXPECT_EQ(raised, (std::vector<u32>{CTLTEXTBTN_NOTIFY_CLICK}));
    Mouse(EVENT_MOUSE_UP, 0, 150, 110, 0);
    FrameSendMessage(p, CTLTEXTBTN_MSG_CLICK, 0, 0);
    EXPECT_EQ(raised, (std::vector<u32>{CTLTEXTBTN_NOTIFY_CLICK, CTLTEXTBTN_NOTIFY_CLICK}));

    // The same with Enter: the click on its press, and the release leaves the button unpressed,
    // so that a click by message still comes.
    FrameSetFocus(p);
    raised.clear();
    Key(EVENT_KEY_DOWN, KEY_ENTER);
    EXPECT_EQ(raised, (std::vector<u32>{CTLTEXTBTN_NOTIFY_CLICK}));
    Key(EVENT_KEY_UP, KEY_ENTER);
    FrameSendMessage(p, CTLTEXTBTN_MSG_CLICK, 0, 0);
    EXPECT_EQ(raised, (std::vector<u32>{CTLTEXTBTN_NOTIFY_CLICK, CTLTEXTBTN_NOTIFY_CLICK}));
    FrameSetFocus(0);
}

}  // namespace

}  // namespace CtlTextTests
