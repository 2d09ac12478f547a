// The device of a context on the recording layer: the first update, the fallbacks of device
// creation, loss and reset, presents, the frame cap, read-backs and the teardown.
#include <algorithm>
#include <cmath>

#include "Base/Os/Linux/Exe/ExeTime.h"
#include "Engine/Gr/Img/ImgFmt.h"
#include "Tests/Engine/Gr/Dx9/Dx9TestUtil.h"

namespace {

using namespace Dx9Test;

class Dx9DevTest : public Dx9Fixture {
protected:
    void SetUp() override {
        Dx9Fixture::SetUp();
        SetMetric(GR_MODE_WINDOWED, GR_METRIC_WIDTH, 640);
        SetMetric(GR_MODE_WINDOWED, GR_METRIC_HEIGHT, 480);
        SetMetric(GR_MODE_WINDOWED, GR_METRIC_WINDOW_X, 20);
        SetMetric(GR_MODE_WINDOWED, GR_METRIC_WINDOW_Y, 30);
        ASSERT_EQ(CreateContext(0), DDI_OK);
        context = Dx9DdiGetContext(0);
    }
    void TearDown() override {
        EXPECT_EQ(DestroyContext(0), DDI_OK);
        Dx9Fixture::TearDown();
    }
    u32 Update(u32 flags = GR_PENDING_ALL) { return Entry(0, Rec(DDI_CMD_UPDATE).W(flags)); }
    u32 Clear(u32 color = 0xFF102030) { return Entry(0, Rec(DDI_CMD_CLEAR).W(GR_CLEAR_COLOR | GR_CLEAR_DEPTH).W(color)); }
    u32 Present(u32 discard = 0) { return Entry(0, Rec(DDI_CMD_PRESENT).W(discard)); }
    u32 ReadBack(u32* pixels, u32 width, u32 height) {
        return Entry(0, Rec(DDI_CMD_READ_FRAME)
                            .P(reinterpret_cast<const void*>(&GrDeviceReadFrameConvert))
                            .W(0)
                            .W(width)
                            .W(height)
                            .P(pixels));
    }
    std::vector<std::string> CreateCalls() {
        std::vector<std::string> out;
        for (const std::string& c : Calls())
            if (c.rfind("CreateDevice", 0) == 0)
                out.push_back(c);
        return out;
    }
    Dx9Context* context = nullptr;
};

TEST_F(Dx9DevTest, TheFirstUpdateMakesTheDeviceAndReportsItsMetrics) {
    EXPECT_EQ(context->device, nullptr);
    EXPECT_EQ(Windows().title, "Back end test");
    EXPECT_FALSE(Windows().shown);
    EXPECT_EQ(Update(), DDI_OK);
    ASSERT_NE(context->device, nullptr);
    EXPECT_EQ(CreateCalls(), std::vector<std::string>{"CreateDevice(0, 1, 0x50, 640x480, depth 75)"});
    EXPECT_EQ(context->softwareVp, 0u);
    EXPECT_EQ(context->backBufferDesc.Width, 640u);
    EXPECT_EQ(context->backBufferDesc.Height, 480u);
    EXPECT_EQ(Core().metrics[GR_MODE_WINDOWED][GR_METRIC_WIDTH], 640u);
    EXPECT_EQ(Core().metrics[GR_MODE_WINDOWED][GR_METRIC_HEIGHT], 480u);
    for (u32 mode = 0; mode < GR_MODES; ++mode) {
        EXPECT_TRUE(HasMetric(mode, GR_METRIC_DEVICE_ID)) << mode;
        EXPECT_TRUE(HasMetric(mode, GR_METRIC_VENDOR_ID)) << mode;
        EXPECT_EQ(Core().metrics[mode][GR_METRIC_CAPS_LEVEL_A], 2u) << mode;
        EXPECT_EQ(Core().metrics[mode][GR_METRIC_CAPS_LEVEL_B], 2u) << mode;
        EXPECT_EQ(Core().metrics[mode][GR_METRIC_VIDEO_MEMORY], context->info.vidMem) << mode;
    }
    EXPECT_EQ(Core().metrics[GR_MODE_WINDOWED][GR_METRIC_CAPS], context->info.devCaps | 0x200000);
    EXPECT_EQ(Core().metrics[GR_MODE_WINDOWED][GR_METRIC_DESKTOP_REFRESH], 60u);
    EXPECT_EQ(context->hasStencil, 1u);
    EXPECT_EQ(context->depthFormat, (u32)D3DFMT_D24S8);
    // The window: framed, shown, its client area where the metrics say.
    EXPECT_TRUE(Windows().shown);
    EXPECT_EQ(Windows().style, (u32)OS_GL_STYLE_FRAMED);
    EXPECT_EQ(Windows().rect[0], 20);
    EXPECT_EQ(Windows().rect[1], 30);
    EXPECT_EQ(Windows().rect[2], 640);
    EXPECT_EQ(context->devMode, (u32)GR_MODE_WINDOWED);
    EXPECT_EQ(Core().marked, 0u);
    // A later update without device work makes no other device.
    EXPECT_EQ(Update(0x10), DDI_OK);
    EXPECT_EQ(CreateCalls().size(), 1u);
}

TEST_F(Dx9DevTest, CreationFallsBackThroughVertexProcessingAndDepthFormats) {
    D3d9InjectFault(Dx9BindPeek(), {"CreateDevice", E_FAIL, 0, 2});
    EXPECT_EQ(Update(), DDI_OK);
    EXPECT_EQ(CreateCalls(), (std::vector<std::string>{"CreateDevice(0, 1, 0x50, 640x480, depth 75)",
                                                      "CreateDevice(0, 1, 0x40, 640x480, depth 75)",
                                                      "CreateDevice(0, 1, 0x20, 640x480, depth 75)"}));
    EXPECT_EQ(context->softwareVp, 1u);
}

TEST_F(Dx9DevTest, WindowedDevicesOfSomeDriversStartWithD16) {
    context->info.compatFlags |= 0x4000;
    EXPECT_EQ(Update(), DDI_OK);
    EXPECT_EQ(CreateCalls(), std::vector<std::string>{"CreateDevice(0, 1, 0x50, 640x480, depth 80)"});
    EXPECT_EQ(context->hasStencil, 0u);
    EXPECT_EQ(Core().metrics[GR_MODE_WINDOWED][GR_METRIC_CAPS], context->info.devCaps);
}

TEST_F(Dx9DevTest, WithoutADepthFormatTheUpdateFailsAndTheNextClearRetries) {
    D3d9InjectFault(Dx9BindPeek(), {"CreateDevice", E_FAIL, 0, 0});
    EXPECT_EQ(Update(), DDI_UPDATE_FAILED);
    EXPECT_EQ(CreateCalls().size(), 6u);
    EXPECT_EQ(context->devLost, 1u);
    EXPECT_EQ(context->device, nullptr);
    D3d9ClearFaults(Dx9BindPeek());
    D3d9ClearRecordedCalls(Dx9BindPeek());
    EXPECT_EQ(Clear(), DDI_OK);
    EXPECT_EQ(CreateCalls().size(), 1u);
    EXPECT_EQ(context->devLost, 0u);
    EXPECT_EQ(context->inScene, 1u);
    EXPECT_EQ(Present(), DDI_OK);
}

TEST_F(Dx9DevTest, ALostDeviceAnswersLostUntilTheResetAndTheFrameIsDiscarded) {
    ASSERT_EQ(Update(), DDI_OK);
    EXPECT_EQ(Clear(), DDI_OK);
    D3d9InjectFault(Dx9BindPeek(), {"Present", D3DERR_DEVICELOST, 0, 1});
    const u32 frames = context->frameCount;
    EXPECT_EQ(Present(), DDI_OK);
    EXPECT_EQ(context->devLost, 1u);
    EXPECT_EQ(context->frameCount, frames + 1);
    u32 pixels[4];
    EXPECT_EQ(Entry(0, Rec(DDI_CMD_RENDER_TARGET).W(DX9_INVALID_ID).W(1)), DDI_OK);  // 2 answers 0 in a run
    EXPECT_EQ(Dx9DeviceSetRenderTarget(context, reinterpret_cast<const CGrCommand*>(
                                                    Rec(DDI_CMD_RENDER_TARGET).W(DX9_INVALID_ID).W(1).Bytes().data())),
              DDI_DEVICE_LOST);
    const Rec read = Rec(DDI_CMD_READ_FRAME)
                         .P(reinterpret_cast<const void*>(&GrDeviceReadFrameConvert))
                         .W(0)
                         .W(2)
                         .W(2)
                         .P(pixels);
    EXPECT_EQ(Dx9DeviceReadBack(context, reinterpret_cast<const CGrCommand*>(read.Bytes().data())), DDI_DEVICE_LOST);
    EXPECT_EQ(Core().resets, 0u);
    // The next clear resets the device; the graphics core hears of it once.
    EXPECT_EQ(Clear(), DDI_OK);
    EXPECT_EQ(context->devLost, 0u);
    EXPECT_EQ(Core().resets, 1u);
    EXPECT_EQ(CountCalls("Reset("), 1u);
    // The frame that was being built is discarded: no Present, the counter still moves.
    D3d9ClearRecordedCalls(Dx9BindPeek());
    EXPECT_EQ(Present(1), DDI_OK);
    EXPECT_EQ(CountCalls("Present"), 0u);
    EXPECT_EQ(context->frameCount, frames + 2);
    context->frameCount = 0xFFFFFFFF;
    EXPECT_EQ(Present(), DDI_OK);
    EXPECT_EQ(context->frameCount, 1u);
}

TEST_F(Dx9DevTest, TheFrameCapSpacesPresents) {
    SetMetric(GR_MODE_WINDOWED, GR_METRIC_FRAME_RATE_LIMIT, 60);
    ASSERT_EQ(Update(), DDI_OK);
    EXPECT_EQ(context->minFrameMs, 16u);
    // Present to present, each frame waits out the cap, however fast it was drawn.
    EXPECT_EQ(Present(), DDI_OK);
    std::vector<u64> intervals;
    u64 last = ExeTimeGetFileTime();
    for (int i = 0; i < 9; ++i) {
        EXPECT_EQ(Present(), DDI_OK);
        const u64 now = ExeTimeGetFileTime();
        intervals.push_back((now - last) / 10000);
        last = now;
    }
    std::sort(intervals.begin(), intervals.end());
    EXPECT_GE(intervals[4], 15u);
    EXPECT_GE(intervals[0], 15u);
    SetMetric(GR_MODE_WINDOWED, GR_METRIC_FRAME_RATE_LIMIT, 0);
    EXPECT_EQ(Update(0x10), DDI_OK);
    EXPECT_EQ(context->minFrameMs, 0u);
}

TEST_F(Dx9DevTest, ReadBackFailuresZeroFillTheCallersPixels) {
    ASSERT_EQ(Update(), DDI_OK);
    EXPECT_EQ(Clear(), DDI_OK);
    const struct {
        HRESULT fault;
        u32 want;
    } cases[] = {{E_FAIL, DDI_ERROR}, {D3DERR_DEVICELOST, DDI_DEVICE_LOST}, {D3DERR_DEVICENOTRESET, DDI_UNSUPPORTED}};
    for (const auto& c : cases) {
        std::vector<u32> pixels(4 * 4, 0xABABABAB);
        D3d9InjectFault(Dx9BindPeek(), {"GetRenderTargetData", c.fault, 0, 1});
        const Rec read = Rec(DDI_CMD_READ_FRAME)
                             .P(reinterpret_cast<const void*>(&GrDeviceReadFrameConvert))
                             .W(0)
                             .W(4)
                             .W(4)
                             .P(pixels.data());
        EXPECT_EQ(Dx9DeviceReadBack(context, reinterpret_cast<const CGrCommand*>(read.Bytes().data())), c.want);
        EXPECT_EQ(pixels, std::vector<u32>(16, 0)) << std::hex << (u32)c.fault;
    }
    // A system-memory surface that cannot be made answers an error.
    context->readBackWidth = 0;
    D3d9InjectFault(Dx9BindPeek(), {"CreateOffscreenPlainSurface", E_OUTOFMEMORY, 0, 1});
    u32 pixels[16];
    EXPECT_EQ(ReadBack(pixels, 4, 4), DDI_ERROR);
    EXPECT_EQ(ReadBack(pixels, 4, 4), DDI_OK);
}

TEST_F(Dx9DevTest, TheBackBufferTargetAppliesTheViewport) {
    ASSERT_EQ(Update(), DDI_OK);
    D3d9ClearRecordedCalls(Dx9BindPeek());
    EXPECT_EQ(Entry(0, Rec(DDI_CMD_RENDER_TARGET).W(DX9_INVALID_ID).W(1)), DDI_OK);
    EXPECT_EQ(CountCalls("SetViewport(0, 0, 640, 480, 0, 1)"), 1u);
    EXPECT_EQ(context->devRenderTarget, DX9_INVALID_ID);
    // A texture that is no render target cannot be one.
    Data().textures[3] = {0, 8, 8, 1, 0, {GR_FORMAT_ARGB8888}, {}};
    EXPECT_EQ(Dx9DeviceSetRenderTarget(context, reinterpret_cast<const CGrCommand*>(
                                                    Rec(DDI_CMD_RENDER_TARGET).W(3).W(1).Bytes().data())),
              DDI_UNSUPPORTED);
}

TEST_F(Dx9DevTest, TheLastShownWindowToGoEndsTheProgram) {
    ASSERT_EQ(Update(), DDI_OK);
    EXPECT_EQ(g_dx9ShownWindows, 1);
    EXPECT_EQ(Windows().live, 1u);
    EXPECT_EQ(Entry(0, Rec(DDI_CMD_DESTROY_WINDOW)), DDI_OK);
    EXPECT_EQ(context->devWindow, nullptr);
    EXPECT_EQ(context->devMode, (u32)GR_MODE_HIDDEN);
    EXPECT_EQ(g_dx9ShownWindows, 0);
    EXPECT_EQ(Windows().live, 0u);
    void* window = reinterpret_cast<void*>(1);
    EXPECT_EQ(Entry(0, Rec(DDI_CMD_GET_WINDOW).P(&window)), DDI_OK);
    EXPECT_EQ(window, nullptr);
    // Without a window, updates do nothing.
    EXPECT_EQ(Update(), DDI_OK);
}

// Gamma from metric 4 in 16.16: entry i of each channel is (i / 255)^(1 / gamma) x 65535,
// rounded down. A ramp equal to the one the device holds differs in bit 0 of entry 255, so
// that it still reaches the display. The first update applies the ramp twice (with the new
// device, then for its gamma flag), so its second, equal ramp already ends in 65534.
TEST_F(Dx9DevTest, GammaRampsAndARampEqualToTheCurrentOne) {
    context->info.devCaps |= DX9_CAP_FULLSCREEN_GAMMA;
    SetMetric(GR_MODE_WINDOWED, GR_METRIC_GAMMA, 2 << 16);
    ASSERT_EQ(Update(), DDI_OK);
    D3DGAMMARAMP ramp;
    auto expectRamp = [&](WORD last) {
        context->device->GetGammaRamp(0, &ramp);
        for (const u32 i : {0u, 1u, 64u, 128u, 254u, 255u}) {
            const WORD want = i == 255 ? last : (WORD)(std::sqrt(i / 255.0) * 65535.0);
            EXPECT_EQ(ramp.red[i], want) << i;
            EXPECT_EQ(ramp.green[i], want) << i;
            EXPECT_EQ(ramp.blue[i], want) << i;
        }
    };
    expectRamp(65534);
    // The gamma flag alone applies it once: different from the held ramp, then equal to it.
    ASSERT_EQ(Update(0x20), DDI_OK);
    expectRamp(65535);
    D3d9ClearRecordedCalls(Dx9BindPeek());
    ASSERT_EQ(Update(0x20), DDI_OK);
    EXPECT_EQ(CountCalls("SetGammaRamp"), 1u);
    expectRamp(65534);
    // Without full-screen gamma on the adapter nothing is sent.
    context->info.devCaps &= ~(u32)DX9_CAP_FULLSCREEN_GAMMA;
    D3d9ClearRecordedCalls(Dx9BindPeek());
    ASSERT_EQ(Update(0x20), DDI_OK);
    EXPECT_EQ(CountCalls("SetGammaRamp"), 0u);
}

}  // namespace
