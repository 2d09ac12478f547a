// Impostors on the recording device with the impostor capability: the angle table, picture
// sizes and cameras, the far rule at the threshold, the cross-fade, shared target sets, the
// frozen pass, a model without room staying itself, eviction by use, pictures rendered again
// after a device reset, and the update drawing the quad instead of the model.
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <random>
#include <vector>

#include "Engine/Gr/GrDevice.h"
#include "Engine/Gr/GrGeoset.h"
#include "Engine/Gr/GrModel.h"
#include "Engine/Gr/GrTexSheet.h"
#include "Engine/Gr/GrTexture.h"
#include "Engine/Model/MdlAnim.h"
#include "Engine/Model/MdlApi.h"
#include "Engine/Model/MdlImpostor.h"
#include "Engine/Model/MdlInt.h"
#include "Engine/Model/MdlView.h"
#include "Tests/Engine/Model/MdlLoadFixtures.h"
#include "Tests/Engine/Model/MdlTestUtil.h"

namespace MdlImpostorTests {

using namespace MdlLoadTest;
using TestSupport::TestArchive;

// The angle of a horizontal direction: for a camera placed at each of the eight picture cameras
// (unit directions at -22.5 - 45 i degrees), the direction from it to the model gives i; for
// any camera, the angle whose picture camera is nearest.
TEST(MdlImpostorAngles, IndexTable) {
    auto cameraDir = [](u32 i, float out[2]) {
        const double a = (-22.5 - 45.0 * i) * std::numbers::pi / 180.0;
        out[0] = (float)std::cos(a);
        out[1] = (float)std::sin(a);
    };
    for (u32 i = 0; i < MODEL_IMPOSTOR_ANGLES; ++i) {
        float c[2];
        cameraDir(i, c);
        EXPECT_EQ(ImpostorAngleIndex(-c[0], -c[1]), i);
    }
    std::mt19937 rng(113);
    std::uniform_real_distribution<double> turn(0, 2 * std::numbers::pi);
    for (u32 k = 0; k < 2000; ++k) {
        const double a = turn(rng);
        const float c[2] = {(float)std::cos(a), (float)std::sin(a)};
        u32 best = 0;
        float bestDot = -2;
        for (u32 i = 0; i < MODEL_IMPOSTOR_ANGLES; ++i) {
            float d[2];
            cameraDir(i, d);
            const float dot = c[0] * d[0] + c[1] * d[1];
            if (dot > bestDot) {
                bestDot = dot;
                best = i;
            }
        }
        // Directions on a sector's edge may go either way.
        if (bestDot < 0.9239f + 1e-4f && bestDot > 0.9239f - 1e-4f)
            continue;
        EXPECT_EQ(ImpostorAngleIndex(-c[0], -c[1]), best) << a;
    }
}

namespace {

class MdlImpostor : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(m_archive.Ok());
        GrFake::DeviceSetMetric(m_device.Get(), GR_METRIC_CAPS, GR_CAPS_IMPOSTORS);
        GrFake::SetModuleProc(&GrModuleProcs::geosetCreate, GrGeosetCreate);
        GrFake::SetModuleProc(&GrModuleProcs::modelCreate, GrModelCreateWith);
        ImpostorInit();
        ASSERT_TRUE(ImpostorsEnabled());
        ModelViewSet(0, 0, 0, 0, 1, 0);
    }
    void TearDown() override {
        for (HModel h : m_models)
            HandleClose(h);
        EXPECT_EQ(ImpostorGetStats().liveSets, 0u);
        for (HGrTexture t : m_fill)
            HandleClose(t);
        ImpostorShutdown();
        ModelFlushCache();
        EXPECT_EQ(ModelFileCount(), 0u);
        GrFake::SetModuleProc(&GrModuleProcs::geosetCreate, nullptr);
        GrFake::SetModuleProc(&GrModuleProcs::modelCreate, nullptr);
    }
    // A prop with the impostor flag, its first bounding cylinder and impostor distance.
    void Put(u32 fileId, float radius, float height, float base, float distance) {
        MpModel m = Prop();
        m.skeleton.flags |= 0x2;
        std::array<u8, 16> cyl{};
        const float values[3] = {radius, height, base};
        std::memcpy(cyl.data() + 4, values, 12);
        m.skeleton.cylinders = {cyl};
        std::memcpy(m.skeleton.header.data() + 32, &distance, 4);
        m_archive.Put(fileId, Str(MpPackModel(m)));
    }
    HModel Make(u32 fileId, const float at[3], u32 flags = 0) {
        m_models.push_back(ModelCreate(ArchivePath(fileId).c_str(), at, flags));
        return m_models.back();
    }
    static u32 Id(HModel h) { return ModelFromHandle(h)->m_impostorId; }
    static ModelView View(float x, float y, float z) {
        ModelView v = *ModelViewCurrent();
        v.position[0] = x;
        v.position[1] = y;
        v.position[2] = z;
        return v;
    }
    // Takes every rectangle of every sheet but `leave` 32 x 32 ones of the first.
    void FillSheets(u32 leave) {
        std::vector<HGrTextureSheet> sheets = ImpostorGetSheets();
        Rect2u rect;
        for (size_t i = 0; i < sheets.size(); ++i) {
            const u32 size = i == 0 ? 32 : 256;
            while (GrTextureSheetCanFit(sheets[i], Coord2u{size, size}))
                m_fill.push_back(GrTextureSheetGetTexture(sheets[i], Coord2u{size, size}, &rect));
        }
        for (u32 k = 0; k < leave; ++k) {
            HandleClose(m_fill.front());
            m_fill.erase(m_fill.begin());
        }
    }

