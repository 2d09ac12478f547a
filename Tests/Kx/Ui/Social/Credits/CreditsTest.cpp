// The credits: the records of a category as entries, the entries' lines cut from their texts
// (a two-column block read across), the rolling credits' end once the list has passed the
// frame, and the browser's chapters; both as the game view opens them.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Base/Rtl/Log.h"
#include "Base/Rtl/Time.h"
#include "Engine/Controls/CtlDropList.h"
#include "Engine/Controls/CtlFrameList.h"
#include "Engine/Controls/CtlText.h"
#include "Engine/Controls/CtlView.h"
#include "Engine/Frame/FrPass.h"
#include "Engine/Frame/FrameInt.h"
#include "Engine/Text/Text.h"
#include "Kx/Const/ConstCredit.h"
#include "Kx/Const/ConstText.h"
#include "Kx/Param/Param.h"
#include "Kx/Pref/Pref.h"
#include "Kx/Ui/Game/GmInt.h"
#include "Kx/Ui/Game/GmUiProcs.h"
#include "Kx/Ui/Social/Credits/Credits.h"
#include "Kx/UiMsg/UiMsg.h"
#include "Tests/Support/UiWindowFixture.h"

namespace {

// Drives the credits frames through messages and reads the outcome back from their child frames
// and rectangles. The fixture sizes the root to 1,024 x 768, reloads the preferences and installs
// CreditsProc as the game view's credits procedure; its tests then hang entries, a rolling window
// or a whole view below that root. Decoded texts are handed to an entry by message, the clock
// moves by TimeAdvance followed by an update pass, and rectangles count only after a layout pass.
// Two tests without the fixture check the record table and the line cutter by themselves.
std::vector<std::string> s_logs;
// Keeps only lines that name the credits, so what other modules log cannot upset a test that
// expects silence. Each UTF-16 unit is cut to one char, which is enough to find an ASCII word.
void Sink(u32, const char16_t* text) {
    std::string s;
    for (const char16_t* p = text; *p; ++p)
        s.push_back((char)*p);
    if (s.find("Credits") != std::string::npos)
        s_logs.push_back(s);
}

// A list item of a fixed height.
float s_tallHeight = 0;
// Takes the full width offered and the height in s_tallHeight, so a test knows the list's length
// exactly. The height is read when the measure message comes and must therefore be set before the
// item is laid out.
i32 TallProc(const FrameMsgHeader& hdr, uintptr_t wparam, uintptr_t lparam) {
    if (hdr.msgId == FRAME_MSG_MEASURE) {
        auto* m = reinterpret_cast<FrameMsgMeasure*>(wparam);
        m->answer[0] = m->maxWidth;
        m->answer[1] = s_tallHeight;
        return 0;
    }
    return FrameDefProc(hdr, wparam, lparam);
}

// The cursor starts at 0 and is moved on by each call; a null record ends the walk.
u32 Count(u32 category) {
    u32 cursor = 0, n = 0;
    while (ConstCreditGetNext(category, &cursor))
        ++n;
    return n;
}

// An empty array has no terminator to read up to, so it gives an empty string without touching its
// pointer.
std::u16string Literal(FrameId text) {
    TArray<char16_t> decoded;
    CtlTextGetDecodedText(text, &decoded);
    return decoded.Count() ? std::u16string(decoded.Ptr()) : u"";
}

class CreditsTest : public UiWindowFixture {
protected:
    void SetUp() override {
        SetUiSize(1024, 768);
        UiWindowFixture::SetUp();
        // Cleared before the sink is added, since s_logs outlives a single test.
        s_logs.clear();
        LogSinkAdd(Sink);
        PrefUnload();
        // Parsed between the unload and the load, so that PrefLoad already finds the parameter
        // set.
        ParamParseText(u"-prefresetlocal");
        PrefLoad();
        FrameSetRect(Root(), {0, 0}, {1024, 768});
        GmUiProcs p{};
        p.creditsProc = CreditsProc;
        GmSetUiProcs(&p);
    }
    void TearDown() override {
        GmSetUiProcs(nullptr);
        // The frames go while the preferences are still loaded and the sink still listens.
        DestroyRoot();
        PrefUnload();
        LogSinkRemove(Sink);
        UiWindowFixture::TearDown();
    }
    // An entry of a record of our own, its texts given as the decoder would give them.
    FrameId Entry(const ConstCredit& record) {
        // The record's address is the creation parameter, so callers keep the record in a local
        // that lasts as long as the test. The width of 400 puts the border between the two columns
        // at 200.
        const FrameId entry = FrameCreate(Root(), 0, 40, CreditsEntryProc, (uintptr_t)&record, nullptr);
        FrameSetRect(entry, {0, 0}, {400, 600});
        return entry;
    }
    // The key tells the entry which of its texts has come: the child code of the first single line
    // or of the first pair piece.
    static void Decoded(FrameId entry, u32 key, const char16_t* text) {
        const FrameTextDecoded d{key, text};
        FrameMsgSend(FrameFromId(entry), FRAME_MSG_TEXT_DECODED, (uintptr_t)&d, 0);
    }

};

}  // namespace

