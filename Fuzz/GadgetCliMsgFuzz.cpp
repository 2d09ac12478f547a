// Outside data of the gadget client: the game server's gadget messages laid out as the
// transport's decoder lays them out, their agent ids from a few live agents of the gadget, null
// and character definitions, their type indexes small or at the table's limit, between agents
// that come and go. Every call the client makes is checked as it is made (views only of gadget
// agents of a shown type, each made once and destroyed once; animation keys of the table; path
// layers below 32), and the type table and names after each step; a broken rule aborts.
//
// Input: repeated {byte: below 0xA0 a gadget message (a byte choosing it, then its fields, and
// for a type message a byte choosing its index); below 0xE0 an agent made (id, definition,
// type index from the bytes after it); else an agent removed (its id)}.
#include <cstdlib>
#include <cstring>
#include <set>
#include <vector>

#include "Base/Rtl/Prop.h"
#include "Engine/Agent/Agent.h"
#include "Fuzz/FuzzMsgRecord.h"
#include "Kx/Gadget/Gadget.h"
#include "Kx/Gadget/GadgetMsgTables.h"

namespace {

using Input = FuzzMsgInput;

constexpr u32 AGENTS = 12;
constexpr u32 MAX_TYPES = 4096;
constexpr u32 ANIMATION_KEYS[] = {0x00000000, 0x35E6AE29, 0x3D1F8A72, 0x31D3EDC8, 0x30502BC2, 0x30B261B9,
                                  0x311497B0, 0x3176CDA7, 0x31D9039E, 0x36F05E31, 0xF76334BD, 0xCC893A74,
                                  0x30141DF7, 0x6EBF21C4, 0x3036B0EC, 0x303419C9, 0x4AB1F342, 0xB303D4B2,
                                  0x8B83B5DE, 0x33DCAD77, 0x3CAF86A8, 0x45825FD9, 0x316D40A5, 0x3A4019D6,
                                  0x4312F307};

std::set<u32> s_views;  // agents the client gave a view

bool IsGadget(u32 agent) {
    u32 def = 0;
    void* object = nullptr;
    return AgentGetDef(agent, &def, &object) && def == KX_AGENTDEF_GADGET;
}

void ViewedGadget(u32 agent) {
    if (!IsGadget(agent) || !s_views.count(agent))
        abort();
}

void OnCreate(u32 agent, u32 type) {
    const GadgetCliType* t = GadgetCliGetEntry(type);
    if (!IsGadget(agent) || !t || (t->value & GADGET_FLAG_NO_VIEW) || !s_views.insert(agent).second)
        abort();
}

void OnDestroy(u32 agent) {
    if (!s_views.erase(agent))
        abort();
}

const GadgetCliProcs s_procs = {
    .viewCreate = OnCreate,
    .viewDestroy = OnDestroy,
    .viewActivate = [](u32 agent, u32 state) { ViewedGadget(agent), (void)state; },
    .viewSetIdle = [](u32 agent, u32) { ViewedGadget(agent); },
    .viewSetDisabled = [](u32 agent, bool) { ViewedGadget(agent); },
    .viewSetPartyColor = [](u32 agent, u32 token) {
        ViewedGadget(agent);
        if (token != 7)
            abort();
    },
    .viewSetTeamColor = [](u32 agent, u32 colour) {
        ViewedGadget(agent);
        if (colour > 0xFF)
            abort();
    },
    .propPlaySequence = [](u32 prop, u32 key, u32 mode) {
        bool known = false;
        for (u32 k : ANIMATION_KEYS)
            known |= k == key;
        if (!known || prop > 0xFFFF || (mode != 0 && mode != 3 && mode != 4 && mode != 7))
            abort();
    },
    .propSetColor = [](u32 prop, const f32* values) {
        if (prop > 0xFFFF || !values)
            abort();
    },
    .propResetBlitTexture = [](u32, u32 slot) {
        if (slot != 1 && slot != 2)
            abort();
    },
    .propSetTextureCallback = [](u32, u32 user, void (*cb)(HGrTexture, u32, u32)) {
        if (!user != !cb)
            abort();
        if (cb)
            cb(nullptr, user, user & 1);
    },
    .propSetPathing = [](u32, u32 layer, bool) {
        if (layer >= 32)
            abort();
    },
    .propSetSightState = [](u32, u32 state) {
        if (state != 1 && state != 2)
            abort();
    },
    .missionValidateTeam = [](u32 token) { return token == 7; },
    .missionFindGame = [](u32, u32) { return 1u; },
    .missionTeamGetColor = [](u32) { return 2u; },
    .missionTeamGetEmblem = [](u32) -> const u32* { return nullptr; },
    .blitEmblem = [](HGrTexture, const u32*, u32) { abort(); },
};

void Check() {
    const u32 count = GadgetCliTypeCount();
    if (count > MAX_TYPES)
        abort();
    for (u32 i = 0; i < count; ++i)
        if (!GadgetCliGetEntry(i))
            abort();
    if (GadgetCliGetEntry(count))
        abort();
    for (u32 id = 0; id <= AGENTS; ++id) {
        if (!GadgetCliGetName(id))
            abort();
        if (s_views.count(id) && !IsGadget(id))
            abort();
    }
}

void Deliver(Input* in, const ProtoTable& replies, const ProtoHandler* handlers, u32 count) {
    const MsgSendRow& row = replies.rows[in->Byte() % replies.count];
    std::vector<u8> record = FuzzMsgRecord(row, in);
    const u32 id = row.desc[0];
    // The first field: an agent of the few, or a type index small or at the limit.
    u32 first = in->Byte();
    if (id == 0x106 || id == 0x107) {
        const u32 pick[] = {first % 16, MAX_TYPES - 1, MAX_TYPES, 0xFFFFFFFF};
        first = pick[in->Byte() % 4];
    } else if (id >= 0x111 || id == 0x10c) {
        first %= AGENTS + 2;
    } else {
        first = ~0u;
    }
    if (first != ~0u && record.size() >= 8)
        for (u32 k = 0; k < 4; ++k)
            record[4 + k] = (u8)(first >> (8 * k));
    for (u32 i = 0; i < count; ++i)
        if (handlers[i].id == id && handlers[i].handler(record.data(), nullptr) != 1)
            abort();
}

// The agent engine's own message 0x20 of a standing agent.
void MakeAgent(Input* in) {
    const u32 id = 1 + in->Byte() % AGENTS;
    const u32 def = 1 + in->Byte() % 3;
    const u32 type = in->Byte() % 20;
    std::vector<u32> slots = {0x20, id, type, def, 1};
    const f32 floats[] = {1000, 1000};
    for (f32 f : floats) {
        u32 bits;
        memcpy(&bits, &f, 4);
        slots.push_back(bits);
    }
    slots.resize(64, 0);
    const AgentMsgTables tables = AgentMsgGetTables();
    for (u32 i = 0; i < tables.recvCount; ++i)
        if (tables.recvRows[i].desc[0] == 0x20 && !AgentValidate(id))
            tables.recvRows[i].handler(slots.data(), nullptr);
}

void RemoveAgent(u32 id) {
    std::vector<u32> slots = {0x21, id};
    slots.resize(64, 0);
    const AgentMsgTables tables = AgentMsgGetTables();
    for (u32 i = 0; i < tables.recvCount; ++i)
        if (tables.recvRows[i].desc[0] == 0x21 && AgentValidate(id))
            tables.recvRows[i].handler(slots.data(), nullptr);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    PropContext* context = PropContextCreate(0);
    PropContextSet(context);
    AgentSetWorldDims(0, 0, 8192, 8192);
    GadgetCliSetProcs(&s_procs);
    s_views.clear();
    u32 count = 0;
    const ProtoHandler* handlers = GadgetCliGetHandlers(&count);
    const ProtoTable replies = GadgetMsgReplies();
    Input in{data, data + size};
    while (in.p < in.end) {
        const u8 what = in.Byte();
        if (what < 0xA0)
            Deliver(&in, replies, handlers, count);
        else if (what < 0xE0)
            MakeAgent(&in);
        else
            RemoveAgent(1 + in.Byte() % AGENTS);
        Check();
    }
    AgentClearAll(1);
    if (!s_views.empty())
        abort();
    GadgetCliSetProcs(nullptr);
    PropContextSet(nullptr);
    PropContextDestroy(context);
    return 0;
}
