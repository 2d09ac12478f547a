// libmpg123 as the decoder tests' reference: float output, gapless off, from memory.
#pragma once

#include <string>
#include <vector>

#include "Base/Rtl/Types.h"

struct Mp3Reference {
    u32 rate = 0;
    u32 channels = 0;
    std::vector<float> samples;  // interleaved, full scale 1.0
};

// False when libmpg123 refuses the stream.
bool Mp3ReferenceDecode(const std::string& stream, Mp3Reference* out);
