// Assignment of items: the server marks an item as assigned to someone for a while; the view
// of the item lying in the world shows it until the timer runs out or the server says otherwise.
// And the item agents (definition 4) that stand for items lying in the world, whose views show
// that assignment.
#include <cmath>

#include "Base/Rtl/Log.h"
#include "Engine/Agent/Agent.h"
#include "Kx/Item/ItemCliInt.h"
#include "Kx/Item/ItemTimer.h"

namespace ItemClient {

class CAssignTimer : public CItemTimer {
public:
    CAssignTimer(u32 itemId, u32 assignee) : CItemTimer(itemId), m_assignee(assignee) {}
    u32 m_assignee;

protected:
    void Fire(uintptr_t object, u32 value) override;
};

namespace {

void TellView(const CItem* item, u32 assignee) {
    if (item->agentId && Procs().itemViewSetAssignee)
        Procs().itemViewSetAssignee(item->agentId, assignee);
}

void DestroyTimer(u32 itemId) {
    Context* c = Ctx();
    auto it = c->timers.find(itemId);
    if (it == c->timers.end())
        return;
    CAssignTimer* timer = it->second;
    c->timers.erase(it);
    timer->CancelAll();
    delete timer;
}

}  // namespace

// The assignment ran out.
void CAssignTimer::Fire(uintptr_t, u32) {
    const u32 id = Key();
    CItem* item = Find(id);
    if (item && (item->internalFlags & ITEM_INTERNAL_ASSIGNED)) {
        TellView(item, 0);
        item->internalFlags &= (u8)~ITEM_INTERNAL_ASSIGNED;
    }
    DestroyTimer(id);  // this timer: nothing of it is touched after
}

void Assign(CItem* item, u32 assignee, f32 seconds) {
    Unassign(item);
    item->internalFlags |= ITEM_INTERNAL_ASSIGNED;
    Context* c = Ctx();
    CAssignTimer*& timer = c->timers[item->id];
    if (!timer)
        timer = new CAssignTimer(item->id, assignee);
    timer->m_assignee = assignee;
    // Not a number, or no time at all: over at once; beyond the clock's range: capped.
    const double ms = (double)seconds * 1000.0;
    u32 delay;
    if (!(ms >= 0.5))
        delay = 0;
    else if (ms >= 4294967295.0)
        delay = 0xFFFFFFFFu;
    else
        delay = (u32)std::lround(ms);
    if (delay) {
        TellView(item, assignee);
        timer->Add(item->id, delay, assignee);
    } else {
        timer->Add(item->id, 0, assignee);  // fires at once and frees the timer
    }
}

void Unassign(CItem* item) {
    if (!(item->internalFlags & ITEM_INTERNAL_ASSIGNED))
        return;
    DestroyTimer(item->id);
    TellView(item, 0);
    item->internalFlags &= (u8)~ITEM_INTERNAL_ASSIGNED;
}

// ---- Item agents ----

namespace {

constexpr u32 KX_AGENTDEF_ITEM = 4;

void ItemAgentNotify(const AgentNotify* n) {
    Context* c = Ctx();
    if (!c)
        return;
    auto it = c->itemAgents.find(n->targetAgent);
    if (it == c->itemAgents.end())
        return;
    const u32 agent = it->first, itemId = it->second;
    CItem* item = Find(itemId);
    switch (n->code) {
        case NOTIFY_CREATE:
            if (!item) {
                LogMsg(2, "Item agent %u of unknown item %u: no view", agent, itemId);
                return;
            }
            item->agentId = agent;
            if (Procs().itemViewCreate)
                Procs().itemViewCreate(agent, itemId);
            if (item->internalFlags & ITEM_INTERNAL_ASSIGNED) {
                auto timer = c->timers.find(itemId);
                if (timer != c->timers.end())
                    TellView(item, timer->second->m_assignee);
            }
            break;
        case NOTIFY_REMOVE:
            if (item && item->agentId == agent)
                item->agentId = 0;
            if (Procs().itemViewRemove)
                Procs().itemViewRemove(agent);
            c->itemAgents.erase(it);
            break;
        default: break;
    }
}

void ItemAgentFactory(u32 agentId, u32 itemId, u32, AgentClassInfo* info) {
    info->handler = ItemAgentNotify;
    info->defObject = nullptr;
    if (Context* c = Ctx())
        c->itemAgents[agentId] = itemId;
}

}  // namespace

void RegisterItemAgentDef() {
    AgentDefRegister(KX_AGENTDEF_ITEM, ItemAgentFactory);
}

}  // namespace ItemClient
