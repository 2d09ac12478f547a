// The water drawn by the Direct3D 9 layer over Mesa, read back. The layer has no program
// materials' capability, so techniques 3 and 4 draw through the built-in material files; every
// technique the water values want validates on the layer and draws the disc seen from above.
// A red quad above the water is rendered into the reflection target by the camera mirrored as
// the map mirrors it; techniques 1 to 3 then show it where the quad's mirror image projects,
// within a texel, in the colours a CPU evaluation gives: of the stage and frame blend tables for
// techniques 1 and 2, of the surface program for 3. Technique 0 lays its pattern over the frame
// as its one layer's stages and blend give it. Technique 4's highlight, over an empty
// reflection, is evaluated from the specular texture's formula sampled as the texture unit does,
// centred where the sun's reflection projects. The read-backs are kept as PNG files in the
// test's folder of the build tree.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <string>
#include <thread>
#include <vector>

#include "Base/Rtl/Handle.h"
#include "Engine/Gr/GrFvf.h"
#include "Engine/Gr/GrGeoset.h"
#include "Engine/Gr/GrMaterialInt.h"
#include "Engine/Gr/GrModelInt.h"
#include "Engine/Gr/GrRender.h"
#include "Engine/Gr/GrTrans.h"
#include "Engine/Gr/Img/ImgAtex.h"
#include "Engine/Gr/Img/ImgFmt.h"
#include "Engine/Map/MapModules.h"
#include "Engine/Map/MapWater.h"
#include "Tests/Support/GlDevice.h"
#include "Tests/Support/GoldenImage.h"
#include "Tests/Support/TestArchive.h"
#include "Tools/ContentBuilder/CbTextures.h"

namespace MapWaterGlTests {

constexpr u32 SIDE = 64;
constexpr u32 TOLERANCE = 3;
constexpr f32 FOV = 1.0f;
const GrVec3 EYE{0, 0, -100}, TARGET{200, 0, 0}, UP{0, 0, -1};
// The red quad, 50 units above the water (z grows downward), both faces drawn.
constexpr f32 QUAD_Z = -50, QUAD_X0 = 150, QUAD_X1 = 260, QUAD_Y0 = -40, QUAD_Y1 = 30;
constexpr u8 PATTERN_ALPHA = 64;
constexpr u32 CLEAR = 0xFF404040;
constexpr f32 RADIUS = 5000;
constexpr f32 SPECULAR_SIZE = 0.5f;  // k = 1: four specular texels a pixel, its level 2 sampled
constexpr u8 SUN_COLOR[3] = {40, 160, 240};  // b, g, r

// Water values: level 0 and no swell (the water lies at z 0), no bump, a fresnel term so large
// that it saturates at every angle (the lookup's alpha is at least 1/255), the specular size
// of technique 4's highlight.
MapWaterParams Params(f32 specular) {
    MapWaterParams p{};
    p.level = 0;
    p.radius = RADIUS;
    const f32 surface[9] = {0, 1, 0, 1, 1, 1, 1000, specular, SPECULAR_SIZE};
    std::copy(surface, surface + 9, p.surface);
    const u8 absorption[4] = {10, 20, 30, 128}, pattern[4] = {0, 0, 0, PATTERN_ALPHA};  // b, g, r, a
    std::copy(absorption, absorption + 4, p.absorptionColor);
    std::copy(pattern, pattern + 4, p.patternColor);
    return p;
}

struct Pixel {
    f32 x, y;  // pixel coordinates, y down
};

class MapWaterGlTest : public ::testing::Test {
protected:
    void SetUp() override {
        m_device = m_gl.Start(SIDE, SIDE);
        ASSERT_NE(m_device, nullptr);
        ASSERT_TRUE(GrDeviceValidate(m_device));
        water = MapWaterLoad(0, nullptr, nullptr);  // quality 1: a target of the screen's size
        MakeQuad();
    }
    void TearDown() override {
        MapWaterDestroy(water);
        if (m_quad)
            HandleClose(m_quad);
        m_gl.Stop();
    }

