// A projected shadow rendered by the real back end on Mesa: a wall standing on the flat ground
// of a default map is rendered from the sun into the shadow's render target and copied into its
// overlay's texture. The render leaves the frame as it found it: the map's overlays and the
// ground drawn afterwards go to the back buffer over all of it, and the ground away from the
// shadow is untouched.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "Base/Rtl/Prop.h"
#include "Engine/Gr/GrDevice.h"
#include "Engine/Gr/GrModel.h"
#include "Engine/Gr/GrTexture.h"
#include "Engine/Gr/GrTrans.h"
#include "Engine/Map/MapFrame.h"
#include "Engine/Map/MapInt.h"
#include "Engine/Map/MapOverlay.h"
#include "Engine/Map/MapPrefs.h"
#include "Engine/Model/MdlAnim.h"
#include "Engine/Model/MdlApi.h"
#include "Kx/AgentView/AvModules.h"
#include "Kx/AgentView/AvShadow.h"
#include "Tests/Engine/Model/MdlLoadFixtures.h"
#include "Tests/Support/GlDevice.h"
#include "Tests/Support/GoldenImage.h"
#include "Tests/Support/TestArchive.h"
#include "Tools/ModelPack/ModelPackSamples.h"

namespace AvShadowGlTests {

namespace {

constexpr u32 SIDE = 128;
constexpr u32 CLEAR = 0xFF808080;
constexpr u32 FILE_WALL = 0xC61;
// The wall: 10 wide across y, 20 tall (z grows downward), in the plane x = 0 of its position.
constexpr f32 WALL_HALF_WIDTH = 5, WALL_HEIGHT = 20;
// The view from above: x from -20 to 60, y from -40 to 40.
constexpr f32 VIEW_X0 = -20, VIEW_X1 = 60, VIEW_Y0 = -40, VIEW_Y1 = 40;

class AvShadowDrawnGl : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(m_archive.Ok());
        // The wall stands opaque on its one bone: the effect model's modulating layer would leave
        // no silhouette on the shadow's target, cleared to black, and the patches' second vertex
        // group, on a transform the one-bone skeleton lacks, would leave its upper half out.
        m_archive.Put(FILE_WALL, MdlLoadTest::Str(MpPackModel(MpSampleWall(WALL_HALF_WIDTH, WALL_HEIGHT))));
        m_archive.WaitIdle();
        m_device = m_gl.Start(SIDE, SIDE);
        ASSERT_NE(m_device, nullptr);
        MapVisResetCache();
        MsProgress progress;
        PropSet(PROP_SLOT_MAP, MapCreateDefault(MAP_TYPE_CLIENT, {3072.0f * 4, 3072.0f * 4}, &progress));
        ASSERT_NE(MapGetCurrent(), nullptr);
        AvModuleProcs procs{};
        procs.prefShadowQuality = [] { return 2u; };
        AvSetModuleProcs(&procs);
        const f32 origin[3] = {0, 0, 0};
        m_wall = ModelCreate(MdlLoadTest::ArchivePath(FILE_WALL).c_str(), origin, 2);
        ASSERT_TRUE(ModelIsLoaded(m_wall));
    }
    void TearDown() override {
        HandleCloseSafe(m_shadow);
        AvShadowSetMode(0);
        AvShadowShutdown();
        HandleCloseSafe(m_wall);
        ModelFlushCache();
        MapDestroy();
        AvSetModuleProcs(nullptr);
        m_gl.Stop();
    }
    // One frame of the map's overlays over the cleared ground seen from above, read back as
    // 0xAARRGGBB rows from the top.
    std::vector<u32> Frame() {
        const f32 cx = (VIEW_X0 + VIEW_X1) / 2, cy = (VIEW_Y0 + VIEW_Y1) / 2;
        // The map takes the camera: its terrain gives the overlays their ground.
        const f32 eye[3] = {cx, cy - 1, -500}, target[3] = {cx, cy, 0}, up[3] = {0, 0, -1};
        f32 direction[3];
        MapUpdate(0, eye, target, up, direction);
        TArray<HGrModel> list;
        MapOverlaysDraw(MapGetCurrent(), 0, &list);
        EXPECT_EQ(list.Count(), 1u);
        GrTransformLoadIdentity(GR_TRANSFORM_VIEW);
        GrTransformLookAt(GR_TRANSFORM_VIEW, GrVec3{cx, cy, -500}, GrVec3{cx, cy, 0}, GrVec3{0, 1, 0});
        GrTransformLoadIdentity(GR_TRANSFORM_PROJECTION);
        GrTransformOrtho(GR_TRANSFORM_PROJECTION,
                         GrRectF{-(VIEW_X1 - VIEW_X0) / 2, -(VIEW_Y1 - VIEW_Y0) / 2, (VIEW_X1 - VIEW_X0) / 2,
                                 (VIEW_Y1 - VIEW_Y0) / 2},
                         1000);
        if (list.Count())
            GrModelSetViews(list.Count(), list.Ptr());
        GrDeviceClear(m_device, GR_CLEAR_COLOR | GR_CLEAR_DEPTH, &CLEAR);
        if (list.Count())
            GrDeviceRenderModels(m_device, list.Count(), reinterpret_cast<const void* const*>(list.Ptr()), 0);
        std::vector<u32> pixels(SIDE * SIDE, 0);
        const u32 size[2] = {SIDE, SIDE};
        GrDeviceReadFrame(m_device, 0, size, pixels.data());
        GrDeviceEndFrame(m_device);
        return pixels;
    }
    // The wall's shadow in mode 2, the focus's, rendered three frames running; the last frame.
    void ShadowFrames(std::vector<u32>* pixels) {
        AvShadowInit();
        AvShadowSetMode(2);
        const f32 at[3] = {0, 0, 0};
        m_shadow = AvShadowCreate(m_wall, at, true);
        for (u32 i = 0; i < 3; ++i) {
            bool rendered = false;
            AvShadowUpdate(m_shadow, m_wall, at, 0, 0, 1, 500, &rendered);
            ASSERT_TRUE(rendered);
            *pixels = Frame();
        }
    }
    TestSupport::TestArchive m_archive;
    TestSupport::GlDevice m_gl;
    HGrDevice m_device = nullptr;
    HModel m_wall = nullptr;
    HShadow m_shadow = nullptr;
};