TEST(ConstCreditTest, TheTableHoldsItsCategoriesInOrder) {
    // These numbers belong to the table's present content. The 85 and the 41 return in the game
    // view test below, so a change to the table's records means changing both places.
    EXPECT_EQ(Count(2), 41u);
    EXPECT_EQ(Count(3), 85u);
    EXPECT_EQ(Count(4), 83u);
    for (u32 category : {0u, 1u, 5u, 6u, 100u})
        EXPECT_EQ(Count(category), 0u) << category;
    u32 cursor = 0;
    const ConstCredit* first = ConstCreditGetNext(3, &cursor);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->category, 3u);
    EXPECT_NE(first->heading, CONST_TEXT_NONE);  // a category opens with its heading
    // Only 16 below the top of u32, so a cursor far outside the table has to end the walk instead
    // of indexing with it.
    u32 past = 0xFFFFFFF0u;
    EXPECT_EQ(ConstCreditGetNext(3, &past), nullptr);
}

TEST(CreditsSplitTest, TextsCutAtSemicolonsWithinTheRange) {
    struct Case {
        const char16_t* text;
        u32 max;
        bool whole;
        std::vector<std::u16string> lines;
    };
    // A text gives one line more than it has semicolons, and empty pieces count: "a;;b;" has three
    // semicolons and gives four lines. Null acts as the empty text, one empty line. Exactly max
    // lines is still whole; "a;b;c;d" with max 3 returns false but keeps the first three.
    const Case cases[] = {
        {u"Ada;Bo;Cy", 10, true, {u"Ada", u"Bo", u"Cy"}},
        {u"Solo", 10, true, {u"Solo"}},
        {u"", 10, true, {u""}},
        {nullptr, 10, true, {u""}},
        {u"a;;b;", 10, true, {u"a", u"", u"b", u""}},
        {u"a;b;c", 3, true, {u"a", u"b", u"c"}},
        {u"a;b;c;d", 3, false, {u"a", u"b", u"c"}},
    };
    for (const Case& c : cases) {
        std::vector<std::u16string> lines;
        EXPECT_EQ(CreditsSplitLines(c.text, c.max, &lines), c.whole);
        EXPECT_EQ(lines, c.lines);
    }
}

