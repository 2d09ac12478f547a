// The gadget client's context: the type table, the records of gadget agents (definition 2) and
// of the null definition 3, their names, and the team texture of map props.
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "Base/Rtl/Log.h"
#include "Base/Rtl/Prop.h"
#include "Base/Services/Deploy.h"
#include "Engine/Agent/Agent.h"
#include "Kx/Const/Programmer/ConstColor.h"
#include "Kx/Gadget/Gadget.h"
#include "Kx/Gadget/GadgetInt.h"

namespace GadgetClient {

namespace {

// Keeps the gadget client's state in a property slot: a type table indexed as the server numbers
// it and one record per gadget agent. The agent engine calls GadgetAgentFactory to make a record,
// then GadgetAgentProc forwards the agent's creation and removal to the view procedures and drops
// the record at the end. Message handlers reach the same state through FindGadget and GrowTypes.
// The procedure table sits outside the context, so it survives the context's destruction.
GadgetCliProcs s_procs;

void* GadgetCliCreate() {
    // The agent engine's state is made first (a lower slot): gadget agents get their records
    // from here.
    if (PropSlot(PROP_SLOT_AGENT))
        RegisterDefs();
    return new GadgetCliContext;
}

void GadgetCliDestroy(void* state) {
    delete (GadgetCliContext*)state;
}

// These constants exist for their initialisers, which register the two functions during static
// initialisation.
const u32 s_slotCreate = PropRegisterCreate(PROP_SLOT_GADGET, GadgetCliCreate);
const u32 s_slotDestroy = PropRegisterDestroy(PROP_SLOT_GADGET, GadgetCliDestroy);

void GadgetAgentProc(const AgentNotify* notify) {
    GadgetCliContext* c = Ctx();
    if (!c)
        return;
    GadgetRecord* g = FindRecord(notify->targetAgent);
    if (!g)
        return;
    // Decided from the record's own copy of the flags, so creation and removal agree even if the
    // type is redefined in between.
    const bool viewed = !(g->flags & GADGET_FLAG_NO_VIEW);
    switch (notify->code) {
        case NOTIFY_CREATE:
            if (viewed && Procs().viewCreate)
                Procs().viewCreate(g->agent, g->typeIndex);
            break;
        case NOTIFY_REMOVE:
            if (viewed && Procs().viewDestroy)
                Procs().viewDestroy(g->agent);
            // Erasing destroys the record, so g must not be used after this and the view has to be
            // told first.
            c->records.erase(g->agent);
            break;
        default: break;
    }
}

void GadgetAgentFactory(u32 agentId, u32 typeIndex, u32, AgentClassInfo* info) {
    // The handler is set before the context is tested, so an agent made without a context still
    // has one; GadgetAgentProc then returns early.
    info->handler = GadgetAgentProc;
    info->defObject = nullptr;
    GadgetCliContext* c = Ctx();
    if (!c)
        return;
    auto g = std::make_unique<GadgetRecord>();
    g->agent = agentId;
    g->typeIndex = typeIndex;
    // With three types, index 3 is unknown. An index inside the table that was only passed over
    // while growing has value 0 and counts as viewed.
    if (typeIndex < c->types.size()) {
        g->flags = c->types[typeIndex].value;
    } else {
        // A type the server never defined: the agent stands without a view.
        LogMsg(2, "Gadget agent %u of unknown type %u: no view", agentId, typeIndex);
        g->flags = GADGET_FLAG_NO_VIEW;
    }
    // The map owns the record and defObject only borrows it. The pointer is taken before the move,
    // which leaves g null.
    info->defObject = g.get();
    c->records[agentId] = std::move(g);
}

void NullNotify(const AgentNotify*) {}

void GadgetNullFactory(u32, u32, u32, AgentClassInfo* info) {
    info->handler = NullNotify;
    info->defObject = nullptr;
}

}  // namespace

GadgetCliContext* Ctx() {
    return (GadgetCliContext*)PropGet(PROP_SLOT_GADGET);
}

const GadgetCliProcs& Procs() {
    return s_procs;
}

void RegisterDefs() {
    AgentDefRegister(KX_AGENTDEF_GADGET, GadgetAgentFactory);
    AgentDefRegister(KX_AGENTDEF_GADGET_NULL, GadgetNullFactory);
}

GadgetRecord* FindRecord(u32 agent) {
    GadgetCliContext* c = Ctx();
    if (!c)
        return nullptr;
    auto it = c->records.find(agent);
    // Records are held by pointer, so a result stays valid while other agents come and go, until
    // its own agent is removed.
    return it == c->records.end() ? nullptr : it->second.get();
}

GadgetRecord* FindGadget(u32 agent, u32 msgId) {
    u32 def = 0;
    void* object = nullptr;
    if (!AgentGetDef(agent, &def, &object) || def != KX_AGENTDEF_GADGET) {
        LogMsg(2, "Gadget message %#x: agent %u is no gadget, dropped", msgId, agent);
        return nullptr;
    }
    GadgetRecord* g = FindRecord(agent);
    if (!g)
        LogMsg(2, "Gadget message %#x: gadget %u has no record, dropped", msgId, agent);
    return g;
}

// Growing can move the whole table, so a returned pointer holds only until the next growth. With
// four types, index 9 makes ten and leaves 4 to 8 at their defaults. The limit test comes first,
// which also keeps index + 1 from wrapping.
GadgetType* GrowTypes(u32 index, u32 msgId) {
    GadgetCliContext* c = Ctx();
    const u32 limit = DeployGetU32("gadget.maxTypes");
    if (index >= limit) {
        LogMsg(2, "Gadget message %#x: type index %u at or past %u, dropped", msgId, index, limit);
        return nullptr;
    }
    if (index >= c->types.size())
        c->types.resize(index + 1);
    return &c->types[index];
}

}  // namespace GadgetClient

