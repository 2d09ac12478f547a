// Whole-file reads and writes of plain disk files for the text parsers (command-line response
// files, profiles), and the conversion of a file's bytes to UTF-16 text.
#pragma once

#include "Base/Rtl/Array.h"
#include "Base/Rtl/Types.h"

constexpr char16_t UNICODE_BOM = 0xFEFF;

// Reads the whole file into bytes (followed by two zero bytes that are not counted).
// Both '\' and '/' separate folders. False when the file cannot be opened or read.
bool TextFileRead(const char16_t* path, TArray<u8>* bytes);
// Replaces the file's whole content. False when it cannot be created or written.
bool TextFileWrite(const char16_t* path, const void* data, u32 bytes);

// The text of a file's bytes, terminated and always starting with UNICODE_BOM: UTF-16 with a
// little-endian mark as it stands, with a big-endian mark byte-swapped, anything else as UTF-8
// (the ANSI code page) behind a new mark.
void TextBytesToWide(const u8* data, u32 bytes, TArray<char16_t>* text);
