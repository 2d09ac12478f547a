// The 3-D model control drawn by the real back end in an offscreen window: the frame's lower
// layers, the model in its client viewport over them, the upper layers over the model, read
// back from the frame. With THV_SCREENSHOT set, the frame is also saved there as a PPM.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "Base/Rtl/Handle.h"
#include "Engine/Controls/Ctl3dModel.h"
#include "Engine/Frame/FrDraw.h"
#include "Engine/Frame/FrPass.h"
#include "Engine/Frame/FrameInt.h"
#include "Engine/Gr/Dx9/Dx9Ddi.h"
#include "Engine/Gr/GrBuild.h"
#include "Engine/Gr/GrDevice.h"
#include "Engine/Gr/GrMaterial.h"
#include "Engine/Gr/GrTexture.h"
#include "Engine/Gr/GrTrans.h"
#include "Tests/Engine/Frame/FrameTestEnv.h"
#include "Tests/Support/GlDevice.h"

namespace {

constexpr u32 WIDTH = 512, HEIGHT = 384;  // the window: half the interface's 1024 x 768
// The material flag that makes a draw lit: the lights are chosen and the vertices carry normals.
// Whether a face shows the light is its stages' choice: a solid colour's one stage loads its texture.
constexpr u32 MATERIAL_LIT = 0x1000000;

std::vector<HGrModel>& Shown() {
    static std::vector<HGrModel> shown;
    return shown;
}

struct FakeModel final : CHandleObject {};

HModel Create(const char16_t*, const float*, u32) {
    return HandleCreateAs<HModel>(new FakeModel, "HModel", 0);
}

void Update(HModel, float, TArray<HGrModel>* models) {
    for (HGrModel m : Shown())
        models->Add(m);
}

void Play(HModel, u32, u32) {}

// Above the control: a border of 20 on every side, a blue quad over the whole frame on layer 0
// and a white bar across its middle on layer 6.
i32 Layered(const FrameMsgHeader& hdr, uintptr_t wparam, uintptr_t lparam) {
    if (hdr.msgId == FRAME_MSG_CLIENT_BORDER) {
        float* border = reinterpret_cast<float*>(lparam);
        border[0] = border[1] = border[2] = border[3] = 20;
        return 0;
    }
    if (hdr.msgId == FRAME_MSG_PAINTED) {
        const auto* paint = reinterpret_cast<const FramePaintedMsg*>(wparam);
        if (paint->layerMask & 0x01) {
            HGrMaterial blue = GrMaterialCreateSolidColor(0xFF2040C0u);
            FrameAddMaterial(hdr.frameId, paint->rect, blue, {0, 0}, {1, 1}, 0, nullptr);
            HandleClose(blue);
        }
        if (paint->layerMask & 0x40) {
            HGrMaterial white = GrMaterialCreateSolidColor(0xFFFFFFFFu);
            const float middle = (paint->rect.y0 + paint->rect.y1) / 2;
            FrameAddMaterial(hdr.frameId, {paint->rect.x0, middle - 4, paint->rect.x1, middle + 4}, white, {0, 0},
                             {1, 1}, 6, nullptr);
            HandleClose(white);
        }
    }
    return FrameDefProc(hdr, wparam, lparam);
}

class Ctl3dModelGlTest : public FrameTest::FrameFixture {
protected:
    void SetUp() override {
        GrTransformLoadIdentity(GR_TRANSFORM_PROJECTION);
        device = gl.Start(WIDTH, HEIGHT);
        ASSERT_NE(device, nullptr);
        FramePassSetDevice(device);
        FrameFixture::SetUp();
        const Ctl3dModelProcs procs{Create, Update, Play};
        Ctl3dModelSetProcs(&procs);
    }
    void TearDown() override {
        FrameFixture::TearDown();
        FrameShutdown();
        FrameFlushArtCache();
        Ctl3dModelSetProcs(nullptr);
        gl.Stop();
        device = nullptr;
        EXPECT_EQ(Dx9DdiContextSlots(), 0u);
    }
    // One frame: the window cleared to grey, the interface drawn, the frame read back.
    std::vector<u32> Frame() {
        const u32 grey = 0xFF404040;
        GrDeviceClear(device, GR_CLEAR_COLOR | GR_CLEAR_DEPTH, &grey);
        FrameLayoutPass();
        FrameContentUpdate(0.016f);
        FrameCacheDraw(0.016f);
        std::vector<u32> pixels(WIDTH * HEIGHT, 0);
        const u32 size[2] = {WIDTH, HEIGHT};
        GrDeviceReadFrame(device, 0, size, pixels.data());
        GrDeviceEndFrame(device);
        EXPECT_EQ(GrDeviceGetStatus(device), DDI_OK);
        return pixels;
    }
    // The pixel at a point of the interface (1024 x 768 units, y down), as 0xRRGGBB.
    static u32 At(const std::vector<u32>& pixels, float x, float y) {
        const u32 px = (u32)(x * WIDTH / 1024), py = (u32)(y * HEIGHT / 768);
        return pixels[py * WIDTH + px] & 0xFFFFFF;
    }
    static void Save(const std::vector<u32>& pixels) {
        const char* path = std::getenv("THV_SCREENSHOT");
        if (!path || !*path)
            return;
        FILE* f = std::fopen(path, "wb");
        ASSERT_NE(f, nullptr) << path;
        std::fprintf(f, "P6\n%u %u\n255\n", WIDTH, HEIGHT);
        for (u32 p : pixels) {
            const u8 rgb[3] = {(u8)(p >> 16), (u8)(p >> 8), (u8)p};
            std::fwrite(rgb, 1, 3, f);
        }
        std::fclose(f);
    }
    // A cube of corners (-1, -1, -1) and (1, 1, 1) in the material (closed here), shown by the
    // model service.
    static HGrModel ShowCube(HGrMaterial material) {
        const float lo[3] = {-1, -1, -1}, hi[3] = {1, 1, 1};
        const void* geometry[1] = {GrBuildBoxGeoset(lo, hi)};
        HGrModel cube = GrModules().modelCreate(1, geometry, &material, nullptr, nullptr, nullptr, nullptr);
        HandleClose(geometry[0]);
        HandleClose(material);
        if (cube)
            Shown().assign(1, cube);
        return cube;
    }
    // The control over 312..712 across and 184..584 down (with the class on top, if any), its
    // model seen from above one corner under a light along (0.3, 0.6, 1.0) of the main colour,
    // the second colour lighting every face.
    FrameId ShowControl(FrameProc top, const u8 main[3], const u8 second[3]) {
        FrameId f =
            FrameCreate(root, FRAME_STYLE_MODEL_RENDER | FRAME_STYLE_PARENT_LAYOUT, 0, Ctl3dModelProc, 0, nullptr);
        if (top)
            FrameAddClass(f, top, 0);
        FrameSetRect(f, {312, 184}, {400, 400});
        Ctl3dModelSetModel(f, u"cube.mdl");
        Ctl3dModelSetLight(f, GrVec3{0.3f, 0.6f, 1.0f}, main, 1.0f, second, 1.0f);
        Ctl3dModelSetEye(f, GrVec3{4, -6, -4});
        return f;
    }
    TestSupport::GlDevice gl;
    HGrDevice device = nullptr;
};

// Colours as drawn: each channel within 2 of the one asked for (the driver rounds).
::testing::AssertionResult Near(u32 got, u32 want) {
    for (u32 shift : {0u, 8u, 16u}) {
        const int a = (int)(got >> shift & 0xFF), b = (int)(want >> shift & 0xFF);
        if (a - b > 2 || b - a > 2)
            return ::testing::AssertionFailure() << std::hex << got << " is not " << want;
    }
    return ::testing::AssertionSuccess();
}

TEST_F(Ctl3dModelGlTest, AModelUnderMesa) {
    // An orange cube seen from above one corner, under a white light; its solid colour is unlit,
    // so every face shows the colour as it stands.
    HGrModel cube = ShowCube(GrMaterialCreateSolidColorEx(0xFFE08020u, MATERIAL_LIT, 0));
    ASSERT_NE(cube, nullptr);

    // The control's client area lies 20 inside it.
    const u8 white[3] = {255, 255, 255}, dim[3] = {64, 64, 64};
    FrameId f = ShowControl(Layered, white, dim);
    Frame();
    const std::vector<u32> pixels = Frame();
    Save(pixels);

    EXPECT_TRUE(Near(At(pixels, 100, 100), 0x404040)) << "outside the control: the window's clear";
    EXPECT_TRUE(Near(At(pixels, 320, 190), 0x2040C0)) << "the border: layer 0";
    // The control clears depth only: layer 0 stays where the model does not cover it.
    EXPECT_TRUE(Near(At(pixels, 340, 210), 0x2040C0)) << "a corner of the client area";
    EXPECT_TRUE(Near(At(pixels, 512, 384), 0xFFFFFF)) << "the bar of layer 6 over the model";
    for (float y : {340.0f, 430.0f})
        EXPECT_TRUE(Near(At(pixels, 512, y), 0xE08020)) << "the cube above and below the bar, at " << y;
    FrameDestroy(f);
    Shown().clear();
    HandleClose(cube);
}

// A white texture modulated by the lit vertex colour: each face takes the ambient colour plus the
// light's colour times N.L clamped at 0, with L the light's direction normalised.
TEST_F(Ctl3dModelGlTest, ALitMaterialShadesEachFaceByTheLight) {
    HGrTexture white = GrTextureCreateSolidColor(0xFFFFFFFFu);
    // One stage: the texture times the diffuse colour, the texture's alpha; it needs the lit colour.
    const u32 blend = 0, count = 1, mask = 0x401 | 0x2, modulate = 13, select = 0, diffuse = 0x20;
    HGrModel cube = ShowCube(GrMaterialCreateStages(1, &blend, &count, 1, &mask, &white, &modulate, &select,
                                                    &diffuse, nullptr, nullptr, 0, 0));
    HandleClose(white);
    ASSERT_NE(cube, nullptr);

    const u8 main[3] = {200, 200, 200}, ambient[3] = {32, 32, 32};
    FrameId f = ShowControl(nullptr, main, ambient);
    Frame();
    const std::vector<u32> pixels = Frame();
    Save(pixels);

    // |L| = sqrt(0.09 + 0.36 + 1) = 1.20416. Seen from the eye: the faces facing -z, -y and +x.
    // -z: 32 + 200 x 1.0 / 1.20416 = 198.1; -y: 32 + 200 x 0.6 / 1.20416 = 131.7; +x: N.L < 0, 32.
    const struct {
        float x, y;
        u32 want;
        const char* face;
    } faces[] = {
        {512, 250, 0xC6C6C6, "-z, facing the light"},
        {420, 440, 0x848484, "-y, lit at a slant"},
        {620, 360, 0x202020, "+x, turned away: the ambient colour alone"},
    };
    for (const auto& face : faces)
        EXPECT_TRUE(Near(At(pixels, face.x, face.y), face.want)) << face.face;
    EXPECT_TRUE(Near(At(pixels, 100, 100), 0x404040)) << "outside the control: the window's clear";
    FrameDestroy(f);
    Shown().clear();
    HandleClose(cube);
}

}  // namespace
