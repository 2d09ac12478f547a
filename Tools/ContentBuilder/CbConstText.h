// Our wording of the text ids that the constant tables' rules use: dates, month, day and unit
// names, clock texts, key and action names and the maps' names, in the string files' six
// languages.
#pragma once

#include "Base/Rtl/Types.h"

// The text in language 0 (English) to 5, or null for an id these rules do not use.
const char16_t* CbConstTextWord(u32 language, u32 textId);