    GrFake::ScopedDevice m_device;
    TestArchive m_archive;
    std::vector<HModel> m_models;
    std::vector<HGrTexture> m_fill;
};

}  // namespace

// 32 x 32 up to radius 45 and height 90; 64 x 64 beyond, 64 x 32 for a flat wide model and
// 32 x 64 for a tall thin one. The cameras stand at the impostor distance along the angle
// directions (times cos 15 degrees), 205.4 above the model.
TEST_F(MdlImpostor, PictureSizesAndCameras) {
    struct Case {
        float radius, height;
        u32 w, h;
    } cases[] = {
        {45, 90, 32, 32}, {46, 90, 64, 64}, {46, 22.9f, 64, 32}, {10, 50, 32, 32}, {20, 100, 32, 64}};
    u32 fileId = 0x1100;
    for (const Case& c : cases) {
        Put(++fileId, c.radius, c.height, 0, 1000);
        const float at[3] = {10, 20, 30};
        HModel h = Make(fileId, at);
        ASSERT_NE(Id(h), 0u) << c.radius;
        const u32 set = ImpostorGetSet(Id(h));
        for (u32 a = 0; a < MODEL_IMPOSTOR_ANGLES; ++a) {
            const ImpostorTargetInfo t = ImpostorGetTarget(set, a);
            EXPECT_EQ(t.width, c.w) << c.radius << " " << c.height;
            EXPECT_EQ(t.height, c.h) << c.radius << " " << c.height;
            const double angle = (-22.5 - 45.0 * a) * std::numbers::pi / 180.0;
            const double spread = std::cos(15 * std::numbers::pi / 180);
            EXPECT_NEAR(t.camera[0], 10 + 1000 * spread * std::cos(angle), 2e-3);
            EXPECT_NEAR(t.camera[1], 20 + 1000 * spread * std::sin(angle), 2e-3);
            EXPECT_NEAR(t.camera[2], 30 - 205.4, 1e-4);
        }
    }
    // Without the impostor flag, or with creation flag 0x2, there is no impostor.
    const float at[3] = {0, 0, 0};
    EXPECT_EQ(Id(Make(0x1101, at, MODEL_CREATE_NO_IMPOSTOR)), 0u);
}

