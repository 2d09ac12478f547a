// Template codes: a skill template (professions, attributes and eight skills) or an equipment
// template (PvP items with their upgrades and dye) packed into a bit stream and spelled six
// bits per character, so that players can exchange builds as short texts and keep them in
// files. Decoding takes outside text: it never asserts, it answers false with result 0.
#pragma once

#include <string>

#include "Base/Rtl/Array.h"
#include "Base/Rtl/Types.h"

constexpr u32 TEMPLATE_ATTRIBS = 12;
constexpr u32 TEMPLATE_SKILLS = 8;
constexpr u32 TEMPLATE_ITEMS = 7;
constexpr u32 TEMPLATE_UPGRADES = 3;
constexpr u32 TEMPLATE_MAX_ATTRIB_VALUE = 12;

// Results of the operations that take an out result.
enum : u32 {
    TEMPLATE_RESULT_INVALID = 0,  // invalid template data or code
    TEMPLATE_RESULT_NAME = 1,     // invalid name
    TEMPLATE_RESULT_FILE = 2,     // file error
    TEMPLATE_RESULT_OK = 3,
};

// What AccountCliTemplateCodeType answers.
enum : u32 {
    TEMPLATE_CODE_SKILL = 0,
    TEMPLATE_CODE_EQUIP = 1,
    TEMPLATE_CODE_INVALID = 2,
};

struct AccountTemplateDataSkill {
    u32 profPrimary;    // 1..10 in a valid code
    u32 profSecondary;  // 0..10
    u32 attribCount;    // at most 11 in a valid code
    u32 attrib[TEMPLATE_ATTRIBS];
    u32 attribValue[TEMPLATE_ATTRIBS];
    u32 skill[TEMPLATE_SKILLS];  // 0: an empty slot
};
static_assert(sizeof(AccountTemplateDataSkill) == 35 * 4);

struct AccountTemplateItem {
    u32 slot;
    u32 pvpItem;  // below ITEM_PVP_ITEM_COUNT
    u32 upgradeCount;
    u32 unlock[TEMPLATE_UPGRADES];  // below ITEM_PVP_UNLOCK_COUNT
    u32 dye;
};

struct AccountTemplateDataEquip {
    u32 itemCount;  // 0..7
    AccountTemplateItem items[TEMPLATE_ITEMS];
};
static_assert(sizeof(AccountTemplateDataEquip) == 50 * 4);

// The code of the data. The fields must be in range (asserted): professions below 11, at most
// 11 attributes of values up to 12, skills below 3,433; items within their bit widths.
void TemplateSkillEncode(const AccountTemplateDataSkill& data, std::u16string* text);
void TemplateEquipEncode(const AccountTemplateDataEquip& data, std::u16string* text);
// True and result 3 when the text is a valid code of the kind; false and result 0 otherwise.
// The data hold every field read either way.
bool TemplateSkillDecode(const char16_t* text, AccountTemplateDataSkill* data, u32* result);
bool TemplateEquipDecode(const char16_t* text, AccountTemplateDataEquip* data, u32* result);
// TEMPLATE_CODE_SKILL, _EQUIP or _INVALID.
u32 AccountCliTemplateCodeType(const char16_t* text);

// Whether an attribute or a skill of the template belongs to its secondary profession; the
// secondary profession is dropped (0) when none does.
bool TemplateSkillUsesSecondary(const AccountTemplateDataSkill& data);
void TemplateSkillDropUnusedSecondary(AccountTemplateDataSkill* data);
// Whether a template may hold the skill: a known skill that is no PvP stand-in of another
// (templates keep the ordinary variant).
bool TemplateSkillIsUsable(u32 skill);

// The text form alone: the six-bit value of each character of the alphabet, up to the first
// character outside it, packed least significant bit first. Answers the characters taken.
u32 TemplateCodeTextToBits(const char16_t* text, TArray<u8>* bytes);
u32 TemplateCodeTextToBitsNarrow(const char* text, u32 length, TArray<u8>* bytes);
