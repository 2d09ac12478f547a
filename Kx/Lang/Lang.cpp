// The language list.
#include "Kx/Lang/Lang.h"

#include <atomic>

#include "Base/Os/Linux/OsSysInfo.h"
#include "Base/Rtl/Assert.h"

namespace {

constexpr u32 LANG_TEXT_UNKNOWN = 100298;

struct LangNames {
    u32 lang;
    u32 textId;
    u32 nativeTextId;
};

const LangNames s_langNames[LANGUAGE_COUNT] = {
    {0, 2563, 57796},  {1, 2564, 57797},  {2, 2565, 57798},   {3, 2566, 57799},
    {4, 2567, 57800},  {5, 2568, 57801},  {6, 2569, 57802},   {7, 2570, 57803},
    {8, 57795, 57804}, {9, 44179, 57805}, {10, 58781, 58782}, {17, 2572, 57806},
};

// The user's language; the display order follows from it, so that a change on one thread and
// reads of the order on others share only this one value.
std::atomic<u32> s_userDefault{LANGUAGE_ENGLISH};

const LangNames* Find(u32 lang) {
    for (const LangNames& names : s_langNames)
        if (names.lang == lang)
            return &names;
    return nullptr;
}

// The list starts with the language of the user's locale.
const bool s_langInit = (LangSetUserDefault(OsGetDefaultLanguage()), true);

}  // namespace

void LangSetUserDefault(u32 language) {
    if (!Find(language))
        language = LANGUAGE_ENGLISH;
    s_userDefault.store(language);
}

u32 LangGetUserDefault() {
    return s_userDefault.load();
}

bool LangIsValid(u32 lang) {
    return lang <= LANGUAGE_SPANISH || lang == LANGUAGE_CHINESE_SIMPLIFIED;
}

u32 LangGetAudioLanguage(u32 lang) {
    if (LangIsValid(lang))
        return lang;
    u32 fallback = s_userDefault.load();
    return LangIsValid(fallback) ? fallback : LANGUAGE_ENGLISH;
}

u32 LangGetCount() {
    return LANGUAGE_COUNT;
}

u32 LangEnumGet(u32 index) {
    ASSERT(index < LANGUAGE_COUNT);
    // The user's language first, then the others in table order.
    u32 first = s_userDefault.load();
    if (index == 0)
        return first;
    for (const LangNames& names : s_langNames)
        if (names.lang != first && --index == 0)
            return names.lang;
    return first;  // not reached: the user's language is always in the table
}

u32 LangGetTextId(u32 lang) {
    const LangNames* names = Find(lang);
    return names ? names->textId : LANG_TEXT_UNKNOWN;
}

u32 LangGetNativeTextId(u32 lang) {
    const LangNames* names = Find(lang);
    return names ? names->nativeTextId : LANG_TEXT_UNKNOWN;
}
