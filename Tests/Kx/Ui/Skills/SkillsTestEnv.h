// The skills windows' tests: skill records of their own, and a controlled character, skill bar,
// targets and agent views as fakes behind the game UI's procedures, recording the skill uses.
#pragma once

#include <algorithm>
#include <map>
#include <string>
#include <vector>

#include "Engine/Text/Text.h"
#include "Kx/Const/ConstItem.h"
#include "Kx/Const/ConstSkill.h"
#include "Kx/Param/Param.h"
#include "Kx/Pref/Pref.h"
#include "Kx/Ui/Game/GmUiProcs.h"

namespace SkillsTest {

inline std::u16string Coded(const char16_t* text) {
    return text ? std::u16string(text) : std::u16string();
}

// The first PvP item (from 1, record 0 being none) and the first PvP upgrade of the content
// tables whose wearer's profession passes `fits`; 0 when none does.
template <typename Fits>
u32 PvpItemWornBy(Fits fits) {
    for (u32 i = 1; i < ITEM_PVP_ITEM_COUNT; ++i)
        if (fits(ConstItemPvpGet(i)->profession))
            return i;
    return 0;
}
template <typename Fits>
u32 PvpUpgradeWornBy(Fits fits) {
    for (u32 i = 1; i < ITEM_PVP_UNLOCK_COUNT; ++i)
        if (fits(ConstItemPvpGetUnlock(i)->profession))
            return i;
    return 0;
}

// Skill records of the tests, by id; every other id reads the content table.
inline std::map<u32, ConstSkill> s_records;
inline const ConstSkill* Record(u32 skill) {
    const auto it = s_records.find(skill);
    return it != s_records.end() ? &it->second : ConstSkillGet(skill);
}
// A record of the tests: a plain skill of type 3 with no attribute, title or counterpart.
inline ConstSkill& Make(u32 id, u32 type = 3, u32 flags = 0, u32 profession = 0) {
    ConstSkill s{};
    s.id = id;
    s.type = type;
    s.flags = flags;
    s.profession = (u8)profession;
    s.attribute = (u8)SKILL_ATTRIBUTE_NONE;
    s.title = (u8)SKILL_TITLE_NONE;
    s.counterpart = SKILL_NONE;
    s.name = 3000 + id;
    s.shortDescription = 3001;
    s.description = 3002;
    return s_records[id] = s;
}

struct World {
    u32 controlled = 0;
    std::map<u32, std::pair<u32, u32>> bar;  // slot -> skill
    std::map<u32, u32> valid;                // agent -> the target rules it passes (bits)
    u32 manual = 0, automatic = 0;
    std::vector<u32> gone;                   // agents whose views no longer exist
    bool actionKey = false;
    std::vector<std::vector<u32>> used;      // {agent, slot, target, modifier}
    std::vector<u32> setManual;
    std::map<std::pair<u32, u32>, u32> attribLevels;  // {agent, attribute} -> level
    std::vector<u32> heroes;
    u32 mapKind = 0;  // 0 outpost, 1 game map
    std::map<u32, GmCharSkillSlot> slots;     // hot key -> state
    std::map<u32, u32> learned;               // skill -> copies owned
    std::vector<std::vector<u32>> barSets;    // {agent, hot key, skill, copy}
    std::vector<std::vector<u32>> swaps;      // {agent, hot key, hot key}
    std::vector<std::vector<u32>> hotkeys;    // {agent, slot} of the skill bar's uses
    std::vector<std::u16string> posted;       // coded texts posted to the chat
    std::vector<u32> unlocked;                // skills the account unlocked for heroes

    // The attribute windows' world: each agent's attributes in the client's order, its unspent
    // points, the steps asked for ({agent, attribute, 1 raise or 0 lower}), the map's type word
    // and the mission client's game flag.
    std::map<u32, std::vector<GmCharAttrib>> attribs;
    std::map<u32, i32> attribPoints;
    std::vector<std::vector<u32>> attribSteps;
    u32 mapType = 0;
    bool gameFlag = false;

    // The character sheet's: the controlled character's stats, the level range the experience
    // lies in, the account's name record (none without a name), the factions' maxima, the map
    // record's second word, agents' professions {primary, secondary} and players' names.
    std::map<u32, u32> stats;
    u32 levelStart = 0, levelNext = GM_CHAR_LEVEL_TOP;
    bool hasAcctName = false;
    std::u16string acctName;
    u32 acctValues[6] = {};
    u32 factionMax[4] = {};
    u32 mapValue1 = 0;
    std::map<u32, std::pair<u32, u32>> professions;
    std::map<u32, std::u16string> playerNames;

