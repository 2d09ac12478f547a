// The formation panel of an outpost on the real party client: the start button's caption by
// map, what start, refusals and battle entries send, the invite panel's requests and its
// repeat guard, the remove, leave, mode and join controls, and server values that do not fit.
#include "Engine/Controls/CtlBtn.h"
#include "Engine/Controls/CtlEdit.h"
#include "Engine/Dialog/DlgMsg.h"
#include "Engine/Frame/FrameInt.h"
#include "Engine/Text/Text.h"
#include "Kx/Const/ConstMission.h"
#include "Tests/Kx/Ui/Party/PtTestEnv.h"
#include "Tests/Support/DroppedRequests.h"

#include <functional>

namespace PtFormationTestNs {

using namespace PtTest;

constexpr u32 MAP_TYPE_NO_FORMING = 0x80000, MAP_TYPE_NO_START = 0x1000000;
constexpr u32 HENCH_AGENT = 61, TARGET_PLAYER_AGENT = 1008;

// What the formation's own neighbours answered and were asked.
struct FormationFakes {
    u32 target = 0;
    std::map<u32, u32> agentPlayers;  // agent -> player id
    std::set<u32> henchmen;           // agents that are henchmen
    std::map<u32, u32> heroOfAgent;
    std::vector<u32> heroRemoved;
    bool modeAvailable = false;
    std::vector<std::vector<uintptr_t>> battleShow;
};
FormationFakes s_form;

// Heard broadcasts of the battle guide.
i32 ListenerProc(const FrameMsgHeader& hdr, uintptr_t wparam, uintptr_t lparam) {
    if (hdr.msgId == UI_MSG_PARTY_BATTLE_SHOW) {
        const uintptr_t* w = reinterpret_cast<const uintptr_t*>(wparam);
        s_form.battleShow.emplace_back(w, w + lparam);
        return 0;
    }
    return FrameDefProc(hdr, wparam, lparam);
}

// The captions the start button was given, newest last.
std::vector<std::u16string> s_captions;
i32 CaptionRecorderProc(const FrameMsgHeader& hdr, uintptr_t wparam, uintptr_t lparam) {
    if (hdr.msgId == CTL_BTN_MSG_SET_TEXT && wparam)
        s_captions.emplace_back(reinterpret_cast<const char16_t*>(wparam));
    return FrameDefProc(hdr, wparam, lparam);
}

// The first map of the table that passes the test; fails the test without one.
u32 FindMap(const std::function<bool(const u32*)>& pass) {
    for (u32 m = 0; m < MISSION_MAPS; ++m) {
        if (pass(ConstMissionGet(m)))
            return m;
    }
    ADD_FAILURE() << "no map in the table fits";
    return 0;
}

// Regions with a start button.
bool StartRegion(u32 region) {
    return region < 16 && ((0x9BF3u >> region) & 1);
}

class PtFormationTest : public Fixture {
protected:
    void SetUp() override {
        Fixture::SetUp();
        s_form = {};
        s_captions.clear();
        s_fakes.mapKind = 0;  // an outpost
        procs.avSelectGetTarget = [] { return s_form.target; };
        procs.avCharGetPlayerId = [](u32 agent) {
            auto it = s_form.agentPlayers.find(agent);
            return it == s_form.agentPlayers.end() ? 0u : it->second;
        };
        procs.avCharIsHenchman = [](u32 agent) { return s_form.henchmen.count(agent) != 0; };
        procs.charPlayerGetAgent = [](u32 player) { return player + 1000; };
        procs.charHeroOfAgent = [](u32 agent) {
            auto it = s_form.heroOfAgent.find(agent);
            return it == s_form.heroOfAgent.end() ? 0u : it->second;
        };
        procs.charHeroRemove = [](u32 hero) { s_form.heroRemoved.push_back(hero); };
        procs.charIsModeAvailable = [] { return s_form.modeAvailable; };
        GmSetUiProcs(&procs);
        m_listener = FrameCreate(Root(), 0, 200, ListenerProc, 0, nullptr);
        FrameRegisterBroadcast(m_listener, UI_MSG_PARTY_BATTLE_SHOW);
        s_fakes.mapId = FindMap([](const u32* r) { return r[3] == 1; });
    }

