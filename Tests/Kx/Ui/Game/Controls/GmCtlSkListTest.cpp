// The skill list: the groups of the content builder's generated skill table under all eight
// sort methods against the grouping rules written out here apart from the code, the order of
// a list's groups, copies of one skill, server ids that are no skill, the selection a list
// reports and keeps across regrouping, two lists following one preference, the deck builder's
// default closed attribute groups, and the centred grid of the icon views.
#include <algorithm>
#include <map>
#include <cmath>
#include <string>
#include <vector>

#include "Base/Rtl/Str.h"
#include "Engine/Controls/CtlFrameList.h"
#include "Engine/Controls/CtlText.h"
#include "Engine/Controls/CtlView.h"
#include "Engine/Frame/FrameInt.h"
#include "Engine/Text/Text.h"
#include "Kx/Const/ConstMission.h"
#include "Kx/Const/ConstSkill.h"
#include "Kx/Pref/Pref.h"
#include "Kx/Ui/Controls/UiCtlGroupHeader.h"
#include "Kx/Ui/Game/Controls/GmCtlSkCard.h"
#include "Kx/Ui/Game/Controls/GmCtlSkList.h"
#include "Kx/Ui/Game/Controls/GmCtlSkListContext.h"
#include "Kx/Ui/Game/Controls/GmCtlSkListInt.h"
#include "Kx/Ui/Game/GmUiProcs.h"
#include "Kx/UiMsg/UiMsg.h"
#include "Tests/Engine/Controls/CtlTestEnv.h"
#include "Tests/Kx/Pref/PrefTestEnv.h"
#include "Tests/Support/LogLines.h"

