// Lights and light zones. A model is lit by the lights of its zone (or the current zone), and
// usually also by the global zone's. The back end has 32 light slots: per drawn model the lights
// that reach it get a slot each, least recently assigned first, and a light's parameters are sent
// (command 29) only when it has no slot. Omni lights with a finite range can be kept in an area
// partition of their zone so that only nearby ones are tested. Render thread only.
//
// Colours are given as three bytes in memory order (blue, green, red) and an intensity.
#pragma once

#include "Base/Rtl/Handle.h"
#include "Base/Rtl/Types.h"
#include "Engine/Gr/GrModel.h"
#include "Engine/Services/Partition.h"

struct CGrBound;

DECLARE_HANDLE(HGrLight);

constexpr u32 GR_LIGHT_KEY = HandleKey("grlt");

enum : u32 {
    GR_LIGHT_DIRECTIONAL = 0,
    GR_LIGHT_OMNI = 1,
    GR_LIGHTTYPES = 2,
};

// Zone flag: models of the zone get no global lights.
constexpr u32 GR_LIGHT_ZONE_NO_GLOBAL = 0x1;
// The back end's light slots; a slot answer of GR_LIGHT_SLOTS means none was free.
constexpr u32 GR_LIGHT_SLOTS = 32;

HGrLightZone GrLightZoneCreate(u32 flags);
// (Re)builds the zone's area partition (null: the global zone) over rect with cells of
// chunkTilesXy map tiles (a power of two from 2 to 32) and moves its ranged omni lights into it.
// A rectangle the partition cannot hold is refused, logged, and the zone keeps no partition.
void GrLightZoneSetArea(HGrLightZone zone, const PartitionRect& rect, u32 chunkTilesXy);
void GrLightZoneSetCurrent(HGrLightZone zone);
// The global zone becomes current.
void GrLightZoneResetCurrent();
// The current zone object (null when there is none); the caller takes its own reference.
CHandleObject* GrLightZoneGetCurrent();
// A new zone with the zone's flags, area and a copy of each of its lights; one reference held.
CHandleObject* GrLightZoneClone(CHandleObject* zone);

HGrLight GrLightCreate(HGrLightZone zone, u32 type, const u8 color[3], float intensity);
// As GrLightCreate in the global zone, which is created when there is none.
HGrLight GrLightCreateGlobal(u32 type, const u8 color[3], float intensity);
void GrLightActivate(HGrLight light);
void GrLightDeactivate(HGrLight light);
void GrLightSetColor(HGrLight light, const u8 color[3], float intensity);
void GrLightSetSecondColor(HGrLight light, const u8 color[3], float intensity);
// Directional lights: the direction, mapped by the world transform's linear part when
// throughWorld, normalised.
void GrLightSetDirection(HGrLight light, const GrVec3& direction, bool throughWorld);
// Omni lights: the position (mapped by the world transform when throughWorld) and the range.
void GrLightSetPosition(HGrLight light, const GrVec3& position, bool throughWorld);
void GrLightSetRange(HGrLight light, float nearDist, float farDist);

// Chooses the lights that reach a model from the extra zone, the model's zone (or the current
// one) and the global zone, gives each a slot outside *usedMask and sends the unsent ones to the
// device; their slot bits go to *lightMask and *usedMask. False when the slots ran out.
bool GrLightSelect(u32 deviceId, const void* zone, const void* extraZone, const CGrBound& bound, bool omni,
                   u32* lightMask, u32* usedMask);
// Forgets every slot assignment (flushes, render-target changes, frame ends).
void GrLightResetSlots();
// Adds the frame's most lights of one model to the device counter and starts a new frame.
void GrLightEndFrame();