TEST_F(AvShadowDrawnGl, RenderingAProjectedShadowLeavesTheFrameToTheBackBuffer) {
    ASSERT_NE(GrDeviceGetMetric(m_device, GR_METRIC_CAPS) & AV_SHADOW_CAPS_RENDER_TARGETS, 0u);
    AvShadowInit();
    AvShadowSetMode(2);
    const f32 at[3] = {0, 0, 0};
    m_shadow = AvShadowCreate(m_wall, at, true);
    ASSERT_EQ(AvShadowGetState(m_shadow).group, 0);
    std::vector<u32> pixels;
    for (u32 i = 0; i < 3; ++i) {
        bool rendered = false;
        AvShadowUpdate(m_shadow, m_wall, at, 0, 0, 1, 500, &rendered);
        ASSERT_TRUE(rendered);
        pixels = Frame();
    }
    EXPECT_EQ(DDI_OK, GrDeviceGetStatus(m_device));
    // The frame's clear and its overlay went to the back buffer: away from the wall's shadow
    // (beyond its overlay's rectangle on every side) it shows the ground as it was cleared.
    const f32 R = 60;
    u32 outside = 0, touched = 0;
    for (u32 row = 0; row < SIDE; ++row)
        for (u32 col = 0; col < SIDE; ++col) {
            const f32 x = VIEW_X0 + (VIEW_X1 - VIEW_X0) * ((f32)col + 0.5f) / SIDE;
            const f32 y = VIEW_Y1 - (VIEW_Y1 - VIEW_Y0) * ((f32)row + 0.5f) / SIDE;
            if (std::hypot(x, y) > R) {
                ++outside;
                touched += (pixels[row * SIDE + col] & 0x00FFFFFF) != (CLEAR & 0x00FFFFFF);
            }
        }
    ASSERT_GT(outside, 0u);
    EXPECT_EQ(touched, 0u) << "of " << outside;
}