    FrameId Formation() {
        const FrameId f = FrameCreate(Root(), 0x380, PT_FRAME_CHILD_FORMATION, PtFormationProc, 0, nullptr);
        FrameSetRect(f, {0, 0}, {300, 400});
        FrameLayoutPass();
        m_dropped.Mark();
        return f;
    }
    static FrameId Child(FrameId f, u32 code) { return FrameGetChild(f, code); }
    static FrameId Invite(FrameId f, u32 code) { return FrameGetChild(Child(f, PT_FORMATION_CHILD_INVITE), code); }
    std::vector<u32> Sent() {
        std::vector<u32> sent = m_dropped.SinceMark();
        m_dropped.Mark();
        return sent;
    }
    static void Click(FrameId button) { FrameSendMessage(button, CTL_BTN_MSG_CLICK, 0, 0); }

    FrameId m_listener = 0;
    TestSupport::DroppedRequests m_dropped{log, "Party"};
};

// The start button's caption by the map's type bits and region.
TEST_F(PtFormationTest, StartCaptionByMap) {
    struct Case {
        const char* what;
        u32 type;
        std::function<bool(const u32*)> map;
        u32 text;
    };
    const Case cases[] = {
        {"type bit 20 wins over the region", 0x100000, [](const u32* r) { return r[3] == 4; }, 1214},
        {"an outpost of region 4", 0, [](const u32* r) { return r[3] == 4; }, 61767},
        {"region 9", 0, [](const u32* r) { return r[3] == 9; }, 36701},
        {"region 9 over type bit 18", 0x40000, [](const u32* r) { return r[3] == 9; }, 36701},
        {"type bit 18 elsewhere", 0x40000, [](const u32* r) { return r[3] == 1; }, 31436},
        {"neither", 0, [](const u32* r) { return r[3] == 1; }, 31437},
    };
    OwnParty();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        s_fakes.mapType = c.type;
        s_fakes.mapId = FindMap(c.map);
        const FrameId f = Formation();
        const FrameId start = Child(f, PT_FORMATION_CHILD_START);
        ASSERT_TRUE(start);
        FrameAddClass(start, CaptionRecorderProc, 0);
        Msg(0x1c9, {1u});  // the party client's state changed: the caption is set again
        ASSERT_FALSE(s_captions.empty());
        EXPECT_EQ(s_captions.back(), std::u16string(TextEncodeId(c.text)));
        EXPECT_TRUE(FrameIsShown(start));
        FrameDestroy(f);
        s_captions.clear();
    }
}

// Which children a map gives: no start button in a region without one or with type bit 24; type
// bit 19 leaves only the start and search buttons.
TEST_F(PtFormationTest, ChildrenByMap) {
    OwnParty();
    s_fakes.mapId = FindMap([](const u32* r) { return r[3] == 10; });
    ASSERT_FALSE(StartRegion(10));
    FrameId f = Formation();
    EXPECT_FALSE(Child(f, PT_FORMATION_CHILD_START));
    EXPECT_TRUE(Child(f, PT_FORMATION_CHILD_INVITE));
    FrameDestroy(f);

    s_fakes.mapId = FindMap([](const u32* r) { return r[3] == 1; });
    s_fakes.mapType = MAP_TYPE_NO_START;
    f = Formation();
    EXPECT_FALSE(Child(f, PT_FORMATION_CHILD_START));
    FrameDestroy(f);

    s_fakes.mapType = MAP_TYPE_NO_FORMING;
    f = Formation();
    EXPECT_TRUE(Child(f, PT_FORMATION_CHILD_START));
    for (u32 code : {PT_FORMATION_CHILD_INVITE, PT_FORMATION_CHILD_REMOVE, PT_FORMATION_CHILD_LEAVE,
                     PT_FORMATION_CHILD_JOIN, PT_FORMATION_CHILD_HEADER, PT_FORMATION_CHILD_MODE})
        EXPECT_FALSE(Child(f, code)) << code;
    u32 placement = 0;
    FrameSendMessage(f, PT_FORMATION_MSG_GET_PLACEMENT, (uintptr_t)&placement, 0);
    EXPECT_EQ(placement, 3u);
}

