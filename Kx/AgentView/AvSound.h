// The agent views' sounds: the sounds a model file lists under its event keys, played at a
// position once.
#pragma once

#include "Base/Rtl/Types.h"
#include "Engine/Model/MdlApi.h"

// Model events by index: 0 the impact of a landing projectile.
constexpr u32 AV_SOUND_MODEL_EVENTS = 6;

// One of the model's files of the event key (chosen at random among several), or null when it
// lists none. The name stays valid while the model is open.
const char16_t* AvSoundModelPick(HModel model, u32 key);
// The model's file of the event's key played at the position (important: kept when the mixer
// is full); nothing without a model, a file or an event of the index.
void AvSoundPlayModelEvent(HModel model, u32 event, const f32 position[3], bool important);