    // The deck builder's: agents' secondary-profession bits, the seventh word of each hero's
    // record, the secondary professions asked for ({agent, profession}), the map of kind 5, the
    // owned skills with their copies and the agents' names.
    std::map<u32, u32> professionBits;
    std::map<u32, u32> heroWord7;
    std::vector<std::vector<u32>> secondaryAsked;
    bool kind5 = false;
    std::vector<std::pair<u32, u32>> owned;
    std::map<u32, std::u16string> agentNames;

    // The titles page's: the character's titles and their formats, the tiers by index, the tier
    // each player displays, the local player and its sex, and the requests sent ({1, title} to
    // display a title, {0} to display none).
    struct Title {
        GmCharTitle record;
        std::u16string bar, tip;
    };
    std::map<u32, Title> titles;
    struct Tier {
        u32 flags, rank;
        std::u16string name;
    };
    std::map<u32, Tier> tiers;
    std::map<u32, u32> displayed;
    u32 player = 0, sex = 0;
    std::vector<std::vector<u32>> titleRequests;
};
inline World s_world;

// Installs the fakes over an empty world and no records of the tests.
inline void InstallFakes();

// A test's start and end: the preferences loaded afresh (no local profile), the fakes installed;
// then both given back.
inline void Begin() {
    PrefUnload();
    ParamParseText(u"-prefresetlocal");
    PrefLoad();
    InstallFakes();
}
inline void RemoveFakes();
inline void End() {
    RemoveFakes();
    PrefUnload();
}

inline void InstallFakes() {
    s_world = World{};
    s_records.clear();
    GmUiProcs p{};
    p.skillRecord = Record;
    p.charGetControlledAgent = [] { return s_world.controlled; };
    p.charSkillBarGet = [](u32, u32 slot, u32* skill, u32* copy) {
        const auto it = s_world.bar.find(slot);
        *skill = it != s_world.bar.end() ? it->second.first : 0;
        *copy = it != s_world.bar.end() ? it->second.second : 0;
    };
    p.charSkillUse = [](u32 agent, u32 slot, u32 target, u32 modifier) {
        s_world.used.push_back({agent, slot, target, modifier});
    };
    p.charSkillCanTarget = [](u32 rule, u32 agent) { return (s_world.valid[agent] >> rule) & 1; };
    p.avSelectGetManual = [] { return s_world.manual; };
    p.avSelectGetAuto = [] { return s_world.automatic; };
    p.avValidate = [](u32 agent) {
        return std::find(s_world.gone.begin(), s_world.gone.end(), agent) == s_world.gone.end();
    };
    p.avSelectSetManual = [](u32 agent) { s_world.setManual.push_back(agent); };
    p.actionKeyIsHeld = [] { return s_world.actionKey; };
    p.charGetAttribLevel = [](u32 agent, u32 attribute) { return s_world.attribLevels[{agent, attribute}]; };
    p.charIsHero = [](u32 agent) {
        return std::find(s_world.heroes.begin(), s_world.heroes.end(), agent) != s_world.heroes.end();
    };
    p.missionGetMapKind = [] { return s_world.mapKind; };
    p.charSkillSlotState = [](u32, u32 hotKey, GmCharSkillSlot* out) { *out = s_world.slots[hotKey]; };
    p.charSkillBarSet = [](u32 agent, u32 hotKey, u32 skill, u32 copy) {
        s_world.barSets.push_back({agent, hotKey, skill, copy});
        if (skill)
            s_world.bar[hotKey] = {skill, copy};
        else
            s_world.bar.erase(hotKey);
    };
    p.charSkillBarSwap = [](u32 agent, u32 a, u32 b) {
        s_world.swaps.push_back({agent, a, b});
        std::swap(s_world.bar[a], s_world.bar[b]);
    };
    p.charSkillGetLearned = [](u32 skill) { return s_world.learned.count(skill) ? s_world.learned[skill] : 0u; };
    p.skillUseHotkey = [](u32 agent, u32 slot) { s_world.hotkeys.push_back({agent, slot}); };
    p.commPostText = [](u32, const char16_t* text) { s_world.posted.push_back(Coded(text)); };
    p.accountSkillUnlocked = [](u32 skill) {
        return std::find(s_world.unlocked.begin(), s_world.unlocked.end(), skill) != s_world.unlocked.end();
    };
    p.charAttribGet = [](u32 agent, u32 attribute, GmCharAttrib* out) {
        for (const GmCharAttrib& a : s_world.attribs[agent]) {
            if (a.attribute == attribute) {
                *out = a;
                return true;
            }
        }
        return false;
    };
    p.charAttribEnum = [](u32 agent, u32* cursor, GmCharAttrib* out) {
        const std::vector<GmCharAttrib>& all = s_world.attribs[agent];
        if (*cursor >= all.size())
            return false;
        *out = all[(*cursor)++];
        return true;
    };
    p.charAttribPointsAvail = [](u32 agent) { return s_world.attribPoints[agent]; };
    p.charAttribRaise = [](u32 agent, u32 attribute) {
        s_world.attribSteps.push_back({agent, attribute, 1});
    };
    p.charAttribLower = [](u32 agent, u32 attribute) {
        s_world.attribSteps.push_back({agent, attribute, 0});
    };
    p.missionGetMapType = [] { return s_world.mapType; };
    p.missionGetGameFlag = [] { return s_world.gameFlag; };
    p.charGetStat = [](u32 stat) { return s_world.stats[stat]; };
    p.charGetLevelRange = [](u32, u32* start, u32* next) {
        *start = s_world.levelStart;
        *next = s_world.levelNext;
    };
    p.charGetAcctName = [](GmCharAcctName* out) {
        if (!s_world.hasAcctName)
            return false;
        out->name = s_world.acctName.c_str();
        std::copy(std::begin(s_world.acctValues), std::end(s_world.acctValues), out->values);
        return true;
    };
    p.charGetFactionMax = [](u32 faction) { return faction < 4 ? s_world.factionMax[faction] : 0u; };
    p.missionGetMapValue1 = [] { return s_world.mapValue1; };
    p.avGetAgentProfessions = [](u32 agent, u32* primary, u32* secondary) {
        *primary = s_world.professions[agent].first;
        *secondary = s_world.professions[agent].second;
    };
    p.charProfessionPrimary = [](u32 agent) { return s_world.professions[agent].first; };
    p.charProfessionSecondary = [](u32 agent) { return s_world.professions[agent].second; };
    p.charProfessionSecondaryBits = [](u32 agent) { return s_world.professionBits[agent]; };
    p.charSetProfessionSecondary = [](u32 agent, u32 profession) {
        s_world.secondaryAsked.push_back({agent, profession});
    };
    p.charHeroGetRecordWord7 = [](u32 agent, u32* word) {
        if (std::find(s_world.heroes.begin(), s_world.heroes.end(), agent) == s_world.heroes.end())
            return false;
        *word = s_world.heroWord7[agent];
        return true;
    };
    p.charHeroActiveAgent = [](u32 n, f32*) {
        return n >= 1 && n <= s_world.heroes.size() ? s_world.heroes[n - 1] : 0u;
    };
    p.missionIsMapKind5 = [] { return s_world.kind5; };
    p.charSkillOwnedEnum = [](u32* cursor, u32* skill, u32* copies) {
        if (*cursor >= s_world.owned.size())
            return false;
        *skill = s_world.owned[*cursor].first;
        *copies = s_world.owned[*cursor].second;
        ++*cursor;
        return true;
    };
    p.charAgentGetName = [](u32 agent) -> const char16_t* {
        const auto it = s_world.agentNames.find(agent);
        return it != s_world.agentNames.end() ? it->second.c_str() : nullptr;
    };
    p.charPlayerGetName = [](u32 player) -> const char16_t* {
        const auto it = s_world.playerNames.find(player);
        return it != s_world.playerNames.end() ? it->second.c_str() : nullptr;
    };
    p.charTitleEnum = [](u32* cursor) {
        const auto it = s_world.titles.lower_bound(*cursor);
        for (auto t = it; t != s_world.titles.end(); ++t) {
            if (t->second.record.points) {
                *cursor = t->first + 1;
                return (i32)t->first;
            }
        }
        return -1;
    };
    p.charTitleGet = [](u32 title, GmCharTitle* out) {
        const auto it = s_world.titles.find(title);
        if (it == s_world.titles.end())
            return false;
        *out = it->second.record;
        out->barFormat = it->second.bar.c_str();
        out->tipFormat = it->second.tip.c_str();
        return true;
    };
    p.charTitleTierGet = [](u32 tier, GmCharTitleTier* out) {
        const auto it = s_world.tiers.find(tier);
        if (it == s_world.tiers.end())
            return false;
        *out = {it->second.flags, it->second.rank, it->second.name.c_str()};
        return true;
    };
    p.charTitleSelect = [](u32 title) { s_world.titleRequests.push_back({1, title}); };
    p.charTitleClear = [] { s_world.titleRequests.push_back({0}); };
    p.charPlayerGetDisplayedTitle = [](u32 player) { return s_world.displayed[player]; };
    p.charPlayerGetSex = [](u32) { return s_world.sex; };
    p.missionGetPlayerId = [] { return s_world.player; };
    // The character client's number text: with bit 0 of the flag tens and ones.
    p.charNumberText = [](u32 flag, u32 number) {
        return flag & 1 ? TextEncode(33145, TEXT_PARAM_NUM1, number / 10, TEXT_PARAM_NUM1 + 1, number % 10, 0u)
                        : TextEncode(4, TEXT_PARAM_NUM1, number, 0u);
    };
    GmSetUiProcs(&p);
}

inline void RemoveFakes() {
    GmSetUiProcs(nullptr);
    s_records.clear();
}

}  // namespace SkillsTest
