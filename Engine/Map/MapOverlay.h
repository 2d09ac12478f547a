// Map overlays: textured decals laid on the ground or on a walkable prop at a map position, a
// circle or a rectangle, drawn with one or more texture layers that can pulse in opacity,
// breathe in scale and turn. Agent views mark the ground with them (selection circles, area
// markers, shadows). Game code holds an overlay by a handle and closes it when done; the
// current map draws its overlays in MapDraw.
#pragma once

#include "Base/Rtl/Handle.h"
#include "Base/Rtl/Types.h"
#include "Engine/Gr/GrTexture.h"
#include "Engine/Map/Map.h"

DECLARE_HANDLE(HMapOverlay);
constexpr u32 MAP_OVERLAY_KEY = HandleKey("ovrl");

// Layer flags.
enum : u32 {
    MAP_OVERLAY_LAYER_PULSE = 0x1,    // the opacity pulses
    MAP_OVERLAY_LAYER_BLEND2 = 0x2,   // the material's second blend
    MAP_OVERLAY_LAYER_BREATHE = 0x4,  // the texture's scale pulses
    MAP_OVERLAY_LAYER_STAGE = 0x8,    // passed to the material's stage
    MAP_OVERLAY_LAYER_SPIN = 0x10,    // the texture turns
};

// Layer parameters.
enum : u32 {
    MAP_OVERLAY_PULSE_AMOUNT = 0,
    MAP_OVERLAY_PULSE_PHASE = 1,
    MAP_OVERLAY_PULSE_FREQUENCY = 2,  // Hz
    MAP_OVERLAY_BREATHE_AMOUNT = 3,
    MAP_OVERLAY_BREATHE_PHASE = 4,
    MAP_OVERLAY_BREATHE_FREQUENCY = 5,
    MAP_OVERLAY_SPIN_SPEED = 6,  // radians a second
    MAP_OVERLAY_PARAMS = 7,
};

struct MapOverlayParam {
    u32 layerIndex;
    u32 param;
    f32 value;
};

// A rectangle (x0, y0, x1, y1) around the position, not empty; each side at least 1. textures
// and layerFlags may be null (no textures, flags 0). The map must exist.
HMapOverlay MapOverlayCreate(const f32 rect[4], u32 layerCount, const HGrTexture* textures, const u32* layerFlags);
// A circle of the radius (at least 1).
HMapOverlay MapOverlayCreateCircle(f32 radius, u32 layerCount, const HGrTexture* textures, const u32* layerFlags);

// The position and the overlay's turn (cos, sin); the ground under it is taken again when
// either changed.
void MapOverlaySetPosition(HMapOverlay overlay, const MapPoint& point, const f32 direction[2]);
void MapOverlaySetRect(HMapOverlay overlay, const f32 rect[4]);
void MapOverlaySetRadius(HMapOverlay overlay, f32 radius);
// The texture's scale, at most 1.
void MapOverlaySetScale(HMapOverlay overlay, f32 scale);
// Bytes r, g, b, a; a is the overlay's opacity (0: not drawn).
void MapOverlaySetColor(HMapOverlay overlay, const u8 rgba[4]);
void MapOverlaySetAlpha(HMapOverlay overlay, u8 alpha);
// Pulsing layers share amount, phase and frequency, each amount in (0, 1] and frequency at
// least 0; so do breathing layers' amounts and frequencies (fatal otherwise).
void MapOverlaySetLayerParams(HMapOverlay overlay, u32 count, const MapOverlayParam* entries);
// The layer keeps its own handle of the texture.
void MapOverlaySetLayerTexture(HMapOverlay overlay, u32 layer, HGrTexture texture);
// A new handle to the layer's texture (null when it has none).
HGrTexture MapOverlayGetTexture(HMapOverlay overlay, u32 layer);
void MapOverlayHide(HMapOverlay overlay);
void MapOverlayShow(HMapOverlay overlay);
