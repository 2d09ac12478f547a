/*
 * Feeds hand-built input method records to the candidate and reading windows and checks what they
 * show. For the candidate window, Page builds a record, Update sends it, and Slot, Number, Text
 * and Counter read the child frames back. The other way round, Notify plays a child's
 * notification: resulting commands are picked out of the recorded command stream, and page turns
 * are counted by the hooks. The reading window shows its result only through its measured size.
 */
#include "Engine/Controls/CtlImeWnd.h"

#include <cstring>
#include <string>

#include "Base/Os/Linux/OsInputIme.h"
#include "Engine/Controls/CtlText.h"
#include "Engine/Frame/FrText.h"
#include "Tests/Engine/Controls/CtlTestEnv.h"
#include "Tests/Support/GrRecorder.h"

namespace CtlImeWndTests {

using namespace CtlTest;
using namespace FrameInputTest;

namespace {

// At file scope because the hook lambdas capture nothing; SetUp sets both back to 0 for each test.
u32 s_pageDowns = 0, s_pageUps = 0;

// The candidate record of the input method: eight words and the page's strings.
struct Candidates {
    // Owns the strings that msg.data points into, so a Candidates must outlive the Update that
    // sends it. Moving one keeps the buffer and the pointer valid; a copy's msg.data would still
    // point into the source's buffer.
    std::vector<u8> bytes;
    FrameImeCandidatesMsg msg{};
};

// The parameters follow the order of the record's words; the eighth word, the size of the strings
// in bytes, is worked out here. Each string keeps its own terminator: "ca" and "cb" make six
// units, 12 bytes.
Candidates Page(u32 vertical, u32 count, u32 first, i32 selection, u32 pageStart, u32 pageSize, u32 current,
                const std::vector<std::u16string>& strings) {
    Candidates c;
    std::u16string data;
    for (const auto& s : strings)
        data += s + u'\0';
    c.bytes.resize(data.size() * 2);
    // With no strings, both the vector's pointer and the size may be null and zero, and memcpy
    // must not be given a null pointer even for no bytes.
    if (!data.empty())
        std::memcpy(c.bytes.data(), data.data(), c.bytes.size());
    const u32 words[8] = {vertical, count, first, (u32)selection, pageStart, pageSize, current, (u32)c.bytes.size()};
    std::memcpy(c.msg.words, words, sizeof(words));
    c.msg.data = c.bytes.data();
    return c;
}

// Gives "ca", "cb" and so on, so each slot's text tells which candidate it holds; Names(9) ends
// with "ci".
std::vector<std::u16string> Names(u32 n) {
    std::vector<std::u16string> v;
    for (u32 i = 0; i < n; ++i)
        v.push_back(u"c" + std::u16string(1, (char16_t)(u'a' + i)));
    return v;
}

class CtlImeWndTest : public DrawFixture {
protected:
    void SetUp() override {
        DrawFixture::SetUp();
        s_pageDowns = s_pageUps = 0;
        hooks.pageDown = [] { ++s_pageDowns; };
        hooks.pageUp = [] { ++s_pageUps; };
        OsInputSetImeHooks(&hooks);
        // Watches the recorded stream for input method commands. The first word is the record's
        // size in bytes and the second its command; the size check makes sure that all five words,
        // 20 bytes, are there before they are copied.
        GrRecorder::GetScript().onRecord = [this](u32, const u8* record) {
            u32 head[2];
            std::memcpy(head, record, sizeof(head));
            if (head[1] != DDI_CMD_IME || head[0] < 20)
                return;
            u32 words[5];
            std::memcpy(words, record, sizeof(words));
            commands.push_back({words[2], words[4]});
        };
        cand = FrameCreate(root, FRAME_STYLE_POPUP, 1, CtlImeCandProc, 0, nullptr);
    }
    // The recorder's callback captures this and the hooks are a member, so both are detached
    // before the base teardown and before the fixture itself goes.
    void TearDown() override {
        GrRecorder::GetScript().onRecord = nullptr;
        OsInputSetImeHooks(nullptr);
        DrawFixture::TearDown();
    }
    void Update(const Candidates& c) { FrameSendMessage(cand, CTL_IME_CAND_MSG_UPDATE, (uintptr_t)&c.msg, 0); }
    FrameId Slot(u32 k) const { return FrameGetChild(cand, CTL_IME_CAND_CHILD_FIRST + k); }
    bool Shown(u32 child) const { return FrameIsShown(FrameGetChild(cand, child)); }
    i32 Number(u32 k) const {
        CtlTextNumber n{};
        FrameSendMessage(Slot(k), CTLTEXTSELECTABLE_MSG_GET_NUMBER, 0, (uintptr_t)&n);
        return n.number;
    }
    std::u16string Text(u32 k) const {
        TArray<char16_t> t{16};
        CtlTextSelectableGetText(Slot(k), &t);
        return t.Ptr();
    }
    std::u16string Counter() const {
        TArray<char16_t> t{16};
        CtlTextGetDecodedText(FrameGetChild(cand, CTL_IME_CAND_CHILD_COUNTER), &t);
        return t.Ptr();
    }
    // Sends the window the notification its child would raise, without any mouse or key input.
    void Notify(u32 child, u32 id) {
        NotifyParams n{FrameGetChild(cand, child), child, id, 0, 0};
        FrameMsgSend(FrameFromId(cand), FRAME_MSG_NOTIFY, (uintptr_t)&n, 0);
    }

