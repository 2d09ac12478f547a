// Our wording of the skill list's texts, in the string files' six languages: its group names (by
// cost, recharge, elite, profession, activation, and the groups with no attribute or of the core
// chapter), its option menus' items and tips, the chapters' names, a name for every skill,
// attribute and title of the generated tables, every skill's description and concise
// description, and the type labels of every kind of skill.
#pragma once

#include "Base/Rtl/Types.h"

// The text in language 0 (English) to 5, or null for an id these texts do not hold.
const char16_t* CbSkillTextWord(u32 language, u32 textId);
