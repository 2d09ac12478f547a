#include "Base/Rtl/Handle.h"
#include "Engine/Controls/Ctl3dModel.h"
#include "Tests/Engine/Controls/CtlTestEnv.h"

using namespace CtlTest;

namespace {

// Model instances stood in for by handle objects that count themselves; what the control asked
// of the model services is logged.
struct FakeModel final : CHandleObject {
    FakeModel() { ++Live(); }
    ~FakeModel() override { --Live(); }
    static int& Live() {
        static int live = 0;
        return live;
    }
};

struct ModelLog {
    std::vector<std::u16string> created;
    std::vector<float> updates;  // the seconds of each update
    std::vector<std::pair<u32, u32>> played;
};

ModelLog& L() {
    static ModelLog log;
    return log;
}

HModel Create(const char16_t* file, const float*, u32) {
    L().created.emplace_back(file);
    return HandleCreateAs<HModel>(new FakeModel, "HModel", 0);
}

void Update(HModel, float seconds, TArray<HGrModel>*) {
    L().updates.push_back(seconds);
}

void Play(HModel, u32 sequence, u32 flags) {
    L().played.emplace_back(sequence, flags);
}

class Ctl3dModelTest : public DrawFixture {
protected:
    void SetUp() override {
        DrawFixture::SetUp();
        L() = ModelLog{};
        const Ctl3dModelProcs procs{Create, Update, Play};
        Ctl3dModelSetProcs(&procs);
    }
    void TearDown() override {
        DrawFixture::TearDown();
        Ctl3dModelSetProcs(nullptr);
        EXPECT_EQ(FakeModel::Live(), 0) << "every model closed";
    }
    FrameId Control() {
        FrameId f = FrameCreate(root, FRAME_STYLE_MODEL_RENDER | FRAME_STYLE_PARENT_LAYOUT, 0, Ctl3dModelProc, 0,
                                nullptr);
        FrameSetRect(f, {100, 100}, {200, 200});
        return f;
    }
    static void Light(FrameId f, float intensity) {
        const u8 white[3] = {255, 255, 255};
        Ctl3dModelSetLight(f, GrVec3{0, 0, -1}, white, intensity, white, intensity / 2);
    }
    static u32 Handles() {
        u32 records = 0, chunks = 0;
        HandleGetCounts(&records, &chunks);
        return records;
    }
};

TEST_F(Ctl3dModelTest, ASecondModelReleasesTheFirst) {
    FrameId f = Control();
    Ctl3dModelSetModel(f, u"a.mdl");
    Ctl3dModelSetModel(f, u"b.mdl");
    EXPECT_EQ(FakeModel::Live(), 1);
    EXPECT_EQ(L().created, (std::vector<std::u16string>{u"a.mdl", u"b.mdl"}));
    EXPECT_EQ(L().updates, (std::vector<float>{0, 0})) << "each new model is posed at once";
    Ctl3dModelPlay(f, 7, 1);
    EXPECT_EQ(L().played, (std::vector<std::pair<u32, u32>>{{7, 1}}));
    FrameDestroy(f);
    EXPECT_EQ(FakeModel::Live(), 0) << "destruction closes the model";
}

TEST_F(Ctl3dModelTest, ReplacedLightsLeaveNoZoneBehind) {
    FrameId f = Control();
    Light(f, 1);
    const u32 before = Handles();
    for (int i = 0; i < 10; ++i)
        Light(f, 1);
    EXPECT_EQ(Handles(), before) << "each new light closes the old light and its zone";
    Light(f, 0);
    EXPECT_LT(Handles(), before) << "zero intensities leave no light";
    FrameDestroy(f);
}

TEST_F(Ctl3dModelTest, TheRenderPassAdvancesTheModel) {
    FrameId f = Control();
    Ctl3dModelSetModel(f, u"a.mdl");
    Light(f, 1);
    Ctl3dModelSetEye(f, GrVec3{0, -10, 0});
    L().updates.clear();
    Pass(0.25f);
    ASSERT_EQ(L().updates.size(), 1u) << "drawn once in the pass";
    EXPECT_FLOAT_EQ(L().updates[0], 0.25f);
    Pass(0.5f);
    EXPECT_EQ(L().updates.size(), 2u);
}

TEST_F(Ctl3dModelTest, AReplacedDragModelRepaintsAlone) {
    // Two graphics models: the background quads of two plain frames.
    FrameId qa = FrameCreate(root, 0, 0, FramePaintProc, 0, nullptr), qb = FrameCreate(root, 0, 0, FramePaintProc, 0, nullptr);
    FrameSetRect(qa, {300, 300}, {10, 10});
    FrameSetRect(qb, {400, 300}, {20, 20});
    Pass();
    ASSERT_EQ(LayerModels(qa, 0).size(), 1u);
    ASSERT_EQ(LayerModels(qb, 0).size(), 1u);
    HGrModel a = LayerModels(qa, 0)[0], b = LayerModels(qb, 0)[0];
    FrameId f = FrameCreate(root, 0, 0, CtlDragModelProc, (uintptr_t)&a, nullptr);
    FrameSetRect(f, {10, 10}, {50, 50});
    Pass();
    ASSERT_EQ(LayerModels(f, 4).size(), 1u);
    EXPECT_EQ(GrModelFromHandle(LayerModels(f, 4)[0]), GrModelFromHandle(a));
    FrameSendMessage(f, CTL_DRAGMODEL_MSG_SET_MODEL, (uintptr_t)&b, 0);
    Pass();
    ASSERT_EQ(LayerModels(f, 4).size(), 1u) << "the old model is gone from the layer";
    EXPECT_EQ(GrModelFromHandle(LayerModels(f, 4)[0]), GrModelFromHandle(b));
    FrameDestroy(f);
}

}  // namespace
