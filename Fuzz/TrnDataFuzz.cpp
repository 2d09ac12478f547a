// The terrain's element data from outside. The first byte picks the stored form's bloat (its
// result imported when it succeeds), the loadable form's import, the height decoder or the
// shadow-run decoder on the bytes that follow. The map rect is taken from the header's grid
// size where there is one, so that inputs get past the size check. Nothing may crash or
// assert; a failed bloat leaves its output as it was.
#include <stdlib.h>

#include <cstdint>
#include <vector>

#include "Base/Rtl/ByteOrder.h"
#include "Engine/Map/Terrain/TrnCodec.h"
#include "Engine/Map/Terrain/TrnInt.h"

namespace {

TrnMapContext Context(u32 w, u32 h, u32 flags) {
    return {{0.0f, 0.0f, 96.0f * (float)w, 96.0f * (float)h}, flags};
}

const char16_t NAMES[] = u"shine\0grass\0rock\0";

void Import(const TrnMapContext& context, const u8* data, size_t size) {
    CTerrain* t = TrnCreate(context, (u32)size, data, NAMES, sizeof(NAMES) / sizeof(NAMES[0]));
    if (t) {
        const TrnCoord dims = TrnGetDims(t);
        u32 x = dims.x, y = dims.y;
        (void)TrnGetTileType(t, x, y);
        (void)TrnGetTileType(t, 0, 0);
        u8 rows[272 * 34];
        (void)TrnDecodeChunkShadow(t, {0, 0}, rows);
        TrnDestroy(t);
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1 || size > (1u << 22))
        return 0;
    const u8 pick = data[0];
    const u8* body = data + 1;
    const size_t bytes = size - 1;
    switch (pick % 4) {
        case 0: {
            // The stored header's code word follows the signature and the tag.
            u32 w = 32, h = 32;
            if (bytes >= 13) {
                const u32 code = LoadLe32(body + 9);
                w = ((code >> 24) + 1) * 32;
                h = (((code >> 16) & 0xFF) + 1) * 32;
            }
            TArray<u8> out;
            out.Add((u8)0x5A);
            const TrnMapContext context = Context(w, h, (pick >> 2) & 0x28);
            if (TrnDataBloat(context, (u32)bytes, bytes ? body : nullptr, &out))
                Import(context, out.Ptr() + 1, out.Count() - 1);
            else if (out.Count() != 1 || out[0] != 0x5A)
                abort();
            break;
        }
        case 1: {
            u32 w = 32, h = 32;
            if (bytes >= 21)
                w = LoadLe32(body + 13), h = LoadLe32(body + 17);
            Import(Context(w & 0xFFFF, h & 0xFFFF, (pick >> 2) & 0x28), bytes ? body : nullptr, bytes);
            break;
        }
        case 2: {
            const u32 cx = 1 + ((pick >> 2) & 3), cy = 1 + ((pick >> 4) & 3);
            std::vector<float> out((size_t)cx * cy * 1024);
            const u8* cursor = body;
            if (TrnHeightDecode(32 * cx, 32 * cy, &cursor, body + bytes, out.data()) &&
                (cursor < body || cursor > body + bytes))
                abort();
            break;
        }
        default: {
            const u32 rowBits = (pick >> 2) ? (pick >> 2) * 9 : 272, stride = (rowBits + 7) / 8;
            std::vector<u8> rows((size_t)stride * 16);
            (void)TrnShadowDecode(body, body + bytes, rows.data(), rowBits, stride, 16);
            break;
        }
    }
    return 0;
}
