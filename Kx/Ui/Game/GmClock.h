// The recharge clock: a pie of triangles over a rectangle covering the part of a recharge still
// to run, starting at the middle of the top edge and shrinking clockwise as time passes. Its
// vertices live in a dynamic set rewritten on each change; every clock shares one dark
// translucent material. Event thread only.
#pragma once

#include "Base/Rtl/Types.h"
#include "Engine/Frame/Frame.h"
#include "Engine/Gr/GrDyn.h"
#include "Engine/Gr/GrModel.h"

struct GmClock;

constexpr u32 GM_CLOCK_COLOR = 0xA0000000;
// Triangles of a full clock (one per boundary row of the sweep).
constexpr u32 GM_CLOCK_ROWS = 5;

GmClock* GmClockCreate(float totalSeconds);
void GmClockDestroy(GmClock* clock);
// Stores the rectangle, lays the triangles and makes a model of them with the shared material
// (the caller closes it).
HGrModel GmClockSetRect(GmClock* clock, const FrameRect& rect);
// elapsed <= total (asserted); a total of 0 covers nothing.
void GmClockSetTime(GmClock* clock, float elapsedSeconds, float totalSeconds);
// Runs the clock on; true while time remains.
bool GmClockAdvance(GmClock* clock, float seconds);
// The point where the sweep's boundary of tangent `t` meets side 0 (x0), 1 (y0), 2 (x1) or 3
// (y1) of the rectangle.
FrameVec2 GmClockEdgePoint(const FrameRect& rect, u32 side, float t);
// The clock's vertex set (tests and diagnostics).
HGrDynaset GmClockVertices(const GmClock* clock);
