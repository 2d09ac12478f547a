// Typed values of character agents: the whole-number and float values the server attaches to an
// agent by type, the regenerating pools they move, the character object's share of them and the
// values the windows and the composite models read back.
#include <cmath>
#include <cstring>

#include "Base/Rtl/Assert.h"
#include "Kx/Char/Cli/ChCliInt.h"
#include "Kx/Char/Cli/ChCliMsg.h"
#include "Kx/UiMsg/UiMsg.h"
#include "Net/Msg/MsgReader.h"

namespace CharClient {

namespace {

// Indices into the pool array of AgentPools. The view procs number their stats otherwise: energy
// is 2 here, but 1 in the calls below (type 42 gives 42 - 41), so the two numberings must not be
// mixed.
enum Pool : u32 { POOL_HEALTH = 0, POOL_CAP = 1, POOL_ENERGY = 2 };
// A higher type still reaches the pools and the character object, but RecvTyped returns before its
// view switch; a new case there past 66 needs this raised too.
constexpr u32 TYPE_LAST_SHOWN = 66;
constexpr u32 EQUIP_SLOTS = 5;

// Grows the table up to the agent, so a first message finds a default entry. The index comes from
// the server, so callers test AgentOk first; otherwise one message could ask for a huge table.
AgentPools& PoolsOf(Context* c, u32 agent) {
    if (agent >= c->agentPools.size())
        c->agentPools.resize(agent + 1);
    return c->agentPools[agent];
}

// Grows on demand like PoolsOf, under the same precondition. The getters at the end of the file
// test the size instead, so that a read adds no entry.
AgentValues& ValuesOf(Context* c, u32 agent) {
    if (agent >= c->agentValues.size())
        c->agentValues.resize(agent + 1);
    return c->agentValues[agent];
}

// What no pool can take: a maximum that is no positive number, a fraction past full.
const char* PoolFault(u32 type, u32 value) {
    // The value is unsigned, so 0 is the only maximum that is not positive.
    if ((type == 41 || type == 42) && value == 0)
        return "pool maximum 0";
    return nullptr;
}

const char* FloatPoolFault(u32 type, f32 value) {
    // Tested first and for every type: a NaN compares false with 1.0f and would pass the fraction
    // test below.
    if (!Finite(value))
        return "value is no number";
    if ((type == 33 || type == 34) && value > 1.0f)
        return "pool fraction past full";
    return nullptr;
}

// Type 22 plays the action its gathered parameters choose: a sequence (26, then 27), a cheer
// (25), else an emote with 24 and 23; type 28 is always the emote, marked by bit 0x10 of 23.
void PlayEffect(u32 type, u32 agent, u32 value, const u32 params[5]) {
    // params[i] holds what type 23 + i stored, and 0 counts as not sent.
    const u32 p23 = params[0], p24 = params[1], p25 = params[2], p26 = params[3], p27 = params[4];
    const CharCliViewProcs& v = ViewProcs();
    if (type == 28) {
        if (v.charQueueEmote)
            v.charQueueEmote(agent, value, p24, p23 | 0x10);
    } else if (p26) {
        // The parameter alone picks the branch. With 26 set but no proc registered nothing plays;
        // it does not fall through to 27 or the emote.
        if (v.charQueueSequenceA)
            v.charQueueSequenceA(agent, value, p26);
    } else if (p27) {
        if (v.charQueueSequenceB)
            v.charQueueSequenceB(agent, value, p27);
    } else if (p25) {
        if (v.charQueueCheer)
            v.charQueueCheer(agent, value, p25);
    } else if (v.charQueueEmote) {
        v.charQueueEmote(agent, value, p24, p23);
    }
}

// 0x9e {type, agent, value} and 0x9f {type, agent, source, value}.
u32 RecvTyped(const void* msg, void*) {
    const u32 id = Word((const u8*)msg);
    CMsgReader r(msg);
    const u32 type = r.U32(), agent = r.U32();
    // 0x9e has no source word, and reading one would take the value in its place. 0 then stands
    // for no source.
    const u32 source = id == 0x9f ? r.U32() : 0;
    const u32 value = r.U32();
    // Both numbers are tested before PoolsOf can size a table by the agent.
    if (!AgentOk(agent) || !AgentOk(source))
        return Drop(id, "agent past the limit");
    if (const char* fault = PoolFault(type, value))
        return Drop(id, fault);
    // For these two types the source is no agent but the slot that indexes equipModel or
    // equipData: 4 passes, 5 is dropped.
    if ((type == 14 || type == 15) && source >= EQUIP_SLOTS)
        return Drop(id, "equipment slot past the last");
    Context* c = Ctx();
    AgentPools& pools = PoolsOf(c, agent);
    const u32 now = ClockNow();
    // False while the status has the dead bit; it matters only to the SetMax calls of types 41 and
    // 42.
    const bool shift = !(pools.status & CHAR_STATUS_DEAD);
    switch (type) {
        case 32:
            pools.pool[POOL_ENERGY].SetFraction(now, 1.0f);
            pools.pool[POOL_ENERGY].SetRate(now, 0.0f);
            break;
        case 41:
            pools.pool[POOL_HEALTH].SetMax(now, (f32)value, shift);
            // Health and its cap share one maximum, so the cap fractions of 0x9c and the health
            // fractions are on one scale and types 52 and 62 can compare the two pools directly.
            pools.pool[POOL_CAP].SetMax(now, (f32)value, shift);
            break;
        case 42: pools.pool[POOL_ENERGY].SetMax(now, (f32)value, shift); break;
        default: break;
    }
    CCharClient* ch = FindChar(agent);
    if (ch) {
        ch->SetTypedValue(type, value);
        // Only an action with a source turns the character; by 0x9e the source is 0 and the facing
        // stays.
        if ((type == 4 || type == 50 || type == 60) && source)
            CharCliFaceAgent(ch, source);
    }
    // Kept in the context, not per agent, until a float message of type 16 to 18, 55 or 56 hands
    // it to the view and zeroes it. Type 10 must therefore come before the message it belongs to.
    if (type == 10)
        c->word10 = value;
    else if (type == 64)
        c->effectTarget = agent;
    // The state above is kept up to date even with the synth flag set; the stored values and the
    // view calls below are skipped.
    if ((c->clientFlags & CHAR_CLIENT_FLAG_SYNTH) || type > TYPE_LAST_SHOWN)
        return 1;
    AgentValues& values = ValuesOf(c, agent);
    const CharCliViewProcs& v = ViewProcs();
    switch (type) {
        case 0:
            // Stored before the rebuild is asked for, so that a view calling
            // CharCliAgentGetAppearance meanwhile reads the new word.
            values.appearance = value;
            Show(v.charRebuildComposite, agent, value);
            break;
        case 1: Show(v.charQueueStrikeBegin, agent); break;
        case 2: Show(v.charQueueStrikeBeginAlt, agent); break;
        case 3: Show(v.charQueueAttackStop, agent); break;
        case 4: Show(v.charQueueAttack, agent, source, 0u); break;
        case 6:
        case 7: Show(v.charSetAura, agent, value, type == 6 ? 1u : 0u); break;
        case 9: Show(v.charQueueCameraShake, agent); break;
        case 11: Show(v.charAttachMarker, agent, value); break;
        case 12: Show(v.charDetachMarker, agent); break;
        case 13: Show(v.charQueueCompositeNotify, agent); break;
        case 14:
            values.equipModel[source] = value;
            Show(v.charRebuildComposite, agent, value);
            break;
        case 15:
            values.equipData[source] = value;
            Show(v.charRebuildComposite, agent, value);
            break;
        case 19: Show(v.charSetLongAttack, agent); break;
        case 20: Show(v.charStartEffectOnChar, agent, source, value); break;
        // Type 21 is an effect without a separate source, so the agent stands in as its own.
        case 21: Show(v.charStartEffectOnChar, agent, agent, value); break;
        case 22:
        case 28:
            PlayEffect(type, agent, value, c->effectParams);
            // Cleared after each effect, or the next one would inherit these parameters and
            // perhaps choose another action.
            memset(c->effectParams, 0, sizeof(c->effectParams));
            break;
        case 23:
        case 24:
        case 25:
        case 26:
        // Type 26 lands in index 3, which PlayEffect reads as p26. The array is shared by all
        // agents, so the next type 22 or 28 uses it whatever agent it names.
        case 27: c->effectParams[type - 23] = value; break;
        case 29: Show(v.charSetGlow, agent, value); break;
        case 30: Show(v.charSetDataWord, agent, value); break;
        case 31: Show(v.charSetDataWordNow, agent, value); break;
        case 32:
            // Stat 1 is energy for the view: the same stop and refill that the pool got above.
            Show(v.charSetStatRate, agent, 1u, 0.0f);
            Show(v.charSetStatValue, agent, 1u, 1.0f);
            break;
        case 35: Show(v.charKnockDown, agent, 0.4f); break;
        case 36:
            values.level = value;
            Show(v.charSetLevelNow, agent, value);
            break;
        case 37:
            values.level = value;
            SetHeroLevel(agent, value);
            Show(v.charSetLevel, agent, value);
            break;
        case 38: Show(v.charShowEngagement, agent, source, value); break;
        case 39: Show(v.charQueuePickUp, agent, value); break;
        case 41:
        case 42: Show(v.charSetStatMax, agent, type - 41, value); break;
        case 46: Show(v.charQueueSkillStrike, agent); break;
        case 47: Show(v.charQueueSkillStrikeAlt, agent); break;
        case 48: Broadcast(UI_MSG_AGENT_VALUE_EVENT, {agent, value}); break;
        case 49: Show(v.charQueueSkillAttackStop, agent); break;
        case 50: Show(v.charQueueSkillAttack, agent, source, value); break;
        case 54: Show(v.charShowNumber, agent, 0u, value); break;
        case 58: Show(v.charQueueSkillRelease, agent); break;
        case 59: Show(v.charQueueSkillCastStop, agent); break;
        case 60: Show(v.charQueueSkillCast, agent, source, value); break;
        case 65: Show(v.charSetTeamColor, agent, value); break;
        case 66: Show(v.charSetDataByte7, agent, value); break;
        default: break;
    }
    return 1;
}

// 0xa1 {type, agent, value} and 0xa2 {type, agent, source, value}: the value is a float.
u32 RecvTypedFloat(const void* msg, void*) {
    const u32 id = Word((const u8*)msg);
    CMsgReader r(msg);
    const u32 type = r.U32(), agent = r.U32();
    const u32 source = id == 0xa2 ? r.U32() : 0;
    const f32 value = Float(r.U32());
    if (!AgentOk(agent) || !AgentOk(source))
        return Drop(id, "agent past the limit");
    if (const char* fault = FloatPoolFault(type, value))
        return Drop(id, fault);
    Context* c = Ctx();
    // This pointer leads into the shared table, so nothing before its last use may call PoolsOf
    // for another agent and grow it.
    CharPool* pool = PoolsOf(c, agent).pool;
    const u32 now = ClockNow();
    switch (type) {
        case 16:
        case 55: {
            CharPool& p = pool[POOL_ENERGY];
            // Read at now first, so that the change starts from the regenerated value and not from
            // an old one. The change is a fraction of the maximum: with a maximum of 40, -0.25
            // gives -10.
            const f32 base = p.ValueAt(now);
            p.Set(now, base, value * p.max, true);
            break;
        }
        case 33: pool[POOL_HEALTH].SetFraction(now, value); break;
        case 34: pool[POOL_ENERGY].SetFraction(now, value); break;
        // The rate also comes as a fraction: 0.05 with a maximum of 400 makes 20. The product is
        // fixed here, so the maximum has to be known before the rate arrives.
        case 43: pool[POOL_HEALTH].SetRate(now, value * pool[POOL_HEALTH].max); break;
        case 44: pool[POOL_ENERGY].SetRate(now, value * pool[POOL_ENERGY].max); break;
        case 52:
        case 62: {
            // Health can stand above the cap, so the change starts from the lower of the two:
            // health 300 under a cap of 250 starts from 250.
            const f32 base = std::fmin(pool[POOL_HEALTH].ValueAt(now), pool[POOL_CAP].ValueAt(now));
            pool[POOL_HEALTH].Set(now, base, value * pool[POOL_HEALTH].max, true);
            break;
        }
        default: break;
    }
    if (CCharClient* ch = FindChar(agent))
        ch->SetTypedFloat(type, value);
    if (c->clientFlags & CHAR_CLIENT_FLAG_SYNTH)
        return 1;
    const CharCliViewProcs& v = ViewProcs();
    switch (type) {
        case 16:
        case 17:
        case 18:
            // type - 16 tells the view which of the three kinds it is, 0 to 2. Of these only type
            // 16 also moved a pool above.
            Show(v.charApplyDamage, agent, source, value, c->word10, type - 16);
            c->word10 = 0;  // the damage shown took it
            break;
        case 33:
        case 34: Show(v.charSetStatValue, agent, type - 33, value); break;
        case 43:
        case 44: Show(v.charSetStatRate, agent, type - 43, value); break;
        case 52:
        // These pass 0 where types 55 and 56 pass word10, and leave word10 for a later message.
        case 53: Show(v.charApplyStatChange, agent, source, 0u, value, 0u, type - 52); break;
        case 55:
        case 56:
            Show(v.charApplyStatChange, agent, source, 1u, value, c->word10, type - 55);
            c->word10 = 0;
            break;
        case 61: Show(v.charQueueSkillTime, agent, value); break;
        case 62: Show(v.charAddEnergy, agent, 0u, value); break;
        case 63: Show(v.charKnockDown, agent, value); break;
        default: break;
    }
    return 1;
}

// 0x9c {agent, value, rate}: the cap pool, both as fractions of its maximum.
u32 Recv9C(const void* msg, void*) {
    CMsgReader r(msg);
    const u32 agent = r.U32();
    const f32 value = Float(r.U32()), rate = Float(r.U32());
    if (!AgentOk(agent))
        return Drop(0x9c, "agent past the limit");
    if (!Finite(value) || !Finite(rate))
        return Drop(0x9c, "value is no number");
    CharPool& p = PoolsOf(Ctx(), agent).pool[POOL_CAP];
    const u32 now = ClockNow();
    // Turned into points by the maximum that type 41 set: 0.8 of 400 is 320. The view below gets
    // the bare fractions.
    p.SetValue(now, value * p.max);
    p.SetRate(now, rate * p.max);
    Show(ViewProcs().charSetStatCap, agent, 0u, value, rate);
    return 1;
}

constexpr u32 ITEM_KIND_BUNDLE = 6;
// The view slot of each equipment prop.
constexpr u32 VIEW_SLOT[CCharClient::EQUIPMENT_PROPS] = {0, 1, 2, 5, 3, 6, 4, 7, 8};

// Kind 0 answers both for no item and for a missing item proc, so neither counts as a bundle.
u32 ItemKind(u32 item) {
    return item && Procs().itemGetKind ? Procs().itemGetKind(item) : 0;
}

void SetEquipment(CCharClient* ch, u32 prop, u32 value) {
    // Must be read before the store below, which overwrites it when prop is 0.
    const u32 oldHeld = ch->m_equipment[0];
    ch->m_equipment[prop] = value;
    if (prop == 0) {
        // CharCliAgentGetBundle relies on this kind matching prop 0, so the two change together.
        ch->m_weaponKind = value ? ItemKind(value) : CCharClient::WEAPON_NONE;
        // The same item sent again tells nothing. Going from one bundle straight to another
        // broadcasts only the taking, as the second branch is then not reached.
        if (value != oldHeld && ItemKind(value) == ITEM_KIND_BUNDLE)
            Broadcast(UI_MSG_BUNDLE_TAKEN, {ch->m_agent, value});
        else if (value != oldHeld && ItemKind(oldHeld) == ITEM_KIND_BUNDLE)
            Broadcast(UI_MSG_BUNDLE_DROPPED, {ch->m_agent});
    }
    if (ViewProcs().charSetEquip)
        ViewProcs().charSetEquip(ch->m_agent, VIEW_SLOT[prop], value);
}

// 0x6c {agent, props 0 and 1}, 0x6d {agent, props 0 to 8}, 0x6e {agent, prop, value}.
u32 RecvEquipment(const void* msg, void*) {
    const u32 id = Word((const u8*)msg);
    CMsgReader r(msg);
    const u32 agent = r.U32();
    CCharClient* ch = AgentOk(agent) ? FindChar(agent) : nullptr;
    if (!ch)
        return Drop(id, "agent is no character");
    if (id == 0x6e) {
        const u32 prop = r.U32(), value = r.U32();
        // The prop indexes both m_equipment and VIEW_SLOT, so it is tested before SetEquipment.
        if (prop >= CCharClient::EQUIPMENT_PROPS)
            return Drop(id, "equipment prop past the last");
        SetEquipment(ch, prop, value);
        return 1;
    }
    const u32 count = id == 0x6c ? 2 : CCharClient::EQUIPMENT_PROPS;
    for (u32 prop = 0; prop < count; ++prop)
        SetEquipment(ch, prop, r.U32());
    return 1;
}

}  // namespace

// Where ids share a handler, it reads the id from the message's first word to know the layout.
void AddValueHandlers(HandlerList* list) {
    list->Add(0x6c, RecvEquipment);
    list->Add(0x6d, RecvEquipment);
    list->Add(0x6e, RecvEquipment);
    list->Add(0x9c, Recv9C);
    list->Add(0x9e, RecvTyped);
    list->Add(0x9f, RecvTyped);
    list->Add(0xa1, RecvTypedFloat);
    list->Add(0xa2, RecvTypedFloat);
}

}  // namespace CharClient

