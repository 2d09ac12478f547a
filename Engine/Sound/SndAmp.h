// The optional "AMP" header of the game's MP3 data: 'A', 'M', 'P', then little-endian u32
// head and tail trims (counts of samples), the MP3 stream starting at byte 11.
#pragma once

#include "Base/Rtl/Types.h"

struct SndAmpInfo {
    const u8* mp3;  // the MP3 stream
    u32 mp3Bytes;
    u32 headTrim;
    u32 tailTrim;
};

constexpr u32 SND_AMP_HEADER_BYTES = 11;

// Splits data into its trims and its MP3 stream; without a header (data of 10 bytes or less,
// or not starting with "AMP") the trims are 0 and the stream is the whole data.
SndAmpInfo SndAmpParse(const void* data, u32 bytes);

// The byte range of decoded PCM that trims keep: [*offset, *offset + *keep). Trims that reach
// past the PCM keep nothing.
void SndAmpTrimRange(u32 pcmBytes, u32 headTrim, u32 tailTrim, u32 bytesPerSample, u32* offset, u32* keep);
