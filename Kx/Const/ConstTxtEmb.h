// Texts compiled into the program for the windows it shows before the content archive
// exists (installation, start-up, crash report and alert windows), in the variant for the
// system's code page and the user's language.
#pragma once

#include "Base/Rtl/Types.h"

constexpr u32 TEXTEMBS = 72;
constexpr u32 TEXTEMB_LANGUAGES = 11;
// The installer's texts, in the installer's order, from this id on.
constexpr u32 TEXTEMB_INSTALL_FIRST = 27;
// The crash-report window's texts, in the order of its text slots, from this id on.
constexpr u32 TEXTEMB_CRASH_FIRST = 42;

// The text of the id (below TEXTEMBS) for this system.
const char* ConstTxtEmbGet(u32 textEmb);
// The variant chosen for a code-page class and a language index (English unless the language
// belongs to the class).
u32 ConstTxtEmbVariant(u32 codePageClass, u32 language);
// The variant for a language when the narrow code page is UTF-8: the language's own where the
// plain windows' font has its letters, else English.
u32 ConstTxtEmbVariantUtf8(u32 language);
// The text of the id in a given variant (English where the variant has none of its own).
const char* ConstTxtEmbGetVariant(u32 textEmb, u32 variant);
