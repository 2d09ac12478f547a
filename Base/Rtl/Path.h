// Path composition. Paths are wide texts of at most 260 characters; '\' and '/' both
// separate, and composed paths use '\' (the file wrappers turn it into '/' for the system).
// Every operation writes into the caller's buffer of dstChars characters, truncating there,
// always terminated.
#pragma once

#include "Base/Rtl/Types.h"

constexpr u32 PATH_MAX_CHARS = 260;

// The directory, a '\' when it does not end in a separator, and the name without a leading
// separator. dst may be the same buffer as either input.
void PathCombine(char16_t* dst, const char16_t* dir, const char16_t* name, u32 dstChars);
// Drive and directory of the path, ending in '\' (empty for a bare file name).
void PathGetDirectory(char16_t* dst, const char16_t* path, u32 dstChars);
// The directory of the running program's file, ending in '\'.
void PathGetProgramDir(char16_t* dst, u32 dstChars);
void PathRemoveExtension(char16_t* dst, const char16_t* path, u32 dstChars);
// The extension may be given with or without its '.'.
void PathSetExtension(char16_t* dst, const char16_t* path, const char16_t* ext, u32 dstChars);
// The path unchanged when it has an extension, else with the given one.
void PathSetDefaultExtension(char16_t* dst, const char16_t* path, const char16_t* ext, u32 dstChars);
// File name and extension.
void PathGetFileName(char16_t* dst, const char16_t* path, u32 dstChars);

// One character of a path in the form the program compares paths in: ASCII letters in lower
// case and '\' as '/'. Two paths name the same file to the program when their folded forms
// are equal (the open-file table's key, the check that a path survives conversion).
inline char16_t PathFoldChar(char16_t c) {
    if (c >= 'A' && c <= 'Z')
        return (char16_t)(c + ('a' - 'A'));
    return c == '\\' ? (char16_t)'/' : c;
}
// Whether two terminated paths are equal once folded.
bool PathEqualFolded(const char16_t* a, const char16_t* b);
