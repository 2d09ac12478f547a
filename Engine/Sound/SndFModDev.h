// The sound device on the mixing kit (Platform/FMod): chosen in software voice mode or when the
// device kind asks for it. The start-up values SND_KEY_OUTPUT_WINMM, SND_KEY_OUTPUT_ASIO and
// SND_KEY_FAST_BUFFERS steer its output and DSP buffers.
#pragma once

#include "Engine/Sound/SndDevice.h"

ISndDevice* SndDevFMod();

// Sounds created without data take their samples from a silence buffer of this size.
constexpr u32 SND_FMOD_SILENCE_BYTES = 1411200;
