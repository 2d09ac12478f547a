// Tile texture files: a raw tile prepared with its low tile of 16 pieces and its colour, the
// prepared file read back, damaged files replaced by the solid substitute, the write-back of
// a prepared file (and its absence on a read-only archive), and the atlas's slots.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "Base/Rtl/ByteOrder.h"
#include "Base/Rtl/Exe/FileMgr.h"
#include "Engine/Map/Map.h"
#include "Tests/Engine/Map/Terrain/TrnTiles.h"
#include "Tests/Engine/Map/Terrain/TrnWorld.h"
#include "Tests/Support/LogLines.h"
#include "Tests/Support/TestArchive.h"

namespace {

using namespace ITerrain;

// A DXT3 block turned half a turn, texel by texel.
std::vector<u8> TileTurned(const u8* block) {
    u32 alpha[16], index[16];
    for (u32 i = 0; i < 16; ++i) {
        alpha[i] = (block[i / 2] >> (4 * (i % 2))) & 0xF;
        index[i] = (block[12 + i / 4] >> (2 * (i % 4))) & 3;
    }
    std::vector<u8> out(block, block + 16);
    for (u32 i = 0; i < 8; ++i)
        out[i] = (u8)(alpha[15 - 2 * i] | alpha[14 - 2 * i] << 4);
    for (u32 i = 0; i < 4; ++i)
        out[12 + i] = (u8)(index[15 - 4 * i] | index[14 - 4 * i] << 2 | index[13 - 4 * i] << 4 | index[12 - 4 * i] << 6);
    return out;
}

// The quadrants each piece is made of: (quadrant, turned) once or twice, the second laid over
// the first by its alpha.
struct TilePieceSpec {
    int quadrant;
    bool turned;
};
const std::vector<TilePieceSpec> TILE_PIECES_BY_HAND[16] = {
    {{0, true}, {0, false}}, {{3, true}},           {{1, false}},          {{0, true}},
    {{1, true}},             {{2, false}},          {{1, true}, {1, false}}, {{2, false}, {1, false}},
    {{3, false}},            {{3, true}, {3, false}}, {{2, true}},         {{0, true}, {3, false}},
    {{0, false}},            {{0, false}, {3, true}}, {{0, false}, {1, false}}, {{2, true}, {2, false}},
};

// Block (bx, by) of a quadrant of a level whose quadrants are p blocks a side.
std::vector<u8> TileQuadrantBlock(const std::vector<u8>& level, u32 p, TilePieceSpec s, u32 bx, u32 by) {
    const u32 qx = s.quadrant % 2 * p, qy = s.quadrant / 2 * p, row = 2 * p;
    const u32 x = s.turned ? qx + p - 1 - bx : qx + bx, y = s.turned ? qy + p - 1 - by : qy + by;
    const u8* b = &level[16 * (y * row + x)];
    return s.turned ? TileTurned(b) : std::vector<u8>(b, b + 16);
}

u32 TileChunkAt(const std::string& file, u32 offset, u32 id, std::string* data) {
    for (u32 at = offset + 5; at + 8 <= file.size();) {
        const u32 chunk = LoadLe32(file.data() + at), bytes = LoadLe32(file.data() + at + 4);
        if (chunk == id) {
            *data = file.substr(at + 8, bytes);
            return bytes;
        }
        at += 8 + bytes;
    }
    return ~0u;
}

std::string TileHex(u32 fileId) {
    char text[16];
    snprintf(text, sizeof text, "%#08x", fileId);
    return text;
}

// The high tile of the tests: seed 7, its 1 x 1 level pure red and blue with its first texel on
// the colour two thirds red (170, 0, 85), which is 565 (21, 0, 10).
TrnTest::TileLevels TileHigh() {
    TrnTest::TileLevels high = TrnTest::TileBlocks(7, 256, 9);
    u8* last = high[8].data();
    StoreLe16(last + 8, 0xF800);
    StoreLe16(last + 10, 0x001F);
    last[12] = 0xF6;  // texel 0 index 2
    return high;
}
constexpr u16 TILE_HIGH_COLOUR = 21 << 11 | 10;

class TrnTileFile : public TrnTest::TrnWorld {
protected:
    // A flat terrain whose tiles are the names (archive paths of the ids).
    CTerrain* Tiles(const std::vector<u32>& ids) {
        CTerrain* t = Field(1, 1, [](u32, u32) { return 0.0f; });
        std::u16string names;
        for (u32 id : ids)
            names += TestSupport::TestArchive::Path(id) + u'\0';
        TrnTexSetTiles(&t->texMgr, t, (u32)ids.size(), names.data());
        return t;
    }
    static bool IsSubstitute(const ITerrain::TrnTile* tile) {
        static const u8 white[16] = {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0, 0, 0, 0, 0, 0};
        for (u32 l = 0; l < TILE_LEVELS; ++l)
            for (u32 b = 0; b < std::max(128u >> l, 4u) / 4 * (std::max(128u >> l, 4u) / 4); ++b)
                if (memcmp(tile->low[l] + 16 * b, white, 16))
                    return false;
        return tile->colour == 0xFFFF && !memcmp(tile->high[0], white, 16);
    }
};

TEST_F(TrnTileFile, PreparedFileHoldsTheImageTheLowTileAndTheColour) {
    const std::string raw = TrnTest::TileFile(TileHigh(), GR_FORMAT_DXT3, 256, u"attx");
    TrnTest::TileLevels high;  // as the texture format gives its blocks back
    ASSERT_TRUE(TrnTest::ReadTileFile(raw, GR_FORMAT_DXT3, 256, 9, &high));
    const std::string file = TrnTest::Prepare(raw);
    ASSERT_GT(file.size(), raw.size() + 12);
    // The trailer names the chunk file, which follows the image as it came.
    const u32 offset = LoadLe32(file.data() + file.size() - 12);
    EXPECT_EQ(0u, LoadLe32(file.data() + file.size() - 8));
    EXPECT_EQ(0x41545458u, LoadLe32(file.data() + file.size() - 4));
    EXPECT_EQ(raw, file.substr(0, offset));
    EXPECT_EQ(std::string("ffvh\x07", 5), file.substr(offset, 5));
    std::string colour, dds;
    ASSERT_EQ(2u, TileChunkAt(file, offset, 2, &colour));
    EXPECT_EQ(TILE_HIGH_COLOUR, LoadLe16(colour.data()));
    ASSERT_NE(~0u, TileChunkAt(file, offset, 1, &dds));
    EXPECT_EQ("DDS ", dds.substr(0, 4));
    TrnTest::TileLevels low;
    ASSERT_TRUE(TrnTest::ReadTileFile(dds, GR_FORMAT_DXT3, 128, 4, &low));
    // Piece by piece from the high tile's 64 x 64 level down; a second quadrant's opaque
    // blocks cover the first's and its clear blocks leave them.
    for (u32 l = 0; l < 4; ++l) {
        const u32 p = 8 >> l;
        for (u32 n = 0; n < 16; ++n) {
            for (u32 by = 0; by < p; ++by) {
                for (u32 bx = 0; bx < p; ++bx) {
                    std::vector<u8> want;
                    for (const TilePieceSpec& s : TILE_PIECES_BY_HAND[n]) {
                        std::vector<u8> b = TileQuadrantBlock(high[2 + l], p, s, bx, by);
                        if (want.empty() || b[0] == 0xFF)
                            want = b;
                    }
                    const u8* got = &low[l][16 * (n * p * p + by * p + bx)];
                    ASSERT_EQ(want, std::vector<u8>(got, got + 16)) << "level " << l << " piece " << n << " block "
                                                                     << bx << ", " << by;
                }
            }
        }
    }
    // The map's entry for downloads gives the same bytes, in place of what out held.
    TArray<u8> out;
    out.Add((const u8*)"junk", 4);
    ASSERT_TRUE(MapBloatTileTexture((u32)raw.size(), raw.data(), &out));
    EXPECT_EQ(file, std::string((const char*)out.Ptr(), out.Count()));
    // A tile of one level gets its chain.
    const std::string single = TrnTest::TileFile({high[0]}, GR_FORMAT_DXT3, 256, u"attx");
    TrnTest::TileLevels first, back;
    ASSERT_TRUE(TrnTest::ReadTileFile(single, GR_FORMAT_DXT3, 256, 1, &first));
    EXPECT_TRUE(TrnTest::ReadTileFile(TrnTest::Prepare(single), GR_FORMAT_DXT3, 256, 9, &back));
    EXPECT_EQ(first[0], back[0]);
}

TEST_F(TrnTileFile, DamagedFilesGiveTheSolidSubstitute) {
    TestSupport::TestArchive archive;
    ASSERT_TRUE(archive.Ok());
    const std::string image = TrnTest::TileFile(TileHigh(), GR_FORMAT_DXT3, 256, u"attx");
    TrnTest::TileLevels high;
    ASSERT_TRUE(TrnTest::ReadTileFile(image, GR_FORMAT_DXT3, 256, 9, &high));
    const std::string good = TrnTest::Prepare(image);
    std::string dds;
    TileChunkAt(good, (u32)image.size(), 1, &dds);
    const std::string colour("\x0A\xA8", 2);
    auto lowOf = [&](u32 format, u32 side, u32 levels) {
        return TrnTest::TileFile(TrnTest::TileBlocks(3, side, levels), format, side, u"dds");
    };
    struct Case {
        const char* what;
        std::string file;
    } cases[] = {
        {"the trailer's offset past the file", TrnTest::PreparedTile(image, 7, {{1, dds}, {2, colour}}, 1 << 30)},
        {"the offset inside the trailer", TrnTest::PreparedTile(image, 7, {{1, dds}, {2, colour}},
                                                                (i64)good.size() - 6)},
        {"the offset on the image", TrnTest::PreparedTile(image, 7, {{1, dds}, {2, colour}}, 0)},
        {"a chunk file of another type", TrnTest::PreparedTile(image, 3, {{1, dds}, {2, colour}})},
        {"a low tile of 64 x 64", TrnTest::PreparedTile(image, 7, {{1, lowOf(GR_FORMAT_DXT3, 64, 4)}, {2, colour}})},
        {"a low tile of 3 levels",
         TrnTest::PreparedTile(image, 7, {{1, lowOf(GR_FORMAT_DXT3, 128, 3)}, {2, colour}})},
        {"a low tile in DXT5", TrnTest::PreparedTile(image, 7, {{1, lowOf(GR_FORMAT_DXT5, 128, 4)}, {2, colour}})},
        {"no low tile", TrnTest::PreparedTile(image, 7, {{2, colour}})},
        {"a colour of 3 bytes", TrnTest::PreparedTile(image, 7, {{1, dds}, {2, colour + "x"}})},
        {"no colour", TrnTest::PreparedTile(image, 7, {{1, dds}})},
        {"a high tile of 128 x 128",
         TrnTest::PreparedTile(TrnTest::TileFile(TrnTest::TileBlocks(4, 128, 8), GR_FORMAT_DXT3, 128, u"attx"), 7,
                               {{1, dds}, {2, colour}})},
        {"a high tile of 5 levels",
         TrnTest::PreparedTile(TrnTest::TileFile(TrnTest::TileBlocks(4, 256, 5), GR_FORMAT_DXT3, 256, u"attx"), 7,
                               {{1, dds}, {2, colour}})},
        {"a raw tile in DXT1", TrnTest::TileFile({std::vector<u8>(8 * 64 * 64, 0x55)}, GR_FORMAT_DXT1, 256, u"attx")},
        {"a raw tile of 128 x 128", TrnTest::TileFile(TrnTest::TileBlocks(5, 128, 1), GR_FORMAT_DXT3, 128, u"attx")},
        {"bytes of no image", std::string(5000, 'x')},
        {"nothing", std::string()},
    };
    u32 id = 100;
    for (const Case& c : cases) {
        archive.Put(++id, c.file);
        archive.WaitIdle();
        TestSupport::LogLines log;
        CTerrain* t = Tiles({id});
        EXPECT_TRUE(IsSubstitute(t->texMgr.tiles[0])) << c.what;
        EXPECT_TRUE(log.Contains("Terrain texture '" + TileHex(id) +
                                 "' failed to load.Solid texture substituted."))
            << c.what;
    }
    // The good file loads, and a missing one is substituted as well.
    archive.Put(++id, good);
    archive.WaitIdle();
    TestSupport::LogLines log;
    CTerrain* t = Tiles({id, 9999});
    EXPECT_EQ(TILE_HIGH_COLOUR, t->texMgr.tiles[0]->colour);
    EXPECT_EQ(0u, memcmp(high[0].data(), t->texMgr.tiles[0]->high[0], high[0].size()));
    EXPECT_TRUE(IsSubstitute(t->texMgr.tiles[1]));
    EXPECT_EQ(1u, log.Count("failed to load"));
    const u16 colours[2] = {TILE_HIGH_COLOUR, 0xFFFF};
    u32 count = 0;
    const u16* got = TrnTexGetTileColors(t, &count);
    ASSERT_EQ(2u, count);
    EXPECT_EQ(0, memcmp(colours, got, sizeof colours));
}

TEST_F(TrnTileFile, RawTileIsPreparedOnceAndWrittenBackWhereItCanBe) {
    const std::string raw = TrnTest::TileFile(TileHigh(), GR_FORMAT_DXT3, 256, u"attx");
    const std::string prepared = TrnTest::Prepare(raw);
    TestSupport::TempDir dir;
    const std::string path = dir.File("Tiles.dat");
    const std::u16string wide(path.begin(), path.end());
    {
        TestSupport::TestArchive archive;
        ASSERT_TRUE(archive.Ok());
        archive.Put(7, raw);
        archive.WaitIdle();
        {
            TestSupport::LogLines log;
            CTerrain* t = Tiles({7});
            EXPECT_EQ(TILE_HIGH_COLOUR, t->texMgr.tiles[0]->colour);
            EXPECT_EQ(1u, log.Count("Bloating terrain texture: '" + TileHex(7) + "'"));
            archive.WaitIdle();
            EXPECT_EQ(prepared, archive.Get(7));
        }
        TestSupport::LogLines log;
        CTerrain* t = Tiles({7});
        EXPECT_EQ(TILE_HIGH_COLOUR, t->texMgr.tiles[0]->colour);
        EXPECT_EQ(0u, log.Count("Bloating terrain texture"));
        EXPECT_EQ(0u, log.Count("Terrain texture"));
    }
    // An archive opened for reading only: the tile loads from the bytes prepared in memory, once
    // for each terrain, and the file stays as it came.
    HArchive writable = ArchiveOpen(wide.c_str(), FILE_OPEN_READ | FILE_OPEN_WRITE);
    ASSERT_TRUE(writable);
    HFile f = FileOpenFromArchive(writable, 8, 0, FILE_OPEN_WRITE);
    ASSERT_TRUE(FileWriteWait(f, raw.data(), (u32)raw.size()));
    HandleClose(f);
    while (!FileMgrIsArchiveIdle((FileMgrArchive*)FileGetSource(writable)))
        usleep(100);
    HandleClose(writable);
    HArchive readOnly = ArchiveOpen(wide.c_str(), FILE_OPEN_READ);
    ASSERT_TRUE(readOnly);
    FileSetDefaultArchive(readOnly);
    for (u32 pass = 0; pass < 2; ++pass) {
        TestSupport::LogLines log;
        CTerrain* t = Tiles({8});
        EXPECT_EQ(TILE_HIGH_COLOUR, t->texMgr.tiles[0]->colour);
        EXPECT_EQ(1u, log.Count("Bloating terrain texture"));
        EXPECT_EQ(0u, log.Count("failed to load"));
    }
    f = FileOpenFromArchive(readOnly, 8, 0, FILE_OPEN_READ);
    u32 bytes = 0;
    const void* content = FileLock(f, &bytes);
    EXPECT_EQ(raw, std::string((const char*)content, bytes));
    FileUnlock(f, content);
    HandleClose(f);
    HandleClose(readOnly);
}

TEST_F(TrnTileFile, AtlasSlotsAndNames) {
    TestSupport::TestArchive archive;
    ASSERT_TRUE(archive.Ok());
    // No names: one solid white tile beside the solid slot.
    CTerrain* none = Field(1, 1, [](u32, u32) { return 0.0f; });
    const CTexMgr& n = none->texMgr;
    ASSERT_EQ(1u, n.tiles.Count());
    EXPECT_EQ(std::u16string(u"SolidWhite"), n.tiles[0]->name);
    EXPECT_TRUE(IsSubstitute(n.tiles[0]));
    EXPECT_EQ(2u, n.atlas.m_tileDims.x);
    EXPECT_EQ(1u, n.atlas.m_tileDims.y);
    EXPECT_EQ(0.5f, n.tiles[0]->u);
    EXPECT_EQ(0.0f, n.tiles[0]->v);
    // 63 tiles fill 8 x 8 slots after the solid one; a slot is 2,048 texels of the atlas.
    std::vector<u32> ids;
    for (u32 i = 0; i < 63; ++i)
        ids.push_back(200 + i);
    CTerrain* full = Tiles(ids);
    const TrnTileAtlas& a = full->texMgr.atlas;
    EXPECT_EQ(8u, a.m_tileDims.x);
    EXPECT_EQ(8u, a.m_tileDims.y);
    for (u32 i = 0; i < 63; ++i) {
        EXPECT_EQ((float)((i + 1) % 8) / 8, full->texMgr.tiles[i]->u) << i;
        EXPECT_EQ((float)((i + 1) / 8) / 8, full->texMgr.tiles[i]->v) << i;
    }
    const float t = 1.0f / 2048;
    EXPECT_FLOAT_EQ(0.0625f, a.solid[0]);
    EXPECT_FLOAT_EQ(0.0625f - 17 * t, a.quadExtent[1]);
    EXPECT_FLOAT_EQ(8.5f * t, a.quadOrigin[0][0]);
    EXPECT_FLOAT_EQ(0.0625f + 8.5f * t, a.quadOrigin[1][0]);
    EXPECT_FLOAT_EQ(8.5f * t, a.quadOrigin[1][1]);
    EXPECT_FLOAT_EQ(0.0625f + 8.5f * t, a.quadOrigin[3][1]);
    // Past 63 names the first 63 load; a name given twice, in any case, is one tile.
    ids.push_back(999);
    TestSupport::LogLines log;
    CTerrain* over = Tiles(ids);
    EXPECT_EQ(63u, over->texMgr.tiles.Count());
    EXPECT_TRUE(log.Contains("64 tile textures named; the first 63 are loaded"));
    CTerrain* twice = Field(1, 1, [](u32, u32) { return 0.0f; });
    TrnTexSetTiles(&twice->texMgr, twice, 3, u"grass.dds\0Rock.dds\0GRASS.DDS");
    EXPECT_EQ(twice->texMgr.tiles[0], twice->texMgr.tiles[2]);
    EXPECT_NE(twice->texMgr.tiles[0], twice->texMgr.tiles[1]);
    EXPECT_EQ(3u, twice->texMgr.tileCache.Count());  // and the default's "SolidWhite"
}

}  // namespace