    OsImeHooks hooks{};
    FrameId cand = 0;
    std::vector<std::pair<u32, u32>> commands;  // {command, extra}
};

TEST_F(CtlImeWndTest, AHorizontalPageWithASelection) {
    // Candidate 12 on a page starting at 9 is slot 3. Candidates count from 0 but the counter from
    // 1, hence 13/30.
    Update(Page(0, 30, 1, 12, 9, 9, 9, Names(9)));
    for (u32 k = 0; k < 9; ++k) {
        EXPECT_TRUE(FrameIsShown(Slot(k))) << k;
        EXPECT_EQ(Number(k), (i32)k + 1) << k;
        EXPECT_EQ(Text(k), Names(9)[k]) << k;
        EXPECT_EQ(CtlTextSelectableIsSelected(Slot(k)) != 0, k == 3) << "candidate 12 is slot 12 - 9";
    }
    EXPECT_FALSE(FrameIsShown(Slot(9))) << "a page of 9 hides the tenth slot";
    EXPECT_TRUE(Shown(CTL_IME_CAND_CHILD_NEXT));
    EXPECT_TRUE(Shown(CTL_IME_CAND_CHILD_PREV));
    EXPECT_TRUE(FrameIsEnabled(FrameGetChild(cand, CTL_IME_CAND_CHILD_NEXT)));
    EXPECT_TRUE(FrameIsEnabled(FrameGetChild(cand, CTL_IME_CAND_CHILD_PREV)));
    EXPECT_FALSE(Shown(CTL_IME_CAND_CHILD_SCROLL));
    EXPECT_EQ(Counter(), u"13/30");

    // Sent to the same window, so anything left over from the first page, such as the highlight on
    // slot 3 or the hidden tenth slot, would show up here.
    Update(Page(0, 30, 1, 0, 0, 10, 10, Names(10)));
    EXPECT_EQ(Number(9), 0) << "the tenth slot is numbered 0";
    EXPECT_FALSE(FrameIsEnabled(FrameGetChild(cand, CTL_IME_CAND_CHILD_PREV))) << "on the first page";
    EXPECT_TRUE(CtlTextSelectableIsSelected(Slot(0)));
    EXPECT_FALSE(CtlTextSelectableIsSelected(Slot(3))) << "the old highlight goes";
}

TEST_F(CtlImeWndTest, WithoutASelectionPagesAreCountedAndNothingPages) {
    // A selection of -1 travels as an all-ones word. The counter then counts pages: start 0 is
    // page 1, and 30 candidates at 9 a page need 4.
    Update(Page(0, 30, 1, -1, 0, 9, 9, Names(9)));
    EXPECT_EQ(Counter(), u"1/4");
    EXPECT_FALSE(Shown(CTL_IME_CAND_CHILD_NEXT));
    EXPECT_FALSE(Shown(CTL_IME_CAND_CHILD_PREV));
    EXPECT_FALSE(Shown(CTL_IME_CAND_CHILD_SCROLL));
    EXPECT_EQ(CtlTextSelectableIsSelectable(Slot(0)), 0u);

    Update(Page(1, 30, 1, 4, 0, 9, 9, Names(9)));
    EXPECT_TRUE(Shown(CTL_IME_CAND_CHILD_SCROLL)) << "a vertical list pages with its bar";
    EXPECT_FALSE(Shown(CTL_IME_CAND_CHILD_COUNTER));
}

TEST_F(CtlImeWndTest, ChoicesAndPageButtonsBecomeCommands) {
    Update(Page(0, 30, 1, 12, 9, 9, 9, Names(9)));
    Notify(CTL_IME_CAND_CHILD_FIRST + 2, CTLTEXTSELECTABLE_NOTIFY_ACTIVATE);
    // Slot 2 of a page starting at 9 is candidate 11. The whole list is compared, so the order
    // counts, and Update must not have sent a command of its own.
    const std::vector<std::pair<u32, u32>> want{{3, 11}, {2, 0}};
    EXPECT_EQ(commands, want) << "select candidate page start + slot - 2, then close the list";
    // One page down against two page ups, so that swapped hooks would be noticed.
    Notify(CTL_IME_CAND_CHILD_NEXT, 6);
    Notify(CTL_IME_CAND_CHILD_PREV, 6);
    Notify(CTL_IME_CAND_CHILD_PREV, 6);
    EXPECT_EQ(s_pageDowns, 1u);
    EXPECT_EQ(s_pageUps, 2u);
}

// The record is the input method's: page sizes past ten and strings past the data are held to
// what fits, without an assertion.
TEST_F(CtlImeWndTest, RecordsAreHeldToTheirData) {
    // Sixteen a page and fourteen current, with only three strings: ten slots show, and those past
    // the third are empty.
    Candidates big = Page(0, 40, 1, 3, 0, 16, 14, Names(3));
    Update(big);
    for (u32 k = 0; k < 10; ++k)
        EXPECT_TRUE(FrameIsShown(Slot(k))) << k;
    EXPECT_EQ(Text(2), u"cc");
    EXPECT_EQ(Text(3), u"") << "no string beyond the data";
    Candidates cut = Page(0, 5, 1, -1, 0, 0, 0, {});
    Update(cut);
    EXPECT_EQ(Counter(), u"1/5") << "a page size of 0 counts pages of one";
    const char16_t unterminated[3] = {u'x', u'y', u'z'};
    Candidates open = Page(0, 1, 1, 0, 0, 1, 1, {});
    // Page was given no strings, so both the pointer and the byte count are set by hand. Four
    // bytes end after "xy"; reading on to a terminator would take in the "z" and run off the
    // array.
    open.msg.data = unterminated;
    open.msg.words[7] = 4;  // two units of three, no terminator
    Update(open);
    EXPECT_EQ(Text(0), u"xy");
}

class CtlImeReadingTest : public DrawFixture {};

TEST_F(CtlImeReadingTest, AColumnIsAtLeastFourLinesTall) {
    FrameId reading = FrameCreate(root, FRAME_STYLE_POPUP, 2, CtlImeReadingProc, 0, nullptr);
    // The literal's own terminator closes the second string: a, 0, b, 0 is four units, the 8 bytes
    // given in the record. The first word chooses between a column (0) and a row (1).
    const char16_t strings[] = u"a\0b";
    FrameImeReadingMsg column{{0, 2, 0, 8}, strings};
    FrameSendMessage(reading, CTL_IME_READING_MSG_UPDATE, (uintptr_t)&column, 0);
    float answer[2] = {0, 0};
    FrameMsgMeasure measure{1000, 1000, answer};
    FrameMsgSend(FrameFromId(reading), FRAME_MSG_MEASURE, (uintptr_t)&measure, 0);
    const float line = FrameGetFontHeight(reading);
    // The height allows for at least four lines, with gaps of 2 between them: for a line of 14, 4
    // * 14 + 3 * 2 = 62.
    EXPECT_FLOAT_EQ(answer[1], 4 * line + 2 * 3) << "two strings, two empty lines, three gaps";
    EXPECT_FLOAT_EQ(answer[0], line) << "at least a line height wide";

    FrameImeReadingMsg row{{1, 2, 0, 8}, strings};
    FrameSendMessage(reading, CTL_IME_READING_MSG_UPDATE, (uintptr_t)&row, 0);
    // Cleared so that the column's answer cannot pass for the row's.
    answer[0] = answer[1] = 0;
    FrameMsgSend(FrameFromId(reading), FRAME_MSG_MEASURE, (uintptr_t)&measure, 0);
    EXPECT_FLOAT_EQ(answer[0], 2 * (line / 2) + 3) << "side by side, 3 units apart";
    EXPECT_FLOAT_EQ(answer[1], line);

    // Four bytes hold just "q" and its terminator, so the count of 50 is cut to one string and the
    // column falls back to its four-line minimum.
    u32 many[4] = {0, 50, 0, 4};
    const char16_t two[] = u"q";
    FrameImeReadingMsg flood{{many[0], many[1], many[2], many[3]}, two};
    FrameSendMessage(reading, CTL_IME_READING_MSG_UPDATE, (uintptr_t)&flood, 0);
    answer[0] = answer[1] = 0;
    FrameMsgSend(FrameFromId(reading), FRAME_MSG_MEASURE, (uintptr_t)&measure, 0);
    EXPECT_FLOAT_EQ(answer[1], 4 * line + 2 * 3) << "50 announced, one in the data";
    FrameDestroy(reading);
}

}  // namespace

}  // namespace CtlImeWndTests
