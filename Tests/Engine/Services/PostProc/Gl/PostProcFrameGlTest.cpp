// Whole post-processed frames through the graphics device on the Direct3D 9 back end over Mesa
// (an offscreen window of 1,024 x 768): a generated scene drawn once without passes, then with
// bloom and grading, read back and compared with the CPU chain over the first picture (the
// scene, its downsample to a quarter, two pairs of blurs and the combine, each stored as the
// 8-bit targets store it) within 3/255 per channel. The last frame read back is kept as PostProcFrame.ppm in
// THV_SCREENSHOT_DIR (the working folder without it).
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "Base/Rtl/Handle.h"
#include "Engine/Gr/GrBuild.h"
#include "Engine/Gr/GrDevice.h"
#include "Engine/Gr/GrMaterial.h"
#include "Engine/Gr/GrModel.h"
#include "Engine/Gr/GrStage.h"
#include "Engine/Gr/GrTexture.h"
#include "Engine/Gr/GrTrans.h"
#include "Engine/Services/PostProc/PostProc.h"
#include "Engine/Services/PostProc/PostProcMaterials.h"
#include "Tests/Engine/Services/PostProc/Gl/PostProcCpu.h"
#include "Tests/Support/GlDevice.h"

namespace PostProcFrameGlTests {

namespace {

using namespace PostProcCpu;

constexpr u32 WIDTH = 1024, HEIGHT = 768;
constexpr u32 QUARTER_W = WIDTH / 4, QUARTER_H = HEIGHT / 4;
constexpr u32 GRADIENT_W = 64, GRADIENT_H = 64;

// The pictures the device reads back, in A8R8G8B8 words, as colours.
Image FromWords(const std::vector<u32>& words, u32 w, u32 h) {
    Image im{w, h, std::vector<Px>(words.size())};
    for (size_t i = 0; i < words.size(); ++i) {
        const u32 p = words[i];
        im.px[i] = {
            {(float)(p >> 16 & 0xFF) / 255, (float)(p >> 8 & 0xFF) / 255, (float)(p & 0xFF) / 255, 1}};
    }
    return im;
}

void SavePpm(const std::string& path, const Image& im) {
    FILE* f = std::fopen(path.c_str(), "wb");
    ASSERT_NE(f, nullptr) << path;
    std::fprintf(f, "P6\n%u %u\n255\n", im.w, im.h);
    for (const Px& p : im.px) {
        const u8 rgb[3] = {(u8)std::lround(p.c[0] * 255), (u8)std::lround(p.c[1] * 255),
                           (u8)std::lround(p.c[2] * 255)};
        std::fwrite(rgb, 1, 3, f);
    }
    std::fclose(f);
}

std::string ArtifactPath(const char* name) {
    const char* dir = std::getenv("THV_SCREENSHOT_DIR");
    return std::string(dir && *dir ? dir : ".") + "/" + name;
}

class PostProcFrameGl : public testing::Test {
protected:
    void SetUp() override {
        m_device = m_gl.Start(WIDTH, HEIGHT);
        ASSERT_NE(m_device, nullptr);
        GrDeviceSetMetric(m_device, GR_MODE_WINDOWED, GR_METRIC_VSYNC, 0);
        ASSERT_TRUE(GrDeviceValidate(m_device));
        MakeScene();
    }
    void TearDown() override {
        PostProcShutdown();
        for (HGrModel m : m_models)
            HandleClose(m);
        m_scene = {};
        m_gl.Stop();
        m_device = nullptr;
    }

    // A quad over part of the screen (unit-square coordinates, y up) in the material.
    void AddQuad(const float rect[4], HGrMaterial material) {
        ASSERT_NE(material, nullptr);
        HGrModel m = GrBuildQuad(rect, 0, 1, material);
        HandleClose(material);
        ASSERT_NE(m, nullptr);
        GrTransformLoadIdentity(GR_TRANSFORM_WORLD);
        GrTransformLoadIdentity(GR_TRANSFORM_VIEW);
        GrTransformLoadIdentity(GR_TRANSFORM_PROJECTION);
        GrTransformOrtho(GR_TRANSFORM_PROJECTION, GrRectF{0, 0, 1, 1}, 1);
        GrModelSetViews(1, &m);
        GrModelSetTransform(m, 0);
        m_models.push_back(m);
        m_scene.Add(m);
    }

