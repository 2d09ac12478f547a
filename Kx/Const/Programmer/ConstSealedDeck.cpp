/*
 * Rebuilds a sealed deck from its seed, either as a list of skills or as a yes or no for one
 * skill. The seed is expanded into twenty sub-seeds, and a profession's place in SEALED_DECK_ORDER
 * picks one for its main draw and one for its secondary draw. Listing and lookup run the same draw
 * routine, which keeps them in agreement. The cards depend on the exact sequence of generator
 * calls and on the order of the pool, so changing either changes the deck of existing seeds.
 */
#include "Kx/Const/Programmer/ConstSealedDeck.h"

#include <algorithm>
#include <iterator>

#include "Base/Rtl/Assert.h"
#include "Base/Services/Random.h"
#include "Kx/Const/ConstSkill.h"

namespace {

#include "Kx/Const/Programmer/ConstSealedDeckData.inc"

// a is the open list; b and c each guarantee one card and are null with count 0 where a profession
// has none.
struct Draw {
    const u32* a;
    u32 aCount;
    const u32* b;
    u32 bCount;
    const u32* c;
    u32 cCount;
};

bool Holds(const u32* list, u32 count, u32 skill) {
    return list && std::find(list, list + count, skill) != list + count;
}

// Draws `cards` cards. With `out`, the drawn skills are appended; else the draw stops at the
// first card that is `want` and answers whether it came.
bool RunDraw(const Draw& d, u32 subSeed, i32 cards, TArray<u32>* out, u32 want) {
    // A draw can only yield members of its lists, so a lookup for any other skill ends before the
    // generator runs.
    if (!out && !Holds(d.a, d.aCount, want) && !Holds(d.b, d.bCount, want) && !Holds(d.c, d.cCount, want))
        return false;
    CParkMiller gen;
    RandomParkMillerSeed(&gen, subSeed);
    TArray<u32> pool;
    pool.Reserve(d.aCount + d.bCount + d.cCount);
    auto take = [&](u32 skill) {
        // When collecting, this answers false, so the draw runs to its end; only a lookup can stop
        // early.
        if (out)
            out->Add(skill);
        return !out && skill == want;
    };
    // b goes before c and both before the pool, since each takes one number from the generator.
    for (const auto& [list, count] : {std::pair{d.b, d.bCount}, std::pair{d.c, d.cCount}}) {
        if (!count)
            continue;
        const u32 k = RandomParkMillerNext(&gen) % count;
        // A guaranteed card uses up one of the cards, but is drawn even when none are left.
        --cards;
        if (take(list[k]))
            return true;
        // The cards not picked join the pool ahead of the main list, so they can still be drawn,
        // while the picked one is not added again.
        for (u32 i = 0; i < count; ++i)
            if (i != k)
                pool.Add(list[i]);
    }
    pool.Add(d.a, d.aCount);
    // An emptied pool ends the draw early with fewer cards. The count is signed because deducting
    // fixed skills may take it below zero.
    while (cards > 0 && pool.Count()) {
        const u32 k = RandomParkMillerNext(&gen) % pool.Count();
        const u32 skill = pool[k];
        // Filling the gap with the last entry instead would make later indexes pick other skills.
        pool.Remove(k);  // the later entries move down one place
        --cards;
        if (take(skill))
            return true;
    }
    return false;
}

void SubSeeds(u32 seed, u32 (&r)[SEALED_DECK_SUB_SEEDS]) {
    CParkMiller gen;
    RandomParkMillerSeed(&gen, seed);
    for (u32& v : r)
        v = RandomParkMillerNext(&gen);
}

// Profession 4 stands at index 2 of the order, so it uses r[2] for the main draw and r[12] for the
// secondary.
u32 OrderPosition(u32 profession) {
    for (u32 i = 0; i < SEALED_DECK_PROFESSIONS; ++i)
        if (SEALED_DECK_ORDER[i] == profession)
            return i;
    return 0;
}

u32 FixedCount(const ConstSealedDeckShape& shape) {
    return (shape.fixed[0] != SKILL_NONE) + (shape.fixed[1] != SKILL_NONE);
}

Draw MainDraw(u32 profession) {
    const ConstSealedDeckShape& shape = SEALED_DECK_SHAPES[profession];
    const ConstSealedDeckLists& l = s_lists[profession];
    return {l.main, shape.mainSize, l.guaranteedB, shape.guaranteedB, l.guaranteedC, shape.guaranteedC};
}

Draw SecondaryDraw(u32 profession) {
    return {s_lists[profession].secondary, SEALED_DECK_SHAPES[profession].secondarySize, nullptr, 0, nullptr, 0};
}

void GenerateOne(TArray<u32>* skills, const u32 (&r)[SEALED_DECK_SUB_SEEDS], u32 deckSize, u32 profession,
                 bool mainOnly) {
    const ConstSealedDeckShape& shape = SEALED_DECK_SHAPES[profession];
    // Other sizes give a quarter, rounded down, to the secondary part: size 30 splits into 23 and
    // 7. The standard size takes its counts from the shape, and they need not add up to 20:
    // profession 2 has 19 and 4.
    u32 mainCards = deckSize - deckSize / 4;
    u32 secondaryCards = deckSize / 4;
    if (deckSize == SEALED_DECK_STANDARD_SIZE) {
        mainCards = shape.mainCards;
        secondaryCards = shape.secondaryCards;
    }
    for (u32 skill : shape.fixed)
        if (skill != SKILL_NONE)
            skills->Add(skill);
    const u32 at = OrderPosition(profession);
    // Fixed skills count towards the main cards: profession 2 has two, so 17 of its 19 are drawn.
    RunDraw(MainDraw(profession), r[at], (i32)mainCards - (i32)FixedCount(shape), skills, 0);
    // The secondary draw has its own sub-seed, so leaving it out does not alter the main cards.
    if (!mainOnly)
        RunDraw(SecondaryDraw(profession), r[at + SEALED_DECK_PROFESSIONS], (i32)secondaryCards, skills, 0);
}

}  // namespace

