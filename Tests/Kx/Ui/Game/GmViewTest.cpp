#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "Engine/Frame/FrameInt.h"
#include "Engine/Gr/GrTrans.h"
#include "Kx/Const/ConstMission.h"
#include "Kx/Mission/MissionMap.h"
#include "Kx/Param/Param.h"
#include "Kx/Pref/Pref.h"
#include "Kx/Ui/Controls/UiCtlDistrict.h"
#include "Kx/Ui/Controls/UiCtlDlg.h"
#include "Kx/Ui/Game/GmCam.h"
#include "Kx/Ui/Game/GmLabel.h"
#include "Kx/Ui/Game/GmUiProcs.h"
#include "Kx/Ui/Game/GmView.h"
#include "Kx/Ui/Game/GmInt.h"
#include "Kx/Ui/Skills/GmSkDialogs.h"
#include "Kx/Ui/Skills/Templates.h"
#include "Kx/UiMsg/UiMsg.h"
#include "Tests/Engine/Controls/CtlTestEnv.h"
#include "Tests/Support/GmFakeWorld.h"
#include "Tests/Support/GmRecordingFrame.h"
#include "Tests/Support/GmViewFixture.h"

namespace {

using TestSupport::GmRecordingFrameProc;

class GmViewTest : public TestSupport::GmViewFixture {
protected:
    void SetUp() override {
        GmViewFixture::SetUp();
        procs.missionHasDistrict = [] { return s_district; };
        InstallProcs();
    }
    void TearDown() override {
        GmViewFixture::TearDown();
        s_district = false;
    }

