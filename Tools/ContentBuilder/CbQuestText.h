// Our English wording of the quest log's texts, which the string files carry.
#pragma once

#include "Base/Rtl/Types.h"

// The text of an id in language 0 (English); null for another language or id.
const char16_t* CbQuestTextWord(u32 language, u32 textId);