    void MakeQuad() {
        const f32 v[4][3] = {
            {QUAD_X0, QUAD_Y0, QUAD_Z}, {QUAD_X1, QUAD_Y0, QUAD_Z}, {QUAD_X1, QUAD_Y1, QUAD_Z}, {QUAD_X0, QUAD_Y1, QUAD_Z}};
        const u16 indices[12] = {0, 1, 2, 0, 2, 3, 0, 2, 1, 0, 3, 2};
        HGrGeoset geoset = GrGeosetCreate(4, GR_FVF_POSITION, v, 12, indices, 0);
        HGrMaterial red = GrMaterialCreateSolidColor(0xFFFF0000);
        const void* geometry = geoset;
        m_quad = GrModelCreate(1, &geometry, &red, nullptr, nullptr);
        HandleClose(geoset);
        HandleClose(red);
        GrTransformLoadIdentity(GR_TRANSFORM_WORLD);
        GrModelSetTransform(m_quad, 0);
    }

    // The main camera, or as the map mirrors it in the water's plane z = 0: eye and target
    // mirrored, the same up.
    static void Camera(bool mirrored) {
        GrTransformLoadIdentity(GR_TRANSFORM_VIEW);
        if (mirrored)
            GrTransformLookAt(GR_TRANSFORM_VIEW, GrVec3{EYE.x, EYE.y, -EYE.z}, GrVec3{TARGET.x, TARGET.y, -TARGET.z},
                              UP);
        else
            GrTransformLookAt(GR_TRANSFORM_VIEW, EYE, TARGET, UP);
        GrTransformLoadIdentity(GR_TRANSFORM_PROJECTION);
        GrTransformPerspectiveFov(GR_TRANSFORM_PROJECTION, FOV, 100000, 1.0f, GR_PERSPECTIVE_VERTICAL);
    }

    // Where the main camera shows a world point, in pixels.
    static Pixel Project(const GrVec3& world) {
        Camera(false);
        GrVec3 v = world;
        GrTransformPoints(GR_TRANSFORM_VIEW, false, 1, &v);
        f32 p[1][4] = {{v.x, v.y, v.z, 1}};
        GrTransformProjectPoints(1, p);
        return {(p[0][0] / p[0][3] + 1) / 2 * SIDE, (1 - p[0][1] / p[0][3]) / 2 * SIDE};
    }