// Region 4: start enters the battle selection; entering shows the battle guide. A battle asked
// for outside the selection enters it first and joins that battle once entered.
TEST_F(PtFormationTest, Region4BattleSelection) {
    OwnParty();
    s_fakes.mapId = FindMap([](const u32* r) { return r[3] == 4; });
    const FrameId f = Formation();
    const FrameId start = Child(f, PT_FORMATION_CHILD_START);
    ASSERT_TRUE(start);
    Click(start);
    EXPECT_EQ(Sent(), std::vector<u32>{0x97});
    EXPECT_FALSE(FrameIsEnabled(start));  // awaiting the answer
    Msg(0x1b8, {});                       // entered
    ASSERT_EQ(s_form.battleShow.size(), 1u);
    EXPECT_EQ(s_form.battleShow[0], std::vector<uintptr_t>{1});
    Msg(0x1b9, {});  // left again
    s_form.battleShow.clear();
    m_dropped.Mark();

    // A battle of tournament 77 (known to the mission client) listed in slot 2; the status line
    // asks for it.
    PartyTest::s_fakes.tournaments[77] = false;
    Msg(0x1b2, {2u, 1u, std::u16string(u"Battle"), 0u, 0u, 77u});
    FrameBroadcastWords(UI_MSG_STATUS_LINE_ACCEPT, {77});
    EXPECT_EQ(Sent(), std::vector<u32>{0x97});
    Msg(0x1b8, {});
    EXPECT_EQ(Sent(), std::vector<u32>{0xa3});
    EXPECT_TRUE(s_form.battleShow.empty());  // the pending battle is joined instead
    // Inside the selection the status line joins at once and hides the guide.
    Msg(0x1e1, {81u});
    EXPECT_FALSE(Child(f, PT_FORMATION_CHILD_REFUSED_BOX));  // an answer with no notice shows nothing
    FrameBroadcastWords(UI_MSG_STATUS_LINE_ACCEPT, {77});
    EXPECT_EQ(Sent(), std::vector<u32>{0xa3});
    ASSERT_EQ(s_form.battleShow.size(), 1u);
    EXPECT_EQ(s_form.battleShow[0], std::vector<uintptr_t>{0});
}

// Below the mission's minimum size only missions with flag 0x100 (and without 0x80000, which no
// map of the content has beside it) ask first; the box's confirmation starts.
TEST_F(PtFormationTest, SmallPartyAsksOnlyWhereTheMissionSaysSo) {
    struct Case {
        const char* what;
        std::function<bool(const u32*)> map;
        bool asks;
    };
    auto small = [](const u32* r) { return r[8] > 2; };
    const Case cases[] = {
        {"flag 0x100", [small](const u32* r) { return r[3] == 1 && (r[4] & 0x80100) == 0x100 && small(r); }, true},
        {"no flag 0x100", [small](const u32* r) { return r[3] == 1 && !(r[4] & 0x100) && small(r); }, false},
    };
    OwnParty();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        s_fakes.mapId = FindMap(c.map);
        const FrameId f = Formation();
        Click(Child(f, PT_FORMATION_CHILD_START));
        const FrameId box = Child(f, PT_FORMATION_CHILD_SMALL_BOX);
        EXPECT_EQ(box != 0, c.asks);
        if (box) {
            EXPECT_TRUE(Sent().empty());
            FrameNotifyParent(box, DLGMSG_NOTIFY_BTN6, 0, 0);
        }
        EXPECT_EQ(Sent(), std::vector<u32>{0xa4});
        Msg(0x1e1, {81u});  // answered: the next start may go
        FrameDestroy(f);
    }
}

