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

// The run of (race, sex, profession) in `colors` (per sex `perSex` colours): its first colour,
// and its length through *count.
const u32* ConstColorChoiceGet(const ConstColorRun (*info)[COLOR_CHOICE_PROFESSIONS], const u32* colors, u32 perSex,
                               u32 race, u32 sex, u32 profession, u32* count);
u32 ConstColorChoiceGetFlag(const u32* flags, u32 count, u32 index);
