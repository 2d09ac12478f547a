// The skill list's eight ways to group skills: each gives a skill its group's code inside the
// list, the code the groups are ordered by (then by name) and the group's name.
#include <set>
#include <utility>

#include "Base/Rtl/Assert.h"
#include "Base/Rtl/Log.h"
#include "Engine/Text/Text.h"
#include "Kx/Const/ConstMission.h"
#include "Kx/Const/ConstSkill.h"
#include "Kx/Const/ConstTitle.h"
#include "Kx/Const/Programmer/ConstChar.h"
#include "Kx/Ui/Game/Controls/GmCtlSkListInt.h"
#include "Kx/Ui/Game/GmUiProcs.h"
#include "Kx/Ui/Skills/GmSkHelpers.h"

namespace {

// Works out which group a skill belongs to under a given sort method. The function at the end
// looks the skill up and hands it to one helper per method, which answers with a group code, a
// code to order the groups by and, if asked, a name. Leaving out the name saves encoding a text
// when only the codes are needed. Contradictory or out-of-range skill data is logged and still
// given a group, so a skill is not lost from the list.
constexpr u32 ATTRIBUTE_NONE_GROUP = SKILL_ATTRIBUTE_NONE, TITLE_GROUP_BASE = 52;
// These bases lie far above the amounts added to them, which puts free skills first, then
// adrenaline by strikes, then energy.
constexpr u32 COST_ENERGY = 0x20000, COST_ADRENALINE = 0x10000;
constexpr u32 RECHARGE_NEVER = 0x7FFFFFFF;
constexpr u32 TYPE_SIGNET = 6, TYPE_ATTACK = 14, TYPE_COUNTS_AS_10 = 16, TYPE_BY_PROFESSION = 22;
constexpr u32 FLAG_SIGNET_VARIANT = 0x800000;

enum : TextId {
    TEXT_NO_ATTRIBUTE = 886,
    TEXT_CORE_CHAPTER = 888,
    TEXT_FREE = 892,
    TEXT_ADRENALINE = 58915,
    TEXT_ENERGY = 58916,
    TEXT_NO_RECHARGE = 58917,
    TEXT_NEVER_RECHARGES = 58918,
    TEXT_RECHARGE = 58919,
    TEXT_INSTANT = 58920,
    TEXT_ACTIVATION = 58921,
    TEXT_ELITE = 59869,
    TEXT_NOT_ELITE = 59870,
    TEXT_COMMON = 57818,
    TEXT_PRIMARY = 57820,
    TEXT_SECONDARY = 57822,
    TEXT_OTHER = 57819,
    TEXT_PROFESSION = 57821,
};

// Content faults are logged once a skill and kind.
void LogOnce(u32 skill, const char* what) {
    // The set compares the address of the message, not its text, and keeps it for good, so callers
    // should pass string literals.
    static std::set<std::pair<u32, const char*>> logged;
    if (logged.insert({skill, what}).second)
        LOG_AT(1, "Skill list: skill %u %s", skill, what);
}

const char16_t* Number(TextId id, u32 n) {
    return TextEncode(id, TEXT_PARAM_NUM1, n, 0);
}

// An attribute takes precedence over a title. The sort codes 0, 1 and 2 put the attribute groups
// first, then the titles, then the skills with neither; inside each of these the name decides.
GmCtlSkListGroupOf ByAttribute(const ConstSkill& s, bool withName) {
    if (s.attribute < SKILL_ATTRIBUTE_NONE) {
        if (s.title < SKILL_TITLE_NONE)
            LogOnce(s.id, "has both an attribute and a title; grouped by its attribute");
        return {s.attribute, 0, withName ? GmSkGetAttributeName(s.id) : nullptr};
    }
    if (s.title < SKILL_TITLE_NONE) {
        const ConstTitle* title = ConstTitleGet(s.title);
        // Title 3 gets group code 55. The offset keeps titles apart from attributes only as long
        // as SKILL_ATTRIBUTE_NONE stays below 52.
        return {TITLE_GROUP_BASE + s.title, 1, withName && title ? TextEncodeId(title->text) : nullptr};
    }
    return {ATTRIBUTE_NONE_GROUP, 2, withName ? TextEncodeId(TEXT_NO_ATTRIBUTE) : nullptr};
}

GmCtlSkListGroupOf ByChapter(const ConstSkill& s, bool withName) {
    u32 chapter = s.chapter;
    if (chapter >= CHAPTERS) {
        LogOnce(s.id, "has a chapter past the table; grouped with the core skills");
        // Replaced before the lookup below, which would otherwise be asked for a chapter outside
        // the table.
        chapter = 0;
    }
    const TextId name = chapter ? ConstChapterGet(chapter) : TEXT_CORE_CHAPTER;
    return {chapter, chapter, withName ? TextEncodeId(name) : nullptr};
}

GmCtlSkListGroupOf ByCost(const ConstSkill& s, bool withName) {
    const u32 energy = ConstSkillGetEnergy(s.energy);
    // Rounds up to whole strikes, so any adrenaline cost counts as at least one. If a strike were
    // 25 points, a cost of 30 would give (30 + 24) / 25 = 2.
    const u32 strikes = (s.adrenaline + SKILL_ADRENALINE_STRIKE - 1) / SKILL_ADRENALINE_STRIKE;
    if (energy) {
        if (s.adrenaline)
            LogOnce(s.id, "has both an energy and an adrenaline cost; grouped by its energy");
        // An energy cost of 10 gives 0x2000A, while 4 strikes give 0x10004, so the same amount in
        // the two kinds never shares a group.
        return {COST_ENERGY + energy, COST_ENERGY + energy, withName ? Number(TEXT_ENERGY, energy) : nullptr};
    }
    if (s.adrenaline)
        return {COST_ADRENALINE + strikes, COST_ADRENALINE + strikes,
                withName ? Number(TEXT_ADRENALINE, strikes) : nullptr};
    return {0, 0, withName ? Number(TEXT_FREE, 0) : nullptr};
}

GmCtlSkListGroupOf ByElite(const ConstSkill& s, bool withName) {
    // Elite skills get 0 so that their group comes first.
    const u32 code = (s.flags & GM_SK_FLAG_ELITE) ? 0 : 1;
    return {code, code, withName ? TextEncodeId(code ? TEXT_NOT_ELITE : TEXT_ELITE) : nullptr};
}

// The group code is the profession itself, and only the order and the name depend on the agent.
// Professions foreign to the agent thus keep separate groups, though they share sort code 3.
GmCtlSkListGroupOf ByProfession(const ConstSkill& s, u32 agent, bool withName) {
    const u32 p = s.profession;
    u32 primary = 0, secondary = 0;
    if (p && agent)
        GmProcs().avGetAgentProfessions(agent, &primary, &secondary);
    // The tests run in order: skills without a profession come first with or without an agent, and
    // without an agent the others all get 4 and are ordered by name. The values 0 to 3 also index
    // NAMES below, so the two must change together.
    const u32 sortCode = p == 0           ? 0
                         : agent == 0     ? 4
                         : p == primary   ? 1
                         : p == secondary ? 2
                                          : 3;
    if (!withName)
        return {p, sortCode, nullptr};
    static constexpr TextId NAMES[4] = {TEXT_COMMON, TEXT_PRIMARY, TEXT_SECONDARY, TEXT_OTHER};
    const char16_t* name = sortCode < 4 ? TextEncodeId(NAMES[sortCode])
                                        : TextEncode(TEXT_PROFESSION, TEXT_PARAM_SEGMENT1,
                                                     TextEncodeId(ConstCharGetProfessionName(p)), 0);
    return {p, sortCode, name};
}

GmCtlSkListGroupOf ByRecharge(const ConstSkill& s, bool withName) {
    const u32 recharge = s.data4;
    const char16_t* name = !withName                  ? nullptr
                           : recharge == 0            ? Number(TEXT_NO_RECHARGE, 0)
                           : recharge == RECHARGE_NEVER ? Number(TEXT_NEVER_RECHARGES, 0)
                                                        : Number(TEXT_RECHARGE, recharge);
    // The recharge serves directly as both codes, so skills without one come first and
    // RECHARGE_NEVER sorts after all shorter times.
    return {recharge, recharge, name};
}

// Packs four parts into one code, so that skills share a group only if all of them agree. Type 10
// gives 0x40000A0B, and type 16 gives the same and joins it; type 22 with profession 3 gives
// 0x40001603. The sort code is 0 throughout, which leaves the order to the names.
GmCtlSkListGroupOf ByType(const ConstSkill& s, bool withName) {
    const u32 type = s.type;
    u32 c = 4, d = 0, t = type == TYPE_COUNTS_AS_10 ? 10 : type, b = 11;
    if (type == TYPE_SIGNET)
        d = (s.flags & FLAG_SIGNET_VARIANT) ? 1 : 0;
    else if (type == TYPE_ATTACK) {
        d = s.small;       // attack compatibility
        c = s.data2[0];    // the combo state it provides
    } else if (type == TYPE_BY_PROFESSION)
        b = s.profession;
    const u32 code = (c << 28) + (d << 16) + (t << 8) + b;
    return {code, 0, withName ? GmSkGetTypeName(s.id) : nullptr};
}

GmCtlSkListGroupOf ByActivation(const ConstSkill& s, bool withName) {
    const float seconds = s.activation;
    const bool timed = seconds > 0 && seconds < 4.0e6f;  // not a number or past the code's range: instant
    // Whole milliseconds, rounded to the nearest: 0.75 seconds gives 750. The limit of 4.0e6
    // seconds gives 4.0e9, which still fits in 32 bits.
    const u32 code = timed ? (u32)(seconds * 1000.0f + 0.5f) : 0;
    const char16_t* name = !withName ? nullptr
                           : timed   ? TextEncode(TEXT_ACTIVATION, TEXT_PARAM_SEGMENT1, GmSkFormatSeconds(seconds), 0)
                                     : TextEncodeId(TEXT_INSTANT);
    return {code, code, name};
}

}  // namespace

// The agent matters only when grouping by profession. The skill id must be a valid one, since the
// looked-up record is used without a test.
GmCtlSkListGroupOf SkillListGroupingStrategy(u32 sortMethod, u32 skillId, u32 agent, bool withName) {
    const ConstSkill& s = *ConstSkillGet(skillId);
    switch (sortMethod) {
        case SKILL_LIST_SORT_ATTRIBUTE: return ByAttribute(s, withName);
        case SKILL_LIST_SORT_CHAPTER: return ByChapter(s, withName);
        case SKILL_LIST_SORT_COST: return ByCost(s, withName);
        case SKILL_LIST_SORT_ELITE: return ByElite(s, withName);
        case SKILL_LIST_SORT_PROFESSION: return ByProfession(s, agent, withName);
        case SKILL_LIST_SORT_RECHARGE: return ByRecharge(s, withName);
        case SKILL_LIST_SORT_TYPE: return ByType(s, withName);
        case SKILL_LIST_SORT_ACTIVATION: return ByActivation(s, withName);
        default: ASSERTMSG(false, "No valid case for switch variable 'sortMethod'"); return {0, 0, nullptr};
    }
}
