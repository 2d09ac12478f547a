// A short highlight that draws the eye to a spot: two orange star quads that spring open, spin
// in opposite directions, fade in and out and are gone after a second. The caller creates the
// frame (the create parameter points to one float, the size unit of the quads), sizes and
// places it; the effect draws centred in its frame, takes no mouse input and destroys its own
// frame when it ends. The compass puts one over a newly set quest marker.
#pragma once

#include "Engine/Frame/Frame.h"

constexpr u32 COMPASS_QUEST_EFFECT_TEXTURE = 111831;
constexpr float COMPASS_QUEST_EFFECT_SECONDS = 1.0f;

i32 CompassQuestEffectProc(const FrameMsgHeader& hdr, uintptr_t wparam, uintptr_t lparam);

// The effect's alpha byte at t seconds (0..1): fading in over the first tenth of a second, out
// over the last.
u32 CompassQuestEffectAlpha(float t);
