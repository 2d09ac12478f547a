#include <cstring>
#include <map>

#include "Base/Rtl/Handle.h"
#include "Engine/Controls/Ctl3dModel.h"
#include "Engine/Gr/GrBuild.h"
#include "Engine/Gr/GrMaterial.h"
#include "Engine/Gr/GrModules.h"
#include "Kx/Main/MainWire.h"
#include "Tests/Engine/Controls/CtlTestEnv.h"
#include "Tests/Support/GrRecorder.h"

namespace Ctl3dModelTests {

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

// The graphics models the fake instance shows: borrowed, as the instance's own are.
std::vector<HGrModel>& Shown() {
    static std::vector<HGrModel> shown;
    return shown;
}

HModel Create(const char16_t* file, const float*, u32) {
    L().created.emplace_back(file);
    return HandleCreateAs<HModel>(new FakeModel, "HModel", 0);
}

void Update(HModel, float seconds, TArray<HGrModel>* models) {
    L().updates.push_back(seconds);
    for (HGrModel m : Shown())
        models->Add(m);
}

void Play(HModel, u32 sequence, u32 flags) {
    L().played.emplace_back(sequence, flags);
}

class Ctl3dModelTest : public DrawFixture {
protected:
    void SetUp() override {
        DrawFixture::SetUp();
        L() = ModelLog{};
        Shown().clear();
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

// A model file that could not be made (missing or refused content) leaves the control without
// a model: a sequence played on it and its render pass do nothing.
HModel CreateNothing(const char16_t* file, const float*, u32) {
    L().created.emplace_back(file);
    return nullptr;
}

TEST_F(Ctl3dModelTest, AControlWhoseModelCouldNotBeMadePlaysAndDrawsNothing) {
    const Ctl3dModelProcs procs{CreateNothing, Update, Play};
    Ctl3dModelSetProcs(&procs);
    FrameId f = Control();
    Ctl3dModelSetModel(f, u"missing.mdl");
    Light(f, 1);
    Ctl3dModelPlay(f, 7, 4);
    L().updates.clear();
    Pass(0.25f);
    EXPECT_TRUE(L().played.empty());
    EXPECT_TRUE(L().updates.empty());
    EXPECT_EQ(L().created, (std::vector<std::u16string>{u"missing.mdl"}));
    FrameDestroy(f);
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

// The control's projection and view are its own for the draw: what stood on both stacks before
// stands there after, pass after pass (the perspective pushes the projection itself).
TEST_F(Ctl3dModelTest, EveryDrawLeavesTheTransformStacksAsItFoundThem) {
    FrameId f = Control();
    Ctl3dModelSetModel(f, u"a.mdl");
    Light(f, 1);
    Ctl3dModelSetEye(f, GrVec3{0, -10, 0});
    GrTransformLoadIdentity(GR_TRANSFORM_PROJECTION);
    GrTransformScaleUniform(GR_TRANSFORM_PROJECTION, 3);
    GrTransformLoadIdentity(GR_TRANSFORM_VIEW);
    GrTransformTranslate(GR_TRANSFORM_VIEW, GrVec3{1, 2, 3});
    const CGrMatrix projection = *GrTransformGetMatrix(GR_TRANSFORM_PROJECTION);
    const CGrMatrix view = *GrTransformGetMatrix(GR_TRANSFORM_VIEW);
    for (int pass = 0; pass < 40; ++pass) {
        L().updates.clear();
        Pass(0.25f);
        ASSERT_EQ(L().updates.size(), 1u) << "drawn in pass " << pass;
        ASSERT_EQ(memcmp(GrTransformGetMatrix(GR_TRANSFORM_PROJECTION), &projection, sizeof projection), 0)
            << "pass " << pass;
        ASSERT_EQ(memcmp(GrTransformGetMatrix(GR_TRANSFORM_VIEW), &view, sizeof view), 0) << "pass " << pass;
    }
    GrTransformLoadIdentity(GR_TRANSFORM_PROJECTION);
    GrTransformLoadIdentity(GR_TRANSFORM_VIEW);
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

// A model file whose instance shows no graphics model is outside data: the control keeps the
// model, logs, and draws nothing in the pass instead of stopping the program.
TEST_F(Ctl3dModelTest, AModelWithoutGraphicsModelsDrawsNothing) {
    FrameId f = Control();
    Ctl3dModelSetModel(f, u"empty.mdl");
    EXPECT_EQ(FakeModel::Live(), 1);
    Light(f, 1);
    Pass(0.25f);
    EXPECT_EQ(L().updates, (std::vector<float>{0, 0.25f})) << "the instance still advances";
    Ctl3dModelPlay(f, 3, 0);
    EXPECT_EQ(L().played.size(), 1u);
    FrameDestroy(f);
}

// The material flag whose shader takes the scene's lights.
constexpr u32 MATERIAL_LIT = 0x1000000;

// The control's drawing on the real graphics core, as the device hands it to the back end.
class Ctl3dModelDrawTest : public Ctl3dModelTest {
protected:
    void SetUp() override {
        Ctl3dModelTest::SetUp();
        MainWireGraphicsCore();
        // A lit cube: a material lit by the scene's lights on a box with normals.
        HGrMaterial material = GrMaterialCreateSolidColorEx(0xFFAA5500u, MATERIAL_LIT, 0);
        const float lo[3] = {-1, -1, -1}, hi[3] = {1, 1, 1};
        const void* geometry[1] = {GrBuildBoxGeoset(lo, hi)};
        cube = GrModules().modelCreate(1, geometry, &material, nullptr, nullptr, nullptr, nullptr);
        HandleClose(geometry[0]);
        HandleClose(material);
        ASSERT_NE(cube, nullptr);
        Shown().push_back(cube);
    }
    void TearDown() override {
        // The model's views go back to the device, which goes in the fixture's tear-down.
        HandleClose(cube);
        Ctl3dModelTest::TearDown();
        GrMaterialSetSlots(nullptr);
        GrSetModuleProcs(nullptr);
    }
    // One frame of the interface: the content passes, then the end of the device's frame,
    // which hands the queued commands over.
    void Frame(float seconds) {
        Pass(seconds);
        GrDeviceEndFrame(nullptr);
    }
    HGrModel cube = nullptr;
};

// A procedure above the control: a border of 10 on every side and a quad on each content
// layer, so that the layers' draws can be told apart from the control's.
i32 Layered(const FrameMsgHeader& hdr, uintptr_t wparam, uintptr_t lparam) {
    if (hdr.msgId == FRAME_MSG_CLIENT_BORDER) {
        float* border = reinterpret_cast<float*>(lparam);
        border[0] = border[1] = border[2] = border[3] = 10;
        return 0;
    }
    if (hdr.msgId == FRAME_MSG_PAINTED) {
        const auto* paint = reinterpret_cast<const FramePaintedMsg*>(wparam);
        for (u32 layer = 0; layer < 9; ++layer)
            if (paint->layerMask & (1u << layer)) {
                HGrMaterial m = GrMaterialCreateSolidColor(0xFF000000u | (layer + 1) << 4);
                FrameAddMaterial(hdr.frameId, paint->rect, m, {0, 0}, {1, 1}, layer, nullptr);
                HandleClose(m);
            }
    }
    return FrameDefProc(hdr, wparam, lparam);
}

u32 WordAt(const u8* p, u32 offset) {
    u32 v;
    std::memcpy(&v, p + offset, 4);
    return v;
}

float FloatAt(const u8* p, u32 offset) {
    float v;
    std::memcpy(&v, p + offset, 4);
    return v;
}

TEST_F(Ctl3dModelDrawTest, TheModelIsDrawnBetweenTheLowerAndUpperLayers) {
    FrameId f = Control();
    FrameAddClass(f, Layered, 0);
    Ctl3dModelSetModel(f, u"cube.mdl");
    Light(f, 1);
    Ctl3dModelSetEye(f, GrVec3{0, -10, 0});
    const u32 haze = 0xFF102030;
    GrDeviceSetHaze(nullptr, &haze, 5, 50);
    GrDeviceSetHazeRange(nullptr, 1, 2);
    Frame(0.016f);
    GrRecorder::Clear();
    FrameInvalidateContent(f);
    Frame(0.25f);
    std::map<u32, u32> layerOf;  // graphics model id -> content layer
    for (u32 layer = 0; layer < 9; ++layer)
        for (HGrModel m : LayerModels(f, layer))
            layerOf[GrModelFromHandle(m)->GetId()] = layer;
    ASSERT_EQ(layerOf.size(), 9u);
    const u32 cubeId = GrModelFromHandle(cube)->GetId();
    // What the device handed over, in order, without the frame's own bookkeeping.
    std::vector<std::string> seen;
    std::vector<u32> lower, upper;  // the layers drawn before and after the model
    bool drawn = false;
    std::string viewport;  // the last one set
    char line[128];
    for (const GrRecorder::Run& run : GrRecorder::Runs()) {
        const u8* p = run.bytes.data();
        for (u32 at = 0; at + 8 <= run.bytes.size();) {
            const u8* r = p + at;
            const u32 size = WordAt(r, 0), type = WordAt(r, 4);
            ASSERT_GE(size, 8u);
            at += size;
            switch (type) {
            case DDI_CMD_CLEAR:
                std::snprintf(line, sizeof line, "clear %u %08x", WordAt(r, 8), WordAt(r, 12));
                seen.push_back(line + (" in " + viewport));
                break;
            case DDI_CMD_HAZE:
                std::snprintf(line, sizeof line, "haze %08x %g %g", WordAt(r, 8), FloatAt(r, 12), FloatAt(r, 16));
                seen.push_back(line);
                break;
            case DDI_CMD_HAZE_RANGE:
                std::snprintf(line, sizeof line, "haze range %g %g", FloatAt(r, 8), FloatAt(r, 12));
                seen.push_back(line);
                break;
            case DDI_CMD_VIEWPORT:
                std::snprintf(line, sizeof line, "%g %g %g %g", FloatAt(r, 8) * 1024, FloatAt(r, 12) * 768,
                              FloatAt(r, 16) * 1024, FloatAt(r, 20) * 768);
                viewport = line;
                break;
            case DDI_CMD_DRAW_BATCH:
                for (u32 in = 16; in + 8 <= WordAt(r, 12);) {
                    const u8* d = r + in;
                    in += WordAt(d, 0);
                    if (WordAt(d, 4) != DDI_CMD_DRAW_GEOSET)
                        continue;
                    const u32 model = WordAt(d, 8);
                    if (model == cubeId) {
                        // The lights the draw takes: the control's light is on for it.
                        seen.push_back((WordAt(d, 36) ? "model, lit, in " : "model, unlit, in ") + viewport);
                        drawn = true;
                    } else if (layerOf.count(model)) {
                        (drawn ? upper : lower).push_back(layerOf[model]);
                    }
                }
                break;
            default:
                break;
            }
        }
    }
    // The client viewport: the frame at 100, 100 to 300, 300 inside its border.
    const std::vector<std::string> want = {
        "clear 2 00000000 in 110 110 290 290",
        "haze 00000000 0 0",
        "haze range 0 0",
        "model, lit, in 110 110 290 290",
        "haze ff102030 5 50",
        "haze range 1 2",
    };
    EXPECT_EQ(seen, want);
    EXPECT_EQ(lower, (std::vector<u32>{0, 1, 2, 3}));
    ASSERT_FALSE(upper.empty());
    for (u32 layer : upper)
        EXPECT_GE(layer, 4u);
    FrameDestroy(f);
}

}  // namespace

}  // namespace Ctl3dModelTests
