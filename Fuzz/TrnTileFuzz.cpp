// Terrain tile texture files from outside: the download's preparation of a tile and the
// terrain's load of a tile file (prepared or not, written back or not) over the same bytes.
// The first byte says whether the file may be written back; the rest is the file. Nothing may
// crash, assert or read out of bounds; a tile that does not load is the solid substitute.
#include <stdlib.h>

#include <cstdint>
#include <cstdio>
#include <string>

#include "Base/Rtl/File.h"
#include "Engine/Gr/GrImage.h"
#include "Engine/Map/Map.h"
#include "Engine/Map/Terrain/TrnInt.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1 || size > (1u << 21))
        return 0;
    const bool writable = data[0] & 1;
    const u8* body = data + 1;
    const u32 bytes = (u32)(size - 1);
    TArray<u8> prepared;
    (void)MapBloatTileTexture(bytes, body, &prepared);

    static const std::string path = std::string(getenv("HOME") ? getenv("HOME") : "/tmp") + "/fuzz-tile.attx";
    static const std::u16string name(path.begin(), path.end());
    FILE* f = fopen(path.c_str(), "wb");
    if (!f)
        return 0;
    fwrite(body, 1, bytes, f);
    fclose(f);
    HFile file = FileOpen(name.c_str(), writable ? FILE_OPEN_READ | FILE_OPEN_WRITE : FILE_OPEN_READ);
    ITerrain::TrnTile tile;
    tile.name = const_cast<char16_t*>(name.c_str());
    (void)TrnTexTileLoad(&tile, file, writable);
    if (!tile.low || !tile.high)
        abort();
    GrImageFree(tile.low);
    GrImageFree(tile.high);
    HandleCloseSafe(file);
    return 0;
}
