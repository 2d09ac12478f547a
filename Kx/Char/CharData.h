// Character arithmetic shared by the character modules: appearance words, attribute points,
// the experience bounds of a level and the price table.
#pragma once

#include "Base/Rtl/Types.h"
#include "Kx/Const/Programmer/ConstChar.h"

constexpr u32 CHAR_ATTRIB_LEVELS = 13;

// The value's bits of appearance field `slot` (< 8) in place; and the field read back.
u32 CharDataAppearancePack(u32 slot, u32 value);
u32 CharDataAppearanceUnpack(u32 slot, u32 word);
// Attribute points of a level (<= 12) and of the next one.
u32 CharDataAttribPointsGet(u32 level);
u32 CharDataAttribPointsNext(u32 level);
// Experience needed for `levels` earned levels.
u64 CharDataExperienceGetRequirement(u32 levels);
// The bounds [start, term) of the level the experience lies in. Experience comes from the
// server and reaches the top of the range: the bounds are 64-bit.
void CharDataExperienceGetLevel(u32 experience, u64* start, u64* term);
// The price table's entry; an index past its end gives the last.
u32 CharDataPriceByIndex(u32 index);
