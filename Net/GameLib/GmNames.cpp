// Name, e-mail and password rules.
#include "Net/GameLib/GmNames.h"

#include "Base/Rtl/Assert.h"

namespace {

// Rule bits and inclusive length bounds of one name mode. The bounds are weighted lengths as
// Weight counts them, so a Simplified Chinese minimum of 4 is met by two ideographs.
struct NameModeLimits {
    u32 rules;
    u32 charMin, charMax;
    u32 guildMin, guildMax;
};

// Indexed by nameMode, so the rows must keep the order of the NAME_MODE_ values. 0x77 asks for a
// native character and forbids digits and spaces; 0x3B wants two words instead of a native
// character; 0x17 leaves digits and spaces free.
const NameModeLimits s_modes[NAME_MODES] = {
    {0x77, 4, 16, 4, 16},  // Simplified Chinese
    {0x77, 3, 16, 3, 16},  // Traditional Chinese
    {0x3B, 3, 19, 3, 31},  // English
    {0x77, 4, 16, 4, 16},  // Japanese
    {0x17, 3, 19, 3, 31},  // Korean
};

// Has neither the NATIVE_CHARS nor the TWO_WORDS bit, so a tag of plain letters passes in every
// mode. It holds the bits that AssertModeRules demands of each mode, which lets one set serve them
// all.
constexpr u32 GUILD_TAG_RULES = 0x73;
constexpr u32 GUILD_TAG_MIN = 2;
constexpr u32 GUILD_TAG_MAX = 4;
constexpr u32 GUILD_TAG_FLAGS = NAME_VALIDATE_CAPITALS_ANYWHERE | NAME_VALIDATE_IDEOGRAPH_SINGLE;

// Rows are padded to two entries and s_regionModeCount tells how many are real. In the rows {2, 0}
// the 0 is filler, not NAME_MODE_CHS.
const u32 s_regionModes[][2] = {{2, 0}, {4, 2}, {2, 0}, {1, 2}, {3, 2}, {0, 2}, {0, 2}};
const u32 s_regionModeCount[] = {1, 2, 1, 2, 2, 2, 2};
// Repeats the first entry of each row of s_regionModes, so the two tables must change together.
const u32 s_regionNative[] = {2, 4, 2, 1, 3, 0, 0};

// Character classes of the validators.
enum : u32 {
    // One bit per class, so that a set of classes fits in a mask: AllowedAfter returns such a
    // mask, and the validator gathers the classes it has met in another.
    C_OTHER = 0x001,
    C_SPACE = 0x002,
    C_SMALL = 0x004,
    C_CAPITAL = 0x008,
    C_DIGIT = 0x010,
    C_IDEOGRAPH = 0x020,
    C_KANA = 0x040,
    C_MIDDLE_DOT = 0x080,
    C_PROLONGED = 0x100,
    C_HANGUL = 0x200,
    C_LETTER = C_SMALL | C_CAPITAL,
    C_ANY = 0xFFFF,
};

constexpr char16_t MARK = u'#';
constexpr char16_t KATAKANA_MIDDLE_DOT = 0x30FB;
constexpr char16_t KATAKANA_PROLONGED = 0x30FC;

// ASCII letters, digits and the space are classed alike in all modes; only the other characters
// depend on the mode. A tab or an accented letter ends up as C_OTHER, and so does an ideograph in
// English mode.
u32 Classify(char16_t ch, u32 mode) {
    if (ch == u' ')
        return C_SPACE;
    if (ch >= u'a' && ch <= u'z')
        return C_SMALL;
    if (ch >= u'A' && ch <= u'Z')
        return C_CAPITAL;
    if (ch >= u'0' && ch <= u'9')
        return C_DIGIT;
    switch (mode) {
        case NAME_MODE_CHS:
            return (GmHanziFlags(ch) & 0x40) ? C_IDEOGRAPH : C_OTHER;
        case NAME_MODE_CHT:
            return (GmHanziFlags(ch) & 0x10) ? C_IDEOGRAPH : C_OTHER;
        case NAME_MODE_JPN:
            if (GmHanziFlags(ch) & 0x04)
                return C_IDEOGRAPH;
            // The middle dot and the prolonged mark lie just past the kana range ending at 0x30FA.
            // They get classes of their own because AllowedAfter limits where they may stand.
            if (ch == KATAKANA_MIDDLE_DOT)
                return C_MIDDLE_DOT;
            if (ch == KATAKANA_PROLONGED)
                return C_PROLONGED;
            if ((ch >= 0x3041 && ch <= 0x3094) || (ch >= 0x30A1 && ch <= 0x30FA))
                return C_KANA;
            return C_OTHER;
        case NAME_MODE_KOREAN:
            return (ch >= 0xAC00 && ch <= 0xD7A3) ? C_HANGUL : C_OTHER;
        default:
            return C_OTHER;
    }
}

// The classes that a character of class cls may follow; 0 for a class that is always marked.
u32 AllowedAfter(u32 cls, u32 mode, u32 flags) {
    bool capitalsAnywhere = (flags & NAME_VALIDATE_CAPITALS_ANYWHERE) != 0;
    switch (mode) {
        case NAME_MODE_ENGLISH:
            switch (cls) {
                case C_SPACE:
                    // Refuses a second space in a row, and also a leading one when the text starts
                    // as if after a space.
                    return C_ANY & ~C_SPACE;
                case C_CAPITAL:
                    // Without the flag a capital can only open a word: in "McDonald" the D follows
                    // a small letter, which gives "Mc#onald".
                    return capitalsAnywhere ? C_ANY : (C_SPACE | C_OTHER);
                case C_SMALL:
                    // C_SPACE is left out, so a word may not open with a small letter: "John
                    // smith" becomes "John #mith".
                    return C_LETTER | C_OTHER;
                default:
                    return 0;
            }
        case NAME_MODE_CHS:
        case NAME_MODE_CHT:
            switch (cls) {
                case C_IDEOGRAPH:
                    return C_ANY;
                case C_CAPITAL:
                    return capitalsAnywhere ? C_ANY : (C_SPACE | C_OTHER);
                case C_SMALL:
                    // A small letter may directly follow an ideograph; a capital may do so only
                    // with capitals allowed anywhere.
                    return C_LETTER | C_OTHER | C_IDEOGRAPH;
                default:
                    return 0;
            }
        case NAME_MODE_JPN:
            switch (cls) {
                case C_IDEOGRAPH:
                case C_KANA:
                    return C_ANY;
                case C_MIDDLE_DOT:
                    // The dot has to join two parts, so it may not open the text, follow another
                    // dot or follow a prolonged mark.
                    return C_LETTER | C_IDEOGRAPH | C_KANA;
                case C_PROLONGED:
                    // Needs a kana or an ideograph right before it, so the second of two prolonged
                    // marks is marked.
                    return C_IDEOGRAPH | C_KANA;
                case C_CAPITAL:
                    return capitalsAnywhere ? C_ANY : (C_SPACE | C_OTHER);
                case C_SMALL:
                    return C_LETTER | C_OTHER | C_IDEOGRAPH | C_KANA;
                default:
                    return 0;
            }
        case NAME_MODE_KOREAN:
            switch (cls) {
                case C_HANGUL:
                case C_DIGIT:
                    return C_ANY;
                case C_SPACE:
                    return C_ANY & ~C_SPACE;
                case C_CAPITAL:
                    // A capital right after a digit is refused even with capitals anywhere: the A
                    // of "7A" is marked while "7a" passes. The other modes never get here with
                    // C_DIGIT, since the validator turns a digit into C_OTHER for them.
                    return capitalsAnywhere ? (C_ANY & ~C_DIGIT) : (C_SPACE | C_OTHER);
                case C_SMALL:
                    return C_LETTER | C_OTHER | C_DIGIT | C_HANGUL;
                default:
                    return 0;
            }
        default:
            return 0;
    }
}

// Weight of a character in the length count.
u32 Weight(u32 cls, u32 flags) {
    // With this flag four ideographs fit a maximum of 4; without it two fill it. Hangul counts
    // once either way.
    if (flags & NAME_VALIDATE_IDEOGRAPH_SINGLE)
        return 1;
    return (cls & (C_IDEOGRAPH | C_KANA | C_MIDDLE_DOT | C_PROLONGED)) ? 2 : 1;
}

// Catches a caller whose rule set lacks bits that the mode requires. Korean is looser: one bit of
// its set is enough.
void AssertModeRules(u32 mode, u32 rules) {
    switch (mode) {
        case NAME_MODE_ENGLISH:
            ASSERT((rules & NAME_RULE_FLAGS_ENGLISH_FORCE) == NAME_RULE_FLAGS_ENGLISH_FORCE);
            break;
        case NAME_MODE_CHS:
            ASSERT((rules & NAME_RULE_FLAGS_CHS_FORCE) == NAME_RULE_FLAGS_CHS_FORCE);
            break;
        case NAME_MODE_CHT:
            ASSERT((rules & NAME_RULE_FLAGS_CHT_FORCE) == NAME_RULE_FLAGS_CHT_FORCE);
            break;
        case NAME_MODE_JPN:
            ASSERT((rules & NAME_RULE_FLAGS_JPN_FORCE) == NAME_RULE_FLAGS_JPN_FORCE);
            break;
        case NAME_MODE_KOREAN:
            ASSERT(rules & NAME_RULE_FLAGS_KOREAN_ANY);
            break;
        default:
            ASSERT_SWITCH(nameMode);
    }
}

// Wider than C_SPACE: GmNameFormat turns a tab into a space, whereas the validators would mark it
// as a foreign character.
bool IsWhite(char16_t ch) {
    return ch == u' ' || (ch >= 9 && ch <= 13);
}

}  // namespace

