// The player's targets among the agents on screen: the manual target the player picked, the
// auto target the client proposes from where the camera looks, and the highlight under the
// pointer. The marks go on the views, circles on the ground, the changes to the windows
// (UI_MSG_TARGET_CHANGED) and to the game server (request 0xC0). Event thread only.
#pragma once

#include "Base/Rtl/Types.h"
#include "Engine/Map/MapOverlay.h"

// Selection-circle arts: circle overlays of their layers (the dashed texture or the plain one,
// each with its layer flags) and layer parameters.
constexpr u32 SELECT_ART_DASHED = 0;
constexpr u32 SELECT_ART_DOUBLE_RING = 1;
constexpr u32 SELECT_ART_PLAIN = 2;
constexpr u32 SELECT_ART = 3;
struct AvSelectArt {
    u32 layers;
    bool dashed;
    u32 layerFlags[2];
    u32 params;
    MapOverlayParam param[5];
};
extern const AvSelectArt AV_SELECT_ARTS[SELECT_ART];

// Archive files: the two circle textures and the target cursor's model.
constexpr u32 AV_FILE_SELECT_TEXTURE = 9089;
constexpr u32 AV_FILE_SELECT_DASHED_TEXTURE = 9091;
constexpr u32 AV_FILE_TARGET_CURSOR = 9097;

// The query masks of the auto target: the facing score's candidates and the nearest ones.
constexpr u32 AV_SELECT_FACING_MASK = 0x1F808;
constexpr u32 AV_SELECT_NEAREST_MASK = 0x301FE80;

void AvSelectInit();
void AvSelectShutdown();
// Once a frame: the auto target is evaluated on the first tick and then every second tick.
void AvSelectTick(f32 elapsed);
// Both ids must be 0 or have views. Changes nothing while the views are suspended.
void AvSelectSet(u32 manualAgentId, u32 autoAgentId);
void AvSelectUpdateAuto();
// The facing score's best candidate (0 none).
u32 AvSelectScoreBest();
void AvSelectRefresh(u32 agentId);
void AvSelectOnViewCreated(u32 agentId);
void AvSelectOnViewRemoved(u32 agentId, bool keepAsPending);
void AvSelectSuspend(bool suspend);
// A circle overlay of the art at the radius (a new handle, or null without a map).
HMapOverlay AvSelectCreateMarker(f32 radius, u32 art);
// The target cursor's ghost, or null.
struct AvGhost;
AvGhost* AvSelectGetTargetCursor();
u32 AvSelectGetPending();
