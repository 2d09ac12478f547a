/*
 * Hands out records of the effect tables by index, after a range check. The pointers lead into
 * static constant data, so they stay valid for the whole run and are not to be freed.
 */
#include "Kx/Const/ConstEffect.h"

#include <iterator>

#include "Base/Rtl/Assert.h"

namespace {

#include "Kx/Const/ConstEffectData.inc"

// Ties the included tables to the counts in the header, so adding a record without raising its
// count stops the build.
static_assert(std::size(s_effect) == CONST_EFFECTS);
static_assert(std::size(s_aura) == CONST_AURAS);
static_assert(std::size(s_glow) == CONST_GLOWS);
static_assert(std::size(s_npcBang) == CONST_NPC_BANGS);
static_assert(std::size(s_streakPair) == STREAK_PAIRS);

// Fields follow ConstStreakClass: segments, life, texture, hue scale, alpha. Class 0 is all zeros,
// with no segments and no life. Hue scales must fit an i8 (-128 to 127) and alpha a u8, or the
// braces fail to compile.
constexpr ConstStreakClass s_streakClass[STREAK_CLASSES] = {
    {0, 0.0f, 0, {0, 0, 0}, 0},
    {128, 0.1f, 0, {0, -100, 100}, 32},
    {128, 0.1f, 0, {0, -100, 100}, 64},
    {128, 0.3f, 0, {19, 0, -10}, 128},
    {128, 0.3f, 0, {6, 50, 10}, 128},
    {128, 0.2f, 9192, {35, 10, 30}, 192},
    {128, 0.2f, 9192, {0, 0, 0}, 192},
    {128, 0.2f, 85014, {91, 4, -7}, 192},
    {128, 0.2f, 85014, {39, 98, 0}, 192},
    {128, 1.5f, 9192, {-120, -120, -120}, 200},
    {128, 0.5f, 0, {46, 20, 125}, 100},
    {128, 1.0f, 9192, {-2, 120, 120}, 128},
};

}  // namespace

const ConstEffect* ConstEffectGet(u32 index) {
    // CONST_EFFECT_NONE equals the table's size and so fails this check; callers holding an effect
    // index from another table must test for it first.
    ASSERTMSG(index < std::size(s_effect), "index < arrsize(s_effect)");
    return &s_effect[index];
}

const ConstAura* ConstAuraGet(u32 index) {
    ASSERTMSG(index < std::size(s_aura), "index < arrsize(s_aura)");
    return &s_aura[index];
}

const ConstGlow* ConstGlowGet(u32 index) {
    ASSERTMSG(index < std::size(s_glow), "index < arrsize(s_glow)");
    return &s_glow[index];
}

const ConstNpcBang* ConstNpcBangGet(u32 index) {
    ASSERTMSG(index < std::size(s_npcBang), "index < arrsize(s_npcBang)");
    return &s_npcBang[index];
}

const ConstStreakClass* ConstStreakGet(u32 index) {
    ASSERTMSG(index < std::size(s_streakClass), "index < arrsize(s_streakClass)");
    return &s_streakClass[index];
}

const ConstStreakPair* ConstStreakGetPair(u32 index) {
    // The table has a count like every other; callers check against STREAK_PAIRS.
    ASSERTMSG(index < std::size(s_streakPair), "index < arrsize(s_streakPair)");
    return &s_streakPair[index];
}