    // Frames of the water with the reflection pass until its material and textures are in;
    // the last one read back.
    std::vector<u32> Frame(const MapWaterParams& params, const char* name, bool quad = true) {
        std::vector<u32> pixels(SIDE * SIDE, 0);
        const f32 target[3] = {TARGET.x, TARGET.y, TARGET.z};
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        for (u32 frames = 0;; ++frames) {
            Camera(false);
            const u32 reflect = MapWaterUpdate(water, 0, target, m_sun, SUN_COLOR, params);
            EXPECT_EQ(MapWaterUsesReflection(water->technique) ? 1u : 0u, reflect);
            Camera(true);
            GrModelSetViews(1, &m_quad);
            MapWaterRenderReflection(water, quad ? 1 : 0, &m_quad);
            Camera(false);
            TArray<HGrModel> models;
            MapWaterDraw(water, &models);
            const u32 clear = CLEAR;
            GrDeviceClear(m_device, GR_CLEAR_COLOR | GR_CLEAR_DEPTH, &clear);
            GrModelSetViews(models.Count(), models.Ptr());
            GrDeviceRenderModels(m_device, models.Count(), reinterpret_cast<const void* const*>(models.Ptr()), 0);
            const u32 size[2] = {SIDE, SIDE};
            GrDeviceReadFrame(m_device, 0, size, pixels.data());
            GrDeviceEndFrame(m_device);
            CGrMaterial* m = GrModelFromHandle(water->model)->m_submodel[0].material;
            const bool ready = GrMaterialBuildAndCheck(m) && m->m_collage->IsReady();
            if ((ready && frames >= 2) || std::chrono::steady_clock::now() >= end)
                break;
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        EXPECT_EQ(DDI_OK, GrDeviceGetStatus(m_device));
        Keep(pixels, name);
        return pixels;
    }

    static void Keep(const std::vector<u32>& argb, const char* name) {
        GoldenImage::Rgb out{SIDE, SIDE, {}};
        for (u32 p : argb)
            out.pixels.insert(out.pixels.end(), {(u8)(p >> 16), (u8)(p >> 8), (u8)p});
        GoldenImage::WriteFile(std::string("MapWaterGl-") + name + ".png", GoldenImage::EncodePng(out));
    }

    // Made and given back outside the device's property context, as the default archive must be.
    TestSupport::TestArchive m_archive;
    TestSupport::GlDevice m_gl;
    HGrDevice m_device = nullptr;
    HGrModel m_quad = nullptr;
    CMapWater* water = nullptr;
    f32 m_sun[3] = {-0.8f, 0, 0.6f};
};

// Signed distance in pixels from a pixel centre to the convex polygon (negative inside).
f32 Distance(const std::vector<Pixel>& polygon, f32 x, f32 y) {
    f32 area = 0;
    for (size_t i = 0; i < polygon.size(); ++i) {
        const Pixel& a = polygon[i];
        const Pixel& b = polygon[(i + 1) % polygon.size()];
        area += a.x * b.y - b.x * a.y;
    }
    f32 inside = -1e9f;
    for (size_t i = 0; i < polygon.size(); ++i) {
        const Pixel& a = polygon[i];
        const Pixel& b = polygon[(i + 1) % polygon.size()];
        const f32 ex = b.x - a.x, ey = b.y - a.y, len = std::sqrt(ex * ex + ey * ey);
        // Outward normal for either winding.
        const f32 d = (area > 0 ? -1 : 1) * ((x - a.x) * ey - (y - a.y) * ex) / len;
        inside = std::max(inside, -d);
    }
    return inside;
}

// What a pixel of the frame shows (its centre at whole coordinates, Direct3D 9's rule): the water (its ray meets the disc well inside the rim),
// the clear colour above the rim, or neither (within a pixel's reach of the rim).
enum class Seen { WATER, SKY, RIM };
Seen Classify(u32 x, u32 y) {
    GrVec3 d;
    const f32 nx = (f32)x / SIDE * 2 - 1, ny = 1 - (f32)y / SIDE * 2;
    GrTransformUnprojectRayDirection(&d, nx, ny);
    if (d.z <= 0)
        return Seen::SKY;
    const f32 t = -EYE.z / d.z, reach = std::hypot(EYE.x + d.x * t, EYE.y + d.y * t);
    return reach < 0.95f * RADIUS ? Seen::WATER : reach > 1.05f * RADIUS ? Seen::SKY : Seen::RIM;
}

struct Rgb {
    f32 c[3];
};
Rgb Of(u32 argb) {
    return {{(f32)(argb >> 16 & 0xFF), (f32)(argb >> 8 & 0xFF), (f32)(argb & 0xFF)}};
}

void ExpectNear(const Rgb& want, u32 got, u32 x, u32 y, const char* what) {
    const Rgb g = Of(got);
    for (u32 k = 0; k < 3; ++k)
        EXPECT_NEAR(want.c[k], g.c[k], TOLERANCE) << what << " at " << x << ", " << y << " channel " << k;
}

// The specular texture's level of side w: floor(clamp((1 - sqrt(X^2 + Y^2) / 0.6)^8 x 255,
// 0, 255)) at texel (c, r), X = c / w - 0.5, Y = r / w - 0.5; sampled at (u, v) bilinearly
// with the edges clamped, in 0..1.
f32 Specular(u32 w, f32 u, f32 v) {
    const auto texel = [w](i32 c, i32 r) {
        c = std::clamp(c, 0, (i32)w - 1), r = std::clamp(r, 0, (i32)w - 1);
        const f64 X = (f64)c / w - 0.5, Y = (f64)r / w - 0.5;
        const f64 t = 1 - std::sqrt(X * X + Y * Y) / 0.6;
        return std::floor(std::clamp(std::pow(std::max(t, 0.0), 8) * 255, 0.0, 255.0)) / 255;
    };
    const f64 tu = u * w - 0.5, tv = v * w - 0.5;
    const i32 c = (i32)std::floor(tu), r = (i32)std::floor(tv);
    const f64 fu = tu - c, fv = tv - r;
    return (f32)((texel(c, r) * (1 - fu) + texel(c + 1, r) * fu) * (1 - fv) +
                 (texel(c, r + 1) * (1 - fu) + texel(c + 1, r + 1) * fu) * fv);
}

TEST_F(MapWaterGlTest, EveryTechniqueValidatesAndDrawsTheDiscFromAbove) {
    // The layer runs programs but has no program materials: 3 and 4 come from the files.
    EXPECT_EQ(0u, GrDeviceGetMetric(m_device, GR_METRIC_CAPS) & 0x200);
    const struct {
        f32 fresnel, bump, specular;
        u32 technique;
    } cases[] = {{0, 0, 0, 0}, {0, 0, 0, 1}, {0, 1, 0, 2}, {1000, 0, 0, 3}, {1000, 0, 1, 4}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.technique);
        MapWaterDestroy(water);
        water = MapWaterLoad(0, nullptr, nullptr);
        for (u32 t = c.technique + 1; t < MAP_WATER_TECHNIQUES; ++t)
            water->techniqueOk[t] = 0;  // technique 0: the others ruled out
        MapWaterParams p = Params(c.specular);
        p.surface[6] = c.fresnel, p.surface[2] = c.bump;
        const std::vector<u32> pixels = Frame(p, ("technique" + std::to_string(c.technique)).c_str(), false);
        ASSERT_EQ(c.technique, water->technique);
        EXPECT_EQ(c.technique >= 3, GrModelFromHandle(water->model)->m_submodel[0].material->m_binary);
        // The disc faces a camera above it: the water covers what the clear colour did.
        Camera(false);
        u32 water = 0, sky = 0;
        for (u32 y = 0; y < SIDE; ++y)
            for (u32 x = 0; x < SIDE; ++x) {
                const u32 got = pixels[y * SIDE + x] & 0xFFFFFF;
                const Seen seen = Classify(x, y);
                if (seen == Seen::SKY) {
                    ++sky;
                    EXPECT_EQ(CLEAR & 0xFFFFFF, got) << x << ", " << y;
                } else if (seen == Seen::WATER) {
                    ++water;
                    EXPECT_NE(CLEAR & 0xFFFFFF, got) << x << ", " << y;
                }
            }
        EXPECT_GT(water, SIDE * SIDE / 2);
        EXPECT_GT(sky, SIDE);
    }
}

TEST_F(MapWaterGlTest, TheReflectionShowsTheQuadMirroredWhereItsImageProjects) {
    // The mirrored camera shows a point where the main camera shows its reflection, upside
    // down; the target's v runs down the rows while the view's y runs up, which turns it back.
    const GrVec3 p{200, 10, -50};
    GrVec3 a = p, b{p.x, p.y, -p.z};
    Camera(true);
    GrTransformPoints(GR_TRANSFORM_VIEW, false, 1, &a);
    Camera(false);
    GrTransformPoints(GR_TRANSFORM_VIEW, false, 1, &b);
    ASSERT_NEAR(a.x, b.x, 1e-3f);
    ASSERT_NEAR(a.y, -b.y, 1e-3f);
    ASSERT_NEAR(a.z, b.z, 1e-3f);

    // The quad's mirror image, z = +50, as the main camera projects it.
    const std::vector<Pixel> image = {Project({QUAD_X0, QUAD_Y0, -QUAD_Z}), Project({QUAD_X1, QUAD_Y0, -QUAD_Z}),
                                      Project({QUAD_X1, QUAD_Y1, -QUAD_Z}), Project({QUAD_X0, QUAD_Y1, -QUAD_Z})};
    // What a technique shows over a reflection texel of red r (0..1), the target holding no
    // alpha (it reads 1), the pattern texture black and the bump frames flat.
    const MapWaterParams base = Params(0);
    const f32 pa = base.patternColor[3] / 255.0f, aa = base.absorptionColor[3] / 255.0f;
    const f32 absorption[3] = {base.absorptionColor[2] / 255.0f, base.absorptionColor[1] / 255.0f,
                               base.absorptionColor[0] / 255.0f};
    const Rgb clear = Of(CLEAR);
    const auto stages = [&](f32 r) {
        // Pass 1, the stage tables: the reflection (SELECTARG1) modulated by the absorption
        // texture, whose alpha it takes; blended by source alpha over the clear colour. Pass 2:
        // the pattern (black) modulated by the constant, the model's colour (the pattern colour),
        // whose alpha it takes, and by the flat frame (twice 0.5) or the pattern's own alpha; blended
        // by that alpha.
        Rgb out;
        for (u32 k = 0; k < 3; ++k) {
            const f32 pass1 = (k == 0 ? r : 0) * absorption[k] * 255 * aa + clear.c[k] * (1 - aa);
            out.c[k] = pass1 * (1 - pa);
        }
        return out;
    };
    const auto program = [&](f32 r) {
        // The surface program with the fresnel term 1: the reflection, the pattern laid over by
        // its alpha; the frame blend takes the reflection's alpha, 1.
        return Rgb{{r * 255 * (1 - pa), 0, 0}};
    };
    const struct {
        u32 technique;
        f32 fresnel, bump;
        bool programs;
    } cases[] = {{1, 0, 0, false}, {2, 0, 0.01f, false}, {3, 1000, 0, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.technique);
        MapWaterDestroy(water);
        water = MapWaterLoad(0, nullptr, nullptr);
        MapWaterParams p = base;
        p.surface[6] = c.fresnel, p.surface[2] = c.bump;
        const std::vector<u32> pixels = Frame(p, ("reflection" + std::to_string(c.technique)).c_str());
        ASSERT_EQ(c.technique, water->technique);
        const Rgb red = c.programs ? program(1) : stages(1), black = c.programs ? program(0) : stages(0);
        u32 inside = 0, outside = 0;
        Camera(false);
        for (u32 y = 0; y < SIDE; ++y)
            for (u32 x = 0; x < SIDE; ++x) {
                const u32 got = pixels[y * SIDE + x];
                const Seen seen = Classify(x, y);
                if (seen == Seen::SKY) {
                    ExpectNear(clear, got, x, y, "sky");
                    continue;
                }
                const f32 d = Distance(image, (f32)x, (f32)y);
                // Pixel centres lie at whole coordinates (the layer keeps Direct3D 9's rule),
                // texel centres at halves: the target is sampled half a texel off its pixel, and
                // the bilinear filter spreads the image's edge over a texel and a half.
                if (seen == Seen::RIM || std::fabs(d) < 1.5f)
                    continue;
                ++(d < 0 ? inside : outside);
                ExpectNear(d < 0 ? red : black, got, x, y, d < 0 ? "image" : "water");
            }
        EXPECT_GT(inside, 100u);
        EXPECT_GT(outside, 1000u);
    }
}

TEST_F(MapWaterGlTest, TechniqueZeroLaysItsPatternOverTheFrameByItsLayerStages) {
    // Technique 0 is one layer: the pattern texture, operation 8, flags 0xe12 (its colour
    // argument combined by operation 13, the constant's alpha, a transform). The stage builder
    // makes of it one texture stage whose operations are the argument's, 13 for both colour
    // and alpha (operation 8's reversed form, 21, needs an alpha of its own), and the blend
    // stage with operation 8. The argument masks then take the texture as colour argument 1;
    // with no second colour argument on a first stage the colour operation becomes SELECTARG1;
    // the alpha is the texture's times the constant's, the model's colour (the pattern
    // colour). Blend 8 is INVSRCALPHA over SRCALPHA, its alpha test passing at 254 or below.
    // The pattern is an opaque texture file of one colour (565-exact, as its DXT1 blocks keep
    // it); the pattern colour's own channels take no part (the colour is the texture's), and
    // the reflection's quad does not show.
    constexpr u32 PATTERN = 0xFFC68242, PATTERN_FILE = 0x00C0FFEE;
    ASSERT_TRUE(m_archive.Ok());
    m_archive.Put(PATTERN_FILE, CbWriteTextureChain(ATEX_MAGIC, GR_FORMAT_DXT1, {16, 16}, std::vector<u32>(256, PATTERN)));
    m_archive.WaitIdle();
    MapWaterSetPatternTexture(water, TestSupport::TestArchive::Path(PATTERN_FILE).c_str());
    MapWaterParams p = Params(0);
    const u8 pattern[4] = {50, 100, 200, PATTERN_ALPHA};  // b, g, r, a
    std::copy(pattern, pattern + 4, p.patternColor);
    for (u32 t = 1; t < MAP_WATER_TECHNIQUES; ++t)
        water->techniqueOk[t] = 0;
    const std::vector<u32> pixels = Frame(p, "pattern0");
    ASSERT_EQ(0u, water->technique);
    const Rgb texel = Of(PATTERN), clear = Of(CLEAR);
    const f32 alpha = (f32)(PATTERN >> 24) / 255 * (f32)p.patternColor[3] / 255;
    ASSERT_LE(alpha * 255, 254.0f);
    Rgb want;
    for (u32 k = 0; k < 3; ++k)
        want.c[k] = texel.c[k] * (1 - alpha) + clear.c[k] * alpha;
    Camera(false);
    u32 seen = 0;
    for (u32 y = 0; y < SIDE; ++y)
        for (u32 x = 0; x < SIDE; ++x) {
            const Seen s = Classify(x, y);
            if (s == Seen::RIM)
                continue;
            seen += s == Seen::WATER;
            ExpectNear(s == Seen::WATER ? want : clear, pixels[y * SIDE + x], x, y, s == Seen::WATER ? "water" : "sky");
        }
    EXPECT_GT(seen, SIDE * SIDE / 2);
}

TEST_F(MapWaterGlTest, TheHighlightIsCentredOnTheSunsReflection) {
    const std::vector<u32> pixels = Frame(Params(1), "highlight", false);
    ASSERT_EQ(4u, water->technique);
    // The sun's reflection: the target less the sun's direction times the disc's radius, its z
    // mirrored in the water.
    const GrVec3 sun{TARGET.x - m_sun[0] * RADIUS, TARGET.y - m_sun[1] * RADIUS, m_sun[2] * RADIUS};
    const Pixel at = Project(sun);
    const f32 sx = at.x / SIDE * 2 - 1, sy = 1 - at.y / SIDE * 2;
    ASSERT_TRUE(std::fabs(sx) < 0.5f && std::fabs(sy) < 0.8f) << sx << ", " << sy;
    // k = 1 / (2 x size); the texture's coordinates (0.5, 0.5) at the sun's, k / 2 a unit of
    // the view's; four texels a pixel sample its 64-texel level. Over the empty reflection the
    // surface pass leaves black, so the highlight pass gives spec^2 x the sun's colour x
    // waterSpecular / 255.
    const f32 k = 1 / (2 * SPECULAR_SIZE);
    const Rgb sunColor = {{(f32)SUN_COLOR[2] / 255, (f32)SUN_COLOR[1] / 255, (f32)SUN_COLOR[0] / 255}};
    Camera(false);
    u32 lit = 0;
    for (u32 y = 0; y < SIDE; ++y)
        for (u32 x = 0; x < SIDE; ++x) {
            if (Classify(x, y) != Seen::WATER)
                continue;
            const f32 nx = (f32)x / SIDE * 2 - 1, ny = 1 - (f32)y / SIDE * 2;
            const f32 spec = Specular(64, 0.5f + k / 2 * (nx - sx), 0.5f + k / 2 * (ny - sy));
            const Rgb want{{spec * spec * sunColor.c[0] * 255, spec * spec * sunColor.c[1] * 255,
                            spec * spec * sunColor.c[2] * 255}};
            lit += want.c[0] > 20;
            ExpectNear(want, pixels[y * SIDE + x], x, y, "highlight");
        }
    EXPECT_GT(lit, 20u);
}

}  // namespace MapWaterGlTests
