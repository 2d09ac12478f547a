// The pooled records the character view queues (AvGhost.cpp keeps their pools): actions played
// one animation at a time, and effects shown when played or at their action's hit point.
#pragma once

#include "Base/Rtl/List.h"
#include "Base/Rtl/Types.h"

namespace IAgentView {

// A parameter word: a number or a float, by code.
union AvParam {
    u32 u;
    f32 f;
};

struct EffectChar;

struct ActionChar {
    u32 code = 0;
    u32 agent = 0;   // 0 for the null view
    f32 time = 0;    // the trigger clock when it was queued
    TLink queueLink;     // the view's action queue or sideline queue
    TLink sequenceLink;  // the shared sequence queue of all actions
    TLink triggerLink;   // the actions of a trigger that holds it
    TList<EffectChar> effects;  // waiting for this action's hit point
    AvParam p[6] = {};
    void (*callback)() = nullptr;  // a deferred call's (code 16), in the sequence queue only

    ActionChar();
};

struct EffectChar {
    u32 code = 0;
    u32 agent = 0;  // 0 for the null view
    ActionChar* action = nullptr;
    TLink queueLink;   // the view's effect queue
    TLink effectLink;  // the action's effects, while action is set
    AvParam p[6] = {};
};

inline ActionChar::ActionChar() : effects(LINK_OFFSET(EffectChar, effectLink)) {}

ActionChar* ActionCharAlloc();
// Unlinks its effects (they are not freed) and its links, and returns it to its pool.
void ActionCharFree(ActionChar* action);
EffectChar* EffectCharAlloc();
void EffectCharFree(EffectChar* effect);
// Frees both pools (every record must have been freed).
void AvCharPoolsShutdown();
// Records out of each pool.
u32 AvCharPoolsInUse();

}  // namespace IAgentView
