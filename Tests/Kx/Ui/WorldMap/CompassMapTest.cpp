// The mini-map's stream: the texels a centre needs, the strips a move fills, the copies from
// pictures that wrap on the texture, the pattern, and the world map's tiles read from the
// archive (a tile of the wrong size or that does not read stands as the pattern, logged once).
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "Engine/Gr/GrImage.h"
#include "Kx/Const/ConstMission.h"
#include "Kx/Const/ConstWorld.h"
#include "Kx/Ui/Game/GmUiProcs.h"
#include "Kx/Ui/WorldMap/CompassMap.h"
#include "Tests/Support/LogLines.h"
#include "Tests/Support/TestArchive.h"

namespace CompassMapTests {

// A map 60,000 x 40,000 world units whose top-left corner is (-20,000, 10,000).
constexpr float MAP[4] = {-20000, -30000, 40000, 10000};

class Recording : public CompassMapStream {
public:
    std::vector<CompassTexRect> fills;

protected:
    void Fill(const CompassTexRect& t) override { fills.push_back(t); }
};

TEST(CompassMapStreamTest, TheNeededTexelsOfACentre) {
    Recording s;
    s.SetMap(MAP);
    struct Case {
        float x, y;
        CompassTexRect needed;
    } cases[] = {
        // 4,500 units each way of the map's top-left corner's inner point: 93.75 texels.
        {MAP[0] + 4500, MAP[3] - 4500, {0, 0, 96, 96}},
        // One texel further: 94.75 still fits in 96.
        {MAP[0] + 4596, MAP[3] - 4596, {0, 0, 96, 96}},
        // Three texels: 96.75 takes the next 32.
        {MAP[0] + 4788, MAP[3] - 4500, {0, 0, 128, 96}},
        // The corner itself: 46.875 texels outside the map each way.
        {MAP[0], MAP[3], {-64, -64, 64, 64}},
    };
    for (const Case& c : cases) {
        const float centre[2] = {c.x, c.y};
        EXPECT_EQ(s.Needed(centre), c.needed) << c.x << ", " << c.y;
    }
    EXPECT_EQ(s.MapTexels(), (CompassTexRect{0, 0, 625, 417}));
}

TEST(CompassMapStreamTest, AMoveFillsOnlyTheStripThatComesIntoView) {
    Recording s;
    s.SetMap(MAP);
    float centre[2] = {MAP[0] + 4500, MAP[3] - 4500};
    ASSERT_TRUE(s.Refresh(centre));
    ASSERT_EQ(s.fills, (std::vector<CompassTexRect>{{0, 0, 96, 96}}));
    s.fills.clear();
    // 96 units a step along x: the needed rectangle stays inside the loaded one twice.
    for (int step = 1; step <= 2; ++step) {
        centre[0] += 96;
        EXPECT_FALSE(s.Refresh(centre)) << step;
    }
    EXPECT_TRUE(s.fills.empty());
    centre[0] += 96;
    ASSERT_TRUE(s.Refresh(centre));
    EXPECT_EQ(s.fills, (std::vector<CompassTexRect>{{96, 0, 128, 96}}));
    EXPECT_EQ(s.Loaded(), (CompassTexRect{0, 0, 128, 96}));
    // Moving down and left: a strip below and one to the left beside the kept part.
    s.fills.clear();
    centre[0] -= 3200;
    centre[1] -= 3200;
    ASSERT_TRUE(s.Refresh(centre));
    EXPECT_EQ(s.fills, (std::vector<CompassTexRect>{{-32, 96, 64, 128}, {-32, 32, 0, 96}}));
    // A jump past the texture refills all of it.
    s.fills.clear();
    centre[0] += 40000;
    ASSERT_TRUE(s.Refresh(centre));
    ASSERT_EQ(s.fills.size(), 1u);
    EXPECT_EQ(s.fills[0], s.Needed(centre));
}

// A DXT1 picture whose block (bx, by) holds bx and by in its first two words and a tag.
CompassDxt1 Numbered(u32 width, u32 height, u8 tag) {
    CompassDxt1 p;
    p.bits = GrImageAlloc(GR_FORMAT_DXT1, Coord2u{width, height}, 1, nullptr);
    p.width = width;
    p.height = height;
    for (u32 by = 0; by < p.BlocksY(); ++by)
        for (u32 bx = 0; bx < p.BlocksX(); ++bx) {
            u8* b = p.bits[0] + (by * p.BlocksX() + bx) * 8;
            const u8 block[8] = {(u8)bx, (u8)(bx >> 8), (u8)by, (u8)(by >> 8), tag, tag, tag, tag};
            std::memcpy(b, block, 8);
        }
    return p;
}
std::vector<u8> BlockOf(const CompassMapStream& s, i32 tx, i32 ty) {
    return std::vector<u8>(s.Block(tx, ty), s.Block(tx, ty) + 8);
}
std::vector<u8> Expected(u32 bx, u32 by, u8 tag) {
    return {(u8)bx, (u8)(bx >> 8), (u8)by, (u8)(by >> 8), tag, tag, tag, tag};
}

TEST(CompassMapStreamTest, CopiesWrapOnThePictureAndOnTheTexture) {
    Recording s;
    CompassDxt1 picture = Numbered(16, 8, 7);
    // Texels 120..152 cross the texture's edge at 128; the picture repeats every 4 x 2 blocks.
    s.CopyBlocks(picture, CompassTexRect{120, 124, 152, 140}, 0, 0);
    for (i32 ty = 124; ty < 140; ty += 4)
        for (i32 tx = 120; tx < 152; tx += 4)
            EXPECT_EQ(BlockOf(s, tx, ty), Expected((u32)(tx - 120) / 4 % 4, (u32)(ty - 124) / 4 % 2, 7))
                << tx << ", " << ty;
    EXPECT_EQ(s.Block(132, 132), s.Block(4, 4));
    EXPECT_EQ(s.Block(-4, -4), s.Block(124, 124));
    picture.Free();
}

TEST(CompassMapStreamTest, ThePatternTilesAndABadOneIsTheTransparentBlock) {
    Recording s;
    s.SetPattern(Numbered(8, 8, 3));
    s.FillPattern(CompassTexRect{-8, -8, 8, 8});
    EXPECT_EQ(BlockOf(s, -8, -8), Expected(0, 0, 3));
    EXPECT_EQ(BlockOf(s, -4, -8), Expected(1, 0, 3));
    EXPECT_EQ(BlockOf(s, 4, 4), Expected(1, 1, 3));
    // A background picture of 100 x 64 texels: its sides are no powers of two.
    s.SetPattern(Numbered(100, 64, 5));
    s.FillPattern(CompassTexRect{0, 0, 32, 32});
    for (i32 t = 0; t < 32; t += 4)
        EXPECT_EQ(BlockOf(s, t, t), std::vector<u8>(8, 0xff)) << t;
}

// ---- Tiles from the archive ------------------------------------------------------------------

// A DDS file of DXT1 blocks numbered as Numbered's, one level.
std::string Dds(u32 width, u32 height, u8 tag) {
    auto word = [](std::string& s, u32 v) {
        for (int i = 0; i < 4; ++i)
            s.push_back((char)(v >> (8 * i)));
    };
    std::string s = "DDS ";
    const u32 blocksBytes = ((width + 3) / 4) * ((height + 3) / 4) * 8;
    word(s, 124);
    word(s, 0x1 | 0x2 | 0x4 | 0x1000 | 0x80000);  // caps, height, width, pixel format, linear size
    word(s, height);
    word(s, width);
    word(s, blocksBytes);
    word(s, 0);  // depth
    word(s, 1);  // levels
    for (int i = 0; i < 11; ++i)
        word(s, 0);
    word(s, 32);   // pixel format size
    word(s, 0x4);  // a four-character code
    s += "DXT1";
    for (int i = 0; i < 5; ++i)
        word(s, 0);
    word(s, 0x1000);  // a texture
    for (int i = 0; i < 4; ++i)
        word(s, 0);
    CompassDxt1 p = Numbered(width, height, tag);
    s.append((const char*)p.bits[0], blocksBytes);
    p.Free();
    return s;
}

struct Place {
    u32 map, world;
    i32 rect[4];
};
// A game map of a world with tiles, its own rectangle on the world map and no picture of its
// own, with a tile file among those its first 128 x 128 texels touch.
bool FindMap(Place* out) {
    for (u32 map = 0; map < MISSION_MAPS; ++map) {
        const u32* r = ConstMissionGet(map);
        if (!r || r[1] >= WORLD_MAP_WORLDS || r[26] || r[22] >= r[24] || r[23] >= r[25])
            continue;
        const ConstWorld* w = ConstWorldGet(r[1]);
        bool any = false;
        for (u32 y = r[23] / 512; y <= (r[23] + 127) / 512 && y < w->chunkCY; ++y)
            for (u32 x = r[22] / 512; x <= (r[22] + 127) / 512 && x < w->chunkCX; ++x)
                if (const u32* f = ConstWorldMapGetChunkFile(r[1], ConstWorldTile{x, y}); f && *f)
                    any = true;
        if (!any)
            continue;
        *out = {map, r[1], {(i32)r[22], (i32)r[23], (i32)r[24], (i32)r[25]}};
        return true;
    }
    return false;
}

Place s_place;
void PlaceProcs() {
    GmUiProcs procs{};
    procs.mapGetRect = [](f32 rect[4]) { std::memcpy(rect, MAP, sizeof MAP); };
    procs.missionGetMapId = [] { return s_place.map; };
    procs.missionGetMapKind = [] { return 1u; };
    GmSetUiProcs(&procs);
}

class CompassMapTileTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(archive.Ok());
        ASSERT_TRUE(FindMap(&s_place));
        PlaceProcs();
    }
    void TearDown() override { GmSetUiProcs(nullptr); }
    // Every tile the first 128 x 128 texels of the map touch.
    std::vector<u32> TileFiles() const {
        std::vector<u32> files;
        for (u32 y = (u32)s_place.rect[1] / 512; y <= ((u32)s_place.rect[1] + 127) / 512; ++y)
            for (u32 x = (u32)s_place.rect[0] / 512; x <= ((u32)s_place.rect[0] + 127) / 512; ++x)
                if (const u32* f = TileFile(x, y))
                    files.push_back(*f);
        return files;
    }
    static const u32* TileFile(u32 x, u32 y) {
        const ConstWorld* w = ConstWorldGet(s_place.world);
        if (x >= w->chunkCX || y >= w->chunkCY)
            return nullptr;
        const u32* f = ConstWorldMapGetChunkFile(s_place.world, ConstWorldTile{x, y});
        return f && *f ? f : nullptr;
    }
    // The block a texel of the map shows: its tile's block, or the pattern where the world has
    // no tile.
    static std::vector<u8> Shown(i32 tx, i32 ty, u8 tag) {
        const u32 sx = (u32)(s_place.rect[0] + tx), sy = (u32)(s_place.rect[1] + ty);
        if (!TileFile(sx / 512, sy / 512))
            return std::vector<u8>(8, 0xff);
        return Expected(sx % 512 / 4, sy % 512 / 4, tag);
    }
    TestSupport::TestArchive archive;
};

