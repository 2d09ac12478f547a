// The world map's art as the map picture reads it: every tile of worlds 0 to 2 a 512 x 512
// picture that the tile cache takes, the parchment and the satellite images of their sides,
// and the view's own textures present.
#include <gtest/gtest.h>

#include "Engine/Gr/GrImage.h"
#include "Kx/Const/ConstWorld.h"
#include "Kx/Ui/WorldMap/GmMapExplored.h"
#include "Kx/Ui/WorldMap/GmMapFrontier.h"
#include "Kx/Ui/WorldMap/GmMapTileCache.h"
#include "Kx/Ui/WorldMap/GmMapView.h"
#include "Tools/ContentBuilder/CbWorldMapArt.h"

TEST(CbWorldMapArt, EveryLayerOfTheFirstWorldsIsDrawnAtItsSize) {
    const std::map<u32, std::string> files = CbWorldMapArtFiles();
    // An id with no file gives 0 x 0 instead of throwing as files.at would, so a missing picture
    // shows up below as a wrong size and the remaining checks still run.
    auto dims = [&](u32 id) {
        Coord2u d{};
        const auto it = files.find(id);
        if (it == files.end())
            return d;
        u8** bits = nullptr;
        u32 format = 0, levels = 0;
        // The pixels are asked for only so that the picture is really decoded; the buffer comes
        // back owned by the caller and is freed at once, leaving just the size.
        if (GrImageReadData((u32)it->second.size(), it->second.data(), &bits, nullptr, &format, &d, &levels) && bits)
            GrImageFree(bits);
        return d;
    };
    for (u32 world = 0; world < CB_WORLD_MAP_ART_WORLDS; ++world) {
        SCOPED_TRACE(world);
        const ConstWorld* w = ConstWorldGet(world);
        u32 tiles = 0;
        // A null pointer or an id of 0 marks a tile without a picture, which is skipped here and
        // in the two layers below.
        for (u32 y = 0; y < w->chunkCY; ++y)
            for (u32 x = 0; x < w->chunkCX; ++x)
                if (const u32* f = ConstWorldMapGetChunkFile(world, ConstWorldTile{x, y}); f && *f) {
                    const std::string& bytes = files.at(*f);
                    GmMapTileImage image;
                    EXPECT_TRUE(GmMapTileDecode(bytes.data(), (u32)bytes.size(), &image)) << x << ", " << y;
                    image.Free();
                    ++tiles;
                }
        // Without this a world whose lookups all came back empty would pass with nothing checked.
        EXPECT_GT(tiles, 0u);
        for (u32 y = 0; y < w->parchmentCY; ++y)
            for (u32 x = 0; x < w->parchmentCX; ++x)
                if (const u32* f = ConstWorldMapGetParchmentFile(world, ConstWorldTile{x, y}); f && *f) {
                    EXPECT_EQ(dims(*f).x, w->tileSize);
                }
        // Chunks are spread over the satellite columns at 64 pixels each: 32 chunks over 4 columns
        // would give 512. The division comes before the loops, so satelliteCX must not be 0.
        const u32 side = w->chunkCX * 64 / w->satelliteCX;
        for (u32 y = 0; y < w->satelliteCY; ++y)
            for (u32 x = 0; x < w->satelliteCX; ++x)
                if (const u32* f = ConstWorldMapGetSatelliteFile(world, ConstWorldTile{x, y}); f && *f) {
                    // Where the view would refuse the side, the expected width is 0, which dims
                    // gives for an id that has no file.
                    EXPECT_EQ(dims(*f).x, GmMapSatelliteSideValid(side) ? side : 0u);
                }
    }
    for (u32 id : {GM_MAP_RAMP_FILE, GM_MAP_CLOUD_FILES[0], GM_MAP_CLOUD_FILES[1], GM_MAP_CLOUD_FILES[2],
                   GM_MAP_PAPER_FILE, GM_MAP_TRAIL_FILE, GM_MAP_MARKER_FILE, GM_FRONTIER_TEXTURES[0],
                   GM_FRONTIER_TEXTURES[1]})
        EXPECT_NE(dims(id).x, 0u) << id;
    // A missing file would pass this line, since 0 equals 2 * 0; the loop above is what catches
    // that.
    EXPECT_EQ(dims(GM_MAP_MARKER_FILE).x, 2 * dims(GM_MAP_MARKER_FILE).y);  // two frames side by side
}
