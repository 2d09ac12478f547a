// The shared art: the banner's geometry against the documented end pieces and texture
// coordinates, the highlight's three arts and its empty case, the title buttons' images.
#include <gtest/gtest.h>

#include "Kx/Ui/UiArt.h"

namespace {

TEST(UiArt, BannerEndsAndMiddleByWidth) {
    struct Case {
        float width, end, u;
    } cases[] = {{600, 300, 0.78125f}, {1000, 384, 0.75f}, {768, 384, 0.75f}, {767, 383.5f, 383.5f / 384}};
    for (const Case& c : cases) {
        UiArtVertex v[UI_ART_BANNER_VERTICES];
        u16 indices[UI_ART_BANNER_INDICES];
        UiArtBannerGeometry(c.width, 472, 600, v, indices);
        const float xs[4] = {0, c.end, c.width - c.end, c.width};
        const float us[4] = {1.0f / 1024, c.u, c.u, 1.0f / 1024};
        for (u32 i = 0; i < 4; ++i) {
            // The top row at y1 with v 1/256, the bottom row at y0 with v 255/256.
            EXPECT_FLOAT_EQ(v[i].x, xs[i]) << c.width;
            EXPECT_FLOAT_EQ(v[i].y, 600);
            EXPECT_FLOAT_EQ(v[i].u, us[i]) << c.width;
            EXPECT_FLOAT_EQ(v[i].v, 1.0f / 256);
            EXPECT_FLOAT_EQ(v[4 + i].x, xs[i]);
            EXPECT_FLOAT_EQ(v[4 + i].y, 472);
            EXPECT_FLOAT_EQ(v[4 + i].u, us[i]);
            EXPECT_FLOAT_EQ(v[4 + i].v, 255.0f / 256);
        }
        // Six triangles cover the three quads, every vertex used.
        u32 used = 0;
        for (u16 k : indices) {
            ASSERT_LT(k, 8);
            used |= 1u << k;
        }
        EXPECT_EQ(used, 0xFFu);
    }
    // The middle of a 1,000-unit banner is 232 units wide.
    UiArtVertex v[UI_ART_BANNER_VERTICES];
    u16 indices[UI_ART_BANNER_INDICES];
    UiArtBannerGeometry(1000, 0, 128, v, indices);
    EXPECT_FLOAT_EQ(v[2].x - v[1].x, 232);
}

TEST(UiArt, AHighlightWithoutFlagsAddsNothing) {
    HGrModel model = nullptr;
    EXPECT_EQ(UiArtDrawHighlight(0, {0, 0, 10, 10}, 0, false, false, &model), 0u);
    EXPECT_EQ(model, nullptr);
}

TEST(UiArt, TitleButtonImagesByStyle) {
    struct Case {
        u32 style;
        bool pressed;
        u32 image;
    } cases[] = {{0x800000, true, 5},   {0x800000, false, 4}, {0x1000000, true, 3},
                 {0x1000000, false, 2}, {0x20000, true, 1},   {0x20000, false, 0}};
    for (const Case& c : cases)
        EXPECT_EQ(UiArtTitleButtonImage(c.style, c.pressed), c.image) << c.style << " " << c.pressed;
}

}  // namespace
