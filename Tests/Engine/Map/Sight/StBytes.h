// Line-of-sight element data written by hand, field by field, in the Bloated layout: the
// magic and version, the tree, placement and model sub-sections (tag byte and u32 length) and
// the end tag with length 0.
#pragma once

#include <array>
#include <cstring>
#include <string>
#include <vector>

#include "Base/Rtl/Types.h"

namespace StTest {

struct Bytes {
    std::string s;
    u32 Size() const { return (u32)s.size(); }
    Bytes& U8(u32 v) {
        s.push_back((char)(u8)v);
        return *this;
    }
    Bytes& U32(u32 v) {
        for (u32 i = 0; i < 4; ++i)
            U8(v >> (8 * i));
        return *this;
    }
    Bytes& F32(f32 f) {
        u32 v;
        std::memcpy(&v, &f, 4);
        return U32(v);
    }
    void Put32(u32 at, u32 v) {
        for (u32 i = 0; i < 4; ++i)
            s[at + i] = (char)(u8)(v >> (8 * i));
    }
};

using Plane = std::array<f32, 4>;

// A solid record: flags, plane count, planes.
inline Bytes& PutSolid(Bytes& b, u32 flags, const std::vector<Plane>& planes) {
    b.U32(flags).U32((u32)planes.size());
    for (const Plane& p : planes)
        for (f32 v : p)
            b.F32(v);
    return b;
}

// The axis-aligned box [lo, hi] as six planes (outward unit normals).
inline std::vector<Plane> Box(const f32 lo[3], const f32 hi[3]) {
    return {{-1, 0, 0, lo[0]}, {1, 0, 0, -hi[0]}, {0, -1, 0, lo[1]},
            {0, 1, 0, -hi[1]}, {0, 0, -1, lo[2]}, {0, 0, 1, -hi[2]}};
}

// A placement record: model offset, world-to-model rows, key.
inline Bytes& PutPlacement(Bytes& b, u32 model, const std::array<f32, 12>& rows, i32 key) {
    b.U32(model);
    for (f32 v : rows)
        b.F32(v);
    return b.U32((u32)key);
}

// The translation by -(x, y, z): a model placed at (x, y, z), unturned.
inline std::array<f32, 12> At(f32 x, f32 y, f32 z) {
    return {1, 0, 0, -x, 0, 1, 0, -y, 0, 0, 1, -z};
}

// A node record: children, split value, placement indices.
inline Bytes& PutNode(Bytes& b, u32 child0, u32 child1, f32 split, const std::vector<u32>& placements) {
    b.U32(child0).U32(child1).F32(split).U32((u32)placements.size());
    for (u32 p : placements)
        b.U32(p);
    return b;
}

inline std::string Element(const Bytes& tree, const Bytes& placements, const Bytes& models) {
    Bytes b;
    b.U32(0x53474854).U32(2);
    b.U8(0).U32(tree.Size());
    b.s += tree.s;
    b.U8(1).U32(placements.Size());
    b.s += placements.s;
    b.U8(2).U32(models.Size());
    b.s += models.s;
    b.U8(255).U32(0);
    return b.s;
}

}  // namespace StTest
