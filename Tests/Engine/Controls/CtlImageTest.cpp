/*
 * Drives the image control through frames created under root, then reads back what it drew or
 * answered. Most tests create a control with Image, run Pass so that it paints, and inspect the
 * models on CTL_IMAGE_LAYER; others send a message and check the values written back. The fixture
 * holds one solid material that the pictures made by Image share, so only style, picture size and
 * texture range differ. Models exist only after a Pass, while measuring needs none.
 */
#include "Engine/Controls/CtlImage.h"
#include "Engine/Gr/Img/ImgFmt.h"
#include "Tests/Engine/Controls/CtlTestEnv.h"

namespace CtlImageTests {

using namespace CtlTest;

namespace {

class CtlImageTest : public DrawFixture {
protected:
    void SetUp() override {
        DrawFixture::SetUp();
        material = GrMaterialCreateSolidColorEx(0xFF204060, 0x3E0, 0);
    }
    // The material handle is closed after the base teardown, the reverse of SetUp, so that the
    // material outlasts whatever the base still has to take down.
    void TearDown() override {
        DrawFixture::TearDown();
        HandleClose(material);
    }
    // The record sits on this function's stack and is gone when Image returns, so the control can
    // use the pointer only during FrameCreate. The default frame is twice as wide as tall, which
    // makes a square picture fit differently under each style.
    FrameId Image(u32 style, FrameVec2 imageSize, FrameVec2 frameSize = {200, 100}) {
        FrameImageRecord record{material, {0, 0}, {1, 1}, imageSize};
        FrameId f = FrameCreate(root, style, 0, CtlImgProc, (uintptr_t)&record, nullptr);
        FrameSetRect(f, {0, 0}, frameSize);
        return f;
    }
    // The answer starts at -1, a size no case expects, so a control that leaves the message
    // unanswered fails the test.
    FrameVec2 Measure(FrameId f, FrameVec2 max) {
        float answer[2] = {-1, -1};
        FrameMsgMeasure m{max.x, max.y, answer};
        FrameMsgSend(FrameFromId(f), FRAME_MSG_MEASURE, (uintptr_t)&m, 0);
        return {answer[0], answer[1]};
    }
    HGrMaterial material = nullptr;
};

TEST_F(CtlImageTest, FitsPlaceTheQuadAndCutTheTexture) {
    struct Case {
        u32 style;
        FrameRect quad, tex;
        const char* what;
    };
    // A 100 x 100 picture in a 200 x 100 frame; texture v runs from the top row.
    const Case cases[] = {
        {0, {0, 0, 200, 100}, {0, 0, 1, 1}, "no fit: stretched"},
        {CTL_IMG_STYLE_CONTAIN, {50, 0, 150, 100}, {0, 0, 1, 1}, "contained, centred"},
        {CTL_IMG_STYLE_COVER, {0, 0, 200, 100}, {0, 0.25f, 1, 0.75f}, "cover: half the height, centred"},
        {CTL_IMG_STYLE_COVER_ORIGIN, {0, 0, 200, 100}, {0, 0, 1, 0.5f}, "cover from the origin"},
    };
    // The picture is square, the frame 200 x 100. Contain takes the smaller scale, min(2, 1) = 1,
    // leaving (200 - 100) / 2 = 50 on either side. Cover takes the larger, 2: the picture becomes
    // 200 x 200 and the frame shows half its height, v 0.25 to 0.75 centred or 0 to 0.5 from the
    // origin.
    for (const Case& c : cases) {
        FrameId f = Image(c.style, {100, 100});
        Pass();
        std::vector<HGrModel> models = LayerModels(f, CTL_IMAGE_LAYER);
        ASSERT_EQ(models.size(), 1u) << c.what;
        Quad q = QuadOf(models[0]);
        FrameTest::ExpectRect(q.rect, c.quad, c.what);
        FrameTest::ExpectRect(q.tex, c.tex, c.what);
        FrameDestroy(f);
    }
}

TEST_F(CtlImageTest, PointsMapBetweenFrameAndPicture) {
    FrameId f = Image(CTL_IMG_STYLE_CONTAIN, {100, 100});
    Pass();
    // Contained, the picture covers x 50 to 150, so the frame's centre gives u = (100 - 50) / 100
    // = 0.5. Backwards, x = 50 + 0.25 * 100 = 75, and y = 100 - 0.75 * 100 = 25 because frame y
    // runs upwards.
    FrameVec2 centre{100, 50}, uv{};
    FrameSendMessage(f, CTL_IMG_MSG_FRAME_TO_IMAGE, (uintptr_t)&centre, (uintptr_t)&uv);
    EXPECT_FLOAT_EQ(uv.x, 0.5f);
    EXPECT_FLOAT_EQ(uv.y, 0.5f);
    FrameVec2 in{0.25f, 0.75f}, out{};
    FrameSendMessage(f, CTL_IMG_MSG_IMAGE_TO_FRAME, (uintptr_t)&in, (uintptr_t)&out);
    EXPECT_FLOAT_EQ(out.x, 75);
    EXPECT_FLOAT_EQ(out.y, 25) << "v runs downwards";
    // Before any paint the content rectangle is empty: no division by zero.
    FrameId g = Image(CTL_IMG_STYLE_CONTAIN, {100, 100});
    // uv still holds 0.5, 0.5 from the first query, so the zeros show that the control writes an
    // answer even with nothing painted.
    FrameSendMessage(g, CTL_IMG_MSG_FRAME_TO_IMAGE, (uintptr_t)&centre, (uintptr_t)&uv);
    EXPECT_EQ(uv.x, 0);
    EXPECT_EQ(uv.y, 0);
}

TEST_F(CtlImageTest, ARepaintOfAnotherLayerLeavesTheImage) {
    FrameId f = Image(0, {100, 100});
    Pass();
    std::vector<HGrModel> before = LayerModels(f, CTL_IMAGE_LAYER);
    ASSERT_EQ(before.size(), 1u);
    FrameInvalidateLayers(f, 1u << FRAME_LAYER_TEXT);
    Pass();
    // The handles themselves are compared: a rebuilt image layer would hold a new model, even if
    // it looked the same.
    EXPECT_EQ(LayerModels(f, CTL_IMAGE_LAYER), before);
    CtlImgSetImage(f, material, {0, 0}, {0.5f, 0.5f}, {100, 100});
    Pass();
    std::vector<HGrModel> after = LayerModels(f, CTL_IMAGE_LAYER);
    ASSERT_EQ(after.size(), 1u);
    FrameTest::ExpectRect(QuadOf(after[0]).tex, {0, 0, 0.5f, 0.5f}, "a new image repaints");
}

TEST_F(CtlImageTest, MeasureKeepsTheAspectAndNeverGrows) {
    struct Case {
        FrameVec2 image, max, want;
    };
    // The scale is the smallest of 1, max.x / width and max.y / height. For 100 x 50 within 50 x
    // 10 that is min(1, 0.5, 0.2) = 0.2, giving 20 x 10.
    const Case cases[] = {
        {{100, 50}, {1000, 1000}, {100, 50}},
        {{100, 50}, {50, 1000}, {50, 25}},
        {{100, 50}, {1000, 10}, {20, 10}},
        {{100, 50}, {50, 10}, {20, 10}},
        // A picture without area (a zero side) has no aspect: nothing, 0 by 0.
        {{0, 100}, {1000, 1000}, {0, 0}},
        {{100, 0}, {50, 10}, {0, 0}},
    };
    for (const Case& c : cases) {
        FrameId f = Image(CTL_IMG_STYLE_CONTAIN, c.image);
        FrameVec2 got = Measure(f, c.max);
        EXPECT_FLOAT_EQ(got.x, c.want.x) << c.image.x << "x" << c.image.y;
        EXPECT_FLOAT_EQ(got.y, c.want.y) << c.image.x << "x" << c.image.y;
        FrameDestroy(f);
    }
}

TEST_F(CtlImageTest, APictureWithoutAreaDrawsNothing) {
    // The casts give the braced list a single element type, which the loop needs to deduce it.
    for (u32 style : {0u, (u32)CTL_IMG_STYLE_CONTAIN, (u32)CTL_IMG_STYLE_COVER, (u32)CTL_IMG_STYLE_COVER_ORIGIN}) {
        for (FrameVec2 size : {FrameVec2{0, 100}, FrameVec2{100, 0}, FrameVec2{0, 0}}) {
            FrameId f = Image(style, size);
            Pass();
            EXPECT_TRUE(LayerModels(f, CTL_IMAGE_LAYER).empty()) << style;
            FrameDestroy(f);
        }
    }
}

TEST_F(CtlImageTest, TextureTransformsReachTheModel) {
    FrameId f = Image(0, {100, 100});
    CtlImgTransform t{1, {{1, 0, 0, 0.25f}, {0, 1, 0, 0.5f}, {0, 0, 1, 0}}};
    CtlImgTransforms set{1, &t};
    FrameSendMessage(f, CTL_IMG_MSG_SET_TEXTURE_TRANSFORMS, (uintptr_t)&set, 0);
    Pass();
    std::vector<HGrModel> models = LayerModels(f, CTL_IMAGE_LAYER);
    ASSERT_EQ(models.size(), 1u);
    const TArray<CGrMatrix>& tex = GrModelFromHandle(models[0])->m_texture;
    ASSERT_GE(tex.Count(), 2u);
    // The expected matrix is built by the same multiplication from identity, which is why a
    // bytewise comparison is exact enough. The last column of the rows holds the offsets, 0.25 and
    // 0.5.
    GrTransformLoadIdentity(GR_TRANSFORM_TEXTURE0);
    GrTransformMultiply(GR_TRANSFORM_TEXTURE0, t.rows);
    EXPECT_EQ(std::memcmp(&tex[1], GrTransformGetMatrix(GR_TRANSFORM_TEXTURE0), sizeof(CGrMatrix)), 0);
}

TEST_F(CtlImageTest, AnImageListControlDrawsOnceItHasAnImage) {
    HFrameImageList list = FrameImageListCreate(GR_FORMAT_ARGB8888, 7, 0, {32, 16}, {256, 64}, u"ui/icons.tga", 20);
    // Not 0, so that gotIndex, which starts at 0, matches only if the control fills it in.
    const u32 index = 3;
    FrameId f = FrameCreate(root, 0, 0, CtlImageListProc, 0, nullptr);
    FrameSetRect(f, {10, 10}, {64, 32});
    Pass();
    EXPECT_TRUE(LayerModels(f, CTL_IMAGE_LAYER).empty());
    EXPECT_EQ(FrameMeasure(f, {0, 0}).x, 0) << "no image: 0 by 0";
    CtlImageListSetImage(f, list, index);
    Pass();
    std::vector<HGrModel> models = LayerModels(f, CTL_IMAGE_LAYER);
    ASSERT_EQ(models.size(), 1u);
    // The quad is in the frame's own coordinates: it starts at 0, 0 although the frame stands at
    // 10, 10. The measured size below is the list's 32 x 16 image, not the frame's 64 x 32.
    FrameTest::ExpectRect(QuadOf(models[0]).rect, {0, 0, 64, 32}, "the whole frame");
    FrameVec2 dims = FrameMeasure(f, {0, 0});
    EXPECT_EQ(dims.x, 32);
    EXPECT_EQ(dims.y, 16);
    HFrameImageList got = nullptr;
    u32 gotIndex = 0;
    CtlImageListGetImage(f, &got, &gotIndex);
    EXPECT_EQ(gotIndex, index);
    ASSERT_NE(got, nullptr);
    EXPECT_NE(got, list) << "a reference of the caller's own";
    HandleClose(got);
    HandleClose(list);  // the control keeps its own
    FrameDestroy(f);
}

}  // namespace

}  // namespace CtlImageTests
