// Constants of the compressed stream shared by the coder and the decoder.
#pragma once

#include "Base/Rtl/Types.h"

enum : u32 {
    CMP_METHOD_PLAIN = 0,
    CMP_METHOD_DELTA = 1,
};

// A stream starts with 4-bit fields: the method, the shortest window match less one and, in
// delta mode, the shortest copy from the old data less one.
constexpr u32 CMP_HEADER_FIELD_BITS = 4;

constexpr u32 CMP_WINDOW_MIN = 3;  // shortest window match
constexpr u32 CMP_DELTA_MIN = 6;   // shortest copy from the old data
constexpr u32 CMP_WINDOW_SIZE = 32768;
constexpr u32 CMP_MAX_WINDOW_MATCH = 258;
constexpr u32 CMP_MAX_DELTA_MATCH = 261;

constexpr u32 CMP_LITLEN_SYMBOLS_PLAIN = 285;  // literals 0-255, window lengths 256-284
constexpr u32 CMP_LITLEN_SYMBOLS_DELTA = 314;  // plus copies from the old data 285-313
constexpr u32 CMP_DIST_SYMBOLS = 32;
constexpr u32 CMP_DELTA_SYMBOLS = 124;
constexpr u32 CMP_BLOCK_SYMBOL_STEP = 4096;
constexpr u32 CMP_MAX_BLOCK_SYMBOLS = 65536;

constexpr u32 CMP_LENGTH_CODES = 29;
constexpr u8 CMP_LEN_BASE[CMP_LENGTH_CODES] = {0,  1,  2,  3,   4,   5,   6,   7,   8,  10,
                                               12, 14, 16, 20,  24,  28,  32,  40,  48, 56,
                                               64, 80, 96, 112, 128, 160, 192, 224, 255};
constexpr u8 CMP_LEN_EXTRA[CMP_LENGTH_CODES] = {0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 2, 2, 2,
                                                2, 3, 3, 3, 3, 4, 4, 4, 4, 5, 5, 5, 5, 0};

// Distance and offset-magnitude codes: base k below 4, else (2 + (k & 1)) << (k / 2 - 1),
// with k / 2 - 1 extra bits from 4 on.
constexpr u32 CmpDistBase(u32 k) {
    return k < 4 ? k : (2u + (k & 1)) << (k / 2 - 1);
}
constexpr u32 CmpDistExtra(u32 k) {
    return k < 4 ? 0 : k / 2 - 1;
}

void CmpLogCorrupt();

// Whether the decoder's fast path may use BMI2 shifts, and AVX2 to put the stream's bytes
// in order, where the processor has them (the default). Tests turn it off to check the fast
// path's plain build against that one.
void CmpDecodeAllowBmi2(bool allow);

// Whether two byte ranges share a byte (for the no-overlap preconditions).
inline bool CmpOverlaps(const void* a, u32 aBytes, const void* b, u32 bBytes) {
    auto pa = reinterpret_cast<uintptr_t>(a), pb = reinterpret_cast<uintptr_t>(b);
    return aBytes && bBytes && pa < pb + bBytes && pb < pa + aBytes;
}
