// Our wording of the party windows' texts: the party window's titles, the roster's group headers
// and member lines, the invitation row's count, the hero add list's prompt and the minion
// dialog's title and groups. English only: the other languages show the empty text until they
// are worded.
#pragma once

#include "Base/Rtl/Types.h"

// The text of an id in a language; null for another language or id.
const char16_t* CbPartyTextWord(u32 language, u32 textId);
