// The content builder's little-endian byte writer: the fields of a file format appended one by
// one, as the readers take them.
#pragma once

#include <cstring>
#include <string>

#include "Base/Rtl/Types.h"

struct CbByteWriter {
    std::string s;
    void U8(u32 v) { s.push_back((char)(u8)v); }
    void U16(u32 v) {
        U8(v);
        U8(v >> 8);
    }
    void U32(u32 v) {
        U16(v);
        U16(v >> 16);
    }
    void F32(float f) {
        u32 v;
        std::memcpy(&v, &f, 4);
        U32(v);
    }
};
