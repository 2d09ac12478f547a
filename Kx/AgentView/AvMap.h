// The facts about the current map that the agent views consult many times a frame: its kind
// (an outpost or a game map) and its constant mission record, taken when the views start on a
// map and dropped when they shut down; and the ground point under a map point.
#pragma once

#include "Base/Rtl/Types.h"

// The kind before the first start and after shutdown: neither an outpost (0) nor a game map (1).
constexpr u32 AV_MAP_KIND_NONE = 2;

void AvMapInit();
void AvMapShutdown();
u32 AvMapGetKind();
// The map's type code and flag bits from its mission record (0 without a record).
u32 AvMapGetType();
u32 AvMapGetFlags();
// (x, y) with the map's altitude there on the plane.
void AvMapGroundPoint(f32 out[3], const f32 point[2], u32 plane);
