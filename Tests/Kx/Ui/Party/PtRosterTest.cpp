// The party window's member roster in a game instance and in an outpost, driven by the party
// client's server messages: the rows in their lists and order, the team agents' groups and
// headers, the one selection across rows clicked on the frame system, the invitations'
// selection, and the server orders that the roster refuses instead of asserting.
#include <memory>
#include "Engine/Controls/CtlBtn.h"
#include "Engine/Controls/CtlDropList.h"

#include "Engine/Event/Evt.h"
#include "Engine/Frame/FrameInt.h"
#include "Engine/Text/Text.h"
#include "Kx/Const/ConstMission.h"
#include "Kx/Ui/Common/UiTip.h"
#include "Kx/Ui/Controls/UiCtlDropMenu.h"
#include "Kx/Ui/Controls/UiCtlGroupHeader.h"
#include "Kx/Ui/Controls/UiCtlView.h"
#include "Kx/Ui/Game/GmAgentName.h"
#include "Kx/Ui/Game/GmAgentStatus.h"
#include "Tests/Engine/Controls/CtlTestEnv.h"
#include "Tests/Engine/Frame/FrameInputEnv.h"
#include "Tests/Kx/Ui/Party/PtTestEnv.h"

namespace PtRosterTestNs {

using namespace PtTest;

// The highlights the rows' status bars were told (status message 73), by the bar's agent or
// player: "p7 1" for player 7's bar, "a301 0" for the bar of agent 301.
std::vector<std::string> s_highlights;
std::map<FrameId, std::string> s_barNames;

i32 RecordingBarClass(const FrameMsgHeader& hdr, uintptr_t wparam, uintptr_t lparam) {
    if (hdr.msgId == GM_AGENT_STATUS_MSG_HIGHLIGHT && s_barNames.count(hdr.frameId))
        s_highlights.push_back(s_barNames[hdr.frameId] + " " + std::to_string(wparam));
    return FrameDefProc(hdr, wparam, lparam);
}

class PtRosterTest : public Fixture {
protected:
    void SetUp() override {
        Fixture::SetUp();
        s_highlights.clear();
        s_barNames.clear();
    }
    // The party window in a game instance, as the game view makes it; its roster.
    FrameId Window() {
        m_window = FrameCreate(Root(), 32, 89, PtFrameProc, 0, u"Party");
        FrameSetRect(m_window, {300, 100}, {300, 500});
        FrameLayoutPass();
        return CtlViewGetPage(FrameGetChild(m_window, PT_FRAME_CHILD_ROSTER));
    }
    // A roster in a scroll view of its own (the formation's invite and join panels).
    FrameId Roster(u32 style) {
        const CtlViewPage page{style, PtRosterProc, 0};
        const FrameId view = FrameCreate(Root(), 0x20380, 1, UiCtlViewProc, (uintptr_t)&page, nullptr);
        FrameSetRect(view, {300, 100}, {300, 500});
        FrameLayoutPass();
        return CtlViewGetPage(view);
    }
    static FrameId List(FrameId roster, u32 code) { return FrameGetChild(roster, code); }
    static FrameId Row(FrameId roster, u32 list, u32 code) {
        return CtlFrameListGetItemFrameId(FrameGetChild(roster, list), code);
    }
    static u32 TakeChanged(FrameId roster) {
        u32 changed = 7;
        FrameSendMessage(roster, PT_ROSTER_MSG_TAKE_CHANGED, (uintptr_t)&changed, 0);
        return changed;
    }
    static PtSelection Selection(FrameId roster) {
        PtSelection s{99, 99, 99, 99};
        FrameSendMessage(roster, PT_ROSTER_MSG_GET_SELECTION, (uintptr_t)&s, 0);
        return s;
    }
    // Watches a status bar's highlight under a name.
    static FrameId Watch(FrameId bar, const std::string& name) {
        FrameAddClass(bar, RecordingBarClass, 0);
        s_barNames[bar] = name;
        return bar;
    }
    static void Click(FrameId frame) {
        FrameLayoutPass();
        const FrameRect r = FrameGetRect(frame);
        const float x = (r.x0 + r.x1) / 2, y = (r.y0 + r.y1) / 2;
        FrameInputTest::Mouse(EVENT_MOUSE_MOVE, 0, x, y, 0);
        FrameInputTest::Mouse(EVENT_MOUSE_DOWN, 0, x, y, 1);
        FrameInputTest::Mouse(EVENT_MOUSE_UP, 0, x, y, 0);
        FrameInputTest::Mouse(EVENT_MOUSE_MOVE, 0, 5, 5, 0);
    }

