// CRC-32 of IEEE 802.3 (reflected polynomial 0xEDB88320, preset all ones, result inverted).
#pragma once

#include "Base/Rtl/Types.h"

// The CRC-32 of data continued from previous (0 for a new checksum):
// CrcCompute(CrcCompute(0, A), B) is the CRC-32 of A followed by B. Zero bytes give previous.
// data may be null only when bytes is 0. Any thread may call it.
u32 CrcCompute(u32 previous, const void* data, u32 bytes);

// The widest carry-less fold CrcCompute may use where the processor has it: 512-bit registers
// (the default), 128-bit ones, or none (the tables alone). Results are the same on every path;
// tests narrow it to check each path.
enum CrcFold : u32 { CRC_FOLD_NONE, CRC_FOLD_128, CRC_FOLD_512 };
void CrcAllowFold(CrcFold widest);
