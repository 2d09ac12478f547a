// Profiles: the program's INI-style text files of named sections of keys, each key holding a
// list of text values. A profile is built in memory from one or more files, read through
// typed getters, changed through setters, and written back as one UTF-16 file.
//
// Text format (UTF-16 little-endian, starting with the byte-order mark):
//   [Section]            a section header; keys before any header belong to section ""
//   key = a, b ,"c, d"   a key and its value list, separated by ','
//   ; comment            from a ';' that follows a blank (or starts the text) to the line's end
// Outside double quotes, blanks around a value are dropped; a double quote switches quoting
// on and off and is not stored; inside quotes every character is kept except CR, and a
// doubled quote stands for one quote character. Section and key names compare without regard
// to ASCII case.
#pragma once

#include "Base/Rtl/Array.h"
#include "Base/Rtl/Handle.h"
#include "Base/Rtl/Types.h"

DECLARE_HANDLE(HProfile);
DECLARE_HANDLE(HProfSectionEnum);
DECLARE_HANDLE(HProfKeyEnum);

// An empty profile. Close it (and every enumerator) with HandleClose.
HProfile ProfileOpen();
// Reads a file ('\' or '/' separators, or the archive path of a file number in the default
// archive) and queues it for parsing; false when it cannot be opened for reading.
bool ProfileAddFile(HProfile profile, const char16_t* path);
// Queues a file's content already in memory.
void ProfileAddMemory(HProfile profile, const void* data, u32 bytes);

// Value number index of [section] key, or the default when the section, key or value is
// missing, null or empty. The text belongs to the profile.
const char16_t* ProfileGetString(HProfile profile, const char16_t* section, const char16_t* key,
                                 const char16_t* defaultValue, u32 index);
// Numbers: base from the prefix ("0x" hexadecimal, leading 0 octal, else decimal); a value that
// does not start with a number gives the default. Both cases of bad text are logged.
u32 ProfileGetUnsigned(HProfile profile, const char16_t* section, const char16_t* key, u32 defaultValue,
                       u32 index);
i32 ProfileGetInt(HProfile profile, const char16_t* section, const char16_t* key, i32 defaultValue,
                  u32 index);
float ProfileGetFloat(HProfile profile, const char16_t* section, const char16_t* key, float defaultValue,
                      u32 index);

// Sets value number index, creating the section and key as needed; values missing before
// index stay null.
void ProfileSetString(HProfile profile, const char16_t* section, const char16_t* key, const char16_t* value,
                      u32 index);
void ProfileSetUnsigned(HProfile profile, const char16_t* section, const char16_t* key, u32 value, u32 index);

// Writes the whole profile; values that would not read back as they are get quoted.
// The path may be the archive path of a file number. False when the file cannot be opened for
// writing.
bool ProfileSave(HProfile profile, const char16_t* path);
// The text ProfileSave writes (without the byte-order mark), for callers that store it elsewhere.
void ProfileFormat(HProfile profile, TArray<char16_t>* text);

// Names in creation order; an unknown section gives an empty enumeration. Next gives null at
// the end.
HProfSectionEnum ProfileSectionEnumOpen(HProfile profile);
const char16_t* ProfileSectionEnumNext(HProfSectionEnum enumerator);
HProfKeyEnum ProfileKeyEnumOpen(HProfile profile, const char16_t* section);
const char16_t* ProfileKeyEnumNext(HProfKeyEnum enumerator);
