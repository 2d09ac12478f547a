#include "Base/Rtl/Crc.h"

#include "Base/Rtl/Assert.h"

namespace {

// t[0] is the standard byte table (entry i is i shifted through eight reflected polynomial
// steps); t[k] advances a byte that is followed by k more bytes, so sixteen bytes are folded
// in with sixteen independent lookups.
struct CrcTables {
    u32 t[16][256];
    constexpr CrcTables() : t() {
        for (u32 i = 0; i < 256; ++i) {
            u32 c = i;
            for (int k = 0; k < 8; ++k)
                c = (c >> 1) ^ ((c & 1) ? 0xEDB88320u : 0u);
            t[0][i] = c;
        }
        for (u32 i = 0; i < 256; ++i) {
            for (int k = 1; k < 16; ++k)
                t[k][i] = (t[k - 1][i] >> 8) ^ t[0][t[k - 1][i] & 0xFF];
        }
    }
};

constexpr CrcTables s_tables;

}  // namespace

u32 CrcCompute(u32 previous, const void* data, u32 bytes) {
    ASSERTMSG(data || !bytes, "data || !bytes");
    const u8* p = (const u8*)data;
    u32 crc = ~previous;
    const auto& t = s_tables.t;
    while (bytes >= 16) {
        // Little-endian words, assembled byte by byte (no alignment needed).
        const u32 w0 = crc ^ ((u32)p[0] | (u32)p[1] << 8 | (u32)p[2] << 16 | (u32)p[3] << 24);
        const u32 w1 = (u32)p[4] | (u32)p[5] << 8 | (u32)p[6] << 16 | (u32)p[7] << 24;
        const u32 w2 = (u32)p[8] | (u32)p[9] << 8 | (u32)p[10] << 16 | (u32)p[11] << 24;
        const u32 w3 = (u32)p[12] | (u32)p[13] << 8 | (u32)p[14] << 16 | (u32)p[15] << 24;
        crc = t[15][w0 & 0xFF] ^ t[14][(w0 >> 8) & 0xFF] ^ t[13][(w0 >> 16) & 0xFF] ^ t[12][w0 >> 24] ^
              t[11][w1 & 0xFF] ^ t[10][(w1 >> 8) & 0xFF] ^ t[9][(w1 >> 16) & 0xFF] ^ t[8][w1 >> 24] ^
              t[7][w2 & 0xFF] ^ t[6][(w2 >> 8) & 0xFF] ^ t[5][(w2 >> 16) & 0xFF] ^ t[4][w2 >> 24] ^
              t[3][w3 & 0xFF] ^ t[2][(w3 >> 8) & 0xFF] ^ t[1][(w3 >> 16) & 0xFF] ^ t[0][w3 >> 24];
        p += 16;
        bytes -= 16;
    }
    while (bytes--)
        crc = (crc >> 8) ^ t[0][(crc ^ *p++) & 0xFF];
    return ~crc;
}