// One pass copies and marks the text while gathering the weighted length, the classes seen and any
// bad order; the code after the loop turns these into rule bits. src is read again after the loop,
// so dst must be a separate buffer, or the marks would be weighed in place of the typed
// characters.
u32 GmNameValidate(char16_t* dst, const char16_t* src, u32 maxDstChars, u32 nameMode, u32 nameRules,
                   u32 minChars, u32 maxChars, u32 flags, u32* failedRuleFlags, u32* vacantEnglishCount) {
    ASSERT(dst);
    ASSERT(src);
    ASSERT(failedRuleFlags);
    ASSERT(vacantEnglishCount);
    ASSERTMSG(maxDstChars, "cchMaxDst");
    ASSERT(1 < maxDstChars);
    ASSERTMSG(1 < maxChars, "1 < maxValidChars");
    ASSERT((unsigned)nameMode < NAME_MODES);
    AssertModeRules(nameMode, nameRules);

    const bool noSpaces = (nameRules & NAME_RULE_FLAG_NO_SPACES) != 0;
    const bool korean = nameMode == NAME_MODE_KOREAN;
    u32 failed = 0;
    u32 vacant = maxChars;
    // Starting as if after a space forces the first letter to be a capital; starting as if after a
    // foreign character lets either case open the text.
    u32 prev = (flags & NAME_VALIDATE_CAPITALS_ANYWHERE) ? C_OTHER : C_SPACE;
    u32 length = 0;  // weighted
    u32 seen = 0;    // classes present
    bool badSequence = false;
    bool terminated = false;
    u32 pos = 0;
    for (; pos < maxDstChars; ++pos) {
        char16_t ch = src[pos];
        dst[pos] = ch;
        if (!ch) {
            terminated = true;
            break;
        }
        u32 cls = Classify(ch, nameMode);
        seen |= cls;
        u32 weight = Weight(cls, flags);
        length += weight;
        // Stops at 0 because the subtraction is unsigned: with 1 left, an ideograph of weight 2
        // would wrap around.
        vacant = vacant > weight ? vacant - weight : 0;

        bool mark = false;
        if (cls == C_OTHER) {
            mark = true;
        } else if (cls == C_DIGIT) {
            // Digits are not checked for order; they are reported through NO_DIGITS after the
            // loop, not as a bad sequence.
            mark = !korean || (nameRules & NAME_RULE_FLAG_NO_DIGITS);
        } else if (cls == C_SPACE) {
            // Spaces are words' separators in English and Korean only; elsewhere they are marked.
            if (noSpaces || (nameMode != NAME_MODE_ENGLISH && !korean))
                mark = true;
            else if (!(AllowedAfter(cls, nameMode, flags) & prev))
                mark = badSequence = true;
        } else if (!(AllowedAfter(cls, nameMode, flags) & prev)) {
            mark = badSequence = true;
        }
        // Only dst gets the mark. The next character is still judged by the class of what was
        // typed, not by '#'.
        if (mark)
            dst[pos] = MARK;
        // A digit counts as another character for what may follow it, except in Korean.
        prev = (cls == C_DIGIT && !korean) ? C_OTHER : cls;
    }

    if (terminated) {
        if (length < minChars)
            failed |= NAME_RULE_FLAG_MINIMUM_CHARS;
        // Empty text has no last character to look at, so src[pos - 1] must stay out of reach
        // here. Bits that do not apply to the caller are removed by the final mask.
        if (pos == 0) {
            failed |= NAME_RULE_FLAG_TWO_WORDS;
            if (nameMode != NAME_MODE_ENGLISH)
                failed |= NAME_RULE_FLAG_NATIVE_CHARS;
        } else {
            if (length > maxChars)
                failed |= NAME_RULE_FLAG_MAXIMUM_CHARS;
            // An unknown character and a known one in the wrong place share this bit.
            if ((seen & C_OTHER) || badSequence)
                failed |= NAME_RULE_FLAG_NO_FOREIGN_CHARS;
            // Set in Korean too; the final mask drops it where the rules allow digits.
            if (seen & C_DIGIT)
                failed |= NAME_RULE_FLAG_NO_DIGITS;
            if (!noSpaces) {
                // The loop only looks backwards, so a trailing space passes it and can be caught
                // only once the end is known.
                if (src[pos - 1] == u' ') {
                    dst[pos - 1] = MARK;
                    failed |= NAME_RULE_FLAG_NO_FOREIGN_CHARS;
                }
                if (!(seen & C_SPACE) && !(flags & NAME_VALIDATE_ONE_WORD))
                    failed |= NAME_RULE_FLAG_TWO_WORDS;
            } else if (seen & C_SPACE) {
                failed |= NAME_RULE_FLAG_NO_SPACES;
            }
            if (nameMode == NAME_MODE_JPN && (src[pos - 1] == u' ' || src[pos - 1] == KATAKANA_MIDDLE_DOT)) {
                dst[pos - 1] = MARK;
                failed |= NAME_RULE_FLAG_NO_FOREIGN_CHARS;
            }
            // The prolonged mark and the middle dot are not in the Japanese set, so they do not
            // count as native characters on their own.
            u32 native = 0;
            switch (nameMode) {
                case NAME_MODE_CHS:
                case NAME_MODE_CHT:
                    native = C_IDEOGRAPH;
                    break;
                case NAME_MODE_JPN:
                    native = C_IDEOGRAPH | C_KANA;
                    break;
                case NAME_MODE_KOREAN:
                    native = C_HANGUL;
                    break;
                default:
                    break;
            }
            if (native && !(seen & native))
                failed |= NAME_RULE_FLAG_NATIVE_CHARS;
        }
    } else {
        // The end was not found within maxDstChars, so the checks that need the whole text are
        // skipped. dst has no terminator until the cut below writes one.
        failed |= NAME_RULE_FLAG_MAXIMUM_CHARS;
    }

    if (failed & NAME_RULE_FLAG_MAXIMUM_CHARS) {
        // Cut the copy and mark what lies beyond the maximum length.
        u32 cut = pos < maxDstChars - 1 ? pos : maxDstChars - 1;
        // Counted afresh, since length may include the last unit, which the terminator replaces.
        u32 cutLength = 0;
        for (u32 i = 0; i < cut; ++i)
            cutLength += Weight(Classify(src[i], nameMode), flags);
        dst[cut] = 0;
        // Walks back from the end until the rest fits. Nine ideographs weigh 18 against a maximum
        // of 16, so the ninth is marked and 16 remains. A text that only overran the buffer may
        // get no mark at all.
        for (u32 i = cut; i > 0 && cutLength > maxChars;) {
            --i;
            cutLength -= Weight(Classify(src[i], nameMode), flags);
            dst[i] = MARK;
        }
    }

    // Masked last, so the cut above takes place even if the rule set lacks the maximum bit.
    failed &= nameRules;
    *failedRuleFlags = failed;
    *vacantEnglishCount = vacant;
    return failed;
}

