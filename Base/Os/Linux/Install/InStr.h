// The installer's texts (given once at start) and the product identity derived from them.
#pragma once

#include "Base/Rtl/Types.h"

constexpr u32 IN_STRINGS = 15;

// Stores the fifteen texts (0 the product name ... 14 "Uninstall Successful") and the
// product's 16-byte identifier, and fixes the registry folder "Software\Halverd\<product>".
void InInitialize(const char* const texts[IN_STRINGS], const u8 guid[16]);
const char* InStrGet(u32 index);
const char16_t* InStrGetWide(u32 index, u32 chars, char16_t* buffer);
const char16_t* IInStrGetLocalizedGameName();
// Sets the text of each listed item of the dialog to the installer text of the same position
// (item 0 is the dialog's title).
class COsDialog;
void InStrSetDlgTexts(COsDialog* dialog, u32 count, const int* itemIds, const u32* textIndexes);
const char* InGetRegistryFolder();
const u8* InGetGuid();
// Tests: forget everything InInitialize stored.
void InResetForTest();
