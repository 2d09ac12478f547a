// Streaks: ribbon trails that follow the two streak points of a model (the edges of a blade, the
// tail of a flying arrow). For the duration asked the streak lays down its class's segments
// evenly by age, each a quad from the last edge reached to the points' new place (in between
// frames along a curve through the last edges), and every segment fades out over the class's
// life. A streak lives until its last segment has faded; it ends at once when the model loses
// its points. The render pass updates every streak and queues the live ones.
#pragma once

#include "Base/Rtl/Array.h"
#include "Base/Rtl/Handle.h"
#include "Base/Rtl/Types.h"
#include "Engine/Gr/GrModel.h"
#include "Engine/Model/MdlApi.h"

DECLARE_HANDLE(HStreak);

// The action points a streak follows: the first two of the key are its edges A and B.
constexpr u32 AV_STREAK_POINT = 0x5D820664;
// Creation flag: the streak runs on its own, no handle is returned.
constexpr u32 AV_STREAK_NO_HANDLE = 0x1;
// A streak lasting this long or longer is not made.
constexpr f32 AV_STREAK_MAX_DURATION = 60.0f;
// The vertex format of the segments: position, colour (only its alpha is written), u, v.
constexpr u32 AV_STREAK_FVF = 265;

struct AvStreakVertex {
    f32 pos[3];
    u32 color;
    f32 u, v;
};

// A streak of the class over the model's streak points for the duration (seconds): a handle
// (access key 0, closed by the holder), or null when none is made: no model, a duration not
// in (0, 60), a class past the table (both logged), a model without its two points, or the
// flag AV_STREAK_NO_HANDLE (the streak runs then all the same).
HStreak AvStreakCreate(u32 streakClass, HModel model, f32 duration, u32 flags);
// Advances every streak; finished ones go, the others' graphics models join the list. True
// when any joined.
bool AvStreakUpdateAll(f32 elapsed, TArray<HGrModel>* list);
void AvStreakShutdown();

// What tests and checks read: the streaks running, and of one streak its segments made, its
// slots and their vertices (6 a slot: old B, old A, new A, old B, new A, new B).
u32 AvStreakCount();
u32 AvStreakSegmentsMade(HStreak streak);
const AvStreakVertex* AvStreakVertices(HStreak streak, u32* slotCount);
