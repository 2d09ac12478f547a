// The world map's outside data: tile file bytes through the tile decode (a picture of any kind,
// size or none), and explored sides and words as the server may send them (sides that disagree
// with the words, huge or zero) through the neighbourhood masks, a tile's explored grid, the
// satellite's update regions and their DXT3 alpha images. Nothing may assert, read outside the
// words or grow without bound.
//
// Input: a mode byte; mode 0: the rest is a tile file; else the explored sides (two words), a
// word count byte and that many words, a tile (two bytes), an update rectangle (four u16) and a
// satellite image side choice.
#include <cstdlib>
#include <vector>

#include "Fuzz/FuzzReader.h"
#include "Kx/Ui/WorldMap/GmMapExplored.h"
#include "Kx/Ui/WorldMap/GmMapTileCache.h"

namespace {

void Tile(const uint8_t* data, size_t size) {
    GmMapTileImage image;
    if (GmMapTileDecode(data, (u32)size, &image)) {
        if (image.dims.x != GM_MAP_TILE_SIZE || image.dims.y != GM_MAP_TILE_SIZE || !image.bits)
            abort();
        image.Free();
    }
}

u32 Side(FuzzBytes& in) {
    const u8 b = in.Byte();
    if (b < 0x80)
        return 32 * (b % 8);
    if (b < 0xF0)
        return b;
    return in.Word();
}

void Explored(FuzzBytes& in) {
    GmMapExplored e;
    e.width = Side(in);
    e.height = Side(in);
    std::vector<u32> words(in.Byte());
    for (u32& w : words)
        w = in.Word();
    e.words = (u32)words.size();
    // Exactly the words sent: any read past them is out of bounds.
    std::vector<u32> exact(words);
    e.bits = exact.empty() ? nullptr : exact.data();

    const i64 tx = (i64)(int8_t)in.Byte(), ty = (i64)(int8_t)in.Byte();
    std::vector<GmMapTileVertex> vertices;
    std::vector<u16> indices;
    GmMapTileGeometry((f32)(512 * tx), (f32)(512 * ty), e, 16 * tx, 16 * ty, &vertices, &indices);
    for (const GmMapTileVertex& v : vertices)
        if (!(v.a0 >= 0 && v.a0 <= 1))
            abort();
    for (i64 y = -1; y <= 2; ++y)
        for (i64 x = -1; x <= 2; ++x)
            if (GmMapExploredMask(e, (i64)e.width - 1 + x, (i64)e.height - 1 + y) >> 9)
                abort();

    const u32 x0 = in.Byte() | (u32)in.Byte() << 8, y0 = in.Byte() | (u32)in.Byte() << 8;
    const u32 x1 = in.Byte() | (u32)in.Byte() << 8, y1 = in.Byte() | (u32)in.Byte() << 8;
    static const u32 s_sides[4] = {64, 128, 74, 256};
    const u32 size = s_sides[in.Byte() % 4], cx = 1 + in.Byte() % 6, cy = 1 + in.Byte() % 6;
    GmMapSatelliteFits(size, cx, e);
    for (const GmMapSatelliteRegion& r : GmMapSatelliteRegions(size, cx, cy, x0, y0, x1, y1)) {
        if (r.width > size || r.height > size || r.x % 4 || r.y % 4)
            abort();
        const std::vector<u8> image = GmMapSatelliteAlphaImage(e, r);
        if (image.size() != (size_t)r.width / 4 * (r.height / 4) * GM_MAP_DXT3_BLOCK_BYTES)
            abort();
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (!size)
        return 0;
    if (data[0] == 0) {
        Tile(data + 1, size - 1);
        return 0;
    }
    FuzzBytes in{data + 1, data + size};
    Explored(in);
    return 0;
}