// The world map's blocks under the map; where the world has no tile, the pattern.
TEST_F(CompassMapTileTest, TheWorldMapsBlocksAreCopiedUnderTheMap) {
    const std::vector<u32> files = TileFiles();
    ASSERT_FALSE(files.empty());
    for (u32 f : files)
        archive.Put(f, Dds(512, 512, 9));
    archive.WaitIdle();
    CompassMap map(CompassRect{0, 10, 100, 110});
    const float centre[2] = {MAP[0] + 4500, MAP[3] - 4500}, north[2] = {0, 1};
    map.Update(centre, north);
    ASSERT_EQ(map.Loaded(), (CompassTexRect{0, 0, 96, 96}));
    for (i32 ty = 0; ty < 96; ty += 4)
        for (i32 tx = 0; tx < 96; tx += 4)
            EXPECT_EQ(BlockOf(map, tx, ty), Shown(tx, ty, 9)) << tx << ", " << ty;
    // Near the map's corner the texels outside it get the pattern (here the transparent block).
    const float corner[2] = {MAP[0] + 100, MAP[3] - 100};
    map.Update(corner, north);
    EXPECT_EQ(BlockOf(map, -32, -32), std::vector<u8>(8, 0xff));
    EXPECT_EQ(BlockOf(map, -4, 40), std::vector<u8>(8, 0xff));
    EXPECT_EQ(BlockOf(map, 0, 0), Shown(0, 0, 9));
}

