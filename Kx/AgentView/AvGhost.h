// Effect models of the world (ghosts) and the agent views' trigger clock.
//
// A ghost is one model instance with a placement, flags and a lifetime: at a fixed point, or
// following an agent's view, facing another agent or stretched to it as a beam. After its
// lifetime a ghost stops emitting and is destroyed once its last particles have died.
//
// Triggers are timed events on a clock of double-precision seconds (0 at agent-view start),
// each delivered to an agent's view (OnTrigger) or to a callback. The character records that
// the character view queues (ActionChar, EffectChar) come from pools here.
#pragma once

#include "Base/Rtl/Array.h"
#include "Base/Rtl/List.h"
#include "Base/Rtl/PriQ.h"
#include "Base/Rtl/Types.h"
#include "Engine/Gr/GrModel.h"
#include "Engine/Model/MdlApi.h"
#include "Kx/AgentView/AvCharRecords.h"

enum : u32 {
    GHOST_FLAG_CENTER_ON_BODY = 0x1,  // on an agent, half-way up its body
    GHOST_FLAG_NO_PRELOAD = 0x2,      // made from its file even before the file is loaded
    GHOST_FLAG_MODEL_OPTION = 0x4,    // the model is made with creation flags 10 (else 2)
    GHOST_FLAG_WATER_EFFECT = 0x8,    // held half a unit above the water
    GHOST_FLAG_DYING = 0x10,          // waits for its particles to die
    GHOST_FLAG_BEAM = 0x20,           // from its agent to the target agent
    GHOST_FLAG_MOVED = 0x40,          // the placement goes to the model in this update
    GHOST_FLAG_FOLLOW_AGENT = 0x80,   // follows its agent every frame
    GHOST_FLAG_FACE_AGENT = 0x100,    // faces the target agent every frame
};

constexpr u32 TRIGGER_TYPE_GHOST_DESTROY_FINAL = 11;
constexpr u32 TRIGGER_TYPE_GHOST_DESTROY_START = 12;

namespace IAgentView {

class CTrigger {
public:
    using Proc = void (*)(CTrigger* trigger);
    TPriority<f32> m_queueLink;  // the trigger queue, by fire time
    TLink m_ownerLink;           // its owner's trigger list
    u32 m_agentId = 0;           // the view it goes to; 0 for a callback trigger
    u32 m_fired = 0;
    u32 m_type = 0;
    Proc m_callback = nullptr;
    uintptr_t m_context = 0;
    uintptr_t m_extra = 0;
    TList<ActionChar> m_actions{LINK_OFFSET(ActionChar, triggerLink)};

    f32 Time() const { return m_queueLink.m_priority; }
};

}  // namespace IAgentView

// The trigger list of an owner (a ghost, a view).
using AvTriggerList = TList<IAgentView::CTrigger>;
constexpr u32 AV_TRIGGER_OWNER_LINK = LINK_OFFSET(IAgentView::CTrigger, m_ownerLink);

// ---- Ghosts ----

struct AvGhost {
    u32 agentId = 0;
    u32 linkPoint = 0;
    void (*onDestroy)(AvGhost* ghost) = nullptr;
    f32 facing[2] = {1, 0};
    u32 flags = 0;
    HModel model = nullptr;
    u32 targetAgentId = 0;
    f32 position[3] = {0, 0, 0};
    AvTriggerList triggers{AV_TRIGGER_OWNER_LINK};
    TLink link;  // in one of the live, parked and free lists
};

// The ghost keeps its own handle of the model.
AvGhost* AvGhostCreateAt(HModel model, u32 sequenceId, f32 lifetime, const f32 position[3], u32 flags);
AvGhost* AvGhostCreateOnAgent(HModel model, u32 sequenceId, f32 lifetime, u32 agentId, u32 flags);
// Null while the file is not loaded, unless GHOST_FLAG_NO_PRELOAD.
AvGhost* AvGhostCreateFromFile(const char16_t* fileName, u32 sequenceId, f32 lifetime, const f32 position[3],
                               u32 flags);
void AvGhostDestroy(AvGhost* ghost);
void AvGhostDestroyAfter(AvGhost* ghost, f32 delay);
void AvGhostAttach(AvGhost* ghost, u32 agentId);
void AvGhostSetBeamTarget(AvGhost* ghost, u32 targetAgentId);
void AvGhostSetFaceTarget(AvGhost* ghost, u32 targetAgentId);
void AvGhostSetFacing(AvGhost* ghost, const f32 direction[2]);
void AvGhostSetTint(AvGhost* ghost, u32 colorId);
void AvGhostSetScale(AvGhost* ghost, f32 scale);
void AvGhostPlaySequence(AvGhost* ghost, u32 sequenceId);
void AvGhostSetDestroyCallback(AvGhost* ghost, void (*callback)(AvGhost* ghost));
AvGhost* AvGhostFindWaterEffect(u32 agentId);
// Advances every live ghost; true when it queued models into the list.
bool AvGhostUpdateAll(f32 elapsed, TArray<HGrModel>* models);
void AvGhostShutdown();
// Counts of the lists (live, parked, free), for tests and checks.
void AvGhostCounts(u32* live, u32* parked, u32* free);

// ---- Triggers ----

IAgentView::CTrigger* AvTriggerCreateForAgent(u32 type, f32 delay, uintptr_t value, uintptr_t extra, u32 agentId);
IAgentView::CTrigger* AvTriggerCreate(u32 type, f32 delay, uintptr_t context, uintptr_t extra,
                                      IAgentView::CTrigger::Proc callback);
void AvTriggerUpdate(f32 elapsed);
// Delivers the trigger now and frees it.
void AvTriggerFire(IAgentView::CTrigger* trigger);
void AvTriggerCancel(IAgentView::CTrigger* trigger);
void AvTriggerResetClock();
void AvTriggerShutdown();
f64 AvTriggerClock();
u32 AvTriggerCount();
// The queued trigger due first, or null.
IAgentView::CTrigger* AvTriggerPeek();
