// Content constants of the game text: the string files of each language, the text ids
// whose strings are stored enciphered, and the keys the sandbox sends with them.
#pragma once

#include "Base/Rtl/Types.h"

constexpr u32 CONST_TEXT_LANGUAGES = 18;
constexpr u32 CONST_TEXT_FILES = 99;              // string files of a language that has them
constexpr u32 CONST_TEXT_STRINGS_PER_FILE = 1024;
constexpr u32 CONST_TEXT_SECURE_COUNT = 100298;   // the secure set covers the ids below this
constexpr u32 CONST_TEXT_NONE = 100298;           // the text id of rows without a text

// Languages with string files: 0 to 10 and 17.
constexpr bool ConstTextHasFiles(u32 language) {
    return language <= 10 || language == 17;
}
constexpr u32 CONST_TEXT_FILE_LANGUAGES = 12;
static_assert([] {
    u32 n = 0;
    for (u32 language = 0; language < CONST_TEXT_LANGUAGES; ++language)
        n += ConstTextHasFiles(language);
    return n;
}() == CONST_TEXT_FILE_LANGUAGES);

// File numbers: one block of 128 per language.
constexpr u32 CONST_TEXT_FILE_ID_BASE = 0x00051000;
constexpr u32 ConstTextFileIdOf(u32 language, u32 file) {
    return CONST_TEXT_FILE_ID_BASE + language * 128 + file;
}

// The archive names (two characters and a terminator) of a language's string files; null
// with *count 0 for a language without files.
const char16_t* const* ConstTextGetFileIds(u32 index, u32* count);
// The archive file number of file `file` of a language (0 when it has none).
u32 ConstTextGetFileId(u32 language, u32 file);
// The bit set of the text ids below CONST_TEXT_SECURE_COUNT whose strings are enciphered.
const u32* ConstTextGetSecureSet(u32* count);
bool ConstTextIsSecure(u32 textId);
// The key the sandbox sends with a secure text id (0 for one that has none).
u64 ConstTextGetSandboxKey(u32 textId);
