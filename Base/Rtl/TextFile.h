// Whole-file reads and writes for the text parsers (command-line response files, profiles)
// through the file API, so that a path names a disk file or a file stored in the default
// archive, and the conversion of a file's bytes to UTF-16 text.
#pragma once

#include "Base/Rtl/Array.h"
#include "Base/Rtl/Types.h"

constexpr char16_t UNICODE_BOM = 0xFEFF;

// Reads the whole file into bytes (followed by two zero bytes that are not counted). False when
// the file cannot be opened for reading; the file API's result code goes to the optional out
// (FILE_ERROR_NOT_FOUND for a missing file or archive stream, FILE_ERROR_NO_SOURCE for an
// archive path without a default archive).
bool TextFileRead(const char16_t* path, TArray<u8>* bytes, u32* result = nullptr);
// Replaces the file's whole content; a disk file's write has landed when this returns. False
// when the file cannot be opened for writing, with the file API's result code in the out.
bool TextFileWrite(const char16_t* path, const void* data, u32 bytes, u32* result = nullptr);

// The text of a file's bytes, terminated and always starting with UNICODE_BOM: UTF-16 with a
// little-endian mark as it stands, with a big-endian mark byte-swapped, anything else as UTF-8
// (the ANSI code page) behind a new mark.
void TextBytesToWide(const u8* data, u32 bytes, TArray<char16_t>* text);
