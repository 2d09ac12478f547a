/*
 * Converts between linear volume and hundredths of a decibel on a log10 scale; 0.5 becomes -602.
 */
#include "Engine/Sound/SndVolume.h"

#include <cmath>

#include "Base/Rtl/Assert.h"

i32 SndVolumeToMillibels(f32 volume) {
    ASSERTMSG(volume >= 0.0f, "volume >= 0.0f");
    ASSERTMSG(volume <= 1.0f, "volume <= 1.0f");
    // Also keeps 0 away from log10.
    if (volume < 0.01f)
        return SND_MB_SILENT;
    i32 result = (i32)(2000.0 * log10((f64)volume));
    ASSERTMSG(result <= 0, "result <= 0");
    return result;
}

f32 SndMillibelsToVolume(i32 millibels) {
    return (f32)pow(10.0, (f64)millibels / 2000.0);
}
