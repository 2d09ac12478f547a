// The feat board: its asks for the shown category (at opening, on a tab change, every 30
// seconds), the ranked lines with medals, rank texts and tooltips from the mission client's
// records, the tooltip's names flowing in rows, and feats past the table ignored.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <tuple>
#include <vector>

#include "Base/Rtl/Log.h"
#include "Engine/Controls/CtlFrameList.h"
#include "Engine/Controls/CtlPage.h"
#include "Engine/Controls/CtlText.h"
#include "Engine/Controls/CtlView.h"
#include "Engine/Frame/FrText.h"
#include "Engine/Frame/FrameInt.h"
#include "Engine/Text/Text.h"
#include "Kx/Mission/Mission.h"
#include "Kx/Param/Param.h"
#include "Kx/Pref/Pref.h"
#include "Kx/Ui/Game/GmInt.h"
#include "Kx/Ui/Game/GmUiProcs.h"
#include "Kx/Ui/Game/GmView.h"
#include "Kx/Ui/Social/Feat/Feat.h"
#include "Kx/UiMsg/UiMsg.h"
#include "Tests/Support/UiWindowFixture.h"

namespace {

struct Heard {
    std::vector<std::pair<u32, u32>> requests;
    // Keyed by feat, category and rank, ranks counting from 0. A map keeps its elements in place
    // when others are added, so a pointer handed to the board holds until that very record is
    // erased or the map is replaced.
    std::map<std::tuple<u32, u32, u32>, MissionFeatEntry> records;
    std::vector<std::string> logs;
};
// The procedures are plain functions without captures, so they reach the test's state through this
// one object.
Heard& H() {
    static Heard h;
    return h;
}

void Sink(u32, const char16_t* text) {
    std::string s;
    for (const char16_t* p = text; *p; ++p)
        s.push_back((char)*p);
    if (s.find("Feat board") != std::string::npos)
        H().logs.push_back(s);
}

// A fixed 7 x 7 bullet, so the flow of names does not hang on any art.
i32 BulletProc(const FrameMsgHeader& hdr, uintptr_t wparam, uintptr_t lparam) {
    if (hdr.msgId == FRAME_MSG_MEASURE) {
        auto* m = reinterpret_cast<FrameMsgMeasure*>(wparam);
        m->answer[0] = m->answer[1] = 7;
        return 0;
    }
    return FrameDefProc(hdr, wparam, lparam);
}

// The team name is coded as a literal, so it needs no string file. Members are named MemberA,
// MemberB and so on; the count must fit the entry's names, and the tests go up to eight.
MissionFeatEntry Record(u32 feat, u32 category, u32 rank, u32 detail, u32 score, u32 members) {
    MissionFeatEntry e{};
    e.a = feat;
    e.b = detail;
    e.c = category;
    e.index = rank;
    e.value = score;
    e.text = TextEncode(8, TEXT_PARAM_LITERAL1, u"The Lantern Keepers", 0u);
    e.nameCount = members;
    for (u32 i = 0; i < members; ++i)
        e.names[i] = u"Member" + std::u16string(1, (char16_t)(u'A' + i));
    return e;
}

class FeatBoardTest : public UiWindowFixture {
protected:
    void SetUp() override {
        SetUiSize(1024, 768);
        UiWindowFixture::SetUp();
        PrefUnload();
        ParamParseText(u"-prefresetlocal");
        PrefLoad();
        // Emptied before the board exists, so whatever it does from its creation on is counted
        // from zero.
        H() = Heard{};
        LogSinkAdd(Sink);
        GmUiProcs p{};
        p.missionFeatRequest = [](u32 feat, u32 category) { H().requests.push_back({feat, category}); };
        // Null for a missing record is how the board learns that a rank has no line.
        p.missionFeatGet = [](u32 feat, u32 category, u32 index) -> const MissionFeatEntry* {
            const auto it = H().records.find({feat, category, index});
            return it == H().records.end() ? nullptr : &it->second;
        };
        p.bulletProc = BulletProc;
        // Installed before the board is created, so that it finds them from its first message on.
        GmSetUiProcs(&p);
        m_board = FrameCreate(Root(), 0, 30, FeatBoardProc, 0, u"FeatBoard");
        FrameSetRect(m_board, {100, 100}, {500, 500});
    }
    void TearDown() override {
        // The board goes first, while the procedures it may call are still installed.
        DestroyRoot();
        GmSetUiProcs(nullptr);
        PrefUnload();
        LogSinkRemove(Sink);
        UiWindowFixture::TearDown();
    }
    // The feat travels in the second word; the first stays 0 in these tests.
    void Open(u32 feat) {
        const uintptr_t words[2] = {0, feat};
        FrameSendMessage(m_board, UI_MSG_FEAT_BOARD, (uintptr_t)words, 2);
    }
    // Announces that the records of one feat and category have come. The message carries no
    // records: the board fetches them through missionFeatGet.
    void Lists(u32 feat, u32 category) {
        const uintptr_t words[2] = {feat, category};
        FrameSendMessage(m_board, UI_MSG_FEATS_CHANGED, (uintptr_t)words, 2);
    }
    // Each tab's page frame is a view, and the list hangs on that view's own page.
    FrameId List(u32 category) const {
        const FrameId view = CtlPageGetPageFrame(FrameGetChild(m_board, FEAT_BOARD_CHILD_TABS), category);
        return FrameGetChild(CtlViewGetPage(view), FEAT_PAGE_CHILD_LIST);
    }