// Q = T counts as far: the first decision starts the fade at its end and renders the picture;
// nearer, the fade runs down one unit a tick (1.5 s for the whole way) and the quad's alpha
// follows; pass 0x2 keeps fade and tallies.
TEST_F(MdlImpostor, FarRuleFadeAndFrozenPass) {
    Put(0x1201, 40, 80, 0, 1000);
    const float at[3] = {0, 0, 0};
    HModel h = Make(0x1201, at);
    const u32 id = Id(h);
    const float T = 1000.0f * 1000.0f;
    u32 judged = 0;
    EXPECT_EQ(ImpostorDecide(id, View(1000, 0, 0), T, 500, 0, &judged), 1u);
    EXPECT_EQ(judged, 1u);
    EXPECT_EQ(ImpostorGetFade(id), IMPOSTOR_FADE_MAX);
    EXPECT_EQ(ImpostorGetStats().pictures, 1u);
    EXPECT_EQ(ImpostorGetStats().rendered, 1u);
    const u32 set = ImpostorGetSet(id);
    // Seen from +x the direction to the model is (-1, 0): angle 7.
    const ImpostorTargetInfo t = ImpostorGetTarget(set, 7);
    EXPECT_TRUE(t.hasPicture);
    EXPECT_EQ(t.useCount, 1u);
    EXPECT_EQ(t.rect[2] - t.rect[0], 32.0f / 256);

    const ModelView nearView = View(10, 0, 0);
    for (const auto& [clock, fade] : {std::pair{500 + 50000, 100000}, {500 + 150000, 0}, {500 + 200000, 0}}) {
        ImpostorDecide(id, nearView, T, clock, 0, &judged);
        EXPECT_EQ(ImpostorGetFade(id), fade) << clock;
    }
    const ModelView farView = View(0, -5000, 0);
    ImpostorDecide(id, farView, T, 200500 + 75000, 0, &judged);
    EXPECT_EQ(ImpostorGetFade(id), 75000);
    u32 modelOpacity = 0;
    EXPECT_FALSE(ImpostorApplyFade(id, 255, &modelOpacity));
    EXPECT_EQ(modelOpacity, 128u);  // alpha 127
    // Frozen: neither the fade nor the tally moves.
    const u32 farSet = ImpostorGetSet(id);
    const u32 farAngle = ImpostorAngleIndex(0, 1);
    const u32 uses = ImpostorGetTarget(farSet, farAngle).useCount;
    ImpostorDecide(id, farView, T, 300000, IMPOSTOR_PASS_KEEP, &judged);
    EXPECT_EQ(ImpostorGetFade(id), 75000);
    EXPECT_EQ(ImpostorGetTarget(farSet, farAngle).useCount, uses);
    ImpostorDecide(id, farView, T, 275500 + 75000, 0, &judged);
    EXPECT_EQ(ImpostorGetFade(id), IMPOSTOR_FADE_MAX);
    EXPECT_TRUE(ImpostorApplyFade(id, 255, &modelOpacity));
    EXPECT_EQ(modelOpacity, 0u);
    // Pass 0x1: nearer than the threshold is never an impostor.
    EXPECT_EQ(ImpostorDecide(id, nearView, T, 900000, IMPOSTOR_PASS_NEAR_NO_IMPOSTOR, &judged), 0u);
}

// Trees of one model facing within one 45-degree sector share a set; turning one into another
// sector moves it to that sector's set.
TEST_F(MdlImpostor, SectorsShareSets) {
    Put(0x1301, 40, 80, 0, 1000);
    const float a[3] = {0, 0, 0}, b[3] = {500, 0, 0};
    HModel first = Make(0x1301, a), second = Make(0x1301, b);
    EXPECT_EQ(ImpostorGetSet(Id(first)), ImpostorGetSet(Id(second)));
    EXPECT_EQ(ImpostorGetStats().liveSets, 1u);
    const float up[3] = {0, 0, -1};
    const float slightly[3] = {std::sin(0.1f), std::cos(0.1f), 0};  // still the (0, 1) sector
    ImpostorSetPlacement(Id(second), b, slightly, up);
    EXPECT_EQ(ImpostorGetSet(Id(first)), ImpostorGetSet(Id(second)));
    const float east[3] = {1, 0, 0};
    ImpostorSetPlacement(Id(second), b, east, up);
    EXPECT_NE(ImpostorGetSet(Id(first)), ImpostorGetSet(Id(second)));
    EXPECT_EQ(ImpostorGetStats().liveSets, 2u);
    const float c[3] = {0, 900, 0};
    HModel third = Make(0x1301, c);
    ImpostorSetPlacement(Id(third), c, east, up);
    EXPECT_EQ(ImpostorGetSet(Id(third)), ImpostorGetSet(Id(second)));
    EXPECT_EQ(ImpostorGetStats().liveSets, 2u);
}