// A refusal of kind 8 shows nothing; any other shows box 10, whose confirmation starts again
// without confirming; one without a text shows the code's text.
TEST_F(PtFormationTest, RefusalsShowTheBox) {
    OwnParty();
    const FrameId f = Formation();
    FrameBroadcastWords(UI_MSG_PARTY_BATTLE_RESULT, {30, 8, (uintptr_t)u"text"});
    EXPECT_FALSE(Child(f, PT_FORMATION_CHILD_REFUSED_BOX));
    FrameBroadcastWords(UI_MSG_PARTY_BATTLE_RESULT, {30, 2, (uintptr_t)u""});
    const FrameId box = Child(f, PT_FORMATION_CHILD_REFUSED_BOX);
    ASSERT_TRUE(box);
    EXPECT_TRUE(log.Contains("came without a text"));
    FrameNotifyParent(box, DLGMSG_NOTIFY_BTN6, 0, 0);
    EXPECT_EQ(Sent(), std::vector<u32>{0xa4});
    // Detached: refusals show nothing.
    FrameDestroy(box);
    Msg(0x1c9, {0u});
    FrameBroadcastWords(UI_MSG_PARTY_BATTLE_RESULT, {30, 2, (uintptr_t)u"text"});
    EXPECT_FALSE(Child(f, PT_FORMATION_CHILD_REFUSED_BOX));
}

// The mission selection: a choice sends 0xa5 and waits; a mission past the table is ignored.
TEST_F(PtFormationTest, MissionChoice) {
    OwnParty();
    s_fakes.mapType = 0x100000;
    s_fakes.mapId = FindMap([](const u32* r) { return r[3] == 1 && !(r[4] & 0x100); });
    const FrameId f = Formation();
    const FrameId start = Child(f, PT_FORMATION_CHILD_START);
    Click(start);
    EXPECT_EQ(Sent(), std::vector<u32>{0x99});
    EXPECT_FALSE(FrameIsEnabled(start));
    const u32 bad[2] = {MISSION_MAPS, 1};
    FrameSendMessage(f, PT_FORMATION_MSG_MISSION_CHOSEN, (uintptr_t)bad, 0);
    EXPECT_TRUE(Sent().empty());
    EXPECT_TRUE(log.Contains("past the missions"));
    const u32 good[2] = {12, 1};
    FrameSendMessage(f, PT_FORMATION_MSG_MISSION_CHOSEN, (uintptr_t)good, 0);
    EXPECT_EQ(Sent(), std::vector<u32>{0xa5});
    Msg(0x1bb, {2u});  // refused: the start button is free again
    EXPECT_TRUE(FrameIsEnabled(start));
}

// The server may name the battle selection and a battle before the own party: the status
// line's battle, the battle entered with one pending and a mission chosen then send nothing
// (the party client's requests need the own party) and say so in the log.
TEST_F(PtFormationTest, NothingIsSentBeforeTheOwnParty) {
    s_fakes.mapType = 0x100000;
    s_fakes.mapId = FindMap([](const u32* r) { return r[3] == 1; });
    const FrameId f = Formation();
    PartyTest::s_fakes.tournaments[77] = false;
    Msg(0x1b2, {2u, 1u, std::u16string(u"Battle"), 0u, 0u, 77u});
    FrameBroadcastWords(UI_MSG_STATUS_LINE_ACCEPT, {77});  // outside the selection: kept pending
    Msg(0x1b8, {});                                        // the selection entered: the pending one
    FrameBroadcastWords(UI_MSG_STATUS_LINE_ACCEPT, {77});  // inside it
    const u32 chosen[2] = {12, 1};
    FrameSendMessage(f, PT_FORMATION_MSG_MISSION_CHOSEN, (uintptr_t)chosen, 0);
    EXPECT_TRUE(Sent().empty());
    EXPECT_TRUE(log.Contains("before the server named the own party"));
    OwnParty();
    FrameSendMessage(f, PT_FORMATION_MSG_MISSION_CHOSEN, (uintptr_t)chosen, 0);
    EXPECT_EQ(Sent(), std::vector<u32>{0xa5});
}

