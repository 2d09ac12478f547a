// Item dye colours: the packed colour of an item (new form: up to four dye colour ids in
// nibbles; old form: five bit fields) turned into a colour adjustment, and the dye mix.
#pragma once

#include "Base/Rtl/Types.h"
#include "Kx/Const/Programmer/ConstColor.h"

constexpr u32 ITEM_COLOR_IDENTITY = 0;                // the undyed item, new form
constexpr u32 ITEM_COLOR_OLD_IDENTITY = 57400;        // the undyed item, old form
constexpr u32 ITEM_COLOR_FLAG_NEW_FORM = 0x20000000;  // in the item's flags word
constexpr u32 ITEM_DYE_IDS = 8;
constexpr u32 ITEM_DYE_NONE = 0;
constexpr u32 ITEM_COLOR_MIX_MAX = 4;

bool ConstItemColorIsDefault(u32 packed, u32 flags);
void ConstItemColorUnpack(u32 packed, u32 flags, u32 material, ColorAdjust* result);
// packed != ITEM_COLOR_IDENTITY. A value without a usable colour id gives the neutral
// adjustment.
void ConstItemColorMix(u32 packed, u32 material, ColorAdjust* result);
u32 ConstItemColorGetDyeId(u32 index);
