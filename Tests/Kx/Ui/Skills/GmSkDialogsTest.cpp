// The skill capture, placement and tome dialogs on the frame system, driven by the mouse: what
// each sends to the server for every way out (exactly one answer, or none), the capture and learn
// buttons following the selection and skills owned elsewhere, the placement's slot choice, the
// tome's list of its profession's skills of its elite kind and its closing, and server offers
// with no bosses, no skills or ids past the table.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Base/Rtl/Array.h"
#include "Engine/Controls/CtlBtn.h"
#include "Engine/Controls/CtlFrameList.h"
#include "Engine/Controls/CtlText.h"
#include "Engine/Controls/CtlTextMl.h"
#include "Engine/Controls/CtlView.h"
#include "Engine/Frame/FrameWords.h"
#include "Engine/Text/Text.h"
#include "Kx/Const/ConstSkill.h"
#include "Kx/Pref/Pref.h"
#include "Kx/Ui/Game/Controls/GmCtlSkList.h"
#include "Kx/Ui/Game/Controls/GmCtlSkListContext.h"
#include "Kx/Ui/Game/Controls/GmCtlSkListInt.h"
#include "Kx/Ui/Game/GmContext.h"
#include "Kx/Ui/Skills/GmSkDialogs.h"
#include "Kx/UiMsg/UiMsg.h"
#include "Tests/Engine/Controls/CtlTestEnv.h"
#include "Tests/Kx/Ui/Skills/SkillsTestEnv.h"
#include "Tests/Support/LogLines.h"

namespace GmSkDialogsTests {

using SkillsTest::s_world;

namespace {

constexpr u32 ME = 12, BOSS_A = 301, BOSS_B = 302, TOME = 77, OTHER_ITEM = 78;

// What reached the clients, in order: {90 skill} capture, {89} decline, {59 slot} placement,
// {108 tome, skill} a tome used.
std::vector<std::vector<u32>> s_sent;

// The first skills of the content table of a profession and elite kind.
std::vector<u32> SkillsOf(u32 profession, bool elite, size_t count) {
    std::vector<u32> found;
    for (u32 skill = 1; skill < SKILLS && found.size() < count; ++skill) {
        const ConstSkill& s = *ConstSkillGet(skill);
        if (s.profession == profession && ((s.flags & 0x4) != 0) == elite)
            found.push_back(skill);
    }
    return found;
}

class GmSkDialogsTest : public CtlTest::DrawFixture {
protected:
    void SetUp() override {
        DrawFixture::SetUp();
        SkillsTest::Begin();
        GmContextCreate();
        s_sent.clear();
        s_world.controlled = ME;
        s_world.professions[ME] = {3, 4};
        s_world.agentNames[BOSS_A] = TextEncodeId(5001);
        s_world.agentNames[BOSS_B] = TextEncodeId(5002);
        GmUiProcs p = GmProcs();
        p.charSkillCapture = [](u32 skill) { s_sent.push_back({90, skill}); };
        p.charSkillCaptureCancel = [] { s_sent.push_back({89}); };
        p.charSkillPlace = [](u32 slot) { s_sent.push_back({59, slot}); };
        p.itemUseTome = [](u32 tome, u32 skill) { s_sent.push_back({108, tome, skill}); };
        GmSetUiProcs(&p);
        PrefSetValue(PREF_VALUE_SKILL_LIST_VIEW_MODE, SKILL_LIST_VIEW_DETAILS);
    }
    void TearDown() override {
        FrameDestroyChildren(root);
        SkillListContextReset();
        GmContextDestroy();
        SkillsTest::End();
        DrawFixture::TearDown();
    }

    FrameId Open(FrameProc proc, const void* param) {
        m_dialog = FrameCreate(root, 0, ++m_code, proc, (uintptr_t)param, nullptr);
        FrameSetRect(m_dialog, {10, 10}, {700, 560});
        Pass();
        Pass();
        return m_dialog;
    }
    bool IsOpen() const { return FrameIsValid(m_dialog) && FrameGetChild(root, m_code) == m_dialog; }
    FrameId Child(u32 code) const { return FrameGetChild(m_dialog, code); }