u32 GmCharNameValidate(char16_t* dst, const char16_t* src, u32 maxDstChars, u32 nameMode,
                       u32* failedRuleFlags, u32* vacantEnglishCount) {
    ASSERT((unsigned)nameMode < NAME_MODES);
    const NameModeLimits& m = s_modes[nameMode];
    // Flags 0 means capitals only at word starts, double weight for ideographs, and two words in
    // English.
    return GmNameValidate(dst, src, maxDstChars, nameMode, m.rules, m.charMin, m.charMax, 0, failedRuleFlags,
                          vacantEnglishCount);
}

u32 GmGuildNameValidate(char16_t* dst, const char16_t* src, u32 maxDstChars, u32 nameMode,
                        u32* failedRuleFlags, u32* vacantEnglishCount) {
    ASSERT((unsigned)nameMode < NAME_MODES);
    const NameModeLimits& m = s_modes[nameMode];
    // Shares the rules of character names, so an English guild name needs two words as well; only
    // the length bounds can differ.
    return GmNameValidate(dst, src, maxDstChars, nameMode, m.rules, m.guildMin, m.guildMax, 0,
                          failedRuleFlags, vacantEnglishCount);
}

u32 GmGuildTagValidate(char16_t* dst, const char16_t* src, u32 maxDstChars, u32 nameMode,
                       u32* failedRuleFlags, u32* vacantEnglishCount) {
    // Takes nothing from s_modes; the mode only decides how characters are classed and which order
    // they may have.
    return GmNameValidate(dst, src, maxDstChars, nameMode, GUILD_TAG_RULES, GUILD_TAG_MIN, GUILD_TAG_MAX,
                          GUILD_TAG_FLAGS, failedRuleFlags, vacantEnglishCount);
}

