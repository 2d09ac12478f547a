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

// Display order; written once at start-up, read from any thread afterwards.
u32 s_langEnumLUT[LANGUAGE_COUNT] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 17};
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
    u32 out = 0;
    s_langEnumLUT[out++] = language;
    for (const LangNames& names : s_langNames)
        if (names.lang != language)
            s_langEnumLUT[out++] = names.lang;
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
    ASSERT(index < arrsize(s_langEnumLUT));
    return s_langEnumLUT[index];
}

u32 LangGetTextId(u32 lang) {
    const LangNames* names = Find(lang);
    return names ? names->textId : LANG_TEXT_UNKNOWN;
}

u32 LangGetNativeTextId(u32 lang) {
    const LangNames* names = Find(lang);
    return names ? names->nativeTextId : LANG_TEXT_UNKNOWN;
}
