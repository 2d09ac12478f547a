#include "Kx/Mission/MissionIdStream.h"

#include "Base/Rtl/ByteOrder.h"

namespace {

constexpr u32 HEAD_BYTES = 6;
constexpr u8 STEP_U16 = 0xFE;
constexpr u32 STEP_U16_BASE = 255;

}  // namespace

bool MissionIdStreamDecode(const u8* data, u32 bytes, std::vector<u32>* out) {
    if (!bytes)
        return true;
    if (bytes < 2)
        return false;
    const u32 count = LoadLe16(data);
    if (!count)
        return true;
    if (bytes < HEAD_BYTES)
        return false;
    // The count is the server's word and only a hint: every step takes a byte at least, so the
    // buffer holds at most one id a byte after the head. The ids go through a pointer into that
    // room, which is cut to what was read.
    const size_t start = out->size();
    out->resize(start + (bytes - HEAD_BYTES + 1));
    u32* to = out->data() + start;
    u32 id = LoadLe32(data + 2);
    *to++ = id;
    const u8* at = data + HEAD_BYTES;
    const u8* const end = data + bytes;
    while (at < end) {
        const u8 b = *at++;
        if (b < STEP_U16) {
            id += b + 1u;
        } else {
            const u32 width = b == STEP_U16 ? 2 : 4;
            if ((size_t)(end - at) < width) {
                out->resize(start);
                return false;
            }
            id += b == STEP_U16 ? LoadLe16(at) + STEP_U16_BASE : LoadLe32(at);
            at += width;
        }
        *to++ = id;
    }
    out->resize((size_t)(to - out->data()));
    return true;
}