// The invite button: a typed name (Return in the box), a player or a henchman target; a second
// press within a second sends nothing, a new target resets the wait.
TEST_F(PtFormationTest, InviteRequests) {
    OwnParty({ME});
    s_fakes.mapId = FindMap([](const u32* r) { return r[3] == 1 && r[7] > 4 && r[9] > 4; });
    s_form.agentPlayers[TARGET_PLAYER_AGENT] = 8;
    s_form.henchmen.insert(HENCH_AGENT);
    const FrameId f = Formation();
    const FrameId button = Invite(f, PT_INVITE_CHILD_BUTTON), edit = Invite(f, PT_INVITE_CHILD_EDIT);
    ASSERT_TRUE(button && edit);
    EXPECT_TRUE(FrameIsShown(button));
    EXPECT_FALSE(FrameIsEnabled(button));  // no name, no target

    CtlEditSetText(edit, u"Friend");
    FrameNotifyParent(edit, CTL_EDIT_NOTIFY_CHANGED, 0, 0);
    EXPECT_TRUE(FrameIsEnabled(button));
    FrameNotifyParent(edit, CTL_EDIT_NOTIFY_ENTER, 0, 0);
    EXPECT_EQ(Sent(), std::vector<u32>{0xa0});
    FrameNotifyParent(edit, CTL_EDIT_NOTIFY_ENTER, 0, 0);  // within the second
    EXPECT_TRUE(Sent().empty());
    TimeAdvance(1000);
    FrameNotifyParent(edit, CTL_EDIT_NOTIFY_ENTER, 0, 0);
    EXPECT_EQ(Sent(), std::vector<u32>{0xa0});
    FrameNotifyParent(edit, CTL_EDIT_NOTIFY_ESCAPE, 0, 0);
    EXPECT_EQ(CtlEditGetTextLength(edit), 0u);

    // A new target resets the wait.
    s_form.target = TARGET_PLAYER_AGENT;
    FrameBroadcastWords(UI_MSG_TARGET_CHANGED, {TARGET_PLAYER_AGENT, 1, 0, 0, 0, 0});
    FrameSendMessage(button, PT_PARTY_BUTTON_MSG_PRESS, 0, 0);
    EXPECT_EQ(Sent(), std::vector<u32>{0x9f});
    s_form.target = HENCH_AGENT;
    FrameBroadcastWords(UI_MSG_TARGET_CHANGED, {HENCH_AGENT, 1, 0, 0, 0, 0});
    FrameSendMessage(button, PT_PARTY_BUTTON_MSG_PRESS, 0, 0);
    EXPECT_EQ(Sent(), std::vector<u32>{0x9e});
    FrameSendMessage(button, PT_PARTY_BUTTON_MSG_PRESS, 0, 0);
    EXPECT_TRUE(Sent().empty());

    // The henchman joins: no longer invitable, the button is disabled.
    Henchman(HENCH_AGENT);
    EXPECT_FALSE(FrameIsEnabled(button));
}

