// Our English wording of the feat board's texts: its tabs and column headings, the rank and the
// tooltip's summary, and the feat table's descriptions.
#pragma once

#include "Base/Rtl/Types.h"

// The text of an id in language 0 (English); null for another language or id.
const char16_t* CbFeatTextWord(u32 language, u32 textId);
