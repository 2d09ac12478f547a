/*
 * Makes the tile images the tests feed to the terrain and reads them back as plain blocks. Blocks
 * drawn from a seed are encoded into an image file, which then either goes through the terrain's
 * own preparation or is joined by hand to a chunk file and trailer. Failed writing or preparation
 * gives an empty string.
 */
#include "Tests/Engine/Map/Terrain/TrnTiles.h"

#include <random>

#include "Base/Rtl/ByteOrder.h"
#include "Engine/Gr/GrImage.h"
#include "Tools/ContentBuilder/CbMap.h"

namespace TrnTest {

TileLevels TileBlocks(u32 seed, u32 side, u32 levels) {
    // One generator runs through all levels, nine draws a block, so an added or reordered draw
    // changes every later block.
    std::mt19937 gen(seed);
    TileLevels out(levels);
    for (u32 l = 0; l < levels; ++l) {
        // Side 256 at level 8 is 1 texel, raised to 4: one block, 16 bytes.
        const u32 blocks = std::max(side >> l, 4u) / 4;
        out[l].resize((size_t)16 * blocks * blocks);
        for (size_t b = 0; b < out[l].size(); b += 16) {
            const u8 alpha = gen() % 3 ? 0xFF : 0x00;
            for (u32 i = 0; i < 8; ++i)
                out[l][b + i] = alpha;
            for (u32 i = 8; i < 16; ++i)
                out[l][b + i] = (u8)gen();
        }
    }
    return out;
}

std::string TileFile(const TileLevels& levels, u32 format, u32 side, const char16_t* extension) {
    u8** bits = GrImageAlloc(format, {side, side}, (u32)levels.size(), nullptr);
    // Nothing checks lengths here: a level must fit the space allocated for its format and side.
    for (u32 l = 0; l < levels.size(); ++l)
        std::copy(levels[l].begin(), levels[l].end(), bits[l]);
    TArray<u8> out;
    const bool ok = GrImageWrite(&out, extension, bits, nullptr, format, {side, side}, (u32)levels.size());
    GrImageFree(bits);
    return ok ? std::string((const char*)out.Ptr(), out.Count()) : std::string();
}

bool ReadTileFile(const std::string& file, u32 format, u32 side, u32 levels, TileLevels* out) {
    u8** bits = nullptr;
    u32 f = 0, n = 0;
    Coord2u dims{};
    if (!GrImageReadData((u32)file.size(), file.data(), &bits, nullptr, &f, &dims, &n))
        return false;
    const bool ok = f == format && dims.x == side && dims.y == side && n == levels;
    if (ok) {
        out->assign(levels, {});
        for (u32 l = 0; l < levels; ++l)
            (*out)[l].assign(bits[l], bits[l] + ImgCalcLevelBytes(format, dims, l));
    }
    // Reached on a mismatch too, with out left untouched.
    GrImageFree(bits);
    return ok;
}

std::string PreparedTile(const std::string& image, u32 type, const std::vector<std::pair<u32, std::string>>& chunks,
                         i64 offset) {
    std::string out = image + CbMapChunkFile(type, chunks);
    char trailer[12];
    // Only a negative offset selects the image's size, where the chunk file starts; 0 is written
    // as given.
    StoreLe32(trailer, offset < 0 ? (u32)image.size() : (u32)offset);
    StoreLe32(trailer + 4, 0);
    StoreLe32(trailer + 8, 0x41545458);
    return out + std::string(trailer, 12);
}

std::string Prepare(const std::string& raw) {
    TArray<u8> out;
    if (!TrnTexTileBloat((u32)raw.size(), raw.data(), &out))
        return {};
    return std::string((const char*)out.Ptr(), out.Count());
}

}  // namespace TrnTest
