// The codecs of the stored terrain: heights as per-chunk canonical Huffman codes over a 4 x 4
// integer transform, short byte lists bit-packed, and shadow maps as run lengths. Decoders take
// data from outside and refuse whatever is short or inconsistent.
#pragma once

#include "Base/Rtl/Array.h"
#include "Base/Rtl/Types.h"

constexpr u32 TRN_CHUNK_SIZE = 32;                   // cells per chunk side
constexpr u32 TRN_HUFF_SYMBOLS = 1024;               // coefficient symbols, 10 bits each
constexpr u32 TRN_HUFF_MAX_LENGTH = 18;              // longest code
constexpr u32 TRN_HUFF_ESCAPE = 1023;                // symbol followed by an escaped value
constexpr i32 TRN_HUFF_ZERO = 512;                   // symbol s < 1023 means s - 512
constexpr u32 TRN_SHADOW_ROW_BITS = 272;             // shadow map side (34 cells of 8 bits)
constexpr u32 TRN_SHADOW_ROW_BYTES = 34;
constexpr u32 TRN_SHADOW_RUN_MAX = 254;              // byte 255 adds 254 bits and keeps the value

// Heights of a w x h cell grid (multiples of 32) from the chunk records at *cursor into w h
// floats at out (any alignment), chunk-major (each chunk's 32 x 32 values row-major, chunks
// row-major). On success the cursor moves past the stream; false on short or inconsistent data.
bool TrnHeightDecode(u32 w, u32 h, const u8** cursor, const u8* end, void* out);
// The same, appending the heights' bytes to an array.
bool TrnHeightDecodeAppend(u32 w, u32 h, const u8** cursor, const u8* end, TArray<u8>* out);

// Inverse transform of a 4 x 4 coefficient block C (row-major) into heights O (row j, column i
// at 4 j + i).
void TrnInverseTransform(const i32 coef[16], i32 out[16]);

// Run-length codes of rowCount rows of rowBits bits (rows stride bytes apart, most significant
// bit first) into out..outEnd. The bytes written, or 0 when they do not fit.
u32 TrnShadowEncode(const u8* rows, u32 rowBits, u32 stride, u32 rowCount, u8* out, const u8* outEnd);
// Rows from run-length codes; false when a row's runs end early or do not add up to rowBits.
bool TrnShadowDecode(const u8* data, const u8* end, u8* rows, u32 rowBits, u32 stride, u32 rowCount);

// A packed byte list at *cursor: 8 bits n, then (n > 0) 3 bits w and n entries of w bits, to the
// next byte. False when short or when w is 0 with n above 0; the cursor moves past the list.
bool TrnPackedListRead(const u8** cursor, const u8* end, u8 values[256], u32* count);
// The list's size in bytes.
inline u32 TrnPackedListBytes(u32 count, u32 width) {
    return count ? (11 + count * width + 7) / 8 : 1;
}