using namespace GadgetClient;

void GadgetCliSetProcs(const GadgetCliProcs* procs) {
    // The table is copied, so the caller need not keep its own; null puts back a default one.
    s_procs = procs ? *procs : GadgetCliProcs{};
}

const GadgetCliType* GadgetCliGetEntry(u32 index) {
    GadgetCliContext* c = Ctx();
    if (!c || index >= c->types.size())
        return nullptr;
    GadgetType& t = c->types[index];
    // Refilled on each call. The name points into the type's string, so the entry is good only
    // until the type is renamed or the table grows.
    t.entry = {t.modelFileId, t.value, t.percentage, t.hasName ? t.name.c_str() : nullptr};
    return &t.entry;
}

u32 GadgetCliTypeCount() {
    GadgetCliContext* c = Ctx();
    return c ? (u32)c->types.size() : 0;
}

const char16_t* GadgetCliGetName(u32 agent) {
    u32 def = 0;
    void* object = nullptr;
    if (!AgentGetDef(agent, &def, &object) || def != KX_AGENTDEF_GADGET) {
        LogMsg(2, "Gadget name of agent %u, which is no gadget: none", agent);
        return u"";
    }
    const GadgetRecord* g = FindRecord(agent);
    if (!g)
        return u"";
    // The agent's own name wins over its type's; an empty text stands in when neither exists, so
    // callers never get null.
    if (g->hasName)
        return g->name.c_str();
    const GadgetCliType* t = GadgetCliGetEntry(g->typeIndex);
    return t && t->name ? t->name : u"";
}

u32 GadgetCliGetState(u32 agent) {
    const GadgetRecord* g = FindRecord(agent);
    // 0 is also the state a new record starts with, so it does not tell a missing gadget from an
    // idle one.
    return g ? g->state : 0;
}

void GadgetTeamTextureCallback(HGrTexture texture, u32 teamToken, u32 slot2) {
    const GadgetCliProcs& p = Procs();
    if (!p.missionValidateTeam || !p.missionValidateTeam(teamToken)) {
        LogMsg(2, "Gadget team texture: team token %#x refused", teamToken);
        return;
    }
    const u32 party = p.missionFindGame ? p.missionFindGame(teamToken, 0) : 0;
    const u32 colour = p.missionTeamGetColor ? p.missionTeamGetColor(party) : 0;
    const u32* emblem = p.missionTeamGetEmblem ? p.missionTeamGetEmblem(party) : nullptr;
    // The emblem replaces the tint: once chosen, this returns even without a blit procedure. A
    // nonzero slot2 without an emblem falls through to the tint.
    if (slot2 && emblem) {
        if (p.blitEmblem)
            p.blitEmblem(texture, emblem, colour);
        return;
    }
    if (!colour)
        return;
    const ColorAdjust* tint = ConstColorGetTeamTint(colour);
    if (tint && texture)
        GrTextureAdjustColor(texture, tint->c[0], tint->c[1], tint->c[2], tint->c[3], tint->c[4]);
}
