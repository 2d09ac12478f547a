/*
 * Answers an English text lookup by id from a map that is built once, on the first lookup that
 * needs it. Two sources feed the map: a list of id and text pairs, and an array of texts whose ids
 * are computed from their row numbers. Callers get pointers to string literals, with marks such as
 * %str1% and the colour tags left in place for whoever composes the line. After it is built, the
 * map is only read.
 */
#include "Tools/ContentBuilder/CbItemText.h"

#include <map>

#include "Kx/Item/ItemTextTable.h"

namespace {

using namespace ItemText;

// One id and its text. The pointer refers to a string literal, so copying it into the map copies
// no characters and nothing has to be freed.
struct Word {
    u32 id;
    const char16_t* text;
};

// The composer's own ids. Colours are markup around their text; text 2 is the line break.
const Word s_fixed[] = {
    {2, u"\n"},
    // Names: {1: count, 10: base, 11: prefix, 12: suffix}; a dye colour suffix has no "of".
    {2352, u"%str2% %str1%"},
    {2353, u"%str2% %str1% of %str3%"},
    {2354, u"%str3% %str2% %str1%"},
    {2355, u"%str1% of %str2%"},
    {2356, u"%str2% %str1%"},
    {2357, u"%num1% %str1%"},
    {2358, u"%num1% %str2% %str1%"},
    {2359, u"%num1% %str2% %str1% of %str3%"},
    {2360, u"%num1% %str3% %str2% %str1%"},
    {2361, u"%num1% %str1% of %str2%"},
    {2362, u"%num1% %str2% %str1%"},
    // Colours.
    {2363, u"<c=#ffffff>%str1%</c>"},
    {2364, u"<c=#a0e0ff>%str1%</c>"},
    {2365, u"<c=#ffffff>%str1%</c>"},
    {2366, u"<c=#c0c0c0>%str1%</c>"},
    {2367, u"<c=#a0e0ff>%str1%</c>"},
    {2368, u"<c=#ffd040>%str1%</c>"},
    {2369, u"<c=#ff6060>%str1%</c>"},
    {2370, u"<c=#c080ff>%str1%</c>"},
    {2371, u"<c=#40ff40>%str1%</c>"},
    {65820, u"<c=#ff80c0>%str1%</c>"},
    {71727, u"<c=#ffe080>%str1%</c>"},
    // Labels of the composer's own rows.
    {2069, u"Maximum health"},
    {2372, u"Damage"},
    {2374, u"Energy cost"},
    {2375, u"Armor"},
    {2378, u"Dye"},
    {2379, u"Health drain"},
    {2380, u"Element"},
    {2382, u"Armor against physical damage"},
    {2389, u"Rank"},
    {2390, u"rank"},
    {2393, u"Worth"},
    {2394, u"I"},
    {2395, u"II"},
    {2396, u"III"},
    // Stat-line templates {10: label, 1: number, 2: high}.
    {ITEM_TEXT_STAT_MINUS, u"%str1% -%num1%"},
    {ITEM_TEXT_STAT_PERCENT, u"%str1%: %num1%%%"},
    {ITEM_TEXT_STAT_PLUS, u"%str1% +%num1%"},
    {ITEM_TEXT_STAT_PLUS_PERCENT, u"%str1% +%num1%%%"},
    {ITEM_TEXT_STAT_VALUE, u"%str1%: %num1%"},
    {ITEM_TEXT_STAT_MINUS_PERCENT, u"%str1% -%num1%%%"},
    {2440, u"%str1%: %num1%-%num2%"},
    {2442, u"%str1%: %str2%"},
    {2443, u"%str1% %str2%"},
    {2466, u"Holds %num1% charges"},
    {2474, u"%str1%: %num1%"},
    // Header and footer lines.
    {2451, u"Two-handed bow"},
    {2452, u"Two-handed"},
    {2453, u"Unique"},
    {2454, u"Upgrade component"},
    {2455, u"Apply it to an item to upgrade it."},
    {2456, u"Double-click to use."},
    {2457, u"Trophy"},
    {2458, u"Rare trophy"},
    {2459, u"Double-click to read."},
    {2460, u"Key"},
    {2461, u"Weapon"},
    {2462, u"Equip it to wield it."},
    {2463, u"Double-click to learn."},
    {770, u"Double-click to open."},
    {771, u"Double-click to dye an item."},
    // Clauses, and the wrapper that puts one after its line.
    {2472, u" (%str1%)"},
    {2473, u"requires %num1% %str1%"},
    {2476, u"%str1% damage"},
    {2477, u"while attacking with a weapon"},
    {2479, u"against %str1%"},
    {2480, u"while moving"},
    {2481, u"when casting"},
    {2482, u"when casting an elite skill"},
    {2483, u"requires %num1% %str1%, the item's own"},
    {2484, u"while in a stance"},
    {2485, u"while health is below half"},
    {2489, u"in the dark"},
    {2490, u"under water"},
    {2495, u"while standing still"},
    {2496, u"in the wild"},
    {C_ATTACKING, u"while attacking"},
    {C_HEALTH_HIGH, u"while health is above half"},
    {C_HEALTH_LOW, u"while health is low"},
    {C_HEXED, u"while hexed"},
    {C_ENCHANTED, u"while enchanted"},
    {C_STANCE, u"in a stance"},
    {C_CASTING, u"while casting"},
    // Amounts.
    {2498, u"%num1% gold"},
    {2499, u"%num1% platinum"},
    {2500, u"%num1% platinum %num2% gold"},
    {2501, u"%num1%p %num2%g"},
    // Value, range and upgrade texts.
    {51163, u"grows with the item's level"},
    {56261, u"Inscription: %str1%"},
    {71728, u"Value"},
    {71729, u" (for sale)"},
    // Our labels.
    {L_HEALTH, u"Health"},
    {L_ENERGY, u"Energy"},
    {L_HEALTH_REGEN, u"Health regeneration"},
    {L_ENERGY_REGEN, u"Energy regeneration"},
    {L_ATTACK_SPEED, u"Attack speed"},
    {L_CAST_SPEED, u"Casting speed"},
    {L_RECHARGE, u"Recharge time"},
    {L_MOVE_SPEED, u"Movement speed"},
    {L_CRITICAL, u"Critical hit chance"},
    {L_DAMAGE_TAKEN, u"Damage taken"},
    {L_BLOCK, u"Chance to block"},
    {L_HEALING, u"Healing"},
    {L_CONDITION_TIME, u"Duration of conditions"},
    {L_HEX_TIME, u"Duration of hexes"},
    {L_KNOCK_DOWN, u"Chance to knock down"},
    {L_LIFE_STEAL, u"Life stealing"},
    {L_ENERGY_STEAL, u"Energy stealing"},
    {L_EXPERIENCE, u"Experience"},
    {L_INTERRUPT, u"Chance to interrupt"},
    {L_PENETRATION, u"Armor penetration"},
    {L_GOLD_FOUND, u"Gold found"},
};

// Code 606's texts, by row.
const char16_t* const s_606[ITEM_TEXT_606_ROWS] = {
    u"Sold by merchants.",
    u"Found in chests.",
    u"Dropped by monsters.",
    u"A reward of a quest.",
    u"A reward of a mission.",
    u"Made by crafters.",
    u"Made by collectors.",
    u"Traded by collectors.",
    u"Bought in the store.",
    u"A festival gift.",
    u"A gift of the guild.",
    u"Won in a tournament.",
    u"Won in a hall battle.",
    u"Unlocked by a title.",
    u"A keepsake of the realm.",
    u"Salvaged from an item.",
    u"Found on the shore.",
    u"Of unknown origin.",
};

// Merges both sources into one map, so that a lookup needs a single search and need not know which
// source an id came from. The map is handed out as const because all later lookups share it.
const std::map<u32, const char16_t*>& Table() {
    // The lambda runs only the first time control passes here, and the language guarantees that
    // this happens once even if several threads arrive together. Later calls skip straight to the
    // return.
    static const std::map<u32, const char16_t*> s_table = [] {
        std::map<u32, const char16_t*> t;
        // Assignment through the index operator overwrites, so if an id stood twice in the list,
        // the later entry would win without any error.
        for (const Word& w : s_fixed)
            t[w.id] = w.text;
        // The position of a string in s_606 decides its id: row 0, "Sold by merchants.", is stored
        // under ItemTextGet606(0). Reordering the strings therefore moves texts to other ids. As
        // this loop runs second, a computed id that equals a listed one replaces the listed text.
        for (u32 row = 0; row < ITEM_TEXT_606_ROWS; ++row)
            t[ItemTextGet606(row)] = s_606[row];
        return t;
    }();
    // The reference stays valid after the call because the map has static storage.
    return s_table;
}

}  // namespace

// The result belongs to the program's constant data: the caller must not free it, and it does not
// change between calls. Id 2353, for instance, gives "%str2% %str1% of %str3%", where the numbers
// in the marks, not their order in the text, tell which argument goes where.
const char16_t* CbItemTextWord(u32 language, u32 textId) {
    // Tested before the map is touched, so a request in another language neither builds nor
    // searches it.
    if (language != 0)
        return nullptr;
    const auto& table = Table();
    // A search with find leaves the map unchanged when the id is unknown; the index operator would
    // add an entry, and does not compile on a const map.
    const auto it = table.find(textId);
    // An unknown id gives null, the same answer as another language, so a caller cannot tell the
    // two apart from the result.
    return it == table.end() ? nullptr : it->second;
}
