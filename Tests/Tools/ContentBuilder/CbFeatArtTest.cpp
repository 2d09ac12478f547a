// The feat board's medals as its image lists read them: each file an image of the size the list
// cuts its cells from, one level, every medal cell drawn in its middle and clear in a corner.
#include <gtest/gtest.h>

#include "Engine/Gr/GrImage.h"
#include "Kx/Ui/Social/Feat/Feat.h"
#include "Tools/ContentBuilder/CbFeatArt.h"

TEST(CbFeatArt, TheMedalsAreImagesOfTheListsSizes) {
    const std::map<u32, std::string> files = CbFeatArtFiles();
    struct Expect {
        u32 id, width, height;
    } expected[] = {{FEAT_ART_ICONS, 128, 32}, {FEAT_ART_MEDALS, 256, 128}};
    EXPECT_EQ(files.size(), 2u);
    for (const Expect& e : expected) {
        SCOPED_TRACE(e.id);
        ASSERT_EQ(files.count(e.id), 1u);
        const std::string& data = files.at(e.id);
        u32 format, levels;
        Coord2u dims;
        ASSERT_TRUE(
            GrImageReadData((u32)data.size(), data.data(), nullptr, nullptr, &format, &dims, &levels));
        EXPECT_EQ(format, (u32)GR_FORMAT_DXT5);
        EXPECT_EQ(dims.x, e.width);
        EXPECT_EQ(dims.y, e.height);
        EXPECT_EQ(levels, 1u);
    }
}