    FrameId m_board = 0;
};

using Requests = std::vector<std::pair<u32, u32>>;

}  // namespace

TEST_F(FeatBoardTest, TheBoardAsksForTheShownCategoryAtOnceOnATabChangeAndEvery30Seconds) {
    Open(4);
    EXPECT_EQ(H().requests, (Requests{{4, 0}}));
    FrameTimersAdvance(29.5f);
    EXPECT_EQ(H().requests.size(), 1u);
    // 29.5 + 1 = 30.5 seconds, just past the interval; the repeated ask names the same feat and
    // category.
    FrameTimersAdvance(1);
    EXPECT_EQ(H().requests, (Requests{{4, 0}, {4, 0}}));
    // The player picks the second tab: asked at once, and the 30 seconds start again.
    const FrameId tabs = FrameGetChild(m_board, FEAT_BOARD_CHILD_TABS);
    FrameSendMessage(tabs, CTLPAGE_MSG_SHOW_PAGE, 1, 0);
    // The selection notice is sent by hand, as the tab control would send it for a click. The pick
    // adds a single ask, which the count of 3 further down confirms.
    const NotifyParams select{tabs, FEAT_BOARD_CHILD_TABS, CTLPAGE_NOTIFY_SELECT, 1, 0};
    FrameMsgSend(FrameFromId(m_board), FRAME_MSG_NOTIFY, (uintptr_t)&select, 0);
    EXPECT_EQ(H().requests.back(), (std::pair<u32, u32>{4, 1}));
    FrameTimersAdvance(20);
    EXPECT_EQ(H().requests.size(), 3u);
    // 20 + 10.5 = 30.5 seconds after the pick, so the next ask has come.
    FrameTimersAdvance(10.5f);
    EXPECT_EQ(H().requests.size(), 4u);
    EXPECT_TRUE(H().logs.empty());
}

