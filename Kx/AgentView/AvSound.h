// The agent views' sounds: impacts of weapons on their targets (with a crowd layer while many
// come at once), footsteps by terrain and profession, armour rustle, projectile flight, swings,
// a few fixed effect sounds, and the sounds a model file lists under its event keys. Every sound
// is positioned and played once; important ones are kept when the mixer is full.
#pragma once

#include "Base/Rtl/Types.h"
#include "Engine/Model/MdlApi.h"

// Model events by index: 0 the impact of a landing projectile.
constexpr u32 AV_SOUND_MODEL_EVENTS = 6;
constexpr u32 AV_SOUND_EFFECTS = 1;
// Impacts: kinds 0 (the model's own sounds) to 14, target bits 0x1 to 0x200.
constexpr u32 AV_SOUND_IMPACT_KINDS = 15;
constexpr u32 AV_SOUND_TARGET_BITS = 10;
// Impacts counted in the rate window from which a crowd sound may join.
constexpr u32 AV_SOUND_CROWD_COUNT = 16;
// Footsteps: terrain classes 1 to 12, professions 1 to 10 (0 counts as 2), feet 0 and 1.
constexpr u32 AV_SOUND_TERRAIN_CLASSES = 12, AV_SOUND_PROFESSIONS = 10;

void AvSoundInit();
void AvSoundShutdown();

// A positioned sound of the file played once (the sound system keeps an important one when its
// mixer is full).
void AvSoundPlayAt(const char16_t* name, const f32 position[3], bool important);
// One of the model's files of the event key (chosen at random among several), or null when it
// lists none. The name stays valid while the model is open.
const char16_t* AvSoundModelPick(HModel model, u32 key);
// The model's file of the event's key played at the position; nothing without a model, a file
// or an event of the index.
void AvSoundPlayModelEvent(HModel model, u32 event, const f32 position[3], bool important);
// A fixed effect sound; an effect past the table is refused, logged.
void AvSoundPlayEffect(u32 effect, const f32 position[3], bool important);
// The impact of a weapon of the kind on one of the targets (bits; one chosen at random), with
// the volume; scriptFlagA and scriptFlagB set their script values. Kinds past the table and an
// empty target mask are refused, logged.
void AvSoundImpact(HModel model, u32 kind, u32 targets, const f32 position[3], f32 volume, bool scriptFlagA,
                   bool scriptFlagB, bool important);
// The event key of a footstep, or 0 when the terrain class, profession or foot is outside the
// table (terrain class 0 included).
u32 AvSoundFootstepKey(u32 terrainClass, u32 profession, u32 foot);
void AvSoundFootstep(HModel model, u32 foot, u32 profession, u32 terrainClass, const f32 position[3], bool important);
// The rustle of the first armour flag worn (0x20, 0x2, 0x200, 0x40), at sound quality 1 and up
// (2 when not important).
void AvSoundArmorRustle(u32 foot, u32 armourFlags, const f32 position[3], bool important);
// The flight of a projectile heard near its target: at 0.9 of the way, its length in the
// script value.
void AvSoundProjectileFlight(f32 flightTime, const f32 start[3], const f32 target[3], bool important);
void AvSoundSwing(const f32 position[3], u32 a, u32 b, u32 c, bool important);
// The impact kind of a weapon's item type.
u32 AvSoundKindForItemType(u32 itemType);
