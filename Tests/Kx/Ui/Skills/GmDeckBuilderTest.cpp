// The deck builder on the frame system: the secondary-profession selector's entries per character
// and hero, the window's agent and title (and a hero chosen in its roster), what it tells the
// skill bars, its answer to a skill dragged off a bar, the attributes panel following its
// preference, and the skills panel's list per agent with each agent's selection kept.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Engine/Controls/CtlBtn.h"
#include "Engine/Controls/CtlDropList.h"
#include "Engine/Controls/CtlFrameList.h"
#include "Engine/Controls/CtlTextMl.h"
#include "Engine/Controls/CtlView.h"
#include "Engine/Frame/FrameInt.h"
#include "Engine/Frame/FrameWords.h"
#include "Engine/Text/Text.h"
#include "Kx/Const/ConstMission.h"
#include "Kx/Const/Programmer/ConstSealedDeck.h"
#include "Kx/Account/Account.h"
#include "Kx/Pref/Pref.h"
#include "Kx/Ui/Controls/UiCtlDropMenu.h"
#include "Kx/Ui/Game/Controls/GmCtlSkCard.h"
#include "Kx/Ui/Game/Controls/GmCtlSkList.h"
#include "Kx/Ui/Game/GmContext.h"
#include "Kx/Ui/Party/GmPosseRoster.h"
#include "Kx/Ui/Skills/Attrib.h"
#include "Kx/Ui/Skills/GmDeckBuilder.h"
#include "Kx/Ui/Skills/GmDeckBuilderSkills.h"
#include "Kx/Ui/Skills/GmSkBar.h"
#include "Kx/Ui/Skills/GmSkHelpers.h"
#include "Kx/Ui/Skills/Templates.h"
#include "Kx/UiMsg/UiMsg.h"
#include "Tests/Engine/Controls/CtlTestEnv.h"
#include "Tests/Kx/Chat/ChatTestEnv.h"
#include "Tests/Kx/Ui/Skills/SkillsTestEnv.h"

namespace GmDeckBuilderTests {

using namespace SkillsTest;

constexpr u32 ME = 9, HERO = 30, STRANGER = 77;

std::vector<uintptr_t> s_darken;
i32 RecorderProc(const FrameMsgHeader& hdr, uintptr_t wparam, uintptr_t lparam) {
    if (hdr.msgId == UI_MSG_DECK_BUILDER_DARKEN) {
        s_darken.push_back(wparam);
        return 0;
    }
    return FrameDefProc(hdr, wparam, lparam);
}

class GmDeckBuilderTest : public CtlTest::DrawFixture {
protected:
    void SetUp() override {
        DrawFixture::SetUp();
        SkillsTest::Begin();
        GmContextCreate();
        s_world.controlled = ME;
        s_darken.clear();
        const FrameId recorder = FrameCreate(root, 0, 900, RecorderProc, 0, nullptr);
        FrameRegisterBroadcast(recorder, UI_MSG_DECK_BUILDER_DARKEN);
    }
    void TearDown() override {
        FrameDestroyChildren(root);
        GmContextDestroy();
        SkillsTest::End();
        DrawFixture::TearDown();
    }
    FrameId Window(u32 agent) {
        const FrameId f =
            FrameCreate(root, 0, ++m_child, GmDeckBuilderProc, agent ? (uintptr_t)&agent : 0, nullptr);
        FrameSetRect(f, {10, 10}, {600, 700});
        Pass();
        return f;
    }
    u32 m_child = 0;
};

// The entries: the current secondary profession, and each other profession but 0 and the primary
// that the agent may take (a hero any); selected from the last entry backwards; the selector is
// enabled only in an outpost with more than one entry. A secondary equal to the primary (a
// server's) selects nothing.
TEST_F(GmDeckBuilderTest, ProfessionEntriesPerCharacterAndHero) {
    struct Case {
        const char* name;
        u32 agent, primary, secondary, bits;
        std::vector<u32> values;
        i32 selected;
    };
    const Case cases[] = {
        {"no secondary yet", ME, 1, 0, (1u << 3) | (1u << 5), {0, 3, 5}, 0},
        {"with a secondary", ME, 1, 3, (1u << 1) | (1u << 3) | (1u << 5), {3, 5}, 0},
        {"only its own", ME, 1, 3, 1u << 3, {3}, 0},
        {"a secondary it may no longer take", ME, 1, 7, 1u << 3, {3, 7}, 1},
        {"a hero takes any", HERO, 2, 4, 0, {1, 3, 4, 5, 6, 7, 8, 9, 10}, 2},
        {"secondary as primary", ME, 2, 2, 1u << 3, {2, 3}, -1},
        {"no agent", 0, 0, 0, 0, {}, -1},
    };
    s_world.heroes = {HERO};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        s_world.professions[c.agent] = {c.primary, c.secondary};
        s_world.professionBits[c.agent] = c.bits;
        const GmDeckBuilderProfessions p = GmDeckBuilderProfessionsOf(c.agent);
        EXPECT_EQ(std::vector<u32>(p.values, p.values + p.count), c.values);
        EXPECT_EQ(p.selected, c.selected);
    }
    // In the window: enabled in an outpost with several entries; a choice asks the client.
    s_world.professions[ME] = {1, 0};
    s_world.professionBits[ME] = 1u << 3;
    FrameId w = Window(0);
    FrameId list = FrameGetChild(w, GM_DECK_BUILDER_CHILD_PROFESSION);
    EXPECT_EQ(CtlDropListGetCount(list), 2u);
    EXPECT_TRUE(FrameIsEnabled(list));
    FrameNotifyParent(list, CTL_DROPLIST_NOTIFY_SELECTION, 1, 0);
    EXPECT_EQ(s_world.secondaryAsked, (std::vector<std::vector<u32>>{{ME, 3}}));
    FrameDestroy(w);
    s_world.mapKind = 1;
    w = Window(0);
    EXPECT_FALSE(FrameIsEnabled(FrameGetChild(w, GM_DECK_BUILDER_CHILD_PROFESSION)));
    s_world.mapKind = 0;
    s_world.professions[ME] = {2, 2};
    FrameBroadcastWords(UI_MSG_PROFESSIONS, {ME, 2, 2});
    EXPECT_FALSE(FrameIsEnabled(FrameGetChild(w, GM_DECK_BUILDER_CHILD_PROFESSION)));
}

