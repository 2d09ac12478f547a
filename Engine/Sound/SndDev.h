// The two devices that need no audio output: the base device, whose every operation does
// nothing or answers "nothing" (current at start, after a stop and for device kind "none"),
// and the mute device, which accepts sounds and simulates their play cursors so that
// everything above it runs without output.
#pragma once

#include "Engine/Sound/SndDevice.h"

ISndDevice* SndDevBase();
ISndDevice* SndDevMute();

// The sound system's elapsed time of the current frame (ms, clamped to 200), by which the
// mute device advances its playing sounds at each listener update.
void SndDevSetFrameMs(u32 ms);
constexpr u32 SND_FRAME_MS_MAX = 200;

// The mute device's scratch buffer, reserved by Init: ten seconds of 44.1 kHz 16-bit stereo
// and 10% more; every lock hands it out with at least this much slack past the request.
constexpr u32 SND_MUTE_SCRATCH_BYTES = 4410000;
constexpr u32 SND_MUTE_LOCK_SLACK = 4096;

// Diagnostics and tests: mute sounds alive, and the scratch buffer's size in bytes.
u32 SndDevMuteSoundCount();
u32 SndDevMuteScratchBytes();
