/*
 * Holds the skill table and the rules that depend on it: energy codes, scaling of values by level,
 * conflicts on a skill bar, and the maps with skill rules of their own. Skill ids index the table
 * directly, so its order must match them.
 */
#include "Kx/Const/ConstSkill.h"

#include <iterator>

#include "Base/Rtl/Assert.h"
#include "Kx/Const/ConstEffect.h"

namespace {

const ConstSkill s_skill[] = {
#include "Kx/Const/ConstSkillData.inc"
};
static_assert(std::size(s_skill) == SKILLS);

// Codes 0 to 10 stand for themselves; later ones jump, so code 11 gives 15 and code 17 gives 200.
constexpr u32 s_energyTable[] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 15, 25, 40, 60, 90, 135, 200, 0xFFFFFFFF};
static_assert(std::size(s_energyTable) == SKILL_ENERGY_CODES);

// The text is passed in so that a failed assert names the caller's own expression.
const ConstSkill& Skill(u32 id, const char* text) {
    ASSERTMSG(id < std::size(s_skill), text);
    return s_skill[id];
}

}  // namespace

const ConstSkill* ConstSkillGet(u32 skill) {
    ASSERTMSG(skill < std::size(s_skill), "index < arrsize(s_skill)");
    return &s_skill[skill];
}

u32 ConstSkillGetEnergy(u32 code) {
    ASSERTMSG(code < std::size(s_energyTable), "index < arrsize(s_energyTable)");
    return s_energyTable[code];
}

// Level 0 gives low and level 15 gives high; higher levels extrapolate, and the result is clamped
// to 0..INT32_MAX. For low 10, high 20, level 7: 70 / 15 is 4 remainder 10, rounded up to 5,
// giving 15.
i32 ConstSkillScale(u32 level, i32 low, i32 high) {
    // (high - low) * level / 15 in integers, to the nearest; halves (which a divisor of 15
    // cannot give) would go to the even neighbour.
    const i64 num = ((i64)high - low) * (i64)level;
    i64 q = num / 15;
    i64 r = num % 15;
    // Division truncates toward zero, so a falling range needs a floor first: -70 gives -4
    // remainder -10, which becomes -5 remainder 5.
    if (r < 0) {
        r += 15;
        --q;
    }
    if (2 * r > 15 || (2 * r == 15 && (q & 1)))
        ++q;
    const i64 value = low + q;
    if (value < 0)
        return 0;
    return value > INT32_MAX ? INT32_MAX : (i32)value;
}

// Returns a mask with bit i set for each bar slot whose skill conflicts with putting `skill` in
// `slot`. The per-bar limits skip `slot` itself, since its skill is being replaced; the duplicate
// and title tests do not.
u32 ConstSkillBarConflicts(u32 skill, u32 slot, const u32 bar[SKILL_BAR_SLOTS]) {
    const ConstSkill& s = Skill(skill, "skill < arrsize(s_skill)");
    u32 mask = 0;
    u32 threes = 0;
    for (i32 i = SKILL_BAR_SLOTS - 1; i >= 0; --i) {
        const u32 other = bar[i];
        const ConstSkill& b = Skill(other, "hotkeySkills[hotkey] < arrsize(s_skill)");
        const u32 bit = 1u << i;
        if (other == skill && !(s.flags & SKILL_FLAG_TWICE_PER_BAR)) {
            mask |= bit;
            continue;
        }
        const bool elsewhere = (u32)i != slot;
        if ((s.flags & b.flags & SKILL_FLAG_ONE_PER_BAR) && elsewhere) {
            // Scanning from the last slot down, the first two matches are kept: of matches in
            // slots 4, 3 and 1, only slot 1 is marked. The counter comes last in the condition so
            // that it counts real matches only.
            mask |= bit;
        } else if ((s.flags & b.flags & SKILL_FLAG_THREE_PER_BAR) && elsewhere && ++threes > 2) {
            mask |= bit;
        }
        if ((s.title == SKILL_TITLE_EXCLUSIVE_A && b.title == SKILL_TITLE_EXCLUSIVE_B) ||
            (s.title == SKILL_TITLE_EXCLUSIVE_B && b.title == SKILL_TITLE_EXCLUSIVE_A))
            mask |= bit;
    }
    return mask;
}

bool ConstSkillTypeIsRestricted(u32 type) {
    return type == 3 || type == 15 || type == 16 || type == 20;
}

// Both ends of the range are included.
bool ConstMapUsesPvpSkills(u32 mapId) {
    return mapId == 796 || (mapId >= 823 && mapId <= 836);
}

bool ConstMapAllowsAllSkills(u32 mapId) {
    return mapId >= 721 && mapId <= 725;
}