// The remove button by the selected member's type, whose it is, and the party's state.
TEST_F(PtFormationTest, RemoveButtonEnabling) {
    struct Case {
        u32 type, id, heroAgent;
        bool attached, locked, enabled;
    };
    const Case cases[] = {
        {PT_MEMBER_PLAYER, OTHER_PLAYER, 0, true, false, true},
        {PT_MEMBER_PLAYER, ME, 0, true, false, false},  // the own row
        {PT_MEMBER_PLAYER, OTHER_PLAYER, 0, false, false, false},
        {PT_MEMBER_PLAYER, OTHER_PLAYER, 0, true, true, false},
        {PT_MEMBER_HERO, ME, 501, true, false, true},
        {PT_MEMBER_HERO, ME, 501, false, false, true},  // the own hero needs no attachment
        {PT_MEMBER_HERO, OTHER_PLAYER, 502, true, false, false},
        {PT_MEMBER_HERO, ME, 501, true, true, false},
        {PT_MEMBER_HENCHMAN, HENCH_AGENT, 0, true, false, true},
        {PT_MEMBER_HENCHMAN, HENCH_AGENT, 0, false, false, false},
        {PT_MEMBER_INVITE_OUT, 9, 0, true, false, true},
        {PT_MEMBER_INVITE_OUT, 9, 0, false, false, false},
    };
    OwnParty();
    const FrameId f = Formation();
    const FrameId remove = Child(f, PT_FORMATION_CHILD_REMOVE);
    ASSERT_TRUE(remove);
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "type " << c.type << " id " << c.id << " attached " << c.attached
                                        << " locked " << c.locked);
        Msg(0x1c9, {c.attached ? 1u : 0u});
        if (c.locked)
            Msg(0x1b8, {});
        const PtSelection selection{c.type, 1, c.id, c.heroAgent};
        FrameSendMessage(remove, PT_PARTY_BUTTON_MSG_SELECTION, (uintptr_t)&selection, 0);
        EXPECT_EQ(FrameIsShown(remove), !c.locked);
        EXPECT_EQ(FrameIsEnabled(remove), c.enabled);
        if (c.locked)
            Msg(0x1b9, {});
    }
}

// What remove sends for each kind of member; a hero key of another player, or a hero gone from
// the character client, sends nothing.
TEST_F(PtFormationTest, RemoveSends) {
    OwnParty();
    s_form.heroOfAgent[501] = 4;
    const FrameId f = Formation();
    const FrameId remove = Child(f, PT_FORMATION_CHILD_REMOVE);
    auto press = [&](PtSelection s) {
        FrameSendMessage(remove, PT_PARTY_BUTTON_MSG_SELECTION, (uintptr_t)&s, 0);
        FrameSendMessage(remove, PT_PARTY_BUTTON_MSG_PRESS, 0, 0);
    };
    press({PT_MEMBER_PLAYER, 1, OTHER_PLAYER, 0});
    EXPECT_EQ(Sent(), std::vector<u32>{0xa8});
    EXPECT_FALSE(FrameIsEnabled(remove));  // the selection went with the press
    press({PT_MEMBER_HENCHMAN, 1, HENCH_AGENT, 0});
    EXPECT_EQ(Sent(), std::vector<u32>{0xa7});
    press({PT_MEMBER_HERO, 1, ME, 501});
    EXPECT_EQ(s_form.heroRemoved, std::vector<u32>{4});
    press({PT_MEMBER_HERO, 1, ME, 502});  // not an active hero
    press({PT_MEMBER_HERO, 1, OTHER_PLAYER, 501});
    press({PT_MEMBER_HENCHMAN, 1, 0, 0});
    EXPECT_EQ(s_form.heroRemoved, std::vector<u32>{4});
    EXPECT_TRUE(Sent().empty());
}

// Leave shows with two members counting heroes and henchmen, and takes the heroes along.
TEST_F(PtFormationTest, LeaveNeedsTwoMembers) {
    OwnParty({ME});
    const FrameId f = Formation();
    const FrameId leave = Child(f, PT_FORMATION_CHILD_LEAVE);
    ASSERT_TRUE(leave);
    EXPECT_FALSE(FrameIsShown(leave));
    Hero(ME, 501);
    EXPECT_TRUE(FrameIsShown(leave));
    HeroLeaves(ME, 501);
    EXPECT_FALSE(FrameIsShown(leave));
    Henchman(HENCH_AGENT);
    EXPECT_TRUE(FrameIsShown(leave));
    m_dropped.Mark();
    FrameSendMessage(leave, PT_PARTY_BUTTON_MSG_PRESS, 0, 0);
    EXPECT_EQ(Sent(), std::vector<u32>{0xa1});
    EXPECT_EQ(s_form.heroRemoved, std::vector<u32>{38});
}

