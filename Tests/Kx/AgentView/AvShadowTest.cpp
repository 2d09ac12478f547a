// Shadows: the textures each mode gives, the models too big for any, the focus's shadow ranked
// first at once, the group changes that fade out and in around the focus, and a device without
// render targets, which makes every shadow a blob.
#include <array>
#include <cstring>
#include <vector>

#include "Engine/Gr/GrDevice.h"
#include "Kx/AgentView/AvShadow.h"
#include "Tests/Kx/AgentView/AvFixture.h"
#include "Tests/Support/LogLines.h"
#include "Tools/ModelPack/ModelPackSamples.h"

namespace AvShadowTests {

namespace {

using namespace AvTest;

constexpr u32 FILE_SMALL = 0xC41, FILE_WIDE = 0xC42, FILE_WIDEST = 0xC43, FILE_TALL = 0xC44, FILE_TALLEST = 0xC45;

// The prop with one bounding cylinder (slot 0, taken by all three): radius, top, bottom.
MpModel WithCylinder(f32 radius, f32 top, f32 bottom) {
    MpModel m = MpSampleProp();
    std::array<u8, 16> cyl{};
    const f32 values[3] = {radius, top, bottom};
    memcpy(cyl.data() + 4, values, sizeof(values));
    m.skeleton.cylinders = {cyl};
    return m;
}

class AvShadows : public AvFixture {
protected:
    void SetUp() override {
        AvFixture::SetUp();
        m_files.Put(FILE_SMALL, WithCylinder(30, 80, 0));
        m_files.Put(FILE_WIDE, WithCylinder(149.9f, 80, 0));
        m_files.Put(FILE_WIDEST, WithCylinder(150, 80, 0));
        m_files.Put(FILE_TALL, WithCylinder(30, 199.9f, 0));
        m_files.Put(FILE_TALLEST, WithCylinder(30, 200, 0));
        GrFake::DeviceSetMetric(m_device.Get(), GR_METRIC_CAPS, AV_SHADOW_CAPS_RENDER_TARGETS);
        AvShutdown();
        m_procs.shadowInit = AvShadowInit;
        m_procs.shadowShutdown = AvShadowShutdown;
        AvSetModuleProcs(&m_procs);
        AvInitialize();
    }
    void TearDown() override {
        Clear();
        AvShadowSetMode(0);
        AvFixture::TearDown();
    }
    void Clear() {
        for (HShadow h : m_shadows)
            HandleClose(h);
        for (HModel m : m_models)
            HandleClose(m);
        m_shadows.clear();
        m_models.clear();
        m_at.clear();
    }
    HShadow Make(f32 x, f32 y, bool important = false, u32 file = FILE_SMALL) {
        const f32 at[3] = {x, y, 0};
        m_at.push_back({x, y, 0});
        m_models.push_back(ModelFiles::Make(file, at));
        m_shadows.push_back(AvShadowCreate(m_models.back(), at, important));
        return m_shadows.back();
    }
    u32 Projected() const {
        u32 n = 0;
        for (HShadow h : m_shadows)
            n += AvShadowGetState(h).group >= 0;
        return n;
    }
    // Every shadow follows its model for the seconds, near the camera.
    void Update(f32 seconds) {
        for (u32 i = 0; i < m_shadows.size(); ++i) {
            bool rendered = false;
            AvShadowUpdate(m_shadows[i], m_models[i], m_at[i].data(), 0, seconds, 1, 500, &rendered);
        }
    }