using namespace CharClient;

u32 CharCliAgentGetAppearance(u32 agent) {
    const Context* c = Ctx();
    return agent < c->agentValues.size() ? c->agentValues[agent].appearance : 0;
}

u32 CharCliAgentGetEquipModel(u32 agent, u32 slot) {
    ASSERTMSG(slot < EQUIP_SLOTS, "id < 5");
    const Context* c = Ctx();
    return agent < c->agentValues.size() ? c->agentValues[agent].equipModel[slot] : 0;
}

u32 CharCliAgentGetEquipData(u32 agent, u32 slot) {
    ASSERTMSG(slot < EQUIP_SLOTS, "id < 5");
    const Context* c = Ctx();
    return agent < c->agentValues.size() ? c->agentValues[agent].equipData[slot] : 0;
}

// Answers the held item only while it is a bundle; an ordinary weapon, an empty hand and an
// unknown agent all give 0.
u32 CharCliAgentGetBundle(u32 agent) {
    const CCharClient* ch = FindChar(agent);
    return ch && ch->m_weaponKind == ITEM_KIND_BUNDLE ? ch->m_equipment[0] : 0;
}

f32 CharCliAgentGetPool(u32 agent, u32 pool) {
    const Context* c = Ctx();
    if (agent >= c->agentPools.size() || pool >= 3)
        return 0;
    // Computed for the moment of the call, so a regenerating pool reads differently from one call
    // to the next without a message between. Health is not held to the cap pool here.
    return c->agentPools[agent].pool[pool].ValueAt(ClockNow());
}