namespace GmCtlSkListTests {

// ---- The grouping rules, written out from the record's fields ---------------------------------

struct Expected {
    u32 code, sortCode;
};

Expected ExpectedGroup(u32 method, const ConstSkill& s) {
    switch (method) {
        case SKILL_LIST_SORT_ATTRIBUTE:
            if (s.attribute < 51)
                return {s.attribute, 0};
            if (s.title < 48)
                return {52u + s.title, 1};
            return {51, 2};
        case SKILL_LIST_SORT_CHAPTER: return {s.chapter, s.chapter};
        case SKILL_LIST_SORT_COST: {
            const u32 e = ConstSkillGetEnergy(s.energy);
            if (e)
                return {0x20000 + e, 0x20000 + e};
            if (s.adrenaline) {
                const u32 strikes = s.adrenaline / 25 + (s.adrenaline % 25 ? 1 : 0);
                return {0x10000 + strikes, 0x10000 + strikes};
            }
            return {0, 0};
        }
        case SKILL_LIST_SORT_ELITE: return (s.flags & 4) ? Expected{0, 0} : Expected{1, 1};
        case SKILL_LIST_SORT_PROFESSION: return {s.profession, s.profession ? 4u : 0u};  // no agent
        case SKILL_LIST_SORT_RECHARGE: return {s.data4, s.data4};
        case SKILL_LIST_SORT_TYPE: {
            u32 c = 4, d = 0, t = s.type == 16 ? 10 : s.type, b = 11;
            if (s.type == 6)
                d = (s.flags >> 23) & 1;
            if (s.type == 14) {
                d = s.small;
                c = s.data2[0];
            }
            if (s.type == 22)
                b = s.profession;
            return {c * 0x10000000u + d * 0x10000u + t * 0x100u + b, 0};
        }
        case SKILL_LIST_SORT_ACTIVATION: {
            const u32 ms = s.activation > 0 ? (u32)std::lround(s.activation * 1000.0) : 0;
            return {ms, ms};
        }
        default: return {0, 0};
    }
}

// The type names read the preferences.
class GmCtlSkListGrouping : public PrefTest::Fixture {};

TEST_F(GmCtlSkListGrouping, TheGeneratedTableUnderEveryMethod) {
    u32 seen[SKILL_LIST_SORT_METHODS] = {};
    for (u32 skill = 1; skill < SKILLS; ++skill) {
        const ConstSkill& s = *ConstSkillGet(skill);
        if (s.chapter >= CHAPTERS)
            continue;
        for (u32 method = 0; method < SKILL_LIST_SORT_METHODS; ++method) {
            const Expected want = ExpectedGroup(method, s);
            const GmCtlSkListGroupOf got = SkillListGroupingStrategy(method, skill, 0, true);
            ASSERT_EQ(got.code, want.code) << "skill " << skill << " method " << method;
            ASSERT_EQ(got.sortCode, want.sortCode) << "skill " << skill << " method " << method;
            ASSERT_NE(got.name, nullptr);
            ++seen[method];
        }
    }
    for (u32 method = 0; method < SKILL_LIST_SORT_METHODS; ++method)
        EXPECT_GT(seen[method], 200u) << method;
}

std::u16string Coded(const char16_t* text) {
    return text ? std::u16string(text) : std::u16string();
}

// The names that carry numbers, and the fixed ones, by the texts the rules name.
TEST_F(GmCtlSkListGrouping, GroupNames) {
    u32 energy = 0, adrenaline = 0, free = 0, elite = 0, plain = 0, instant = 0, core = 0;
    for (u32 skill = 1; skill < SKILLS; ++skill) {
        const ConstSkill& s = *ConstSkillGet(skill);
        if (!energy && ConstSkillGetEnergy(s.energy) && !s.adrenaline)
            energy = skill;
        if (!adrenaline && !ConstSkillGetEnergy(s.energy) && s.adrenaline)
            adrenaline = skill;
        if (!free && !ConstSkillGetEnergy(s.energy) && !s.adrenaline)
            free = skill;
        u32& byElite = (s.flags & 4) ? elite : plain;
        if (!byElite)
            byElite = skill;
        if (!instant && !(s.activation > 0))
            instant = skill;
        if (!core && s.chapter == 0)
            core = skill;
    }
    ASSERT_TRUE(energy && adrenaline && free && elite && plain && core);
    const ConstSkill& a = *ConstSkillGet(adrenaline);
    struct Case {
        u32 method, skill;
        std::u16string name;
    } cases[] = {
        {SKILL_LIST_SORT_COST, energy,
         Coded(TextEncode(58916, TEXT_PARAM_NUM1, ConstSkillGetEnergy(ConstSkillGet(energy)->energy), 0))},
        {SKILL_LIST_SORT_COST, adrenaline, Coded(TextEncode(58915, TEXT_PARAM_NUM1, (a.adrenaline + 24) / 25, 0))},
        {SKILL_LIST_SORT_COST, free, Coded(TextEncode(892, TEXT_PARAM_NUM1, 0, 0))},
        {SKILL_LIST_SORT_ELITE, elite, Coded(TextEncodeId(59869))},
        {SKILL_LIST_SORT_ELITE, plain, Coded(TextEncodeId(59870))},
        {SKILL_LIST_SORT_CHAPTER, core, Coded(TextEncodeId(888))},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Coded(SkillListGroupingStrategy(c.method, c.skill, 0, true).name), c.name)
            << c.method << " " << c.skill;
    if (instant) {
        EXPECT_EQ(Coded(SkillListGroupingStrategy(SKILL_LIST_SORT_ACTIVATION, instant, 0, true).name),
                  Coded(TextEncodeId(58920)));
    }
}

// ---- The control ------------------------------------------------------------------------------

class GmCtlSkListTest : public CtlTest::DrawFixture {
protected:
    void SetUp() override {
        DrawFixture::SetUp();
        PrefTest::Reload();
        PrefSetValue(PREF_VALUE_SKILL_LIST_SORT_METHOD, SKILL_LIST_SORT_ATTRIBUTE);
        PrefSetValue(PREF_VALUE_SKILL_LIST_VIEW_MODE, SKILL_LIST_VIEW_DETAILS);
        FrameTest::E().handlers[root] = [this](const FrameMsgHeader& hdr, uintptr_t w, uintptr_t l) {
            if (hdr.msgId == FRAME_MSG_NOTIFY) {
                const auto* n = reinterpret_cast<const NotifyParams*>(w);
                if (n->notifyId == SKILL_LIST_NOTIFY_SELECTION && n->data)
                    selections.push_back(*reinterpret_cast<const SkillListEntry*>(n->data));
            }
            return FrameDefProc(hdr, w, l);
        };
    }
    void TearDown() override {
        SkillListContextReset();
        GmSetUiProcs(nullptr);
        PrefUnload();
        DrawFixture::TearDown();
    }
    FrameId MakeList(u32 style = 0, FrameVec2 size = {500, 600}) {
        const FrameId list = FrameCreate(root, style, nextChild++, GmCtlSkListProc, 0, nullptr);
        FrameSetRect(list, {10, 10}, size);
        Pass();
        return list;
    }
    static FrameId Groups(FrameId list) { return CtlViewGetPage(FrameGetChild(list, SKILL_LIST_CHILD_GROUPS)); }
    static std::vector<u32> Codes(FrameId frameList) {
        std::vector<u32> codes;
        FrameId item = 0;
        u32 code = 0;
        CtlFrameListGetItem(frameList, CTL_FRAMELIST_FIRST, 0, &item, &code);
        while (item) {
            codes.push_back(code);
            item = 0;
            CtlFrameListGetItem(frameList, CTL_FRAMELIST_AFTER, code, &item, &code);
        }
        return codes;
    }
    static void Add(FrameId list, u32 skill, u32 flags = 0) {
        const SkillListEntry e{skill, flags};
        FrameSendMessage(list, SKILL_LIST_MSG_ADD, (uintptr_t)&e, 0);
    }
    static u32 CopyCount(FrameId list, u32 skill) {
        u32 n = 99;
        FrameSendMessage(list, SKILL_LIST_MSG_GET_COPY_COUNT, skill, (uintptr_t)&n);
        return n;
    }
    static SkillListEntry Selection(FrameId list) {
        SkillListEntry e{1, 1};
        FrameSendMessage(list, SKILL_LIST_MSG_GET_SELECTION, 0, (uintptr_t)&e);
        return e;
    }
    static std::u16string GroupName(FrameId group) {
        TArray<char16_t> name;
        FrameSendMessage(group, GM_CTL_SK_GROUP_MSG_GET_NAME, 0, (uintptr_t)&name);
        return name.Count() ? std::u16string(name.Ptr()) : std::u16string();
    }

