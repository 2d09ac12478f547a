// CRC-32 (IEEE 802.3): reflected polynomial 0xEDB88320, preset all ones, result inverted.
#pragma once

#include "Base/Rtl/Types.h"

// The CRC-32 of the bytes, continued from previous (0 for a new checksum).
u32 CrcCompute(u32 previous, const void* data, u32 bytes);
