// The store's backdrop art: five distinct models and the band, an image of one level with clear
// top and bottom edges.
#include <gtest/gtest.h>

#include <set>

#include "Engine/Gr/GrImage.h"
#include "Tools/ContentBuilder/CbStoreArt.h"

TEST(CbStoreArt, FiveModelsAndTheBand) {
    const std::map<u32, std::string> files = CbStoreArtFiles();
    EXPECT_EQ(files.size(), 6u);
    std::set<std::string> models;
    for (u32 id : CB_STORE_BACKDROP_MODELS) {
        ASSERT_EQ(files.count(id), 1u) << id;
        EXPECT_FALSE(files.at(id).empty()) << id;
        models.insert(files.at(id));
    }
    EXPECT_EQ(models.size(), 5u);
    ASSERT_EQ(files.count(CB_STORE_BAND), 1u);
    const std::string& band = files.at(CB_STORE_BAND);
    u32 format, levels;
    Coord2u dims;
    ASSERT_TRUE(GrImageReadData((u32)band.size(), band.data(), nullptr, nullptr, &format, &dims, &levels));
    EXPECT_EQ(format, (u32)GR_FORMAT_DXT5);
    EXPECT_EQ(dims.x, 256u);
    EXPECT_EQ(dims.y, 64u);
    EXPECT_EQ(levels, 1u);
}
