// Ghosts: effect models placed at a point or following an agent's view, ended by their destroy
// triggers once their particles have died.
#include "Kx/AgentView/AvGhost.h"

#include <cmath>
#include <limits>

#include "Base/Rtl/Assert.h"
#include "Base/Rtl/Handle.h"
#include "Base/Rtl/Math.h"
#include "Engine/Gr/GrTexture.h"
#include "Engine/Map/Map.h"
#include "Engine/Map/MapPrefs.h"
#include "Engine/Model/MdlAnim.h"
#include "Engine/Model/MdlSeq.h"
#include "Kx/AgentView/AvAgent.h"
#include "Kx/AgentView/AvManager.h"
#include "Kx/AgentView/AvModules.h"
#include "Kx/AgentView/AvUtil.h"
#include "Kx/Const/Programmer/ConstColor.h"

using IAgentView::CAgentView;
using IAgentView::CTrigger;

namespace {

constexpr u32 MODEL_FLAGS = 2;
constexpr u32 MODEL_FLAGS_OPTION = 10;
constexpr u32 SORT_GROUP = 2;
constexpr u32 PLAY_FLAGS = MODEL_SEQ_CUT;
constexpr u32 PLAY_FLAGS_ONCE = MODEL_SEQ_CUT | MODEL_SEQ_ONCE;
constexpr u32 BEAM_START = 1;
constexpr u32 BEAM_END = 2;

// An entry ties an agent to its water ghost. AvGhostAttach adds entries. The ghost pointer is not
// owned, so RemoveWater must take it out before the ghost object is reused.
struct WaterEffect {
    u32 agentId;
    AvGhost* ghost;
};

// A ghost has one link and so sits in one list at a time: Create puts it in live, AvGhostDestroy
// moves it to parked, and the next AvGhostUpdateAll moves it to free, where Create looks first.
struct GhostState {
    TList<AvGhost> live{LINK_OFFSET(AvGhost, link)};
    // Destroyed since the last update: not reused before it.
    TList<AvGhost> parked{LINK_OFFSET(AvGhost, link)};
    // These ghosts have no model and no triggers left. They stay allocated until Create reuses
    // them or AvGhostShutdown deletes them.
    TList<AvGhost> free{LINK_OFFSET(AvGhost, link)};
    TArray<WaterEffect> water;
};

GhostState s_ghosts;

// Fills each gap with the last entry, so the table's order is not kept. The index stays put after
// a removal because the moved entry must be tested too: with [A, g, B, g] the gap at 1 gets the
// last g, which the next pass removes, leaving [A, B].
void RemoveWater(AvGhost* g) {
    for (u32 i = 0; i < s_ghosts.water.Count();) {
        if (s_ghosts.water[i].ghost == g) {
            s_ghosts.water[i] = s_ghosts.water[s_ghosts.water.Count() - 1];
            s_ghosts.water.Truncate(s_ghosts.water.Count() - 1);
        } else {
            ++i;
        }
    }
}

void AvGhostTriggerProc(CTrigger* trigger);

// The trigger carries the ghost as its context and also hangs in the ghost's own list, so
// AvGhostRelease can find it and cancel it if the ghost goes earlier.
void QueueDestroy(AvGhost* g, u32 type, f32 delay) {
    g->triggers.LinkTail(AvTriggerCreate(type, delay, (uintptr_t)g, 0, AvGhostTriggerProc));
}

// Closes the model, cancels the pending triggers (freeing their actions), leaves the water table.
void AvGhostRelease(AvGhost* g) {
    HandleCloseSafe(g->model);
    // A null model marks a released ghost: AvGhostTriggerProc tests for it after the callback and
    // AvGhostDestroy asserts against it.
    g->model = nullptr;
    while (CTrigger* t = g->triggers.Head()) {
        // Both loops read the head afresh on each pass, so they rely on ActionCharFree and
        // AvTriggerCancel taking the record off its list.
        while (IAgentView::ActionChar* action = t->m_actions.Head())
            IAgentView::ActionCharFree(action);
        AvTriggerCancel(t);
    }
    if (g->flags & GHOST_FLAG_WATER_EFFECT)
        RemoveWater(g);
}

// Ends a ghost in up to two steps. The start trigger runs the callback and asks how long the
// emitter still needs: with 1.5 seconds left, a final trigger is queued for 1.5 seconds later, and
// with 0 the ghost is destroyed at once. The final trigger goes straight to AvGhostDestroy.
void AvGhostTriggerProc(CTrigger* trigger) {
    AvGhost* g = (AvGhost*)trigger->m_context;
    // The trigger being delivered must leave the list first, or AvGhostRelease would cancel it
    // while it is still in use here.
    g->triggers.Unlink(trigger);
    if (trigger->m_type == TRIGGER_TYPE_GHOST_DESTROY_START) {
        // If the callback calls AvGhostDestroy, the ghost is only parked, with a null model, so
        // its fields can still be read after the call.
        if (g->onDestroy)
            g->onDestroy(g);
        // The callback may have destroyed the ghost already.
        if (!g->model)
            return;
        const f32 left = ModelGetEmitterTimeLeft(g->model, 1);
        if (left != 0) {
            QueueDestroy(g, TRIGGER_TYPE_GHOST_DESTROY_FINAL, left);
            // From now on AvGhostUpdate hands this bit to ModelUpdate on each update.
            g->flags |= GHOST_FLAG_DYING;
            return;
        }
    }
    AvGhostDestroy(g);
}

// Takes over the caller's model handle, which AvGhostRelease closes later. A lifetime of 0 means
// the length of the sequence, played once; infinity queues no destroy trigger; other values are
// seconds until the start trigger. With lifetime 0 and a sequence of 2.5 seconds, the ghost starts
// to end after 2.5 seconds.
AvGhost* Create(HModel model, u32 sequenceId, f32 lifetime, const f32 position[3], u32 flags) {
    // The two flags both decide the height: AvGhostFollow would overwrite the body height with the
    // water height.
    ASSERTMSG(!(flags & GHOST_FLAG_CENTER_ON_BODY) || !(flags & GHOST_FLAG_WATER_EFFECT),
              "!(flags & GHOST_FLAG_CENTER_ON_BODY) || !(flags & GHOST_FLAG_WATER_EFFECT)");
    AvGhost* g = s_ghosts.free.Head();
    if (g)
        s_ghosts.free.Unlink(g);
    else
        g = new AvGhost;
    // A ghost from the free list still holds the values of its last use, so the placement, the
    // flags and the callback are set again here.
    g->agentId = g->linkPoint = g->targetAgentId = 0;
    g->onDestroy = nullptr;
    g->facing[0] = 1;
    g->facing[1] = 0;
    g->flags = flags;
    g->model = model;
    for (u32 i = 0; i < 3; ++i)
        g->position[i] = position[i];
    u32 count = 0, index = 0;
    // When the model has no range for this sequence id, index 0 is played instead.
    ModelSeqGetRange(model, sequenceId, &count, &index);
    if (!count)
        index = 0;
    u32 play = PLAY_FLAGS;
    if (lifetime == 0) {
        ModelSeqInfo info{};
        ModelSeqGetInfo(model, index, &info);
        lifetime = info.seconds;
        play = PLAY_FLAGS_ONCE;
    }
    ModelSeqPlayIndex(model, index, play);
    if (lifetime != std::numeric_limits<f32>::infinity())
        QueueDestroy(g, TRIGGER_TYPE_GHOST_DESTROY_START, lifetime);
    s_ghosts.live.LinkTail(g);
    return g;
}

// Since z grows downward, subtracting moves the point up, from the feet to mid-body: z -100 with a
// height of 80 gives -140.
void Lower(f32 point[3], const CAgentView* view) {
    point[2] -= 0.5f * view->Height();
}

// Places the ghost by the agent's link point if it can, otherwise at the view's position. When the
// agent has no view, the ghost stays where it was.
void AvGhostFollow(AvGhost* g) {
    ASSERTMSG(g->flags & GHOST_FLAG_FOLLOW_AGENT, "m_flags & GHOST_FLAG_FOLLOW_AGENT");
    CAgentView* view = ManagerFindAgent(g->agentId);
    if (!view)
        return;
    g->flags |= GHOST_FLAG_MOVED;
    bool placed = false;
    if (g->linkPoint && view->m_model) {
        // A beam needs a target view with a model; without one the ghost is placed at its own
        // agent's link point like any other.
        CAgentView* target = (g->flags & GHOST_FLAG_BEAM) ? ManagerFindAgent(g->targetAgentId) : nullptr;
        if (target && target->m_model) {
            f32 ends[2][4] = {};
            for (u32 i = 0; i < 2; ++i) {
                CAgentView* v = i ? target : view;
                // Each end falls back separately, to the middle of its body, so one missing link
                // point does not affect the other end.
                if (!AvActionPointGet(v->m_model, g->linkPoint, ends[i])) {
                    for (u32 k = 0; k < 3; ++k)
                        ends[i][k] = v->m_position[k];
                    Lower(ends[i], v);
                }
            }
            ModelSetParam(g->model, BEAM_START, ends[0]);
            ModelSetParam(g->model, BEAM_END, ends[1]);
            // The beam's ends travel as model parameters, so the ghost's own position is simply
            // that of its agent.
            for (u32 k = 0; k < 3; ++k)
                g->position[k] = view->m_position[k];
            placed = true;
        } else {
            placed = AvActionPointGet(view->m_model, g->linkPoint, g->position);
        }
    }
    if (!placed) {
        for (u32 k = 0; k < 3; ++k)
            g->position[k] = view->m_position[k];
        if (g->flags & GHOST_FLAG_CENTER_ON_BODY)
            Lower(g->position, view);
    }
    // z grows downward: half a unit above the water.
    if (g->flags & GHOST_FLAG_WATER_EFFECT)
        g->position[2] = (MapIsCreated() ? MapGetWaterHeight() : 0.0f) - 0.5f;
}

// Following comes before facing because the direction is measured from the position that
// AvGhostFollow has just set. The placement then goes to the model once, before it is animated.
void AvGhostUpdate(AvGhost* g, f32 elapsed, TArray<HGrModel>* models) {
    if (g->flags & GHOST_FLAG_FOLLOW_AGENT)
        AvGhostFollow(g);
    if (g->flags & GHOST_FLAG_FACE_AGENT) {
        if (CAgentView* target = ManagerFindAgent(g->targetAgentId)) {
            const f32 dx = target->m_position[0] - g->position[0], dy = target->m_position[1] - g->position[1];
            const f32 d2 = dx * dx + dy * dy;
            // The fast reciprocal root makes the direction about unit length: dx 3 and dy 4 give
            // 25, a factor near 0.2 and a facing near (0.6, 0.8). At zero distance the factor is
            // 0, which avoids a division by zero.
            const f32 inv = d2 > 0 ? MathFastRsqrt(d2) : 0.0f;
            g->facing[0] = dx * inv;
            g->facing[1] = dy * inv;
            g->flags |= GHOST_FLAG_MOVED;
        } else if (g->flags & GHOST_FLAG_FOLLOW_AGENT) {
            if (CAgentView* view = ManagerFindAgent(g->agentId)) {
                g->facing[0] = view->m_direction[0];
                g->facing[1] = view->m_direction[1];
                g->flags |= GHOST_FLAG_MOVED;
            }
        }
    }
    // A zero facing, from a target at the same spot or from AvGhostSetFacing, has no heading, so
    // the x axis stands in.
    if (g->facing[0] == 0 && g->facing[1] == 0)
        g->facing[0] = 1;
    if (g->flags & GHOST_FLAG_MOVED) {
        const f32 forward[3] = {g->facing[0], g->facing[1], 0};
        ModelSetPositionDir(g->model, g->position, forward);
    }
    ModelUpdate(g->model, elapsed, models, g->flags & GHOST_FLAG_DYING);
    g->flags &= ~GHOST_FLAG_MOVED;
}

}  // namespace

