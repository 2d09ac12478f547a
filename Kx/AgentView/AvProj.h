// Projectiles: models (arrows, bolts, thrown things) that fly from a start point to an end point
// in a given flight time on a vertical parabola raised to clear the ground between, pointing
// along their path, optionally with a streak behind them, and that play their model's impact
// sound when they land. z grows downward: a positive acceleration bends the path down. The
// render pass moves every projectile and queues its model.
#pragma once

#include "Base/Rtl/Array.h"
#include "Base/Rtl/Types.h"
#include "Engine/Gr/GrModel.h"
#include "Engine/Model/MdlApi.h"

struct AvProj;

// Creation flag: the model flies tail first.
constexpr u32 AV_PROJ_REVERSE = 0x1;
// The horizontal reach of a projectile, inclusive at both ends.
constexpr f32 AV_PROJ_MIN_DISTANCE = 12.0f, AV_PROJ_MAX_DISTANCE = 5000.0f;
// The path's vertical acceleration: its value on short or clear flights, the most a raised arc
// takes; the fastest vertical start speed.
constexpr f32 AV_PROJ_GRAVITY = 720.0f, AV_PROJ_MAX_GRAVITY = 7200.0f, AV_PROJ_MAX_RISE = 5000.0f;
// Flights up to this long are not raised over the ground between.
constexpr f32 AV_PROJ_SHORT_FLIGHT = 0.25f;

// A projectile of the model file from start to end over the flight time (seconds), or null
// when none flies: a time that is no finite positive number, a point that is no finite number,
// the model's data not loaded yet, a reach outside 12..5000 units or a path that cannot be
// solved over the ground. The record belongs to the module; it lives until it lands.
AvProj* AvProjCreate(const char16_t* modelFile, const f32 start[3], const f32 end[3], f32 flightTime, u32 flags);
// The streak of the class behind the projectile from its first flight step on.
void AvProjSetStreak(AvProj* proj, u32 streakClass);
// Moves every projectile by the seconds into the list (its models); the landed ones go.
void AvProjUpdateAll(f32 elapsed, TArray<HGrModel>* list);
void AvProjShutdown();

// The path of a projectile (tests and checks): its acceleration, vertical start speed and
// horizontal velocity; the flying count.
struct AvProjPath {
    f32 g, vz0, vx, vy;
};
AvProjPath AvProjGetPath(const AvProj* proj);
HModel AvProjGetModel(const AvProj* proj);
u32 AvProjFlyingCount();
