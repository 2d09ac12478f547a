// Effect tables: effect models, auras, glows, NPC markers, and the streak classes with their
// pairs.
#pragma once

#include "Base/Rtl/Types.h"

constexpr u32 CONST_EFFECTS = 2077;
constexpr u32 CONST_EFFECT_NONE = CONST_EFFECTS;  // "no effect" in other tables
constexpr u32 CONST_EFFECT_WORD = 0x64000000;    // the last word of every effect record
constexpr u32 CONST_AURAS = 44;
constexpr u32 CONST_GLOWS = 11;
constexpr u32 CONST_NPC_BANGS = 8;
constexpr u32 STREAK_CLASSES = 12;
constexpr u32 STREAK_PAIRS = 16;

struct ConstEffect {
    u32 index;
    u32 file;
    u32 alternative;  // 0: none
    u32 word;
};
struct ConstAura {
    u32 index;
    u32 file;
    u32 value;
};
struct ConstGlow {
    u32 index;
    u32 rgb;
};
struct ConstNpcBang {
    u32 index;
    u32 ids[3];
};
struct ConstStreakClass {
    u32 segments;
    float life;  // seconds
    u32 texture;  // content file id, 0: none
    i8 hueScale[3];
    u8 alpha;
};
struct ConstStreakPair {
    u32 a, b;
};

const ConstEffect* ConstEffectGet(u32 index);
const ConstAura* ConstAuraGet(u32 index);
const ConstGlow* ConstGlowGet(u32 index);
const ConstNpcBang* ConstNpcBangGet(u32 index);
const ConstStreakClass* ConstStreakGet(u32 index);
const ConstStreakPair* ConstStreakGetPair(u32 index);