// The ghost gets a duplicate handle, so the caller still has to close its own. The position is
// only recorded: the model keeps the placement it has until GHOST_FLAG_MOVED is set.
AvGhost* AvGhostCreateAt(HModel model, u32 sequenceId, f32 lifetime, const f32 position[3], u32 flags) {
    return Create((HModel)HandleDuplicate(model), sequenceId, lifetime, position, flags);
}

// Reads the agent's position once; AvGhostAttach is what makes the ghost follow. Without a view
// for the agent, the ghost starts at the origin.
AvGhost* AvGhostCreateOnAgent(HModel model, u32 sequenceId, f32 lifetime, u32 agentId, u32 flags) {
    f32 position[3] = {0, 0, 0};
    if (const CAgentView* view = ManagerFindAgent(agentId)) {
        for (u32 k = 0; k < 3; ++k)
            position[k] = view->m_position[k];
        if (flags & GHOST_FLAG_CENTER_ON_BODY)
            Lower(position, view);
    }
    ModelSetPositionOnly(model, position);
    return Create((HModel)HandleDuplicate(model), sequenceId, lifetime, position, flags);
}

AvGhost* AvGhostCreateFromFile(const char16_t* fileName, u32 sequenceId, f32 lifetime, const f32 position[3],
                               u32 flags) {
    if (!(flags & GHOST_FLAG_NO_PRELOAD) && !ModelPreload(fileName))
        return nullptr;
    HModel model = ModelCreate(fileName, position, flags & GHOST_FLAG_MODEL_OPTION ? MODEL_FLAGS_OPTION : MODEL_FLAGS);
    ModelSetSortGroup(model, SORT_GROUP);
    // The new handle goes straight to the ghost, so no duplicate is made.
    return Create(model, sequenceId, lifetime, position, flags);
}