    // A click in the middle of a frame.
    void ClickOn(FrameId frame) {
        ASSERT_NE(frame, 0u);
        FrameVec2 at{}, size{}, parent{};
        u32 anchor = 0;
        FrameGetMetrics(frame, &at, &size, &parent, &anchor);
        const FrameVec2 p = FrameMapPoint(frame, {size.x / 2, size.y / 2}, 0);
        Click(p.x, p.y);
    }
    // A button's click: its own path, which a disabled button refuses (the buttons' hit areas
    // are their art, which the fake device does not draw).
    void Press(FrameId button) {
        ASSERT_NE(button, 0u);
        FrameSendMessage(button, CTL_BTN_MSG_CLICK, 0, 0);
        Pass();
    }
    // A press notification that reaches the dialog whatever the button's state.
    void PressedAnyway(FrameId button) {
        FrameNotifyParent(button, CTL_BTN_NOTIFY_CLICKED, 0, 0);
        Pass();
    }
    // The entry of a skill in a skill list, whichever group holds it.
    static FrameId EntryOf(FrameId list, u32 skill) {
        const FrameId groups = CtlViewGetPage(FrameGetChild(list, SKILL_LIST_CHILD_GROUPS));
        FrameId group = 0;
        u32 code = 0;
        for (CtlFrameListGetItem(groups, CTL_FRAMELIST_FIRST, 0, &group, &code); group;) {
            if (const FrameId e = CtlFrameListGetItemFrameId(FrameGetChild(group, GM_CTL_SK_GROUP_CHILD_ENTRIES), skill))
                return e;
            const u32 at = code;
            group = 0;
            CtlFrameListGetItem(groups, CTL_FRAMELIST_AFTER, at, &group, &code);
        }
        return 0;
    }
    void ClickSkill(u32 listCode, u32 skill) {
        const FrameId entry = EntryOf(Child(listCode), skill);
        ASSERT_NE(entry, 0u) << skill;
        const FrameVec2 p = FrameMapPoint(entry, {40, 13}, 0);
        Click(p.x, p.y);
    }
    SkillListEntry Selection(u32 listCode) const {
        SkillListEntry e{};
        FrameSendMessage(Child(listCode), SKILL_LIST_MSG_GET_SELECTION, 0, (uintptr_t)&e);
        return e;
    }
    // The list's flags of each skill asked for (0xFF: not listed).
    std::vector<u32> FlagsOf(u32 listCode, const std::vector<u32>& skills) const {
        std::vector<u32> flags;
        for (u32 skill : skills) {
            SkillListEntry e{0, 0xFF};
            if (const FrameId entry = EntryOf(Child(listCode), skill))
                FrameSendMessage(entry, GM_CTL_SK_ENTRY_MSG_GET_ENTRY, 0, (uintptr_t)&e);
            flags.push_back(e.flags);
        }
        return flags;
    }
    static std::u16string MlText(FrameId frame) {
        TArray<char16_t> text;
        CtlTextMlGetCodedText(frame, &text);
        return text.Count() ? std::u16string(text.Ptr()) : std::u16string();
    }
    static std::u16string PlainText(FrameId frame) {
        TArray<char16_t> text;
        FrameSendMessage(frame, CTLTEXT_MSG_GET_CODED, 0, (uintptr_t)&text);
        return text.Count() ? std::u16string(text.Ptr()) : std::u16string();
    }
    static std::u16string Id(TextId id) { return TextEncodeId(id); }

