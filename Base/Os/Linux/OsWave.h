// The PCM sample format record of the sound interfaces: 18 bytes, packed, little-endian, as
// the sound devices and the decoders exchange it.
#pragma once

#include "Base/Rtl/Types.h"

constexpr u16 WAVE_FORMAT_PCM = 1;

#pragma pack(push, 1)
struct WAVEFORMATEX {
    u16 wFormatTag;
    u16 nChannels;
    u32 nSamplesPerSec;
    u32 nAvgBytesPerSec;
    u16 nBlockAlign;
    u16 wBitsPerSample;
    u16 cbSize;
};
#pragma pack(pop)
static_assert(sizeof(WAVEFORMATEX) == 18, "the sample format record is 18 bytes");
