// Impostors drawn by the real back end on Mesa: a far tree drawn as its picture matches the tree
// drawn as a model from the same camera, and the picture is opaque where it shows the tree; half
// way through the cross-fade the picture is half transparent and the model half opaque; a device
// reset renders the pictures again. The tree's bounding cylinder is three times as wide as its
// crown (64 x 64 pictures, the tree in the middle third). On a mismatch the frames are saved as
// PPMs in the working folder.
#include <cstdlib>

#include "Engine/Model/MdlImpostor.h"
#include "Engine/Model/MdlMtl.h"
#include "Tests/Engine/Model/Gl/MdlGlFixture.h"
#include "Tests/Engine/Model/Gl/MdlGlModels.h"

namespace MdlImpostorGlTests {

using namespace MdlGlTest;

namespace {

constexpr u32 TEX_ID = 0x2100, TREE_ID = 0x2101;
constexpr float DISTANCE = 1000;  // the tree's impostor distance
constexpr float CROWN = 21, HEIGHT = 80, CYLINDER = 3 * CROWN;
constexpr u32 CLEAR = 0xFF203040;

class MdlImpostorGl : public MdlGlFixture {
protected:
    void SetUp() override {
        MdlGlFixture::SetUp();
        if (HasFatalFailure())
            return;
        m_archive.Put(TEX_ID, QuartersTexture());
        m_archive.Put(TREE_ID, Str(MpPackModel(Tree(CROWN, HEIGHT, CYLINDER, DISTANCE, TEX_ID))));
        ASSERT_TRUE(GrDeviceGetMetric(nullptr, GR_METRIC_CAPS) & GR_CAPS_IMPOSTORS);
        ImpostorInit();
        ASSERT_TRUE(ImpostorsEnabled());
        const float at[3] = {0, 0, 0};
        m_tree = Make(TREE_ID, at);
        m_model = Make(TREE_ID, at, MODEL_CREATE_NO_IMPOSTOR | 0x10);
        ASSERT_NE(ModelFromHandle(m_tree)->m_impostorId, 0u);
        // The viewer stands at the camera of picture 0, looking where the pictures look: the
        // picture is seen as it was taken. It is nearer than the impostor distance (the cameras
        // lie at cos 15 degrees of it): the tree's threshold is brought in to 900.
        const float spread = DISTANCE * 0.9659258f;
        Camera(GrVec3{spread * 0.923880f, spread * -0.382683f, -205.4f}, GrVec3{0, 0, -76}, 0.14f, 5000);
        ModelSetImpostorDistance(m_tree, 900);
        // The textures load in the background: the model waits for them before it is drawn.
        ASSERT_TRUE(FramesUntilMaterialsReady(m_model, [&] { FrameOf(m_model, CLEAR); }));
    }
    void TearDown() override {
        for (HModel h : m_models)
            HandleClose(h);
        m_models.clear();
        ImpostorShutdown();
        MdlGlFixture::TearDown();
    }
    // One frame of one model after the clock moved by `seconds`; *list gets what it queued.
    std::vector<u32> FrameOf(HModel h, u32 clear, float seconds = 0, std::vector<HGrModel>* queued = nullptr) {
        ModelAdvanceClock(seconds);
        TArray<HGrModel> list;
        ModelUpdate(h, seconds, &list, 0);
        if (queued)
            queued->assign(list.Ptr(), list.Ptr() + list.Count());
        return Draw(list, clear);
    }
    u32 Id() const { return ModelFromHandle(m_tree)->m_impostorId; }
    // The quad alone over `clear`, the fade kept (pass 0x2).
    std::vector<u32> QuadOnly(u32 clear) {
        TArray<HGrModel> list;
        ModelUpdate(m_tree, 0, &list, IMPOSTOR_PASS_KEEP);
        EXPECT_GE(list.Count(), 1u);
        EXPECT_EQ(list[0], ImpostorGetModel(Id()));
        list.SetCount(1);
        return Draw(list, clear);
    }