    FrameId m_window = 0;
};

// The scripted session: players, three heroes of the player and one of another, henchmen and
// team agents with and without pets and minion flags, rows in their lists and order, the
// groups' headers following their rows, and a pet that appears moving its agent to the pets.
TEST_F(PtRosterTest, SessionRowsInTheirListsAndOrder) {
    OwnParty();
    const FrameId roster = Window();
    ASSERT_TRUE(roster);
    EXPECT_EQ(Codes(List(roster, PT_ROSTER_CHILD_PLAYERS)), (std::vector<u32>{ME, OTHER_PLAYER}));
    EXPECT_FALSE(List(roster, PT_ROSTER_CHILD_INVITES_OUT)) << "no invitations outside an outpost";

    Hero(ME, 101, 11);
    Hero(ME, 102, 12);
    Hero(OTHER_PLAYER, 201, 21);
    Hero(ME, 103, 13);
    const FrameId mine = Row(roster, PT_ROSTER_CHILD_PLAYERS, ME);
    const FrameId theirs = Row(roster, PT_ROSTER_CHILD_PLAYERS, OTHER_PLAYER);
    for (u32 agent : {101u, 102u, 103u})
        EXPECT_TRUE(FrameGetChild(mine, PT_PLAYER_CHILD_HERO_FIRST + agent)) << agent;
    EXPECT_FALSE(FrameGetChild(mine, PT_PLAYER_CHILD_HERO_FIRST + 201));
    EXPECT_TRUE(FrameGetChild(theirs, PT_PLAYER_CHILD_HERO_FIRST + 201));
    // Only the local player's heroes carry a commander button.
    EXPECT_TRUE(FrameGetChild(FrameGetChild(mine, PT_PLAYER_CHILD_HERO_FIRST + 101), PT_TEAM_AGENT_CHILD_COMMANDER));
    EXPECT_FALSE(FrameGetChild(FrameGetChild(theirs, PT_PLAYER_CHILD_HERO_FIRST + 201), PT_TEAM_AGENT_CHILD_COMMANDER));

    Henchman(301);
    Henchman(302);
    EXPECT_EQ(Codes(List(roster, PT_ROSTER_CHILD_HENCHMEN)), (std::vector<u32>{301, 302}));
    EXPECT_EQ(TakeChanged(roster), 1u);
    EXPECT_EQ(TakeChanged(roster), 0u) << "the change is answered once";

    s_fakes.pets = {402, 405};
    s_fakes.classFlags = {{403, 0x100}, {404, 0x4000}, {405, 0x4100}, {406, 0x400}};
    EXPECT_FALSE(Shown(FrameGetChild(roster, PT_ROSTER_CHILD_AGENTS_HEADER)));
    for (u32 agent = 401; agent <= 406; ++agent)
        PartyCliAttachAgent(0, agent);
    // Minions without a pet belong to the minion dialog.
    EXPECT_EQ(Codes(List(roster, PT_ROSTER_CHILD_AGENTS)), (std::vector<u32>{401, 406}));
    EXPECT_EQ(Codes(List(roster, PT_ROSTER_CHILD_PETS)), (std::vector<u32>{402, 405}));
    EXPECT_TRUE(Shown(FrameGetChild(roster, PT_ROSTER_CHILD_AGENTS_HEADER)));
    EXPECT_TRUE(Shown(FrameGetChild(roster, PT_ROSTER_CHILD_PETS_HEADER)));

    // Agent 401 gains a pet: it moves to the pets, numbered after them.
    s_fakes.pets.insert(401);
    FrameBroadcastWords(UI_MSG_PET_ADD, {401, 0});
    EXPECT_EQ(Codes(List(roster, PT_ROSTER_CHILD_AGENTS)), (std::vector<u32>{406}));
    EXPECT_EQ(Codes(List(roster, PT_ROSTER_CHILD_PETS)), (std::vector<u32>{402, 405, 401}));
    PartyCliDetachAgent(0, 406);
    EXPECT_TRUE(Codes(List(roster, PT_ROSTER_CHILD_AGENTS)).empty());
    EXPECT_FALSE(Shown(FrameGetChild(roster, PT_ROSTER_CHILD_AGENTS_HEADER))) << "the last row took its header";
    EXPECT_TRUE(Shown(FrameGetChild(roster, PT_ROSTER_CHILD_PETS_HEADER)));

    // Closing the pets' header hides its list and marks the roster changed.
    TakeChanged(roster);
    FrameSendMessage(FrameGetChild(FrameGetChild(roster, PT_ROSTER_CHILD_PETS_HEADER), UI_CTL_GROUP_HEADER_CHILD_OPEN),
                     CTL_BTN_MSG_CLICK, 0, 0);
    EXPECT_FALSE(Shown(List(roster, PT_ROSTER_CHILD_PETS)));
    EXPECT_EQ(TakeChanged(roster), 1u);

    // A player joins and leaves; another party's player changes nothing here.
    Msg(0x1ca, {OWN_PARTY, THIRD_PLAYER, 1u});
    EXPECT_EQ(Codes(List(roster, PT_ROSTER_CHILD_PLAYERS)), (std::vector<u32>{ME, OTHER_PLAYER, THIRD_PLAYER}));
    FrameBroadcastWords(UI_MSG_PARTY_PLAYER_ADDED, {9, (uintptr_t)PartyCliGetPlayer(0, 0)});
    Msg(0x1cf, {OWN_PARTY, THIRD_PLAYER});
    EXPECT_EQ(Codes(List(roster, PT_ROSTER_CHILD_PLAYERS)), (std::vector<u32>{ME, OTHER_PLAYER}));

    // A hero leaves: the later ones move up and are numbered again.
    HeroLeaves(ME, 101);
    EXPECT_FALSE(FrameGetChild(mine, PT_PLAYER_CHILD_HERO_FIRST + 101));
    EXPECT_TRUE(FrameGetChild(mine, PT_PLAYER_CHILD_HERO_FIRST + 103));
    Msg(0x1c0, {OWN_PARTY});
    EXPECT_TRUE(Codes(List(roster, PT_ROSTER_CHILD_HENCHMEN)).empty());
}

// The server's order reaches the roster as it comes: a second join of a listed member, a leave
// of a member without a row, an eighth hero of a player and its later leave are ignored and
// logged; the counts never fall for a row that was not removed.
TEST_F(PtRosterTest, ServerOrderFaultsAreIgnored) {
    OwnParty();
    const FrameId roster = Window();
    const FrameId mine = Row(roster, PT_ROSTER_CHILD_PLAYERS, ME);
    for (u32 agent = 101; agent <= 107; ++agent)
        Hero(ME, agent);
    Henchman(301);
    PartyCliAttachAgent(0, 401);
    TakeChanged(roster);
    static const u32 attached = 401;

    struct Case {
        const char* what;
        void (*send)(PtRosterTest* t);
        const char* logged;
    };
    const Case cases[] = {
        {"a second join of a player",
         [](PtRosterTest* t) {
             t->Msg(0x1ca, {OWN_PARTY, OTHER_PLAYER, 1u});
         },
         "player 7 is listed already"},
        {"a second join of a hero", [](PtRosterTest* t) { t->Hero(ME, 102); },
         "hero 102 of player 3 is listed already"},
        {"a second join of a henchman",
         [](PtRosterTest*) {
             FrameBroadcastWords(UI_MSG_PARTY_HENCHMAN_ADDED, {0, (uintptr_t)PartyCliGetHenchman(0, 0)});
         },
         "henchman 301 is listed already"},
        {"a second join of a team agent",
         [](PtRosterTest*) {
             FrameBroadcastWords(UI_MSG_PARTY_ATTACHED_ADDED, {0, (uintptr_t)&attached});
         },
         "team agent 401 is listed already"},
        {"an eighth hero", [](PtRosterTest* t) { t->Hero(ME, 108); }, "hero 108 of player 3 refused"},
        {"the eighth hero's leave",
         [](PtRosterTest*) {
             FrameBroadcastWords(UI_MSG_PARTY_HERO_REMOVED, {0, 108, ME, 1});
         },
         "hero 108 of player 3 has no row"},
        {"a leave of a player without a row",
         [](PtRosterTest*) {
             FrameBroadcastWords(UI_MSG_PARTY_PLAYER_REMOVED, {0, 99});
         },
         "member 99 of type 9 has no row"},
        {"a leave of a henchman without a row",
         [](PtRosterTest*) {
             FrameBroadcastWords(UI_MSG_PARTY_HENCHMAN_REMOVED, {0, 999});
         },
         "member 999 of type 2 has no row"},
        {"a payload too short", [](PtRosterTest*) { FrameBroadcastWords(UI_MSG_PARTY_PLAYER_REMOVED, {0}); },
         "carries 1 words, 2 wanted"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        c.send(this);
        EXPECT_TRUE(log.Contains(c.logged));
        EXPECT_EQ(TakeChanged(roster), 0u);
    }
    EXPECT_EQ(Codes(List(roster, PT_ROSTER_CHILD_PLAYERS)), (std::vector<u32>{ME, OTHER_PLAYER}));
    for (u32 agent = 101; agent <= 107; ++agent)
        EXPECT_TRUE(FrameGetChild(mine, PT_PLAYER_CHILD_HERO_FIRST + agent)) << agent;
    EXPECT_FALSE(FrameGetChild(mine, PT_PLAYER_CHILD_HERO_FIRST + 108));
    EXPECT_EQ(Codes(List(roster, PT_ROSTER_CHILD_HENCHMEN)), std::vector<u32>{301});
    EXPECT_EQ(Codes(List(roster, PT_ROSTER_CHILD_AGENTS)), std::vector<u32>{401});
    // The real leaves still count down to an empty roster.
    Msg(0x1bf, {OWN_PARTY, 301u});
    Msg(0x1cf, {OWN_PARTY, OTHER_PLAYER});
    Msg(0x1cf, {OWN_PARTY, ME});
    EXPECT_TRUE(Codes(List(roster, PT_ROSTER_CHILD_PLAYERS)).empty());
}

// One selection at a time across player, hero and henchman rows, clicked with the mouse: the
// previous row hears it lost the highlight before the new row hears it got it; the selected
// player's leave empties the selection.
TEST_F(PtRosterTest, OneSelectionAcrossRows) {
    s_fakes.mapKind = 0;  // the status rows ask for the selection in an outpost
    OwnParty();
    Hero(ME, 101);
    Henchman(301);
    const FrameId roster = Roster(0);
    const FrameId player = Watch(FrameGetChild(Row(roster, PT_ROSTER_CHILD_PLAYERS, OTHER_PLAYER), PT_PLAYER_CHILD_BAR), "p7");
    const FrameId hero = Watch(
        FrameGetChild(FrameGetChild(Row(roster, PT_ROSTER_CHILD_PLAYERS, ME), PT_PLAYER_CHILD_HERO_FIRST + 101),
                      PT_TEAM_AGENT_CHILD_BAR),
        "h101");
    const FrameId henchman = Watch(FrameGetChild(Row(roster, PT_ROSTER_CHILD_HENCHMEN, 301), PT_TEAM_AGENT_CHILD_BAR), "a301");

    Click(player);
    PtSelection s = Selection(roster);
    EXPECT_EQ((std::vector<u32>{s.memberType, s.valid, s.id}), (std::vector<u32>{PT_MEMBER_PLAYER, 1, OTHER_PLAYER}));
    Click(hero);
    s = Selection(roster);
    EXPECT_EQ((std::vector<u32>{s.memberType, s.valid, s.id, s.heroAgentId}),
              (std::vector<u32>{PT_MEMBER_HERO, 1, ME, 101}));
    Click(henchman);
    EXPECT_EQ(s_highlights, (std::vector<std::string>{"p7 1", "p7 0", "h101 1", "h101 0", "a301 1"}));
    Msg(0x1bf, {OWN_PARTY, 301u});
    s = Selection(roster);
    EXPECT_EQ((std::vector<u32>{s.memberType, s.valid, s.id}), (std::vector<u32>{0, 0, 0}));
}

// Heroes of one player whose agents differ only past 16 bits are two members: a click selects
// the one clicked, and its leave releases it without touching the other.
TEST_F(PtRosterTest, HeroesPast16BitsStayApart) {
    s_fakes.mapKind = 0;
    OwnParty();
    constexpr u32 LOW = 0x10065, HIGH = 0x20065, TOP = 0xFFFFFE;
    Hero(ME, LOW);
    Hero(ME, HIGH);
    Hero(ME, TOP);
    const FrameId roster = Roster(0);
    const FrameId mine = Row(roster, PT_ROSTER_CHILD_PLAYERS, ME);
    FrameId bars[3];
    const u32 agents[3] = {LOW, HIGH, TOP};
    for (u32 i = 0; i < 3; ++i) {
        const FrameId hero = FrameGetChild(mine, PT_PLAYER_CHILD_HERO_FIRST + agents[i]);
        ASSERT_TRUE(hero) << std::hex << agents[i];
        bars[i] = Watch(FrameGetChild(hero, PT_TEAM_AGENT_CHILD_BAR), "h" + std::to_string(agents[i]));
    }
    Click(bars[1]);
    PtSelection s = Selection(roster);
    EXPECT_EQ((std::vector<u32>{s.memberType, s.valid, s.id, s.heroAgentId}),
              (std::vector<u32>{PT_MEMBER_HERO, 1, ME, HIGH}));
    Click(bars[2]);
    EXPECT_EQ(s_highlights, (std::vector<std::string>{"h131173 1", "h131173 0", "h16777214 1"}));
    HeroLeaves(ME, TOP);
    s = Selection(roster);
    EXPECT_EQ((std::vector<u32>{s.memberType, s.valid}), (std::vector<u32>{0, 0}));
    EXPECT_TRUE(FrameGetChild(mine, PT_PLAYER_CHILD_HERO_FIRST + LOW));
    EXPECT_TRUE(FrameGetChild(mine, PT_PLAYER_CHILD_HERO_FIRST + HIGH));
}

// The player row's assist button (the game's, faked here: it keeps the side it is told) sits on
// the side of the row that faces the screen's middle, and changes sides as the window moves
// across it.
std::map<FrameId, u32> s_assistSide;
i32 FakeAssistBtnProc(const FrameMsgHeader& hdr, uintptr_t wparam, uintptr_t lparam) {
    switch (hdr.msgId) {
        case PT_ASSIST_MSG_GET_SIDE:
            return (i32)s_assistSide[hdr.frameId];
        case PT_ASSIST_MSG_SET_SIDE:
            s_assistSide[hdr.frameId] = (u32)wparam;
            return 0;
        case PT_ASSIST_MSG_HIGHLIGHT:
            return 0;
        case FRAME_MSG_MEASURE: {
            auto& measure = *reinterpret_cast<FrameMsgMeasure*>(wparam);
            measure.answer[0] = measure.answer[1] = 16;
            return 0;
        }
        default:
            return FrameDefProc(hdr, wparam, lparam);
    }
}

TEST_F(PtRosterTest, TheAssistButtonFacesTheScreensMiddle) {
    s_assistSide.clear();
    procs.partyAssistBtnProc = FakeAssistBtnProc;
    GmSetUiProcs(&procs);
    OwnParty();
    const FrameId roster = Window();
    const FrameId row = Row(roster, PT_ROSTER_CHILD_PLAYERS, OTHER_PLAYER);
    const FrameId assist = FrameGetChild(row, PT_PLAYER_CHILD_ASSIST);
    ASSERT_TRUE(assist);
    // The player calls a target: the button shows.
    FrameBroadcastWords(UI_MSG_PARTY_PLAYER_VALUE, {OTHER_PLAYER, 900});
    struct Case {
        float windowX;
        u32 side;  // 1 right, 0 left
    };
    // The screen is 1024 wide and the window 300: its rows' middle is left of the screen's
    // middle at 100 and 200, right of it at 650 and 700.
    for (const Case& c : {Case{100, 1}, Case{650, 0}, Case{200, 1}, Case{700, 0}}) {
        FrameSetRect(m_window, {c.windowX, 100}, {300, 500});
        FrameLayoutPass();
        SCOPED_TRACE(c.windowX);
        EXPECT_EQ(s_assistSide[assist], c.side);
        ASSERT_TRUE(FrameIsShown(assist));
        const FrameRect rowRect = FrameGetRect(row), button = FrameGetRect(assist);
        if (c.side)
            EXPECT_GE(button.x0, rowRect.x1 - 0.5f);
        else
            EXPECT_LE(button.x1, rowRect.x0 + 0.5f);
    }
}

// The join panel's incoming invitations: the first is selected; removing the selected one
// selects the next (the one before at the end); the selection empties only with the last.
TEST_F(PtRosterTest, RemovingTheSelectedInvitationSelectsTheNext) {
    s_fakes.mapKind = 0;
    OwnParty();
    for (u32 party : {11u, 12u, 13u}) {
        Msg(0x1d1, {party});
        Msg(0x1ca, {party, party + 10, 1u});
        Msg(0x1d2, {party});
    }
    Msg(0x1c4, {11u});
    const FrameId roster = Roster(PT_ROSTER_STYLE_INCOMING_INVITES_ONLY);
    EXPECT_FALSE(List(roster, PT_ROSTER_CHILD_PLAYERS)) << "the join panel lists invitations only";
    Msg(0x1c4, {12u});
    Msg(0x1c4, {13u});
    EXPECT_EQ(Codes(List(roster, PT_ROSTER_CHILD_INVITES_IN)), (std::vector<u32>{11, 12, 13}));
    EXPECT_EQ(Selection(roster).id, 11u);
    // Targeting a player of party 12 (player 22, agent 1022) selects its invitation.
    procs.avCharGetPlayerId = [](u32 agent) { return agent > 1000 ? agent - 1000 : 0; };
    GmSetUiProcs(&procs);
    FrameBroadcastWords(UI_MSG_TARGET_CHANGED, {1022, 1, 0, 0, 1022, 1});
    EXPECT_EQ(Selection(roster).id, 12u);

    struct Step {
        u32 message, party, selected, valid;
    };
    const Step steps[] = {{0x1c6, 12, 13, 1}, {0x1c7, 13, 11, 1}, {0x1c6, 11, 0, 0}};
    for (const Step& step : steps) {
        SCOPED_TRACE(step.party);
        Msg(step.message, {step.party});
        const PtSelection s = Selection(roster);
        EXPECT_EQ((std::vector<u32>{s.id, s.valid}), (std::vector<u32>{step.selected, step.valid}));
    }
}

// An invitation's party of one shows no count and has no tooltip; its second member brings both,
// and losing it takes both away.
TEST_F(PtRosterTest, InvitationCountAndTooltipFromTheSecondMember) {
    s_fakes.mapKind = 0;
    OwnParty();
    Msg(0x1d1, {11u});
    Msg(0x1ca, {11u, 21u, 1u});
    Msg(0x1d2, {11u});
    Msg(0x1c3, {11u});
    const FrameId roster = Roster(0);
    const FrameId row = Row(roster, PT_ROSTER_CHILD_INVITES_OUT, 11);
    ASSERT_TRUE(row);
    const FrameId count = FrameGetChild(row, 2);
    // A tooltip with content (the record may hold only its placement).
    const auto hasTip = [row] { return FrameFromId(row)->tip && FrameFromId(row)->tip->frameProc; };
    EXPECT_FALSE(hasTip());
    EXPECT_FALSE(Shown(count));
    Msg(0x1ca, {11u, 22u, 1u});
    EXPECT_TRUE(hasTip());
    EXPECT_TRUE(Shown(count));
    FrameLayoutPass();  // the row is placed: its tooltip stays
    EXPECT_TRUE(hasTip());

    // The tooltip's lines name the players: the member text's second string is the player's
    // coded name (as characters its codes would show, and as the first string the professions'
    // segment before it would take its place). The members' agents have no professions.
    CtlTest::ForgetCachedTexts();
    CtlTest::CachedText(u"", 1);
    CtlTest::CachedText(u"/", 2);
    CtlTest::CachedText(u"[%str1%] %str2%", 1222);
    static std::u16string ann, bo;
    ann = CtlTest::CachedText(u"Ann Lee", 99001);
    bo = CtlTest::CachedText(u"Bo", 99002);
    procs.charPlayerGetName = [](u32 player) { return player == 21 ? ann.c_str() : bo.c_str(); };
    GmSetUiProcs(&procs);
    const FrameTipRecord* tip = FrameFromId(row)->tip;
    const auto& live = *reinterpret_cast<const UiTipLiveParam*>(tip->createParam);
    std::unique_ptr<UiTipContent> content(live.factory(live));
    std::u16string decoded = u"(waiting)";
    TextDecode(
        content->GetText(),
        [](void* out, const char16_t* text) { *static_cast<std::u16string*>(out) = text; }, &decoded);
    EXPECT_EQ(decoded, u"[] Ann Lee/[] Bo");
    content.reset();
    CtlTest::ForgetCachedTexts();

    Msg(0x1cf, {11u, 22u});
    EXPECT_FALSE(hasTip());
    EXPECT_FALSE(Shown(count));
}

// The account's heroes as the hero add list sees them, what it was asked to add, and the drop
// list's items as the list was last filled: {value, enabled}.
std::vector<GmHeroPoolEntry> s_pool;
std::set<u32> s_listed;
std::vector<u32> s_added;
std::vector<std::pair<u32, bool>> s_items;
std::vector<std::u16string> s_itemTexts;
i32 RecordingListClass(const FrameMsgHeader& hdr, uintptr_t wparam, uintptr_t lparam) {
    if (hdr.msgId == CTL_DROPLIST_MSG_CLEAR) {
        s_items.clear();
        s_itemTexts.clear();
    } else if (hdr.msgId == CTL_DROPLIST_MSG_ADD_ITEM || hdr.msgId == CTL_DROPLIST_MSG_ADD_DISABLED_ITEM) {
        const auto& item = *reinterpret_cast<const CtlDropListNewItem*>(wparam);
        s_items.push_back({item.value, hdr.msgId == CTL_DROPLIST_MSG_ADD_ITEM});
        s_itemTexts.push_back(item.text);
    }
    return FrameDefProc(hdr, wparam, lparam);
}

// The own row in an outpost lists the account's heroes not in the world by profession, a hero
// with the character disabled, after the prompt that adds nothing; the list shows while the
// party and the character have room, and goes with the membership lock or the last hero.
TEST_F(PtRosterTest, TheHeroAddListOffersTheAccountsHeroes) {
    u32 limit = 0;
    for (u32 map = 0; map < MISSION_MAPS && !limit; ++map)
        if (ConstMissionGet(map)[7] >= 4) {
            limit = ConstMissionGet(map)[7];
            s_fakes.mapId = map;
        }
    ASSERT_GE(limit, 4u);
    s_fakes.mapKind = 0;
    s_pool = {{1, 0, 5, 1, 2, nullptr},   {2, 0, 9, 1, 0, nullptr},  {3, 0, 20, 2, 0, nullptr},
              {5, 0, 3, 1, 4, u"Bram"},   {7, 200, 8, 4, 0, nullptr}, {9, 0, 8, 11, 0, nullptr}};
    s_listed = {2};
    s_added.clear();
    procs.charHeroPoolEnum = [](u32* cursor, GmHeroPoolEntry* out) {
        if (*cursor >= s_pool.size())
            return false;
        *out = s_pool[(*cursor)++];
        return true;
    };
    procs.charHeroIsListed = [](u32 hero) { return s_listed.count(hero) != 0; };
    procs.charHeroAdd = [](u32 hero) { s_added.push_back(hero); };
    GmSetUiProcs(&procs);
    OwnParty();
    const FrameId roster = Roster(0);
    const FrameId mine = Row(roster, PT_ROSTER_CHILD_PLAYERS, ME);
    EXPECT_FALSE(FrameGetChild(Row(roster, PT_ROSTER_CHILD_PLAYERS, OTHER_PLAYER), PT_PLAYER_CHILD_HERO_ADD));
    const FrameId add = FrameGetChild(mine, PT_PLAYER_CHILD_HERO_ADD);
    ASSERT_TRUE(add);
    EXPECT_TRUE(Shown(add));
    const FrameId list = FrameGetChild(add, 0);
    FrameAddClass(list, RecordingListClass, 0);
    FrameBroadcastWords(UI_MSG_HERO_ENABLE, {0});
    // The prompt, then profession 1 in the pool's order (hero 2 is with the character), then 2;
    // hero 7 is in the world and hero 9's profession is none of the ten.
    EXPECT_EQ(s_items, (std::vector<std::pair<u32, bool>>{{0, true}, {1, true}, {2, false}, {5, true}, {3, true}}));
    ASSERT_EQ(s_itemTexts.size(), 5u);
    EXPECT_NE(s_itemTexts[3].find(u"Bram"), std::u16string::npos);
    EXPECT_EQ(s_itemTexts[1].find(u"Bram"), std::u16string::npos);
    // The custom name is the line's second string (characters, parameter 8), after the
    // professions' segment (parameter 10): given as the first, the segment would hide it.
    EXPECT_EQ(s_itemTexts[3],
              std::u16string(TextEncode(1222, TEXT_PARAM_SEGMENT1, GmAgentProfessionText(1, 4, 3),
                                        TEXT_PARAM_LITERAL1 + 1, u"Bram", 0)));
    u32 selected = 99;
    FrameSendMessage(list, CTL_DROPLIST_MSG_GET_SELECTION, 0, (uintptr_t)&selected);
    EXPECT_EQ(selected, 0u);
    // Choosing: the prompt adds nothing, a hero is asked for.
    FrameNotifyParent(list, CTL_DROPLIST_NOTIFY_SELECTION, 0, 0);
    FrameNotifyParent(list, CTL_DROPLIST_NOTIFY_SELECTION, 3, 0);
    EXPECT_EQ(s_added, std::vector<u32>{5});
    // Room: the character's heroes against min(its limit, 7), the party against the map's limit.
    struct Case {
        u32 heroes, heroLimit;
        bool shown;
    };
    static u32 heroLimit;
    procs.charHeroLimit = [] { return heroLimit; };
    GmSetUiProcs(&procs);
    for (const Case& c : {Case{6, 10, true}, Case{7, 10, false}, Case{2, 3, true}, Case{3, 3, false}}) {
        s_fakes.heroCount = c.heroes;
        heroLimit = c.heroLimit;
        FrameBroadcastWords(UI_MSG_HERO_DATA_ADD, {0});
        EXPECT_EQ(Shown(add), c.shown) << c.heroes << " of " << c.heroLimit;
    }
    s_fakes.heroCount = 0;
    for (u32 agent = 301; PtGetPartySize(0) < limit; ++agent)
        Henchman(agent);
    EXPECT_FALSE(Shown(add));
    Msg(0x1c0, {OWN_PARTY});  // the henchmen leave
    EXPECT_TRUE(Shown(add));
    // The membership lock hides it; its end shows it again.
    FrameBroadcastWords(UI_MSG_PARTY_MEMBERSHIP_LOCK, {1});
    EXPECT_FALSE(Shown(add));
    FrameBroadcastWords(UI_MSG_PARTY_MEMBERSHIP_LOCK, {0});
    EXPECT_TRUE(Shown(add));
    // The account without heroes: the row has no list; a hero again brings it back.
    const std::vector<GmHeroPoolEntry> pool = s_pool;
    s_pool.clear();
    FrameBroadcastWords(UI_MSG_HERO_DATA_ADD, {0});
    EXPECT_FALSE(FrameGetChild(mine, PT_PLAYER_CHILD_HERO_ADD));
    s_pool = pool;
    FrameBroadcastWords(UI_MSG_HERO_DATA_ADD, {0});
    EXPECT_TRUE(FrameGetChild(mine, PT_PLAYER_CHILD_HERO_ADD));
}

// Where heroes cannot be added there is no list: in a game instance, on a map whose type says
// so (bit 26).
TEST_F(PtRosterTest, NoHeroAddListWhereHeroesCannotJoin) {
    s_pool = {{1, 0, 5, 1, 2, nullptr}};
    procs.charHeroPoolEnum = [](u32* cursor, GmHeroPoolEntry* out) {
        if (*cursor >= s_pool.size())
            return false;
        *out = s_pool[(*cursor)++];
        return true;
    };
    GmSetUiProcs(&procs);
    OwnParty();
    for (const auto& [kind, type] : {std::pair<u32, u32>{1, 0}, {0, 0x4000000}}) {
        s_fakes.mapKind = kind;
        s_fakes.mapType = type;
        const FrameId roster = Roster(0);
        EXPECT_FALSE(FrameGetChild(Row(roster, PT_ROSTER_CHILD_PLAYERS, ME), PT_PLAYER_CHILD_HERO_ADD)) << kind;
        FrameDestroy(FrameGetParent(roster));
    }
}

// The own row's ready menu in an outpost: opened, it offers "ready" (1) and "not ready" (2), each
// with its text; a choice asks the party client only for a change of the player's state.
std::vector<u32> s_menuEntries;
// Kept here: the menu takes entries only into its opened list, which the notification stands for.
i32 RecordingMenuClass(const FrameMsgHeader& hdr, uintptr_t wparam, uintptr_t lparam) {
    if (hdr.msgId == UI_CTL_DROP_MENU_MSG_ADD_ENTRY) {
        s_menuEntries.push_back((u32)reinterpret_cast<const UiCtlDropMenuAdd*>(wparam)->value);
        return 0;
    }
    return FrameDefProc(hdr, wparam, lparam);
}

TEST_F(PtRosterTest, TheReadyMenuAsksOnlyForAChange) {
    s_fakes.mapKind = 0;
    OwnParty();
    const FrameId roster = Roster(0);
    EXPECT_FALSE(FrameGetChild(Row(roster, PT_ROSTER_CHILD_PLAYERS, OTHER_PLAYER), PT_PLAYER_CHILD_READY));
    const FrameId menu = FrameGetChild(Row(roster, PT_ROSTER_CHILD_PLAYERS, ME), PT_PLAYER_CHILD_READY);
    ASSERT_TRUE(menu);
    s_menuEntries.clear();
    FrameAddClass(menu, RecordingMenuClass, 0);
    FrameNotifyParent(menu, UI_CTL_DROP_MENU_NOTIFY_OPENED, 0, 0);
    EXPECT_EQ(s_menuEntries, (std::vector<u32>{PT_READY_ENTRY_READY, PT_READY_ENTRY_NOT_READY}));
    struct Case {
        bool ready;
        u32 chosen;
        std::vector<u32> asked;
    };
    for (const Case& c : {Case{false, PT_READY_ENTRY_READY, {1}}, Case{true, PT_READY_ENTRY_READY, {}},
                          Case{true, PT_READY_ENTRY_NOT_READY, {0}}, Case{false, PT_READY_ENTRY_NOT_READY, {}},
                          Case{false, 9, {}}}) {
        s_fakes.ready[ME] = c.ready;
        s_fakes.readyRequests.clear();
        FrameNotifyParent(menu, UI_CTL_DROP_MENU_NOTIFY_CHOSEN, c.chosen, 0);
        EXPECT_EQ(s_fakes.readyRequests, c.asked) << c.ready << " " << c.chosen;
    }
    EXPECT_TRUE(log.Contains("ready menu entry 9 is refused"));
}

}  // namespace PtRosterTestNs