// An unknown mode yields 0 here and in the limit getters, while the validators assert on it.
u32 GmCharNameGetRules(u32 nameMode) {
    return nameMode < NAME_MODES ? s_modes[nameMode].rules : 0;
}

u32 GmGuildTagGetRules() {
    return GUILD_TAG_RULES;
}

void GmCharNameGetLimits(u32 nameMode, u32* cchMin, u32* cchMax) {
    ASSERT(cchMin);
    ASSERT(cchMax);
    *cchMin = nameMode < NAME_MODES ? s_modes[nameMode].charMin : 0;
    *cchMax = nameMode < NAME_MODES ? s_modes[nameMode].charMax : 0;
}

void GmGuildNameGetLimits(u32 nameMode, u32* cchMin, u32* cchMax) {
    ASSERT(cchMin);
    ASSERT(cchMax);
    *cchMin = nameMode < NAME_MODES ? s_modes[nameMode].guildMin : 0;
    *cchMax = nameMode < NAME_MODES ? s_modes[nameMode].guildMax : 0;
}

void GmGuildTagGetLimits(u32 nameMode, u32* cchMin, u32* cchMax) {
    ASSERT(cchMin);
    ASSERT(cchMax);
    *cchMin = nameMode < NAME_MODES ? GUILD_TAG_MIN : 0;
    *cchMax = nameMode < NAME_MODES ? GUILD_TAG_MAX : 0;
}