    static inline bool s_district = false;
};

TEST_F(GmViewTest, APlayerAndAnObserverGetTheirHudElements) {
    struct Case {
        const char* what;
        bool observer;
        u32 mapKind;
        bool kind5;
        bool district;
        std::vector<u32> codes;
    };
    const Case cases[] = {
        {"player in an outpost with a district", false, 0, false, true, {1,   11,  12,  13,  14,  15,  75,
                                                                         76,  77,  79,  84,  85,  92,  93,
                                                                         94,  95,  96,  101, 102, 103, 104,
                                                                         108, 109, 110, 111, 112, 113}},
        {"player in a game map of kind 5", false, 1, true, true, {1,   11,  12,  13,  14,  15,  75, 77,  79,
                                                                  84,  85,  92,  93,  94,  95,  96, 101, 102,
                                                                  103, 104, 108, 109, 110, 111, 112}},
        {"observer", true, 1, false, false, {1, 12, 14, 15, 77, 85, 86, 88, 94, 96, 102, 110, 111}},
    };
    for (const Case& c : cases) {
        world.observing = c.observer;
        world.mapKind = c.mapKind;
        world.mapId = c.kind5 ? MapWithConstWord(0, 5) : NO_LABEL_MAP;
        s_district = c.district;
        Open();
        EXPECT_EQ(Codes(), c.codes) << c.what;
        EXPECT_EQ(GmViewCustomizableCount(), c.observer ? 9u : 26u) << c.what;
        FrameDestroy(view);
    }
}

// In an outpost with districts the HUD's selector travels itself and is told the district of
// the current instance as it is made.
TEST_F(GmViewTest, TheDistrictSelectorIsToldTheInstancesDistrict) {
    static std::vector<UiDistrictId> s_told;
    static bool s_travels = false;
    s_told.clear();
    s_district = true;
    procs.missionGetDistrict = [](UiDistrictId* out) { *out = {148, 2, 3, 5}; };
    procs.hudDistrictProc = [](const FrameMsgHeader& hdr, uintptr_t wparam, uintptr_t lparam) -> i32 {
        if (hdr.msgId == FRAME_MSG_CREATE)
            s_travels = FrameTestStyles(hdr.frameId, UI_CTL_DISTRICT_STYLE_TRAVEL);
        if (hdr.msgId == UI_CTL_DISTRICT_MSG_SET)
            s_told.push_back(*reinterpret_cast<const UiDistrictId*>(wparam));
        return FrameDefProc(hdr, wparam, lparam);
    };
    InstallProcs();
    Open();
    ASSERT_TRUE(FrameGetChild(view, GM_VIEW_CONTROL_DISTRICT));
    EXPECT_TRUE(s_travels);
    EXPECT_EQ(s_told, (std::vector<UiDistrictId>{{148, 2, 3, 5}}));
}

TEST_F(GmViewTest, HudElementsAreToldTheControlledAgent) {
    Open();
    // The trade button starts hidden; the elements that show the controlled agent are told it.
    EXPECT_FALSE(FrameIsShown(FrameGetChild(view, GM_VIEW_CONTROL_BTN_TRADE)));
    std::vector<std::pair<u32, u32>> told;
    for (const auto& m : TestSupport::GmRecordingFrameLog())
        if (m.msgId == 70 || m.msgId == 71)
            told.push_back({m.childId, m.msgId});
    EXPECT_EQ(told, (std::vector<std::pair<u32, u32>>{{75, 70}, {103, 70}, {108, 70}, {109, 70}, {101, 71}}));
}

// The view may come up before the character arrives: its elements are told agent 0, then the
// character once the client reports it controlled (and again whenever control passes).
TEST_F(GmViewTest, HudElementsFollowTheCharacterThatArrivesLater) {
    world.controlled = 0;
    Open();
    auto told = [] {
        std::vector<std::vector<u32>> out;
        for (const auto& m : TestSupport::GmRecordingFrameLog())
            if (m.msgId == 70 || m.msgId == 71)
                out.push_back({m.childId, m.msgId, (u32)m.wparam});
        TestSupport::GmRecordingFrameLog().clear();
        return out;
    };
    EXPECT_EQ(told(), (std::vector<std::vector<u32>>{{75, 70, 0}, {103, 70, 0}, {108, 70, 0}, {109, 70, 0}, {101, 71, 0}}));
    world.controlled = PLAYER_AGENT;
    FrameBroadcast(UI_MSG_CHAR_CONTROLLED, 1, 0);
    const u32 a = PLAYER_AGENT;
    EXPECT_EQ(told(), (std::vector<std::vector<u32>>{{75, 70, a}, {103, 70, a}, {108, 70, a}, {109, 70, a}, {101, 71, a}}));
}

TEST_F(GmViewTest, AnElementIsShownOnlyWhenEveryShowTypeAllowsIt) {
    Open();
    const FrameId chat = FrameGetChild(view, GM_VIEW_CONTROL_CHAT);
    GmViewShowAll(view, GM_VIEW_SHOW_HUD, false);
    GmViewSetShown(view, GM_VIEW_CONTROL_CHAT, false, GM_VIEW_SHOW_CUSTOM);
    EXPECT_FALSE(FrameIsShown(chat));
    GmViewShowAll(view, GM_VIEW_SHOW_HUD, true);
    EXPECT_FALSE(FrameIsShown(chat));
    GmViewSetShown(view, GM_VIEW_CONTROL_CHAT, true, GM_VIEW_SHOW_CUSTOM);
    EXPECT_TRUE(FrameIsShown(chat));
    // The world-map view's range spares code 10 and the last two.
    GmViewShowAll(view, GM_VIEW_SHOW_WORLD_MAP, false);
    EXPECT_TRUE(GmViewIsHidden(11));
    EXPECT_TRUE(GmViewIsHidden(131));
    EXPECT_FALSE(GmViewIsHidden(132));
    EXPECT_FALSE(GmViewIsHidden(10));
}

TEST_F(GmViewTest, AViewStartedWithoutALoadScreenHidesItsHudAndItsNewDialogs) {
    Open(1);
    EXPECT_FALSE(FrameIsShown(FrameGetChild(view, GM_VIEW_CONTROL_CHAT)));
    const FrameId inventory = GmViewShowDialog(view, DLG_INVENTORY, true, 0);
    ASSERT_TRUE(inventory);
    EXPECT_FALSE(FrameIsShown(inventory));
    GmViewShowAll(view, GM_VIEW_SHOW_HUD, true);
    EXPECT_TRUE(FrameIsShown(inventory));
}

// A view opens with the name displays the player keeps on and announces its map, but not when
// it starts hidden or in a guild's hall (whose label waits for the guild).
TEST_F(GmViewTest, AViewOpensWithThePlayersNameDisplaysAndTheMapsLabel) {
    const u32 hall = MapWithConstWord(MISSION_WORD_REGION, 4),
              plain = MapWithConstWord(MISSION_WORD_REGION, 0);
    ASSERT_NE(hall, plain);
    const struct {
        u32 map, flags;
        bool namesA, namesB;
        const char* mask;
        u32 labels;
    } cases[] = {
        {plain, 0, true, false, "names 0x6a0", 1},    {plain, 0, false, true, "names 0x2000001", 1},
        {plain, 0, true, true, "names 0x20006a1", 1}, {plain, 0, false, false, nullptr, 1},
        {plain, 1, true, false, "names 0x6a0", 0},    {hall, 0, false, false, nullptr, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.map << " " << c.flags << " " << (c.mask ? c.mask : "no names"));
        world.mapId = c.map;
        world.mapKind = 0;
        PrefSetFlag(89, c.namesA);
        PrefSetFlag(90, c.namesB);
        world.calls.clear();
        Open(c.flags);
        // Without a name display the agent views keep the none they start with.
        if (c.mask)
            EXPECT_NE(std::find(world.calls.begin(), world.calls.end(), c.mask), world.calls.end());
        else
            EXPECT_EQ(std::count_if(world.calls.begin(), world.calls.end(),
                                    [](const std::string& call) { return call.rfind("names", 0) == 0; }),
                      0);
        EXPECT_EQ(GmLabelCount(), c.labels);
        FrameDestroy(view);
        view = 0;
        GmLabelClearAll();
    }
}

TEST_F(GmViewTest, DialogsOpenComeToTheFrontReopenAndClose) {
    Open();
    const FrameId friends = GmViewShowDialog(view, 13, true, 0);
    ASSERT_TRUE(friends);
    EXPECT_EQ(FrameGetChildId(friends), 31u);
    EXPECT_TRUE(FrameHasClass(friends, UiCtlDlgProc));
    EXPECT_TRUE(PrefIsWindowVisible(58));
    // Again without a create parameter: the same window; with one: a new one.
    EXPECT_EQ(GmViewShowDialog(view, 13, true, 0), friends);
    const FrameId renewed = GmViewShowDialog(view, 13, true, 77);
    EXPECT_NE(renewed, friends);
    EXPECT_FALSE(FrameIsValid(friends) && !FrameIsDestroying(friends));
    uintptr_t created = 0;
    for (const auto& m : TestSupport::GmRecordingFrameLog())
        if (m.msgId == FRAME_MSG_CREATE && m.childId == 31)
            created = m.wparam;
    EXPECT_EQ(created, 77u);
    GmViewToggleDialog(view, 13, 0);
    EXPECT_FALSE(GmViewDialogGetFrame(view, 13));
    EXPECT_FALSE(PrefIsWindowVisible(58));
    // A row whose window is not built opens nothing.
    EXPECT_FALSE(GmViewShowDialog(view, 12, true, 0));
}

TEST_F(GmViewTest, RememberedDialogsReopenByTheirRules) {
    // Command panel 0 (no menu item), the minions (reopened without one), friends (item 4,
    // available), quests (item 15, not available to an observer).
    for (u32 pref : {51u, 93u, 58u, 79u})
        PrefSetWindowVisible(pref, true);
    world.observing = true;
    Open();
    EXPECT_FALSE(GmViewDialogGetFrame(view, 0));
    EXPECT_TRUE(GmViewDialogGetFrame(view, DLG_PARTY_MINIONS));
    EXPECT_TRUE(GmViewDialogGetFrame(view, 13));
    EXPECT_FALSE(GmViewDialogGetFrame(view, 39));
}

// Every hero command panel stays closed however its window preference was left, while the
// minions' panel, which has no start-menu item either, is reopened, without a subject.
TEST_F(GmViewTest, NoHeroCommandPanelIsReopened) {
    struct Row {
        u32 dialog, pref;
        bool reopened;
    };
    const Row rows[] = {{0, 51, false}, {1, 52, false}, {2, 53, false}, {3, 94, false},
                        {4, 95, false}, {5, 96, false}, {6, 97, false}, {DLG_PARTY_MINIONS, 93, true}};
    for (const Row& r : rows)
        PrefSetWindowVisible(r.pref, true);
    Open();
    for (const Row& r : rows)
        EXPECT_EQ(GmViewDialogGetFrame(view, r.dialog) != 0, r.reopened) << r.dialog;
    std::vector<std::pair<u32, uintptr_t>> created;
    for (const auto& m : TestSupport::GmRecordingFrameLog())
        if (m.msgId == FRAME_MSG_CREATE && m.childId >= GM_VIEW_CONTROL_DIALOG_FIRST &&
            m.childId < GM_VIEW_CONTROL_DIALOG_FIRST + (u32)GM_DIALOGS)
            created.push_back({m.childId - GM_VIEW_CONTROL_DIALOG_FIRST, m.wparam});
    EXPECT_EQ(created, (std::vector<std::pair<u32, uintptr_t>>{{DLG_PARTY_MINIONS, 0}}));
}

// Showing an open dialog again without a subject brings that window in front of the others.
TEST_F(GmViewTest, AnOpenDialogShownAgainComesToTheFront) {
    Open();
    const auto front = [] {
        TArray<FrameId> popups;
        FrameCollectPopups(&popups);
        return popups.Count() ? popups[popups.Count() - 1] : 0;
    };
    const FrameId friends = GmViewShowDialog(view, 13, true, 0);
    const FrameId quest = GmViewShowDialog(view, 39, true, 0);
    ASSERT_TRUE(friends && quest);
    EXPECT_EQ(front(), quest);
    EXPECT_EQ(GmViewShowDialog(view, 13, true, 0), friends);
    EXPECT_EQ(front(), friends);
    EXPECT_EQ(GmViewShowDialog(view, 39, true, 0), quest);
    EXPECT_EQ(front(), quest);
}

TEST_F(GmViewTest, ADialogThatCannotBeResizedTakesItsOwnMeasure) {
    PrefWindow stored{0x4 | 0x20, 100, 500, 500, 100};  // left and bottom: 100..500 each way
    for (u32 pref : {62u, 58u})
        PrefSetWindow(pref, &stored);
    Open();
    const FrameId inventory = GmViewShowDialog(view, DLG_INVENTORY, true, 0);  // style 0x41
    const FrameId friends = GmViewShowDialog(view, 13, true, 0);               // style 0x59
    FramePlacement fixed, sized;
    FrameGetPosition(inventory, &fixed);
    FrameGetPosition(friends, &sized);
    EXPECT_EQ((std::vector<f32>{sized.x1, sized.x2, sized.y1, sized.y2}),
              (std::vector<f32>{100, 500, 100, 500}));
    // No extent either way: the layout takes the window's own measure.
    EXPECT_EQ((std::vector<f32>{fixed.x1, fixed.x2, fixed.y1, fixed.y2}),
              (std::vector<f32>{100, 100, 100, 100}));
}

TEST_F(GmViewTest, ClosingEveryDialogSparesTheTradeWindow) {
    Open();
    for (u32 d : {(u32)DLG_TRADE, (u32)DLG_INVENTORY, 13u, (u32)DLG_NPC_INTERACT})
        ASSERT_TRUE(GmViewShowDialog(view, d, true, 0)) << d;
    TestSupport::GmRecordingFrameVetoes().insert(18 + DLG_INVENTORY);  // the inventory refuses
    GmViewCloseAllDialogs(view);
    FrameLayoutPass();
    std::vector<u32> open;
    for (u32 d = 0; d < GM_DIALOGS; ++d)
        if (const FrameId f = GmViewDialogGetFrame(view, d); f && !FrameIsDestroying(f))
            open.push_back(d);
    EXPECT_EQ(open, (std::vector<u32>{DLG_INVENTORY, DLG_TRADE}));
    EXPECT_EQ(TestSupport::GmRecordingFrameLog().back().childId, (u32)GM_VIEW_CONTROL_CHAT);
    EXPECT_EQ(TestSupport::GmRecordingFrameLog().back().msgId, 70u);
}

// A whisper asked for elsewhere (the friends list) starts in the chat window.
TEST_F(GmViewTest, AWhisperToANameGoesToTheChatWindow) {
    Open();
    const char16_t* name = u"Ann Lee";
    const uintptr_t words[1] = {(uintptr_t)name};
    FrameBroadcast(UI_MSG_WHISPER_TO, (uintptr_t)words, 1);
    // Other children may hear the broadcast too: the chat window's message is the one looked for.
    const auto& log = TestSupport::GmRecordingFrameLog();
    const auto whisper = std::find_if(log.begin(), log.end(), [](const TestSupport::GmRecordedMsg& m) {
        return m.childId == (u32)GM_VIEW_CONTROL_CHAT && m.msgId == 75u;
    });
    ASSERT_NE(whisper, log.end());
    EXPECT_EQ(whisper->wparam, (uintptr_t)name);
}

// A template link clicked in the chat opens the code dialog of its type with the link's code,
// made anew for a second link; a type past the two is refused.
TEST_F(GmViewTest, ATemplateLinkOpensTheCodeDialogOfItsType) {
    struct Opened {
        u32 type;
        std::u16string code;
    };
    static std::vector<Opened> opened;
    opened.clear();
    procs.dlgTemplatesCodeProc = [](const FrameMsgHeader& hdr, uintptr_t wparam, uintptr_t lparam) -> i32 {
        // The create message carries the address of FrameCreate's parameter.
        if (hdr.msgId == FRAME_MSG_CREATE && wparam && *reinterpret_cast<const uintptr_t*>(wparam)) {
            const auto& p = **reinterpret_cast<const TemplatesCodeCreateParam* const*>(wparam);
            opened.push_back({p.type, p.code ? p.code : u""});
        }
        return FrameDefProc(hdr, wparam, lparam);
    };
    InstallProcs();
    Open();
    const auto link = [](u32 type, const char16_t* text) {
        TArray<char16_t> code;
        code.Set(text, (u32)std::char_traits<char16_t>::length(text) + 1);
        const uintptr_t words[3] = {type, (uintptr_t)&code, 0};
        FrameBroadcast(UI_MSG_OPEN_TEMPLATE, (uintptr_t)words, 3);
    };
    link(ACCOUNT_TEMPLATE_TYPE_SKILL, u"OwAAAA");
    const FrameId skill = GmViewDialogGetFrame(view, DLG_TEMPLATES_CODE_SKILL);
    EXPECT_TRUE(skill);
    link(ACCOUNT_TEMPLATE_TYPE_SKILL, u"OwBBBB");
    EXPECT_NE(GmViewDialogGetFrame(view, DLG_TEMPLATES_CODE_SKILL), skill);
    link(ACCOUNT_TEMPLATE_TYPE_EQUIP, u"PkCCCC");
    EXPECT_TRUE(GmViewDialogGetFrame(view, DLG_TEMPLATES_CODE_EQUIP));
    link(ACCOUNT_TEMPLATE_TYPES, u"OwDDDD");
    ASSERT_EQ(opened.size(), 3u);
    EXPECT_EQ(opened[0].type, ACCOUNT_TEMPLATE_TYPE_SKILL);
    EXPECT_EQ(opened[0].code, u"OwAAAA");
    EXPECT_EQ(opened[1].code, u"OwBBBB");
    EXPECT_EQ(opened[2].type, ACCOUNT_TEMPLATE_TYPE_EQUIP);
    EXPECT_EQ(opened[2].code, u"PkCCCC");
}

// The character client's capture offer {boss count, bosses, skill count, skills} opens the
// capture dialog with the offer, afresh for each offer; a skill gained from a partner {skill,
// partner, owned} opens the placement dialog with the skill and its owned flag, and the partner
// is remembered as the one the player deals with.
TEST_F(GmViewTest, CaptureOffersAndGainedSkillsOpenTheirDialogs) {
    static std::vector<std::vector<u32>> offers, placements;
    offers.clear();
    placements.clear();
    procs.dlgSkillCaptureProc = [](const FrameMsgHeader& hdr, uintptr_t wparam, uintptr_t lparam) -> i32 {
        if (hdr.msgId == FRAME_MSG_CREATE && wparam && *reinterpret_cast<const uintptr_t*>(wparam)) {
            const auto& c = **reinterpret_cast<const GmSkCaptureCreate* const*>(wparam);
            std::vector<u32> o{c.bossCount};
            o.insert(o.end(), c.bosses, c.bosses + c.bossCount);
            o.push_back(c.skillCount);
            o.insert(o.end(), c.skills, c.skills + c.skillCount);
            offers.push_back(o);
        }
        return FrameDefProc(hdr, wparam, lparam);
    };
    procs.dlgSkillPlaceProc = [](const FrameMsgHeader& hdr, uintptr_t wparam, uintptr_t lparam) -> i32 {
        if (hdr.msgId == FRAME_MSG_CREATE && wparam && *reinterpret_cast<const uintptr_t*>(wparam)) {
            const auto& c = **reinterpret_cast<const GmSkPlaceCreate* const*>(wparam);
            placements.push_back({c.skill, c.owned});
        }
        return FrameDefProc(hdr, wparam, lparam);
    };
    InstallProcs();
    Open();
    const u32 bosses[] = {101, 102}, skills[] = {9, 592, 2};
    const uintptr_t offer[4] = {2, (uintptr_t)bosses, 3, (uintptr_t)skills};
    FrameBroadcast(UI_MSG_INT_LISTS, (uintptr_t)offer, 4);
    const FrameId first = GmViewDialogGetFrame(view, DLG_SKILL_CAPTURE);
    EXPECT_TRUE(first);
    const uintptr_t empty[4] = {0, 0, 0, 0};
    FrameBroadcast(UI_MSG_INT_LISTS, (uintptr_t)empty, 4);
    EXPECT_TRUE(GmViewDialogGetFrame(view, DLG_SKILL_CAPTURE));
    EXPECT_NE(GmViewDialogGetFrame(view, DLG_SKILL_CAPTURE), first);
    EXPECT_EQ(offers, (std::vector<std::vector<u32>>{{2, 101, 102, 3, 9, 592, 2}, {0, 0}}));

    const uintptr_t gained[3] = {600, 103, 1};
    FrameBroadcast(UI_MSG_SKILL_BIT, (uintptr_t)gained, 3);
    EXPECT_TRUE(GmViewDialogGetFrame(view, DLG_SKILL_PLACE));
    EXPECT_EQ(placements, (std::vector<std::vector<u32>>{{600, 1}}));
    EXPECT_EQ(GmViewStateGet().interactPartner, 103u);
}

// The server's tome notice {tome, profession, elite} opens the tome dialog with the record,
// titled with the tome's description, and a second notice starts it afresh; a tome the item
// client does not know, or a short record, opens nothing.
TEST_F(GmViewTest, TomeNoticeOpensTheTomeDialogTitledWithTheTome) {
    static std::vector<std::vector<u32>> tomes;
    tomes.clear();
    constexpr u32 KNOWN_TOME = 40, OTHER_TOME = 41, UNKNOWN_TOME = 42;
    procs.dlgSkillTomeProc = [](const FrameMsgHeader& hdr, uintptr_t wparam, uintptr_t lparam) -> i32 {
        if (hdr.msgId == FRAME_MSG_CREATE && wparam && *reinterpret_cast<const uintptr_t*>(wparam)) {
            const auto& c = **reinterpret_cast<const GmSkTomeCreate* const*>(wparam);
            tomes.push_back({c.tomeItem, c.profession, c.elite});
        }
        return FrameDefProc(hdr, wparam, lparam);
    };
    procs.itemValidate = [](u32 item) { return item == UNKNOWN_TOME ? 0u : 1u; };
    CtlTest::ForgetCachedTexts();
    CtlTest::CachedText(u"Tome of the Monk", 64001);
    CtlTest::CachedText(u"Elite Tome of the Ranger", 64002);
    procs.itemGetDescription = [](u32 item) { return TextEncodeId(item == KNOWN_TOME ? 64001 : 64002); };
    InstallProcs();
    Open();

    struct Case {
        uintptr_t words[3];
        u32 count;
        bool opens;
        const char16_t* title;
    };
    const Case cases[] = {
        {{UNKNOWN_TOME, 3, 0}, 3, false, nullptr},
        {{KNOWN_TOME, 3, 0}, 2, false, nullptr},
        {{KNOWN_TOME, 3, 0}, 3, true, u"Tome of the Monk"},
        {{OTHER_TOME, 2, 1}, 3, true, u"Elite Tome of the Ranger"},
    };
    FrameId last = 0;
    for (const Case& c : cases) {
        FrameBroadcast(UI_MSG_ITEM_NOTICE_153, (uintptr_t)c.words, c.count);
        const FrameId dialog = GmViewDialogGetFrame(view, DLG_SKILL_TOME);
        EXPECT_EQ(dialog != 0, c.opens) << c.words[0] << " " << c.count;
        if (c.opens && dialog) {
            EXPECT_NE(dialog, last) << "a notice starts the dialog afresh";
            EXPECT_EQ(std::u16string(FrameGetTitle(dialog)), c.title);
            last = dialog;
        }
    }
    EXPECT_EQ(tomes, (std::vector<std::vector<u32>>{{KNOWN_TOME, 3, 0}, {OTHER_TOME, 2, 1}}));
}

// A template window's code request names its source agent; the view answers which template
// dialog is open by its index, and closes one by its index.
TEST_F(GmViewTest, TemplateWindowsAskWhichDialogIsOpenAndCloseIt) {
    static std::vector<u32> agents;
    agents.clear();
    procs.dlgTemplatesCodeProc = [](const FrameMsgHeader& hdr, uintptr_t wparam, uintptr_t lparam) -> i32 {
        if (hdr.msgId == FRAME_MSG_CREATE && wparam && *reinterpret_cast<const uintptr_t*>(wparam))
            agents.push_back((**reinterpret_cast<const TemplatesCodeCreateParam* const*>(wparam)).sourceAgent);
        return FrameDefProc(hdr, wparam, lparam);
    };
    InstallProcs();
    Open();
    const auto shown = [](u32 index) {
        u32 flag = 7;
        const uintptr_t words[2] = {index, (uintptr_t)&flag};
        FrameBroadcast(UI_MSG_TEMPLATES_DIALOG_IS_SHOWN, (uintptr_t)words, 2);
        return flag;
    };
    EXPECT_EQ(shown(TEMPLATES_DIALOG_CODE_SKILL), 0u);
    TArray<char16_t> empty(128);
    const uintptr_t request[4] = {9, ACCOUNT_TEMPLATE_TYPE_SKILL, (uintptr_t)&empty, 0};
    FrameBroadcast(UI_MSG_OPEN_TEMPLATE, (uintptr_t)request, 4);
    EXPECT_EQ(agents, (std::vector<u32>{9}));
    EXPECT_EQ(shown(TEMPLATES_DIALOG_CODE_SKILL), 1u);
    EXPECT_EQ(shown(TEMPLATES_DIALOG_CODE_EQUIP), 0u);
    EXPECT_EQ(shown(TEMPLATES_DIALOGS), 7u);  // past the dialogs: left unanswered

    const uintptr_t close[1] = {TEMPLATES_DIALOG_CODE_SKILL};
    FrameBroadcast(UI_MSG_TEMPLATES_DIALOG_CLOSE, (uintptr_t)close, 1);
    EXPECT_FALSE(GmViewDialogGetFrame(view, DLG_TEMPLATES_CODE_SKILL));
    EXPECT_EQ(shown(TEMPLATES_DIALOG_CODE_SKILL), 0u);
    FrameBroadcast(UI_MSG_TEMPLATES_DIALOG_CLOSE, (uintptr_t)close, 1);  // already closed: nothing
}

// The load dialog of a type opens with the request's type and target; a second request leaves
// the open one as it is, and on a game map none opens.
TEST_F(GmViewTest, ALoadRequestOpensTheLoadDialogOfItsTypeOnce) {
    static std::vector<TemplatesLoadCreateParam> opened;
    static u32 mapKind = 0;
    opened.clear();
    mapKind = 0;
    procs.missionGetMapKind = [] { return mapKind; };
    procs.dlgTemplatesLoadProc = [](const FrameMsgHeader& hdr, uintptr_t wparam, uintptr_t lparam) -> i32 {
        if (hdr.msgId == FRAME_MSG_CREATE && wparam && *reinterpret_cast<const uintptr_t*>(wparam))
            opened.push_back(**reinterpret_cast<const TemplatesLoadCreateParam* const*>(wparam));
        return FrameDefProc(hdr, wparam, lparam);
    };
    InstallProcs();
    Open();
    const auto request = [](u32 type, u32 target) {
        const uintptr_t words[2] = {type, target};
        FrameBroadcast(UI_MSG_TEMPLATES_OPEN_LOAD, (uintptr_t)words, 2);
    };
    request(ACCOUNT_TEMPLATE_TYPE_SKILL, 7);
    const FrameId skill = GmViewDialogGetFrame(view, DLG_TEMPLATES_LOAD_SKILL);
    EXPECT_TRUE(skill);
    request(ACCOUNT_TEMPLATE_TYPE_SKILL, 9);
    EXPECT_EQ(GmViewDialogGetFrame(view, DLG_TEMPLATES_LOAD_SKILL), skill);
    request(ACCOUNT_TEMPLATE_TYPES, 7);
    mapKind = MISSION_MAP_GAME;
    request(ACCOUNT_TEMPLATE_TYPE_EQUIP, 7);
    EXPECT_FALSE(GmViewDialogGetFrame(view, DLG_TEMPLATES_LOAD_EQUIP));
    mapKind = 0;
    request(ACCOUNT_TEMPLATE_TYPE_EQUIP, 9);
    EXPECT_TRUE(GmViewDialogGetFrame(view, DLG_TEMPLATES_LOAD_EQUIP));
    ASSERT_EQ(opened.size(), 2u);
    EXPECT_EQ(opened[0].type, ACCOUNT_TEMPLATE_TYPE_SKILL);
    EXPECT_EQ(opened[0].targetAgent, 7u);
    EXPECT_EQ(opened[1].type, ACCOUNT_TEMPLATE_TYPE_EQUIP);
    EXPECT_EQ(opened[1].targetAgent, 9u);
}

// A save request opens the save dialog of its type with the handed-over build; one already
// open stays, and a request whose build has the wrong length opens nothing.
TEST_F(GmViewTest, ASaveRequestOpensTheSaveDialogOfItsTypeOnce) {
    static std::vector<TemplatesSaveCreateParam> opened;
    opened.clear();
    procs.dlgTemplatesSaveProc = [](const FrameMsgHeader& hdr, uintptr_t wparam, uintptr_t lparam) -> i32 {
        if (hdr.msgId == FRAME_MSG_CREATE && wparam && *reinterpret_cast<const uintptr_t*>(wparam))
            opened.push_back(**reinterpret_cast<const TemplatesSaveCreateParam* const*>(wparam));
        return FrameDefProc(hdr, wparam, lparam);
    };
    InstallProcs();
    Open();
    std::vector<uintptr_t> words(2 + sizeof(AccountTemplateDataSkill) / 4, 0);
    words[0] = ACCOUNT_TEMPLATE_TYPE_SKILL;
    words[2] = 3;  // the primary profession
    FrameBroadcast(UI_MSG_TEMPLATES_OPEN_SAVE, (uintptr_t)words.data(), words.size() - 1);
    EXPECT_FALSE(GmViewDialogGetFrame(view, DLG_TEMPLATES_SAVE_SKILL));
    FrameBroadcast(UI_MSG_TEMPLATES_OPEN_SAVE, (uintptr_t)words.data(), words.size());
    const FrameId skill = GmViewDialogGetFrame(view, DLG_TEMPLATES_SAVE_SKILL);
    EXPECT_TRUE(skill);
    FrameBroadcast(UI_MSG_TEMPLATES_OPEN_SAVE, (uintptr_t)words.data(), words.size());
    EXPECT_EQ(GmViewDialogGetFrame(view, DLG_TEMPLATES_SAVE_SKILL), skill);
    ASSERT_EQ(opened.size(), 1u);
    EXPECT_EQ(opened[0].type, ACCOUNT_TEMPLATE_TYPE_SKILL);
    EXPECT_EQ(opened[0].skill.profPrimary, 3u);
}

// The world is drawn only from a view the camera made: before the camera has a subject the
// view's eye and target are one point, and a look from a point at itself is no view (drawing
// from it filled the map's culling with values that are not numbers).
TEST_F(GmViewTest, TheWorldIsDrawnOnlyFromAViewTheCameraMade) {
    world.focus = 0;
    Open();
    f32 seconds[3] = {0.02f, 0.02f, 0};
    FrameMsgSend(FrameFromId(view), FRAME_MSG_RENDER, (uintptr_t)seconds, 0);
    FrameMsgSend(FrameFromId(view), FRAME_MSG_RENDER_SCENE, (uintptr_t)seconds, 0);
    EXPECT_TRUE(world.cameras.empty());
    EXPECT_TRUE(world.drawn.empty());
    GmCamSetAgent(PLAYER_AGENT);
    FrameMsgSend(FrameFromId(view), FRAME_MSG_RENDER, (uintptr_t)seconds, 0);
    FrameMsgSend(FrameFromId(view), FRAME_MSG_RENDER_SCENE, (uintptr_t)seconds, 0);
    ASSERT_EQ(world.cameras.size(), 1u);
    EXPECT_EQ(world.drawn, world.cameras);
    FrameDestroy(view);
}

// The texts over agents are placed on the view's render through the camera's view, whatever
// the interface left in the graphics transforms: the camera's target projects to the middle of
// the screen, and the interface finds its transforms as it left them.
TEST_F(GmViewTest, TheTextsOverAgentsArePlacedThroughTheCamerasView) {
    static f32 s_screen[2];
    static u32 s_placings;
    s_placings = 0;
    procs.agentTextAvoid = [](f32) {
        f32 eye[3], target[3], fov;
        GmCamGetView(eye, target, &fov);
        GrVec3 v{target[0], target[1], target[2]};
        GrTransformPoints(GR_TRANSFORM_VIEW, false, 1, &v);
        GrTransformPoints(GR_TRANSFORM_PROJECTION, false, 1, &v);
        s_screen[0] = v.x / v.z, s_screen[1] = v.y / v.z;
        ++s_placings;
    };
    InstallProcs();
    world.Place(PLAYER_AGENT, 1000, 700, 0);
    FrameSetUiSize(1024, 768);
    Open();
    for (u32 t : {GR_TRANSFORM_VIEW, GR_TRANSFORM_PROJECTION})
        GrTransformLoadIdentity(t);
    f32 seconds[3] = {0.02f, 0.02f, 0};
    FrameMsgSend(FrameFromId(view), FRAME_MSG_RENDER, (uintptr_t)seconds, 0);
    ASSERT_EQ(s_placings, 1u);
    EXPECT_NEAR(s_screen[0], 0, 1e-4f);
    EXPECT_NEAR(s_screen[1], 0, 1e-4f);
    GrVec3 p{3, 4, 5};
    GrTransformPoints(GR_TRANSFORM_VIEW, false, 1, &p);
    GrTransformPoints(GR_TRANSFORM_PROJECTION, false, 1, &p);
    EXPECT_EQ(p.x, 3);
    EXPECT_EQ(p.y, 4);
    EXPECT_EQ(p.z, 5);
    FrameDestroy(view);
}

// While a game is shown the interface's root leaves the frame's chores to the view: without them
// the game connection's requests (the key moves among them) stayed in its buffer unsent.
TEST_F(GmViewTest, EachFrameHasTheProgramsChoresDoneWithItsSeconds) {
    Open();
    f32 seconds[3] = {0.25f, 0.25f, 0};
    FrameMsgSend(FrameFromId(view), FRAME_MSG_RENDER, (uintptr_t)seconds, 0);
    seconds[0] = 0.5f;
    FrameMsgSend(FrameFromId(view), FRAME_MSG_RENDER, (uintptr_t)seconds, 0);
    EXPECT_EQ(world.chores, (std::vector<f32>{0.25f, 0.5f}));
    FrameDestroy(view);
}

TEST_F(GmViewTest, EachFrameRunsTheCameraAndTheAgentViews) {
    world.agents[PLAYER_AGENT].position[2] = -10;
    Open();
    f32 seconds[3] = {0.02f, 0.02f, 0};
    FrameMsgSend(FrameFromId(view), FRAME_MSG_RENDER, (uintptr_t)seconds, 0);
    ASSERT_EQ(world.cameras.size(), 1u);
    EXPECT_FLOAT_EQ(world.cameras[0][3], 0);  // the target over the agent
    FrameMsgSend(FrameFromId(view), FRAME_MSG_UPDATE, (uintptr_t)seconds, 0);
    EXPECT_EQ(world.viewUpdates, 1u);
    f32 eye[3], target[3], fov;
    GmCamGetView(eye, target, &fov);
    EXPECT_FLOAT_EQ(target[0], 0);
    EXPECT_EQ(GmCamGetAgent(), PLAYER_AGENT);
    FrameDestroy(view);
    f32 w, h;
    GmViewGetSize(&w, &h);
    EXPECT_EQ(w, 0);
}

}  // namespace
