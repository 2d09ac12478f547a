// The store's art: five distinct models, and every picture an image of one level at the size its
// window cuts it to.
#include <gtest/gtest.h>

#include <set>
#include <vector>

#include "Engine/Gr/GrImage.h"
#include "Tools/ContentBuilder/CbStoreArt.h"

// Builds the whole file map once, then checks it in two passes: the models by id and content, the
// pictures by the header values read back from their bytes.
TEST(CbStoreArt, FiveModelsAndThePictures) {
    const std::map<u32, std::string> files = CbStoreArtFiles();
    // The sum is 37, so a file added to the map fails here even if no loop below looks it up.
    EXPECT_EQ(files.size(), 12u + 20 + 5);
    std::set<std::string> models;
    for (u32 id : CB_STORE_BACKDROP_MODELS) {
        // The assertion ends the test on a missing id, before at() would throw.
        ASSERT_EQ(files.count(id), 1u) << id;
        EXPECT_FALSE(files.at(id).empty()) << id;
        models.insert(files.at(id));
    }
    // The set keeps equal contents once, so two identical models would leave 4.
    EXPECT_EQ(models.size(), 5u);
    struct Picture {
        u32 id, width, height;
    };
    std::vector<Picture> pictures = {{CB_STORE_BAND, 256, 64},      {CB_STORE_PROMO_CORNER, 64, 64},
                                     {CB_STORE_MORE, 64, 64},       {CB_STORE_MORE_LIT, 64, 64},
                                     {CB_STORE_TILE_ICON, 16, 16},  {CB_STORE_STRIP, 32, 32},
                                     {CB_STORE_BACKDROP_GLOWS, 512, 64}};
    for (u32 id : CB_STORE_PROMO_PICTURES)
        pictures.push_back({id, 1024, 256});
    for (u32 id : CB_STORE_BUTTONS)
        pictures.push_back({id, 128, 128});
    for (const Picture& p : pictures) {
        SCOPED_TRACE(p.id);
        ASSERT_EQ(files.count(p.id), 1u);
        const std::string& data = files.at(p.id);
        u32 format, levels;
        Coord2u dims;
        // A failed read stops here, before the uninitialized dims and levels are compared.
        ASSERT_TRUE(GrImageReadData((u32)data.size(), data.data(), nullptr, nullptr, &format, &dims, &levels));
        EXPECT_EQ(dims.x, p.width);
        EXPECT_EQ(dims.y, p.height);
        EXPECT_EQ(levels, 1u);
    }
}
