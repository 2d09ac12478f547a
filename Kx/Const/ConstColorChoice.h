// The shape shared by the hair and skin colour choices: per race and profession a run into a
// list of packed colours, one list per sex.
#pragma once

#include "Base/Rtl/Types.h"

constexpr u32 COLOR_CHOICE_RACES = 4;
constexpr u32 COLOR_CHOICE_PROFESSIONS = 11;
constexpr u32 COLOR_CHOICE_SEXES = 2;

struct ConstColorRun {
    u16 first;
    u16 count;  // 0: no choices
};
