// The path element the builder's maps store: its Stripped form, the start points of the
// walkable ground and a checksum, from which the client builds the pathing maps when it bloats
// the map.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "Base/Rtl/Types.h"

struct CbPathParams {
    std::vector<std::pair<float, float>> starts;
    u32 sequence = 1;
    u32 checksum = 0;  // compared with the bloat's: a difference marks the data as not current
};

// The 9-byte header (signature, version 12, sequence), the start points (tag 7), the checksum
// (tag 14) and the end (tag 255), sub-sections without lengths.
std::string CbPathStrippedData(const CbPathParams& params);
