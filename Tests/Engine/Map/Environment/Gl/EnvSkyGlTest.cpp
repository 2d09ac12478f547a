// The sky drawn by the Direct3D 9 layer over Mesa: one environment and two weighed 0.75 and 0.25,
// through the built-in material files (the device's programs) and through the texture layers
// (vertex programs disabled), read back and sampled against a CPU evaluation of the programs'
// arithmetic and the layer tables: clouds laid over the gradient by their alpha, two
// environments cross-faded by their weights (programs) or the second blended in by the dome
// colour's alpha 255 - floor(0.75 x 255) (layers). The textures are solid colours, so every
// pixel of the dome away from the horizon's haze band has the one expected colour. The read-backs
// are kept as PNG files in the test's folder of the build tree.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <string>
#include <thread>
#include <vector>

#include "Engine/Gr/GrImage.h"
#include "Engine/Gr/GrMaterialInt.h"
#include "Engine/Gr/GrModelInt.h"
#include "Engine/Gr/GrRender.h"
#include "Engine/Gr/GrTrans.h"
#include "Engine/Map/Environment/EnvInt.h"
#include "Engine/Map/Terrain/Terrain.h"
#include "Engine/Map/Terrain/TrnInt.h"
#include "Tests/Support/EnvFixture.h"
#include "Tests/Support/GlDevice.h"
#include "Tests/Support/GoldenImage.h"
#include "Tests/Support/TestSupport.h"

namespace EnvSkyGlTests {

constexpr u32 SIDE = 64;
constexpr u32 TOLERANCE = 3;
constexpr u32 VERTEX_PROGRAMS = 0x800000;

// The colours of the textures (0xAARRGGBB): two gradients, which RGB565 holds as they are (the
// layers keep gradients in it), and two translucent cloud layers.
constexpr u32 DAY = 0xFF2161C6, DUSK = 0xFFC66121, CLOUDS = 0x80F0F0F0, HAZE_CLOUDS = 0x40104080;

struct Rgb {
    f32 c[3];  // red, green, blue in 0..255
};

Rgb Of(u32 argb) {
    return {{(f32)(argb >> 16 & 0xFF), (f32)(argb >> 8 & 0xFF), (f32)(argb & 0xFF)}};
}
f32 Alpha(u32 argb) {
    return (f32)(argb >> 24) / 255;
}
Rgb Lerp(const Rgb& a, const Rgb& b, f32 t) {
    return {{a.c[0] + (b.c[0] - a.c[0]) * t, a.c[1] + (b.c[1] - a.c[1]) * t, a.c[2] + (b.c[2] - a.c[2]) * t}};
}
Rgb Mix(const Rgb& a, f32 wa, const Rgb& b, f32 wb) {
    return {{a.c[0] * wa + b.c[0] * wb, a.c[1] * wa + b.c[1] * wb, a.c[2] * wa + b.c[2] * wb}};
}
// An environment's sky with clouds laid over its gradient by their alpha (0 without clouds).
Rgb Sky(u32 gradient, u32 clouds) {
    return Lerp(Of(gradient), Of(clouds), clouds ? Alpha(clouds) : 0);
}

class EnvSkyGlTest : public ::testing::Test {
protected:
    void SetUp() override {
        m_device = m_gl.Start(SIDE, SIDE);
        ASSERT_NE(m_device, nullptr);
        // The mode set at start is applied, as the program's first frame would: the cloud plane
        // waits for a device to validate its material on.
        ASSERT_TRUE(GrDeviceValidate(m_device));
    }
    void TearDown() override {
        m_built.reset();
        if (m_terrain)
            TrnDestroy(m_terrain);
        m_gl.Stop();
        EXPECT_EQ(0u, EnvNameCount());
    }

    // A 4 x 4 DDS file of one colour; its name for the environment.
    std::u16string Texture(const std::string& name, u32 argb) {
        const std::string path = m_dir.File(name + ".dds");
        u8** bits = GrImageAlloc(GR_FORMAT_ARGB8888, {4, 4}, 1, nullptr);
        std::fill((u32*)bits[0], (u32*)bits[0] + 16, argb);
        EXPECT_TRUE(GrImageWriteFile(std::u16string(path.begin(), path.end()).c_str(), bits, nullptr,
                                     GR_FORMAT_ARGB8888, {4, 4}, 1));
        GrImageFree(bits);
        return std::u16string(path.begin(), path.end());
    }
    static void SetSky(EnvValues* v, const std::u16string& gradient, const std::u16string& clouds) {
        EnvNameRelease(v->skyTextures[0]);
        v->skyTextures[0] = EnvNameIntern(gradient.c_str());
        EnvNameRelease(v->skyTextures[1]);
        v->skyTextures[1] = clouds.empty() ? nullptr : EnvNameIntern(clouds.c_str());
    }