// A far model whose picture has no room and no picture stays a model, its fade going to 0;
// the next recheck frees the picture no target used in the latest frame, and the model then
// gets its picture.
TEST_F(MdlImpostor, NoRoomThenEvictionByUse) {
    Put(0x1401, 40, 80, 0, 1000);
    Put(0x1402, 40, 80, 0, 1000);
    const float at[3] = {0, 0, 0};
    HModel used = Make(0x1401, at), unused = Make(0x1402, at);
    FillSheets(1);
    const float T = 1000.0f * 1000.0f;
    u32 judged = 0;
    EXPECT_EQ(ImpostorDecide(Id(unused), View(5000, 0, 0), T, 1000, 0, &judged), 1u);
    EXPECT_EQ(ImpostorGetStats().pictures, 1u);
    // No room left: the used model stays a model and its fade goes down.
    judged = 0;
    EXPECT_EQ(ImpostorDecide(Id(used), View(5000, 0, 0), T, 60000, 0, &judged), 0u);
    EXPECT_EQ(judged, 1u);
    EXPECT_EQ(ImpostorGetFade(Id(used)), 0);
    const u32 unusedSet = ImpostorGetSet(Id(unused));
    EXPECT_TRUE(ImpostorGetTarget(unusedSet, 7).hasPicture);
    // The recheck at that clock: the unused picture goes.
    ImpostorTick(60000);
    EXPECT_FALSE(ImpostorGetTarget(unusedSet, 7).hasPicture);
    EXPECT_EQ(ImpostorGetStats().pictures, 0u);
    EXPECT_EQ(ImpostorDecide(Id(used), View(5000, 0, 0), T, 60001, 0, &judged), 1u);
    EXPECT_TRUE(ImpostorGetTarget(ImpostorGetSet(Id(used)), 7).hasPicture);
}

// After a device reset every existing picture is rendered again before the next decision.
TEST_F(MdlImpostor, ResetRendersEveryPictureAgain) {
    Put(0x1501, 40, 80, 0, 1000);
    const float at[3] = {0, 0, 0};
    HModel h = Make(0x1501, at);
    const float T = 1000.0f * 1000.0f;
    u32 judged = 0;
    for (const auto& [x, y] : {std::pair{5000.0f, 0.0f}, {0.0f, 5000.0f}, {-5000.0f, 0.0f}})
        ImpostorDecide(Id(h), View(x, y, 0), T, 1000, 0, &judged);
    EXPECT_EQ(ImpostorGetStats().pictures, 3u);
    EXPECT_EQ(ImpostorGetStats().rendered, 3u);
    ImpostorTick(1000);  // no reset, no recheck yet
    EXPECT_EQ(ImpostorGetStats().rendered, 3u);
    GrDeviceReset(m_device.Get());
    ImpostorTick(1000);
    EXPECT_EQ(ImpostorGetStats().rendered, 6u);
    EXPECT_EQ(ImpostorGetStats().pictures, 3u);
}

// Through the update: far away the quad is queued instead of the model; near, the model itself.
TEST_F(MdlImpostor, UpdateDrawsTheQuadFarAway) {
    Put(0x1601, 40, 80, 0, 1000);
    const float at[3] = {0, 0, 0};
    HModel h = Make(0x1601, at);
    CModel* m = ModelFromHandle(h);
    ModelViewSet(5000, 0, 0, -1, 0, 0);
    TArray<HGrModel> list;
    EXPECT_NE(ModelUpdate(h, 0.0f, &list, 0), 0u);
    ASSERT_EQ(list.Count(), 1u);
    EXPECT_EQ(list[0], ImpostorGetModel(Id(h)));
    // Near: the fade runs down over 1.5 s of model time while both are drawn.
    ModelViewSet(100, 0, 0, -1, 0, 0);
    ModelAdvanceClock(0.5f);
    list.Clear();
    ModelUpdate(h, 0.0f, &list, 0);
    EXPECT_EQ(ImpostorGetFade(Id(h)), 100000);
    ASSERT_EQ(list.Count(), 2u);
    EXPECT_EQ(list[0], ImpostorGetModel(Id(h)));
    EXPECT_EQ(list[1], m->m_grModel);
    EXPECT_EQ(m->m_currentOpacity, 255u - 170u);  // the quad's alpha is 255 x 2 / 3
    ModelAdvanceClock(1.0f);
    list.Clear();
    ModelUpdate(h, 0.0f, &list, 0);
    EXPECT_EQ(ImpostorGetFade(Id(h)), 0);
    ASSERT_GE(list.Count(), 1u);
    EXPECT_EQ(list[0], m->m_grModel);
    EXPECT_EQ(m->m_currentOpacity, 255u);
    // Suppressed impostors: the model draws itself whatever the distance.
    ModelViewSet(5000, 0, 0, -1, 0, 0);
    ModelSuppressImpostors(true);
    list.Clear();
    ModelUpdate(h, 0.0f, &list, 0);
    EXPECT_EQ(list[0], m->m_grModel);
    ModelSuppressImpostors(false);
}

}  // namespace MdlImpostorTests
