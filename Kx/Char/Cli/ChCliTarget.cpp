// A character agent's relation to the player (the category its view is created with) and the
// rule that says at which characters a skill of each target type may be aimed.
#include "Base/Rtl/Assert.h"
#include "Engine/Agent/Agent.h"
#include "Kx/Char/Cli/ChCliInt.h"
#include "Kx/Const/Programmer/ConstColor.h"

namespace CharClient {

namespace {

// The team token of animals, a side that is nobody's (beside the two neutral ones).
constexpr u32 TEAM_ANIMALS = 0x616E696D;
// The flag word of a character's description block and its bits read here.
constexpr u32 DESC_FLAGS = 4;
constexpr u32 FLAG_OWN_SIDE = 0x10 | 0x20;
constexpr u32 FLAG_RESURRECTABLE = 0x8;
constexpr u32 FLAG_ALLY = 0x100;
constexpr u32 FLAG_SPIRIT = 0x200;
constexpr u32 FLAG_MARKED = 0x4000;
constexpr u32 STATUS_SPENT = 0x4;  // a dead character whose body can no longer be raised

enum Relation : u32 {
    RELATION_OWN = 1,
    RELATION_ANIMAL = 2,
    RELATION_HOSTILE = 3,
    RELATION_SIDE = 4,
    RELATION_ALLY = 5,
    RELATION_NEUTRAL = 6,
};

u32 EffectiveCharId(const CCharClient* ch) {
    return ch->m_overrideCharId ? ch->m_overrideCharId : ch->m_charId;
}

u32 RecordFlags(const CCharClient* ch) {
    const u32* desc = CharCliCharGetRecord(EffectiveCharId(ch));
    return desc ? desc[DESC_FLAGS] : 0;
}

// The character object of an agent of the character definition, or null.
CCharClient* CharOf(u32 agent) {
    u32 def = 0;
    void* object = nullptr;
    if (!AgentGetDef(agent, &def, &object) || def != KX_AGENTDEF_CHAR)
        return nullptr;
    return FindChar(agent);
}

u32 RelationOf(const CCharClient* ch) {
    const u32 token = AgentGetTeamToken(ch->m_agent);
    if (token != Ctx()->playerTeamToken) {
        if (token == TEAM_ANIMALS)
            return RELATION_ANIMAL;
        return TeamTokenIsNeutral(token) ? RELATION_NEUTRAL : RELATION_HOSTILE;
    }
    const u32 flags = RecordFlags(ch);
    if (ch->IsPlayer() || (flags & FLAG_OWN_SIDE))
        return RELATION_OWN;
    if (flags & FLAG_SPIRIT)
        return RELATION_NEUTRAL;
    return flags & FLAG_ALLY ? RELATION_ALLY : RELATION_SIDE;
}

bool InOwnParty(const CCharClient* ch) {
    if (ch->IsPlayer())
        return Procs().partyHasPlayer && Procs().partyHasPlayer(ch->m_charId - CHAR_CLASS_PLAYER_BASE);
    return Procs().partyHasAgent && Procs().partyHasAgent(ch->m_agent);
}

bool PetOf(u32 agent, u32 owner) {
    const Pet* pet = FindSorted(Ctx()->pets, agent);
    return pet && owner && pet->owner == owner;
}

}  // namespace

}  // namespace CharClient

using namespace CharClient;

// An agent that is no character (the views ask only for characters) reads as hostile.
u32 CharCliAgentGetRelation(u32 agent) {
    const CCharClient* ch = CharOf(agent);
    return ch ? RelationOf(ch) : RELATION_HOSTILE;
}

u32 CharCliAgentGetRecordFlags(u32 agent) {
    const CCharClient* ch = CharOf(agent);
    return ch ? RecordFlags(ch) : 0;
}

u32 CharCliSkillCanTarget(u32 targetType, u32 targetAgent) {
    ASSERTMSG(targetAgent, "targetAgent");
    const CCharClient* target = CharOf(targetAgent);
    const CCharClient* self = Ctx()->playerControlledChar;
    if (!target || !self)
        return 0;
    const u32 relation = RelationOf(target);
    const bool friendly = relation != RELATION_HOSTILE;
    const bool alive = !target->IsDead();
    const bool isSelf = target == self;
    const u32 flags = RecordFlags(target);
    switch (targetType) {
        case 0: return alive && isSelf;
        case 1: return alive;
        case 2: return alive && !isSelf;
        case 3: return friendly && alive;
        case 4: return friendly && alive && !isSelf;
        case 5:
        case 16: return !friendly && alive;
        case 6: return !alive && !isSelf && InOwnParty(target);
        case 7: return !alive && PetOf(targetAgent, self->m_agent);
        case 8:
        case 10: return 0;
        case 9: return alive && (flags & FLAG_SPIRIT);
        case 11: return !alive && !(target->m_status & STATUS_SPENT) && (flags & FLAG_RESURRECTABLE);
        case 12: return alive && target->IsPlayer();
        case 13: return alive && target->IsPlayer() && !isSelf;
        case 14: return friendly && alive && (flags & FLAG_ALLY);
        case 15: return friendly && !alive && !isSelf;
        case 18: return friendly && alive && (flags & FLAG_MARKED);
        case 19: return alive && (flags & FLAG_MARKED);
        default: ASSERTMSG(false, "No valid case for switch variable 'targetType'"); return 0;
    }
}