    // The generated scene: a smooth gradient over the whole screen, blocks of saturated and
    // bright colours with sharp edges, and thin white lines.
    void MakeScene() {
        std::vector<u8> texels(GRADIENT_W * GRADIENT_H * 4);
        for (u32 y = 0; y < GRADIENT_H; ++y)
            for (u32 x = 0; x < GRADIENT_W; ++x) {
                u8* t = &texels[(y * GRADIENT_W + x) * 4];
                t[0] = (u8)(40 + 120 * y / GRADIENT_H);  // blue
                t[1] =
                    (u8)(60 + 60 * std::sin((float)x * 0.2f) + 50 * (float)y / (float)GRADIENT_H);  // green
                t[2] = (u8)(30 + 180 * x / GRADIENT_W);                                             // red
                t[3] = 0xFF;
            }
        const u8* levels[1] = {texels.data()};
        HGrTexture gradient = GrTextureCreate(levels, GR_FORMAT_ARGB8888, {GRADIENT_W, GRADIENT_H}, 1, 0);
        ASSERT_NE(gradient, nullptr);
        const u32 op = GR_TEXOP_LOAD;
        static const float WHOLE[4] = {0, 0, 1, 1};
        AddQuad(WHOLE, GrMaterialCreate(1, &gradient, &op, nullptr, nullptr, nullptr, 0, 0));
        HandleClose(gradient);
        static const struct {
            float rect[4];
            u32 color;
        } BLOCKS[] = {
            {{0.10f, 0.10f, 0.30f, 0.35f}, 0xFFFFFFFF}, {{0.40f, 0.15f, 0.55f, 0.30f}, 0xFFFF2010},
            {{0.65f, 0.60f, 0.90f, 0.85f}, 0xFFF0F080}, {{0.20f, 0.60f, 0.35f, 0.90f}, 0xFF000000},
            {{0.70f, 0.05f, 0.72f, 0.50f}, 0xFFFFFFFF}, {{0.05f, 0.45f, 0.60f, 0.4513f}, 0xFFFFFFFF},
            {{0.45f, 0.45f, 0.55f, 0.55f}, 0xFF10E0FF},
        };
        for (const auto& b : BLOCKS)
            AddQuad(b.rect, GrMaterialCreateSolidColor(b.color));
    }

    // One frame: update, render, the back buffer read back, end of frame.
    Image Frame(u32 clearAll = 1) {
        PostProcUpdate(1.0f / 60);
        const u32 clear = 0xFF000000;
        PostProcRender(&m_scene, nullptr, clearAll, &clear);
        std::vector<u32> words(WIDTH * HEIGHT, 0);
        const u32 size[2] = {WIDTH, HEIGHT};
        GrDeviceReadFrame(m_device, 0, size, words.data());
        GrDeviceEndFrame(m_device);
        EXPECT_EQ(GrDeviceGetStatus(m_device), DDI_OK);
        return FromWords(words, WIDTH, HEIGHT);
    }

