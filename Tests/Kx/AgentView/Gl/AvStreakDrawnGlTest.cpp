// A streak drawn by the real back end on Mesa: a blade's streak points swept across the view
// leave a ribbon over the cleared frame along their path, and nothing away from it.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "Engine/Gr/GrModel.h"
#include "Engine/Gr/GrTexture.h"
#include "Engine/Gr/GrTrans.h"
#include "Engine/Model/MdlApi.h"
#include "Engine/Model/MdlInt.h"
#include "Kx/AgentView/AvStreak.h"
#include "Tests/Engine/Model/MdlLoadFixtures.h"
#include "Tests/Support/GlDevice.h"
#include "Tests/Support/TestArchive.h"
#include "Tools/ModelPack/ModelPackSamples.h"

namespace AvStreakGlTests {

namespace {

constexpr u32 SIDE = 128;
constexpr u32 CLEAR = 0xFF404040;
constexpr u32 FILE_BLADE = 0xC51;

class AvStreakDrawnGl : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(m_archive.Ok());
        m_archive.Put(FILE_BLADE, MdlLoadTest::Str(MpPackModel(MpSampleBlade())));
        m_archive.WaitIdle();
        m_device = m_gl.Start(SIDE, SIDE);
        ASSERT_NE(m_device, nullptr);
        GrTextureSetModificationBudget(false);
        const f32 origin[3] = {0, 0, 0};
        m_blade = ModelCreate(MdlLoadTest::ArchivePath(FILE_BLADE).c_str(), origin, 2);
        ASSERT_TRUE(ModelIsLoaded(m_blade));
    }
    void TearDown() override {
        AvStreakShutdown();
        HandleCloseSafe(m_blade);
        ModelFlushCache();
        GrTextureSetModificationBudget(true);
        m_gl.Stop();
    }
    // The blade posed with its edge A at (x, 0) and B at (x, 40), on the ground plane z = 0.
    void Pose(f32 x) {
        CModel* m = ModelFromHandle(m_blade);
        m->m_flags |= MODEL_INST_POSED;
        const f32 a[3] = {x, 0, 0}, b[3] = {x, 40, 0};
        for (u32 i = 0; i < 3; ++i) {
            m->m_actionPoints[0].position[i] = a[i];
            m->m_actionPoints[1].position[i] = b[i];
        }
    }
    // One frame of the streaks seen from above, read back as 0xAARRGGBB rows from the top.
    std::vector<u32> Frame(f32 seconds) {
        GrTransformLoadIdentity(GR_TRANSFORM_VIEW);
        GrTransformLookAt(GR_TRANSFORM_VIEW, GrVec3{0, 0, -500}, GrVec3{0, 0, 0}, GrVec3{0, 1, 0});
        GrTransformLoadIdentity(GR_TRANSFORM_PROJECTION);
        GrTransformOrtho(GR_TRANSFORM_PROJECTION, GrRectF{-100, -100, 100, 100}, 1000);
        TArray<HGrModel> list;
        AvStreakUpdateAll(seconds, &list);
        GrDeviceClear(m_device, GR_CLEAR_COLOR | GR_CLEAR_DEPTH, &CLEAR);
        if (list.Count())
            GrDeviceRenderModels(m_device, list.Count(), reinterpret_cast<const void* const*>(list.Ptr()), 0);
        std::vector<u32> pixels(SIDE * SIDE, 0);
        const u32 size[2] = {SIDE, SIDE};
        GrDeviceReadFrame(m_device, 0, size, pixels.data());
        GrDeviceEndFrame(m_device);
        return pixels;
    }

    TestSupport::TestArchive m_archive;
    TestSupport::GlDevice m_gl;
    HGrDevice m_device = nullptr;
    HModel m_blade = nullptr;
};

TEST_F(AvStreakDrawnGl, TheRibbonFollowsTheBlade) {
    // Class 10 (no texture file: its solid colour, alpha 100, segments living 0.5 s) over 1 s.
    Pose(-80);
    ASSERT_EQ(AvStreakCreate(10, m_blade, 1.0f, AV_STREAK_NO_HANDLE), nullptr);
    std::vector<u32> pixels;
    for (u32 i = 1; i <= 8; ++i) {
        Pose(-80.0f + 20.0f * (f32)i);
        pixels = Frame(0.05f);
    }
    // The ribbon spans x -80..80 between the edges 40 apart; which side of the x axis it shows
    // on is the view's handedness. Pixels well inside it are drawn over the clear colour, and
    // none well away from it.
    u32 band[2] = {0, 0}, drawn[2] = {0, 0}, away = 0;
    for (u32 row = 0; row < SIDE; ++row)
        for (u32 col = 0; col < SIDE; ++col) {
            const f32 x = -100 + 200 * ((f32)col + 0.5f) / SIDE, y = 100 - 200 * ((f32)row + 0.5f) / SIDE;
            const bool lit = (pixels[row * SIDE + col] & 0x00FFFFFF) != (CLEAR & 0x00FFFFFF);
            if (x > -60 && x < 60 && std::fabs(y) > 5 && std::fabs(y) < 35) {
                ++band[y > 0];
                drawn[y > 0] += lit;
            } else if (std::fabs(y) > 50 || std::fabs(x) > 95) {
                away += lit;
            }
        }
    ASSERT_GT(band[0], 0u);
    EXPECT_TRUE(drawn[0] > band[0] * 9 / 10 || drawn[1] > band[1] * 9 / 10) << drawn[0] << " " << drawn[1];
    EXPECT_TRUE(drawn[0] == 0 || drawn[1] == 0) << drawn[0] << " " << drawn[1];
    EXPECT_EQ(away, 0u);
}

}  // namespace

}  // namespace AvStreakGlTests