// The window shows the agent it was opened for, tells the skill bars (and answers their
// question) and tells them 0 when it closes; a skill dragged off a bar slot answers effect 5 in
// an outpost only, and a skill dragged from a list nothing.
TEST_F(GmDeckBuilderTest, AgentBroadcastsAndDropAnswers) {
    ChatTest::ClockScope clock;  // the template store's context, for the storage menu
    s_world.heroes = {HERO};
    const FrameId w = Window(HERO);
    EXPECT_EQ(s_darken, (std::vector<uintptr_t>{HERO}));
    u32 asked = 0;
    FrameBroadcast(UI_MSG_DECK_BUILDER_QUERY_DARKEN, (uintptr_t)&asked, 0);
    EXPECT_EQ(asked, HERO);

    // The storage menu offers the skill templates of the hero shown: its load entry asks for them.
    const FrameId menu = FrameGetChild(FrameGetChild(w, GM_DECK_BUILDER_CHILD_STORAGE), 0);
    ASSERT_TRUE(menu);
    const FrameMouseMsg press{0, 0, 1, 1, 1, 0, 0};
    FrameMsgSend(FrameFromId(FrameGetChild(menu, UI_CTL_DROP_MENU_CHILD_BUTTON)), FRAME_MSG_MOUSE_DOWN,
                 (uintptr_t)&press, 0);
    static std::vector<uintptr_t> s_load;
    s_load.clear();
    const FrameId hearer = FrameCreate(root, 0, 9, [](const FrameMsgHeader& hdr, uintptr_t wparam, uintptr_t lparam) {
        if (hdr.msgId == UI_MSG_TEMPLATES_OPEN_LOAD)
            s_load.assign((const uintptr_t*)wparam, (const uintptr_t*)wparam + lparam);
        return FrameDefProc(hdr, wparam, lparam);
    }, 0, nullptr);
    FrameRegisterBroadcast(hearer, UI_MSG_TEMPLATES_OPEN_LOAD);
    const FrameId load = FrameGetChild(FrameGetChild(menu, UI_CTL_DROP_MENU_CHILD_ENTRIES), 0);
    ASSERT_TRUE(load);
    EXPECT_EQ(FrameGetUserData(load), TEMPLATES_STORAGE_ENTRY_LOAD);
    FrameMsgSend(FrameFromId(load), FRAME_MSG_MOUSE_UP, (uintptr_t)&press, 0);
    EXPECT_EQ(s_load, (std::vector<uintptr_t>{ACCOUNT_TEMPLATE_TYPE_SKILL, HERO}));
    FrameDestroy(hearer);
    AccountCliTemplateUnload(ACCOUNT_TEMPLATE_TYPE_SKILL);

    const auto answer = [&](u32 slot) {
        const SkillDragData data{5, ME, slot};
        return GmDeckBuilderDropAnswer(GM_DRAG_SKILL, &data);
    };
    EXPECT_EQ(answer(3), GM_SK_DRAG_ANSWER_REMOVE);
    EXPECT_EQ(answer(GM_DRAG_SKILL_NO_SLOT), 0u);
    EXPECT_EQ(GmDeckBuilderDropAnswer(GM_DRAG_SKILL + 1, &asked), 0u);
    s_world.mapKind = 1;
    EXPECT_EQ(answer(3), 0u);
    FrameDestroy(w);
    EXPECT_EQ(s_darken, (std::vector<uintptr_t>{HERO, 0}));
}

