// The shared art: the banner's geometry against the documented end pieces and texture
// coordinates, the highlight's three arts and its empty case, the title buttons' and the small
// art buttons' images, the small buttons' size and the textured quad's vertices.
#include <gtest/gtest.h>

#include <cstring>

#include "Engine/Frame/FrameInt.h"
#include "Engine/Gr/GrFvf.h"
#include "Kx/Ui/Common/UiArt.h"
#include "Tests/Support/UiWindowFixture.h"

namespace UiArtTests {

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

TEST(UiArt, SmallButtonImagesByState) {
    struct Case {
        bool enabled, hot, checked;
        u32 image;
    } cases[] = {{false, true, true, 2}, {false, false, false, 2}, {true, true, false, 1},
                 {true, false, true, 1}, {true, true, true, 1},    {true, false, false, 0}};
    for (const Case& c : cases)
        EXPECT_EQ(UiArtButtonImage(c.enabled, c.hot, c.checked), c.image) << c.enabled << c.hot << c.checked;
}

class UiArtButtonTest : public UiWindowFixture {};

TEST_F(UiArtButtonTest, ASmallButtonMeasures32By16) {
    const FrameId button = FrameCreate(Root(), 0, 1, UiArtButtonProc, 0, nullptr);
    float answer[2] = {0, 0};
    FrameMsgMeasure m{500, 300, answer};
    FrameMsgSend(FrameFromId(button), FRAME_MSG_MEASURE, (uintptr_t)&m, 0);
    EXPECT_EQ(answer[0], 32);
    EXPECT_EQ(answer[1], 16);
}

// The quad's corners in order top-left, top-right, bottom-left, bottom-right (y up), each set's
// coordinates running from its origin across its size, and two triangles 0 1 2 and 1 3 2.
TEST(UiArt, ARibbonSpansEachSetFromItsOrigin) {
    const FrameVec2 sizes[2] = {{1, 0.5f}, {0.25f, 2}};
    const FrameVec2 origins[2] = {{0, 0.5f}, {0.75f, -1}};
    HGrGeoset ribbon = UiArtBuildRibbon({200, 40}, 2, sizes, origins);
    ASSERT_NE(ribbon, nullptr);
    const GrGeosetData& d = GrGeosetFromHandle(ribbon)->Data();
    EXPECT_EQ(d.fvf, GR_FVF_POSITION | GR_FVF_TEXCOORDS(2));
    ASSERT_EQ(d.vertexCount, 4u);
    ASSERT_EQ(d.vertexSize, 28u);
    const float expected[4][7] = {
        {0, 40, 0, 0, 0.5f, 0.75f, -1},
        {200, 40, 0, 1, 0.5f, 1, -1},
        {0, 0, 0, 0, 1, 0.75f, 1},
        {200, 0, 0, 1, 1, 1, 1},
    };
    for (u32 k = 0; k < 4; ++k)
        for (u32 i = 0; i < 7; ++i) {
            float f;
            std::memcpy(&f, d.vertices.Ptr() + k * 28 + i * 4, 4);
            EXPECT_FLOAT_EQ(f, expected[k][i]) << "vertex " << k << " float " << i;
        }
    ASSERT_EQ(d.indices.Count(), 6u);
    const u16 indices[6] = {0, 1, 2, 1, 3, 2};
    for (u32 i = 0; i < 6; ++i)
        EXPECT_EQ(d.indices[i], indices[i]);
    HandleClose(ribbon);
    // More sets than a vertex holds are refused.
    const FrameVec2 many[9] = {};
    EXPECT_EQ(UiArtBuildRibbon({1, 1}, 9, many, many), nullptr);
}

}  // namespace

}  // namespace UiArtTests
