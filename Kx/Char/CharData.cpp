/*
 * Pure lookups and formulas over constant tables, with no state kept between calls. Appearance
 * values are packed into and read from a 32-bit word through one layout table, so both directions
 * agree. Experience bounds come from a formula that is inverted to find the level and then
 * evaluated again for the two bounds.
 */
#include "Kx/Char/CharData.h"

#include <cmath>
#include <iterator>

#include "Base/Rtl/Assert.h"

namespace {

struct AppearanceSlot {
    u32 slot, shift, bits;
};
// Entry i must describe slot i, which Slot asserts. The fields cover the 32 bits without overlap,
// so packed values can be joined with OR.
const AppearanceSlot s_appearanceSlot[CHAR_APPEARANCES] = {
    {0, 15, 5}, {1, 10, 5}, {2, 24, 6}, {3, 20, 4}, {4, 30, 2}, {5, 1, 4}, {6, 0, 1}, {7, 5, 5},
};

// The last entry is the next-level value at level 12, a number no ordinary point total reaches.
const u32 s_attribPoints[CHAR_ATTRIB_LEVELS] = {1, 2, 3, 4, 5, 6, 7, 9, 11, 13, 16, 20, 0xFFFFFFFF};

const u32 s_prices[] = {50,  60,  70,  80,  90,  100, 125, 150, 175, 200, 250,
                        300, 350, 400, 475, 550, 625, 700, 800, 900, 1000};

constexpr u32 LINEAR_LEVELS = 22;
constexpr u64 LINEAR_START = 182600;

const AppearanceSlot& Slot(u32 slot) {
    ASSERTMSG(slot < std::size(s_appearanceSlot), "slot < arrsize(s_appearanceSlot)");
    const AppearanceSlot& data = s_appearanceSlot[slot];
    ASSERTMSG(data.slot == slot, "data.slot == slot");
    return data;
}

}  // namespace

u32 CharDataAppearancePack(u32 slot, u32 value) {
    const AppearanceSlot& s = Slot(slot);
    return (value & ((1u << s.bits) - 1)) << s.shift;
}

u32 CharDataAppearanceUnpack(u32 slot, u32 word) {
    const AppearanceSlot& s = Slot(slot);
    return (word >> s.shift) & ((1u << s.bits) - 1);
}

u32 CharDataAttribPointsGet(u32 level) {
    ASSERTMSG(level < std::size(s_attribPoints), "level < arrsize(s_attribPoints)");
    return level ? s_attribPoints[level - 1] : 0;
}

u32 CharDataAttribPointsNext(u32 level) {
    ASSERTMSG(level < std::size(s_attribPoints), "level < arrsize(s_attribPoints)");
    return s_attribPoints[level];
}

u64 CharDataExperienceGetRequirement(u32 levels) {
    const u64 n = levels;
    // Both formulas give 182600 at 22 levels, so the curve has no jump where it turns linear.
    return n < LINEAR_LEVELS ? 300 * n * n + 1700 * n : 15000 * n - 147400;
}

void CharDataExperienceGetLevel(u32 experience, u64* start, u64* term) {
    const u64 e = experience;
    u32 n;
    if (e >= LINEAR_START) {
        n = (u32)((e + 147400) / 15000);
    } else {
        // Solves 300n² + 1700n = e: for 2000 the root is 2300 - 1700 = 600, so n = 1. Rounding can
        // land one level off, which the two checks below correct.
        const f32 root = (f32)(std::sqrt(1200.0 * (f64)e + 2890000.0) - 1700.0);
        n = (u32)std::lround(root) / 600;
        if (e < CharDataExperienceGetRequirement(n))
            --n;
        else if (e >= CharDataExperienceGetRequirement(n + 1))
            ++n;
    }
    ASSERTMSG(e >= CharDataExperienceGetRequirement(n), "experience >= CharDataExperienceGetSkillRequirement(skills)");
    *start = CharDataExperienceGetRequirement(n);
    *term = CharDataExperienceGetRequirement(n + 1);
}

u32 CharDataPriceByIndex(u32 index) {
    return index < std::size(s_prices) ? s_prices[index] : s_prices[std::size(s_prices) - 1];
}
