// Our wording of the vendor window's texts (the service tabs, the goods pages' labels, help and
// buttons, the confirmation and the refused transactions) in the six languages of the string
// files.
#pragma once

#include "Base/Rtl/Types.h"

constexpr u32 CB_VENDOR_TEXT_LANGUAGES = 6;  // EN, KO, FR, DE, IT, ES

// The text of an id in a language; null for another language or id.
const char16_t* CbVendorTextWord(u32 language, u32 textId);
