// Rules for the names a player types (character names, guild names and tags), the
// canonical spelling of a character name, the e-mail address check and the minimum
// password length. Each validator copies the text into the caller's buffer with every
// offending character replaced by '#' and reports which rules failed.
#pragma once

#include "Base/Rtl/Types.h"

// Name modes follow the scripts of the account's region.
enum : u32 {
    NAME_MODE_CHS = 0,  // Simplified Chinese
    NAME_MODE_CHT = 1,  // Traditional Chinese
    NAME_MODE_ENGLISH = 2,
    NAME_MODE_JPN = 3,
    NAME_MODE_KOREAN = 4,
    NAME_MODES = 5,
};

// Rules; a failed rule sets the same bit in the failed-rule flags.
enum : u32 {
    NAME_RULE_FLAG_MAXIMUM_CHARS = 0x01,
    NAME_RULE_FLAG_MINIMUM_CHARS = 0x02,
    NAME_RULE_FLAG_NATIVE_CHARS = 0x04,
    NAME_RULE_FLAG_TWO_WORDS = 0x08,
    NAME_RULE_FLAG_NO_FOREIGN_CHARS = 0x10,
    NAME_RULE_FLAG_NO_DIGITS = 0x20,
    NAME_RULE_FLAG_NO_SPACES = 0x40,

    NAME_RULE_FLAGS_ENGLISH_FORCE = 0x33,
    NAME_RULE_FLAGS_CHS_FORCE = 0x73,
    NAME_RULE_FLAGS_CHT_FORCE = 0x73,
    NAME_RULE_FLAGS_JPN_FORCE = 0x73,
    NAME_RULE_FLAGS_KOREAN_ANY = 0x13,
};

// Validator flags.
enum : u32 {
    NAME_VALIDATE_ONE_WORD = 0x01,           // a single word is enough (English)
    NAME_VALIDATE_CAPITALS_ANYWHERE = 0x02,  // and the text starts as if after a non-letter
    NAME_VALIDATE_IDEOGRAPH_SINGLE = 0x04,   // ideographs count once instead of twice
};

// Results of GmNameFormat and GmEmailValidate.
enum : u32 {
    GM_TEXT_OK = 0,
    GM_TEXT_INCOMPLETE = 27,
    GM_TEXT_BAD_CHAR = 28,
    GM_TEXT_TOO_LONG = 30,
};

// Use flags of an ideograph U+4E00..U+9FA5 (0 for any other character): 0x01 and 0x02 Korean
// chat, 0x04 Japanese names and chat, 0x08 Japanese chat, 0x10 Traditional Chinese names and
// chat, 0x40 Simplified Chinese names and chat, 0x80 Simplified Chinese chat.
u8 GmHanziFlags(u32 ch);

// Canonical spelling in place: white space runs become one space, the ends are trimmed, each
// word is capitalised. GM_TEXT_INCOMPLETE when fewer than 2 non-space characters remain.
u32 GmNameFormat(char16_t* name);

// The validators return the failed-rule flags (also stored in *failedRuleFlags).
// *vacantEnglishCount receives how many more English letters would still fit.
u32 GmCharNameValidate(char16_t* dst, const char16_t* src, u32 maxDstChars, u32 nameMode,
                       u32* failedRuleFlags, u32* vacantEnglishCount);
u32 GmGuildNameValidate(char16_t* dst, const char16_t* src, u32 maxDstChars, u32 nameMode,
                        u32* failedRuleFlags, u32* vacantEnglishCount);
u32 GmGuildTagValidate(char16_t* dst, const char16_t* src, u32 maxDstChars, u32 nameMode,
                       u32* failedRuleFlags, u32* vacantEnglishCount);
// The common validator behind the three above.
u32 GmNameValidate(char16_t* dst, const char16_t* src, u32 maxDstChars, u32 nameMode, u32 nameRules,
                   u32 minChars, u32 maxChars, u32 flags, u32* failedRuleFlags, u32* vacantEnglishCount);

u32 GmCharNameGetRules(u32 nameMode);
u32 GmGuildTagGetRules();
void GmCharNameGetLimits(u32 nameMode, u32* cchMin, u32* cchMax);
void GmGuildNameGetLimits(u32 nameMode, u32* cchMin, u32* cchMax);
void GmGuildTagGetLimits(u32 nameMode, u32* cchMin, u32* cchMax);
// Name modes a region offers, and its native mode.
const u32* GmNameModesGet(u32 region, u32* nameModeCount);
const u32* GmNameModeNativeGet(u32 region, u32* nameModeCount);

// E-mail flags.
enum : u32 {
    EMAIL_VALIDATE_NO_DOT = 0x02,      // the pattern is "*@*" instead of "*@*.*"
    EMAIL_VALIDATE_LIST_CHARS = 0x04,  // ';' and '\' are allowed ('\' counts as '@')
};
u32 GmEmailValidate(char16_t* dst, const char16_t* src, u32 maxDstChars, u32 flags);

bool GmPasswordIsLongEnough(const char16_t* password);