TEST_F(CreditsTest, SingleLinesAndTheTwoColumnBlockReadAcross) {
    // No heading and no subheading, so the entry has just its single lines and its two-column
    // block.
    const ConstCredit record{2, CONST_TEXT_NONE, CONST_TEXT_NONE, 90001, 90002};
    const FrameId entry = Entry(record);
    Decoded(entry, CREDITS_ENTRY_SINGLE_FIRST, u"Ada Ashdown;Bo Brackwater");
    Decoded(entry, CREDITS_ENTRY_PAIR_FIRST, u"Lead;Cy Dunmore;Artist;Di Elderby");
    // Single lines have child codes counting up from 2, so two names fill 2 and 3 and leave 4
    // empty.
    EXPECT_EQ(Literal(FrameGetChild(entry, 2)), u"Ada Ashdown");
    EXPECT_EQ(Literal(FrameGetChild(entry, 3)), u"Bo Brackwater");
    EXPECT_EQ(FrameGetChild(entry, 4), 0u);
    const char16_t* pairs[] = {u"Lead", u"Cy Dunmore", u"Artist", u"Di Elderby"};
    // Pieces are numbered in reading order: even k is a role on the left, odd k the name on its
    // right.
    for (u32 k = 0; k < 4; ++k)
        EXPECT_EQ(Literal(FrameGetChild(entry, CREDITS_ENTRY_PAIR_FIRST + k)), pairs[k]);
    FrameLayoutPass();
    // The roles stand in the left half, each name across from its role, below the single lines.
    const FrameRect lead = FrameGetRect(FrameGetChild(entry, CREDITS_ENTRY_PAIR_FIRST));
    const FrameRect cy = FrameGetRect(FrameGetChild(entry, CREDITS_ENTRY_PAIR_FIRST + 1));
    const FrameRect artist = FrameGetRect(FrameGetChild(entry, CREDITS_ENTRY_PAIR_FIRST + 2));
    const FrameRect bo = FrameGetRect(FrameGetChild(entry, 3));
    // Half of 400 is 200, with half a unit of slack for rounding. Heights grow upwards, y1 being
    // the top edge, so a smaller y1 means a lower row.
    EXPECT_LE(lead.x1, 200.5f);
    EXPECT_GE(cy.x0, 199.5f);
    EXPECT_FLOAT_EQ(lead.y1, cy.y1);
    EXPECT_LT(artist.y1, lead.y1);
    EXPECT_LE(lead.y1, bo.y0 + 0.01f);
    // A later decoding with fewer lines takes the left-over lines away.
    Decoded(entry, CREDITS_ENTRY_SINGLE_FIRST, u"Ada Ashdown");
    Decoded(entry, CREDITS_ENTRY_PAIR_FIRST, u"Lead;Cy Dunmore");
    EXPECT_EQ(FrameGetChild(entry, 3), 0u);
    EXPECT_EQ(FrameGetChild(entry, CREDITS_ENTRY_PAIR_FIRST + 2), 0u);
    EXPECT_EQ(FrameGetChild(entry, CREDITS_ENTRY_PAIR_FIRST + 3), 0u);
    EXPECT_TRUE(s_logs.empty());
}

TEST_F(CreditsTest, AOneLineTwoColumnTextWithoutSingleLinesIsASingleLine) {
    const ConstCredit record{2, 90003, CONST_TEXT_NONE, CONST_TEXT_NONE, 90004};
    const FrameId entry = Entry(record);
    ASSERT_NE(FrameGetChild(entry, CREDITS_ENTRY_CHILD_HEADING), 0u);
    EXPECT_EQ(FrameGetChild(entry, CREDITS_ENTRY_CHILD_SUBHEADING), 0u);
    // The text comes under the pair key but has a single piece, so there is no name to set across
    // from it; the entry files it under the first single line and leaves the pair codes empty.
    Decoded(entry, CREDITS_ENTRY_PAIR_FIRST, u"Everyone who played");
    EXPECT_EQ(Literal(FrameGetChild(entry, CREDITS_ENTRY_SINGLE_FIRST)), u"Everyone who played");
    EXPECT_EQ(FrameGetChild(entry, CREDITS_ENTRY_PAIR_FIRST), 0u);
    // A record with only a heading shows the heading alone.
    const ConstCredit only{2, 90005, CONST_TEXT_NONE, CONST_TEXT_NONE, CONST_TEXT_NONE};
    // Code 41, because Entry has already used 40 under the same root.
    const FrameId heading = FrameCreate(Root(), 0, 41, CreditsEntryProc, (uintptr_t)&only, nullptr);
    u32 children = 0;
    for (FrameId c = FrameEnumChildren(heading, FRAME_REL_FIRST_CHILD, 0); c;
         c = FrameEnumChildren(heading, FRAME_REL_NEXT_CHILD, c))
        ++children;
    EXPECT_EQ(children, 1u);
}

