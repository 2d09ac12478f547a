// Content constants of the game text: the string files of each language, the text ids
// whose strings are stored enciphered, and the keys the sandbox sends with them.
#pragma once

#include "Base/Rtl/Types.h"

constexpr u32 CONST_TEXT_LANGUAGES = 18;
constexpr u32 CONST_TEXT_FILES = 99;              // string files of a language that has them
constexpr u32 CONST_TEXT_STRINGS_PER_FILE = 1024;
constexpr u32 CONST_TEXT_SECURE_COUNT = 100298;   // the secure set covers the ids below this
constexpr u32 CONST_TEXT_NONE = 100298;           // the text id of rows without a text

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
