#include "Base/Rtl/Crc.h"

#include "Base/Rtl/Assert.h"

namespace {

struct CrcTable {
    u32 entry[256];
    constexpr CrcTable() : entry() {
        for (u32 i = 0; i < 256; ++i) {
            u32 c = i;
            for (int k = 0; k < 8; ++k)
                c = (c & 1) ? (c >> 1) ^ 0xEDB88320u : c >> 1;
            entry[i] = c;
        }
    }
};

constexpr CrcTable s_table;

}  // namespace

u32 CrcCompute(u32 previous, const void* data, u32 bytes) {
    ASSERTMSG(data || !bytes, "data || !bytes");
    const u8* p = static_cast<const u8*>(data);
    u32 crc = ~previous;
    while (bytes >= 8) {
        crc = (crc >> 8) ^ s_table.entry[(crc ^ p[0]) & 0xFF];
        crc = (crc >> 8) ^ s_table.entry[(crc ^ p[1]) & 0xFF];
        crc = (crc >> 8) ^ s_table.entry[(crc ^ p[2]) & 0xFF];
        crc = (crc >> 8) ^ s_table.entry[(crc ^ p[3]) & 0xFF];
        crc = (crc >> 8) ^ s_table.entry[(crc ^ p[4]) & 0xFF];
        crc = (crc >> 8) ^ s_table.entry[(crc ^ p[5]) & 0xFF];
        crc = (crc >> 8) ^ s_table.entry[(crc ^ p[6]) & 0xFF];
        crc = (crc >> 8) ^ s_table.entry[(crc ^ p[7]) & 0xFF];
        p += 8;
        bytes -= 8;
    }
    while (bytes--)
        crc = (crc >> 8) ^ s_table.entry[(crc ^ *p++) & 0xFF];
    return ~crc;
}
