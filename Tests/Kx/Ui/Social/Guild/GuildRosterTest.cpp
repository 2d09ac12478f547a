// The guild roster and its member rows over the guild client fed by the sandbox's scripts: the
// categories by rank with their titles and counts, moves on promotion, the invite categories by
// the own rank and the guild's level, collapsed categories kept in the context, the member order
// on the test clock, the action menu by ranks, its confirmations and the requests they start,
// and the offline times.
#include "Engine/Frame/FrameInt.h"
#include "Kx/Const/Programmer/ConstTime.h"
#include "Kx/Ui/Common/UiTip.h"
#include "Kx/Ui/Controls/UiCtlGroupHeader.h"
#include "Tests/Engine/Frame/FrameInputEnv.h"
#include "Base/Os/Linux/OsTimeConv.h"
#include "Tests/Kx/Ui/Social/Guild/GuildFixture.h"

namespace GuildRosterTests {

namespace {

using namespace GuildUiTest;

constexpr u32 SEG1 = TEXT_PARAM_SEGMENT1, NUM1 = TEXT_PARAM_NUM1, NUM2 = TEXT_PARAM_NUM1 + 1;

// Member lines: name, character name, rank, online state, offline minutes.
std::string MemberLine(const std::string& name, u32 rank, u32 online, u32 minutes = 0) {
    return "0x126 \"" + name + "\" \"" + name + "\" \"\" \"\" 0 " + std::to_string(minutes) + " 0 " +
           std::to_string(online) + " " + std::to_string(rank) + "\n";
}

class GuildRosterTest : public Fixture {
public:
    // Alpha (level 45) joined at the rank, with the member lines, the window open on the roster.
    void Start(u32 rank, const std::string& members, const char* level = "45") {
        Play("0x120 3 [1] \"Alpha\" \"ALP\" " + std::string(level) +
             " 2 1 2 3 4 5 600 7 1 50 44 33 22 0\n0x117 3 [1] " + std::to_string(rank) + "\n" + members + "0x11b\n");
        Open();
    }
    void Tick() {
        FrameTimerMsg t{0, GUILD_ROSTER_TICK_SECONDS};
        FrameMsgSend(FrameFromId(Tab(GUILD_PAGE_ROSTER)), FRAME_MSG_TIMER, (uintptr_t)&t, 0);
    }
    Coded Counted(u32 rank, u32 online, u32 total) const {
        const Coded title = C(TextEncodeId(rank == 3 ? 36696 : rank == 4 ? 36699 : 36692));
        return C(TextEncode(35880, SEG1, title.c_str(), NUM1, online, NUM2, total, 0u));
    }
    Coded StateOf(u32 rank, const char16_t* name) const {
        return CodedOf(FrameGetChild(Row(rank, name), GUILD_MEMBER_CHILD_STATE));
    }
};

}  // namespace

TEST_F(GuildRosterTest, CategoriesByRankWithTitlesAndCounts) {
    Start(3, MemberLine("Lea", 5, 1));
    EXPECT_EQ(CategoryRanks(), std::vector<u32>{5});
    EXPECT_EQ(Title(5), C(TextEncodeId(36697)));

    // Three of rank 3, one online: 35880 with 1 and 3 (the player, Rowan Ash, is one of them).
    Play(MemberLine("Rowan Ash", 3, 1) + MemberLine("Bo", 3, 0) + MemberLine("Cy", 3, 0));
    EXPECT_EQ(CategoryRanks(), (std::vector<u32>{5, 3}));
    EXPECT_EQ(Title(3), Counted(3, 1, 3));
    EXPECT_EQ(Counts(3), std::make_pair(1u, 3u));

    // Bo promoted to 4: category 4 appears between 5 and 3 and takes him.
    Play("0x12c 4\n0x129 \"Bo\"\n");
    EXPECT_EQ(CategoryRanks(), (std::vector<u32>{5, 4, 3}));
    EXPECT_EQ(Title(4), Counted(4, 0, 1));
    EXPECT_EQ(Title(3), Counted(3, 1, 2));
    // Cy too, then Rowan: category 3 goes once empty.
    Play("0x12c 4\n0x129 \"Cy\"\n0x12c 4\n0x129 \"Rowan Ash\"\n");
    EXPECT_EQ(CategoryRanks(), (std::vector<u32>{5, 4}));
    EXPECT_EQ(Counts(4), std::make_pair(1u, 3u));

    // Online state changes adjust the count in place; a removal of a name the guild does not
    // hold changes nothing; a removal empties and drops a category.
    Play("0x12b 0 1\n0x129 \"Bo\"\n0x127 \"Nobody\"\n");
    EXPECT_EQ(Counts(4), std::make_pair(2u, 3u));
    Play("0x127 \"Lea\"\n");
    EXPECT_EQ(CategoryRanks(), std::vector<u32>{4});
}

TEST_F(GuildRosterTest, InviteCategoriesFollowTheOwnRankAndTheGuildLevel) {
    Start(3, MemberLine("Rowan Ash", 3, 1), "39");
    EXPECT_EQ(CategoryRanks(), std::vector<u32>{3});
    // Promoted to 4: invited players and guests, each with its hint; the guild's level 39 gives
    // the guests' hint 36695.
    Play("0x11c 4\n");
    EXPECT_EQ(CategoryRanks(), (std::vector<u32>{3, 1, 2}));
    EXPECT_EQ(CodedOf(CategoryItem(1, GUILD_CATEGORY_ITEM_HINT)), C(TextEncodeId(516)));
    EXPECT_EQ(CodedOf(CategoryItem(2, GUILD_CATEGORY_ITEM_HINT)), C(TextEncodeId(36695)));
    Play("0x125 3 40\n");
    EXPECT_EQ(CodedOf(CategoryItem(2, GUILD_CATEGORY_ITEM_HINT)), C(TextEncodeId(515)));
    EXPECT_EQ(Title(1), C(TextEncodeId(35881)));

    // A guest arrives; demotion to 3 drops the empty invited category and keeps the guests'.
    Play(MemberLine("Gus", 2, 0));
    EXPECT_EQ(Title(2), Counted(2, 0, 1));
    Play("0x11c 3\n");
    EXPECT_EQ(CategoryRanks(), (std::vector<u32>{3, 2}));
    EXPECT_EQ(CodedOf(CategoryItem(2, GUILD_CATEGORY_ITEM_HINT)), C(TextEncodeId(36694)));
    // An invited player's category counts only the total; an online one who leaves takes the
    // online count with him, though his row shows no state.
    Play("0x11c 4\n" + MemberLine("Ivy", 1, 0) + MemberLine("Ike", 1, 1));
    EXPECT_EQ(Title(1), C(TextEncode(33692, SEG1, TextEncodeId(35881), NUM1, 2u, 0u)));
    EXPECT_EQ(Counts(1), std::make_pair(1u, 2u));
    Play("0x127 \"Ike\"\n");
    EXPECT_EQ(Counts(1), std::make_pair(0u, 1u));
}

TEST_F(GuildRosterTest, CollapsedCategoriesAreKeptUntilTheContextResets) {
    Start(3, MemberLine("Rowan Ash", 3, 1) + MemberLine("Lea", 5, 0));
    const FrameId header = CategoryItem(3, GUILD_CATEGORY_ITEM_HEADER);
    FrameNotifyParent(header, UI_CTL_GROUP_HEADER_NOTIFY_TOGGLED, 0, 0);
    EXPECT_EQ(GuildContextGet()->m_memberCollapsed, 1u << 3);
    Open();
    u32 open = 1;
    FrameSendMessage(CategoryItem(3, GUILD_CATEGORY_ITEM_HEADER), UI_CTL_GROUP_HEADER_MSG_IS_OPEN, 0, (uintptr_t)&open);
    EXPECT_EQ(open, 0u);
    EXPECT_FALSE(CtlFrameListIsItemShown(FrameGetChild(Category(3), GUILD_CATEGORY_CHILD_ITEMS), GUILD_CATEGORY_ITEM_ROWS));
    EXPECT_TRUE(CtlFrameListIsItemShown(FrameGetChild(Category(5), GUILD_CATEGORY_CHILD_ITEMS), GUILD_CATEGORY_ITEM_ROWS));
    GuildContextReset();
    Open();
    FrameSendMessage(CategoryItem(3, GUILD_CATEGORY_ITEM_HEADER), UI_CTL_GROUP_HEADER_MSG_IS_OPEN, 0, (uintptr_t)&open);
    EXPECT_EQ(open, 1u);
}

// Online members by name; offline ones with a known time by its unit and then count (the
// shorter first); those without a time last, by name.
TEST_F(GuildRosterTest, MembersSortOnlineByNameThenByTimeOfflineThenUnknown) {
    Start(3, MemberLine("Rowan Ash", 3, 1) + MemberLine("Zed", 3, 2) + MemberLine("Abe", 3, 3) +
                 MemberLine("Hours2", 3, 0, 120) + MemberLine("Min5", 3, 0, 5) + MemberLine("Min50", 3, 0, 50) +
                 MemberLine("Anon", 3, 0, 0) + MemberLine("Days1", 3, 0, 24 * 60) + MemberLine("Bnon", 3, 0, 0));
    EXPECT_EQ(RowNames(3), (std::vector<Coded>{u"Abe", u"Rowan Ash", u"Zed", u"Min5", u"Min50", u"Hours2", u"Days1",
                                                u"Anon", u"Bnon"}));
    // Five minutes against two hours, on the clock two hours on: 125 minutes is still 2 hours,
    // so the one gone longer by count (4 hours) sorts after.
    auto index = [](const char16_t* name) {
        u32 at = 0;
        while (const char16_t* n = GuildCliEnumMembers(&at))
            if (Coded(n) == name)
                return at - 1;
        return 0u;
    };
    const u32 now = TimeGetMs();
    EXPECT_FALSE(GuildMemberSortsAfter(index(u"Min5"), index(u"Hours2"), now));
    EXPECT_TRUE(GuildMemberSortsAfter(index(u"Hours2"), index(u"Min5"), now));
    EXPECT_FALSE(GuildMemberSortsAfter(index(u"Hours2"), index(u"Min5"), now - 1));
    EXPECT_TRUE(GuildMemberSortsAfter(index(u"Anon"), index(u"Days1"), now));
    EXPECT_TRUE(GuildMemberSortsAfter(index(u"Min5"), index(u"Zed"), now));
}

TEST_F(GuildRosterTest, OfflineTimeTextFollowsItsUnitAndCount) {
    Start(3, MemberLine("Rowan Ash", 3, 1) + MemberLine("Bo", 3, 0, 5) + MemberLine("Cy", 3, 0, 0) +
                 MemberLine("Ivy", 1, 0));
    EXPECT_EQ(StateOf(3, u"Rowan Ash"), C(TextEncodeId(494)));
    EXPECT_EQ(StateOf(3, u"Cy"), C(TextEncodeId(493)));
    EXPECT_EQ(StateOf(3, u"Bo"), C(ConstTimeFormatUnit({TIME_UNIT_MINUTE, 5})));
    Advance(59 * 1000);
    Tick();
    EXPECT_EQ(StateOf(3, u"Bo"), C(ConstTimeFormatUnit({TIME_UNIT_MINUTE, 5})));
    Advance(1000);
    Tick();
    EXPECT_EQ(StateOf(3, u"Bo"), C(ConstTimeFormatUnit({TIME_UNIT_MINUTE, 6})));
    for (int minute = 0; minute < 54; ++minute)
        Advance(60 * 1000);
    Tick();
    EXPECT_EQ(StateOf(3, u"Bo"), C(ConstTimeFormatUnit({TIME_UNIT_HOUR, 1})));
    // An invited player's row has no state text (the player is rank 3: no invite category, so
    // the row is looked up with rank 4's view below).
    Play("0x11c 4\n");
    EXPECT_NE(Row(1, u"Ivy"), 0u);
    EXPECT_EQ(FrameGetChild(Row(1, u"Ivy"), GUILD_MEMBER_CHILD_STATE), 0u);
}

// The tooltip: the character name, the account name when it differs, the join date, the third
// name, the note and the state with the time offline; it changes with the member.
TEST_F(GuildRosterTest, MemberTooltipShowsTheDetailsAndFollowsChanges) {
    Start(3, "0x126 \"Bo\" \"Bobby\" \"Third\" \"Tanks on Fridays\" 0 5 40000 0 3\n");
    u32 at = 0;
    GuildCliEnumMembers(&at);
    std::unique_ptr<UiTipContent> tip(GuildMemberTipCreate(at - 1));
    auto line = [](const Coded& text, const char16_t* coded) {
        Coded out = C(TextConcat(text.c_str(), TextEncode(8, TEXT_PARAM_LITERAL1, u"\n", 0u)));
        return C(TextConcat(out.c_str(), coded));
    };
    Coded expected = C(TextEncode(8, TEXT_PARAM_LITERAL1, u"Bobby", 0u));
    expected = line(expected, TextEncode(559, TEXT_PARAM_LITERAL1, u"Bo", 0u));
    const Coded joined = C(ConstTimeFormatText(OsTimeFromDayMinute(40000), true));
    expected = line(expected, TextEncode(554, TEXT_PARAM_SEGMENT1, joined.c_str(), 0u));
    expected = line(expected, TextEncode(555, TEXT_PARAM_LITERAL1, u"Third", 0u));
    expected = line(expected, TextEncode(8, TEXT_PARAM_LITERAL1, u"Tanks on Fridays", 0u));
    const Coded offline = C(TextEncodeId(493)), elapsed = C(ConstTimeFormatElapsed(300));
    expected = line(expected, TextEncode(38395, TEXT_PARAM_SEGMENT1, offline.c_str(), TEXT_PARAM_SEGMENT1 + 1,
                                         elapsed.c_str(), 0u));
    EXPECT_EQ(C(tip->GetText()), expected);
    // Its member's change asks for the text again; another member's does not.
    const GuildClient::Member* bo = GuildCliGetMember(at - 1);
    const uintptr_t mine[3] = {(uintptr_t)bo->name, 0, 0}, other[3] = {(uintptr_t)u"Bo", 0, 0};
    FrameMsgHeader hdr{};
    hdr.msgId = UI_MSG_GUILD_MEMBER_CHANGED;
    EXPECT_TRUE(tip->OnMessage(hdr, (uintptr_t)mine, 3));
    EXPECT_FALSE(tip->OnMessage(hdr, (uintptr_t)other, 3));
}

// Rows whose member the guild client no longer holds leave at the next tick, logged, and the
// counts follow.
TEST_F(GuildRosterTest, RowsOfMembersTheClientForgotLeave) {
    Start(3, MemberLine("Rowan Ash", 3, 1) + MemberLine("Bo", 3, 0, 5));
    GuildCliReset();  // forgets the members without telling the windows
    Tick();
    EXPECT_EQ(Counts(3), std::make_pair(0u, 0u));
    EXPECT_EQ(LogCount("is gone from the guild client"), 2u);
}

// The action menu: entries, their enabling, order and dividers, by the ranks and states.
TEST_F(GuildRosterTest, MemberMenuByRanksStatesAndTheOwnRow) {
    using E = GuildMemberMenuEntry;
    struct Row {
        GuildMemberMenuFacts facts;  // own rank, member rank, online, own row, leads, members 3-5
        std::vector<E> entries;      // id, text, enabled, divider before, named
    };
    const std::vector<Row> rows = {
        {{3, 3, true, true, false, 4}, {{15, 564, true, false, false}}},
        {{4, 4, true, true, false, 4}, {{15, 564, true, false, false}}},
        {{5, 5, true, true, false, 1}, {{3, 567, true, false, false}}},
        {{5, 5, true, true, true, 1}, {{3, 1852, false, false, true}}},
        {{5, 5, true, true, false, 2}, {{3, 641, false, false, true}}},
        {{2, 2, true, true, false, 2}, {}},
        {{4, 3, true, false, false, 2}, {{19, 443, true, false, true}, {16, 568, true, true, true}, {13, 562, true, false, true}}},
        {{5, 3, false, false, false, 2}, {{16, 568, true, false, true}, {13, 562, true, false, true}, {2, 561, true, false, true}}},
        {{5, 4, true, false, false, 2},
         {{19, 443, true, false, true}, {13, 562, true, true, true}, {2, 561, true, false, true}, {1, 560, true, false, true}}},
        {{4, 4, false, false, false, 2}, {}},
        {{4, 2, false, false, false, 2}, {{11, 563, true, false, true}}},
        {{3, 2, true, false, false, 2}, {{19, 443, true, false, true}}},
        {{3, 3, false, false, false, 2}, {}},
        {{4, 1, false, false, false, 2}, {{18, 548, true, false, true}}},
        {{5, 1, true, false, false, 2}, {{19, 443, true, false, true}, {18, 548, true, true, true}}},
        {{3, 1, false, false, false, 2}, {}},
        {{4, 5, true, false, false, 2}, {{19, 443, true, false, true}}},
    };
    for (const Row& r : rows) {
        const std::vector<E> got = GuildMemberMenu(r.facts);
        const GuildMemberMenuFacts& f = r.facts;
        const std::string where = "own " + std::to_string(f.ownRank) + " member " + std::to_string(f.memberRank) +
                                  (f.online ? " online" : "") + (f.ownRow ? " own row" : "") +
                                  (f.leadsAlliance ? " leads" : "");
        ASSERT_EQ(got.size(), r.entries.size()) << where;
        for (size_t i = 0; i < got.size(); ++i) {
            EXPECT_EQ(got[i].id, r.entries[i].id) << where << " #" << i;
            EXPECT_EQ(got[i].text, r.entries[i].text) << where << " #" << i;
            EXPECT_EQ(got[i].enabled, r.entries[i].enabled) << where << " #" << i;
            EXPECT_EQ(got[i].dividerBefore, r.entries[i].dividerBefore) << where << " #" << i;
            EXPECT_EQ(got[i].named, r.entries[i].named) << where << " #" << i;
        }
    }
}

// The action menu worked with the mouse through the frame system: a click on the row's button
// opens the list with the member's entries, the next click closes it, and a click on an entry
// asks for its confirmation.
TEST_F(GuildRosterTest, AClickOnTheRowsButtonOpensItsMenu) {
    FrameSetUiSize(1024, 768);
    FrameSetInputMode(FRAME_INPUT_MOUSE);
    Start(5, MemberLine("Rowan Ash", 5, 1) + MemberLine("Bo", 3, 1));
    const FrameId menu = FrameGetChild(Row(3, u"Bo"), GUILD_MEMBER_CHILD_MENU);
    ASSERT_NE(menu, 0u);
    FrameId button = 0;
    FrameSendMessage(menu, UI_CTL_DROP_MENU_MSG_GET_BUTTON, 0, (uintptr_t)&button);
    ASSERT_NE(button, 0u);
    auto click = [](FrameId frame) {
        const FrameRect r = FrameGetRect(frame);
        const FrameVec2 at = FrameMapPoint(frame, {(r.x1 - r.x0) / 2, (r.y1 - r.y0) / 2}, 0);
        FrameInputTest::Mouse(EVENT_MOUSE_MOVE, 0, at.x, at.y, 0);
        FrameInputTest::Mouse(EVENT_MOUSE_DOWN, 0, at.x, at.y, 1);
        FrameInputTest::Mouse(EVENT_MOUSE_UP, 0, at.x, at.y, 0);
    };
    auto list = [&] { return FrameGetChild(menu, UI_CTL_DROP_MENU_CHILD_ENTRIES); };
    auto items = [&] {
        u32 n = 0;
        for (FrameId c = FrameEnumChildren(list(), FRAME_REL_FIRST_CHILD, 0); c;
             c = FrameEnumChildren(list(), FRAME_REL_NEXT_CHILD, c))
            ++n;
        return n;
    };
    auto render = [] {
        const float record[4] = {0.016f, 0.016f, 0, 0};
        FrameMsgBroadcast(FRAME_MSG_RENDER, (uintptr_t)record, 0);
    };

    click(button);
    ASSERT_NE(list(), 0u);
    // A rank 5 player on an online rank 3 member: whisper, a divider, promote, kick, hand over.
    EXPECT_EQ(items(), 5u);
    click(button);
    EXPECT_EQ(list(), 0u);
    render();

    click(button);
    ASSERT_NE(list(), 0u);
    FrameLayoutPass();
    s_seen.boxes.clear();
    click(CtlFrameListGetItemFrameId(list(), 2));
    EXPECT_EQ(list(), 0u);
    EXPECT_EQ(s_seen.boxes, std::vector<Coded>{C(TextEncode(615, TEXT_PARAM_LITERAL1, u"Bo", 0u))});
    FrameInputTest::Mouse(EVENT_MOUSE_MOVE, 0, 1000, 760, 0);
}

// Each entry's confirmation, and the request that reaches the server on acceptance only.
TEST_F(GuildRosterTest, ChosenEntriesConfirmAndSendOnAcceptOnly) {
    Start(5, MemberLine("Rowan Ash", 5, 1) + MemberLine("Bo", 3, 1) + MemberLine("Dee", 4, 0) +
                 MemberLine("Gus", 2, 0) + MemberLine("Ivy", 1, 0));
    FrameRegisterBroadcast(m_frame, UI_MSG_WHISPER_TO);
    struct Case {
        u32 rank;
        const char16_t* name;
        u32 entry, text;
        bool named;
        u32 request;
    };
    const Case cases[] = {
        {3, u"Bo", 16, 615, true, 0xbc}, {3, u"Bo", 13, 613, true, 0xb9}, {3, u"Bo", 2, 609, true, 0xb3},
        {4, u"Dee", 1, 608, true, 0xb2}, {2, u"Gus", 11, 611, true, 0xb7}, {1, u"Ivy", 18, 616, true, 0xbe},
        {5, u"Rowan Ash", 3, 640, false, 0xba},
    };
    for (const Case& c : cases) {
        const FrameId row = Row(c.rank, c.name);
        ASSERT_NE(row, 0u) << c.entry;
        const FrameId menu = FrameGetChild(row, GUILD_MEMBER_CHILD_MENU);
        ASSERT_NE(menu, 0u);
        const Coded text = c.named ? C(TextEncode(c.text, TEXT_PARAM_LITERAL1, c.name, 0u)) : C(TextEncodeId(c.text));
        // Declined: nothing goes out.
        const u32 before = Requests(c.request, 0);
        s_seen.boxes.clear();
        FrameNotifyParent(menu, UI_CTL_DROP_MENU_NOTIFY_CHOSEN, c.entry, 0);
        EXPECT_EQ(s_seen.boxes, std::vector<Coded>{text}) << c.entry;
        FrameNotifyParent(FrameGetChild(row, GUILD_MEMBER_CHILD_CONFIRM), 9, 0, 0);
        Settle(30);
        EXPECT_EQ(Requests(c.request, 0), before) << c.entry;
        // Accepted: the request, once.
        FrameNotifyParent(menu, UI_CTL_DROP_MENU_NOTIFY_CHOSEN, c.entry, 0);
        FrameNotifyParent(FrameGetChild(row, GUILD_MEMBER_CHILD_CONFIRM), 11, 0, 0);
        FrameNotifyParent(FrameGetChild(row, GUILD_MEMBER_CHILD_CONFIRM), 11, 0, 0);
        ASSERT_TRUE(WaitRequests(c.request, before + 1, 0)) << c.entry;
        Settle(30);
        EXPECT_EQ(Requests(c.request, 0), before + 1) << c.entry;
    }
    // The whisper asks nothing: the chat window hears the character name at once.
    ChatTest::s_heard.clear();
    FrameNotifyParent(FrameGetChild(Row(3, u"Bo"), GUILD_MEMBER_CHILD_MENU), UI_CTL_DROP_MENU_NOTIFY_CHOSEN,
                      GUILD_MEMBER_ENTRY_WHISPER, 0);
    u32 whispers = 0;
    for (const ChatTest::Heard& h : ChatTest::s_heard)
        whispers += h.msg == UI_MSG_WHISPER_TO;
    EXPECT_EQ(whispers, 1u);
}

}  // namespace GuildRosterTests
