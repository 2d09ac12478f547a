// What the windows, the agent views and the composite models ask about a character agent: its
// records, name, equipment props, class data, composite parts, link and mark. Nothing here grows
// a table: an index past one reads as absent.
#include <algorithm>

#include "Base/Rtl/Assert.h"
#include "Engine/Text/Text.h"
#include "Kx/Char/Cli/ChCliInt.h"
#include "Kx/Const/ConstTitle.h"

using namespace CharClient;

namespace {

// Text id that CharCliAgentGetName encodes when the agent lookup itself fails.
constexpr u32 TEXT_UNKNOWN_AGENT = 3;
// DESC_CLASS_DATA and DESC_CLASS_VALUE are word indexes into the u32 array that
// CharCliCharGetRecord returns.
constexpr u32 DESC_CLASS_DATA = 2;
constexpr u32 DESC_CLASS_VALUE = 7;
// A nonzero high byte marks AgentValues::extra as set: 0x01000005 replaces the record's word,
// 0x00000005 does not.
constexpr u32 EXTRA_SET_MASK = 0xFF000000;
// The stored prop that each queried prop reads.
constexpr u32 STORED_PROP[CCharClient::EQUIPMENT_PROPS] = {0, 1, 2, 4, 6, 3, 5, 7, 8};

// The character object of an agent of the character definition; null for another agent.
const CCharClient* CharObject(u32 agent) {
    u32 def = 0;
    void* object = nullptr;
    if (!AgentGetDef(agent, &def, &object) || def != KX_AGENTDEF_CHAR)
        return nullptr;
    // The definition is checked first; the object itself comes from FindChar, so callers still
    // test for null.
    return FindChar(agent);
}

// An override id of 0 means none, and the character's own id applies.
u32 EffectiveCharId(const CCharClient* ch) {
    return ch->m_overrideCharId ? ch->m_overrideCharId : ch->m_charId;
}

const AgentValues* ValuesOf(u32 agent) {
    const Context* c = Ctx();
    return agent < c->agentValues.size() ? &c->agentValues[agent] : nullptr;
}

// An id below the monster base wraps to a huge unsigned index, so the size test turns it into null
// as well.
const MonsterClass* ClassOf(u32 charId) {
    const Context* c = Ctx();
    const u32 index = charId - CHAR_CLASS_MONSTER_BASE;
    return index < c->monsterClasses.size() ? &c->monsterClasses[index] : nullptr;
}

}  // namespace

// Answers 0 when the mission hook is missing, no player id is set, or the id lies past the player
// table.
u32 CharCliAgentGetControlled() {
    const u32 playerId = Procs().missionGetPlayerId ? Procs().missionGetPlayerId() : 0;
    if (!playerId)
        return 0;
    // The player id must come without class bits, because it indexes the table directly.
    ASSERTMSG(!(playerId & CHAR_CLASS_BASE_MASK), "!(playerId & CHAR_CLASS_BASE_MASK)");
    const std::vector<Player>& players = Ctx()->players;
    return playerId < players.size() ? players[playerId].agent : 0;
}

const u32* CharCliAgentGetCharRecord(u32 agent) {
    const CCharClient* ch = CharObject(agent);
    ASSERTMSG(ch, "character agent");
    return ch ? CharCliCharGetRecord(EffectiveCharId(ch)) : nullptr;
}

// Reads the character's own id, so an override that changes CharCliAgentGetCharRecord does not
// show here.
const u32* CharCliAgentGetBaseCharRecord(u32 agent) {
    const CCharClient* ch = CharObject(agent);
    ASSERTMSG(ch, "character agent");
    return ch ? CharCliCharGetRecord(ch->m_charId) : nullptr;
}

