// The agent views of world objects besides characters: gadgets (usable objects of the map),
// items lying on the ground, the posed mannequins and the command flags standing on the ground.
// The gadget and item clients create and steer the views through these entries; an entry that
// finds no view of its kind does nothing (and logs when the server named the agent).
#pragma once

#include "Base/Rtl/Array.h"
#include "Base/Rtl/Types.h"
#include "Engine/Gr/GrModel.h"
#include "Kx/AgentView/AvAgent.h"

// ---- Gadget views ----
// Gadget flag bits of a view's flag word.
constexpr u32 AV_GADGET_ACTIVATING = 0x8000;
constexpr u32 AV_GADGET_DISABLED = 0x20000;

// A view of the gadget client's type; an agent that already has a view is refused, logged.
void AvGadgetCreate(u32 agentId, u32 gadgetIndex);
void AvGadgetDestroy(u32 agentId);
// The activation sequence (flags bit 0x8: frozen, bit 0x2: no cut); the items waiting in the
// gadget come out at its first execute trigger.
void AvGadgetActivate(u32 agentId, u32 flags);
// Back to the idle sequence (flags bit 0x8: frozen, bit 0x4: no cut).
void AvGadgetSetIdle(u32 agentId, u32 flags);
// The launch sequence; the queued projectiles fly at its execute trigger.
void AvGadgetLaunch(u32 agentId);
// A projectile from the gadget's launch point to the point of the plane; a point or flight
// time that is no finite number (or no positive time) is refused, logged.
void AvGadgetQueueProjectile(u32 agentId, const f32 target[2], u32 plane, f32 flightTime, u32 kind, u32 effectId);
// A hit the projectile of the key shows when it lands.
void AvGadgetQueueHold(u32 agentId, u32 key, u32 value);
void AvGadgetSetTeamColor(u32 agentId, u32 colorIndex);
// The colour of the mission's game entry of the key; a key without one is logged.
void AvGadgetSetPartyColor(u32 agentId, u32 missionKey);
void AvGadgetSetDisabled(u32 agentId, bool disabled);
// The value word of the view's gadget type (0 without a view).
u32 AvGadgetGetValue(u32 agentId);

// ---- Character projectiles and their hits (the character view's actions 11 and 12) ----
void AvCharQueueProjectile(u32 agentId, const f32 target[2], u32 plane, f32 flightTime, u32 kind, u32 effectId);
void AvCharQueueHold(u32 agentId, u32 key, u32 value);

// ---- Item views ----
constexpr u32 AV_ITEM_SHOWN = 0x8000;
constexpr u32 AV_ITEM_PICKED_UP = 0x10000;

// A view of the item client's item; a view the agent had (of any kind) is replaced, logged.
void AvItemCreate(u32 agentId, u32 itemId);
void AvItemSetOwner(u32 agentId, u32 ownerAgentId);
u32 AvItemGetItemId(u32 agentId);
// The model built again (the item's data changed).
void AvItemRefresh(u32 agentId);
// The item's record changed its marker flag (the server's value): a shown item takes its marker
// and dim state again.
void AvItemSetValue(u32 agentId, u32 value);
// Removed unless a character is picking it up.
void AvItemRemove(u32 agentId);
void AvItemPickedUpBy(u32 agentId, u32 pickerAgentId);
// The item comes out of the source agent: its view starts hidden and appears with the source.
void AvItemDropFrom(u32 itemAgentId, u32 sourceAgentId);
// The item's description text for the windows (an empty text without a view).
const char16_t* AvItemGetDescription(u32 agentId);

// ---- Members of the views' module table (Kx/Main/MainWireAgents.cpp) ----
void AvItemPickUpDone(u32 pickerAgent);
void AvItemUpdateDim(IAgentView::CAgentView* view);
void AvGadgetDropShutdown();

// ---- Mannequins 0..63: posed character models without an agent ----
constexpr u32 AV_MANNEQUINS = 64;
// The composite of the character data with up to five component models (file ids, item data and
// flags per component) at the mannequin's place, its files asked for; an index past the last
// is refused, logged.
void AvMannequinSet(u32 index, u32 charData, u32 count, const u32* fileIds, const u32* itemData, const u32* itemFlags);
void AvMannequinClear(u32 index);
void AvMannequinPlace(u32 index, const f32 direction[2], const f32 point[3]);
// Every mannequin within 5,000 units of the eye, unmoving, into the list.
void AvMannequinGather(const f32 eye[3], TArray<HGrModel>* items);
void AvMannequinShutdown();
// Whether the mannequin has its model (tests and checks).
bool AvMannequinIsShown(u32 index);

// ---- Command flags 0..7 standing on the ground ----
constexpr u32 AV_FLAGS = 8;
// A flag past the last is refused, logged.
void AvFlagSet(u32 flag, const f32 point[2], u32 plane);
void AvFlagClear(u32 flag);
// Whether the flag stands (tests and checks).
bool AvFlagIsSet(u32 flag);
void AvFlagShutdown();
