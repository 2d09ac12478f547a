// The template helpers: a skill template read from an agent (stored skill ids, attributes with
// points, the unused secondary dropped), the reasons a skill template cannot be applied, and
// the order of the requests that apply one; the profession an equipment template asks of its
// wearer; the shared code and its chat text, read back by the chat line's link finder.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "Kx/Account/Account.h"
#include "Kx/Const/Programmer/ConstChar.h"
#include "Kx/Ui/Skills/GmSkHelpers.h"
#include "Kx/Ui/Social/GmChatLine.h"
#include "Kx/Ui/Skills/Templates.h"
#include "Tests/Kx/Ui/Skills/SkillsTestEnv.h"

namespace TemplatesHelpersTests {

using namespace SkillsTest;

namespace {

constexpr u32 CHARACTER = 7, HERO = 9;
constexpr u32 PVP_VERSION = 500, PVP_WITHOUT_COUNTERPART = 501;

class TemplatesHelpersTest : public testing::Test {
protected:
    void SetUp() override {
        Begin();
        s_world.controlled = CHARACTER;
        Make(PVP_VERSION, 3, GM_SK_FLAG_PVP_VERSION, 2).counterpart = 18;
        Make(PVP_WITHOUT_COUNTERPART, 3, GM_SK_FLAG_PVP_VERSION, 1);
        Make(3068);
    }
    void TearDown() override { End(); }

