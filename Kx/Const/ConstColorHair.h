// The hair colours offered at character creation, by race, sex and profession.
#pragma once

#include "Base/Rtl/Types.h"
#include "Kx/Const/ConstColorChoice.h"

constexpr u32 COLOR_HAIR_COLORS = 304;  // per sex
constexpr u32 COLOR_HAIR_FLAGS = 243;

// The packed colours of the choice, *count of them (0: none).
const u32* ConstColorHairGet(u32 race, u32 sex, u32 profession, u32* count);
u32 ConstColorHairGetFlags(u32 index);
