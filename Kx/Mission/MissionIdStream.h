// The id streams of the server's manifests: a u16 count, the u32 first id, then one step per
// further id to the end of the buffer, each added to the id before it. A byte b below 0xFE is a
// step of b + 1; 0xFE is followed by a u16 s, a step of s + 255; 0xFF by a u32 step. The count
// only says how much room to reserve: the ids run to the end of the buffer.
#pragma once

#include <vector>

#include "Base/Rtl/Types.h"

// Appends the ids of the stream to *out. An empty buffer or a zero count gives none; a buffer
// of one byte, a non-zero count with no whole first id, or a step that runs past the end is
// refused: false, *out as it was.
bool MissionIdStreamDecode(const u8* data, u32 bytes, std::vector<u32>* out);
