// The timed triggers of a character view and its combat stance: a trigger is scheduled on the
// agent views' clock for the view, sets its type's animation flags while pending and reaches the
// view's OnTrigger when it fires; combat stance lasts four seconds after the last hit or attack
// and holds the manager's alert while the character is an ally.
#include "Base/Rtl/Assert.h"
#include "Engine/Model/MdlApi.h"
#include "Kx/AgentView/AvChar.h"
#include "Kx/AgentView/AvManager.h"

namespace IAgentView {

namespace {

constexpr u32 TRIGGER_TYPES = 22;
// The animation flags each trigger type sets while one is pending.
constexpr u32 TRIGGER_FLAGS[TRIGGER_TYPES] = {0, 0, 0, 0x40, 0x100, 0x200, 0, 0, 0, 0, 0x80,
                                              0, 0, 0,    0,     0,     0, 0, 0, 0, 0, 0};
constexpr f32 COMBAT_STANCE_SECONDS = 4.0f;
constexpr u32 MODEL_EFFECT_HIT_FLASH = 8;

}  // namespace

CTrigger* CCharView::Schedule(u32 type, f32 delay, uintptr_t context, uintptr_t extra) {
    ASSERT(type < TRIGGER_TYPES);
    CTrigger* t = AvTriggerCreateForAgent(type, delay, context, extra, m_agentId);
    m_triggerList.LinkTail(t);
    m_animFlags |= TRIGGER_FLAGS[type];
    return t;
}

void CCharView::CancelTriggers(u32 type, bool all) {
    bool kept = false, cancelled = false;
    for (CTrigger* t = m_triggerList.Head(); t;) {
        CTrigger* next = m_triggerList.Next(t);
        if (t->m_type == type && !t->m_fired) {
            if (t->m_actions.Empty() && (all || !cancelled)) {
                AvTriggerCancel(t);
                cancelled = true;
            } else {
                kept = true;
            }
        }
        t = next;
    }
    if (!kept)
        m_animFlags &= ~TRIGGER_FLAGS[type];
}

void CCharView::OnTrigger(CTrigger* trigger) {
    const u32 type = trigger->m_type;
    bool other = false;
    for (CTrigger* t = m_triggerList.Head(); t && !other; t = m_triggerList.Next(t))
        other = t != trigger && t->m_type == type && !t->m_fired;
    if (!other && type < TRIGGER_TYPES)
        m_animFlags &= ~TRIGGER_FLAGS[type];
    switch (type) {
        case AV_CHAR_TRIGGER_COMBAT_END: LeaveCombat(); break;
        case AV_CHAR_TRIGGER_HIT_FLASH_END:
            m_viewFlags &= ~VIEW_HIT_FLASH;
            if (m_model)
                ModelRemoveEffect(m_model, MODEL_EFFECT_HIT_FLASH);
            break;
        default: break;
    }
}

void CCharView::EnterCombat() {
    if (!m_agentId)
        return;
    if (m_viewFlags & VIEW_COMBAT) {
        CancelTriggers(AV_CHAR_TRIGGER_COMBAT_END, false);
    } else {
        m_viewFlags |= VIEW_COMBAT;
        if (m_viewFlags & VIEW_ALLY)
            AvManagerAlertAddRef();
    }
    Schedule(AV_CHAR_TRIGGER_COMBAT_END, COMBAT_STANCE_SECONDS);
}

void CCharView::LeaveCombat() {
    if (!(m_viewFlags & VIEW_COMBAT))
        return;
    m_viewFlags &= ~VIEW_COMBAT;
    if (m_viewFlags & VIEW_ALLY)
        AvManagerAlertRelease();
}

}  // namespace IAgentView
