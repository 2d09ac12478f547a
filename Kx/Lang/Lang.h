// The game's languages: their numbers, display order, voice recordings and name texts.
#pragma once

#include "Base/Rtl/Types.h"

enum : u32 {
    LANGUAGE_ENGLISH = 0,
    LANGUAGE_KOREAN = 1,
    LANGUAGE_FRENCH = 2,
    LANGUAGE_GERMAN = 3,
    LANGUAGE_ITALIAN = 4,
    LANGUAGE_SPANISH = 5,
    LANGUAGE_CHINESE_TRADITIONAL = 6,
    LANGUAGE_CHINESE_SIMPLIFIED = 7,
    LANGUAGE_JAPANESE = 8,
    LANGUAGE_POLISH = 9,
    LANGUAGE_RUSSIAN = 10,
    LANGUAGE_SPECIAL = 17,  // offered for text only
    LANGUAGE_COUNT = 12,
};

// Records the user's default language and orders the language list with it first. At start
// the default is the language of the user's locale.
void LangSetUserDefault(u32 language);
u32 LangGetUserDefault();

// True for the languages with voice recordings (0 to 5 and 7).
bool LangIsValid(u32 lang);
// lang when it has recordings, else the user's default when that has, else English.
u32 LangGetAudioLanguage(u32 lang);
u32 LangGetCount();
// The language at a display position: the user's default first, then 0..10 and 17.
u32 LangEnumGet(u32 index);
// Text ids of a language's name, in the user's language and in the language itself.
u32 LangGetTextId(u32 lang);
u32 LangGetNativeTextId(u32 lang);
