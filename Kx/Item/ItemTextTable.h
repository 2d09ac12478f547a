// The text ids of our choosing that the item-text composer uses: how each shown code word of
// ids 514 to 649 without a rule of its own reads (an optional clause and a stat line), and the
// 18 texts of code 606. The content builder words every id listed here.
#pragma once

#include "Base/Rtl/Types.h"

// Which number a stat line shows.
enum ItemStatNumber : u8 {
    ITEM_STAT_ARG2,            // the second argument
    ITEM_STAT_ARG1,            // the first argument
    ITEM_STAT_HUNDRED_LESS,    // 100 minus the first argument
    ITEM_STAT_ARG1_SIGNED10,   // the first argument as a 10-bit two's-complement value
    ITEM_STAT_VALUE_SIGNED18,  // the 18-bit value as an 18-bit two's-complement value
};

// Stat-line templates {10: label, 1: number}.
enum : u32 {
    ITEM_TEXT_STAT_MINUS = 2430,  // a negative signed number, as its magnitude
    ITEM_TEXT_STAT_PERCENT = 2431,
    ITEM_TEXT_STAT_PLUS = 2436,  // a non-negative signed number
    ITEM_TEXT_STAT_PLUS_PERCENT = 2437,
    ITEM_TEXT_STAT_VALUE = 2438,
    ITEM_TEXT_STAT_MINUS_PERCENT = 2439,
};

// The clause of a row that states the item's attribute requirement (code 633), when it has one.
constexpr u32 ITEM_TEXT_CLAUSE_REQUIREMENT = 1;

// Our labels and clauses of the stat lines.
namespace ItemText {

enum : u32 {
    L_HEALTH = 2373,
    L_ENERGY = 2376,
    L_HEALTH_REGEN = 2377,
    L_ENERGY_REGEN = 2381,
    L_ATTACK_SPEED = 2383,
    L_CAST_SPEED = 2384,
    L_RECHARGE = 2385,
    L_MOVE_SPEED = 2386,
    L_CRITICAL = 2387,
    L_DAMAGE_TAKEN = 2388,
    L_BLOCK = 2391,
    L_HEALING = 2392,
    L_CONDITION_TIME = 2397,
    L_HEX_TIME = 2398,
    L_KNOCK_DOWN = 2399,
    L_LIFE_STEAL = 2402,
    L_ENERGY_STEAL = 2403,
    L_EXPERIENCE = 2404,
    L_INTERRUPT = 2405,
    L_PENETRATION = 2406,
    L_GOLD_FOUND = 2407,
};

// Clauses.
enum : u32 {
    C_ATTACKING = 2478,
    C_HEALTH_HIGH = 2486,
    C_HEALTH_LOW = 2487,
    C_HEXED = 2488,
    C_ENCHANTED = 2491,
    C_STANCE = 2492,
    C_CASTING = 2493,
};

}  // namespace ItemText

struct ItemStatRow {
    u16 id;          // code id
    u32 clause;      // 0: none; ITEM_TEXT_CLAUSE_REQUIREMENT; else a clause text id
    u32 label;       // label text id
    u32 line;        // ITEM_TEXT_STAT_PLUS for signed numbers (MINUS when negative), else a template
    ItemStatNumber number;
};

// The row of a shown code id that has no rule of its own; null for any other id.
const ItemStatRow* ItemTextGetStatRow(u32 id);
// Every row, in code order.
const ItemStatRow* ItemTextGetStatRows(u32* count);

constexpr u32 ITEM_TEXT_606_ROWS = 18;
// The text of code 606's row (below ITEM_TEXT_606_ROWS).
u32 ItemTextGet606(u32 row);