TEST_F(CompassMapTileTest, ATileOfAnotherSizeStandsAsThePatternLoggedOnce) {
    const std::vector<u32> files = TileFiles();
    ASSERT_FALSE(files.empty());
    for (u32 f : files)
        archive.Put(f, Dds(256, 256, 9));
    archive.WaitIdle();
    TestSupport::LogLines log;
    CompassMap map(CompassRect{0, 10, 100, 110});
    float centre[2] = {MAP[0] + 4500, MAP[3] - 4500};
    const float north[2] = {0, 1};
    map.Update(centre, north);
    for (i32 ty = 0; ty < 96; ty += 4)
        for (i32 tx = 0; tx < 96; tx += 4)
            EXPECT_EQ(BlockOf(map, tx, ty), std::vector<u8>(8, 0xff)) << tx << ", " << ty;
    const size_t logged = log.Count("not 512 x 512");
    EXPECT_GE(logged, 1u);
    EXPECT_LE(logged, files.size());
    // The next strip reads the same tiles from the cache: nothing more is logged.
    centre[0] += 3 * 96;
    map.Update(centre, north);
    EXPECT_EQ(map.Loaded(), (CompassTexRect{0, 0, 128, 96}));
    EXPECT_EQ(log.Count("not 512 x 512"), logged);
}