    FrameId m_dialog = 0;
    u32 m_code = 0;
};

using Sent = std::vector<std::vector<u32>>;

}  // namespace

// ---- Capture ------------------------------------------------------------------------------------

// Two bosses' names, three skills of which the player owns one (marked, not capturable): the
// capture button is disabled until a new skill is selected, and capture sends that one skill
// alone and closes.
TEST_F(GmSkDialogsTest, CaptureSendsTheSelectedNewSkillOnce) {
    const std::vector<u32> skills = SkillsOf(3, false, 3);
    ASSERT_EQ(skills.size(), 3u);
    s_world.learned[skills[1]] = 1;
    const u32 bosses[] = {BOSS_A, BOSS_B};
    const GmSkCaptureCreate offer{2, bosses, 3, skills.data()};
    Open(DlgSkillCapture, &offer);

    EXPECT_EQ(MlText(Child(GM_SK_CAPTURE_CHILD_STATUS)), Id(865));
    EXPECT_EQ(MlText(Child(GM_SK_CAPTURE_CHILD_HEADING)), Id(861));
    std::vector<std::u16string> names;
    for (FrameId item : CtlTest::ListItems(Child(GM_SK_CAPTURE_CHILD_BOSSES)))
        names.push_back(MlText(item));
    EXPECT_EQ(names, (std::vector<std::u16string>{Id(5001), Id(5002)}));
    EXPECT_EQ(FlagsOf(GM_SK_CAPTURE_CHILD_LIST, skills), (std::vector<u32>{0, 3, 0}));

    const FrameId capture = Child(GM_SK_CAPTURE_CHILD_CAPTURE);
    ClickSkill(GM_SK_CAPTURE_CHILD_LIST, skills[1]);
    EXPECT_EQ(Selection(GM_SK_CAPTURE_CHILD_LIST).skillId, skills[1]);
    EXPECT_FALSE(FrameIsEnabled(capture));
    Press(capture);
    EXPECT_TRUE(s_sent.empty());
    ClickSkill(GM_SK_CAPTURE_CHILD_LIST, skills[2]);
    EXPECT_TRUE(FrameIsEnabled(capture));
    Press(capture);
    EXPECT_EQ(s_sent, (Sent{{90, skills[2]}}));
    EXPECT_FALSE(IsOpen());
}

// Decline and the close box each send the refusal once; the server's own end of the capture
// closes the dialog and sends nothing.
TEST_F(GmSkDialogsTest, CaptureDeclinedOnceWhicheverWayItCloses) {
    const std::vector<u32> skills = SkillsOf(3, false, 2);
    const u32 bosses[] = {BOSS_A};
    const GmSkCaptureCreate offer{1, bosses, 2, skills.data()};

    Open(DlgSkillCapture, &offer);
    Press(Child(GM_SK_CAPTURE_CHILD_DECLINE));
    EXPECT_EQ(s_sent, (Sent{{89}}));
    EXPECT_FALSE(IsOpen());

    s_sent.clear();
    Open(DlgSkillCapture, &offer);
    ClickSkill(GM_SK_CAPTURE_CHILD_LIST, skills[0]);
    FrameClose(m_dialog);  // the close box
    Pass();
    EXPECT_EQ(s_sent, (Sent{{89}}));
    EXPECT_FALSE(IsOpen());

    s_sent.clear();
    Open(DlgSkillCapture, &offer);
    FrameBroadcastWords(UI_MSG_SERVER_SIGNAL, {});
    Pass();
    EXPECT_FALSE(IsOpen());
    EXPECT_TRUE(s_sent.empty());
}

// A skill learned elsewhere while the offer stands is marked owned and can no longer be
// captured, even while selected; a skill learned that the offer lacks changes nothing.
TEST_F(GmSkDialogsTest, ASkillLearnedElsewhereIsMarkedOwned) {
    const std::vector<u32> skills = SkillsOf(4, false, 2);
    const u32 elsewhere = SkillsOf(5, false, 1).at(0);
    const u32 bosses[] = {BOSS_A};
    const GmSkCaptureCreate offer{1, bosses, 2, skills.data()};
    Open(DlgSkillCapture, &offer);
    ClickSkill(GM_SK_CAPTURE_CHILD_LIST, skills[0]);
    ASSERT_TRUE(FrameIsEnabled(Child(GM_SK_CAPTURE_CHILD_CAPTURE)));

    FrameBroadcastWords(UI_MSG_SKILL_INVENTORY_ADD, {elsewhere, 0, 0xFFFFFFFF});
    Pass();
    EXPECT_EQ(FlagsOf(GM_SK_CAPTURE_CHILD_LIST, {skills[0], skills[1], elsewhere}), (std::vector<u32>{0, 0, 0xFF}));
    EXPECT_TRUE(FrameIsEnabled(Child(GM_SK_CAPTURE_CHILD_CAPTURE)));

    FrameBroadcastWords(UI_MSG_SKILL_INVENTORY_ADD, {skills[0], 0, 0xFFFFFFFF});
    Pass();
    EXPECT_EQ(FlagsOf(GM_SK_CAPTURE_CHILD_LIST, skills), (std::vector<u32>{3, 0}));
    ClickSkill(GM_SK_CAPTURE_CHILD_LIST, skills[0]);
    EXPECT_FALSE(FrameIsEnabled(Child(GM_SK_CAPTURE_CHILD_CAPTURE)));
    Press(Child(GM_SK_CAPTURE_CHILD_CAPTURE));
    EXPECT_TRUE(s_sent.empty());
}

// Offers as a server may send them: no bosses, no skills, only owned skills, ids past the skill
// table. The dialog opens with the status text the offer calls for, lists only real skills, and
// a capture press with nothing capturable sends nothing.
// A boss the character client names with the empty string (an agent of no character kind, as
// the server may name any agent) shows the empty text; the other boss keeps its name.
TEST_F(GmSkDialogsTest, ABossWithoutANameShowsTheEmptyText) {
    s_world.agentNames[BOSS_A] = u"";
    const std::vector<u32> skills = SkillsOf(3, false, 1);
    const u32 bosses[] = {BOSS_A, BOSS_B};
    const GmSkCaptureCreate offer{2, bosses, (u32)skills.size(), skills.data()};
    Open(DlgSkillCapture, &offer);
    const std::vector<FrameId> items = CtlTest::ListItems(Child(GM_SK_CAPTURE_CHILD_BOSSES));
    ASSERT_EQ(items.size(), 2u);
    EXPECT_EQ(MlText(items[0]), Id(1));
    EXPECT_EQ(MlText(items[1]), Id(5002));
}

TEST_F(GmSkDialogsTest, CaptureOffersFromTheServer) {
    const std::vector<u32> two = SkillsOf(3, false, 2);
    const u32 bosses[] = {BOSS_A, BOSS_B};
    const u32 pastTable[] = {SKILLS, SKILLS + 100, 0};
    struct Case {
        const char* what;
        u32 bossCount;
        std::vector<u32> skills;
        bool ownAll;
        TextId status;
        size_t bossItems;
        bool capturable;  // the last skill clicked may be captured
    };
    const Case cases[] = {
        {"no bosses", 0, two, false, 865, 0, true},
        {"no skills", 2, {}, false, 867, 2, false},
        {"nothing at all", 0, {}, false, 867, 0, false},
        {"ids past the table and 0", 1, {pastTable[0], pastTable[1], pastTable[2]}, false, 867, 1, false},
        {"all owned", 1, two, true, 866, 1, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TestSupport::LogLines log;
        s_sent.clear();
        s_world.learned.clear();
        if (c.ownAll)
            for (u32 skill : c.skills)
                s_world.learned[skill] = 1;
        const GmSkCaptureCreate offer{c.bossCount, bosses, (u32)c.skills.size(), c.skills.data()};
        Open(DlgSkillCapture, &offer);
        EXPECT_EQ(MlText(Child(GM_SK_CAPTURE_CHILD_STATUS)), Id(c.status));
        EXPECT_EQ(CtlTest::ListItems(Child(GM_SK_CAPTURE_CHILD_BOSSES)).size(), c.bossItems);
        for (u32 skill : c.skills)
            if (skill && skill < SKILLS)
                ClickSkill(GM_SK_CAPTURE_CHILD_LIST, skill);
        EXPECT_EQ(FrameIsEnabled(Child(GM_SK_CAPTURE_CHILD_CAPTURE)), c.capturable);
        PressedAnyway(Child(GM_SK_CAPTURE_CHILD_CAPTURE));
        if (c.capturable) {
            EXPECT_EQ(s_sent, (Sent{{90, c.skills.back()}}));
            continue;
        }
        EXPECT_TRUE(s_sent.empty());
        EXPECT_TRUE(IsOpen());
        FrameDestroy(m_dialog);
        Pass();
    }
}

// ---- Placement ----------------------------------------------------------------------------------

// The texts and children of a skill the player owned and of a new one.
TEST_F(GmSkDialogsTest, PlacementTextsForOwnedAndNewSkills) {
    const u32 skill = SkillsOf(3, false, 1).at(0);
    struct Case {
        u32 owned;
        TextId learned, noRoom, equip, cancel;
        bool later;
    };
    for (const Case& c : {Case{1, 871, 872, 874, 875, true}, Case{0, 56176, 56177, 56175, 24, false}}) {
        SCOPED_TRACE(c.owned);
        const GmSkPlaceCreate param{skill, 0, c.owned};
        Open(DlgSkillPlace, &param);
        EXPECT_EQ(PlainText(Child(GM_SK_PLACE_CHILD_TITLE)), Id(870));
        EXPECT_EQ(PlainText(Child(GM_SK_PLACE_CHILD_LEARNED)), Id(c.learned));
        EXPECT_EQ(PlainText(Child(GM_SK_PLACE_CHILD_NO_ROOM)), Id(c.noRoom));
        EXPECT_EQ(Child(GM_SK_PLACE_CHILD_LATER) != 0, c.later);
        EXPECT_FALSE(FrameIsEnabled(Child(GM_SK_PLACE_CHILD_EQUIP)));
        EXPECT_FALSE(FrameIsShown(Child(GM_SK_PLACE_CHILD_MARKER)));
        for (u32 slot = 0; slot < GM_SK_PLACE_SLOTS; ++slot)
            EXPECT_NE(Child(GM_SK_PLACE_CHILD_SLOT_FIRST + slot), 0u) << slot;
        FrameDestroy(m_dialog);
        Pass();
    }
}

// A click on a slot chooses it and shows the new skill just above it; a second click on the
// chosen slot changes nothing; equip sends the slot last chosen, once.
TEST_F(GmSkDialogsTest, PlacementSendsTheChosenSlot) {
    const u32 skill = SkillsOf(3, false, 1).at(0);
    s_world.bar = {{0, {SkillsOf(3, false, 2).at(1), 0}}};
    const GmSkPlaceCreate param{skill, 0, 0};
    Open(DlgSkillPlace, &param);
    // Lay the slots out in a row: the forms are the content's; the test places them itself.
    for (u32 slot = 0; slot < GM_SK_PLACE_SLOTS; ++slot)
        FrameSetRect(Child(GM_SK_PLACE_CHILD_SLOT_FIRST + slot), {20.0f + 60 * slot, 100}, {50, 50});
    Pass();
    Press(Child(GM_SK_PLACE_CHILD_EQUIP));
    EXPECT_TRUE(s_sent.empty());

    ClickOn(Child(GM_SK_PLACE_CHILD_SLOT_FIRST + 2));
    EXPECT_TRUE(FrameIsEnabled(Child(GM_SK_PLACE_CHILD_EQUIP)));
    const FrameId marker = Child(GM_SK_PLACE_CHILD_MARKER);
    EXPECT_TRUE(FrameIsShown(marker));
    auto markerAt = [&] {
        FrameVec2 at{}, size{}, parent{};
        u32 anchor = 0;
        FrameGetMetrics(marker, &at, &size, &parent, &anchor);
        return std::vector<float>{at.x, at.y, size.x, size.y};
    };
    EXPECT_EQ(markerAt(), (std::vector<float>{140, 152, 50, 50}));
    ClickOn(Child(GM_SK_PLACE_CHILD_SLOT_FIRST + 2));
    EXPECT_EQ(markerAt(), (std::vector<float>{140, 152, 50, 50}));
    EXPECT_TRUE(s_sent.empty());
    ClickOn(Child(GM_SK_PLACE_CHILD_SLOT_FIRST + 5));
    EXPECT_EQ(markerAt(), (std::vector<float>{320, 152, 50, 50}));

    Press(Child(GM_SK_PLACE_CHILD_EQUIP));
    EXPECT_EQ(s_sent, (Sent{{59, 5}}));
    EXPECT_FALSE(IsOpen());
}

// Cancel and the close box send "no slot" alike, once, even after a slot was chosen.
TEST_F(GmSkDialogsTest, PlacementCancelAndCloseBoxSendNoSlot) {
    const u32 skill = SkillsOf(3, false, 1).at(0);
    const GmSkPlaceCreate param{skill, 0, 1};
    Open(DlgSkillPlace, &param);
    Press(Child(GM_SK_PLACE_CHILD_CANCEL));
    Pass();
    EXPECT_EQ(s_sent, (Sent{{59, GM_SK_PLACE_NONE}}));
    EXPECT_FALSE(IsOpen());

    s_sent.clear();
    Open(DlgSkillPlace, &param);
    FrameSetRect(Child(GM_SK_PLACE_CHILD_SLOT_FIRST + 1), {80, 100}, {50, 50});
    Pass();
    ClickOn(Child(GM_SK_PLACE_CHILD_SLOT_FIRST + 1));
    FrameClose(m_dialog);  // the close box
    Pass();
    EXPECT_EQ(s_sent, (Sent{{59, GM_SK_PLACE_NONE}}));
    EXPECT_FALSE(IsOpen());
}

// The slot icons follow the controlled character's bar: a slot with a skill has its tooltip, an
// empty one none; a change of another agent's bar is not theirs.
TEST_F(GmSkDialogsTest, PlacementSlotsFollowTheBar) {
    const std::vector<u32> skills = SkillsOf(3, false, 3);
    s_world.bar = {{0, {skills[1], 0}}, {6, {skills[2], 0}}};
    const GmSkPlaceCreate param{skills[0], 0, 0};
    Open(DlgSkillPlace, &param);
    auto tipped = [&] {
        std::vector<bool> t;
        for (u32 slot = 0; slot < GM_SK_PLACE_SLOTS; ++slot)
            t.push_back(FrameHasTooltip(Child(GM_SK_PLACE_CHILD_SLOT_FIRST + slot)));
        return t;
    };
    EXPECT_EQ(tipped(), (std::vector<bool>{true, false, false, false, false, false, true, false}));
    s_world.bar = {{3, {skills[1], 0}}};
    FrameBroadcastWords(UI_MSG_SKILL_BAR, {ME + 1});
    Pass();
    EXPECT_EQ(tipped(), (std::vector<bool>{true, false, false, false, false, false, true, false}));
    FrameBroadcastWords(UI_MSG_SKILL_BAR, {ME});
    Pass();
    EXPECT_EQ(tipped(), (std::vector<bool>{false, false, false, true, false, false, false, false}));
}

// ---- Tome ---------------------------------------------------------------------------------------

// An elite tome of profession 3 lists the account's unlocked elite skills of profession 3 alone;
// an owned one is marked and cannot be learned; learning uses the tome on the selection, once.
TEST_F(GmSkDialogsTest, TheTomeListsItsProfessionsSkillsOfItsKind) {
    const std::vector<u32> elite = SkillsOf(3, true, 3), plain = SkillsOf(3, false, 2),
                           otherElite = SkillsOf(4, true, 1);
    ASSERT_EQ(elite.size(), 3u);
    ASSERT_EQ(otherElite.size(), 1u);
    s_world.unlocked = {elite[0], elite[1], plain[0], plain[1], otherElite[0]};  // elite[2] locked
    s_world.learned[elite[1]] = 1;
    const GmSkTomeCreate tome{TOME, 3, 1};
    Open(SkillTome, &tome);

    EXPECT_EQ(FlagsOf(GM_SK_TOME_CHILD_LIST, {elite[0], elite[1], elite[2], plain[0], otherElite[0]}),
              (std::vector<u32>{0, 3, 0xFF, 0xFF, 0xFF}));
    const FrameId learn = Child(GM_SK_TOME_CHILD_LEARN);
    ClickSkill(GM_SK_TOME_CHILD_LIST, elite[1]);
    EXPECT_FALSE(FrameIsEnabled(learn));
    Press(learn);
    EXPECT_TRUE(s_sent.empty());
    ClickSkill(GM_SK_TOME_CHILD_LIST, elite[0]);
    EXPECT_TRUE(FrameIsEnabled(learn));

    // A skill unlocked meanwhile joins the list; the selection stays.
    s_world.unlocked.push_back(elite[2]);
    FrameBroadcastWords(UI_MSG_UNLOCK_SKILL_ADDED, {elite[2], 0});
    Pass();
    EXPECT_EQ(FlagsOf(GM_SK_TOME_CHILD_LIST, {elite[2]}), (std::vector<u32>{0}));
    EXPECT_EQ(Selection(GM_SK_TOME_CHILD_LIST).skillId, elite[0]);

    Press(learn);
    EXPECT_EQ(s_sent, (Sent{{108, TOME, elite[0]}}));
    EXPECT_FALSE(IsOpen());

    // A plain tome lists the plain skills.
    s_sent.clear();
    const GmSkTomeCreate plainTome{TOME, 3, 0};
    Open(SkillTome, &plainTome);
    EXPECT_EQ(FlagsOf(GM_SK_TOME_CHILD_LIST, {elite[0], plain[0], plain[1]}), (std::vector<u32>{0xFF, 0, 0}));
    Press(Child(GM_SK_TOME_CHILD_CANCEL));
    EXPECT_FALSE(IsOpen());
    EXPECT_TRUE(s_sent.empty());
}

// The tome closes when it leaves the bag or the character loses its profession, and not for
// another item or a change that keeps the profession.
TEST_F(GmSkDialogsTest, TheTomeClosesWhenTheTomeOrTheProfessionGoes) {
    const GmSkTomeCreate tome{TOME, 4, 0};
    Open(SkillTome, &tome);
    FrameBroadcastWords(UI_MSG_ITEM_REMOVED, {1, OTHER_ITEM, 0, 0});
    FrameBroadcastWords(UI_MSG_PROFESSIONS, {ME, 4, 6});  // the tome's is now the primary
    FrameBroadcastWords(UI_MSG_PROFESSIONS, {ME + 1, 1, 2});  // another agent
    Pass();
    EXPECT_TRUE(IsOpen());
    FrameBroadcastWords(UI_MSG_ITEM_REMOVED, {1, TOME, 0, 0});
    Pass();
    EXPECT_FALSE(IsOpen());

    Open(SkillTome, &tome);
    FrameBroadcastWords(UI_MSG_PROFESSIONS, {ME, 3, 6});
    Pass();
    EXPECT_FALSE(IsOpen());
    EXPECT_TRUE(s_sent.empty());
}

// A tome of a profession past the known ones (an item's data) teaches nothing: the list stays
// empty, learn disabled, the tome never used; logged.
TEST_F(GmSkDialogsTest, ATomeOfAnUnknownProfessionIsRefused) {
    s_world.unlocked = SkillsOf(0, false, 3);
    TestSupport::LogLines log;
    for (u32 profession : {11u, 200u}) {
        const GmSkTomeCreate tome{TOME, profession, 0};
        Open(SkillTome, &tome);
        u32 empty = 0;
        FrameSendMessage(Child(GM_SK_TOME_CHILD_LIST), SKILL_LIST_MSG_IS_EMPTY, 0, (uintptr_t)&empty);
        EXPECT_TRUE(empty) << profession;
        EXPECT_FALSE(FrameIsEnabled(Child(GM_SK_TOME_CHILD_LEARN)));
        PressedAnyway(Child(GM_SK_TOME_CHILD_LEARN));
        EXPECT_TRUE(IsOpen());
        FrameDestroy(m_dialog);
        Pass();
    }
    EXPECT_TRUE(s_sent.empty());
    EXPECT_EQ(log.Count("teaches nothing"), 2u);
}

}  // namespace GmSkDialogsTests
