// The notification queue through which the engine tells the client modules what happened to
// their agents. Records go into the current queue; a delivery works the other one, and swaps
// once, so that what a handler raises waits for the next delivery.
#include "Base/Rtl/Assert.h"
#include "Engine/Agent/AgInternal.h"

namespace IAgent {

void NotifyRegister(Context* c, u32 id, AgentNotifyProc handler, void* defObject) {
    ASSERTMSG(id, "agent");
    ASSERTMSG(handler, "func");
    std::vector<NotifyEntry>& entries = c->notify.entries;
    if (entries.size() <= id)
        entries.resize(id + 1);
    entries[id] = NotifyEntry{handler, defObject};
    // Room for a burst of notifications from every agent at once, made while agents are added
    // (which allocate anyway), so that a frame's notifications never allocate.
    const size_t room = 4 * (size_t)c->track.agentCount + 16;
    for (std::vector<NotifyRecord>& q : c->notify.queue)
        if (q.capacity() < room)
            q.reserve(room);
}

void NotifyQueue(Context* c, u32 kind, u32 agent, u32 other, u32 value) {
    const World& sync = c->world[WORLD_SYNC];
    const CAgent* a = sync.Get(agent);
    if (!a)
        return;
    const CAgent* o = other ? sync.Get(other) : nullptr;
    if (a->IsDestroying() || (o && o->IsDestroying()))
        return;
    if (agent >= c->notify.entries.size() || !c->notify.entries[agent].handler)
        return;
    const NotifyEntry& entry = c->notify.entries[agent];
    NotifyRecord record{};
    record.handler = entry.handler;
    record.notify.code = kind;
    record.notify.targetAgent = agent;
    record.notify.agentDef = a->m_agentDef;
    record.notify.defObject = entry.defObject;
    if (o) {
        record.notify.otherAgent = other;
        record.notify.otherDef = o->m_agentDef;
        record.notify.otherDefObject = other < c->notify.entries.size() ? c->notify.entries[other].defObject : nullptr;
    }
    record.notify.value = value;
    c->notify.queue[c->notify.current].push_back(record);
}

void NotifyDeliver(Context* c) {
    NotifyState& n = c->notify;
    if (n.delivering)
        return;
    ++n.delivering;
    for (u32 round = 0; round < 2; ++round) {
        std::vector<NotifyRecord>& q = n.queue[n.current ^ 1];
        for (size_t i = 0; i < q.size(); ++i) {
            const NotifyRecord record = q[i];
            record.handler(&record.notify);
            if (record.notify.code == NOTIFY_REMOVE)
                DestroyAgent(c, record.notify.targetAgent);
        }
        q.clear();
        if (n.queue[n.current].empty() || round)
            break;
        n.current ^= 1;
    }
    --n.delivering;
}

bool NotifyEmpty(const Context* c) {
    return c->notify.queue[0].empty() && c->notify.queue[1].empty();
}

}  // namespace IAgent