// Returns a row of a static table, of which only the first *nameModeCount entries are meaningful.
// An unknown region is treated as region 0.
const u32* GmNameModesGet(u32 region, u32* nameModeCount) {
    ASSERT(nameModeCount);
    if (region >= arrsize(s_regionModeCount))
        region = 0;
    *nameModeCount = s_regionModeCount[region];
    return s_regionModes[region];
}

const u32* GmNameModeNativeGet(u32 region, u32* nameModeCount) {
    ASSERT(nameModeCount);
    if (region >= arrsize(s_regionNative))
        region = 0;
    *nameModeCount = 1;
    // Points into the middle of the table, so reading past the single entry would give another
    // region's mode.
    return &s_regionNative[region];
}

// Works in place because out never overtakes in: each space written stands for at least one white
// space unit already read. " jOHN  smITH " becomes "John Smith".
u32 GmNameFormat(char16_t* name) {
    ASSERT(name);
    u32 out = 0;
    u32 letters = 0;
    bool wordStart = true;
    bool pendingSpace = false;
    for (const char16_t* in = name; *in; ++in) {
        char16_t ch = *in;
        if (IsWhite(ch)) {
            // Remembered only after some output, which drops leading white space; a space still
            // pending at the end is never written, which trims the tail.
            if (out)
                pendingSpace = true;
            wordStart = true;
            continue;
        }
        if (pendingSpace) {
            name[out++] = u' ';
            pendingSpace = false;
        }
        if (wordStart && ch >= u'a' && ch <= u'z')
            ch = (char16_t)(ch - u'a' + u'A');
        else if (!wordStart && ch >= u'A' && ch <= u'Z')
            ch = (char16_t)(ch - u'A' + u'a');
        wordStart = false;
        name[out++] = ch;
        ++letters;
    }
    name[out] = 0;
    // Counts every kept character other than spaces, so digits count too and "a b" is enough.
    return letters < 2 ? GM_TEXT_INCOMPLETE : GM_TEXT_OK;
}

