// Assignment of items: the server marks an item as assigned to someone for a while; the view
// of the item lying in the world shows it until the timer runs out or the server says otherwise.
#include <cmath>

#include "Base/Rtl/Log.h"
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

}  // namespace ItemClient