    ModelFiles m_files;
    std::vector<HModel> m_models;
    std::vector<HShadow> m_shadows;
    std::vector<std::array<f32, 3>> m_at;
};

TEST_F(AvShadows, EachModeGivesItsTextures) {
    const u32 projected[AV_SHADOW_MODES] = {0, 0, 1, 9, 32};
    for (u32 mode = 0; mode < AV_SHADOW_MODES; ++mode) {
        SCOPED_TRACE(mode);
        AvShadowSetMode(mode);
        EXPECT_EQ(AvShadowGetMode(), mode);
        for (u32 i = 0; i < 40; ++i)
            Make(100.0f * (f32)i, 0);
        EXPECT_EQ(Projected(), projected[mode]);
        // A blob lies on the ground at once; a projected shadow once its model gives geometry.
        for (HShadow h : m_shadows) {
            if (AvShadowGetState(h).group < 0) {
                EXPECT_TRUE(AvShadowGetState(h).overlay);
            }
        }
        Clear();
    }
    TestSupport::LogLines log;
    AvShadowSetMode(3);
    AvShadowSetMode(AV_SHADOW_MODES);
    EXPECT_EQ(AvShadowGetMode(), 3u);
    EXPECT_EQ(log.Count("no shadow mode 5"), 1u);
}

TEST_F(AvShadows, ModelsTooBigStayBlobs) {
    AvShadowSetMode(4);
    struct Case {
        u32 file;
        bool projected;
    } cases[] = {{FILE_WIDE, true}, {FILE_WIDEST, false}, {FILE_TALL, true}, {FILE_TALLEST, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        // Too big is never ranked, not even as the focus's.
        EXPECT_EQ(AvShadowGetState(Make(0, 0, true, c.file)).group >= 0, c.projected);
    }
}

TEST_F(AvShadows, TheFocusIsRankedFirstAtOnce) {
    AvShadowSetMode(2);
    const HShadow first = Make(0, 0);
    for (u32 i = 1; i < 5; ++i)
        Make(100.0f * (f32)i, 0);
    EXPECT_EQ(AvShadowGetState(first).group, 0);
    EXPECT_EQ(Projected(), 1u);
    // The focus agent's shadow far away takes the one texture without fading.
    const HShadow focus = Make(3000, 3000, true);
    EXPECT_EQ(AvShadowGetState(focus).group, 0);
    EXPECT_EQ(AvShadowGetState(focus).alpha, 1.0f);
    EXPECT_EQ(AvShadowGetState(first).group, -1);
    EXPECT_EQ(Projected(), 1u);
}

TEST_F(AvShadows, GroupChangesFadeOutAndIn) {
    AvShadowSetMode(2);
    const HShadow nearOrigin = Make(0, 0);
    const HShadow farther = Make(2000, 0);
    ASSERT_EQ(AvShadowGetState(nearOrigin).group, 0);
    // The focus walks to the farther one: both fade out over 0.25 s before they switch.
    View(50, 2000, 0);
    AvShadowUpdateNear(50);
    for (HShadow h : {nearOrigin, farther})
        EXPECT_TRUE(AvShadowGetState(h).inTransition);
    Update(0.1f);
    AvShadowTransitionFinish();
    EXPECT_NEAR(AvShadowGetState(farther).alpha, 0.6f, 1e-5);
    EXPECT_EQ(AvShadowGetState(farther).group, -1);
    // A second start waits for the running one.
    AvShadowUpdateNear(0);
    Update(0.15f);
    EXPECT_EQ(AvShadowGetState(farther).alpha, 0.0f);
    EXPECT_FALSE(AvShadowGetState(farther).inTransition);
    AvShadowTransitionFinish();
    EXPECT_EQ(AvShadowGetState(farther).group, 0);
    EXPECT_EQ(AvShadowGetState(nearOrigin).group, -1);
    // Then in again over 0.25 s.
    Update(0.125f);
    EXPECT_NEAR(AvShadowGetState(farther).alpha, 0.5f, 1e-5);
    Update(0.125f);
    EXPECT_EQ(AvShadowGetState(farther).alpha, 1.0f);
    EXPECT_EQ(AvShadowGetState(nearOrigin).alpha, 1.0f);
    // Around the same focus nothing changes any more.
    AvShadowUpdateNear(50);
    EXPECT_FALSE(AvShadowGetState(farther).inTransition);
    EXPECT_FALSE(AvShadowGetState(nearOrigin).inTransition);
}

TEST_F(AvShadows, FadeOutOnDeathAndBack) {
    const HShadow shadow = Make(0, 0);
    AvShadowFadeOut(shadow, 2.0f);
    Update(0.5f);
    EXPECT_NEAR(AvShadowGetState(shadow).alpha, 0.75f, 1e-5);
    AvShadowFadeOut(shadow, 0);
    Update(0.5f);
    EXPECT_EQ(AvShadowGetState(shadow).alpha, 1.0f);
}

TEST_F(AvShadows, WithoutRenderTargetsEveryShadowIsABlob) {
    AvShutdown();
    GrFake::DeviceSetMetric(m_device.Get(), GR_METRIC_CAPS, 0);
    AvInitialize();
    AvShadowSetMode(4);
    for (u32 i = 0; i < 4; ++i)
        Make(100.0f * (f32)i, 0, i == 0);
    EXPECT_EQ(Projected(), 0u);
}

}  // namespace

}  // namespace AvShadowTests
