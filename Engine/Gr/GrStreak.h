// Streaks: ribbon trails behind moving things. Each emitter is given, every frame, the two edge
// points of its ribbon and their velocities; it drops a pair of points at a fixed period (of time,
// or of distance moved) into a ring of drops, lets each drop drift with its velocities and fade
// over the emitter's lifetime, and is drawn as a strip of quads whose newest end stands at the
// current edge. A streak is a dynamic set (id type 2) that a model holds among its geometry; its
// vertices are in the space of the edge points, which the back end places with the model's
// transform.
//
// Emitters come from model files' streak records: lifetimes and periods that are not positive
// are refused with a log, lifetimes are clamped to at most 60,000 s and periods to at least
// 1e-4, and an emitter whose ring would take the streak past 32,768 drops is refused, so that a
// draw stays within 65,536 vertices. Render thread only.
#pragma once

#include "Base/Rtl/Handle.h"
#include "Base/Rtl/Types.h"
#include "Engine/Gr/GrMatrix.h"

DECLARE_HANDLE(HGrStreak);

enum : u32 {
    GR_STREAK_KEEP_ALPHA = 0x1,
    GR_STREAK_FIXED_TEXTURE = 0x2,
    GR_STREAK_BY_DISTANCE = 0x4,
};

constexpr u32 GR_STREAK_NO_EMITTER = 0xFFFFFFFF;
constexpr u32 GR_STREAK_MAX_DROPS = 32768;

HGrStreak GrStreakCreate(u32 transformIndex);
// textureScale: texture repeats over one lifetime of trail.
u32 GrStreakAddEmitter(HGrStreak streak, float lifeTime, float dropPeriod, float textureScale, u32 flags);
// Advances an emitter by dt to the edge points a and b, moving at va and vb.
bool GrStreakUpdateEmitter(HGrStreak streak, u32 emitter, float dt, const GrVec3& a, const GrVec3& va,
                           const GrVec3& b, const GrVec3& vb);
// color: 0xAARRGGBB; the alpha fades with each drop's life.
bool GrStreakSetEmitterColor(HGrStreak streak, u32 emitter, u32 color);
// The bound of every emitter's drops (reset without emitters or drops).
void GrStreakUpdateBounds(HGrStreak streak);
u32 GrStreakGetDropCount(HGrStreak streak);