// A hero chosen in the roster (its selection notice, as a press on the hero's doll gives it)
// moves the whole window to the hero: the skill bars are told the hero, the attributes panel lists the hero's attributes, the skills panel the hero's skills
// (none here: text 43670), and the storage menu offers the hero's build to load and to save.
TEST_F(GmDeckBuilderTest, AHeroChosenInTheRosterMovesTheWindowAndTheStorageMenu) {
    ChatTest::ClockScope clock;  // the template store's context, for the storage menu
    constexpr u32 MY_ATTRIB = 17, HERO_ATTRIB = 20;
    s_world.heroes = {HERO};
    s_world.professions[ME] = {1, 0};
    s_world.professions[HERO] = {3, 0};
    s_world.attribs[ME] = {{MY_ATTRIB, 0, 3, 1, 2}};
    s_world.attribs[HERO] = {{HERO_ATTRIB, 0, 4, 1, 2}};
    SkillsTest::Make(501, 3, 0, 0);
    s_world.owned = {{501, 1}};
    PrefSetFlag(GM_DECK_BUILDER_PREF_ATTRIBS_OPEN, 1);
    // A roster that keeps no selection of its own: the window starts on the controlled character.
    GmUiProcs procs = GmProcs();
    procs.posseRosterProc = FrameDefProc;
    GmSetUiProcs(&procs);

    const FrameId w = Window(0);
    const FrameId roster = FrameGetChild(w, GM_DECK_BUILDER_CHILD_ROSTER);
    const FrameId skills = FrameGetChild(w, GM_DECK_BUILDER_CHILD_SKILLS);
    const FrameId attribList =
        FrameGetChild(FrameGetChild(w, GM_DECK_BUILDER_CHILD_ATTRIBS), GM_DECK_BUILDER_ATTRIBS_CHILD_LIST);
    ASSERT_TRUE(roster && skills && attribList);
    const auto attribRow = [&](u32 attribute) {
        FrameId page = 0;
        FrameSendMessage(FrameGetChild(attribList, ATTRIB_LIST_CHILD_VIEW), CTL_VIEW_MSG_GET_PAGE, 0,
                         (uintptr_t)&page);
        return CtlFrameListGetItemFrameId(page, attribute);
    };
    EXPECT_EQ(s_darken, (std::vector<uintptr_t>{ME}));
    EXPECT_TRUE(attribRow(MY_ATTRIB));
    EXPECT_FALSE(FrameGetChild(skills, GM_DECK_SKILLS_CHILD_EMPTY));

    FrameNotifyParent(roster, GM_POSSE_ROSTER_NOTIFY_SELECTION, HERO, 0);
    Pass();
    EXPECT_EQ(s_darken, (std::vector<uintptr_t>{ME, HERO}));
    u32 asked = 0;
    FrameBroadcast(UI_MSG_DECK_BUILDER_QUERY_DARKEN, (uintptr_t)&asked, 0);
    EXPECT_EQ(asked, HERO);
    EXPECT_FALSE(attribRow(MY_ATTRIB));
    EXPECT_TRUE(attribRow(HERO_ATTRIB));
    EXPECT_TRUE(FrameGetChild(skills, GM_DECK_SKILLS_CHILD_EMPTY));

    // The storage menu's load and save entries ask for the hero's skill build.
    static std::vector<std::vector<uintptr_t>> s_asked;
    s_asked.clear();
    const FrameId hearer = FrameCreate(root, 0, 9, [](const FrameMsgHeader& hdr, uintptr_t wparam, uintptr_t lparam) {
        if (hdr.msgId == UI_MSG_TEMPLATES_OPEN_LOAD || hdr.msgId == UI_MSG_TEMPLATES_OPEN_SAVE)
            s_asked.push_back({hdr.msgId, ((const uintptr_t*)wparam)[0], ((const uintptr_t*)wparam)[1]});
        return FrameDefProc(hdr, wparam, lparam);
    }, 0, nullptr);
    FrameRegisterBroadcast(hearer, UI_MSG_TEMPLATES_OPEN_LOAD);
    FrameRegisterBroadcast(hearer, UI_MSG_TEMPLATES_OPEN_SAVE);
    // A window's menu lists its entries once until the next drawn frame: the save entry is taken
    // from a second window moved to the hero in the same way.
    const auto choose = [](FrameId window, u32 entry) {
        const FrameId menu = FrameGetChild(FrameGetChild(window, GM_DECK_BUILDER_CHILD_STORAGE), 0);
        ASSERT_TRUE(menu);
        const FrameMouseMsg press{0, 0, 1, 1, 1, 0, 0};
        FrameMsgSend(FrameFromId(FrameGetChild(menu, UI_CTL_DROP_MENU_CHILD_BUTTON)), FRAME_MSG_MOUSE_DOWN,
                     (uintptr_t)&press, 0);
        const FrameId entries = FrameGetChild(menu, UI_CTL_DROP_MENU_CHILD_ENTRIES);
        FrameId chosen = 0;
        for (u32 i = 0; i < 4; ++i)
            if (const FrameId e = FrameGetChild(entries, i); e && FrameGetUserData(e) == entry)
                chosen = e;
        ASSERT_TRUE(chosen) << entry;
        FrameMsgSend(FrameFromId(chosen), FRAME_MSG_MOUSE_UP, (uintptr_t)&press, 0);
    };
    choose(w, TEMPLATES_STORAGE_ENTRY_LOAD);
    FrameDestroy(w);
    const FrameId again = Window(0);
    FrameNotifyParent(FrameGetChild(again, GM_DECK_BUILDER_CHILD_ROSTER), GM_POSSE_ROSTER_NOTIFY_SELECTION, HERO, 0);
    choose(again, TEMPLATES_STORAGE_ENTRY_SAVE);
    EXPECT_EQ(s_asked, (std::vector<std::vector<uintptr_t>>{
                           {UI_MSG_TEMPLATES_OPEN_LOAD, ACCOUNT_TEMPLATE_TYPE_SKILL, HERO},
                           {UI_MSG_TEMPLATES_OPEN_SAVE, ACCOUNT_TEMPLATE_TYPE_SKILL, HERO}}));
    FrameDestroy(hearer);
    AccountCliTemplateUnload(ACCOUNT_TEMPLATE_TYPE_SKILL);
    FrameDestroy(again);
    PrefSetFlag(GM_DECK_BUILDER_PREF_ATTRIBS_OPEN, 0);
}

