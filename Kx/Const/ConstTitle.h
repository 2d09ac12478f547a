// Titles, heroes and feats.
#pragma once

#include "Base/Rtl/Types.h"

constexpr u32 TITLES = 48;
constexpr u32 HEROES = 38;
constexpr u32 FEATS = 13;

struct ConstTitle {
    u32 index;
    u32 text;
};
struct ConstHero {
    u32 index;
    u32 value;
    u32 file;
    u32 texts[3];
};
struct ConstFeat {
    u32 index;
    u32 value;
    u32 text;
    u32 points;
};

// An index must be below TITLES, HEROES or FEATS respectively. The pointers lead to constant
// static rows, which the caller must not free.
const ConstTitle* ConstTitleGet(u32 index);
const ConstHero* ConstHeroGet(u32 index);
const ConstFeat* ConstFeatGet(u32 index);