    // The installed procedures with the mission client's observer answer replaced.
    static void SetObserver(bool observer) {
        GmUiProcs p = GmProcs();
        p.missionIsObserver = observer ? +[] { return true; } : +[] { return false; };
        GmSetUiProcs(&p);
    }
};

AccountTemplateDataSkill Template(u32 primary, u32 secondary, std::vector<std::pair<u32, u32>> attribs) {
    AccountTemplateDataSkill d{};
    d.profPrimary = primary;
    d.profSecondary = secondary;
    for (const auto& [id, value] : attribs) {
        d.attrib[d.attribCount] = id;
        d.attribValue[d.attribCount++] = value;
    }
    return d;
}

}  // namespace

TEST_F(TemplatesHelpersTest, StoredSkillIds) {
    const std::pair<u32, u32> rows[] = {
        {0, 0}, {1, 1}, {PVP_VERSION, 18}, {PVP_WITHOUT_COUNTERPART, PVP_WITHOUT_COUNTERPART}, {3068, 411}, {411, 411},
        {SKILLS + 5, SKILLS + 5},  // an id past the table is kept; the encoder's caller refuses it
    };
    for (const auto& [skill, stored] : rows)
        EXPECT_EQ(TemplatesStoredSkillId(skill), stored) << skill;
}

TEST_F(TemplatesHelpersTest, SkillDataFromAgent) {
    // Attribute 17 of profession 1, 22 of profession 2 (the secondary); 18 has no points.
    s_world.professions[CHARACTER] = {1, 2};
    s_world.attribs[CHARACTER] = {{17, 12, 12, 0, 0}, {18, 0, 0, 0, 0}, {22, 3, 3, 0, 0}};
    s_world.bar = {{0, {1, 0}}, {2, {3068, 0}}, {5, {PVP_VERSION, 0}}};
    AccountTemplateDataSkill d;
    TemplatesSkillDataFromAgent(CHARACTER, &d);
    AccountTemplateDataSkill want = Template(1, 2, {{17, 12}, {22, 3}});
    const u32 skills[TEMPLATE_SKILLS] = {1, 0, 411, 0, 0, 18, 0, 0};
    memcpy(want.skill, skills, sizeof(skills));
    EXPECT_EQ(memcmp(&d, &want, sizeof(d)), 0);

    // Without attribute 22 the bar's counterpart (skill 18, profession 2's) still holds the
    // secondary; with neither it is dropped.
    s_world.attribs[CHARACTER].pop_back();
    TemplatesSkillDataFromAgent(CHARACTER, &d);
    EXPECT_EQ(d.profSecondary, 2u);
    EXPECT_EQ(d.attribCount, 1u);
    s_world.bar.erase(5);
    TemplatesSkillDataFromAgent(CHARACTER, &d);
    EXPECT_EQ(d.profSecondary, 0u);

    // A server's agent with thirteen attributes with points gives the first twelve.
    s_world.attribs[HERO].clear();
    for (u32 a = 0; a < 13; ++a)
        s_world.attribs[HERO].push_back({a, 1 + a % 12, 1, 0, 0});
    TemplatesSkillDataFromAgent(HERO, &d);
    ASSERT_EQ(d.attribCount, TEMPLATE_ATTRIBS);
    EXPECT_EQ(d.attrib[11], 11u);
    EXPECT_EQ(d.attribValue[11], 12u);

    // The server's values past the known ones read as none, so that the template encodes:
    // profession 11 (the character client's answer without entry), attribute 51, a value of 13
    // and a skill past the table.
    s_world.professions[HERO] = {11, 12};
    s_world.attribs[HERO] = {{51, 3, 3, 0, 0}, {17, 13, 13, 0, 0}, {18, 4, 4, 0, 0}};
    s_world.bar = {{0, {SKILLS, 0}}, {1, {1, 0}}};
    TemplatesSkillDataFromAgent(HERO, &d);
    AccountTemplateDataSkill known = Template(0, 0, {{18, 4}});
    known.skill[1] = 1;
    EXPECT_EQ(memcmp(&d, &known, sizeof(d)), 0);
    std::u16string code;
    TemplateSkillEncode(d, &code);
    EXPECT_FALSE(code.empty());
}

TEST_F(TemplatesHelpersTest, SkillsCanApply) {
    const AccountTemplateDataSkill usesSecondary = Template(1, 2, {{17, 12}, {22, 3}});
    const AccountTemplateDataSkill unusedSecondary = Template(1, 2, {{17, 12}});
    struct Row {
        const char* what;
        bool observer;
        u32 mapKind, target, targetPrimary, secondaryBits;
        const AccountTemplateDataSkill* data;
        u32 errors;
    };
    const Row rows[] = {
        {"applies", false, 0, CHARACTER, 1, 1u << 2, &usesSecondary, 0},
        {"secondary not taken", false, 0, CHARACTER, 1, 1u << 3, &usesSecondary, TEMPLATES_ERROR_SECONDARY_LOCKED},
        {"a hero takes any secondary", false, 0, HERO, 1, 0, &usesSecondary, 0},
        {"an unused secondary is no reason", false, 0, CHARACTER, 1, 0, &unusedSecondary, 0},
        {"not an outpost", false, 1, CHARACTER, 1, 1u << 2, &usesSecondary, TEMPLATES_ERROR_LOCATION},
        {"another primary", false, 0, HERO, 3, 0, &usesSecondary, TEMPLATES_ERROR_PROFESSION},
        {"every reason", false, 1, CHARACTER, 3, 0, &usesSecondary,
         TEMPLATES_ERROR_LOCATION | TEMPLATES_ERROR_PROFESSION | TEMPLATES_ERROR_SECONDARY_LOCKED},
        {"an observer, before all else", true, 1, CHARACTER, 3, 0, &usesSecondary, TEMPLATES_ERROR_LOCATION},
    };
    for (const Row& row : rows) {
        SetObserver(row.observer);
        s_world.mapKind = row.mapKind;
        s_world.professions[row.target] = {row.targetPrimary, 0};
        s_world.professionBits[row.target] = row.secondaryBits;
        u32 errors = 0xDEAD;
        EXPECT_EQ(TemplatesSkillsCanApply(row.target, *row.data, &errors), !row.errors) << row.what;
        EXPECT_EQ(errors, row.errors) << row.what;
        EXPECT_EQ(TemplatesSkillsCanApply(row.target, *row.data, nullptr), !row.errors) << row.what;
    }
}

// The requests go out in the server's order: the secondary (only when used), the attributes,
// then exactly eight skills.
TEST_F(TemplatesHelpersTest, SkillsApplySendsInOrder) {
    static std::vector<std::vector<u32>> sent;
    sent.clear();
    GmUiProcs p = GmProcs();
    p.charSetProfessionSecondary = [](u32 agent, u32 profession) { sent.push_back({0, agent, profession}); };
    p.charAttribSetAll = [](u32 agent, u32 count, const u32* attribs, const u32* values) {
        std::vector<u32> r = {1, agent, count};
        for (u32 i = 0; i < count; ++i)
            r.insert(r.end(), {attribs[i], values[i]});
        sent.push_back(r);
    };
    p.charSkillBarSetAll = [](u32 agent, u32 count, const u32* skills) {
        std::vector<u32> r = {2, agent, count};
        r.insert(r.end(), skills, skills + count);
        sent.push_back(r);
    };
    GmSetUiProcs(&p);
    s_world.professions[CHARACTER] = {1, 0};
    s_world.professionBits[CHARACTER] = 1u << 2;
    s_world.professions[HERO] = {1, 0};

    AccountTemplateDataSkill uses = Template(1, 2, {{17, 12}, {22, 3}});
    const u32 skills[TEMPLATE_SKILLS] = {1, 0, 18, 0, 0, 0, 0, 9};
    memcpy(uses.skill, skills, sizeof(skills));
    TemplatesSkillsApply(CHARACTER, uses);
    const std::vector<std::vector<u32>> wantUses = {
        {0, CHARACTER, 2},
        {1, CHARACTER, 2, 17, 12, 22, 3},
        {2, CHARACTER, 8, 1, 0, 18, 0, 0, 0, 0, 9},
    };
    EXPECT_EQ(sent, wantUses);

    // A secondary no attribute or skill belongs to is not asked for.
    sent.clear();
    const AccountTemplateDataSkill unused = Template(1, 2, {{17, 12}});
    TemplatesSkillsApply(HERO, unused);
    const std::vector<std::vector<u32>> wantUnused = {
        {1, HERO, 1, 17, 12},
        {2, HERO, 8, 0, 0, 0, 0, 0, 0, 0, 0},
    };
    EXPECT_EQ(sent, wantUnused);
}

// An equipment template ties its wearer to the profession of each armour slot's PvP item, or
// with no item to its upgrades' read from the last to the first; the last profession read is
// the one named, any that differs from the hero's primary refuses the template, and a weapon
// slot's item or an item's upgrades tie to none.
TEST_F(TemplatesHelpersTest, EquipmentTakesTheWearersProfession) {
    constexpr u32 HERO_PRIMARY = 1, ANY = CHAR_PROFESSIONS;
    const u32 fits = PvpItemWornBy([](u32 p) { return p == HERO_PRIMARY; });
    const u32 other = PvpItemWornBy([](u32 p) { return p != HERO_PRIMARY && p != ANY; });
    const u32 any = PvpItemWornBy([](u32 p) { return p == ANY; });
    const u32 upgradeFits = PvpUpgradeWornBy([](u32 p) { return p == HERO_PRIMARY; });
    const u32 upgradeOther = PvpUpgradeWornBy([](u32 p) { return p != HERO_PRIMARY && p != ANY; });
    const u32 upgradeAny = PvpUpgradeWornBy([](u32 p) { return p == ANY; });
    ASSERT_TRUE(fits && other && any && upgradeFits && upgradeOther && upgradeAny);
    const u32 otherProfession = ConstItemPvpGet(other)->profession;
    const u32 upgradeOtherProfession = ConstItemPvpGetUnlock(upgradeOther)->profession;
    struct Row {
        const char* what;
        std::vector<AccountTemplateItem> entries;
        u32 mapKind;
        bool canApply;
        u32 errors, profession;
    };
    const Row rows[] = {
        {"the hero's profession", {{3, fits, 0, {}, 0}}, 0, true, 0, HERO_PRIMARY},
        {"any profession", {{3, any, 0, {}, 0}}, 0, true, 0, ANY},
        {"another profession", {{3, other, 0, {}, 0}}, 0, false, TEMPLATES_ERROR_PROFESSION, otherProfession},
        {"another profession on a game map", {{3, other, 0, {}, 0}}, 1, false,
         TEMPLATES_ERROR_PROFESSION | TEMPLATES_ERROR_LOCATION, otherProfession},
        {"a weapon slot ties to none", {{0, other, 0, {}, 0}, {1, other, 0, {}, 0}}, 0, true, 0, ANY},
        {"an item's upgrades are not read", {{4, any, 1, {upgradeOther}, 0}}, 0, true, 0, ANY},
        {"upgrades last to first: the first named, the other refusing",
         {{4, 0, 3, {upgradeFits, upgradeAny, upgradeOther}, 0}}, 0, false, TEMPLATES_ERROR_PROFESSION, HERO_PRIMARY},
        {"only the counted upgrades", {{4, 0, 1, {upgradeFits, upgradeOther}, 0}}, 0, true, 0, HERO_PRIMARY},
        {"the last entry named", {{3, other, 0, {}, 0}, {5, fits, 0, {}, 0}, {6, any, 0, {}, 0}}, 0, false,
         TEMPLATES_ERROR_PROFESSION, HERO_PRIMARY},
        {"the upgrades' profession named", {{2, fits, 0, {}, 0}, {8, 0, 1, {upgradeOther}, 0}}, 0, false,
         TEMPLATES_ERROR_PROFESSION, upgradeOtherProfession},
    };
    s_world.professions[HERO] = {HERO_PRIMARY, 0};
    for (const Row& row : rows) {
        AccountTemplateDataEquip data{};
        for (const AccountTemplateItem& e : row.entries)
            data.items[data.itemCount++] = e;
        s_world.mapKind = row.mapKind;
        u32 errors = 0xDEAD, profession = 0xDEAD;
        EXPECT_EQ(TemplatesEquipmentCanApply(HERO, data, &errors, &profession), row.canApply) << row.what;
        EXPECT_EQ(errors, row.errors) << row.what;
        EXPECT_EQ(profession, row.profession) << row.what;
        EXPECT_EQ(TemplatesEquipmentCanApply(HERO, data, nullptr, nullptr), row.canApply) << row.what;
    }
}

TEST_F(TemplatesHelpersTest, SharedCodeKeepsTheOrdinarySkill) {
    AccountTemplateDataSkill d = Template(1, 2, {{17, 12}});
    d.skill[3] = PVP_VERSION;
    std::u16string code;
    TemplatesSkillEncodeStored(d, &code);
    AccountTemplateDataSkill back;
    u32 result;
    ASSERT_TRUE(TemplateSkillDecode(code.c_str(), &back, &result));
    EXPECT_EQ(back.skill[3], 18u);
    EXPECT_EQ(d.skill[3], PVP_VERSION);  // the held template is left as it was
}

TEST_F(TemplatesHelpersTest, ChatLinkReadsBackAsOneLink) {
    const std::u16string code = u"OwARAZoBAAAAAAAAAA";
    const std::u16string longName(300, u'x');
    struct Row {
        std::u16string name;
        const char16_t* kept;  // null: no link
    };
    const Row rows[] = {
        {u"Fire build", u"Fire build"},
        {u"[a;b]", u"ab"},
        {u"x];[y;z", u"xyz"},
        {u"<c=@Quest>Red</c> one", u"Red one"},
        {u"a < b > c", u"a  c"},
        {u"2 < 3", u"2  3"},  // an unclosed "<" goes alone
        {u"a > b", u"a  b"},
        {u"[];<b>", nullptr},
        {u"", nullptr},
        {longName, nullptr},  // checked below: cut to 260
    };
    for (const Row& row : rows) {
        std::u16string text = u"stale";
        const bool made = TemplatesChatLink(row.name.c_str(), code, &text);
        if (row.name == longName) {
            ASSERT_TRUE(made);
            EXPECT_EQ(text, u"[" + std::u16string(TEMPLATES_NAME_CHARS, u'x') + u";" + code + u"]");
            continue;
        }
        ASSERT_EQ(made, row.kept != nullptr) << (int)row.name.size();
        if (!made) {
            EXPECT_TRUE(text.empty());
            continue;
        }
        EXPECT_EQ(text, u"[" + std::u16string(row.kept) + u";" + code + u"]");
        GmChatTemplateMatch m{};
        ASSERT_TRUE(GmChatTemplateFind(text.data(), (u32)text.size(), 0, &m));
        EXPECT_EQ(m.open, 0u);
        EXPECT_EQ(m.end, text.size());
        EXPECT_EQ(text.substr(m.name, m.nameLength), row.kept);
        EXPECT_EQ(text.substr(m.code, m.codeLength), code);
    }
    std::u16string text;
    EXPECT_FALSE(TemplatesChatLink(u"name", u"", &text));
    EXPECT_FALSE(TemplatesChatLink(nullptr, code, &text));
}

// The texts of the reasons: the profession's names the target's, the secondary's, none for
// the location alone; and the names of the two types.
TEST_F(TemplatesHelpersTest, ReasonTextsAndTypeNames) {
    s_world.professions[HERO] = {4, 0};
    s_world.agentNames[HERO] = TextEncodeId(901);
    const std::u16string p1 = TextEncodeId(ConstCharGetProfessionName(1)), p2 = TextEncodeId(ConstCharGetProfessionName(2)),
                         p4 = TextEncodeId(ConstCharGetProfessionName(4)), hero = TextEncodeId(901);
    const std::u16string wrong = TextEncode(47356, TEXT_PARAM_SEGMENT1, p1.c_str(), TEXT_PARAM_SEGMENT1 + 1, p4.c_str(),
                                            TEXT_PARAM_SEGMENT1 + 2, hero.c_str(), 0u);
    const char16_t* text = TemplatesCanApplyErrorText(HERO, TEMPLATES_ERROR_PROFESSION | TEMPLATES_ERROR_LOCATION, 1, 2);
    ASSERT_TRUE(text);
    EXPECT_EQ(std::u16string(text), wrong);

    const std::u16string locked = TextEncode(47352, TEXT_PARAM_SEGMENT1, p2.c_str(), 0u);
    text = TemplatesCanApplyErrorText(CHARACTER, TEMPLATES_ERROR_SECONDARY_LOCKED | TEMPLATES_ERROR_LOCATION, 1, 2);
    ASSERT_TRUE(text);
    EXPECT_EQ(std::u16string(text), locked);

    EXPECT_EQ(TemplatesCanApplyErrorText(CHARACTER, TEMPLATES_ERROR_LOCATION, 1, 2), nullptr);
    EXPECT_EQ(TemplatesCanApplyErrorText(CHARACTER, 0, 1, 0), nullptr);

    // A target whose profession the server gave past the known ones reads as none.
    s_world.professions[HERO] = {11, 0};
    const std::u16string none = TextEncodeId(ConstCharGetProfessionName(0));
    const std::u16string wrongNone = TextEncode(47356, TEXT_PARAM_SEGMENT1, p1.c_str(), TEXT_PARAM_SEGMENT1 + 1,
                                                none.c_str(), TEXT_PARAM_SEGMENT1 + 2, hero.c_str(), 0u);
    text = TemplatesCanApplyErrorText(HERO, TEMPLATES_ERROR_PROFESSION, 1, 0);
    ASSERT_TRUE(text);
    EXPECT_EQ(std::u16string(text), wrongNone);

    EXPECT_EQ(std::u16string(TemplatesGetTypeName(ACCOUNT_TEMPLATE_STORE_LOCAL, ACCOUNT_TEMPLATE_TYPE_SKILL)),
              std::u16string(TextEncodeId(54246)));
    EXPECT_EQ(std::u16string(TemplatesGetTypeName(ACCOUNT_TEMPLATE_STORE_LOCAL, ACCOUNT_TEMPLATE_TYPE_EQUIP)),
              std::u16string(TextEncodeId(54245)));
}

}  // namespace TemplatesHelpersTests