// The attributes panel's list shows while preference 11 is set, in every open deck builder at
// once; opening the window with the panel open clears the attribute-points notice.
TEST_F(GmDeckBuilderTest, AttributesPanelFollowsItsPreference) {
    PrefSetFlag(GM_DECK_BUILDER_PREF_ATTRIBS_OPEN, 0);
    PrefSetFlag(GM_DECK_BUILDER_PREF_POINTS_NOTICE, 1);
    const FrameId a = Window(0);
    EXPECT_EQ(PrefGetFlag(GM_DECK_BUILDER_PREF_POINTS_NOTICE), 1u);
    const auto listShown = [](FrameId w) {
        return FrameIsShown(FrameGetChild(FrameGetChild(w, GM_DECK_BUILDER_CHILD_ATTRIBS),
                                          GM_DECK_BUILDER_ATTRIBS_CHILD_LIST));
    };
    EXPECT_FALSE(listShown(a));
    PrefSetFlag(GM_DECK_BUILDER_PREF_ATTRIBS_OPEN, 1);
    EXPECT_TRUE(listShown(a));
    const FrameId b = Window(0);
    EXPECT_TRUE(listShown(b));
    EXPECT_EQ(PrefGetFlag(GM_DECK_BUILDER_PREF_POINTS_NOTICE), 0u);
    PrefSetFlag(GM_DECK_BUILDER_PREF_ATTRIBS_OPEN, 0);
    EXPECT_FALSE(listShown(a));
    EXPECT_FALSE(listShown(b));
}

