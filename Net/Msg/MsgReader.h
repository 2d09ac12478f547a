// Fields of a decoded message (u32 id first, then the fields in their memory form), read in
// order without alignment assumptions.
#pragma once

#include <cstring>

#include "Base/Rtl/Types.h"

class CMsgReader {
public:
    explicit CMsgReader(const void* msg) : m_p((const u8*)msg + 4) {}
    u32 U32() {
        u32 v;
        memcpy(&v, m_p, 4);
        m_p += 4;
        return v;
    }
    const u8* Block(u32 bytes) {
        const u8* p = m_p;
        m_p += bytes;
        return p;
    }
    // A string field of `units` (terminated by the decoder); copied into `out` of outUnits,
    // cut there and terminated.
    void Text(u32 units, char16_t* out, u32 outUnits) {
        u32 n = 0;
        while (n + 1 < units && n + 1 < outUnits) {
            char16_t c;
            memcpy(&c, m_p + n * sizeof(char16_t), sizeof(c));
            if (!c)
                break;
            out[n++] = c;
        }
        out[n] = 0;
        m_p += units * sizeof(char16_t);
    }
    // A string field as a pointer into the message (terminated by the decoder; unaligned).
    const u8* RawText(u32 units) { return Block(units * 2); }
    // bytes <= max: the count, then the block of max bytes.
    const u8* Var(u32 maxBytes, u32* count) {
        *count = U32();
        return Block(maxBytes);
    }

private:
    const u8* m_p;
};