TEST_F(FeatBoardTest, LinesShowMedalsForTheFirstThreeRanksAndTooltipsWhereTheyHaveMembers) {
    Open(2);
    // Five teams with scores from 1,000 down to 960. The detail argument is 0 for rank 1 alone,
    // and that is the line expected to have no tooltip.
    for (u32 rank = 0; rank < 5; ++rank)
        H().records[{2, 0, rank}] = Record(2, 0, rank, rank != 1, 1000 - rank * 10, rank + 1);
    // Stored but never announced, so the second tab must stay empty although its record could be
    // read.
    H().records[{2, 1, 0}] = Record(2, 1, 0, 1, 5, 1);
    Lists(2, 0);
    Lists(3, 0);  // another feat's lists: not this board's
    const FrameId list = List(0);
    FrameLayoutPass();
    for (u32 rank = 0; rank < 5; ++rank) {
        // A line's item code is its rank, counted from 0.
        const FrameId line = CtlFrameListGetItemFrameId(list, rank);
        ASSERT_NE(line, 0u) << rank;
        const FrameId medal = FrameGetChild(line, FEAT_ENTRY_CHILD_MEDAL);
        const FrameId number = FrameGetChild(line, FEAT_ENTRY_CHILD_RANK);
        EXPECT_EQ(medal != 0, rank < 3) << rank;
        EXPECT_EQ(number != 0, rank >= 3) << rank;
        if (medal) {
            const FrameRect r = FrameGetRect(medal);
            EXPECT_FLOAT_EQ(r.x1 - r.x0, rank == 0 ? 32 : 24) << rank;
            EXPECT_FLOAT_EQ(r.y1 - r.y0, rank == 0 ? 32 : 24) << rank;
        } else {
            TArray<char16_t> coded;
            FrameSendMessage(number, CTLTEXT_MSG_GET_CODED, 0, (uintptr_t)&coded);
            // Compared in coded form, so no text has to be decoded. The number shown is one more
            // than the rank: rank 3 reads 4.
            EXPECT_EQ(std::u16string(coded.Ptr()),
                      std::u16string(TextEncode(27505, TEXT_PARAM_NUM1, rank + 1, 0u)));
        }
        EXPECT_EQ(FrameHasTooltip(line), rank != 1) << rank;
        EXPECT_EQ(FrameGetTextStyle(FrameGetChild(line, FEAT_ENTRY_CHILD_NAME)), rank == 0  ? 8u
                                                                                 : rank < 3 ? 7u
                                                                                            : 0u);
    }
    EXPECT_EQ(CtlFrameListGetItemFrameId(List(1), 0), 0u);  // the second tab's lines have not come
    // A new answer rebuilds the lines: fewer records, fewer lines.
    H().records.erase({2, 0, 4});
    H().records.erase({2, 0, 3});
    Lists(2, 0);
    EXPECT_EQ(CtlFrameListGetItemFrameId(list, 3), 0u);
    EXPECT_NE(CtlFrameListGetItemFrameId(list, 2), 0u);
}

TEST_F(FeatBoardTest, FeatsAndCategoriesPastTheTablesAreIgnoredAndLogged) {
    // 13 is the first feat past the table and the next value the largest u32. Each is refused with
    // one log line and no ask.
    Open(13);
    Open(0xFFFFFFFFu);
    EXPECT_TRUE(H().requests.empty());
    EXPECT_EQ(H().logs.size(), 2u);
    H().records[{13, 0, 0}] = Record(13, 0, 0, 0, 1, 1);
    Lists(13, 0);  // the board's feat is still unset (13): no lines for it
    EXPECT_EQ(CtlFrameListGetItemFrameId(List(0), 0), 0u);
    Open(1);
    Lists(1, 3);
    // Two lines from the refused opens and two from the Lists calls: feat 13, then category 3.
    // Open(1) is a good feat and logs nothing.
    EXPECT_EQ(H().logs.size(), 4u);
    // One word where the message needs two: it is refused and logged, not read past its end.
    const uintptr_t shortPayload[1] = {1};
    FrameSendMessage(m_board, UI_MSG_FEATS_CHANGED, (uintptr_t)shortPayload, 1);
    EXPECT_EQ(H().logs.size(), 5u);
}

