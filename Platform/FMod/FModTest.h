// Test mode of the mixing kit's interface: scripted drivers and hardware channels, faults
// injected by call name, every call recorded as one line (unless the script says not to), and
// the output on a loopback (unless the script asks for the device) so that a test renders what
// was played (AudioRender).
#pragma once

#include <string>
#include <vector>

#include "Platform/FMod/FMod.h"

struct FModTestDriver {
    std::string name;
    FMOD_CAPS caps = FMOD_CAPS_OUTPUT_FORMAT_PCM16;
    i32 minFrequency = 8000;
    i32 maxFrequency = 192000;
    FMOD_SPEAKERMODE speakerMode = FMOD_SPEAKERMODE_STEREO;
};

struct FModTestScript {
    std::vector<FModTestDriver> drivers;
    i32 hardware2d = 0;
    i32 hardware3d = 0;
    // Calls that answer an error instead of running, by name ("FMOD_System_Init"), every time.
    std::vector<std::string> failing;
    // Channels that may play at once (the kit's own count otherwise).
    i32 maxChannels = 0;
    // Render on request (AudioRender) rather than on the system's output device.
    bool loopback = true;
    // Record every call (FModTestCalls); a benchmark, which reads none, leaves it off.
    bool record = true;
};

// Enters test mode with a copy of the script; ends it (the output closed) with FModTestEnd.
void FModTestBegin(const FModTestScript& script);
void FModTestEnd();
// The calls recorded since FModTestBegin, as "name arguments" lines.
std::vector<std::string> FModTestCalls();
