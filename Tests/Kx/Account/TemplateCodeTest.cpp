// Template codes: goldens spelled bit by bit from the code layout by a separate reference
// writer, round trips of random valid templates, the validity rules and the text form, whose
// six-bit values must be those OpenSSL's Base64 decoder finds in the same characters.
#include <gtest/gtest.h>
#include <openssl/evp.h>

#include <algorithm>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "Kx/Account/TemplateCode.h"
#include "Kx/Const/ConstAttrib.h"
#include "Kx/Const/ConstSkill.h"

namespace TemplateCodeTests {

namespace {

std::u16string Wide(const std::string& s) {
    return std::u16string(s.begin(), s.end());
}
std::string Utf8(const std::u16string& s) {
    std::string out;
    for (char16_t c : s)
        out.push_back(c < 128 ? (char)c : '?');
    return out;
}

AccountTemplateDataSkill Skill(u32 primary, u32 secondary, std::vector<std::pair<u32, u32>> attribs,
                               std::vector<u32> skills) {
    AccountTemplateDataSkill d{};
    d.profPrimary = primary;
    d.profSecondary = secondary;
    d.attribCount = (u32)attribs.size();
    for (u32 i = 0; i < attribs.size(); ++i) {
        d.attrib[i] = attribs[i].first;
        d.attribValue[i] = attribs[i].second;
    }
    for (u32 i = 0; i < skills.size(); ++i)
        d.skill[i] = skills[i];
    return d;
}

bool Same(const AccountTemplateDataSkill& a, const AccountTemplateDataSkill& b) {
    return !memcmp(&a, &b, sizeof(a));
}
bool Same(const AccountTemplateDataEquip& a, const AccountTemplateDataEquip& b) {
    return !memcmp(&a, &b, sizeof(a));
}

// Primary 1 with attributes 17 (its primary-only one) and 18, secondary 2 with attribute 22;
// skills of professions 1, 2 and none, one of them (2061) twelve bits wide, so the skill
// width field is 4.
const AccountTemplateDataSkill SKILL_A = Skill(1, 2, {{17, 12}, {18, 10}, {22, 3}}, {1, 9, 18, 2061, 0, 2, 0, 0});
const char* const SKILL_A_CODE = "OQITEZpaHKAIBQCoBEAQAAAAAAA";
const AccountTemplateDataSkill SKILL_B = Skill(3, 0, {{16, 12}}, {13});
const char* const SKILL_B_CODE = "OwARAZoBAAAAAAAAAA";

AccountTemplateDataEquip Equip() {
    AccountTemplateDataEquip d{};
    d.itemCount = 2;
    d.items[0] = {2, 339, 2, {389, 5, 0}, 0};
    d.items[1] = {0, 7, 0, {}, 13};
    return d;
}
const char* const EQUIP_CODE = "Pkp0UFKcBwBoBA";

}  // namespace

TEST(TemplateCodeTest, GoldensEncodeAndDecode) {
    std::u16string text;
    TemplateSkillEncode(SKILL_A, &text);
    EXPECT_EQ(text, Wide(SKILL_A_CODE));
    TemplateSkillEncode(SKILL_B, &text);
    EXPECT_EQ(text, Wide(SKILL_B_CODE));
    TemplateEquipEncode(Equip(), &text);
    EXPECT_EQ(text, Wide(EQUIP_CODE));
    TemplateEquipEncode(AccountTemplateDataEquip{}, &text);
    EXPECT_EQ(text, u"PkJA");

    AccountTemplateDataSkill skill;
    u32 result = 0;
    ASSERT_TRUE(TemplateSkillDecode(Wide(SKILL_A_CODE).c_str(), &skill, &result));
    EXPECT_EQ(result, TEMPLATE_RESULT_OK);
    EXPECT_TRUE(Same(skill, SKILL_A));
    // Characters outside the alphabet end the code: a trailing "=" changes nothing.
    ASSERT_TRUE(TemplateSkillDecode((Wide(SKILL_B_CODE) + u"=").c_str(), &skill, &result));
    EXPECT_TRUE(Same(skill, SKILL_B));
    AccountTemplateDataEquip equip;
    ASSERT_TRUE(TemplateEquipDecode((Wide(EQUIP_CODE) + u"==x").c_str(), &equip, &result));
    EXPECT_TRUE(Same(equip, Equip()));

    // Older codes without version: the first nibble alone, the body right after it.
    ASSERT_TRUE(TemplateSkillDecode(u"ADEBkhGAAAAAAAAAAA", &skill, &result));
    EXPECT_TRUE(Same(skill, SKILL_B));
    ASSERT_TRUE(TemplateEquipDecode(u"RmJFI5AA", &equip, &result));
    EXPECT_EQ(equip.itemCount, 1u);
    EXPECT_EQ(equip.items[0].pvpItem, 5u);
    EXPECT_EQ(equip.items[0].unlock[0], 7u);
    EXPECT_EQ(equip.items[0].dye, 2u);
}

TEST(TemplateCodeTest, InvalidCodesAnswerResultZero) {
    AccountTemplateDataSkill other = SKILL_B;
    other.skill[1] = 1;  // a skill of profession 1 in a template of 3 and none
    AccountTemplateDataSkill stand = Skill(1, 0, {}, {123});  // a PvP stand-in of profession 1
    AccountTemplateDataSkill secondaryPrimary = Skill(1, 2, {{23, 5}}, {});  // 23: primary-only of 2
    AccountTemplateDataSkill shared = Skill(1, 0, {{26, 5}}, {});           // 26: no one profession's
    std::u16string otherCode, standCode, secondaryCode, sharedCode;
    TemplateSkillEncode(other, &otherCode);
    TemplateSkillEncode(stand, &standCode);
    TemplateSkillEncode(secondaryPrimary, &secondaryCode);
    TemplateSkillEncode(shared, &sharedCode);
    ASSERT_TRUE(ConstSkillGet(123)->flags & SKILL_FLAG_COUNTERPART);
    struct Row {
        const char* what;
        std::u16string text;
    };
    const Row rows[] = {
        {"empty (legacy, all zero)", u""},
        {"cut short (overrun)", Wide(SKILL_A_CODE).substr(0, 12)},
        {"attribute count 12", u"OQAcEjYEjYEjYEjYEjYEjYAAAAAAAAAAAAA"},
        {"version 1", u"ewARAZoBAAAAAAAAAA"},
        {"an equipment code", Wide(EQUIP_CODE)},
        {"a skill of another profession", otherCode},
        {"a skill no template holds", standCode},
        {"a primary-only attribute of the secondary", secondaryCode},
        {"an attribute of no profession", sharedCode},
    };
    for (const Row& row : rows) {
        AccountTemplateDataSkill d;
        u32 result = 99;
        EXPECT_FALSE(TemplateSkillDecode(row.text.c_str(), &d, &result)) << row.what;
        EXPECT_EQ(result, TEMPLATE_RESULT_INVALID) << row.what;
    }
    // Count 12 still reads twelve attributes.
    AccountTemplateDataSkill d;
    u32 result;
    TemplateSkillDecode(u"OQAcEjYEjYEjYEjYEjYEjYAAAAAAAAAAAAA", &d, &result);
    EXPECT_EQ(d.attribCount, 12u);
    EXPECT_EQ(d.attrib[11], 17u);
    EXPECT_EQ(d.attribValue[11], 1u);

    AccountTemplateDataEquip badDye = Equip(), badItem = Equip(), badUnlock = Equip();
    badDye.items[1].dye = 1;
    badItem.items[0].pvpItem = 340;
    badUnlock.items[0].unlock[1] = 390;
    const AccountTemplateDataEquip equips[] = {badDye, badItem, badUnlock};
    for (const AccountTemplateDataEquip& e : equips) {
        std::u16string code;
        TemplateEquipEncode(e, &code);
        AccountTemplateDataEquip out;
        EXPECT_FALSE(TemplateEquipDecode(code.c_str(), &out, &result)) << Utf8(code);
        EXPECT_EQ(result, TEMPLATE_RESULT_INVALID);
    }
    AccountTemplateDataEquip out;
    EXPECT_FALSE(TemplateEquipDecode(Wide(SKILL_A_CODE).c_str(), &out, &result));
    EXPECT_FALSE(TemplateEquipDecode(Wide(EQUIP_CODE).substr(0, 6).c_str(), &out, &result));
}

TEST(TemplateCodeTest, Classifier) {
    struct Row {
        std::u16string text;
        u32 type;
    };
    const Row rows[] = {
        {Wide(SKILL_A_CODE), TEMPLATE_CODE_SKILL}, {Wide(EQUIP_CODE), TEMPLATE_CODE_EQUIP},
        {u"ADEBkhGAAAAAAAAAAA", TEMPLATE_CODE_SKILL}, {u"RmJFI5AA", TEMPLATE_CODE_EQUIP},
        {u"", TEMPLATE_CODE_INVALID}, {u"ewARAZoBAAAAAAAAAA", TEMPLATE_CODE_INVALID},
        {u"Pk", TEMPLATE_CODE_INVALID}, {u"\u00e9OQITE", TEMPLATE_CODE_INVALID},
    };
    for (const Row& row : rows)
        EXPECT_EQ(AccountCliTemplateCodeType(row.text.c_str()), row.type) << Utf8(row.text);
}

TEST(TemplateCodeTest, SecondaryProfessionDroppedWhenUnused) {
    AccountTemplateDataSkill d = SKILL_A;
    EXPECT_TRUE(TemplateSkillUsesSecondary(d));
    d.attribCount = 2;  // attribute 22 of profession 2 gone; skill 18 still is profession 2's
    TemplateSkillDropUnusedSecondary(&d);
    EXPECT_EQ(d.profSecondary, 2u);
    d.skill[2] = 0;
    TemplateSkillDropUnusedSecondary(&d);
    EXPECT_EQ(d.profSecondary, 0u);
}

// Random valid templates: every attribute and skill drawn from those the rules admit.
TEST(TemplateCodeTest, RandomValidTemplatesRoundTrip) {
    std::mt19937 rng(79108);
    std::vector<std::vector<u32>> skillsOf(11);
    for (u32 s = 1; s < SKILLS; ++s) {
        if (TemplateSkillIsUsable(s))
            skillsOf[ConstSkillGet(s)->profession].push_back(s);
    }
    for (u32 round = 0; round < 2000; ++round) {
        AccountTemplateDataSkill d{};
        d.profPrimary = 1 + rng() % 10;
        d.profSecondary = rng() % 11;
        std::vector<u32> attribs;
        for (u32 a = 0; a < ATTRIBUTES; ++a) {
            const u32 p = ConstAttribGetProfession(a);
            if (p == d.profPrimary || (p == d.profSecondary && !ConstAttribIsPrimary(a)))
                attribs.push_back(a);
        }
        std::shuffle(attribs.begin(), attribs.end(), rng);
        d.attribCount = std::min<u32>((u32)attribs.size(), rng() % 12);
        for (u32 i = 0; i < d.attribCount; ++i) {
            d.attrib[i] = attribs[i];
            d.attribValue[i] = rng() % 13;
        }
        for (u32& s : d.skill) {
            const std::vector<u32>& pool = skillsOf[std::vector<u32>{0, d.profPrimary, d.profSecondary}[rng() % 3]];
            s = rng() % 4 && !pool.empty() ? pool[rng() % pool.size()] : 0;
        }
        std::u16string text;
        TemplateSkillEncode(d, &text);
        AccountTemplateDataSkill back;
        u32 result;
        ASSERT_TRUE(TemplateSkillDecode(text.c_str(), &back, &result)) << Utf8(text);
        ASSERT_TRUE(Same(back, d)) << Utf8(text);
        EXPECT_EQ(AccountCliTemplateCodeType(text.c_str()), TEMPLATE_CODE_SKILL);

        AccountTemplateDataEquip e{};
        e.itemCount = rng() % 8;
        for (u32 i = 0; i < e.itemCount; ++i) {
            AccountTemplateItem& item = e.items[i];
            item.slot = rng() % 8;
            item.pvpItem = rng() % 340;
            item.upgradeCount = rng() % 4;
            for (u32 u = 0; u < item.upgradeCount; ++u)
                item.unlock[u] = rng() % 390;
            do
                item.dye = rng() % 14;
            while (item.dye == 1);
        }
        TemplateEquipEncode(e, &text);
        AccountTemplateDataEquip eBack;
        ASSERT_TRUE(TemplateEquipDecode(text.c_str(), &eBack, &result)) << Utf8(text);
        ASSERT_TRUE(Same(eBack, e)) << Utf8(text);
        EXPECT_EQ(AccountCliTemplateCodeType(text.c_str()), TEMPLATE_CODE_EQUIP);
    }
}

// The text form against OpenSSL: for random texts of the alphabet, the i-th six-bit value of
// our stream (least significant bit first) is the i-th six-bit group of EVP_DecodeBlock's
// output (most significant bit first).
TEST(TemplateCodeTest, TextFormAgreesWithOpenSslBase64) {
    static const char alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::mt19937 rng(64);
    for (u32 round = 0; round < 500; ++round) {
        std::string text;
        for (u32 n = 1 + rng() % 80; n; --n)
            text.push_back(alphabet[rng() % 64]);
        std::string padded = text;
        while (padded.size() % 4)
            padded.push_back('A');  // whole groups of four; the extra values are not compared
        std::vector<u8> peer(padded.size() / 4 * 3);
        ASSERT_EQ(EVP_DecodeBlock(peer.data(), (const u8*)padded.data(), (int)padded.size()), (int)peer.size());
        TArray<u8> ours;
        ASSERT_EQ(TemplateCodeTextToBits(Wide(text).c_str(), &ours), text.size());
        TArray<u8> narrow;
        ASSERT_EQ(TemplateCodeTextToBitsNarrow(text.data(), (u32)text.size(), &narrow), text.size());
        ASSERT_EQ(narrow.Count(), ours.Count());
        EXPECT_EQ(memcmp(narrow.Ptr(), ours.Ptr(), ours.Count()), 0);
        for (u32 i = 0; i < text.size(); ++i) {
            u32 mine = 0, theirs = 0;
            for (u32 b = 0; b < 6; ++b) {
                const u32 at = i * 6 + b;
                mine |= ((ours[at / 8] >> (at % 8)) & 1u) << b;
                theirs |= ((peer[at / 8] >> (7 - at % 8)) & 1u) << (5 - b);
            }
            ASSERT_EQ(mine, theirs) << text << " at " << i;
        }
    }
}

}  // namespace TemplateCodeTests
