// Text conversion between the program's UTF-16 text and the system's narrow text (UTF-8),
// and the process's command line as one wide text.
#pragma once

#include "Base/Rtl/Types.h"

// Converts the whole terminated narrow (UTF-8) source into dest, which holds destChars
// UTF-16 units. Gives the units written without the terminator. When the text does not fit,
// dest holds as many whole characters as fit before a terminator in its last unit; with
// destChars 0 nothing is written and the result is 0. Malformed UTF-8 becomes U+FFFD.
// A null source converts as an empty text.
u32 OsStrToWide(char16_t* dest, const char* source, u32 destChars);

// The same in the other direction; destBytes is the capacity in bytes. A character is never
// split: a truncated result ends on a whole UTF-8 sequence. Lone surrogates become U+FFFD.
u32 OsStrToNarrow(char* dest, const char16_t* source, u32 destBytes);

// The number of UTF-16 units (resp. bytes) that OsStrToWide (resp. OsStrToNarrow) needs for
// the whole source, without the terminator.
u32 OsStrWideLength(const char* source);
u32 OsStrNarrowLength(const char16_t* source);

// Decodes the UTF-8 character at *text and moves past it; malformed input (a bad lead or
// continuation byte, an overlong form, a surrogate, a value above U+10FFFF) gives U+FFFD and
// skips one byte. Allocates nothing: usable from a signal handler.
u32 OsStrNextCodePoint(const char** text);

// The program's command line, captured at static initialisation from /proc/self/cmdline:
// the arguments joined by single blanks, each one that is empty or holds a blank, a tab or
// a line break wrapped in double quotes (so the command-line parser splits it back). The line
// form cannot hold an argument with a double quote in it (the word splitter has no escape):
// callers that must see every argument as given use OsGetArg.
const char16_t* OsGetCommandLine();

// The same arguments one by one, as given (index 0 is the program), in UTF-16; bytes that are
// no UTF-8 become U+FFFD. The texts live as long as the process.
u32 OsGetArgCount();
const char16_t* OsGetArg(u32 index);
