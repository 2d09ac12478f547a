// String functions over terminated character arrays of two widths: wide strings of UTF-16
// code units (the program's native text, char16_t) and narrow strings of 8-bit characters
// (source paths, log and assertion formats, file names of the runtime). A wide function
// carries the base name, its narrow twin the suffix A.
//
// Buffers are passed with a capacity in characters, the terminator included; every writer
// keeps within it and truncates silently. "Count" arguments are the most characters to look
// at; STR_NO_LIMIT means no limit. Wide characters compare as unsigned 16-bit values, narrow
// ones as signed bytes. Case folding is ASCII only (A-Z to a-z) except in CharToLower.
//
// Formatting follows the printf conversions, with one rule for strings and characters that
// format strings throughout the program depend on: in a wide format %s and %c take wide
// arguments and %S and %C narrow ones; in a narrow format %s and %c take narrow arguments and
// %S and %C wide ones (h always means narrow, l and w always wide). Narrow text is UTF-8.
// Size prefixes: hh, h, l, ll, L, j, z, t, I (pointer-sized), I32, I64, w. %p prints the
// pointer as 16 upper-case hex digits. %n is refused: it stores nothing and prints nothing.
#pragma once

#include <cstdarg>

#include "Base/Rtl/Array.h"
#include "Base/Rtl/Types.h"

constexpr u32 STR_NO_LIMIT = 0xFFFFFFFFu;

// Length, search and comparison.
u32 StrLen(const char16_t* str);
u32 StrLenA(const char* str);
u32 StrBytes(const char16_t* str);  // 2 x length + 2
u32 StrBytesA(const char* str);     // length + 1
// The first occurrence within count characters; a search for 0 finds the terminator.
char16_t* StrChr(const char16_t* str, char16_t ch, u32 count = STR_NO_LIMIT);
char* StrChrA(const char* str, char ch, u32 count = STR_NO_LIMIT);
// The last occurrence before the terminator, or null.
char16_t* StrChrRev(const char16_t* str, char16_t ch);
char* StrChrRevA(const char* str, char ch);
// The first occurrence of sub; an empty sub gives str itself.
char16_t* StrStr(const char16_t* str, const char16_t* sub);
char* StrStrA(const char* str, const char* sub);
char16_t* StrStrI(const char16_t* str, const char16_t* sub);
char* StrStrIA(const char* str, const char* sub);
// -1, 0 or 1 over at most count characters, stopping after a terminator common to both.
int StrCmp(const char16_t* a, const char16_t* b, u32 count = STR_NO_LIMIT);
int StrCmpA(const char* a, const char* b, u32 count = STR_NO_LIMIT);
int StrCmpI(const char16_t* a, const char16_t* b, u32 count = STR_NO_LIMIT);
int StrCmpIA(const char* a, const char* b, u32 count = STR_NO_LIMIT);
u32 StrHash(const char16_t* str, u32 count = STR_NO_LIMIT);
u32 StrHashA(const char* str, u32 count = STR_NO_LIMIT);
u32 StrHashI(const char16_t* str, u32 count = STR_NO_LIMIT);  // 'a'-'z' hashed as 'A'-'Z'

// Copying and editing into a buffer of `chars` characters: always terminated when chars > 0,
// nothing written when chars = 0.
void StrCopy(char16_t* dest, const char16_t* source, u32 chars);
void StrCopyA(char* dest, const char* source, u32 chars);
u32 StrCopyCount(char16_t* dest, const char16_t* source, u32 chars);  // characters copied
// Appends source to dest's text. When no terminator lies within the first chars - 1
// characters, dest is cut to chars - 1 characters and nothing is appended.
void StrCat(char16_t* dest, const char16_t* source, u32 chars);
void StrCatA(char* dest, const char* source, u32 chars);
void StrLower(char16_t* str, u32 chars = STR_NO_LIMIT);
void StrCopyLower(char16_t* dest, const char16_t* source, u32 chars);
// A copy in a new block (freed with MemFree); null for null.
char16_t* StrDup(const char16_t* str);
char* StrDupA(const char* str);