// What the list offers: every owned copy; a hero's unlocks of its professions without title
// skills and map-restricted ones; on a map of kind 5 the bar, last slot first; an agent neither
// the character nor a hero nothing.
TEST_F(GmDeckBuilderTest, SkillListPerAgent) {
    s_world.heroes = {HERO};
    s_world.professions[ME] = {1, 2};
    s_world.professions[HERO] = {3, 0};
    s_world.owned = {{501, 3}, {502, 1}};
    EXPECT_EQ(GmDeckBuilderSkillsFor(ME, 0, 0, false), (std::vector<u32>{501, 501, 501, 502}));

    SkillsTest::Make(601, 3, 0, 3);
    SkillsTest::Make(602, 3, 0, 0);
    SkillsTest::Make(603, 3, 0, 4);                            // another profession
    SkillsTest::Make(604, 3, 0, 3).title = 2;                  // a title's
    SkillsTest::Make(605, 3, GM_SK_FLAG_MAP_RESTRICTED_A, 3);  // flag 0x80000
    SkillsTest::Make(606, 3, GM_SK_FLAG_MAP_RESTRICTED_B, 0);  // flag 0x2000000
    s_world.unlocked = {601, 602, 603, 604, 605, 606};
    EXPECT_EQ(GmDeckBuilderSkillsFor(HERO, 0, 0, false), (std::vector<u32>{601, 602}));
    EXPECT_TRUE(GmDeckBuilderSkillsFor(STRANGER, 0, 0, false).empty());

    s_world.kind5 = true;
    s_world.bar = {{0, {701, 0}}, {4, {705, 0}}, {7, {708, 0}}};
    EXPECT_EQ(GmDeckBuilderSkillsFor(ME, 0, 0, false), (std::vector<u32>{708, 705, 701}));
}

// A sealed deck for the controlled character: its professions' skills, the secondary's elites
// left out; all of the deck when all professions are asked for, unless the deck holds more than
// 1,000 skills. The reference applies that rule to the generated deck.
TEST_F(GmDeckBuilderTest, SealedDeckListsByTheAllProfessionsFlag) {
    constexpr u32 PRIMARY = 1, SECONDARY = 2, SEED = 0x5EA1;
    s_world.professions[ME] = {PRIMARY, SECONDARY};
    auto deck = [](u32 count) {
        TArray<u32> skills;
        ConstSealedDeckGenerate(&skills, SEED, count, 11, false);  // 11: any profession
        std::vector<u32> all, kept;
        for (u32 i = 0; i < skills.Count(); ++i) {
            const ConstSkill* s = skills[i] ? GmSkRecord(skills[i]) : nullptr;
            if (!s)
                continue;
            all.push_back(skills[i]);
            if (!s->profession || s->profession == PRIMARY ||
                (s->profession == SECONDARY && !(s->flags & GM_SK_FLAG_ELITE)))
                kept.push_back(skills[i]);
        }
        return std::make_pair(all, kept);
    };
    const auto [small, smallKept] = deck(60);
    const auto [large, largeKept] = deck(1200);
    ASSERT_LT(smallKept.size(), small.size());  // the rule drops something of each deck
    ASSERT_GT(large.size(), 1000u);
    ASSERT_LT(largeKept.size(), large.size());
    struct Row {
        u32 count;
        bool allProfessions;
        const std::vector<u32>* want;
    };
    const Row rows[] = {{60, false, &smallKept}, {60, true, &small}, {1200, false, &largeKept}, {1200, true, &largeKept}};
    for (const Row& row : rows)
        EXPECT_EQ(GmDeckBuilderSkillsFor(ME, SEED, row.count, row.allProfessions), *row.want)
            << row.count << " " << row.allProfessions;
}

