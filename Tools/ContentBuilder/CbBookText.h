// Our English wording of the book window's texts: the page buttons and notes, the contents'
// heading and the cipher's, and the captions of the books that carry one.
#pragma once

#include "Base/Rtl/Types.h"

// The text of an id in language 0 (English); null for another language or id.
const char16_t* CbBookTextWord(u32 language, u32 textId);
