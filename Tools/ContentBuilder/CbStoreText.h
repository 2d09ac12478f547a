// Our wording of the store window's texts: its buttons, boxes, headings and prices, and the
// names and descriptions of the store's products. English only: the store's other languages
// show the empty text until they are worded.
#pragma once

#include "Base/Rtl/Types.h"

// The text of an id in a language; null for another language or id.
const char16_t* CbStoreTextWord(u32 language, u32 textId);