// Characters.
char16_t CharToLower(char16_t ch);  // A-Z and the Latin-1 letters 0xC0-0xD6, 0xD9-0xDD
char16_t CharToUpper(char16_t ch);  // a-z only
char16_t CharHexDigit(u32 value);   // "0123456789ABCDEF"[value & 15]
int CharHexValue(u32 ch);           // 0-15 for 0-9, a-f and A-F; -1 for any other character

// Formatting: the characters written without the terminator. Output that does not fit is cut
// to chars - 1 characters (which is then the result); chars = 0 writes nothing and gives 0.
int StrPrintf(char16_t* buffer, u32 chars, const char16_t* format, ...);
int StrVPrintf(char16_t* buffer, u32 chars, const char16_t* format, va_list args);
int StrPrintfA(char* buffer, u32 chars, const char* format, ...);
int StrVPrintfA(char* buffer, u32 chars, const char* format, va_list args);
// Appends formatted text to a growable array whose count includes the terminator (a
// terminator at the end is replaced by the new text).
void StrArrayPrintf(TArray<char16_t>* dest, const char16_t* format, ...);
void StrArrayVPrintf(TArray<char16_t>* dest, const char16_t* format, va_list args);
void StrArrayPrintfA(TArray<char>* dest, const char* format, ...);
void StrArrayVPrintfA(TArray<char>* dest, const char* format, va_list args);

// Number parsing in the C manner, without locale: white space skipped, optional sign; base 0
// takes "0x" as hexadecimal and a leading 0 as octal, else decimal; base 16 accepts "0x".
// *end (when given) receives the first character not taken, or text when no digits were.
// A signed value out of range gives the type's limit, an unsigned one all ones; a minus sign
// negates an unsigned result. Bases other than 0 and 2 to 36 take nothing.
i32 StrToInt(const char16_t* text, const char16_t** end, u32 base);
i32 StrToIntA(const char* text, const char** end, u32 base);
u32 StrToUnsigned(const char16_t* text, const char16_t** end, u32 base);
u32 StrToUnsignedA(const char* text, const char** end, u32 base);
// A decimal floating-point number (digits, optional point and fraction, optional exponent).
float StrToFloat(const char16_t* text, const char16_t** end);

// Tokens. Separators are skipped; a double quote that is in the separator set opens a quoted
// token that only a double quote ends. Characters beyond chars - 1 are consumed but not
// stored. True when a token (possibly empty and quoted) was taken, false at the end.
bool StrTokenNext(const char16_t** text, char16_t* dest, u32 chars, const char16_t* separators);
// The same into a growable array that must be empty: the token's characters and a terminator.
bool StrTokenize(const char16_t** text, TArray<char16_t>* dest, const char16_t* separators);
// StrTokenize into an array that is emptied first.
bool StrTokenizeWrap(const char16_t** text, TArray<char16_t>* dest, const char16_t* separators);

// The terminated string at *cursor within [*cursor, end): given, and the cursor moved past its
// terminator; null (cursor unchanged) when no terminator lies before end.
const char16_t* StrListNext(const u8** cursor, const u8* end);
const char* StrListNextA(const u8** cursor, const u8* end);

// UTF-8, per unit. Each UTF-16 unit is encoded on its own (one to three bytes), so a surrogate
// pair becomes two three-byte sequences: stored texts and peers rely on this form. Whole
// characters with surrogate pairs joined go through the codec in Utf.h (OsStrToNarrow and the
// formatter's %S use it). StrToUtf8 stops before
// a character that would leave no room for the terminator and gives the bytes written without
// it; StrUtf8Bytes gives the bytes needed for at most count characters plus the terminator.
u32 StrToUtf8(char* dest, const char16_t* source, u32 bytes);
u32 StrUtf8Bytes(const char16_t* source, u32 count = STR_NO_LIMIT);
// Decodes one- to three-byte sequences into single units; other bytes (stray continuations,
// four-byte sequences) are skipped, as is a sequence cut short by the terminator.
u32 StrFromUtf8(char16_t* dest, const char* source, u32 chars);
