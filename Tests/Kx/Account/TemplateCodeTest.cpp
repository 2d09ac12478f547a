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
#include "Tests/Support/WideText.h"

namespace TemplateCodeTests {

namespace {

using TestSupport::Wide;
using TestSupport::Narrow;

// Starts from a zeroed struct, and the lists must fit its arrays, as no length is checked.
// attribCount follows the list; skills have no count, so slots past the list stay 0, the empty
// skill.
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

// Compares every byte, entries past attribCount included, so a decoder has to zero the unused
// slots to match a template built by Skill.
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
// With 5-bit attribute ids and 12-bit skills the code has 26 bits before the attributes, 27 for
// them, 4 for the skill width and 96 for the skills: 153, filled up to 160 and so 27 characters.
const char* const SKILL_A_CODE = "OQITEZpaHKAIBQCoBEAQAAAAAAA";
const AccountTemplateDataSkill SKILL_B = Skill(3, 0, {{16, 12}}, {13});
const char* const SKILL_B_CODE = "OwARAZoBAAAAAAAAAA";

// 339, 389 and 13 are the highest item, unlock and dye the decoder accepts, so this template also
// covers the upper bounds; 340, 390 and 14 are refused further down.
AccountTemplateDataEquip Equip() {
    AccountTemplateDataEquip d{};
    d.itemCount = 2;
    d.items[0] = {2, 339, 2, {389, 5, 0}, 0};
    d.items[1] = {0, 7, 0, {}, 13};
    return d;
}
// 19 header bits, 36 for the item with two upgrades and 18 for the one without make 73, filled up
// to 80: 14 characters.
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
    // Without items only the 19 header bits remain, filled up to 24: four characters.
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
    // "x" belongs to the alphabet but follows "=", so it is not read: the code ends at the first
    // foreign character instead of skipping it.
    ASSERT_TRUE(TemplateEquipDecode((Wide(EQUIP_CODE) + u"==x").c_str(), &equip, &result));
    EXPECT_TRUE(Same(equip, Equip()));