// The object is parked, not deleted, so a pointer to it stays readable until the next
// AvGhostUpdateAll.
void AvGhostDestroy(AvGhost* g) {
    ASSERTMSG(g->model, "a live ghost");
    AvGhostRelease(g);
    s_ghosts.live.Unlink(g);
    s_ghosts.parked.LinkTail(g);
}

// The ghost leaves the water table at once, so AvGhostFindWaterEffect stops returning it while it
// plays on. A lifetime trigger already queued stays; AvGhostRelease cancels what is left.
void AvGhostDestroyAfter(AvGhost* g, f32 delay) {
    if (g->flags & GHOST_FLAG_WATER_EFFECT)
        RemoveWater(g);
    QueueDestroy(g, TRIGGER_TYPE_GHOST_DESTROY_START, delay);
}

void AvGhostAttach(AvGhost* g, u32 agentId) {
    g->agentId = agentId;
    g->linkPoint = ModelGetLinkPoint(g->model);
    g->flags |= GHOST_FLAG_MOVED | GHOST_FLAG_FOLLOW_AGENT;
    if (g->flags & GHOST_FLAG_WATER_EFFECT)
        s_ghosts.water.Add({agentId, g});
}

// Only AvGhostFollow reads the beam flag, so the ghost must also be attached to an agent. The
// target field is shared with AvGhostSetFaceTarget: the later call sets it for both.
void AvGhostSetBeamTarget(AvGhost* g, u32 targetAgentId) {
    g->targetAgentId = targetAgentId;
    g->flags |= GHOST_FLAG_BEAM | GHOST_FLAG_MOVED;
}