    TestSupport::GlDevice m_gl;
    HGrDevice m_device = nullptr;
    std::vector<HGrModel> m_models;
    PostProcModelArray m_scene;
};

// The chain over a scene as the passes run it: the downsample of the scene to a quarter, a
// horizontal and a vertical blur twice with BlurParams (1/256, 1/192, 0, 1), and the combine
// reading the ScreenDimsInv the downsample set (the scene's). Every pass lands in an 8-bit target
// and samples as the texture unit does: in float the five quarter-size passes drift 0.16/255
// below the device on average, which the bloom's factor of up to 2 carries past 3/255 at a few
// pixels.
Image Chain(const Image& scene, u32 material, const Grade& grade, Filter filter = Filter::UNIT8) {
    const Vec4 dimsInv = {1.0f / WIDTH, 1.0f / HEIGHT, 0, 0};
    const Vec4 blur = {1.0f / QUARTER_W, 1.0f / QUARTER_H, 0, 1};
    Image quarter = Quantised(Downsample(scene, QUARTER_W, QUARTER_H, dimsInv, filter));
    for (u32 pair = 0; pair < 2; ++pair) {
        quarter = Quantised(Blur(quarter, blur, false, filter));
        quarter = Quantised(Blur(quarter, blur, true, filter));
    }
    return Quantised(Combine(material, scene, quarter, grade, dimsInv, WIDTH, HEIGHT, filter));
}

float Scaled(float v) {
    return v * 0.98f + 0.008f;
}

TEST_F(PostProcFrameGl, BloomAndGradingMatchTheCpuChain) {
    // The layer's default adapter qualifies: render targets with a depth match, textures of any
    // dims, and 32 MiB of video memory or more.
    EXPECT_EQ(GrDeviceGetMetric(m_device, GR_METRIC_CAPS) & 0x84200, 0x84000u);
    EXPECT_GE(GrDeviceGetMetric(m_device, GR_METRIC_VIDEO_MEMORY), 32u << 20);
    PostProcInit();
    ASSERT_NE(PostProcGetTarget(POSTPROC_TARGET_SCENE), nullptr);
    // Without passes the scene is drawn straight into the back buffer: the chain's input.
    const Image scene = Frame();
    {
        // The scene holds what was generated (the projection's y runs up the screen): the white
        // and the black block.
        const Px& white = scene.At(WIDTH / 5, HEIGHT * 4 / 5);
        const Px& black = scene.At(WIDTH * 27 / 100, HEIGHT / 4);
        EXPECT_GT(white.c[0] + white.c[1] + white.c[2], 2.9f);
        EXPECT_LT(black.c[0] + black.c[1] + black.c[2], 0.01f);
    }

    struct Case {
        const char* what;
        float bloom;
        u32 addSmooth;
        float tint, saturation;
        u32 color;  // ARGB
        u32 material;
    };
    const Case cases[] = {
        {"bloom and a tint", 0.4f, 0, 0.5f, 0.8f, 0xFFC08040, POSTPROC_MAT_BLOOM_TINT},
        {"bloom and saturation", 0.3f, 0, 0, 0.5f, 0xFFFFFFFF, POSTPROC_MAT_BLOOM_GRADE},
        {"bloom alone", 0.6f, 0, 0, 1, 0xFFFFFFFF, POSTPROC_MAT_BLOOM},
        {"screen-blended bloom", 0.6f, 1, 0, 1, 0xFFFFFFFF, POSTPROC_MAT_BLOOM_SCREEN},
    };
    Image last;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        PostProcSetBloom(c.bloom, c.addSmooth);
        PostProcSetEnvTint(c.tint, &c.color, c.saturation);
        last = Frame();
        const float r = (float)(c.color >> 16 & 0xFF) / 255, g = (float)(c.color >> 8 & 0xFF) / 255,
                    b = (float)(c.color & 0xFF) / 255;
        const Grade grade = {
            Scaled(c.bloom), Scaled(c.saturation), {r, g, b, c.tint}, {1 - r, 1 - g, 1 - b, c.tint}};
        const Image want = Chain(scene, c.material, grade);
        EXPECT_TRUE(Matches(last, want, 3));
        // The passes changed the picture.
        EXPECT_FALSE(Matches(last, scene, 8));
        if (c.material == POSTPROC_MAT_BLOOM_TINT)
            SavePpm(ArtifactPath("PostProcFrame.ppm"), last);
    }
}

// With motion blur in force the scene is drawn into the back buffer and copied into the scene
// target (command 3). The first such frame finds the target as set-up left it and blurs nothing;
// the next draws last frame's scene over the new one, scaled about the centre by 2 - zoom and
// weighted by the amount, reading the ScreenDimsInv the last downsample set.
TEST_F(PostProcFrameGl, TheCopiedSceneAndMotionBlurMatchTheCpuChain) {
    PostProcInit();
    ASSERT_NE(PostProcGetTarget(POSTPROC_TARGET_SCENE), nullptr);
    const Image scene = Frame();
    const float bloom = 0.4f, tint = 0.5f, saturation = 0.8f, amount = 0.5f, zoom = 1.2f;
    const u32 color = 0xFFC08040;
    PostProcSetBloom(bloom, 0);
    PostProcSetEnvTint(tint, &color, saturation);
    // Faded in at once: the scripted motion holds its values from the first frame.
    PostProcEffectFadeIn(0.001f);
    PostProcSetMotionBlur(amount, zoom);
    const float r = (float)(color >> 16 & 0xFF) / 255, g = (float)(color >> 8 & 0xFF) / 255,
                b = (float)(color & 0xFF) / 255;
    const Grade grade = {Scaled(bloom), Scaled(saturation), {r, g, b, tint}, {1 - r, 1 - g, 1 - b, tint}};

    const Image copied = Frame();
    PostProcOutputs out;
    PostProcGetOutputs(&out);
    ASSERT_EQ(out.passes, POSTPROC_PASS_BLOOM | POSTPROC_PASS_GRADE | POSTPROC_PASS_MOTION_BLUR);
    ASSERT_NEAR(out.motionAmount, amount, 1e-3f);
    ASSERT_NEAR(out.motionZoom, zoom, 1e-3f);
    EXPECT_TRUE(Matches(copied, Chain(scene, POSTPROC_MAT_BLOOM_TINT, grade), 3));

    const Image blurred = Frame();
    const Vec4 dimsInv = {1.0f / WIDTH, 1.0f / HEIGHT, 0, 0};
    const float offset = (zoom - 1) / 2, scale = 2 - zoom;
    const Image over = Quantised(Draw(WIDTH, HEIGHT, [&](float x, float y) {
        const Px last = Sample(scene, scale * (x + 0.5f * dimsInv[0]) + offset,
                               scale * (y + 0.5f * dimsInv[1]) + offset, Filter::UNIT8);
        Px p = scene.At((u32)std::lround(x * WIDTH), (u32)std::lround(y * HEIGHT));
        for (u32 k = 0; k < 3; ++k)
            p.c[k] = p.c[k] * (1 - amount) + last.c[k] * amount;
        return p;
    }));
    EXPECT_TRUE(Matches(blurred, Chain(over, POSTPROC_MAT_BLOOM_TINT, grade), 3));
    EXPECT_FALSE(Matches(blurred, copied, 8)) << "the motion blur changed the picture";
    SavePpm(ArtifactPath("PostProcFrameMotionBlur.ppm"), blurred);
}

}  // namespace

}  // namespace PostProcFrameGlTests
