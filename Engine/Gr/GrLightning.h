// Lightning: sources that fire bolts at a fixed period toward randomly chosen targets. A bolt is
// a jagged line made by midpoint displacement, drawn as a textured ribbon turned toward the
// camera, coloured by a ramp over its short life and reshaped at a flicker rate. A lightning
// effect is a dynamic set (id type 2) that a model holds among its geometry; its vertices are in
// the space of its sources and targets, which the back end places with the model's transform.
//
// The creation and setter arguments come from model files' effect records: what cannot be
// accepted (no segments or too many, bad ranges, unknown end shapes, a 33rd target) is refused
// with a log. Bolts are capped so that one draw stays within 65,536 vertices. Render thread only.
#pragma once

#include "Base/Rtl/Handle.h"
#include "Base/Rtl/Types.h"
#include "Engine/Gr/GrMatrix.h"
#include "Engine/Gr/GrRand.h"

DECLARE_HANDLE(HGrLightning);

enum : u32 {
    GR_LIGHTNING_RANDOM_PHASE = 0x1,
};

enum : u32 {
    GR_LIGHTNING_SHAPE_RING = 0,
    GR_LIGHTNING_SHAPE_HEMISPHERE = 1,
    GR_LIGHTNING_SHAPE_SPHERE = 2,
    GR_LIGHTNING_SHAPES = 3,
};

constexpr u32 GR_LIGHTNING_MAX_TARGETS = 32;
// A bolt of n inner points takes 2 n + 2 vertices.
constexpr u32 GR_LIGHTNING_MAX_SEGMENTS = 32767;
constexpr u32 GR_LIGHTNING_NO_INDEX = 0xFFFFFFFF;
// Periods of sources are at least this.
constexpr float GR_LIGHTNING_MIN_PERIOD = 0.01f;

// boltLifetime: {min, max} seconds; numSegments: the inner points of a bolt (1 to 32,767).
HGrLightning GrLightningCreate(u32 transformIndex, const float boltLifetime[2], float flickerRate, u32 numSegments,
                               float scrollRate, float textureLength, float halfWidth, float jitter, u32 flags);
// targetMask: bit i lets the source strike target i.
u32 GrLightningAddSource(HGrLightning lightning, u32 shape, float period, GrRange spread, const GrVec3& position,
                         u32 targetMask);
u32 GrLightningAddTarget(HGrLightning lightning, u32 shape, GrRange spread, const GrVec3& position);
// Moving a source or target drags the matching ends of its live bolts along.
bool GrLightningSetSource(HGrLightning lightning, u32 index, u32 shape, float period, GrRange spread,
                          const GrVec3& position, u32 targetMask);
bool GrLightningSetTarget(HGrLightning lightning, u32 index, u32 shape, GrRange spread, const GrVec3& position);
bool GrLightningSetColorRamp(HGrLightning lightning, u32 keyCount, const float* times, const u32* colors);
// Ages, reshapes and fires by dt (at most 1 s a call) with the enabled sources and targets; true
// while bolts live.
bool GrLightningUpdate(HGrLightning lightning, float dt, u32 sourceMask, u32 targetMask);
u32 GrLightningGetBoltCount(HGrLightning lightning);