    HModel m_tree = nullptr, m_model = nullptr;
};

bool Covered(u32 p) {
    return ChannelDiff(p, CLEAR) > 6;
}

// Of the pixels where an opaque pair (drawn alone over black and over white) agree and show the
// tree, those whose half-way pair lets through `expected` of 255 of the background (over white
// less over black) in every channel, within 8; *opaque gets their count.
u32 LetsThrough(const std::vector<u32>& black, const std::vector<u32>& white, const std::vector<u32>& halfBlack,
                const std::vector<u32>& halfWhite, int expected, u32* opaque) {
    u32 within = 0;
    *opaque = 0;
    for (size_t i = 0; i < black.size(); ++i) {
        if (ChannelDiff(black[i], white[i]) > 2 || ChannelDiff(black[i], 0xFF000000) < 40)
            continue;
        ++*opaque;
        bool ok = true;
        for (u32 shift : {0u, 8u, 16u}) {
            const int through = (int)(halfWhite[i] >> shift & 0xFF) - (int)(halfBlack[i] >> shift & 0xFF);
            ok &= std::abs(through - expected) <= 8;
        }
        within += ok;
    }
    return within;
}

}  // namespace

// Far away the tree is its picture: one quad, which covers the model's silhouette opaquely and
// shows its colours. Tolerances: the picture is 64 x 64 texels magnified about 5 times, so its
// edges blur over about one texel (5 pixels) and a flat card stands for the boxes' depth; the
// silhouettes agree to 80 % of their union. The card's middle is the cylinder's middle, which
// for this wide cylinder stands 3 units (about 6 pixels) above the point where the picture's
// middle meets the tree's axis: the borders between the texture's quarters move by that much,
// and where both cover two pixels in three hold their colour within 48 a channel. Opaque: drawn
// alone over black and over white, the quad gives the same pixel (within 2) over 9 in 10 of the
// model's pixels.
TEST_F(MdlImpostorGl, AFarTreeIsDrawnAsItsPicture) {
    const std::vector<u32> model = FrameOf(m_model, CLEAR);
    std::vector<HGrModel> queued;
    const std::vector<u32> picture = FrameOf(m_tree, CLEAR, 0.01f, &queued);
    ASSERT_EQ(queued.size(), 1u);
    EXPECT_EQ(queued[0], ImpostorGetModel(Id()));
    EXPECT_EQ(ImpostorGetFade(Id()), IMPOSTOR_FADE_MAX);
    EXPECT_EQ(ImpostorGetStats().pictures, 1u);

    u32 both = 0, either = 0, modelPixels = 0, close = 0;
    for (size_t i = 0; i < model.size(); ++i) {
        const bool a = Covered(model[i]), b = Covered(picture[i]);
        modelPixels += a;
        either += a || b;
        both += a && b;
        if (a && b && ChannelDiff(model[i], picture[i]) <= 48)
            ++close;
    }
    EXPECT_GT(modelPixels, 8000u) << "the tree fills a good part of the frame";
    EXPECT_GE(both, either * 8 / 10) << "the silhouettes differ";
    EXPECT_GE(close, both * 2 / 3) << "the colours differ";

    const std::vector<u32> overBlack = QuadOnly(0xFF000000), overWhite = QuadOnly(0xFFFFFFFF);
    u32 opaque = 0;
    for (size_t i = 0; i < model.size(); ++i)
        opaque += Covered(model[i]) && ChannelDiff(overBlack[i], overWhite[i]) <= 2;
    EXPECT_GE(opaque, modelPixels * 9 / 10) << "the picture is not opaque where it shows the tree";
    if (HasFailure())
        SaveSideBySide("MdlImpostorGl_far.ppm", {model, picture, overBlack, overWhite});
}

// Coming nearer, the fade runs down one unit a tick: half way (0.75 s) the quad and the model
// are both queued, the picture at alpha 127 and the model at the complementary opacity 128.
// Drawn alone over black and over white, where the picture was opaque before the fade began it
// lets through 1 - 127/255 of the background, about 128 of 255.
TEST_F(MdlImpostorGl, TheCrossFadeHalvesThePicture) {
    FrameOf(m_tree, CLEAR, 0.01f);
    ASSERT_EQ(ImpostorGetFade(Id()), IMPOSTOR_FADE_MAX);
    const std::vector<u32> fullBlack = QuadOnly(0xFF000000), fullWhite = QuadOnly(0xFFFFFFFF);
    ModelSetImpostorDistance(m_tree, 2000);
    std::vector<HGrModel> queued;
    FrameOf(m_tree, CLEAR, 0.75f, &queued);
    EXPECT_EQ(ImpostorGetFade(Id()), IMPOSTOR_FADE_MAX / 2);
    ASSERT_EQ(queued.size(), 2u) << "the quad and the model";
    EXPECT_EQ(queued[0], ImpostorGetModel(Id()));
    EXPECT_EQ(queued[1], ModelFromHandle(m_tree)->m_grModel);
    EXPECT_EQ(ModelFromHandle(m_tree)->m_currentOpacity, 128u);
    const std::vector<u32> halfBlack = QuadOnly(0xFF000000), halfWhite = QuadOnly(0xFFFFFFFF);
    u32 opaque = 0;
    const u32 halfway = LetsThrough(fullBlack, fullWhite, halfBlack, halfWhite, 255 - 127, &opaque);
    EXPECT_GT(opaque, 8000u) << "the picture is opaque where it shows the tree";
    EXPECT_GE(halfway, opaque * 9 / 10) << "the picture is not at alpha 127";
    // At the end of the fade the model alone is drawn, at its full opacity.
    FrameOf(m_tree, CLEAR, 0.75f, &queued);
    EXPECT_EQ(ImpostorGetFade(Id()), 0);
    ASSERT_EQ(queued.size(), 1u);
    EXPECT_EQ(queued[0], ModelFromHandle(m_tree)->m_grModel);
    EXPECT_EQ(ModelFromHandle(m_tree)->m_currentOpacity, 255u);
    if (HasFailure())
        SaveSideBySide("MdlImpostorGl_fade.ppm", {fullBlack, fullWhite, halfBlack, halfWhite});
}

// Half way through the cross-fade the model draws at opacity 128: drawn alone over black and over
// white, where the tree without an impostor at the same place is opaque it lets through
// 1 - 128/255 of the background, about 127 of 255; at the end of the fade it is opaque again.
TEST_F(MdlImpostorGl, TheCrossFadeHalvesTheModel) {
    auto alone = [&](HGrModel model, u32 clear) {
        TArray<HGrModel> list;
        list.Add(model);
        return Draw(list, clear);
    };
    FrameOf(m_model, CLEAR);
    const HGrModel opaqueModel = ModelFromHandle(m_model)->m_grModel;
    const std::vector<u32> fullBlack = alone(opaqueModel, 0xFF000000), fullWhite = alone(opaqueModel, 0xFFFFFFFF);
    FrameOf(m_tree, CLEAR, 0.01f);
    ASSERT_EQ(ImpostorGetFade(Id()), IMPOSTOR_FADE_MAX);
    ModelSetImpostorDistance(m_tree, 2000);
    std::vector<HGrModel> queued;
    FrameOf(m_tree, CLEAR, 0.75f, &queued);
    ASSERT_EQ(queued.size(), 2u) << "the quad and the model";
    ASSERT_EQ(queued[1], ModelFromHandle(m_tree)->m_grModel);
    const std::vector<u32> halfBlack = alone(queued[1], 0xFF000000), halfWhite = alone(queued[1], 0xFFFFFFFF);
    u32 opaque = 0;
    const u32 halfway = LetsThrough(fullBlack, fullWhite, halfBlack, halfWhite, 255 - 128, &opaque);
    EXPECT_GT(opaque, 8000u) << "the model is opaque at full opacity";
    EXPECT_GE(halfway, opaque * 9 / 10) << "the model is not at opacity 128";
    FrameOf(m_tree, CLEAR, 0.75f, &queued);
    ASSERT_EQ(queued.size(), 1u);
    const std::vector<u32> endBlack = alone(queued[0], 0xFF000000), endWhite = alone(queued[0], 0xFFFFFFFF);
    EXPECT_GE(LetsThrough(fullBlack, fullWhite, endBlack, endWhite, 0, &opaque), opaque * 9 / 10)
        << "the model is not opaque again";
    if (HasFailure())
        SaveSideBySide("MdlImpostorGl_modelfade.ppm", {fullBlack, fullWhite, halfBlack, halfWhite});
}

// A device reset renders every picture again before the next decision, and the far tree looks
// as it did.
TEST_F(MdlImpostorGl, AResetRendersThePictureAgain) {
    const std::vector<u32> before = FrameOf(m_tree, CLEAR, 0.01f);
    ASSERT_EQ(ImpostorGetStats().rendered, 1u);
    GrDeviceReset(m_device);
    const std::vector<u32> after = FrameOf(m_tree, CLEAR, 0.01f);
    EXPECT_EQ(ImpostorGetStats().rendered, 2u);
    EXPECT_EQ(ImpostorGetStats().pictures, 1u);
    u32 differ = 0, covered = 0;
    for (size_t i = 0; i < before.size(); ++i) {
        covered += Covered(before[i]);
        differ += ChannelDiff(before[i], after[i]) > 2;
    }
    EXPECT_GT(covered, 8000u);
    EXPECT_EQ(differ, 0u);
    if (HasFailure())
        SaveSideBySide("MdlImpostorGl_reset.ppm", {before, after});
}

}  // namespace MdlImpostorGlTests
