// Our wording of the status HUD's texts, in the string files' six languages: the experience
// bar's level and its hint button, the bundle button, the damage monitor's hit count, the
// mission status's party leader line and buttons, and the name label's profession lines (the
// professions' abbreviations and the level).
#pragma once

#include "Base/Rtl/Types.h"

// The text of an id in language 0 (English) to 5; null for another language or id.
const char16_t* CbHudTextWord(u32 language, u32 textId);
