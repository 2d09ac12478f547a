// The art the builder's maps and the fireworks show name: every name of a map's water and shore
// elements and every texture of the show is a file of the art, an image the texture reader takes
// at the sizes the shore's strip build and the show assume; the bump frames ripple around the
// neutral grey of their modulation, tile across their edges and change from frame to frame; the
// show's pictures fade to nothing at their edges, so their quads show no border.
#include <gtest/gtest.h>

#include <cstdlib>
#include <set>

#include "Base/Rtl/File.h"
#include "Engine/Gr/GrImage.h"
#include "Kx/Mission/Mission.h"
#include "Tools/ContentBuilder/CbFireworksArt.h"
#include "Tools/ContentBuilder/CbMap.h"
#include "Tools/ContentBuilder/CbWaterArt.h"

namespace {

// The file of an archive path the builder named, or 0.
u32 FileOf(const std::map<u32, std::string>& files, const std::u16string& name) {
    for (const auto& [id, bytes] : files) {
        char16_t path[FILE_ID_MAX_PATH];
        FilePathFromId(id, path);
        if (name == path)
            return id;
    }
    return 0;
}

void ExpectImage(const std::string& data, u32 format, u32 width, u32 height) {
    u32 f = 0, levels = 0;
    Coord2u dims{};
    ASSERT_TRUE(GrImageReadData((u32)data.size(), data.data(), nullptr, nullptr, &f, &dims, &levels));
    EXPECT_EQ(format, f);
    EXPECT_EQ(width, dims.x);
    EXPECT_EQ(height, dims.y);
    EXPECT_GT(levels, 1u);  // the full chain: the water's disc and the strips are seen far off
}

u32 Grey(u32 argb) {
    return argb & 0xFF;
}

}  // namespace

TEST(CbWaterArt, EveryNameOfTheMapsWaterAndShoreIsAFileOfTheArt) {
    const std::map<u32, std::string> files = CbWaterArtFiles();
    CbMapParams params;
    params.seed = 7;
    const CbMap map = CbMapBuild(params);
    ASSERT_EQ(32u, map.waterNames.size());
    ASSERT_EQ(CB_SHORE_TEXTURE_COUNT, map.shoreNames.size());
    for (const std::u16string& name : map.waterNames) {
        const u32 id = FileOf(files, name);
        ASSERT_NE(0u, id);
        ExpectImage(files.at(id), GR_FORMAT_DXT1, 64, 64);
    }
    // The strip build's units: a 128-texel height and a 64-texel width.
    for (const std::u16string& name : map.shoreNames) {
        const u32 id = FileOf(files, name);
        ASSERT_NE(0u, id);
        ExpectImage(files.at(id), GR_FORMAT_DXT5, 64, 128);
    }
    EXPECT_EQ(32u + CB_SHORE_TEXTURE_COUNT, files.size());
}

TEST(CbWaterArt, BumpFramesRippleAroundNeutralGreyTileAndMove) {
    std::set<std::vector<u32>> frames;
    for (u32 f = 0; f < CB_WATER_FRAME_COUNT; ++f) {
        SCOPED_TRACE(f);
        const std::vector<u32> px = CbWaterFramePixels(f);
        ASSERT_EQ(64u * 64u, px.size());
        frames.insert(px);
        f64 sum = 0;
        u32 edgeStep = 0, innerStep = 0;
        for (u32 y = 0; y < 64; ++y) {
            for (u32 x = 0; x < 64; ++x) {
                const u32 g = Grey(px[y * 64 + x]);
                EXPECT_EQ(g, (px[y * 64 + x] >> 8) & 0xFF);  // grey
                sum += g;
                if (x + 1 < 64)
                    innerStep = std::max(innerStep, (u32)std::abs((i32)g - (i32)Grey(px[y * 64 + x + 1])));
            }
            // Across the tile's edge the ripple goes on as between neighbours inside it.
            edgeStep = std::max(edgeStep, (u32)std::abs((i32)Grey(px[y * 64 + 63]) - (i32)Grey(px[y * 64])));
            edgeStep = std::max(edgeStep, (u32)std::abs((i32)Grey(px[63 * 64 + y]) - (i32)Grey(px[y])));
        }
        EXPECT_NEAR(128.0, sum / (64 * 64), 4.0);
        EXPECT_LE(edgeStep, innerStep + 2);
    }
    EXPECT_EQ(CB_WATER_FRAME_COUNT, frames.size());
    // The last frame leads back into the first as the frames before it do.
    const std::vector<u32> last = CbWaterFramePixels(31), first = CbWaterFramePixels(0), one = CbWaterFramePixels(1);
    u32 wrap = 0, step = 0;
    for (u32 i = 0; i < last.size(); ++i) {
        wrap = std::max(wrap, (u32)std::abs((i32)Grey(last[i]) - (i32)Grey(first[i])));
        step = std::max(step, (u32)std::abs((i32)Grey(one[i]) - (i32)Grey(first[i])));
    }
    EXPECT_LE(wrap, step + 2);
}

TEST(CbFireworksArt, EveryTextureOfTheShowIsAPictureThatFadesToItsEdges) {
    const std::map<u32, std::string> files = CbFireworksArtFiles();
    for (u32 t = 0; t < 5; ++t) {  // the four textures and the sky texture
        const u32 id = MISSION_FIREWORKS_FILES[t];
        SCOPED_TRACE(id);
        ASSERT_EQ(1u, files.count(id));
        const std::vector<u32> px = CbFireworksArtPixels(id);
        const u32 side = id == MISSION_FIREWORKS_FILES[0] ? 64 : 32;
        ASSERT_EQ(side * side, px.size());
        ExpectImage(files.at(id), GR_FORMAT_DXT5, side, side);
        const u32 centre = px[(side / 2) * side + side / 2];
        EXPECT_GT(centre >> 24, 200u);
        EXPECT_EQ(0xFFFFFFu, centre & 0xFFFFFF);  // white, tinted by the particles
        for (u32 i = 0; i < side; ++i)
            for (u32 edge : {px[i], px[(side - 1) * side + i], px[i * side], px[i * side + side - 1]})
                EXPECT_LT(edge >> 24, 24u) << i;
    }
    // The sparks' file serves the spare set and the sky; the fourth file is the sound, MPEG
    // frames from its first byte (an 11-bit sync, version 1, Layer III).
    EXPECT_EQ(4u, files.size());
    EXPECT_TRUE(CbFireworksArtPixels(MISSION_FIREWORKS_FILES[5]).empty());
    ASSERT_EQ(1u, files.count(MISSION_FIREWORKS_FILES[5]));
    const std::string& sound = files.at(MISSION_FIREWORKS_FILES[5]);
    ASSERT_GE(sound.size(), 4u);
    EXPECT_EQ(0xFF, (u8)sound[0]);
    EXPECT_EQ(0xFA, (u8)sound[1] & 0xFE);
}
