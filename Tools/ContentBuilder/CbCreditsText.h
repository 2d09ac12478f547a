// Our English wording of the credits table's texts: section headings, subheadings, blocks of
// names and two-column blocks of roles facing names, the lines of a block joined by ";".
#pragma once

#include "Base/Rtl/Types.h"

// The text of an id in language 0 (English); null for another language or for an id that no
// credits record names.
const char16_t* CbCreditsTextWord(u32 language, u32 textId);
