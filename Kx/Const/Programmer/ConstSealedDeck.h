// Sealed decks: the skills that a 32-bit seed grants each profession, drawn from fixed lists
// with the Park-Miller generator, so that every party that knows the seed lists the same deck.
#pragma once

#include "Base/Rtl/Array.h"
#include "Base/Rtl/Types.h"
#include "Kx/Const/Programmer/ConstChar.h"

constexpr u32 SEALED_DECK_PROFESSIONS = 10;       // 1 to 10
constexpr u32 SEALED_DECK_ALL = 11;               // the profession value that generates all ten
constexpr u32 SEALED_DECK_STANDARD_SIZE = 20;
constexpr u32 SEALED_DECK_SUB_SEEDS = 20;

// The shape of a profession's deck: list sizes and the size-20 card counts.
struct ConstSealedDeckShape {
    u32 fixed[2];  // SKILL_NONE (3433) where there is none
    u32 mainSize;
    u32 guaranteedB;  // 0: none
    u32 guaranteedC;
    u32 secondarySize;
    u32 mainCards;
    u32 secondaryCards;
};

// By profession 1..10 (entry 0 unused).
inline constexpr ConstSealedDeckShape SEALED_DECK_SHAPES[SEALED_DECK_PROFESSIONS + 1] = {
    {{3433, 3433}, 0, 0, 0, 0, 0, 0},
    {{1, 3433}, 102, 0, 0, 36, 17, 3},
    {{446, 3068}, 102, 0, 0, 35, 19, 4},
    {{3433, 3433}, 104, 0, 0, 35, 16, 4},
    {{115, 3433}, 100, 5, 0, 34, 20, 5},
    {{40, 3433}, 101, 0, 0, 32, 20, 5},
    {{180, 3433}, 107, 0, 0, 35, 20, 5},
    {{814, 3433}, 69, 9, 5, 24, 17, 3},
    {{3433, 3433}, 65, 19, 0, 25, 16, 4},
    {{1584, 3433}, 68, 0, 0, 15, 17, 3},
    {{1506, 3433}, 67, 0, 0, 15, 17, 3},
};
// The order of generation; the profession at position i takes sub-seeds i + 1 (main) and
// i + 11 (secondary).
inline constexpr u32 SEALED_DECK_ORDER[SEALED_DECK_PROFESSIONS] = {7, 5, 4, 6, 3, 1, 2, 10, 8, 9};
// The skills common to every deck.
inline constexpr u32 SEALED_DECK_COMMON[2] = {0, 2};

// The drawn lists of a profession (the content data).
struct ConstSealedDeckLists {
    const u32* main;
    const u32* guaranteedB;
    const u32* guaranteedC;
    const u32* secondary;
};
const ConstSealedDeckLists* ConstSealedDeckGetLists(u32 profession);

// Appends the deck of `seed` (nothing for seed 0 or a profession above 11).
void ConstSealedDeckGenerate(TArray<u32>* skills, u32 seed, u32 deckSize, u32 profession, bool mainOnly);
// True when the size-20 deck of the seed holds the skill in that part (every skill for seed 0).
bool ConstSealedDeckHasSkill(u32 skill, u32 seed, u32 profession, bool secondary);
