// Occlusion planes: flat quadrilaterals of the map data, kept in a two-way tree of bounding
// spheres around their centres; every frame the planes near the eye go to the graphics core.
#pragma once

#include "Base/Rtl/Array.h"
#include "Base/Rtl/Types.h"

constexpr u32 OCCLUDERS_DATA_MAGIC = 0x46554342;
constexpr u32 OCCLUDERS_DATA_VERSION = 1;
constexpr u32 OCCLUDERS_PLANE_POINTS = 4;
constexpr f32 OCCLUDERS_COLLECT_RADIUS = 20000.0f;

struct COccluders;

COccluders* OccludersCreate();
// Null when the data is refused; planes of other than four points are dropped (logged).
COccluders* OccludersImport(u32 dataBytes, const void* data, const char16_t* names);
void OccludersDestroy(COccluders* occluders);
// The points (four x, y, z each) of the planes within reach of the eye, and their count.
void OccludersCollect(COccluders* occluders, const f32 eye[3], TArray<f32>* points, u32* count);
void OccludersShowPlanes(COccluders* occluders);
u32 OccludersGetCount(const COccluders* occluders);