    // Older codes without version: the first nibble alone, the body right after it.
    ASSERT_TRUE(TemplateSkillDecode(u"ADEBkhGAAAAAAAAAAA", &skill, &result));
    // Leaving out the version takes the 103 bits of this template to 99, which also fill up to 104
    // and give 18 characters, so the length does not tell the two forms apart.
    EXPECT_TRUE(Same(skill, SKILL_B));
    ASSERT_TRUE(TemplateEquipDecode(u"RmJFI5AA", &equip, &result));
    EXPECT_EQ(equip.itemCount, 1u);
    EXPECT_EQ(equip.items[0].pvpItem, 5u);
    EXPECT_EQ(equip.items[0].unlock[0], 7u);
    EXPECT_EQ(equip.items[0].dye, 2u);
}

TEST(TemplateCodeTest, InvalidCodesAnswerResultZero) {
    // The encoder writes these broken templates as they are; the rules are applied on decoding,
    // which is what lets the test obtain such texts from it.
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
    // Guards the constants: were skill 123 not flagged as a counterpart, its row below would test
    // something else.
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
    // The return value is not looked at, as the table above covers the refusal. What matters here
    // is the output: the count and the twelfth pair, index 11, are filled in although the code is
    // invalid.
    u32 result;
    TemplateSkillDecode(u"OQAcEjYEjYEjYEjYEjYEjYAAAAAAAAAAAAA", &d, &result);
    EXPECT_EQ(d.attribCount, 12u);
    EXPECT_EQ(d.attrib[11], 17u);
    EXPECT_EQ(d.attribValue[11], 1u);

    // Each copy changes one field of a template that otherwise decodes, so that field causes the
    // refusal: 1 is a gap among the dyes 0 to 13, and 340 and 390 lie one past the last item and
    // unlock.
    AccountTemplateDataEquip badDye = Equip(), badItem = Equip(), badUnlock = Equip();
    badDye.items[1].dye = 1;
    badItem.items[0].pvpItem = 340;
    badUnlock.items[0].unlock[1] = 390;
    const AccountTemplateDataEquip equips[] = {badDye, badItem, badUnlock};
    for (const AccountTemplateDataEquip& e : equips) {
        std::u16string code;
        TemplateEquipEncode(e, &code);
        AccountTemplateDataEquip out;
        EXPECT_FALSE(TemplateEquipDecode(code.c_str(), &out, &result)) << Narrow(code);
        EXPECT_EQ(result, TEMPLATE_RESULT_INVALID);
    }
    AccountTemplateDataEquip out;
    EXPECT_FALSE(TemplateEquipDecode(Wide(SKILL_A_CODE).c_str(), &out, &result));
    // Six characters give 36 bits, which end inside the first item (bits 19 to 54).
    EXPECT_FALSE(TemplateEquipDecode(Wide(EQUIP_CODE).substr(0, 6).c_str(), &out, &result));
}

namespace {

// A second writer of codes, kept apart from the encoder: fields go into a bit string least
// significant bit first and come out six bits a character. It spells codes the encoder never
// writes (fields wider than it chooses, values out of range) for the decoder's refusal table.
class CodeSpeller {
public:
    // Bits of the value above the width are dropped, so it must fit its field: 14 in 4 bits
    // becomes 0, 1, 1, 1, while 40 in 4 bits would come out as 8.
    CodeSpeller& Put(u32 width, u32 value) {
        for (u32 b = 0; b < width; ++b)
            m_bits.push_back((value >> b) & 1u);
        return *this;
    }
    std::u16string Text() const {
        static const char alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
        std::vector<bool> bits = m_bits;
        bits.resize((bits.size() + 7) / 8 * 8);  // the stream ends on a whole byte
        std::u16string text;
        // 104 bits make 17 full groups and a last one of two bits; the bounds check takes its
        // missing four as 0.
        for (size_t at = 0; at < bits.size(); at += 6) {
            u32 v = 0;
            for (u32 b = 0; b < 6; ++b)
                v |= (at + b < bits.size() && bits[at + b] ? 1u : 0u) << b;
            text.push_back((char16_t)alphabet[v]);
        }
        return text;
    }

private:
    std::vector<bool> m_bits;
};

// The defaults spell SKILL_B, so a row states only what it changes. count stands apart from
// attribs, and skills can have another length than eight, which lets a code announce more than it
// carries.
struct SpelledSkill {
    u32 profWidth = 0;  // the 2-bit field: professions take profWidth * 2 + 4 bits
    u32 primary = 3, secondary = 0;
    u32 count = 1;       // the 4-bit attribute count
    u32 attribWidth = 1;  // attribute ids take attribWidth + 4 bits
    std::vector<std::pair<u32, u32>> attribs = {{16, 12}};
    u32 skillWidth = 0;  // skill ids take skillWidth + 8 bits
    std::vector<u32> skills = {13, 0, 0, 0, 0, 0, 0, 0};
};

// Widths come before the fields they govern, since a reader needs them to find the next field.
// With the defaults: 10 bits of head, 8 of professions, 8 of count and width, 9 for one attribute,
// then 4 and 64 for the skills, together 103.
std::u16string Spell(const SpelledSkill& s) {
    CodeSpeller c;
    c.Put(4, 14).Put(4, 0).Put(2, s.profWidth);
    c.Put(s.profWidth * 2 + 4, s.primary).Put(s.profWidth * 2 + 4, s.secondary);
    c.Put(4, s.count).Put(4, s.attribWidth);
    for (const auto& [id, value] : s.attribs)
        c.Put(s.attribWidth + 4, id).Put(4, value);
    c.Put(4, s.skillWidth);
    for (u32 skill : s.skills)
        c.Put(s.skillWidth + 8, skill);
    return c.Text();
}

struct SpelledItem {
    u32 slot = 2, item = 339, dye = 0;
    std::vector<u32> unlocks = {389};
};
// Both widths are the plain number of bits, with no offset added as in skill codes, and as 4-bit
// fields they end at 15.
struct SpelledEquip {
    u32 itemWidth = 9, unlockWidth = 9;
    u32 count = 1;  // the 3-bit item count
    std::vector<SpelledItem> items = {SpelledItem{}};
};

// The upgrade count is taken from unlocks and so agrees with them, while the item count is written
// as given. A default item takes 3 + 9 + 2 + 4 + 9 = 27 bits, 46 with the header.
std::u16string Spell(const SpelledEquip& e) {
    CodeSpeller c;
    c.Put(4, 15).Put(4, 0).Put(4, e.itemWidth).Put(4, e.unlockWidth).Put(3, e.count);
    for (const SpelledItem& item : e.items) {
        c.Put(3, item.slot).Put(e.itemWidth, item.item).Put(2, (u32)item.unlocks.size()).Put(4, item.dye);
        for (u32 unlock : item.unlocks)
            c.Put(e.unlockWidth, unlock);
    }
    return c.Text();
}

}  // namespace

// Out-of-range fields that only a hand-made code can carry: each is refused with result 0, and
// the field widths a code declares are honoured even where the encoder would choose narrower.
TEST(TemplateCodeTest, SpelledCodesOutOfRangeAreRefused) {
    // The speller agrees with the encoder on the goldens' baseline.
    ASSERT_EQ(Spell(SpelledSkill{}), Wide(SKILL_B_CODE));

    // Applies one change to a fresh baseline, so rows do not influence each other.
    const auto skill = [](auto change) {
        SpelledSkill s;
        change(s);
        return s;
    };
    std::vector<std::pair<u32, u32>> thirteen(13, {16, 1});
    struct SkillRow {
        const char* what;
        SpelledSkill code;
        bool valid;
    };
    // Where a value does not fit the default field, the row widens the field too, or only its low
    // bits would be written: secondary 40 needs 6 bits, skill 3433 needs 12. The wide row has
    // 10-bit professions, 19-bit attributes and 23-bit skills. With two skills short, 184 bits are
    // there where 223 are needed.
    const SkillRow skillRows[] = {
        {"baseline", SpelledSkill{}, true},
        {"wide fields", skill([](SpelledSkill& s) { s.profWidth = 3, s.attribWidth = 15, s.skillWidth = 15; }), true},
        {"primary 11", skill([](SpelledSkill& s) { s.primary = 11, s.attribs = {}, s.count = 0, s.skills = std::vector<u32>(8); }), false},
        {"primary 0", skill([](SpelledSkill& s) { s.primary = 0; }), false},
        {"secondary 11", skill([](SpelledSkill& s) { s.secondary = 11; }), false},
        {"secondary 40", skill([](SpelledSkill& s) { s.profWidth = 1, s.secondary = 40; }), false},
        {"attribute 51", skill([](SpelledSkill& s) { s.attribWidth = 2, s.attribs = {{51, 1}}; }), false},
        {"attribute 63", skill([](SpelledSkill& s) { s.attribWidth = 2, s.attribs = {{63, 1}}; }), false},
        {"attribute value 13", skill([](SpelledSkill& s) { s.attribs = {{16, 13}}; }), false},
        {"13 attributes", skill([&](SpelledSkill& s) { s.count = 13, s.attribs = thirteen; }), false},
        {"count 15, one attribute", skill([](SpelledSkill& s) { s.count = 15; }), false},
        {"skill 3433", skill([](SpelledSkill& s) { s.skillWidth = 4, s.skills[0] = 3433; }), false},
        {"skill 4095", skill([](SpelledSkill& s) { s.skillWidth = 4, s.skills[7] = 4095; }), false},
        {"two skills short", skill([](SpelledSkill& s) { s.skillWidth = 15, s.skills.resize(6); }), false},
    };
    for (const SkillRow& row : skillRows) {
        const std::u16string text = Spell(row.code);
        AccountTemplateDataSkill d;
        u32 result = 99;
        EXPECT_EQ(TemplateSkillDecode(text.c_str(), &d, &result), row.valid) << row.what << ": " << Narrow(text);
        EXPECT_EQ(result, row.valid ? TEMPLATE_RESULT_OK : TEMPLATE_RESULT_INVALID) << row.what;
        // The classifier must agree with the decoder: a refused code does not get the skill type
        // for its first nibble alone.
        EXPECT_EQ(AccountCliTemplateCodeType(text.c_str()), row.valid ? TEMPLATE_CODE_SKILL : TEMPLATE_CODE_INVALID)
            << row.what;
        // The valid rows hold SKILL_B's values and differ in field widths alone, so they have to
        // decode to the same bytes.
        if (row.valid) {
            EXPECT_TRUE(Same(d, SKILL_B)) << row.what;
        }
    }

    const auto equip = [](auto change) {
        SpelledEquip e;
        change(e);
        return e;
    };
    // Slots, item counts and upgrade counts have no value past their field: 3 bits give at most
    // slot 7 and 7 items, 2 bits at most 3 upgrades, all within the rules.
    struct EquipRow {
        const char* what;
        SpelledEquip code;
        bool valid;
    };
    // Item 600 and unlock 1000 need 10 bits, hence the raised widths; 340 and 390 fit into 9, so
    // their value is what gets refused. The missing second item would begin at bit 46 of a 48-bit
    // stream.
    const EquipRow equipRows[] = {
        {"baseline", SpelledEquip{}, true},
        {"wide fields", equip([](SpelledEquip& e) { e.itemWidth = 15, e.unlockWidth = 15; }), true},
        {"slot 7, three upgrades", equip([](SpelledEquip& e) { e.items[0].slot = 7, e.items[0].unlocks = {0, 1, 389}; }), true},
        {"seven items", equip([](SpelledEquip& e) { e.count = 7, e.items = std::vector<SpelledItem>(7); }), true},
        {"item 340", equip([](SpelledEquip& e) { e.items[0].item = 340; }), false},
        {"item 600", equip([](SpelledEquip& e) { e.itemWidth = 10, e.items[0].item = 600; }), false},
        {"unlock 390", equip([](SpelledEquip& e) { e.items[0].unlocks = {5, 390}; }), false},
        {"unlock 1000", equip([](SpelledEquip& e) { e.unlockWidth = 10, e.items[0].unlocks = {1000}; }), false},
        {"dye 1", equip([](SpelledEquip& e) { e.items[0].dye = 1; }), false},
        {"dye 14", equip([](SpelledEquip& e) { e.items[0].dye = 14; }), false},
        {"second item missing", equip([](SpelledEquip& e) { e.count = 2; }), false},
        {"last of seven items bad", equip([](SpelledEquip& e) {
             // Only the seventh item is bad, so the checks have to reach the end of the list; 511
             // is the largest 9-bit value.
             e.count = 7, e.items = std::vector<SpelledItem>(7), e.items[6].item = 511;
         }), false},
    };
    for (const EquipRow& row : equipRows) {
        const std::u16string text = Spell(row.code);
        AccountTemplateDataEquip d;
        u32 result = 99;
        EXPECT_EQ(TemplateEquipDecode(text.c_str(), &d, &result), row.valid) << row.what << ": " << Narrow(text);
        EXPECT_EQ(result, row.valid ? TEMPLATE_RESULT_OK : TEMPLATE_RESULT_INVALID) << row.what;
        EXPECT_EQ(AccountCliTemplateCodeType(text.c_str()), row.valid ? TEMPLATE_CODE_EQUIP : TEMPLATE_CODE_INVALID)
            << row.what;
        if (!row.valid)
            continue;
        // ASSERT rather than EXPECT, because the loop indexes row.code.items by the decoded count
        // and would run past the list if the two differed.
        ASSERT_EQ(d.itemCount, row.code.count) << row.what;
        for (u32 i = 0; i < d.itemCount; ++i) {
            const SpelledItem& item = row.code.items[i];
            EXPECT_EQ(d.items[i].slot, item.slot) << row.what;
            EXPECT_EQ(d.items[i].pvpItem, item.item) << row.what;
            EXPECT_EQ(d.items[i].dye, item.dye) << row.what;
            ASSERT_EQ(d.items[i].upgradeCount, item.unlocks.size()) << row.what;
            for (u32 u = 0; u < item.unlocks.size(); ++u)
                EXPECT_EQ(d.items[i].unlock[u], item.unlocks[u]) << row.what;
        }
    }
}

TEST(TemplateCodeTest, Classifier) {
    struct Row {
        std::u16string text;
        u32 type;
    };
    // "Pk" gives 12 bits, short of the 19-bit header. The accented letter is outside the alphabet
    // and ends its text before the first value, which leaves the same as the empty one.
    const Row rows[] = {
        {Wide(SKILL_A_CODE), TEMPLATE_CODE_SKILL}, {Wide(EQUIP_CODE), TEMPLATE_CODE_EQUIP},
        {u"ADEBkhGAAAAAAAAAAA", TEMPLATE_CODE_SKILL}, {u"RmJFI5AA", TEMPLATE_CODE_EQUIP},
        {u"", TEMPLATE_CODE_INVALID}, {u"ewARAZoBAAAAAAAAAA", TEMPLATE_CODE_INVALID},
        {u"Pk", TEMPLATE_CODE_INVALID}, {u"\u00e9OQITE", TEMPLATE_CODE_INVALID},
    };
    for (const Row& row : rows)
        EXPECT_EQ(AccountCliTemplateCodeType(row.text.c_str()), row.type) << Narrow(row.text);
}

TEST(TemplateCodeTest, SecondaryProfessionDroppedWhenUnused) {
    AccountTemplateDataSkill d = SKILL_A;
    EXPECT_TRUE(TemplateSkillUsesSecondary(d));
    // The entry with 22 is still in attrib[2]; lowering the count is enough to take it out, as
    // entries from attribCount on are not considered.
    d.attribCount = 2;  // attribute 22 of profession 2 gone; skill 18 still is profession 2's
    TemplateSkillDropUnusedSecondary(&d);
    EXPECT_EQ(d.profSecondary, 2u);
    // What remains, attributes 17 and 18 and the other skills, belongs to profession 1 or to none,
    // so the secondary falls to 0.
    d.skill[2] = 0;
    TemplateSkillDropUnusedSecondary(&d);
    EXPECT_EQ(d.profSecondary, 0u);
}

// Random valid templates: every attribute and skill drawn from those the rules admit.
TEST(TemplateCodeTest, RandomValidTemplatesRoundTrip) {
    // With a fixed seed the engine yields the same numbers in every run, so a failure can be
    // repeated.
    std::mt19937 rng(79108);
    // One list for each profession from 0 to 10, where 0 holds the skills of none. Skill 0 is not
    // listed, as it marks an empty slot.
    std::vector<std::vector<u32>> skillsOf(11);
    for (u32 s = 1; s < SKILLS; ++s) {
        if (TemplateSkillIsUsable(s))
            skillsOf[ConstSkillGet(s)->profession].push_back(s);
    }
    for (u32 round = 0; round < 2000; ++round) {
        AccountTemplateDataSkill d{};
        d.profPrimary = 1 + rng() % 10;
        // 0 means no secondary; the draw may also repeat the primary, which the decoder has to
        // accept.
        d.profSecondary = rng() % 11;
        std::vector<u32> attribs;
        for (u32 a = 0; a < ATTRIBUTES; ++a) {
            const u32 p = ConstAttribGetProfession(a);
            if (p == d.profPrimary || (p == d.profSecondary && !ConstAttribIsPrimary(a)))
                attribs.push_back(a);
        }
        // Shuffling and then taking the first attribCount entries gives distinct attributes; a
        // draw of 9 from a list of 5 is cut to 5.
        std::shuffle(attribs.begin(), attribs.end(), rng);
        d.attribCount = std::min<u32>((u32)attribs.size(), rng() % 12);
        for (u32 i = 0; i < d.attribCount; ++i) {
            d.attrib[i] = attribs[i];
            d.attribValue[i] = rng() % 13;
        }
        for (u32& s : d.skill) {
            const std::vector<u32>& pool = skillsOf[std::vector<u32>{0, d.profPrimary, d.profSecondary}[rng() % 3]];
            // One draw in four leaves the slot empty. The test for an empty list comes before the
            // modulo by its size, which would otherwise divide by zero.
            s = rng() % 4 && !pool.empty() ? pool[rng() % pool.size()] : 0;
        }
        std::u16string text;
        TemplateSkillEncode(d, &text);
        AccountTemplateDataSkill back;
        u32 result;
        ASSERT_TRUE(TemplateSkillDecode(text.c_str(), &back, &result)) << Narrow(text);
        ASSERT_TRUE(Same(back, d)) << Narrow(text);
        EXPECT_EQ(AccountCliTemplateCodeType(text.c_str()), TEMPLATE_CODE_SKILL);

        AccountTemplateDataEquip e{};
        e.itemCount = rng() % 8;
        for (u32 i = 0; i < e.itemCount; ++i) {
            AccountTemplateItem& item = e.items[i];
            item.slot = rng() % 8;
            item.pvpItem = rng() % 340;
            item.upgradeCount = rng() % 4;
            // Entries past upgradeCount stay 0 from the initialiser, which matters because Same
            // compares them too.
            for (u32 u = 0; u < item.upgradeCount; ++u)
                item.unlock[u] = rng() % 390;
            // 1 is the one value from 0 to 13 that the decoder refuses, so it is drawn again.
            do
                item.dye = rng() % 14;
            while (item.dye == 1);
        }
        TemplateEquipEncode(e, &text);
        AccountTemplateDataEquip eBack;
        ASSERT_TRUE(TemplateEquipDecode(text.c_str(), &eBack, &result)) << Narrow(text);
        ASSERT_TRUE(Same(eBack, e)) << Narrow(text);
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
        // Four characters give three bytes: a text of 5 is padded to 8 and gives 6.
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
                // For a text starting with "B", value 1, our first byte has bit 0 set and
                // OpenSSL's has bit 2. The loop meets the first at b = 0 and the second at b = 5,
                // and both sides come to 1.
                const u32 at = i * 6 + b;
                mine |= ((ours[at / 8] >> (at % 8)) & 1u) << b;
                theirs |= ((peer[at / 8] >> (7 - at % 8)) & 1u) << (5 - b);
            }
            ASSERT_EQ(mine, theirs) << text << " at " << i;
        }
    }
}

}  // namespace TemplateCodeTests
