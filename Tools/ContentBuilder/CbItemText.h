// Our wording of the text ids that the item-text composer uses: name forms, colours, labels,
// stat-line templates, clauses, header and footer lines, amounts, and the stat rows and code
// 606 texts of the client's own table. English only; the other languages have no item texts yet.
#pragma once

#include "Base/Rtl/Types.h"

// The text in language 0 (English), or null for another language or an id these texts do not
// use.
const char16_t* CbItemTextWord(u32 language, u32 textId);
