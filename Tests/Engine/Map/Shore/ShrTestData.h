// Shore element data written by hand from the format: header (magic, version 3), the chain
// count, chain records (flags, height, alpha, wave rate, point count, points, texture index)
// and the end tag (byte 255 and a u32 length).
#pragma once

#include <string>
#include <vector>

#include "Engine/Map/Shore/ShrInt.h"
#include "Tests/Support/ByteWriter.h"

namespace ShrTest {

struct Chain {
    u32 flags = 0;
    f32 height = 0, alpha = 1, rate = 0.5f;
    std::vector<ShrPoint> points;
    u32 texture = 0;
    u32 count = 0xFFFFFFFF;  // the point count written, when not the points'
};

inline ByteWriter& WriteChain(ByteWriter& w, const Chain& c) {
    w.U32(c.flags).F32(c.height).F32(c.alpha).F32(c.rate);
    w.U32(c.count != 0xFFFFFFFF ? c.count : (u32)c.points.size());
    for (const ShrPoint& p : c.points)
        w.F32(p.x).F32(p.y);
    return w.U32(c.texture);
}

inline std::string Data(const std::vector<Chain>& chains, u32 version = 3, bool end = true) {
    ByteWriter w;
    w.U8(0x52).U8(0x4F).U8(0x48).U8(0x53).U32(version).U32((u32)chains.size());
    for (const Chain& c : chains)
        WriteChain(w, c);
    if (end)
        w.U8(255).U32(0);
    return w.bytes;
}

// A dependency list: each name ends in 0, the list in an empty name.
inline std::u16string Names(const std::vector<std::u16string>& names) {
    std::u16string out;
    for (const std::u16string& n : names)
        out += n + u'\0';
    return out + u'\0';
}

inline CShore* Import(const MapRect& rect, const std::string& data, const std::u16string& names) {
    return ShrImport(rect, (u32)data.size(), data.data(), names.c_str());
}

}  // namespace ShrTest