TEST_F(FeatBoardTest, ATeamOfEightFlowsItsNamesOverRowsWithBulletsBetween) {
    H().records[{5, 2, 0}] = Record(5, 2, 0, 1, 77, 8);
    const FeatDetailKey key{5, 2, 0};
    const FrameId tip = FrameCreate(Root(), 0, 31, FeatDetailProc, (uintptr_t)&key, nullptr);
    const FrameVec2 size = FrameMeasure(tip, {0, 0});
    EXPECT_GE(size.x, 224 + 68.0f);
    EXPECT_GE(size.y, 96.0f);
    // A narrow box (the names' room past the medal is a few bullets wide) wraps the names.
    FrameSetRect(tip, {0, 0}, {112, size.y});
    FrameLayoutPass();
    for (u32 i = 0; i < 8; ++i)
        ASSERT_NE(FrameGetChild(tip, FEAT_DETAIL_CHILD_NAME_FIRST + i), 0u) << i;
    // Eight names have seven gaps, and bullet i - 1 stands before name i.
    for (u32 i = 0; i < 7; ++i)
        ASSERT_NE(FrameGetChild(tip, FEAT_DETAIL_CHILD_BULLET_FIRST + i), 0u) << i;
    EXPECT_EQ(FrameGetChild(tip, FEAT_DETAIL_CHILD_BULLET_FIRST + 7), 0u);
    // More than one row: some name starts a row below the first, and its bullet is hidden.
    const float firstTop = FrameGetRect(FrameGetChild(tip, FEAT_DETAIL_CHILD_NAME_FIRST)).y1;
    bool wrapped = false;
    for (u32 i = 1; i < 8; ++i) {
        const FrameId name = FrameGetChild(tip, FEAT_DETAIL_CHILD_NAME_FIRST + i);
        const FrameId bullet = FrameGetChild(tip, FEAT_DETAIL_CHILD_BULLET_FIRST + i - 1);
        // y1 is the top edge and heights grow upwards, so a lower row has a smaller y1; half a
        // unit absorbs rounding.
        const bool below = FrameGetRect(name).y1 < firstTop - 0.5f;
        // Only the first name found below is sure to begin a row. Later ones may stand in the
        // middle of theirs, with their bullet shown, so they are not checked.
        if (below && !wrapped) {
            wrapped = true;
            EXPECT_FALSE(FrameIsShown(bullet)) << i;
        }
        if (!below) {
            EXPECT_TRUE(FrameIsShown(bullet)) << i;
        }
    }
    EXPECT_TRUE(wrapped);
    // A line whose record went has an empty tooltip.
    const FeatDetailKey gone{5, 2, 6};
    const FrameId empty = FrameCreate(Root(), 0, 32, FeatDetailProc, (uintptr_t)&gone, nullptr);
    EXPECT_EQ(FrameEnumChildren(empty, FRAME_REL_FIRST_CHILD, 0), 0u);
}

TEST_F(FeatBoardTest, TheGameViewOpensTheBoardAsItsDialogAndPassesTheFeatOn) {
    // Starts from the installed set, so the fixture's ask and lookup procedures stay in force
    // beside the added dialog.
    GmUiProcs p = GmProcs();
    p.dlgFeatBoardProc = FeatBoardProc;
    GmSetUiProcs(&p);
    const FrameId view = FrameCreate(Root(), 0, 1, FrameDefProc, 0, nullptr);
    const uintptr_t words[2] = {0, 6};
    EXPECT_TRUE(GmViewOnReadingMessage(view, UI_MSG_FEAT_BOARD, (uintptr_t)words, 2));
    const FrameId board = GmViewDialogGetFrame(view, 12);
    ASSERT_NE(board, 0u);
    EXPECT_EQ(FrameGetChildId(board), GM_VIEW_CONTROL_DIALOG_FIRST + 12);
    // The view has passed the opening message on to the dialog it just made. The fixture's own
    // board was never opened and adds no ask here.
    EXPECT_EQ(H().requests, (Requests{{6, 0}}));
    // Another agent's board while it is open: the same dialog, the new feat.
    const uintptr_t again[2] = {0, 7};
    GmViewOnReadingMessage(view, UI_MSG_FEAT_BOARD, (uintptr_t)again, 2);
    EXPECT_EQ(GmViewDialogGetFrame(view, 12), board);
    EXPECT_EQ(H().requests, (Requests{{6, 0}, {7, 0}}));
}