void AvGhostSetFaceTarget(AvGhost* g, u32 targetAgentId) {
    g->targetAgentId = targetAgentId;
    g->flags |= GHOST_FLAG_FACE_AGENT | GHOST_FLAG_MOVED;
}

void AvGhostSetFacing(AvGhost* g, const f32 direction[2]) {
    g->facing[0] = direction[0];
    g->facing[1] = direction[1];
    // Face-agent must be cleared, or the next update would replace this direction.
    g->flags = (g->flags & ~GHOST_FLAG_FACE_AGENT) | GHOST_FLAG_MOVED;
}

void AvGhostSetTint(AvGhost* g, u32 colorId) {
    HGrTexture texture = nullptr;
    ModelGetBlitTexture(g->model, 0, &texture, nullptr);
    if (!texture)
        return;
    const ColorAdjust* tint = ConstColorGetTeamTint(colorId);
    GrTextureAdjustColor(texture, tint->c[0], tint->c[1], tint->c[2], tint->c[3], tint->c[4]);
    HandleClose(texture);
}

void AvGhostSetScale(AvGhost* g, f32 scale) {
    if (scale != 0)
        ModelSetScale(g->model, scale);
}

void AvGhostPlaySequence(AvGhost* g, u32 sequenceId) {
    ModelSeqPlay(g->model, sequenceId, 0);
}

void AvGhostSetDestroyCallback(AvGhost* g, void (*callback)(AvGhost* ghost)) {
    g->onDestroy = callback;
}

AvGhost* AvGhostFindWaterEffect(u32 agentId) {
    for (const WaterEffect& w : s_ghosts.water)
        if (w.agentId == agentId)
            return w.ghost;
    return nullptr;
}

bool AvGhostUpdateAll(f32 elapsed, TArray<HGrModel>* models) {
    // Ghosts destroyed since the last call become reusable here, before the live ones are updated.
    while (AvGhost* g = s_ghosts.parked.Head()) {
        s_ghosts.parked.Unlink(g);
        s_ghosts.free.LinkTail(g);
    }
    const u32 before = models->Count();
    for (AvGhost* g = s_ghosts.live.Head(); g; g = s_ghosts.live.Next(g))
        AvGhostUpdate(g, elapsed, models);
    return models->Count() != before;
}

void AvGhostShutdown() {
    while (AvGhost* g = s_ghosts.live.Head()) {
        // Live ghosts still hold a model and triggers. Parked and free ones were released when
        // they were destroyed, so deleting them is enough.
        AvGhostRelease(g);
        s_ghosts.live.Unlink(g);
        delete g;
    }
    for (TList<AvGhost>* list : {&s_ghosts.parked, &s_ghosts.free}) {
        while (AvGhost* g = list->Head()) {
            list->Unlink(g);
            delete g;
        }
    }
    s_ghosts.water.Clear();
}

void AvGhostCounts(u32* live, u32* parked, u32* free) {
    *live = s_ghosts.live.Count();
    *parked = s_ghosts.parked.Count();
    *free = s_ghosts.free.Count();
}
