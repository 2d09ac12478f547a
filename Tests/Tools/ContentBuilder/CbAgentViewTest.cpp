// The footprints' art as the prints read it: the atlas and its normal map, 4 x 2 cells with
// full chains; a print's sole dark and opaque in the atlas and its slopes in the normal map,
// clear and flat between the prints.
#include <gtest/gtest.h>

#include <cstdlib>
#include <map>
#include <string>
#include <vector>

#include "Engine/Gr/GrImage.h"
#include "Engine/Gr/Img/ImgFmt.h"
#include "Kx/AgentView/AvFootprint.h"
#include "Tools/ContentBuilder/CbAgentView.h"

namespace {

constexpr u32 W = 4 * CB_AV_PRINT_CELL, H = 2 * CB_AV_PRINT_CELL;

// Level 0 of a file as ARGB8888 rows from the top; its format and level count.
std::vector<u32> Pixels(const std::string& data, u32* format, u32* levels) {
    u8** bits = nullptr;
    Coord2u dims{0, 0};
    if (!GrImageReadData((u32)data.size(), data.data(), &bits, nullptr, format, &dims, levels) || dims.x != W ||
        dims.y != H)
        return {};
    u8** wide = GrImageAlloc(GR_FORMAT_ARGB8888, dims, 1, nullptr);
    GrImageBlt(wide, nullptr, GR_FORMAT_ARGB8888, bits, nullptr, *format, dims, 1, 0);
    std::vector<u32> out((const u32*)wide[0], (const u32*)wide[0] + (size_t)W * H);
    GrImageFree(wide);
    GrImageFree(bits);
    return out;
}

TEST(CbAgentView, TheFootprintAtlasAndItsNormalMap) {
    const std::map<u32, std::string> files = CbAgentViewFiles();
    ASSERT_EQ(files.count(AV_FOOTPRINT_TEXTURE), 1u);
    ASSERT_EQ(files.count(AV_FOOTPRINT_BUMP_TEXTURE), 1u);
    u32 format = 0, levels = 0;
    const std::vector<u32> atlas = Pixels(files.at(AV_FOOTPRINT_TEXTURE), &format, &levels);
    ASSERT_EQ(atlas.size(), (size_t)W * H);
    EXPECT_EQ(format, (u32)GR_FORMAT_DXT5);
    EXPECT_EQ(levels, GrImageCalcLevelCount({W, H}));
    const std::vector<u32> normals = Pixels(files.at(AV_FOOTPRINT_BUMP_TEXTURE), &format, &levels);
    ASSERT_EQ(normals.size(), (size_t)W * H);
    EXPECT_EQ(format, (u32)GR_FORMAT_DXT1);
    auto channel = [](u32 argb, u32 shift) { return (i32)((argb >> shift) & 0xFF); };
    for (u32 col = 0; col < 4; ++col)
        for (u32 row = 0; row < 2; ++row) {
            SCOPED_TRACE(testing::Message() << col << ", " << row);
            const u32 x0 = col * CB_AV_PRINT_CELL, y0 = row * CB_AV_PRINT_CELL;
            // A cell's corner: clear, and the flat normal (0, 0, 1).
            const u32 corner = (y0 + 2) * W + x0 + 2;
            EXPECT_EQ(atlas[corner] >> 24, 0u);
            EXPECT_LE(std::abs(channel(normals[corner], 16) - 128), 4);
            EXPECT_LE(std::abs(channel(normals[corner], 8) - 128), 4);
            EXPECT_GE(channel(normals[corner], 0), 250);
            // The sole's middle: pressed, opaque; its side toward -u slopes down into it, so the
            // normal leans toward +u there.
            const u32 sole = (y0 + CB_AV_PRINT_CELL * 36 / 100) * W + x0 + CB_AV_PRINT_CELL / 2;
            EXPECT_EQ(atlas[sole] >> 24, 255u);
            const u32 edge = (y0 + CB_AV_PRINT_CELL * 36 / 100) * W + x0 + CB_AV_PRINT_CELL * 36 / 100;
            EXPECT_GT(channel(normals[edge], 16), 140);
        }
}

}  // namespace