// Lowers ASCII capitals and tracks the pattern while copying. An incomplete pattern takes
// precedence over a bad character, and running out of buffer over both.
u32 GmEmailValidate(char16_t* dst, const char16_t* src, u32 maxDstChars, u32 flags) {
    ASSERT(dst);
    ASSERT(src);
    ASSERTMSG(maxDstChars, "cchMaxDst");
    ASSERT(1 < maxDstChars);

    // Pattern "*@*.*": 0 before the at sign, 1 before the dot, 2 complete.
    const u32 patternEnd = (flags & EMAIL_VALIDATE_NO_DOT) ? 1 : 2;
    u32 pattern = 0;
    u32 result = GM_TEXT_OK;
    char16_t prev = 0;
    for (u32 pos = 0; pos < maxDstChars; ++pos) {
        char16_t ch = src[pos];
        if (ch >= u'A' && ch <= u'Z')
            ch = (char16_t)(ch - u'A' + u'a');
        dst[pos] = ch;
        if (!ch) {
            if (pos > 0) {
                // Looks at dst, since a last character already marked must keep its '#' and still
                // report GM_TEXT_BAD_CHAR.
                char16_t last = dst[pos - 1];
                bool alnum = (last >= u'a' && last <= u'z') || (last >= u'0' && last <= u'9');
                if (!alnum && last != u'#') {
                    dst[pos - 1] = u'#';
                    result = GM_TEXT_BAD_CHAR;
                } else if (!alnum) {
                    result = GM_TEXT_BAD_CHAR;
                }
            }
            return pattern < patternEnd ? GM_TEXT_INCOMPLETE : result;
        }
        bool listChars = (flags & EMAIL_VALIDATE_LIST_CHARS) != 0;
        bool at = ch == u'@' || (listChars && ch == u'\\');
        bool bad = false;
        if (at) {
            // An at sign in first place is kept unmarked and only makes the result incomplete,
            // unless a bad character later overrides that.
            if (pattern != 0)
                bad = true;  // a second at sign, or one where the pattern expects none
            else if (pos == 0 && result == GM_TEXT_OK)
                result = GM_TEXT_INCOMPLETE;
        } else if (ch == u'+') {
            bad = pattern > 0;
        } else if (ch == u'.' || ch == u'-' || ch == u'_' || (ch >= u'0' && ch <= u'9') ||
                   (ch >= u'a' && ch <= u'z') || (listChars && ch == u';')) {
        } else {
            bad = true;
        }
        bool prevSeparator = prev == u'.' || prev == u'@' || (listChars && prev == u'\\');
        // Refuses empty parts such as "a..b", "a.@b" and "a@.b".
        if ((ch == u'.' || at) && prevSeparator)
            bad = true;
        if (bad) {
            dst[pos] = u'#';
            result = GM_TEXT_BAD_CHAR;
        } else if (at && pattern == 0) {
            pattern = 1;
        } else if (ch == u'.' && pattern == 1 && patternEnd == 2) {
            pattern = 2;
        }
        prev = ch;
    }
    // No terminator was copied, so the last unit is given up for one.
    dst[maxDstChars - 1] = 0;
    return GM_TEXT_TOO_LONG;
}

bool GmPasswordIsLongEnough(const char16_t* password) {
    ASSERT(password);
    u32 length = 0;
    // Counting stops at 7, the shortest accepted length, so a long password is not walked to its
    // end.
    while (password[length] && length <= 6)
        ++length;
    return length > 6;
}