    // The global's sky, and with `regional` a circle of radius 100 around the origin with its
    // own; the haze is pushed far away so that the device's range haze leaves the dome alone.
    void Build(u32 globalClouds, bool regional, u32 regionalClouds) {
        m_built = std::make_unique<EnvTest::Built>();
        EnvValues& g = m_built->Global();
        g.hazeNear = 1e7f, g.hazeFar = 2e7f;
        SetSky(&g, Texture("day", DAY), globalClouds ? Texture("clouds", globalClouds) : u"");
        if (regional) {
            EnvEntry* circle = m_built->Circle(0, 0, 0, 100, ENV_GROUP_SKY);
            SetSky(&circle->values, Texture("dusk", DUSK),
                   regionalClouds ? Texture("dusk-clouds", regionalClouds) : u"");
        }
        ASSERT_TRUE(m_built->Place());
    }

    // Frames at the target (x, 0) until the dome's textures are in, the last one read back: the
    // camera at the origin looking 45 degrees up (world z points down).
    std::vector<u32> Frame(f32 x, const char* name) {
        return Draw(x, name, m_built->env->sky.domeModel, GrVec3{1, 0, -1}, GrVec3{0, 0, -1}, 1.0f, 0xFF000000,
                    [](CEnvironment* env, const f32 eye[3], TArray<HGrModel>* models) { EnvDraw(env, eye, models); });
    }

