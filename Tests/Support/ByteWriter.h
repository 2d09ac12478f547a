// Little-endian bytes written field by field, for element data written by hand in tests.
#pragma once

#include <cstring>
#include <string>

#include "Base/Rtl/Types.h"

struct ByteWriter {
    std::string bytes;

    ByteWriter& U8(u32 v) {
        bytes.push_back((char)(u8)v);
        return *this;
    }
    ByteWriter& U16(u32 v) { return U8(v).U8(v >> 8); }
    ByteWriter& U32(u32 v) { return U16(v).U16(v >> 16); }
    ByteWriter& I32(i32 v) { return U32((u32)v); }
    ByteWriter& F32(f32 v) {
        u32 bits;
        std::memcpy(&bits, &v, 4);
        return U32(bits);
    }
    ByteWriter& Raw(const std::string& more) {
        bytes += more;
        return *this;
    }
};
