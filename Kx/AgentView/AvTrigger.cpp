// The trigger clock and queue, and the pools of the character records.
#include <new>

#include "Base/Rtl/Assert.h"
#include "Base/Rtl/BlockPool.h"
#include "Kx/AgentView/AvAgent.h"
#include "Kx/AgentView/AvGhost.h"
#include "Kx/AgentView/AvManager.h"

using IAgentView::ActionChar;
using IAgentView::CTrigger;
using IAgentView::EffectChar;

namespace {

const char* const TRIGGER_TAG = "IAgentView::CTrigger";
const char* const ACTION_TAG = "IAgentView::ActionChar";
const char* const EFFECT_TAG = "IAgentView::EffectChar";

struct TriggerState {
    // Seconds since agent-view start; only the update moves it.
    f64 clock = 0;
    // A binary min-heap by fire time: equal times leave in heap order.
    TPriQ<CTrigger, f32, PriQLessBefore> queue{LINK_OFFSET(CTrigger, m_queueLink)};
    // Each record type has its own pool; a block goes back with the same size it was taken with.
    CBlockPool triggers;
    CBlockPool actions;
    CBlockPool effects;
    // Counts action and effect records together; triggers are not in it.
    u32 recordsInUse = 0;
};

TriggerState s_triggers;

// Builds the record in pool memory and queues it at once. A nonzero agentId decides the delivery
// in AvTriggerFire; the callback is used only when it is 0.
CTrigger* Make(u32 type, f32 delay, uintptr_t context, uintptr_t extra, u32 agentId, CTrigger::Proc callback) {
    CTrigger* t = new (BlockPoolAlloc(&s_triggers.triggers, sizeof(CTrigger), TRIGGER_TAG)) CTrigger;
    t->m_type = type;
    t->m_context = context;
    t->m_extra = extra;
    t->m_agentId = agentId;
    t->m_callback = callback;
    // The fire time is single precision: the clock rounded, plus the delay.
    s_triggers.queue.Add(t, (f32)s_triggers.clock + delay);
    return t;
}

// Out of the queue and its owner's list; its actions are let go, not freed.
void Unlink(CTrigger* t) {
    // May run twice on one trigger: a cancel during delivery unlinks it, and the Free that ends
    // the delivery comes here again. The check keeps the second pass from removing it from the
    // queue once more.
    if (t->m_queueLink.IsLinked())
        s_triggers.queue.Remove(t);
    t->m_ownerLink.Unlink();
    t->m_actions.UnlinkAll();
}

// Unlinking comes first, so that neither the heap nor an owner's list is left pointing at a
// returned block.
void Free(CTrigger* t) {
    Unlink(t);
    t->~CTrigger();
    BlockPoolFree(&s_triggers.triggers, t, sizeof(CTrigger));
}

}  // namespace

// ---- Triggers ----

CTrigger* AvTriggerCreateForAgent(u32 type, f32 delay, uintptr_t value, uintptr_t extra, u32 agentId) {
    return Make(type, delay, value, extra, agentId, nullptr);
}

CTrigger* AvTriggerCreate(u32 type, f32 delay, uintptr_t context, uintptr_t extra, CTrigger::Proc callback) {
    return Make(type, delay, context, extra, 0, callback);
}

// The fired mark is set before delivery, so a handler that cancels its own trigger only unlinks it
// and the record stays valid until the handler returns. The agent is looked up by id at this
// moment; if it is gone, the trigger is freed undelivered.
void AvTriggerFire(CTrigger* t) {
    t->m_fired = 1;
    if (t->m_agentId) {
        if (IAgentView::CAgentView* view = ManagerFindAgent(t->m_agentId))
            view->OnTrigger(t);
    } else if (t->m_callback) {
        t->m_callback(t);
    }
    Free(t);
}

// The clock moves before any delivery, so delays set by handlers count from the new time. From
// 10.0 with 0.5 elapsed, triggers at 10.2 and 10.5 fire and one at 10.6 waits.
void AvTriggerUpdate(f32 elapsed) {
    s_triggers.clock += elapsed;
    // The top is read afresh each round because handlers may add or cancel triggers; one added
    // with no delay may still fire in this update.
    while (CTrigger* t = s_triggers.queue.Top()) {
        if (!((f64)t->Time() <= s_triggers.clock))
            break;
        AvTriggerFire(t);
    }
}

void AvTriggerCancel(CTrigger* t) {
    // A trigger being delivered is freed when its delivery ends.
    if (t->m_fired)
        Unlink(t);
    else
        Free(t);
}

// Queued triggers keep their absolute fire times: one set for 120 s waits until the clock reaches
// 120 again.
void AvTriggerResetClock() {
    s_triggers.clock = 0;
}

// Frees what is still queued without delivering it. The pool goes last, since the triggers live in
// its blocks.
void AvTriggerShutdown() {
    while (CTrigger* t = s_triggers.queue.Top())
        Free(t);
    s_triggers.queue.Clear();
    BlockPoolDestroy(&s_triggers.triggers, TRIGGER_TAG);
}

f64 AvTriggerClock() {
    return s_triggers.clock;
}

u32 AvTriggerCount() {
    return s_triggers.queue.Count();
}

CTrigger* AvTriggerPeek() {
    return s_triggers.queue.Top();
}

// ---- The character records ----

namespace IAgentView {

ActionChar* ActionCharAlloc() {
    ++s_triggers.recordsInUse;
    return new (BlockPoolAlloc(&s_triggers.actions, sizeof(ActionChar), ACTION_TAG)) ActionChar;
}

// Effects outlive their action: each is taken off the list and its back pointer cleared, so none
// refers to the freed record.
void ActionCharFree(ActionChar* action) {
    while (EffectChar* effect = action->effects.Head()) {
        action->effects.Unlink(effect);
        effect->action = nullptr;
    }
    action->queueLink.Unlink();
    action->sequenceLink.Unlink();
    action->triggerLink.Unlink();
    action->~ActionChar();
    BlockPoolFree(&s_triggers.actions, action, sizeof(ActionChar));
    --s_triggers.recordsInUse;
}

EffectChar* EffectCharAlloc() {
    ++s_triggers.recordsInUse;
    return new (BlockPoolAlloc(&s_triggers.effects, sizeof(EffectChar), EFFECT_TAG)) EffectChar;
}

void EffectCharFree(EffectChar* effect) {
    effect->queueLink.Unlink();
    effect->effectLink.Unlink();
    effect->~EffectChar();
    BlockPoolFree(&s_triggers.effects, effect, sizeof(EffectChar));
    --s_triggers.recordsInUse;
}

// Every action and effect must have been freed before this, as destroying the pools takes away the
// memory they live in.
void AvCharPoolsShutdown() {
    ASSERTMSG(!s_triggers.recordsInUse, "character records still in use");
    BlockPoolDestroy(&s_triggers.actions, ACTION_TAG);
    BlockPoolDestroy(&s_triggers.effects, EFFECT_TAG);
}

u32 AvCharPoolsInUse() {
    return s_triggers.recordsInUse;
}

}  // namespace IAgentView