    // Frames until the model's textures are in: the camera at the origin looking at `look`, the
    // models the drawer gives over the clear colour, the last frame read back.
    template <class Drawer>
    std::vector<u32> Draw(f32 x, const char* name, HGrModel waitFor, const GrVec3& look, const GrVec3& up, f32 fov,
                          u32 clear, Drawer drawer) {
        std::vector<u32> pixels(SIDE * SIDE, 0);
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        bool ready = false;
        while (!ready) {
            m_built->Update(x, 0);
            if (!waitFor)
                waitFor = m_built->env->sky.domeModel;  // made at the first update
            CGrMaterial* m = GrModelFromHandle(waitFor)->m_submodel[0].material;
            ready = GrMaterialBuildAndCheck(m) && m->m_collage->IsReady();
            ready = ready || std::chrono::steady_clock::now() >= end;
            GrTransformLoadIdentity(GR_TRANSFORM_VIEW);
            GrTransformLookAt(GR_TRANSFORM_VIEW, GrVec3{0, 0, 0}, look, up);
            GrTransformLoadIdentity(GR_TRANSFORM_PROJECTION);
            GrTransformPerspectiveFov(GR_TRANSFORM_PROJECTION, fov, 100000, 1.0f, GR_PERSPECTIVE_VERTICAL);
            TArray<HGrModel> models;
            const f32 eye[3] = {0, 0, 0};
            drawer(m_built->env, eye, &models);
            GrDeviceClear(m_device, GR_CLEAR_COLOR | GR_CLEAR_DEPTH, &clear);
            GrModelSetViews(models.Count(), models.Ptr());
            GrDeviceRenderModels(m_device, models.Count(), reinterpret_cast<const void* const*>(models.Ptr()), 0);
            const u32 size[2] = {SIDE, SIDE};
            GrDeviceReadFrame(m_device, 0, size, pixels.data());
            GrDeviceEndFrame(m_device);
            if (!ready)
                std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        EXPECT_EQ(DDI_OK, GrDeviceGetStatus(m_device));
        Keep(pixels, name);
        return pixels;
    }

    // The read-back as a PNG file in the working folder (the test's folder of the build tree).
    static void Keep(const std::vector<u32>& argb, const char* name) {
        GoldenImage::Rgb out{SIDE, SIDE, {}};
        for (u32 p : argb)
            out.pixels.insert(out.pixels.end(), {(u8)(p >> 16), (u8)(p >> 8), (u8)p});
        GoldenImage::WriteFile(std::string("EnvSkyGl-") + name + ".png", GoldenImage::EncodePng(out));
    }

    // Pixels across the frame, all on the dome well above the horizon, against the colour.
    static void ExpectSky(const std::vector<u32>& pixels, const Rgb& expected, const char* what) {
        for (u32 y : {4u, 20u, 32u, 44u})
            for (u32 x : {4u, 32u, 60u}) {
                const u32 p = pixels[y * SIDE + x];
                const Rgb got = Of(p);
                for (u32 k = 0; k < 3; ++k)
                    EXPECT_NEAR(expected.c[k], got.c[k], TOLERANCE)
                        << what << " at " << x << ", " << y << " channel " << k << " pixel " << std::hex << p;
            }
    }

    TestSupport::GlDevice m_gl;
    HGrDevice m_device = nullptr;
    TestSupport::TempDir m_dir;
    std::unique_ptr<EnvTest::Built> m_built;
    CTerrain* m_terrain = nullptr;
};

// The device's programs: the built-in files (the layer has no program materials' capability).
TEST_F(EnvSkyGlTest, ProgramsDrawOneAndTwoEnvironments) {
    Build(CLOUDS, true, HAZE_CLOUDS);
    // Outside the circle: the global alone.
    ExpectSky(Frame(500, "programs-one"), Sky(DAY, CLOUDS), "one");
    ASSERT_TRUE(m_built->env->sky.useShaders);
    // Half way in: (regional, 0.75), (global, 0.25).
    const std::vector<u32> two = Frame(50, "programs-two");
    ASSERT_EQ(2u, m_built->env->sky.pairs.Count());
    ExpectSky(two, Mix(Sky(DUSK, HAZE_CLOUDS), 0.75f, Sky(DAY, CLOUDS), 0.25f), "two");
}

// Vertex programs disabled: the texture layers of the stage tables.
TEST_F(EnvSkyGlTest, LayersDrawOneAndTwoEnvironments) {
    GrDeviceDisableCaps(m_device, VERTEX_PROGRAMS);
    Build(CLOUDS, true, 0);
    ExpectSky(Frame(500, "layers-one"), Sky(DAY, CLOUDS), "one");
    ASSERT_FALSE(m_built->env->sky.useShaders);
    // Two without clouds: the first gradient, the second blended in by the alpha 64 / 255.
    SetSky(&m_built->Global(), Texture("day", DAY), u"");
    EnvSkyInvalidate(&m_built->env->sky);
    const f32 b = (255 - std::floor(0.75f * 255)) / 255;
    ExpectSky(Frame(50, "layers-two"), Lerp(Of(DUSK), Of(DAY), b), "two");
}

// The cloud plane 1,600 up, seen straight up through a narrow view (the disc's vertex alpha
// there is within 0.3 of 255) over a blue clear colour: the clouds' colour at their alpha times
// the model's, without an alpha texture and with one made over ground 1,200 up in the fade band
// from 800 to 1,600 (alpha 1 - 400 / 800, stored as 127).
TEST_F(EnvSkyGlTest, TheCloudPlaneWithAndWithoutAlpha) {
    const u32 blue = 0xFF0000FF;
    for (bool alpha : {false, true}) {
        m_built = std::make_unique<EnvTest::Built>();
        EnvValues& g = m_built->Global();
        g.hazeNear = 1e7f, g.hazeFar = 2e7f;
        EnvNameRelease(g.cloudTexture);
        g.cloudTexture = EnvNameIntern(Texture("plane", CLOUDS).c_str());
        g.altitude = 1600, g.opacity = 1, g.fadeBand = alpha ? 0.25f : 0;
        const MapRect rect{-64 * 96, -64 * 96, 64 * 96, 64 * 96};
        if (alpha && !m_terrain) {
            m_terrain = TrnCreateDefault({rect.x0, rect.y0, rect.x1, rect.y1}, 0);
            for (u32 y = 0; y <= m_terrain->dims.y; ++y)
                for (u32 x = 0; x <= m_terrain->dims.x; ++x)
                    *GridFloat(m_terrain->mapMgr.heights, x, y) = -1200;
        }
        ASSERT_TRUE(EnvSetup(m_built->env, rect, alpha ? m_terrain : nullptr, nullptr));
        m_built->Update(0, 0);
        const CEnvCloudLayer& cloud = m_built->env->cloud;
        // Updates until the plane's texture is in: the plane's model comes with it. The loader's
        // thread may wait long for a core on a loaded machine: a minute at the most.
        for (int i = 0; i < 6000 && !cloud.models[0]; ++i) {
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
            m_built->Update(0, 0);
        }
        ASSERT_TRUE(cloud.models[0]);
        EXPECT_EQ(alpha ? 1u : 0u, cloud.hasAlpha[0]);
        const std::vector<u32> pixels =
            Draw(0, alpha ? "clouds-alpha" : "clouds", cloud.models[0], GrVec3{0, 0, -1}, GrVec3{1, 0, 0}, 0.2f, blue,
                 [](CEnvironment* env, const f32 eye[3], TArray<HGrModel>* models) { EnvCloudDraw(env, eye, models); });
        const f32 a = Alpha(CLOUDS) * (alpha ? 127.0f / 255 : 1.0f);
        ExpectSky(pixels, Lerp(Of(blue), Of(CLOUDS), a), alpha ? "with alpha" : "without alpha");
        m_built.reset();
    }
}

}  // namespace EnvSkyGlTests
