// The writer of the language string files: our own wording for English, Korean, French,
// German, Italian and Spanish, each record in its smaller form (plain or packed), the secure
// ids enciphered with their keys. The same input always gives the same bytes.
#pragma once

#include "Base/Rtl/Array.h"
#include "Base/Rtl/File.h"
#include "Base/Rtl/Types.h"

// The text of an id in a language, or null for none.
using CbTextProc = const char16_t* (*)(void* context, u32 language, u32 textId);

// Our wording (languages 0 to 5; null elsewhere and for ids without text).
const char16_t* CbStringFileText(void* context, u32 language, u32 textId);

// Appends one record of the text (count characters; null or empty: the 6-byte empty
// record); with a key other than 0 the data are enciphered.
void CbStringRecordBuild(const char16_t* text, u32 count, u64 key, TArray<u8>* out);
// The packed data form of a text: false when packing does not apply or is not smaller.
bool CbStringRecordPack(const char16_t* text, u32 count, u16* base, u8* bits, TArray<u8>* data);

// A whole file: the records of text ids file * strings to (file + 1) * strings - 1. Secure
// ids are enciphered with their sandbox keys.
void CbStringFileBuild(u32 language, u32 file, u32 strings, CbTextProc proc, void* context, TArray<u8>* out);

// Writes file `file` of the language into the archive (default texts when proc is null);
// false when the language has no such file.
bool CbStringFileWrite(HArchive archive, u32 language, u32 file, CbTextProc proc = nullptr, void* context = nullptr);
// Every file of every language of the table.
void CbStringFilesWriteAll(HArchive archive);