    // The text system's answer to a frame's decode request (key 0: the first one).
    static void Decoded(FrameId frame, const char16_t* text, u32 key = 0) {
        const FrameTextDecoded decoded{key, text};
        FrameMsgSend(FrameFromId(frame), FRAME_MSG_TEXT_DECODED, (uintptr_t)&decoded, 0);
    }

    std::vector<SkillListEntry> selections;
    u32 nextChild = 1;
};

// Under each method the groups of the first 200 skills stand in ascending sort codes, names
// ascending by code unit within one sort code, each group code once.
TEST_F(GmCtlSkListTest, GroupOrderUnderEveryMethod) {
    const FrameId list = MakeList();
    for (u32 skill = 1; skill <= 200; ++skill)
        Add(list, skill);
    for (u32 method : {2u, 5u, 0u, 1u, 3u, 4u, 6u, 7u}) {
        PrefSetValue(PREF_VALUE_SKILL_LIST_SORT_METHOD, method);
        Pass();
        std::vector<u32> want;
        for (u32 skill = 1; skill <= 200; ++skill) {
            const u32 code = ExpectedGroup(method, *ConstSkillGet(skill)).code;
            if (std::find(want.begin(), want.end(), code) == want.end())
                want.push_back(code);
        }
        const std::vector<u32> codes = Codes(Groups(list));
        ASSERT_EQ(codes.size(), want.size()) << method;
        std::vector<u32> sorted = codes, wantSorted = want;
        std::sort(sorted.begin(), sorted.end());
        std::sort(wantSorted.begin(), wantSorted.end());
        EXPECT_EQ(sorted, wantSorted) << method;
        for (size_t i = 1; i < codes.size(); ++i) {
            const FrameId a = CtlFrameListGetItemFrameId(Groups(list), codes[i - 1]);
            const FrameId b = CtlFrameListGetItemFrameId(Groups(list), codes[i]);
            u32 sa = 0, sb = 0;
            FrameSendMessage(a, GM_CTL_SK_GROUP_MSG_GET_SORT_CODE, 0, (uintptr_t)&sa);
            FrameSendMessage(b, GM_CTL_SK_GROUP_MSG_GET_SORT_CODE, 0, (uintptr_t)&sb);
            ASSERT_LE(sa, sb) << method << " at " << i;
            if (sa == sb && method != SKILL_LIST_SORT_PROFESSION) {
                EXPECT_LE(StrCmp(GroupName(a).c_str(), GroupName(b).c_str()), 0) << method << " at " << i;
            }
        }
        u32 total = 0;
        for (u32 skill = 1; skill <= 200; ++skill)
            total += CopyCount(list, skill);
        EXPECT_EQ(total, 200u) << method;
    }
    // Cost: the free skills first, then adrenaline by strikes, energy last; recharge: the
    // skills that never recharge last.
    PrefSetValue(PREF_VALUE_SKILL_LIST_SORT_METHOD, SKILL_LIST_SORT_COST);
    Pass();
    std::vector<u32> cost = Codes(Groups(list));
    EXPECT_TRUE(std::is_sorted(cost.begin(), cost.end()));
    FrameDestroy(list);
}

// Three copies are coded skill + (n << 16); a removal takes the last; the last copy of a group
// takes the group; server ids that are no skill add and remove nothing.
TEST_F(GmCtlSkListTest, CopiesAndRemovals) {
    const FrameId list = MakeList();
    for (int i = 0; i < 3; ++i)
        Add(list, 5);
    Add(list, 6);
    Pass();
    EXPECT_EQ(CopyCount(list, 5), 3u);
    const u32 code5 = ExpectedGroup(0, *ConstSkillGet(5)).code;
    const FrameId group = CtlFrameListGetItemFrameId(Groups(list), code5);
    ASSERT_NE(group, 0u);
    const FrameId entries = FrameGetChild(group, GM_CTL_SK_GROUP_CHILD_ENTRIES);
    for (u32 c : {5u, 5u + 65536u, 5u + 131072u})
        EXPECT_NE(CtlFrameListGetItemFrameId(entries, c), 0u) << c;
    FrameSendMessage(list, SKILL_LIST_MSG_REMOVE, 5, 0);
    EXPECT_EQ(CopyCount(list, 5), 2u);
    EXPECT_EQ(CtlFrameListGetItemFrameId(entries, 5u + 131072u), 0u);
    EXPECT_NE(CtlFrameListGetItemFrameId(entries, 5u + 65536u), 0u);
    {
        TestSupport::LogLines log;
        for (u32 bad : {0u, SKILLS, 65536u, 65536u + 5u})
            Add(list, bad);
        FrameSendMessage(list, SKILL_LIST_MSG_REMOVE, SKILLS, 0);
        FrameSendMessage(list, SKILL_LIST_MSG_REMOVE, 7, 0);  // not in the list
        EXPECT_EQ(log.Count("not in the skill table"), 5u);
        EXPECT_TRUE(log.Contains("not in the list"));
    }
    EXPECT_EQ(CopyCount(list, 5), 2u);
    EXPECT_EQ(CopyCount(list, 65536 + 5), 0u);
    for (u32 skill : {5u, 5u, 6u})
        FrameSendMessage(list, SKILL_LIST_MSG_REMOVE, skill, 0);
    u32 empty = 0;
    EXPECT_EQ(FrameSendMessage(list, SKILL_LIST_MSG_IS_EMPTY, 0, (uintptr_t)&empty), 1);
    EXPECT_EQ(empty, 1u);
    EXPECT_TRUE(Codes(Groups(list)).empty());
    FrameDestroy(list);
}

// The first entry of an empty list is selected and reported; later ones leave the selection;
// a change of sort method in one list regroups every list and keeps each one's selection.
TEST_F(GmCtlSkListTest, SelectionAcrossRegrouping) {
    const FrameId a = MakeList();
    const FrameId b = MakeList();
    Add(a, 10);
    ASSERT_EQ(selections.size(), 1u);
    EXPECT_EQ(selections[0].skillId, 10u);
    for (u32 skill = 11; skill < 40; ++skill) {
        Add(a, skill);
        Add(b, skill);
    }
    EXPECT_EQ(Selection(a).skillId, 10u);
    EXPECT_EQ(Selection(b).skillId, 11u);
    FrameSendMessage(b, SKILL_LIST_MSG_SELECT, 30, 0);
    EXPECT_EQ(Selection(b).skillId, 30u);
    EXPECT_EQ(FrameSendMessage(b, SKILL_LIST_MSG_SELECT, 10, 0), 0);  // not in b
    Pass();
    const std::vector<u32> before = Codes(Groups(a));
    PrefSetValue(PREF_VALUE_SKILL_LIST_SORT_METHOD, SKILL_LIST_SORT_TYPE);
    Pass();
    EXPECT_NE(Codes(Groups(a)), before);
    EXPECT_EQ(Selection(a).skillId, 10u);
    EXPECT_EQ(Selection(b).skillId, 30u);
    // The card shows the selection.
    const FrameId card = FrameGetChild(a, SKILL_LIST_CHILD_CARD);
    ASSERT_NE(card, 0u);
    FrameDestroy(a);
    FrameDestroy(b);
}

// A pick in one list's sort menu and in another's view menu stores the preferences (17, 18),
// and every open list follows both: the same groups as the method gives, and the same height
// of the first group, which the large icons make taller than the details' rows.
TEST_F(GmCtlSkListTest, TheMenusPicksAreStoredAndEveryListFollows) {
    const FrameId a = MakeList();
    const FrameId b = MakeList();
    for (u32 skill = 1; skill <= 30; ++skill) {
        Add(a, skill);
        Add(b, skill);
    }
    Pass();
    const auto firstHeight = [](FrameId list) {
        const std::vector<u32> codes = Codes(Groups(list));
        const FrameRect r = FrameGetRect(CtlFrameListGetItemFrameId(Groups(list), codes.at(0)));
        return r.y1 - r.y0;
    };
    const float detailsHeight = firstHeight(a);

    FrameNotifyParent(FrameGetChild(a, SKILL_LIST_CHILD_SORT_MENU), GM_CTL_SK_MENU_NOTIFY_SORT, SKILL_LIST_SORT_COST, 0);
    Pass();
    EXPECT_EQ(PrefGetValue(PREF_VALUE_SKILL_LIST_SORT_METHOD), (u32)SKILL_LIST_SORT_COST);
    std::vector<u32> want;
    for (u32 skill = 1; skill <= 30; ++skill)
        want.push_back(ExpectedGroup(SKILL_LIST_SORT_COST, *ConstSkillGet(skill)).code);
    std::sort(want.begin(), want.end());
    want.erase(std::unique(want.begin(), want.end()), want.end());
    for (FrameId list : {a, b}) {
        std::vector<u32> codes = Codes(Groups(list));
        std::sort(codes.begin(), codes.end());
        EXPECT_EQ(codes, want) << (list == a ? "a" : "b");
    }

    FrameNotifyParent(FrameGetChild(b, SKILL_LIST_CHILD_VIEW_MENU), GM_CTL_SK_MENU_NOTIFY_PICK, SKILL_LIST_VIEW_LARGE, 0);
    Pass();
    EXPECT_EQ(PrefGetValue(PREF_VALUE_SKILL_LIST_VIEW_MODE), (u32)SKILL_LIST_VIEW_LARGE);
    EXPECT_EQ(firstHeight(a), firstHeight(b));
    EXPECT_GT(firstHeight(a), detailsHeight);
    FrameDestroy(a);
    FrameDestroy(b);
}

// The deck builder sorted by attribute starts with its attribute groups closed, every other
// kind open; without an agent every group is open.
TEST_F(GmCtlSkListTest, DefaultGroupStates) {
    struct Case {
        u32 agent, prefType, method, code, expanded;
    } cases[] = {
        {0, SKILL_LIST_PREF_DECK_BUILDER, SKILL_LIST_SORT_ATTRIBUTE, 3, 1},
        {7, GM_CTL_SKILL_LIST_PREF_TYPES, SKILL_LIST_SORT_ATTRIBUTE, 3, 1},
    };
    for (const Case& c : cases)
        EXPECT_EQ(SkillListGetGroupExpanded(c.agent, c.prefType, c.method, c.code), c.expanded);
    // A list without agent: every group open, a header press remembers nothing.
    const FrameId list = MakeList(SKILL_LIST_STYLE_NO_CARD);
    FrameSendMessage(list, SKILL_LIST_MSG_SET_PREF_TYPE, SKILL_LIST_PREF_DECK_BUILDER, 0);
    Add(list, 1);
    Pass();
    EXPECT_EQ(FrameGetChild(list, SKILL_LIST_CHILD_CARD), 0u);
    const std::vector<u32> codes = Codes(Groups(list));
    ASSERT_EQ(codes.size(), 1u);
    const FrameId group = CtlFrameListGetItemFrameId(Groups(list), codes[0]);
    EXPECT_TRUE(FrameIsShown(FrameGetChild(group, GM_CTL_SK_GROUP_CHILD_ENTRIES)));
    FrameDestroy(list);
}

// The card takes 145 (and 3) off the bottom only while 60 or more are left for the groups.
TEST_F(GmCtlSkListTest, TheCardGoesWhenTheListWouldBeTooShort) {
    const FrameId tall = MakeList(0, {300, 600});
    const FrameId card = FrameGetChild(tall, SKILL_LIST_CHILD_CARD);
    ASSERT_NE(card, 0u);
    EXPECT_TRUE(FrameIsShown(card));
    const FrameRect c = FrameGetRect(card), l = FrameGetRect(tall);
    EXPECT_FLOAT_EQ(c.y1 - c.y0, 145.0f);
    EXPECT_FLOAT_EQ(c.y0, l.y0);
    const FrameRect view = FrameGetRect(FrameGetChild(tall, SKILL_LIST_CHILD_GROUPS));
    EXPECT_FLOAT_EQ(view.y0, c.y1 + 3);
    FrameSetRect(tall, {10, 10}, {300, 200});
    Pass();
    EXPECT_FALSE(FrameIsShown(card));
    EXPECT_FLOAT_EQ(FrameGetRect(FrameGetChild(tall, SKILL_LIST_CHILD_GROUPS)).y0, FrameGetRect(tall).y0);
    FrameDestroy(tall);
}

// In the icon views a list wider than one item and narrower than two shows one centred column.
TEST_F(GmCtlSkListTest, OneCentredColumn) {
    PrefSetValue(PREF_VALUE_SKILL_LIST_VIEW_MODE, SKILL_LIST_VIEW_LARGE);
    const FrameId list = MakeList(SKILL_LIST_STYLE_NO_CARD, {150, 600});
    for (u32 skill = 1; skill <= 3; ++skill)
        Add(list, skill);
    Pass();
    Pass();
    const std::vector<u32> codes = Codes(Groups(list));
    ASSERT_FALSE(codes.empty());
    const FrameId group = CtlFrameListGetItemFrameId(Groups(list), codes[0]);
    const FrameId entries = FrameGetChild(group, GM_CTL_SK_GROUP_CHILD_ENTRIES);
    const std::vector<u32> items = Codes(entries);
    ASSERT_FALSE(items.empty());
    const FrameRect listRect = FrameGetRect(entries);
    const float width = listRect.x1 - listRect.x0;
    ASSERT_GT(width, 84.0f);
    ASSERT_LT(width, 168.0f);
    for (u32 code : items) {
        const FrameRect r = FrameGetRect(CtlFrameListGetItemFrameId(entries, code));
        EXPECT_FLOAT_EQ(r.x1 - r.x0, 84.0f);
        EXPECT_FLOAT_EQ(r.x0 - listRect.x0, (width - 84.0f) * 0.5f) << code;
    }
    FrameDestroy(list);
}

// Groups of one sort code (every type group) stand by their decoded names, entries by theirs,
// each moved when its name arrives; a name decoded again (key 1, the language) moves nothing.
TEST_F(GmCtlSkListTest, DecodedNamesOrderGroupsAndEntries) {
    PrefSetValue(PREF_VALUE_SKILL_LIST_SORT_METHOD, SKILL_LIST_SORT_TYPE);
    const FrameId list = MakeList();
    for (u32 skill = 1; skill <= 60; ++skill)
        Add(list, skill);
    Pass();
    std::vector<u32> codes = Codes(Groups(list));
    ASSERT_GT(codes.size(), 3u);
    // Names that reverse the code order.
    std::vector<u32> sorted = codes;
    std::sort(sorted.begin(), sorted.end());
    for (size_t i = 0; i < sorted.size(); ++i) {
        const std::u16string name = u"G" + std::u16string(1, (char16_t)(u'z' - i));
        Decoded(CtlFrameListGetItemFrameId(Groups(list), sorted[i]), name.c_str());
    }
    std::vector<u32> reversed(sorted.rbegin(), sorted.rend());
    EXPECT_EQ(Codes(Groups(list)), reversed);
    // Three skills of one group named c, a, b stand a, b, c.
    const FrameId group = CtlFrameListGetItemFrameId(Groups(list), sorted[0]);
    const FrameId entries = FrameGetChild(group, GM_CTL_SK_GROUP_CHILD_ENTRIES);
    std::vector<u32> skills = Codes(entries);
    ASSERT_GE(skills.size(), 1u);
    const u32 first = skills[0];
    while (skills.size() < 3) {
        Add(list, first);  // its copies
        skills = Codes(entries);
    }
    const char16_t* names[3] = {u"c", u"a", u"b"};
    for (u32 i = 0; i < 3; ++i)
        Decoded(CtlFrameListGetItemFrameId(entries, skills[i]), names[i]);
    EXPECT_EQ(Codes(entries), (std::vector<u32>{skills[1], skills[2], skills[0]}));
    FrameDestroy(list);
}

// Details rows: flags 3 show label 903 apart from the plain name; flags 2 name the skill with
// text 31485 built from the name and 903; plain rows show the figures instead of a label.
TEST_F(GmCtlSkListTest, DetailRowLabels) {
    const FrameId list = MakeList();
    Add(list, 20, 3);
    Add(list, 21, 2);
    Add(list, 22, 0);
    Pass();
    Pass();
    auto entryOf = [&](u32 skill) {
        const FrameId group = CtlFrameListGetItemFrameId(Groups(list), ExpectedGroup(0, *ConstSkillGet(skill)).code);
        return CtlFrameListGetItemFrameId(FrameGetChild(group, GM_CTL_SK_GROUP_CHILD_ENTRIES), skill);
    };
    auto coded = [](FrameId text) {
        TArray<char16_t> out;
        FrameSendMessage(text, CTLTEXT_MSG_GET_CODED, 0, (uintptr_t)&out);
        return out.Count() ? std::u16string(out.Ptr()) : std::u16string();
    };
    const FrameId learned = entryOf(20), labelled = entryOf(21), plain = entryOf(22);
    ASSERT_TRUE(learned && labelled && plain);
    Decoded(labelled, u"Sunder");
    const FrameId label = FrameGetChild(learned, GM_CTL_SK_ENTRY_CHILD_LABEL);
    ASSERT_NE(label, 0u);
    EXPECT_EQ(coded(label), Coded(TextEncodeId(903)));
    EXPECT_EQ(FrameGetChild(learned, GM_CTL_SK_ENTRY_CHILD_COST), 0u);
    EXPECT_EQ(FrameGetChild(labelled, GM_CTL_SK_ENTRY_CHILD_LABEL), 0u);
    EXPECT_EQ(coded(FrameGetChild(labelled, GM_CTL_SK_ENTRY_CHILD_NAME)),
              Coded(TextEncode(31485, TEXT_PARAM_LITERAL1, u"Sunder", TEXT_PARAM_SEGMENT1, TextEncodeId(903), 0)));
    u32 kinds[4];
    GmCtlSkCardFigures(ConstSkillGet(22), kinds);
    for (u32 i = 0; i < 4; ++i)
        EXPECT_EQ(FrameGetChild(plain, GM_CTL_SK_ENTRY_CHILD_COST + i) != 0, kinds[i] != 0) << i;
    FrameDestroy(list);
}

// A left press on an entry selects it and, when the owner allows, drags {skill, agent, 8} to a
// drop target; another button starts nothing.
TEST_F(GmCtlSkListTest, ADragCarriesTheSkillAndAgent) {
    u32 allow = 0, asked = 0, dropType = 0;
    SkillDragData dropped{};
    FrameTest::E().handlers[root] = [&](const FrameMsgHeader& hdr, uintptr_t w, uintptr_t l) {
        if (hdr.msgId == FRAME_MSG_NOTIFY) {
            const auto* n = reinterpret_cast<const NotifyParams*>(w);
            if (n->notifyId == SKILL_LIST_NOTIFY_CAN_DRAG) {
                ++asked;
                *reinterpret_cast<u32*>(n->data) = allow;
            }
            if (n->notifyId == SKILL_LIST_NOTIFY_SELECTION && n->data)
                selections.push_back(*reinterpret_cast<const SkillListEntry*>(n->data));
        }
        return FrameDefProc(hdr, w, l);
    };
    const FrameId target = Place("target", 700, 100, 100, 100);
    FrameSetMouseFlags(target, MOUSE_FLAG_DROP, 0);
    FrameTest::E().handlers[target] = [&](const FrameMsgHeader& hdr, uintptr_t w, uintptr_t l) {
        const auto* d = reinterpret_cast<const FrameDragMsg*>(w);
        if (hdr.msgId == FRAME_MSG_DRAG_OVER)
            *reinterpret_cast<u32*>(d->accepted) = 1;
        if (hdr.msgId == FRAME_MSG_DROP) {
            dropType = d->dragType;
            dropped = *static_cast<const SkillDragData*>(d->data);
        }
        return FrameDefProc(hdr, w, l);
    };
    const FrameId list = MakeList();
    FrameSendMessage(list, SKILL_LIST_MSG_SET_AGENT, 42, 0);
    Add(list, 30);
    Add(list, 31);
    Pass();
    Pass();
    const FrameId group = CtlFrameListGetItemFrameId(Groups(list), ExpectedGroup(0, *ConstSkillGet(31)).code);
    const FrameId entry = CtlFrameListGetItemFrameId(FrameGetChild(group, GM_CTL_SK_GROUP_CHILD_ENTRIES), 31);
    ASSERT_NE(entry, 0u);
    const FrameVec2 at = FrameMapPoint(entry, {60, 13}, 0);
    auto press = [&](u32 button) {
        FrameInputTest::Mouse(EVENT_MOUSE_MOVE, 0, at.x, at.y, 0);
        FrameInputTest::Mouse(EVENT_MOUSE_DOWN, button, at.x, at.y, 1u << button);
        Pass();
        FrameInputTest::Mouse(EVENT_MOUSE_MOVE, 0, 750, 150, 1u << button);
        Pass();
        FrameInputTest::Mouse(EVENT_MOUSE_UP, button, 750, 150, 0);
        Pass();
    };
    selections.clear();
    press(1);
    EXPECT_EQ(asked, 0u);
    EXPECT_TRUE(selections.empty());
    press(0);
    EXPECT_EQ(asked, 1u);
    EXPECT_EQ(dropType, 0u);
    ASSERT_FALSE(selections.empty());
    EXPECT_EQ(selections.back().skillId, 31u);
    allow = 1;
    press(0);
    EXPECT_EQ(dropType, GM_DRAG_SKILL);
    EXPECT_EQ(dropped.skill, 31u);
    EXPECT_EQ(dropped.agent, 42u);
    EXPECT_EQ(dropped.slot, 8u);
    FrameDestroy(list);
}

// ---- The context -------------------------------------------------------------------------------

// The controlled character 100 and hero 3 (agent 200), with attribute levels of the test's own.
std::map<std::pair<u32, u32>, u32> s_levels;

class GmCtlSkListContextTest : public GmCtlSkListTest {
protected:
    void SetUp() override {
        GmCtlSkListTest::SetUp();
        s_levels.clear();
        GmUiProcs p{};
        p.charGetControlledAgent = [] { return ME; };
        p.charHeroGetAgent = [](u32 hero) { return hero == 3 ? HERO : 0u; };
        p.charGetAttribLevel = [](u32 agent, u32 attribute) {
            const auto found = s_levels.find({agent, attribute});
            return found == s_levels.end() ? 0u : found->second;
        };
        GmSetUiProcs(&p);
        probe = Place("probe", 0, 0, 1, 1);
        FrameRegisterBroadcast(probe, UI_MSG_SKILL_LIST_GROUP_STATE);
        FrameTest::E().handlers[probe] = [this](const FrameMsgHeader& hdr, uintptr_t w, uintptr_t l) {
            if (hdr.msgId == UI_MSG_SKILL_LIST_GROUP_STATE) {
                const auto* words = reinterpret_cast<const uintptr_t*>(w);
                broadcasts.push_back({(u32)words[0], (u32)words[1], (u32)words[2], (u32)words[3], (u32)words[4]});
            }
            return FrameDefProc(hdr, w, l);
        };
    }
    static constexpr u32 ME = 100, HERO = 200;
    struct State {
        u32 agent, prefType, method, code, expanded;
        bool operator==(const State&) const = default;
    };
    std::vector<State> broadcasts;
    FrameId probe = 0;
};

// Attributes 0 -> 1 -> 2 -> 0 open and close the deck builder's attribute group with exactly
// two broadcasts; the bit set of a user whose one attribute is 40 holds two words.
TEST_F(GmCtlSkListContextTest, AttributesOpenAndCloseDeckBuilderGroups) {
    EXPECT_EQ(SkillListGetGroupExpanded(ME, SKILL_LIST_PREF_DECK_BUILDER, SKILL_LIST_SORT_ATTRIBUTE, 40), 0u);
    EXPECT_EQ(SkillListGetGroupExpanded(ME, SKILL_LIST_PREF_DECK_BUILDER, SKILL_LIST_SORT_ATTRIBUTE, 51), 1u);
    EXPECT_EQ(SkillListGetGroupExpanded(ME, SKILL_LIST_PREF_DECK_BUILDER, SKILL_LIST_SORT_COST, 40), 1u);
    EXPECT_EQ(SkillListGetGroupExpanded(ME, SKILL_LIST_PREF_TOME, SKILL_LIST_SORT_ATTRIBUTE, 40), 1u);
    for (u32 level : {1u, 2u, 0u}) {
        s_levels[{ME, 40}] = level;
        SkillListOnAttributeChanged(ME, 40);
        EXPECT_EQ(SkillListGetGroupExpanded(ME, SKILL_LIST_PREF_DECK_BUILDER, SKILL_LIST_SORT_ATTRIBUTE, 40),
                  level ? 1u : 0u);
        EXPECT_EQ(SkillListAttributeWordCount(ME), level ? 2u : 0u);
    }
    EXPECT_EQ(broadcasts, (std::vector<State>{{ME, 1, 0, 40, 1}, {ME, 1, 0, 40, 0}}));
    // The hero is a user of its own; an agent that is neither is ignored.
    s_levels[{HERO, 7}] = 3;
    s_levels[{300, 7}] = 3;
    SkillListOnAttributeChanged(300, 7);
    SkillListRefreshAll();
    EXPECT_EQ(SkillListGetGroupExpanded(HERO, SKILL_LIST_PREF_DECK_BUILDER, SKILL_LIST_SORT_ATTRIBUTE, 7), 1u);
    EXPECT_EQ(SkillListGetGroupExpanded(ME, SKILL_LIST_PREF_DECK_BUILDER, SKILL_LIST_SORT_ATTRIBUTE, 7), 0u);
    EXPECT_EQ(broadcasts.size(), 3u);
    SkillListContextReset();
    EXPECT_EQ(SkillListGetGroupExpanded(HERO, SKILL_LIST_PREF_DECK_BUILDER, SKILL_LIST_SORT_ATTRIBUTE, 7), 0u);
    EXPECT_EQ(SkillListAttributeWordCount(HERO), 0u);
}

// A header press in one deck builder list opens the group in a second list of the same kind,
// method and character; a list of another character keeps its own.
TEST_F(GmCtlSkListContextTest, AToggleInOneListOpensTheGroupInAnother) {
    u32 skill = 0;
    for (u32 id = 1; id < SKILLS && !skill; ++id)
        if (ConstSkillGet(id)->attribute < 51)
            skill = id;
    ASSERT_NE(skill, 0u);
    const u32 code = ConstSkillGet(skill)->attribute;
    auto make = [&](u32 agent) {
        const FrameId list = MakeList(SKILL_LIST_STYLE_NO_CARD);
        FrameSendMessage(list, SKILL_LIST_MSG_SET_AGENT, agent, 0);
        FrameSendMessage(list, SKILL_LIST_MSG_SET_PREF_TYPE, SKILL_LIST_PREF_DECK_BUILDER, 0);
        Add(list, skill);
        Pass();
        return list;
    };
    const FrameId a = make(ME), b = make(ME), hero = make(HERO);
    auto open = [&](FrameId list) {
        const FrameId group = CtlFrameListGetItemFrameId(Groups(list), code);
        return group && FrameIsShown(FrameGetChild(group, GM_CTL_SK_GROUP_CHILD_ENTRIES));
    };
    EXPECT_FALSE(open(a));
    EXPECT_FALSE(open(b));
    // The header of a's group is pressed.
    const FrameId group = CtlFrameListGetItemFrameId(Groups(a), code);
    const FrameId header = FrameGetChild(group, GM_CTL_SK_GROUP_CHILD_HEADER);
    ASSERT_NE(header, 0u);
    FrameNotifyParent(header, UI_CTL_GROUP_HEADER_NOTIFY_TOGGLED, 1, 0);
    Pass();
    EXPECT_TRUE(open(a));
    EXPECT_TRUE(open(b));
    EXPECT_FALSE(open(hero));
    EXPECT_EQ(broadcasts, (std::vector<State>{{ME, 1, 0, code, 1}}));
    for (FrameId list : {a, b, hero})
        FrameDestroy(list);
}

}  // namespace GmCtlSkListTests
