// Linear volumes (0..1) as the sound system's millibels.
#pragma once

#include "Base/Rtl/Types.h"

constexpr i32 SND_MB_SILENT = -10000;

// Below 0.01: silence (-10000); otherwise 2000 x log10(volume), truncated toward zero.
i32 SndVolumeToMillibels(f32 volume);
// 10 ^ (millibels / 2000).
f32 SndMillibelsToVolume(i32 millibels);
