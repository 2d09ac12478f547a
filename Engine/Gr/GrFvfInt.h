// What the vertex-format converters share: field widths and offsets, the transforms of points
// and directions in the one order of operations every path keeps, and the packing of tangent
// frames. The per-field path and the registered converters both build on these, so that a
// registered converter gives the per-field path's bits.
#pragma once

#include <cstring>

#include "Base/Rtl/Types.h"
#include "Engine/Gr/GrFvf.h"
#include "Engine/Gr/GrMatrix.h"

namespace IGrFvf {

constexpr u32 FIELD_BITS = 16;

// Width in bytes of the field of each flag bit; bit 7 defines none.
constexpr u32 FieldWidth(u32 bit) {
    constexpr u8 widths[8] = {12, 4, 12, 4, 12, 12, 12, 0};
    return bit < 8 ? widths[bit] : bit < FIELD_BITS ? GR_FVF_TEXCOORD_BYTES : 0;
}

// Offset of a field inside a vertex: the widths of the present fields below it.
constexpr u32 FieldOffset(u32 fvf, u32 flag) {
    u32 offset = 0;
    for (u32 bit = 0; bit < FIELD_BITS && (1u << bit) < flag; ++bit)
        if (fvf & (1u << bit))
            offset += FieldWidth(bit);
    return offset;
}

inline float LoadF(const u8* p) {
    float f;
    std::memcpy(&f, p, 4);
    return f;
}
inline void StoreF(u8* p, float f) {
    std::memcpy(p, &f, 4);
}
inline u32 LoadU(const u8* p) {
    u32 v;
    std::memcpy(&v, p, 4);
    return v;
}
inline void StoreU(u8* p, u32 v) {
    std::memcpy(p, &v, 4);
}

// p'[r] = ((m[r][0] x + m[r][1] y) + m[r][2] z) + m[r][3].
inline void TransformPoint(const CGrMatrix& m, const u8* src, u8* dest) {
    const float x = LoadF(src), y = LoadF(src + 4), z = LoadF(src + 8);
    for (int r = 0; r < 3; ++r)
        StoreF(dest + 4 * r, m.m[r][0] * x + m.m[r][1] * y + m.m[r][2] * z + m.m[r][3]);
}

// The linear part only.
inline void TransformDirection(const CGrMatrix& m, const float v[3], float out[3]) {
    for (int r = 0; r < 3; ++r)
        out[r] = m.m[r][0] * v[0] + m.m[r][1] * v[1] + m.m[r][2] * v[2];
}

inline void LoadVec(const u8* p, float v[3]) {
    std::memcpy(v, p, 12);
}

// The transform of a source vertex: the low byte of its group word picks it, transform 0
// standing for a group beyond the set.
inline const CGrMatrix& GroupTransform(const CGrMatrix* transforms, u32 transformCount, u32 groupWord) {
    const u32 g = groupWord & 0xFF;
    return transforms[g < transformCount ? g : 0];
}

}  // namespace IGrFvf
