#include "Kx/Mission/MissionIdStream.h"

#include <algorithm>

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
    const size_t start = out->size();
    // The count is the server's word: room for no more ids than the buffer can hold.
    out->reserve(start + std::min<u32>(count, bytes - HEAD_BYTES + 1));
    u32 id = LoadLe32(data + 2);
    out->push_back(id);
    for (u32 at = HEAD_BYTES; at < bytes;) {
        const u8 b = data[at++];
        u32 step = b + 1u;
        if (b >= STEP_U16) {
            const u32 width = b == STEP_U16 ? 2 : 4;
            if (bytes - at < width) {
                out->resize(start);
                return false;
            }
            step = b == STEP_U16 ? LoadLe16(data + at) + STEP_U16_BASE : LoadLe32(data + at);
            at += width;
        }
        id += step;
        out->push_back(id);
    }
    return true;
}