// The first source that has a name wins: the controlled name, the agent's own values, the hero
// table, then the character id. Several answers point into strings held by the context, so they
// last only as long as those strings stay unchanged.
const char16_t* CharCliAgentGetName(u32 agent) {
    const Context* c = Ctx();
    if (c->playerControlledChar && c->playerControlledChar->m_agent == agent && c->hasControlledName)
        return c->controlledName.c_str();
    if (const AgentValues* v = ValuesOf(agent); v && !v->name.empty())
        return v->name.c_str();
    if (const CharCliHeroActive* active = CharCliHeroFindByAgent(agent)) {
        const ConstHero* hero = ConstHeroGet(active->hero);
        ASSERTMSG(hero && hero->index == active->hero, "hero->hero");
        if (hero)
            return TextEncodeId(hero->texts[0]);
    }
    u32 def = 0;
    void* object = nullptr;
    // An agent the lookup does not find gets the unknown text, while a known agent of another kind
    // gets an empty name below.
    if (!AgentGetDef(agent, &def, &object))
        return TextEncodeId(TEXT_UNKNOWN_AGENT);
    const CCharClient* ch = CharObject(agent);
    if (!ch)
        return u"";  // an agent of another kind has no character name
    const u32 charId = EffectiveCharId(ch);
    switch (charId & CHAR_CLASS_BASE_MASK) {
        case CHAR_CLASS_MONSTER_BASE: {
            const MonsterClass* m = ClassOf(charId);
            return m ? m->name.c_str() : u"";
        }
        case CHAR_CLASS_PLAYER_BASE: {
            const std::vector<Player>& players = c->players;
            // The class base is taken off to get the table index: base + 7 reads players[7].
            const u32 id = charId - CHAR_CLASS_PLAYER_BASE;
            return id < players.size() ? players[id].displayName.c_str() : u"";
        }
        default:
            ASSERTMSG(false, "No valid case for switch variable 'baseClass'");
            return u"";
    }
}

u32 CharCliAgentGetProp(u32 agent, u32 prop) {
    ASSERTMSG(prop < CCharClient::EQUIPMENT_PROPS, "No valid case for switch variable 'prop'");
    const CCharClient* ch = FindChar(agent);
    // The queried prop is mapped before the read: prop 3 reads m_equipment[4] and prop 5 reads
    // m_equipment[3].
    return ch && prop < CCharClient::EQUIPMENT_PROPS ? ch->m_equipment[STORED_PROP[prop]] : 0;
}

u32 CharCliAgentGetClassData(u32 agent) {
    const CCharClient* ch = CharObject(agent);
    if (!ch)
        return 0;
    const u32 charId = EffectiveCharId(ch);
    const u32* desc = CharCliCharGetRecord(charId);
    // Only monsters let the agent's own extra value replace the record's word, and only when its
    // high byte is set.
    if ((charId & CHAR_CLASS_BASE_MASK) == CHAR_CLASS_MONSTER_BASE) {
        const AgentValues* v = ValuesOf(agent);
        if (v && (v->extra & EXTRA_SET_MASK))
            return v->extra;
    }
    return desc ? desc[DESC_CLASS_DATA] : 0;
}

u32 CharCliAgentGetClassValue(u32 agent) {
    // A nonzero level answers before the agent is checked to be a character, so the record is only
    // a fallback.
    if (const AgentValues* v = ValuesOf(agent); v && v->level)
        return v->level;
    const CCharClient* ch = CharObject(agent);
    const u32* desc = ch ? CharCliCharGetRecord(EffectiveCharId(ch)) : nullptr;
    return desc ? desc[DESC_CLASS_VALUE] : 0;
}

// Start with *index at 0 and call until false; each hit leaves *index just past the part it
// returned. When the agent is not a monster or its class is absent, neither output is written.
bool CharCliCharacterEnumCompositeData(u32 agent, u32* index, u32* compositeId) {
    const CCharClient* ch = CharObject(agent);
    if (!ch || (EffectiveCharId(ch) & CHAR_CLASS_BASE_MASK) != CHAR_CLASS_MONSTER_BASE)
        return false;
    const MonsterClass* m = ClassOf(EffectiveCharId(ch));
    if (!m)
        return false;
    // Set bits skip parts: with four parts and hidden = 5 (bits 0 and 2), the calls give part 1,
    // then part 3, then false.
    const u32 hidden = ch->m_typedValue13;
    for (u32 i = *index; i < m->composites.size(); ++i) {
        if (hidden & (1u << (i % 32)))
            continue;
        *compositeId = m->composites[i];
        *index = i + 1;
        return true;
    }
    *index = (u32)m->composites.size();
    return false;
}

bool CharCliAgentIsLinked(u32 agent) {
    const std::vector<AgentLink>& links = Ctx()->agentLinks;
    // The binary search needs agentLinks kept sorted by ascending agent. It stops at the first
    // entry not below the key, so equality is tested after: with links 3 and 9, agent 5 lands on 9
    // and is not linked.
    auto it = std::lower_bound(links.begin(), links.end(), agent, [](const AgentLink& l, u32 key) { return l.agent < key; });
    return it != links.end() && it->agent == agent;
}

// Returns the mark at *index and steps it; 0 signals the end and leaves *index where it was.
u32 CharCliAgentMarkEnum(u32* index) {
    const std::vector<u32>& marks = Ctx()->agentMarks;
    return *index < marks.size() ? marks[(*index)++] : 0;
}
