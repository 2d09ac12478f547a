// The 3-D model control drawn by the real back end in an offscreen window: the frame's lower
// layers, the model in its client viewport over them, the upper layers over the model, read
// back from the frame. With THV_SCREENSHOT set, the frame is also saved there as a PPM.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "Base/Os/Linux/Exe/ExeTime.h"
#include "Base/Rtl/Handle.h"
#include "Base/Rtl/Prop.h"
#include "Base/Rtl/Time.h"
#include "Engine/Controls/Ctl3dModel.h"
#include "Engine/Frame/FrDraw.h"
#include "Engine/Frame/FrPass.h"
#include "Engine/Frame/FrameInt.h"
#include "Engine/Gr/Dx9/Dx9Ddi.h"
#include "Engine/Gr/GrBuild.h"
#include "Engine/Gr/GrDevice.h"
#include "Engine/Gr/GrMaterial.h"
#include "Engine/Gr/GrModules.h"
#include "Engine/Gr/GrTexture.h"
#include "Engine/Gr/GrTrans.h"
#include "Kx/Main/MainWire.h"
#include "Platform/Sdl/Sdl.h"
#include "Tests/Engine/Frame/FrameTestEnv.h"

namespace {

constexpr u32 WIDTH = 512, HEIGHT = 384;  // the window: half the interface's 1024 x 768
constexpr u32 MATERIAL_LIT = 0x1000000;   // the material flag whose shader takes the lights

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
        ASSERT_TRUE(SdlInstalled() || SdlInstall());
        Dx9BindSetCreate(nullptr);
        prop = PropContextCreate(PROP_CONTEXT_INTERACTIVE);
        PropContextSet(prop);
        TimeSetReal(ExeTimeGetFileTime(), ExeTimeGetMs());
        previous = GrDeviceGetInterfaceEntry(GR_INTERFACE_D3D9);
        GrDeviceSetInterfaceEntry(GR_INTERFACE_D3D9, Dx9DdiEntry);
        GrDeviceResetInterfaceChoice();
        MainWireGraphicsCore();
        GrTransformLoadIdentity(GR_TRANSFORM_PROJECTION);
        device = GrDeviceCreate(0, 0, nullptr);
        ASSERT_NE(device, nullptr);
        GrDeviceSetMode(device, GR_MODE_WINDOWED);
        GrDeviceSetMetric(device, GR_MODE_WINDOWED, GR_METRIC_WIDTH, WIDTH);
        GrDeviceSetMetric(device, GR_MODE_WINDOWED, GR_METRIC_HEIGHT, HEIGHT);
        GrDeviceSetDefault(device);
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
        GrDeviceDestroy(device);
        EXPECT_EQ(Dx9DdiContextSlots(), 0u);
        GrMaterialSetSlots(nullptr);
        GrSetModuleProcs(nullptr);
        GrDeviceSetInterfaceEntry(GR_INTERFACE_D3D9, previous);
        GrDeviceResetInterfaceChoice();
        PropContextSet(nullptr);
        PropContextDestroy(prop);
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
    PropContext* prop = nullptr;
    GrDdiEntryProc previous = nullptr;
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
    // An orange cube seen from above one corner, under a white light.
    HGrMaterial orange = GrMaterialCreateSolidColorEx(0xFFE08020u, MATERIAL_LIT, 0);
    const float lo[3] = {-1, -1, -1}, hi[3] = {1, 1, 1};
    const void* geometry[1] = {GrBuildBoxGeoset(lo, hi)};
    HGrModel cube = GrModules().modelCreate(1, geometry, &orange, nullptr, nullptr, nullptr, nullptr);
    HandleClose(geometry[0]);
    HandleClose(orange);
    ASSERT_NE(cube, nullptr);
    Shown().assign(1, cube);

    // The control covers 312..712 across and 184..584 down; its client area lies 20 inside.
    FrameId f = FrameCreate(root, FRAME_STYLE_MODEL_RENDER | FRAME_STYLE_PARENT_LAYOUT, 0, Ctl3dModelProc, 0, nullptr);
    FrameAddClass(f, Layered, 0);
    FrameSetRect(f, {312, 184}, {400, 400});
    Ctl3dModelSetModel(f, u"cube.mdl");
    const u8 white[3] = {255, 255, 255}, dim[3] = {64, 64, 64};
    Ctl3dModelSetLight(f, GrVec3{0.3f, 0.6f, 1.0f}, white, 1.0f, dim, 1.0f);
    Ctl3dModelSetEye(f, GrVec3{4, -6, -4});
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

}  // namespace
