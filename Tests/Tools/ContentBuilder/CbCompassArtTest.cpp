// The compass's art as the compass reads it: every file an image of its size and format, one
// level; the face clear where the mini-map shows through and solid on the rim, north's red
// pointer at the top of the turning layer, the shading neutral grey over the middle, and the
// dots' and the quest marker's shapes in the cells the agents layer cuts from them.
#include <gtest/gtest.h>

#include "Engine/Gr/GrImage.h"
#include "Kx/Ui/WorldMap/Compass.h"
#include "Kx/Ui/WorldMap/CompassMap.h"
#include "Kx/Ui/WorldMap/CompassModel.h"
#include "Kx/Ui/WorldMap/CompassQuestEffect.h"
#include "Kx/Ui/WorldMap/CompassTarget.h"
#include "Tools/ContentBuilder/CbCompassArt.h"

namespace {

u32 Alpha(u32 argb) {
    return argb >> 24;
}

}  // namespace

TEST(CbCompassArt, EveryFileIsAnImageOfItsSizeAndFormat) {
    // Every file the compass asks for is drawn.
    const std::map<u32, std::string> files = CbCompassArtFiles();
    for (u32 id : COMPASS_ART_FILES)
        EXPECT_EQ(files.count(id), 1u) << id;
    EXPECT_EQ(files.size(), std::size(CB_COMPASS_ART_FILES));
    for (const CbCompassArtFile& f : CB_COMPASS_ART_FILES) {
        SCOPED_TRACE(f.fileId);
        const std::string& data = files.at(f.fileId);
        u32 format, levels;
        Coord2u dims;
        ASSERT_TRUE(GrImageReadData((u32)data.size(), data.data(), nullptr, nullptr, &format, &dims, &levels));
        EXPECT_EQ(format, f.format);
        EXPECT_EQ(dims.x, f.width);
        EXPECT_EQ(dims.y, f.height);
        EXPECT_EQ(levels, 1u);
        EXPECT_EQ(CbCompassArtPixels(f.fileId).size(), (size_t)f.width * f.height);
    }
    // The mini-map copies the pattern's blocks as they are: DXT1, sides multiples of 4.
    EXPECT_EQ(CB_COMPASS_ART_FILES[3].fileId, COMPASS_MAP_PATTERN_FILE);
    EXPECT_EQ(CB_COMPASS_ART_FILES[3].format, (u32)GR_FORMAT_DXT1);
    EXPECT_TRUE(CbCompassArtPixels(12345).empty());
    EXPECT_TRUE(CbCompassArt(12345).empty());
}

TEST(CbCompassArt, TheFaceIsClearInsideTheCircleAndSolidOnTheRim) {
    const std::vector<u32> rim = CbCompassArtPixels(COMPASS_FACE_FILES[0]);
    const std::vector<u32> marks = CbCompassArtPixels(COMPASS_FACE_FILES[1]);
    const std::vector<u32> shade = CbCompassArtPixels(COMPASS_FACE_FILES[2]);
    auto at = [](const std::vector<u32>& px, u32 x, u32 y) { return px[y * 256 + x]; };
    // The compass's circle is 0.40625 of the side: 104 pixels from the middle.
    struct Point {
        u32 x, y;
        bool solid;
    } points[] = {
        {128, 128, false}, {128 + 100, 128, false}, {128, 128 - 100, false},  // the map shows
        {128 + 114, 128, true}, {128, 128 + 114, true}, {128 - 114, 128, true},  // the rim
        {2, 2, false}, {253, 253, false},                                        // past it, the corners
    };
    for (const Point& p : points) {
        EXPECT_EQ(Alpha(at(rim, p.x, p.y)) == 255, p.solid) << p.x << ", " << p.y;
        EXPECT_EQ(Alpha(at(rim, p.x, p.y)) == 0, !p.solid) << p.x << ", " << p.y;
        if (!p.solid) {
            EXPECT_EQ(Alpha(at(marks, p.x, p.y)), 0u) << p.x << ", " << p.y << ": no mark inside or outside the rim";
        }
    }
    // North's pointer is red, at the top of the turning layer; south's is not.
    const u32 north = at(marks, 128, 128 - 114), south = at(marks, 128, 128 + 114);
    EXPECT_EQ(Alpha(north), 255u);
    EXPECT_GT(north >> 16 & 0xFF, 180u);
    EXPECT_LT(north >> 8 & 0xFF, 80u);
    EXPECT_EQ(Alpha(south), 255u);
    EXPECT_GT(south >> 8 & 0xFF, 180u);
    // The shading keeps the colour in the middle and past the rim, and darkens the rim's lower
    // right.
    // (Modulated twice: grey 128 is the colour as it is.)
    EXPECT_EQ(at(shade, 128, 128), 0xFF808080u);
    EXPECT_EQ(at(shade, 2, 2), 0xFF808080u);
    EXPECT_EQ(at(shade, 253, 253), 0xFF808080u);
    EXPECT_LT(at(shade, 128 + 80, 128 + 80) & 0xFF, 0x60u);
    EXPECT_GT(at(shade, 128 - 80, 128 - 80) & 0xFF, 0xA0u);
}

TEST(CbCompassArt, TheAgentsShapesSitInTheCellsTheLayerCuts) {
    // Dots and rings: the round shape in the left half of the top half, the square one in the
    // right; the bottom half is clear.
    for (u32 id : {COMPASS_DOT_FILE, COMPASS_RING_FILE}) {
        const std::vector<u32> px = CbCompassArtPixels(id);
        EXPECT_EQ(Alpha(px[48 * 64 + 16]), 0u) << id;
        EXPECT_EQ(Alpha(px[48 * 64 + 48]), 0u) << id;
    }
    const std::vector<u32> dot = CbCompassArtPixels(COMPASS_DOT_FILE);
    EXPECT_EQ(dot[15 * 64 + 16], 0xFFFFFFFFu);
    EXPECT_EQ(dot[15 * 64 + 48], 0xFFFFFFFFu);
    EXPECT_EQ(Alpha(dot[2 * 64 + 2]), 0u);  // round: its cell's corner is clear
    EXPECT_EQ(Alpha(dot[6 * 64 + 39]), 255u);  // square: its corner is drawn
    const std::vector<u32> ring = CbCompassArtPixels(COMPASS_RING_FILE);
    EXPECT_EQ(Alpha(ring[15 * 64 + 16]), 0u);  // a ring: clear in its middle
    EXPECT_EQ(Alpha(ring[15 * 64 + 28]), 255u);
    // The arrow points up: drawn at its tip near the top, clear beside it.
    const std::vector<u32> arrow = CbCompassArtPixels(COMPASS_ARROW_FILE);
    EXPECT_EQ(Alpha(arrow[10 * 64 + 32]), 255u);
    EXPECT_EQ(Alpha(arrow[10 * 64 + 8]), 0u);
    // The quest marker: the star's middle on the left, the rim arrow's on the right.
    const std::vector<u32> quest = CbCompassArtPixels(COMPASS_QUEST_FILE);
    EXPECT_EQ(Alpha(quest[16 * 64 + 16]), 255u);
    EXPECT_EQ(Alpha(quest[20 * 64 + 48]), 255u);
    EXPECT_EQ(Alpha(quest[4 * 64 + 37]), 0u);
}