// On maps that use PvP versions (type bit 0x40000, or region 4) the list shows a skill's PvP
// version; elsewhere, for a PvP version itself and for a skill without one, the skill as it is.
TEST_F(GmDeckBuilderTest, TheListShowsPvpVersionsOnPvpMaps) {
    constexpr u32 WORD_REGION = 3, WORD_TYPE = 4, PVP_TYPE = 0x40000, PVP_REGION = 4;
    u32 plain = MISSION_MAPS, pvpType = MISSION_MAPS, pvpRegion = MISSION_MAPS;
    for (u32 map = 0; map < MISSION_MAPS; ++map) {
        const u32* record = ConstMissionGet(map);
        const bool byType = record[WORD_TYPE] & PVP_TYPE, byRegion = record[WORD_REGION] == PVP_REGION;
        if (!byType && !byRegion && plain == MISSION_MAPS)
            plain = map;
        if (byType && !byRegion && pvpType == MISSION_MAPS)
            pvpType = map;
        if (byRegion && !byType && pvpRegion == MISSION_MAPS)
            pvpRegion = map;
    }
    ASSERT_LT(plain, MISSION_MAPS);  // the content has maps of each kind
    ASSERT_LT(pvpType, MISSION_MAPS);
    ASSERT_LT(pvpRegion, MISSION_MAPS);
    SkillsTest::Make(801, 3, GM_SK_FLAG_PVP_VERSION, 0);
    SkillsTest::Make(800, 3, 0, 0).counterpart = 801;
    SkillsTest::Make(802, 3, 0, 0);
    static u32 s_map = 0;
    GmUiProcs p = GmProcs();
    p.missionGetMapId = [] { return s_map; };
    GmSetUiProcs(&p);
    struct Row {
        u32 map;
        u32 skill, shown;
    };
    const Row rows[] = {
        {plain, 800, 800},     {pvpType, 800, 801},   {pvpRegion, 800, 801},
        {pvpType, 801, 801},   {pvpRegion, 802, 802}, {MISSION_MAPS, 800, 800},  // the last: no map
    };
    for (const Row& row : rows) {
        s_map = row.map;
        EXPECT_EQ(GmDeckBuilderListSkill(row.skill), row.shown) << row.map << " " << row.skill;
    }
}

// The panel: text 43670 over an empty list; switching to a hero and back selects the player's
// skill again.
TEST_F(GmDeckBuilderTest, SkillsPanelEmptyTextAndSavedSelections) {
    s_world.heroes = {HERO};
    SkillsTest::Make(501, 3, 0, 0);
    SkillsTest::Make(502, 3, 0, 0);
    s_world.owned = {{501, 1}, {502, 1}};
    const FrameId panel = FrameCreate(root, 0, ++m_child, GmDeckBuilderSkillsPanelProc, 0, nullptr);
    FrameSetRect(panel, {0, 0}, {600, 600});
    FrameSendMessage(panel, GM_DECK_BUILDER_MSG_SET_AGENT, ME, 0);
    Pass();
    const FrameId list = FrameGetChild(panel, GM_DECK_SKILLS_CHILD_LIST);
    EXPECT_FALSE(FrameGetChild(panel, GM_DECK_SKILLS_CHILD_EMPTY));
    FrameSendMessage(list, SKILL_LIST_MSG_SELECT, 502, 0);
    FrameSendMessage(panel, GM_DECK_BUILDER_MSG_SET_AGENT, HERO, 0);
    EXPECT_TRUE(FrameGetChild(panel, GM_DECK_SKILLS_CHILD_EMPTY));
    FrameSendMessage(panel, GM_DECK_BUILDER_MSG_SET_AGENT, ME, 0);
    EXPECT_FALSE(FrameGetChild(panel, GM_DECK_SKILLS_CHILD_EMPTY));
    SkillListEntry selected{};
    FrameSendMessage(list, SKILL_LIST_MSG_GET_SELECTION, 0, (uintptr_t)&selected);
    EXPECT_EQ(selected.skillId, 502u);
    EXPECT_EQ(GmContextGet()->deckBuilderState[1], 0u);
}

