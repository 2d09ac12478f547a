/*
 * Moves a 0..1 scale linearly between two clock times and keeps it as millibels; FadeTo only
 * records the span, and the level changes at the next Step.
 */
#include "Engine/Sound/SndFader.h"

#include "Engine/Sound/SndVolume.h"

namespace {

f32 Clamp01(f32 v) {
    return v < 0 ? 0 : v > 1 ? 1 : v;
}

}  // namespace

void SndFader::FadeTo(f32 scale, u32 now, u32 durationMs) {
    from = SndMillibelsToVolume(current);
    to = scale;
    start = now;
    end = now + durationMs;
    active = true;
}

void SndFader::Step(u32 now) {
    // A zero-length fade has start equal to end, fails this test and settles at its target.
    if (end >= now && start < end) {
        u32 d = end - start;
        if (d <= 1)
            d = 1;
        f32 v = Clamp01(from + ((f32)(now - start) / (f32)d) * (to - from));
        current = SndVolumeToMillibels(Clamp01(master * v));
    } else {
        current = SndVolumeToMillibels(Clamp01(to * master));
        active = false;
    }
}
