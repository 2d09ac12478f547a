// The skin colours offered at character creation, by race, sex and profession.
#pragma once

#include "Base/Rtl/Types.h"
#include "Kx/Const/ConstColorChoice.h"

constexpr u32 COLOR_SKIN_COLORS = 202;  // per sex
constexpr u32 COLOR_SKIN_FLAGS = 161;

// The packed colours of the choice, *count of them (0: none).
const u32* ConstColorSkinGet(u32 race, u32 sex, u32 profession, u32* count);
u32 ConstColorSkinGetFlags(u32 index);