// The panel's two modes by preference 12: the list mode shows the bar and the list, the details
// mode the details alone, the toggle checked; a press on the toggle flips the preference. An
// empty slot's details read text 58888, on a map of kind 5 text 78940, in grey.
TEST_F(GmDeckBuilderTest, SkillsPanelModesFollowTheirPreference) {
    s_world.owned = {{501, 1}};
    SkillsTest::Make(501, 3, 0, 0);
    PrefSetFlag(GM_DECK_BUILDER_PREF_SKILL_LIST, 0);
    const FrameId panel = FrameCreate(root, 0, ++m_child, GmDeckBuilderSkillsPanelProc, 0, nullptr);
    FrameSetRect(panel, {0, 0}, {600, 600});
    FrameSendMessage(panel, GM_DECK_BUILDER_MSG_SET_AGENT, ME, 0);
    Pass();
    const auto shown = [&](u32 code) { return FrameIsShown(FrameGetChild(panel, code)); };
    const auto checked = [&] {
        u32 value = 0;
        FrameSendMessage(FrameGetChild(panel, GM_DECK_SKILLS_CHILD_TOGGLE), CTL_BTN_MSG_GET_CHECKED, 0,
                         (uintptr_t)&value);
        return value;
    };
    EXPECT_TRUE(shown(GM_DECK_SKILLS_CHILD_DETAILS));
    EXPECT_FALSE(shown(GM_DECK_SKILLS_CHILD_BAR));
    EXPECT_FALSE(shown(GM_DECK_SKILLS_CHILD_LIST));
    EXPECT_EQ(checked(), 1u);
    PrefSetFlag(GM_DECK_BUILDER_PREF_SKILL_LIST, 1);
    EXPECT_FALSE(shown(GM_DECK_SKILLS_CHILD_DETAILS));
    EXPECT_TRUE(shown(GM_DECK_SKILLS_CHILD_BAR));
    EXPECT_TRUE(shown(GM_DECK_SKILLS_CHILD_LIST));
    EXPECT_EQ(checked(), 0u);
    Pass();
    FrameSendMessage(FrameGetChild(panel, GM_DECK_SKILLS_CHILD_TOGGLE), CTL_BTN_MSG_CLICK, 0, 0);
    EXPECT_EQ(PrefGetFlag(GM_DECK_BUILDER_PREF_SKILL_LIST), 0u);
    EXPECT_TRUE(shown(GM_DECK_SKILLS_CHILD_DETAILS));
    // A click on link 1 of a details row goes back to the list; another link does not.
    FrameId page = 0;
    FrameSendMessage(FrameGetChild(panel, GM_DECK_SKILLS_CHILD_DETAILS), CTL_VIEW_MSG_GET_PAGE, 0,
                     (uintptr_t)&page);
    const FrameId row = FrameGetChild(page, GM_DECK_DETAILS_CHILD_TEXT_FIRST + 2);
    FrameNotifyParent(row, CTLTEXTML_NOTIFY_LINK_CLICK, 2, 0);
    EXPECT_EQ(PrefGetFlag(GM_DECK_BUILDER_PREF_SKILL_LIST), 0u);
    FrameNotifyParent(row, CTLTEXTML_NOTIFY_LINK_CLICK, 1, 0);
    EXPECT_EQ(PrefGetFlag(GM_DECK_BUILDER_PREF_SKILL_LIST), 1u);

    const auto grey = [](TextId id) {
        TextBuffer b;
        TextAppendToBuffer(&b, 8, TEXT_PARAM_LITERAL1, u"<c=#B0B0B0>", 0u);
        TextAppendIdToBuffer(&b, id);
        TextAppendToBuffer(&b, 8, TEXT_PARAM_LITERAL1, u"</c>", 0u);
        return std::u16string(b.Ptr());
    };
    EXPECT_EQ(std::u16string(GmDeckBuilderSlotText(ME, 0)), grey(58888));
    s_world.kind5 = true;
    EXPECT_EQ(std::u16string(GmDeckBuilderSlotText(ME, 0)), grey(78940));
}

}  // namespace GmDeckBuilderTests
