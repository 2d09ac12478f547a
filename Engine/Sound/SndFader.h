// A volume fader: a master scale times a level that moves linearly from one scale to another
// over a span of the sound clock, kept in millibels. The five sound types have one each, and
// reverb has one that bounds every sound's occlusion level.
#pragma once

#include "Base/Rtl/Types.h"

struct SndFader {
    f32 master = 1.0f;
    f32 from = 1.0f;
    f32 to = 1.0f;
    u32 start = 0;
    u32 end = 0;
    i32 current = 0;  // millibels
    bool active = false;

    // Starts a fade from the current level to scale (0..1) over durationMs from now.
    void FadeTo(f32 scale, u32 now, u32 durationMs);
    // Moves the level to where the fade is at now; past the end the fade settles and stops.
    void Step(u32 now);
};
