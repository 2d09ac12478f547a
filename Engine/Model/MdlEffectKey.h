// A model's active effects: up to four ids (1..255) kept in descending order with free slots (0)
// last, read as one little-endian word, the effect key (ids 5 and 3 give 0x00000305).
#pragma once

#include "Base/Rtl/Types.h"

constexpr u32 MODEL_EFFECT_SLOTS = 4;

// Adds an id; false (nothing changed) when it is present, is 0, or four larger ids are.
bool ModelEffectListAdd(u8 ids[MODEL_EFFECT_SLOTS], u32 id);
// Removes an id; false when it is not present.
bool ModelEffectListRemove(u8 ids[MODEL_EFFECT_SLOTS], u32 id);
u32 ModelEffectKey(const u8 ids[MODEL_EFFECT_SLOTS]);
