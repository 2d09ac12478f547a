// Integers read from and written to byte streams in a fixed byte order, one byte at a time
// (any alignment). Files and wire formats are little-endian; hashes use big-endian words.
#pragma once

#include <bit>

#include "Base/Rtl/Types.h"

inline u16 LoadLe16(const void* src) {
    const u8* p = static_cast<const u8*>(src);
    return u16(p[0] | (p[1] << 8));
}

inline u32 LoadLe32(const void* src) {
    const u8* p = static_cast<const u8*>(src);
    return u32(p[0]) | (u32(p[1]) << 8) | (u32(p[2]) << 16) | (u32(p[3]) << 24);
}

// An IEEE single stored little-endian, read bit for bit.
inline f32 LoadLeF32(const void* src) {
    return std::bit_cast<f32>(LoadLe32(src));
}

inline void StoreLe16(void* dst, u16 v) {
    u8* p = static_cast<u8*>(dst);
    p[0] = u8(v);
    p[1] = u8(v >> 8);
}

inline void StoreLe32(void* dst, u32 v) {
    u8* p = static_cast<u8*>(dst);
    p[0] = u8(v);
    p[1] = u8(v >> 8);
    p[2] = u8(v >> 16);
    p[3] = u8(v >> 24);
}

inline u32 LoadBe32(const void* src) {
    const u8* p = static_cast<const u8*>(src);
    return (u32(p[0]) << 24) | (u32(p[1]) << 16) | (u32(p[2]) << 8) | u32(p[3]);
}

inline void StoreBe32(void* dst, u32 v) {
    u8* p = static_cast<u8*>(dst);
    p[0] = u8(v >> 24);
    p[1] = u8(v >> 16);
    p[2] = u8(v >> 8);
    p[3] = u8(v);
}
