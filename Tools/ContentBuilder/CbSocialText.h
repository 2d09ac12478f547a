// Our English wording of the social windows' texts (the chat window and log, the friends list
// and the speech bubble), which the string files carry.
#pragma once

#include "Base/Rtl/Types.h"

// The text of an id in language 0 (English); null for another language or id.
const char16_t* CbSocialTextWord(u32 language, u32 textId);
