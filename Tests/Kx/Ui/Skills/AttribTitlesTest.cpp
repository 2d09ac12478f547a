// The character sheet's titles page on the frame system: the order of its rows and how a changed
// or new title finds its place, the check box that asks to display a title and follows the
// server's answer, and a row's bar, name and tooltip read from the title and its tiers.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "Engine/Controls/CtlBtn.h"
#include "Engine/Controls/CtlFrameList.h"
#include "Engine/Controls/CtlProgress.h"
#include "Engine/Controls/CtlText.h"
#include "Engine/Controls/CtlView.h"
#include "Engine/Frame/FrameWords.h"
#include "Engine/Text/Text.h"
#include "Kx/Const/ConstTitle.h"
#include "Kx/Ui/Controls/UiCtlProgress.h"
#include "Kx/Ui/Skills/AttribFrame.h"
#include "Kx/Ui/Skills/AttribInt.h"
#include "Kx/UiMsg/UiMsg.h"
#include "Tests/Engine/Controls/CtlTestEnv.h"
#include "Tests/Kx/Ui/Skills/SkillsTestEnv.h"

namespace AttribTitlesTests {

using namespace SkillsTest;

constexpr u32 LAST = GM_CHAR_TITLE_LAST_TIER;
constexpr u32 PLAYER = 4;

// A title: flags, points, current tier, its start, the next tier and its points, rank scale,
// lowest displayable tier.
GmCharTitle Title(u32 flags, u32 points, u32 tier, u32 start, u32 next, u32 nextPoints, u32 lowest = 0) {
    return {flags, points, tier, start, next, nextPoints, 1, lowest, nullptr, nullptr};
}
std::u16string TierName(u32 tier) {
    return TextEncodeId(6000 + tier);
}
std::u16string Number(u32 n) {
    return TextEncode(4, TEXT_PARAM_NUM1, n, 0u);
}

// The bars' captions as last set, by bar (the bars are the game's bars beneath).
std::map<FrameId, std::u16string> s_captions;
i32 RecordingBarProc(const FrameMsgHeader& hdr, uintptr_t wparam, uintptr_t lparam) {
    if (hdr.msgId == FRAME_MSG_GET_BASE) {
        auto* base = (GetBaseParams*)wparam;
        *base->baseProc = UiCtlProgressStatProc;
        *base->baseCreateParam = 0;
        return 0;
    }
    if (hdr.frameId && hdr.msgId == CTL_PROGRESS_MSG_SET_CAPTION)
        s_captions[hdr.frameId] = wparam ? reinterpret_cast<const char16_t*>(wparam) : u"";
    return FrameDefProc(hdr, wparam, lparam);
}

class AttribTitlesTest : public CtlTest::DrawFixture {
protected:
    void SetUp() override {
        DrawFixture::SetUp();
        SkillsTest::Begin();
        s_world.player = PLAYER;
        GmUiProcs p = GmProcs();
        p.progressStatProc = RecordingBarProc;
        GmSetUiProcs(&p);
        s_captions.clear();
    }
    void TearDown() override {
        SkillsTest::End();
        DrawFixture::TearDown();
    }
    static void AddTitle(u32 title, const GmCharTitle& record, u32 rank, u32 tierFlags = 0) {
        s_world.titles[title] = {record, TextEncodeId(5000), TextEncodeId(5001)};
        s_world.tiers[record.tier] = {tierFlags, rank, TierName(record.tier)};
    }
    FrameId Make(FrameProc proc = AttribTitlesProc, uintptr_t param = 0) {
        const FrameId f = FrameCreate(root, 0, ++m_child, proc, param, nullptr);
        FrameSetRect(f, {10, 10}, {400, 500});
        Pass();
        return f;
    }
    static FrameId ListOf(FrameId page) {
        FrameId list = 0;
        FrameSendMessage(FrameGetChild(page, ATTRIB_TITLES_CHILD_VIEW), CTL_VIEW_MSG_GET_PAGE, 0, (uintptr_t)&list);
        return list;
    }
    static std::vector<u32> Order(FrameId list) {
        std::vector<u32> out;
        FrameId f = 0;
        u32 code = 0;
        CtlFrameListGetShownItem(list, CTL_FRAMELIST_FIRST, 0, &f, &code);
        while (f) {
            out.push_back(code);
            const u32 at = code;
            f = 0;
            CtlFrameListGetShownItem(list, CTL_FRAMELIST_AFTER, at, &f, &code);
        }
        return out;
    }
    static u32 Query(FrameId f, u32 msg) {
        u32 value = 0;
        FrameSendMessage(f, msg, 0, (uintptr_t)&value);
        return value;
    }
    static std::u16string TextOf(FrameId text) {
        TArray<char16_t> coded;
        FrameSendMessage(text, CTLTEXT_MSG_GET_CODED, 0, (uintptr_t)&coded);
        return coded.Count() ? std::u16string(coded.Ptr()) : std::u16string();
    }
    u32 m_child = 0;
};

// Titles at their last tier come first; then titles ranked in whole numbers, ranked in
// thousandths, unranked; then the higher rank and the greater progress. Equal rows keep the
// order they came in. A title that changes moves to its place and a new one is added in its
// place; the last row has no separator.
TEST_F(AttribTitlesTest, RowsSortLastTierFirstThenKindRankAndProgress) {
    // title -> {record, rank of its current tier}; each title its own tier (tier = 10 + title).
    struct Case {
        u32 title;
        GmCharTitle record;
        u32 rank;
    };
    const Case cases[] = {
        {1, Title(0, 150, 11, 100, 0, 200), 3},   // ranked, progress 0.5
        {2, Title(0, 900, 12, 800, 0, LAST), 0},  // last tier, unranked
        {3, Title(0, 190, 13, 100, 0, 200), 0},   // unranked, progress 0.9
        {4, Title(0, 180, 14, 100, 0, 200), 3},   // ranked, progress 0.8
        {5, Title(1, 500, 15, 0, 0, 2000), 5},    // ranked in thousandths
        {6, Title(0, 110, 16, 100, 0, 200), 2},   // lower rank
        {7, Title(0, 50, 17, 0, 0, 100), 3},      // as title 1
    };
    for (const Case& c : cases)
        AddTitle(c.title, c.record, c.rank);
    s_world.titles[8] = {Title(0, 0, 18, 0, 0, 10), u"", u""};  // not held: no row

    const FrameId page = Make();
    const FrameId list = ListOf(page);
    EXPECT_EQ(Order(list), (std::vector<u32>{2, 4, 1, 7, 6, 5, 3}));
    EXPECT_TRUE(FrameGetChild(CtlFrameListGetItemFrameId(list, 2), ATTRIB_TITLE_CHILD_SEPARATOR));
    EXPECT_FALSE(FrameGetChild(CtlFrameListGetItemFrameId(list, 3), ATTRIB_TITLE_CHILD_SEPARATOR));

    // Title 3 reaches its last tier: it follows title 2, the equal row that was there first.
    s_world.titles[3].record = Title(0, 300, 13, 200, 0, LAST);
    FrameBroadcast(UI_MSG_TITLE_CHANGED, 3, 0);
    EXPECT_EQ(Order(list), (std::vector<u32>{2, 3, 4, 1, 7, 6, 5}));
    EXPECT_TRUE(FrameGetChild(CtlFrameListGetItemFrameId(list, 3), ATTRIB_TITLE_CHILD_SEPARATOR));
    EXPECT_FALSE(FrameGetChild(CtlFrameListGetItemFrameId(list, 5), ATTRIB_TITLE_CHILD_SEPARATOR));

    // A title the character gains gets its row in its place: rank 4 between rank 5 and 3.
    AddTitle(9, Title(0, 120, 19, 100, 0, 200), 4);
    FrameBroadcast(UI_MSG_TITLE_CHANGED, 9, 0);
    EXPECT_EQ(Order(list), (std::vector<u32>{2, 3, 9, 4, 1, 7, 6, 5}));
}

// The check box shows whether the title's current tier is the one the local player displays;
// clicking it (or the row) asks to display the title or to display none, and the box follows the
// server's answer for the local player only. A tier below the lowest displayable one has no box.
TEST_F(AttribTitlesTest, TheCheckBoxAsksToDisplayTheTitleOrNone) {
    AddTitle(1, Title(0, 150, 12, 100, 0, 200, 10), 2);
    AddTitle(2, Title(0, 50, 20, 0, 0, 100, 21), 1);
    const FrameId list = ListOf(Make());
    const FrameId row = CtlFrameListGetItemFrameId(list, 1);
    const FrameId box = FrameGetChild(row, ATTRIB_TITLE_CHILD_CHECK);
    EXPECT_TRUE(FrameIsShown(box));
    EXPECT_EQ(Query(box, CTL_BTN_MSG_GET_CHECKED), 0u);
    EXPECT_FALSE(FrameIsShown(FrameGetChild(CtlFrameListGetItemFrameId(list, 2), ATTRIB_TITLE_CHILD_CHECK)));

    FrameSendMessage(box, CTL_BTN_MSG_CLICK, 0, 0);
    EXPECT_EQ(s_world.titleRequests, (std::vector<std::vector<u32>>{{1, 1}}));

    // Another player's title changes nothing; the local player's answer checks the box.
    s_world.displayed[PLAYER] = 12;
    FrameSendMessage(box, CTL_BTN_MSG_SET_CHECKED, 0, 0);
    FrameBroadcastWords(UI_MSG_PLAYER_VALUE_CHANGED, {PLAYER + 1, 12});
    EXPECT_EQ(Query(box, CTL_BTN_MSG_GET_CHECKED), 0u);
    FrameBroadcastWords(UI_MSG_PLAYER_VALUE_CHANGED, {PLAYER, 12});
    EXPECT_EQ(Query(box, CTL_BTN_MSG_GET_CHECKED), 1u);

    // A left press on the row clicks the box: now cleared, it asks to display none.
    FrameRect at{};
    CtlFrameListGetItemRect(list, 1, &at);
    Click(at.x1 - 4, at.y1 - 3);  // right of the name, above the bar
    EXPECT_EQ(s_world.titleRequests, (std::vector<std::vector<u32>>{{1, 1}, {0}}));
}

// A row's bar, its caption and its name, and the title's tooltip, by the title's flags and tiers.
TEST_F(AttribTitlesTest, BarNameAndTooltipReadTheTitleAndItsTiers) {
    struct Case {
        const char* what;
        GmCharTitle record;
        u32 rank, tierFlags;
        u32 barMax, barValue;
        std::u16string caption, name, tip;
    };
    const std::u16string title7 = TextEncodeId(ConstTitleGet(7)->text);
    const Case cases[] = {
        {"between tiers, ranked: the bar from the tier's start, the rank after the name",
         Title(0, 150, 12, 100, 13, 300), 3, 0, 200, 50, TextEncode(5000, TEXT_PARAM_SEGMENT1, Number(150).c_str(), 0u),
         TextAppend(TextEncodeId(11), 33146, TEXT_PARAM_SEGMENT1, TierName(12).c_str(), TEXT_PARAM_SEGMENT1 + 1,
                    Number(3).c_str(), 0u),
         TextEncode(5001, TEXT_PARAM_SEGMENT1, TierName(13).c_str(), TEXT_PARAM_SEGMENT1 + 1, Number(300).c_str(), 0u)},
        {"points in thousandths, the rank in tenths",
         Title(1, 1500, 12, 0, 13, 2000), 25, 1, 1000, 1000,
         TextEncode(5000, TEXT_PARAM_SEGMENT1, TextEncode(33145, TEXT_PARAM_NUM1, 150u, TEXT_PARAM_NUM1 + 1, 0u, 0u), 0u),
         TextAppend(TextEncodeId(11), 33146, TEXT_PARAM_SEGMENT1, TierName(12).c_str(), TEXT_PARAM_SEGMENT1 + 1,
                    TextEncode(33145, TEXT_PARAM_NUM1, 2u, TEXT_PARAM_NUM1 + 1, 5u, 0u), 0u),
         TextEncode(5001, TEXT_PARAM_SEGMENT1, TierName(13).c_str(), TEXT_PARAM_SEGMENT1 + 1,
                    TextEncode(33145, TEXT_PARAM_NUM1, 200u, TEXT_PARAM_NUM1 + 1, 0u, 0u), 0u)},
        {"the last tier, unranked, against the next tier's: the tier's start, the title's name",
         Title(2, 900, 12, 800, 0, LAST), 0, 0, 1, 1,
         TextEncode(32924, TEXT_PARAM_NUM1, 900u, TEXT_PARAM_NUM1 + 1, 800u, 0u),
         TextEncode(30909, TEXT_PARAM_SEGMENT1, title7.c_str(), 0u),
         TextEncode(27531, TEXT_PARAM_SEGMENT1, TierName(12).c_str(), TEXT_PARAM_SEGMENT1 + 1, title7.c_str(), 0u)},
        {"below the lowest displayable tier: the tooltip names the tier it may be displayed from",
         Title(0, 150, 12, 100, 13, 300, 14), 0, 0, 200, 50,
         TextEncode(5000, TEXT_PARAM_SEGMENT1, Number(150).c_str(), 0u),
         TextEncode(30909, TEXT_PARAM_SEGMENT1, title7.c_str(), 0u),
         TextAppend(TextAppendId(TextEncode(5001, TEXT_PARAM_SEGMENT1, TierName(13).c_str(), TEXT_PARAM_SEGMENT1 + 1,
                                            Number(300).c_str(), 0u),
                                 7),
                    32619, TEXT_PARAM_SEGMENT1, TierName(14).c_str(), 0u)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        s_world.titles.clear();
        s_world.tiers.clear();
        AddTitle(7, c.record, c.rank, c.tierFlags);
        for (u32 tier : {13u, 14u})
            s_world.tiers[tier] = {0, 0, TierName(tier)};
        const FrameId page = Make();
        const FrameId row = CtlFrameListGetItemFrameId(ListOf(page), 7);
        const FrameId bar = FrameGetChild(row, ATTRIB_TITLE_CHILD_BAR);
        EXPECT_EQ(Query(bar, CTL_PROGRESS_MSG_GET_MAX), c.barMax);
        EXPECT_EQ(Query(bar, CTL_PROGRESS_MSG_GET_CURRENT), c.barValue);
        EXPECT_EQ(s_captions[bar], c.caption);
        EXPECT_EQ(TextOf(FrameGetChild(row, ATTRIB_TITLE_CHILD_NAME)), c.name);
        EXPECT_EQ(Coded(AttribTitleTipText(7)), c.tip);
        FrameDestroy(page);
    }

    // The server's texts: a next tier the client was not told of drops the tooltip's line, and a
    // bar format that does not decode leaves the bar without a caption.
    s_world.tiers.erase(13);
    s_world.titles[7].bar = u"x";
    EXPECT_EQ(Coded(AttribTitleTipText(7)), TextAppend(u"", 32619, TEXT_PARAM_SEGMENT1, TierName(14).c_str(), 0u));
    const FrameId row = CtlFrameListGetItemFrameId(ListOf(Make()), 7);
    const FrameId bar = FrameGetChild(row, ATTRIB_TITLE_CHILD_BAR);
    ASSERT_TRUE(s_captions.count(bar));
    EXPECT_EQ(s_captions[bar], u"");
}

}  // namespace AttribTitlesTests
