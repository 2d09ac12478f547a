// Our wording of the store window's texts: its buttons, boxes, headings and prices, and the
// names and descriptions of the store's products, in each of the six languages.
#pragma once

#include "Base/Rtl/Types.h"

// The text of an id in a language; null for another language or id.
const char16_t* CbStoreTextWord(u32 language, u32 textId);
