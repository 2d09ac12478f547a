// Our English wording of the vendor window's texts (the service tabs, the goods pages' labels,
// help and buttons, the confirmation and the refused transactions), which the string files carry.
#pragma once

#include "Base/Rtl/Types.h"

// The text of an id in language 0 (English); null for another language or id.
const char16_t* CbVendorTextWord(u32 language, u32 textId);