TEST_F(CompassMapTileTest, APictureInAnotherFormatIsConverted) {
    // A 512 x 512 picture of another kind: bytes that are no image are refused.
    CompassDxt1 out;
    const std::string junk = "not an image";
    EXPECT_FALSE(CompassDxt1Read(junk.data(), (u32)junk.size(), &out));
    EXPECT_EQ(out.bits, nullptr);
    const std::string dds = Dds(512, 512, 1);
    ASSERT_TRUE(CompassDxt1Read(dds.data(), (u32)dds.size(), &out));
    EXPECT_EQ(out.width, 512u);
    out.Free();
    // An uncompressed picture goes through the conversion, which is logged.
    u8** bits = GrImageAlloc(GR_FORMAT_ARGB8888, Coord2u{8, 8}, 1, nullptr);
    std::memset(bits[0], 0x80, 8 * 8 * 4);
    std::vector<u8> file;
    {
        TArray<u8> data;
        ASSERT_TRUE(GrImageWrite(&data, u"x.tga", bits, nullptr, GR_FORMAT_ARGB8888, Coord2u{8, 8}, 1));
        file.assign(data.Ptr(), data.Ptr() + data.Count());
    }
    GrImageFree(bits);
    TestSupport::LogLines log;
    ASSERT_TRUE(CompassDxt1Read(file.data(), (u32)file.size(), &out));
    EXPECT_EQ(out.width, 8u);
    EXPECT_TRUE(log.Contains("Converting world minimap texture to DXT1."));
    out.Free();
}

}  // namespace CompassMapTests
