// The login screen's rules that need no frame: when log-in is possible, the characters of an
// account name, the account-name suffixes and the territory rows.
#include "Kx/Ui/Account/ActLogin.h"

namespace {

constexpr i32 LANGUAGE_KOREAN = 1, LANGUAGE_CHT = 6, LANGUAGE_JAPANESE = 8;
constexpr i32 REGION_KOREA = 1, REGION_TAIWAN = 3, REGION_JAPAN = 4, REGION_PARTNER_A = 5, REGION_PARTNER_B = 6;

// A null text counts as empty and holds nothing.
bool Contains(const char16_t* text, char16_t c) {
    for (; text && *text; ++text)
        if (*text == c)
            return true;
    return false;
}

}  // namespace

bool ActLoginCanLogIn(const char16_t* account, const char16_t* password) {
    if (!account || !account[0])
        return false;
    // An account with a backslash passes even with a null or empty password; any other account
    // needs at least one password character.
    return (password && password[0]) || Contains(account, u'\\');
}

bool ActLoginEmailCharAllowed(char16_t c, u32 flags) {
    // Capitals fall through to false, so the caller has to lower the character first.
    if ((c >= u'a' && c <= u'z') || (c >= u'0' && c <= u'9'))
        return true;
    switch (c) {
        case u'+':
        case u'-':
        case u'.':
        case u'@':
        case u'_': return true;
        case u';':
        case u'\\': return (flags & 4) != 0;
        default: return false;
    }
}

u32 ActLoginSuffixKind(const char16_t* account, u32 territory, i32 language, i32 region) {
    // This test comes first: a full address gets no suffix in any territory.
    if (Contains(account, u'@'))
        return 0;
    // A partner territory outranks the language: row 1 with Korean text still gives 5,
    // "@eastgate".
    if (territory == 2)
        return (u32)REGION_PARTNER_B;
    if (territory == 1)
        return (u32)REGION_PARTNER_A;
    switch (language) {
        case LANGUAGE_KOREAN: return (u32)REGION_KOREA;
        case LANGUAGE_CHT: return (u32)REGION_TAIWAN;
        case LANGUAGE_JAPANESE: return (u32)REGION_JAPAN;
        default: break;
    }
    // The region counts only when the language has not decided: language 2 in region 4 gives 4,
    // "@japan", while Korean text there gives 1.
    if (region == REGION_KOREA || region == REGION_TAIWAN || region == REGION_JAPAN)
        return (u32)region;
    return 0;
}

const char16_t* ActLoginSuffixText(u32 kind) {
    switch (kind) {
        case 1: return u"@korea";
        case 3: return u"@taiwan";
        case 4: return u"@japan";
        case 5: return u"@eastgate";
        case 6: return u"@westgate";
        default: return nullptr;
    }
}

u32 ActLoginTerritoryRow(i32 region) {
    // The rows match the territory tests in ActLoginSuffixKind; change both together.
    return region == REGION_PARTNER_A ? 1 : region == REGION_PARTNER_B ? 2 : 0;
}

i32 ActLoginCountryRegion(i32 country) {
    return country == REGION_KOREA ? REGION_KOREA : 0;
}
