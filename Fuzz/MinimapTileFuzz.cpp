// Tile and picture files through the compass mini-map: the read as DXT1 (with the conversion of
// other formats), then the picture as the background pattern and as a tiled source of block
// copies into the wrapping texture, at offsets and rectangles from the input. The first two
// bytes place the copy (source offsets), the third and fourth the destination rectangle; the
// rest is the file. Nothing may read or write out of bounds, assert or stop the process.
#include <cstdint>
#include <cstdlib>

#include "Kx/Ui/WorldMap/CompassMap.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 4)
        return 0;
    const u32 sx = data[0] * 4u, sy = data[1] * 4u;
    const i32 x0 = ((i32)data[2] - 128) * 4, y0 = ((i32)data[3] - 128) * 4;
    CompassDxt1 picture;
    if (!CompassDxt1Read(data + 4, (u32)(size - 4), &picture))
        return 0;
    if (!picture.bits || !picture.width || !picture.height || (picture.width & 3) || (picture.height & 3))
        abort();
    CompassMapStream stream;
    const CompassTexRect t{x0, y0, x0 + 160, y0 + 96};
    stream.CopyBlocks(picture, t, sx, sy);
    stream.SetPattern(picture);  // taken over (or freed when no power of two)
    stream.FillPattern(t);
    const float rect[4] = {-20000, -30000, 40000, 10000}, centre[2] = {(float)x0 * 96, (float)y0 * 96};
    stream.SetMap(rect);
    stream.Refresh(centre);
    return 0;
}
