// Letter classes of wide characters.
#pragma once

#include "Base/Rtl/Types.h"

// True for the ASCII letters and the letter blocks of Latin, Greek and Cyrillic, kana,
// bopomofo, Hangul, the unified ideographs and the full-width Latin letters.
bool TextIsLetter(char16_t ch);