// The wall's shadow darkens the ground on its far side from the sun (+x), from its foot as far as
// a shadow of its height reaches (its height times the cotangent of the sun's elevation) and as
// wide as the wall; the ground on the sun's side, beside the wall and past the reach keeps its
// colour. The cases keep 2 to 3 units from the shadow's edges, which the texture's filter blurs.
TEST_F(AvShadowDrawnGl, TheShadowDarkensTheGroundBehindTheWall) {
    std::vector<u32> pixels;
    ASSERT_NO_FATAL_FAILURE(ShadowFrames(&pixels));
    MapLightGroup sun{};
    MapGetLight(1, &sun);
    // The elevation is held to 40-85 degrees.
    const f32 elevation = std::clamp(sun.sunAngle, 0.69813174f, 1.4835298f);
    const f32 reach = WALL_HEIGHT / std::tan(elevation);
    ASSERT_GT(reach, 8.0f);
    auto blue = [&](f32 x, f32 y) {
        const u32 col = (u32)((x - VIEW_X0) / (VIEW_X1 - VIEW_X0) * SIDE);
        const u32 row = (u32)((VIEW_Y1 - y) / (VIEW_Y1 - VIEW_Y0) * SIDE);
        return pixels[row * SIDE + col] & 0xFF;
    };
    struct Case {
        f32 x, y;
        bool shaded;
    };
    const Case cases[] = {
        // Behind the wall's foot, half-way and near the reach, and near both of its sides.
        {3, -2, true},
        {5, -2, true},
        {reach / 2, 0, true},
        {reach - 3, 0, true},
        {reach - 3, WALL_HALF_WIDTH - 2.5f, true},
        {reach - 3, -WALL_HALF_WIDTH + 2.5f, true},
        {reach / 2, WALL_HALF_WIDTH - 2.5f, true},
        {reach / 2, -WALL_HALF_WIDTH + 2.5f, true},
        // The sun's side, past the reach, and beside the wall.
        {-4, 0, false},
        {-10, 0, false},
        {reach + 3, 0, false},
        {reach + 6, 0, false},
        {reach / 2, WALL_HALF_WIDTH + 3, false},
        {reach / 2, -WALL_HALF_WIDTH - 3, false},
        {reach / 2, WALL_HALF_WIDTH + 10, false},
        {reach / 2, -WALL_HALF_WIDTH - 10, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "at " << c.x << ", " << c.y << " of a reach of " << reach);
        if (c.shaded)
            EXPECT_LT(blue(c.x, c.y), (CLEAR & 0xFF) - 8);
        else
            EXPECT_EQ(blue(c.x, c.y), CLEAR & 0xFF);
    }
}

// The ground under the wall and its shadow, as a person looked at it: the shadow's grey band
// from the wall's foot to its reach, on the flat ground's clear colour.
TEST_F(AvShadowDrawnGl, TheShadowedGroundMatchesItsReference) {
    std::vector<u32> pixels;
    ASSERT_NO_FATAL_FAILURE(ShadowFrames(&pixels));
    GoldenImage::Rgb shot;
    shot.width = shot.height = SIDE;
    for (u32 p : pixels)
        shot.pixels.insert(shot.pixels.end(), {(u8)(p >> 16), (u8)(p >> 8), (u8)p});
    const std::string failure =
        GoldenImage::CheckReference(shot, "Tests/Kx/AgentView/Gl/Golden/ProjectedShadow.png", 8, 0.995);
    EXPECT_TRUE(failure.empty()) << failure;
}

// The wall seen from the sun under the render's white haze reaches the overlay's texture as a
// white silhouette on black: the haze whitens the whole model (it stands 12,500 units from the
// sun's eye, far past the haze's end), and the copy brings the target into the texture.
TEST_F(AvShadowDrawnGl, TheWallReachesTheOverlaysTextureAsAWhiteSilhouette) {
    AvShadowInit();
    AvShadowSetMode(2);
    const f32 at[3] = {0, 0, 0};
    m_shadow = AvShadowCreate(m_wall, at, true);
    bool rendered = false;
    for (u32 i = 0; i < 2; ++i)
        AvShadowUpdate(m_shadow, m_wall, at, 0, 0, 1, 500, &rendered);
    ASSERT_TRUE(rendered);
    const AvShadowState state = AvShadowGetState(m_shadow);
    ASSERT_NE(state.overlay, nullptr);
    HGrTexture texture = MapOverlayGetTexture((HMapOverlay)state.overlay, 0);
    ASSERT_NE(texture, nullptr);
    // The mode's group: 128 x 128 textures.
    constexpr u32 TEXELS = 128;
    GrDeviceSetRenderTarget(m_device, texture, false);
    std::vector<u32> texels(TEXELS * TEXELS, 0);
    const u32 size[2] = {TEXELS, TEXELS};
    GrDeviceReadFrame(m_device, 0, size, texels.data());
    GrDeviceSetRenderTarget(m_device, nullptr, true);
    GrDeviceEndFrame(m_device);
    HandleClose(texture);
    u32 white = 0, black = 0, grey = 0;
    for (u32 t : texels) {
        const u32 r = (t >> 16) & 0xFF, g = (t >> 8) & 0xFF, b = t & 0xFF;
        // The silhouette is white with a filtered edge: no texel has a tint.
        EXPECT_TRUE(r == g && g == b) << std::hex << t;
        white += r >= 0xF0;
        black += r == 0;
        grey += r != 0 && r < 0xF0;
    }
    // The wall (10 by 20 units) covers a few hundredths of the overlay's rectangle, which spans
    // the wall's radius and its shadow's length with margins; the rest stays black.
    EXPECT_GT(white, TEXELS * TEXELS / 200) << "grey " << grey;
    EXPECT_LT(white + grey, TEXELS * TEXELS / 4);
    EXPECT_GT(black, TEXELS * TEXELS / 2);
}

}  // namespace

}  // namespace AvShadowGlTests