TEST_F(CreditsTest, RollingCreditsEndOnceTheListHasPassedTheFrame) {
    // A list of 1,000 units in a frame of 600 rolls (600 + 1,000) / 16 = 100 seconds.
    // The rolling credits fill their parent (style 0x80), here 600 high.
    const FrameId parent = FrameCreate(Root(), 0, 1, FrameDefProc, 0, nullptr);
    FrameSetRect(parent, {0, 0}, {800, 600});
    const FrameId credits = FrameCreate(parent, 0x80, 2, CreditsProc, 0, nullptr);
    s_tallHeight = 1000;
    CtlFrameListAddItem(FrameGetChild(credits, CREDITS_CHILD_LIST), 0, 1, TallProc, 0);
    FrameLayoutPass();
    for (u32 second = 0; second < 99; ++second) {
        TimeAdvance(1000);
        FrameUpdatePass(16);
        FrameLayoutPass();
    }
    ASSERT_TRUE(FrameIsValid(credits));
    // At 99 s the list's bottom is 16 units below the frame's top.
    const FrameRect list = FrameGetRect(FrameGetChild(credits, CREDITS_CHILD_LIST));
    // At 16 units a second the list has risen 99 x 16 = 1,584. Its top started at the frame's
    // bottom, so its own bottom is now at 1,584 - 1,000 = 584.
    EXPECT_NEAR(list.y0, 600 - 16, 0.01f);
    // 999 ms and then 2 ms put the clock at 99.999 s and 100.001 s, just short of the end and just
    // past it.
    TimeAdvance(999);
    FrameUpdatePass(16);
    EXPECT_TRUE(FrameIsValid(credits));
    TimeAdvance(2);
    FrameUpdatePass(16);
    FrameLayoutPass();
    EXPECT_FALSE(FrameIsValid(credits));
}

TEST_F(CreditsTest, TheGameViewRollsACategoryAndOpensTheBrowserOnItsLast) {
    const FrameId view = FrameCreate(Root(), 0, 1, FrameDefProc, 0, nullptr);
    FrameSetRect(view, {0, 0}, {1024, 768});
    const uintptr_t category[1] = {3};
    EXPECT_TRUE(GmViewOnReadingMessage(view, UI_MSG_CREDITS_ROLL, (uintptr_t)category, 1));
    const FrameId rolling = FrameGetChild(view, 2);
    ASSERT_NE(rolling, 0u);
    const FrameId list = FrameGetChild(rolling, CREDITS_CHILD_LIST);
    u32 items = 0, code = 0;
    FrameId item = 0;
    // Asks for the first item, then for the one after the last code seen; a zero item ends the
    // walk.
    CtlFrameListGetItem(list, CTL_FRAMELIST_FIRST, 0, &item, &code);
    while (item) {
        ++items;
        CtlFrameListGetItem(list, CTL_FRAMELIST_AFTER, code, &item, &code);
    }
    EXPECT_EQ(items, 85u);

    EXPECT_TRUE(GmViewOnReadingMessage(view, UI_MSG_CREDITS_BROWSE, 0, 0));
    const FrameId browser = FrameGetChild(view, 3);
    ASSERT_NE(browser, 0u);
    FrameLayoutPass();
    const FrameRect r = FrameGetRect(browser);
    // (1,024 - 300) / 2 = 362: the browser stands in the middle of the view's width.
    EXPECT_FLOAT_EQ(r.x0, 362);
    EXPECT_FLOAT_EQ(r.y0, 234);
    EXPECT_FLOAT_EQ(r.x1 - r.x0, 300);
    const FrameId chapters = FrameGetChild(browser, CREDITS_CHILD_CHAPTERS);
    EXPECT_EQ(CtlDropListGetCount(chapters), CREDITS_CHAPTERS);
    // Categories count from 1 and the drop list's selections from 0, hence the minus one here and
    // below.
    EXPECT_EQ(CtlDropListGetSelection(chapters), CREDITS_BROWSER_CATEGORY - 1);
    const FrameId page = CtlViewGetPage(FrameGetChild(browser, CREDITS_CHILD_LIST));
    EXPECT_TRUE(CtlFrameListIsEmpty(page));  // chapter 5 has no records
    // The player picks chapter 2, then chapter 1, which has none.
    const u32 counts[] = {0, 41};
    // Chapter 2 fills the page with 41 entries first, so chapter 1 also shows that the same page
    // is emptied again.
    for (u32 chapter : {2u, 1u}) {
        FrameSendMessage(browser, CREDITS_MSG_SHOW, chapter, 0);
        u32 n = 0;
        CtlFrameListGetItem(page, CTL_FRAMELIST_FIRST, 0, &item, &code);
        while (item) {
            ++n;
            CtlFrameListGetItem(page, CTL_FRAMELIST_AFTER, code, &item, &code);
        }
        EXPECT_EQ(n, counts[chapter - 1]) << chapter;
        EXPECT_EQ(CtlDropListGetSelection(chapters), chapter - 1);
    }
}
