// The program's one codec between UTF-8 and UTF-16, used wherever text changes width (the
// system's narrow text, the formatter's %S and %C): whole characters, surrogate pairs joined,
// U+FFFD in place of malformed input. StrToUtf8 and StrFromUtf8 (Str.h) keep their own
// per-unit form on purpose: stored texts and peers rely on it.
// Allocates nothing and keeps no state: usable from a signal handler.
#pragma once

#include "Base/Rtl/Types.h"

constexpr u32 UTF_REPLACEMENT = 0xFFFD;

// Decodes the UTF-8 character at *cursor and moves past it; the text must not be at its
// terminator. Malformed input (a bad lead or continuation byte, an overlong form, a surrogate,
// a value above U+10FFFF, a sequence cut short) gives U+FFFD and moves past one byte only, so
// the decoder never reads past a terminator and every bad byte shows.
u32 UtfDecode8(const u8** cursor);

// Decodes the UTF-16 character at *cursor (a surrogate pair joined) and moves past it; the
// text must not be at its terminator. A lone surrogate gives U+FFFD.
u32 UtfDecode16(const char16_t** cursor);

// Encodes cp (at most U+10FFFF) into out and gives the units written: 1 to 4 bytes, or 1 or 2
// UTF-16 units. A surrogate value is encoded as U+FFFD in UTF-8 and as itself in UTF-16.
u32 UtfEncode8(u32 cp, u8* out);
u32 UtfEncode16(u32 cp, char16_t* out);

// Units one character takes in UTF-16.
inline u32 UtfUnits16(u32 cp) {
    return cp >= 0x10000 ? 2 : 1;
}