const ConstSealedDeckLists* ConstSealedDeckGetLists(u32 profession) {
    ASSERTMSG(profession && profession <= SEALED_DECK_PROFESSIONS, "profession < CHAR_PROFESSIONS");
    return &s_lists[profession];
}

void ConstSealedDeckGenerate(TArray<u32>* skills, u32 seed, u32 deckSize, u32 profession, bool mainOnly) {
    if (!seed || profession > SEALED_DECK_ALL)
        return;
    u32 r[SEALED_DECK_SUB_SEEDS];
    SubSeeds(seed, r);
    // One profession alone gets the same cards as in the full run, but without the common skills.
    if (profession >= 1 && profession <= SEALED_DECK_PROFESSIONS) {
        GenerateOne(skills, r, deckSize, profession, mainOnly);
        return;
    }
    if (profession == SEALED_DECK_ALL)
        for (u32 p : SEALED_DECK_ORDER)
            GenerateOne(skills, r, deckSize, p, mainOnly);
    // Reached for SEALED_DECK_ALL and also for profession 0, which gets the common skills alone.
    skills->Add(SEALED_DECK_COMMON, (u32)std::size(SEALED_DECK_COMMON));
}

// Uses the card counts of the standard size, so the answer does not describe decks generated with
// another size.
bool ConstSealedDeckHasSkill(u32 skill, u32 seed, u32 profession, bool secondary) {
    ASSERTMSG(profession < CHAR_PROFESSIONS, "profession < CHAR_PROFESSIONS");
    if (!seed)
        return true;
    if (!profession)
        return std::find(std::begin(SEALED_DECK_COMMON), std::end(SEALED_DECK_COMMON), skill) !=
               std::end(SEALED_DECK_COMMON);
    u32 r[SEALED_DECK_SUB_SEEDS];
    SubSeeds(seed, r);
    const u32 at = OrderPosition(profession);
    const ConstSealedDeckShape& shape = SEALED_DECK_SHAPES[profession];
    if (secondary)
        return RunDraw(SecondaryDraw(profession), r[at + SEALED_DECK_PROFESSIONS], (i32)shape.secondaryCards,
                       nullptr, skill);
    if (RunDraw(MainDraw(profession), r[at], (i32)shape.mainCards - (i32)FixedCount(shape), nullptr, skill))
        return true;
    // Fixed skills are not part of the draw and are checked apart. SKILL_NONE marks an empty fixed
    // slot and must not match as a skill.
    return skill != SKILL_NONE && (shape.fixed[0] == skill || shape.fixed[1] == skill);
}