// The mode panel: made while the mode may change; a press sends the mode; each button's face.
TEST_F(PtFormationTest, ModeButtons) {
    OwnParty();
    s_form.modeAvailable = true;
    const FrameId f = Formation();
    const FrameId panel = Child(f, PT_FORMATION_CHILD_MODE);
    ASSERT_TRUE(panel);
    const FrameId on = FrameGetChild(panel, 0), off = FrameGetChild(panel, 1);
    const FrameMouseMsg mouse{0, 0, 1, 1, 1, 0, 0};
    FrameMsgSend(FrameFromId(on), FRAME_MSG_MOUSE_DOWN, (uintptr_t)&mouse, 0);
    EXPECT_EQ(Sent(), std::vector<u32>{0x9a});
    EXPECT_TRUE(PartyCliIsFlag4());
    FrameMsgSend(FrameFromId(off), FRAME_MSG_MOUSE_DOWN, (uintptr_t)&mouse, 0);
    EXPECT_EQ(Sent(), std::vector<u32>{0x9a});
    EXPECT_FALSE(PartyCliIsFlag4());
    s_form.modeAvailable = false;
    Msg(0x1bd, {0u});
    EXPECT_FALSE(Child(f, PT_FORMATION_CHILD_MODE));
}

// The join panel: shown with the first incoming invitation (selected at once); accept and
// decline send and stay disabled until the roster selects again.
TEST_F(PtFormationTest, JoinPanel) {
    OwnParty();
    for (u32 party : {11u, 12u}) {
        Msg(0x1d1, {party});
        Msg(0x1ca, {party, party + 10, 1u});
        Msg(0x1d2, {party});
    }
    const FrameId f = Formation();
    const FrameId join = Child(f, PT_FORMATION_CHILD_JOIN);
    ASSERT_TRUE(join);
    EXPECT_FALSE(FrameIsShown(join));
    Msg(0x1c4, {11u});
    Msg(0x1c4, {12u});
    EXPECT_TRUE(FrameIsShown(join));
    EXPECT_TRUE(FrameIsShown(Child(f, PT_FORMATION_CHILD_HEADER)));
    u32 placement = 0;
    FrameSendMessage(f, PT_FORMATION_MSG_GET_PLACEMENT, (uintptr_t)&placement, 0);
    EXPECT_EQ(placement, 4u);
    const FrameId accept = FrameGetChild(join, PT_JOIN_CHILD_ACCEPT);
    const FrameId decline = FrameGetChild(join, PT_JOIN_CHILD_DECLINE);
    ASSERT_TRUE(FrameIsEnabled(accept));
    m_dropped.Mark();
    Click(accept);
    EXPECT_EQ(Sent(), std::vector<u32>{0x9b});
    EXPECT_FALSE(FrameIsEnabled(accept));
    EXPECT_FALSE(FrameIsEnabled(decline));
    // Targeting a player of party 12 (player 22) selects its invitation: the buttons come back.
    s_form.agentPlayers[1022] = 22;
    FrameBroadcastWords(UI_MSG_TARGET_CHANGED, {1022, 1, 0, 0, 1022, 1});
    ASSERT_TRUE(FrameIsEnabled(decline));
    Click(decline);
    EXPECT_EQ(Sent(), std::vector<u32>{0x9d});
    // The last invitation gone: the panel hides.
    Msg(0x1c6, {11u});
    Msg(0x1c6, {12u});
    EXPECT_FALSE(FrameIsShown(join));
}

}  // namespace PtFormationTestNs
