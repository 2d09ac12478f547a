// The text and audio languages of the interface: which may be chosen in the territory and on
// the screen shown, the modules told when one changes, the alternate language shown while a key
// is held, and the string files of every language. Event thread only.
#pragma once

#include "Base/Rtl/Types.h"

constexpr u32 LANGUAGE_USES = 2;
enum : u32 {
    UI_LANGUAGE_TEXT = 0,
    UI_LANGUAGE_AUDIO = 1,
};
constexpr i32 UI_LANGUAGE_NONE = -1;

// Refusal reasons of UiLanguageCheck.
enum : u32 {
    UI_LANGUAGE_REFUSED_LOGIN = 0,       // at the login of an installation in territory 5 or 6
    UI_LANGUAGE_REFUSED_CHS = 1,         // 7 outside territories 5 and 6
    UI_LANGUAGE_REFUSED_INVALID = 2,     // not a language of the use
    UI_LANGUAGE_REFUSED_STORE = 3,       // not offered in the store
    UI_LANGUAGE_REFUSED_TERRITORY = 4,   // not offered in territories 5 and 6
};

i32 UiLanguageGet(u32 use);
i32 UiLanguageGetEffective(u32 use);
bool UiLanguageIsChs(i32 language);
bool UiLanguageCheck(i32 language, u32 use, u32* reason);
bool UiLanguageSet(i32 language, u32 use, u32* reason);
void UiLanguageApply(i32 language, u32 use);
i32 UiLanguageGetDefault();
void UiLanguageReset();
void UiLanguageSetAlternate(i32 primary, i32 alternate, u32 use);
void UiLanguageResetAlternate();
void UiLanguageBeginAlternate();
void UiLanguageEndAlternate();
// At start: the text and audio languages from the preferences (the first allowed of 0..10 when
// they are refused), then the string files.
void UiLanguageStart();
void UiLanguageRegisterFiles();
// The text module's fetcher: one string file asked of the download layer.
void UiLanguageFetchFile(u32 fileId);
// Forgets the languages (the interface stopped).
void UiLanguageShutdown();
