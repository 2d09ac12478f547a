// A generated-music source for tests, installed through the sound system's generated-music
// procedures: every start answers piece 1, a 16-bit sine of the given format that ends after
// `totalBytes`, at the volume `volumeMb`.
#pragma once

#include "Base/Rtl/Types.h"

namespace TestSupport {

struct SndSineMusic {
    u32 rate = 22050;
    u16 channels = 1;
    f32 hz = 440.0f;
    u32 totalBytes = 0;  // bytes the piece gives before it answers 0
    i32 volumeMb = 0;
};

void SndSineMusicInstall(const SndSineMusic& music);
void SndSineMusicUninstall();
// Bytes given so far, and whether the piece was stopped.
u32 SndSineMusicBytesGiven();
bool SndSineMusicStopped();
// Pieces started, and the request values of the last start (main thread).
u32 SndSineMusicStarts();
const i32* SndSineMusicRequest();
// Sample n of the piece (channel 0), as the source writes it.
i16 SndSineMusicSample(u32 n);

}  // namespace TestSupport
