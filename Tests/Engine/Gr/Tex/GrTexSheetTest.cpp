// The public texture sheets: render-target pages handed out by rectangle. The whole sheet in one
// rectangle leaves no room; the fit query answers from the free texels for a quarter of the sheet
// or more and by a trial placement below that; rectangles given back merge again; a rectangle
// outlives its sheet.
#include <gtest/gtest.h>

#include <vector>

#include "Engine/Gr/GrTexSheet.h"
#include "Engine/Gr/GrTexture.h"
#include "Tests/Engine/Gr/Tex/TexTestUtil.h"

namespace GrTexSheetTests {

namespace {

using GrTexSheetPublic = TexTest::Fixture;

constexpr Coord2u SIZE{256, 256};

}  // namespace

TEST_F(GrTexSheetPublic, WholeSheetThenNothing) {
    HGrTextureSheet sheet = GrTextureSheetCreate(SIZE);
    Rect2u rect{};
    EXPECT_TRUE(GrTextureSheetCanFit(sheet, SIZE));
    HGrTexture whole = GrTextureSheetGetTexture(sheet, SIZE, &rect);
    ASSERT_NE(whole, nullptr);
    EXPECT_EQ(rect.x0, 0u);
    EXPECT_EQ(rect.y1, 256u);
    EXPECT_TRUE(GrTextureSheetIsFull(sheet));
    EXPECT_FALSE(GrTextureSheetCanFit(sheet, Coord2u{1, 1}));
    EXPECT_EQ(GrTextureSheetGetTexture(sheet, Coord2u{1, 1}, &rect), nullptr);
    HandleClose(whole);
    EXPECT_FALSE(GrTextureSheetIsFull(sheet));
    EXPECT_TRUE(GrTextureSheetCanFit(sheet, SIZE));
    HandleClose(sheet);
}

// Sixteen 64 x 64 rectangles, then one of each quadrant given back: 16,384 texels are free but
// in no 128 x 128 hole. The fit query says yes for 128 x 128 (a quarter of the sheet: the free
// texels decide) though the allocation fails; for 64 x 64 a trial placement decides. With
// every rectangle given back the whole sheet fits again.
TEST_F(GrTexSheetPublic, FitQueryAndMerging) {
    HGrTextureSheet sheet = GrTextureSheetCreate(SIZE);
    std::vector<HGrTexture> taken;
    std::vector<Rect2u> rects;
    for (u32 i = 0; i < 16; ++i) {
        Rect2u rect{};
        taken.push_back(GrTextureSheetGetTexture(sheet, Coord2u{64, 64}, &rect));
        ASSERT_NE(taken.back(), nullptr) << i;
        rects.push_back(rect);
    }
    EXPECT_TRUE(GrTextureSheetIsFull(sheet));
    // One rectangle of each 128 x 128 quadrant.
    bool quadrant[4] = {};
    for (size_t i = 0; i < taken.size(); ++i) {
        const u32 q = (rects[i].x0 >= 128 ? 1 : 0) + (rects[i].y0 >= 128 ? 2 : 0);
        if (quadrant[q])
            continue;
        quadrant[q] = true;
        HandleClose(taken[i]);
        taken[i] = nullptr;
    }
    Rect2u rect{};
    EXPECT_TRUE(GrTextureSheetCanFit(sheet, Coord2u{128, 128}));
    EXPECT_EQ(GrTextureSheetGetTexture(sheet, Coord2u{128, 128}, &rect), nullptr);
    EXPECT_TRUE(GrTextureSheetCanFit(sheet, Coord2u{64, 64}));
    EXPECT_FALSE(GrTextureSheetCanFit(sheet, Coord2u{64, 128}));
    for (HGrTexture t : taken)
        if (t)
            HandleClose(t);
    EXPECT_TRUE(GrTextureSheetCanFit(sheet, SIZE));
    HGrTexture whole = GrTextureSheetGetTexture(sheet, SIZE, &rect);
    EXPECT_NE(whole, nullptr);
    HandleClose(whole);
    HandleClose(sheet);
}

// A rectangle closed after its sheet only frees its record.
TEST_F(GrTexSheetPublic, RectangleOutlivesItsSheet) {
    HGrTextureSheet sheet = GrTextureSheetCreate(SIZE);
    Rect2u rect{};
    HGrTexture part = GrTextureSheetGetTexture(sheet, Coord2u{32, 64}, &rect);
    ASSERT_NE(part, nullptr);
    EXPECT_EQ(rect.x1 - rect.x0, 32u);
    EXPECT_EQ(rect.y1 - rect.y0, 64u);
    HGrTexture page = GrTextureSheetGetPage(sheet);
    HandleClose(sheet);
    HandleClose(part);
    HandleClose(page);
}

}  // namespace GrTexSheetTests
