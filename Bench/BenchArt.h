// What the pairs' peers draw from: an art file of the content builder (a texture file of DXT
// blocks) decoded to ARGB pixels, for a peer's own textures.
#pragma once

#include <string>
#include <vector>

#include "Base/Rtl/Types.h"
#include "Engine/Gr/Img/ImgAtex.h"
#include "Engine/Gr/Img/ImgDxt.h"

// The file's first level as ARGB rows from the top, *dims its size; empty when it is refused.
inline std::vector<u32> BenchArtArgb(const std::string& bytes, Coord2u* dims) {
    u32 format = 0, levels = 0;
    *dims = Coord2u{0, 0};
    if (!ImgAtexIdentify(bytes.data(), (u32)bytes.size(), &format, dims, &levels))
        return {};
    const u32 blockBytes = ImgDxtBlockBytes(format);
    std::vector<u8> blocks((dims->x / 4) * (dims->y / 4) * blockBytes);
    u8* level[1] = {blocks.data()};
    if (!blockBytes || !ImgAtexRead(bytes.data(), (u32)bytes.size(), format, *dims, 1, level, nullptr))
        return {};
    std::vector<u32> argb(dims->x * dims->y);
    for (u32 by = 0; by < dims->y / 4; ++by)
        for (u32 bx = 0; bx < dims->x / 4; ++bx) {
            u32 px[16];
            ImgDxtDecodeFormat(px, &blocks[(by * (dims->x / 4) + bx) * blockBytes], format);
            for (u32 i = 0; i < 16; ++i)
                argb[(by * 4 + i / 4) * dims->x + bx * 4 + i % 4] = px[i];
        }
    return argb;
}
