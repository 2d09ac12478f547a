// The device of a context on the recording layer: the first update, the fallbacks of device
// creation, loss and reset, presents, the frame cap, read-backs and the teardown.
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <thread>

#include "Base/Os/Linux/Exe/ErrDump/Err.h"
#include "Base/Os/Linux/Exe/ExeTime.h"
#include "Base/Os/Linux/OsInput.h"
#include "Engine/Gr/Dx9/Dx9Tex.h"
#include "Engine/Gr/Img/ImgFmt.h"
#include "Tests/Engine/Gr/Dx9/Dx9TestUtil.h"
#include "Tests/Support/LogLines.h"

namespace Dx9DevTests {

namespace {

using namespace Dx9Test;

// Render-target textures of the given size.
FakeTexture Target(u32 width, u32 height) {
    FakeTexture t;
    t.width = width;
    t.height = height;
    t.formats = {GR_FORMAT_ARGB8888};
    t.flags = DDI_TEXTURE_RENDER_TARGET;
    return t;
}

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
    u32 SetTarget(u32 id, u32 withDepth) {
        return Dx9DeviceSetRenderTarget(context, AsCommand(Rec(DDI_CMD_RENDER_TARGET).W(id).W(withDepth)));
    }
    // The messages the input layer holds, as the event types they read as; the queue is left empty.
    static std::vector<u32> TakeQueued() {
        std::vector<u32> types;
        OsInputEvent e;
        while (OsInputGetQueued(&e))
            types.push_back((u32)e.type);
        return types;
    }
    // A surface as the recording layer writes it in a call.
    static std::string Ptr(const void* p) {
        char text[32];
        std::snprintf(text, sizeof text, "%p", p);
        return text;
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

// The device made in each display mode reports the adapter in all three modes (device and
// vendor ids, family values, video memory), its capabilities with the stencil bit, the desktop
// rate and the back buffer's size in its own mode. The crash report gains the adapter's
// section with the first device the process makes, and never again.
TEST_F(Dx9DevTest, EveryModesFirstUpdateReportsTheAdapterAndTheCrashReportHearsOfItOnce) {
    const std::string title = "*--> DirectX Device Info <--*";
    auto sections = [&] {
        const std::string text = ErrReportSectionsText();
        u32 n = 0;
        for (size_t at = text.find(title); at != std::string::npos; at = text.find(title, at + 1))
            ++n;
        return n;
    };
    const bool first = sections() == 0;  // another test of this process may have made a device
    EXPECT_EQ(DestroyContext(0), DDI_OK);
    D3d9AdapterConfig adapter;
    adapter.description = "Test adapter";
    adapter.vendorId = 0x1234;
    adapter.deviceId = 0x5678;
    adapter.driverVersion = Version(8, 17, 12, 5912);
    adapter.videoMemoryMb = 256;
    adapter.modes = {{1280, 1024, 75, D3DFMT_X8R8G8B8}};
    Reload({adapter});
    const struct {
        u32 mode;
        u32 width, height;
    } modes[] = {{GR_MODE_FULLSCREEN, 1280, 1024}, {GR_MODE_HIDDEN, 256, 256}, {GR_MODE_WINDOWED, 640, 480}};
    for (const auto& m : modes) {
        SCOPED_TRACE(testing::Message() << "mode " << m.mode);
        Core() = {};
        Core().mode = m.mode;
        SetMetric(GR_MODE_WINDOWED, GR_METRIC_WIDTH, 640);
        SetMetric(GR_MODE_WINDOWED, GR_METRIC_HEIGHT, 480);
        ASSERT_EQ(CreateContext(0), DDI_OK);
        context = Dx9DdiGetContext(0);
        ASSERT_EQ(Update(), DDI_OK);
        ASSERT_NE(context->device, nullptr);
        EXPECT_EQ(context->devMode, m.mode);
        for (u32 mode = 0; mode < GR_MODES; ++mode) {
            EXPECT_EQ(Core().metrics[mode][GR_METRIC_DEVICE_ID], 0x5678u) << mode;
            EXPECT_EQ(Core().metrics[mode][GR_METRIC_VENDOR_ID], 0x1234u) << mode;
            EXPECT_EQ(Core().metrics[mode][GR_METRIC_VIDEO_MEMORY], 256u << 20) << mode;
            EXPECT_TRUE(HasMetric(mode, GR_METRIC_CAPS_LEVEL_A)) << mode;
            EXPECT_TRUE(HasMetric(mode, GR_METRIC_CAPS_LEVEL_B)) << mode;
        }
        EXPECT_EQ(Core().metrics[m.mode][GR_METRIC_CAPS], context->info.devCaps | 0x200000);
        EXPECT_EQ(Core().metrics[m.mode][GR_METRIC_DESKTOP_REFRESH], 75u);
        EXPECT_EQ(Core().metrics[m.mode][GR_METRIC_WIDTH], m.width);
        EXPECT_EQ(Core().metrics[m.mode][GR_METRIC_HEIGHT], m.height);
        EXPECT_EQ(context->backBufferDesc.Width, m.width);
        EXPECT_EQ(context->backBufferDesc.Height, m.height);
        EXPECT_EQ(sections(), 1u);
        if (first) {
            char text[512];
            std::snprintf(text, sizeof text,
                          "VendorId    = 0x1234\r\nDeviceId    = 0x5678\r\nVersion     = 8.17.0012.5912\r\n"
                          "Description = Test adapter\r\nCompat      = 0x%08x\r\nVidMem      = 256 MB\r\n",
                          context->info.compatFlags);
            EXPECT_NE(ErrReportSectionsText().find(title + "\r\n" + text), std::string::npos)
                << ErrReportSectionsText();
        }
        if (m.mode != GR_MODE_WINDOWED) {
            EXPECT_EQ(DestroyContext(0), DDI_OK);
        }
    }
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
    // A target beyond the back buffer leaves a depth surface of the default pool behind.
    Data().textures[1] = Target(1024, 1024);
    EXPECT_EQ(SetTarget(1, 1), DDI_OK);
    EXPECT_EQ(SetTarget(DX9_INVALID_ID, 1), DDI_OK);
    ASSERT_NE(context->rtDepth, nullptr);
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
    TakeQueued();
    // The next clear resets the device (which takes every default-pool object released
    // first); the graphics core hears of it once, the program through the second
    // application message.
    EXPECT_EQ(Clear(), DDI_OK);
    EXPECT_EQ(context->devLost, 0u);
    EXPECT_EQ(Core().resets, 1u);
    EXPECT_EQ(CountCalls("Reset("), 1u);
    EXPECT_EQ(context->rtDepth, nullptr);
    EXPECT_EQ(context->rtDepthWidth, 0u);
    EXPECT_EQ(TakeQueued(), std::vector<u32>{OSINPUT_APP1});
    // The frame that was being built is discarded: no Present, the counter still moves.
    D3d9ClearRecordedCalls(Dx9BindPeek());
    EXPECT_EQ(Present(1), DDI_OK);
    EXPECT_EQ(CountCalls("Present"), 0u);
    EXPECT_EQ(context->frameCount, frames + 2);
    context->frameCount = 0xFFFFFFFF;
    EXPECT_EQ(Present(), DDI_OK);
    EXPECT_EQ(context->frameCount, 1u);
}

// The median of `count` intervals of a plain sleep of `ms` milliseconds, in whole milliseconds
// as the frame cap's clock reads them: what this machine's scheduler adds to any wait, now.
u64 MedianPlainSleepMs(u32 ms, int count) {
    std::vector<u64> intervals;
    for (int i = 0; i < count; ++i) {
        const u64 start = ExeTimeGetFileTime();
        std::this_thread::sleep_for(std::chrono::milliseconds(ms));
        intervals.push_back((ExeTimeGetFileTime() - start) / 10000);
    }
    std::sort(intervals.begin(), intervals.end());
    return intervals[intervals.size() / 2];
}

TEST_F(Dx9DevTest, TheFrameCapSpacesPresents) {
    SetMetric(GR_MODE_WINDOWED, GR_METRIC_FRAME_RATE_LIMIT, 60);
    ASSERT_EQ(Update(), DDI_OK);
    EXPECT_EQ(context->minFrameMs, 16u);
    // Frame to frame, each waits out the cap, however fast it was drawn: over 300 frames none
    // ends sooner than the cap's 16 ms after the one before (within the millisecond the clock
    // rounds away). The frames' ends are the times the device keeps after each wait: a time
    // taken here, after the present returns, also holds whatever delays this thread after
    // the wait, and a loaded machine made one such interval 11 ms long after a late one. A
    // loaded machine oversleeps any wait, so the median is held against plain 16 ms sleeps
    // measured around the frames: within half a cap of them, so no frame waits twice.
    const u64 plainBefore = MedianPlainSleepMs(16, 40);
    EXPECT_EQ(Present(), DDI_OK);
    std::vector<u64> intervals;
    u64 last = context->lastPresent;
    for (int i = 0; i < 300; ++i) {
        EXPECT_EQ(Present(), DDI_OK);
        intervals.push_back((context->lastPresent - last) / 10000);
        last = context->lastPresent;
    }
    const u64 plain = std::max(plainBefore, MedianPlainSleepMs(16, 40));
    std::sort(intervals.begin(), intervals.end());
    EXPECT_GE(intervals[0], 15u);
    EXPECT_GE(intervals[150], 15u);
    EXPECT_LE(intervals[150], plain + 8) << "plain 16 ms sleeps took " << plain << " ms";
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

// A texture target with depth takes the back buffer's depth surface when it fits inside the
// (single-sampled) back buffer, else the shared target depth surface, which grows to the
// larger of its old and the target's width and height and never shrinks.
TEST_F(Dx9DevTest, TargetsBeyondTheBackBufferShareADepthSurfaceThatOnlyGrows) {
    ASSERT_EQ(Update(), DDI_OK);  // a back buffer of 640 x 480
    Data().textures[1] = Target(1024, 256);
    Data().textures[2] = Target(512, 512);
    Data().textures[3] = Target(800, 300);
    Data().textures[4] = Target(64, 64);
    enum Depth { BACK, SHARED, NONE };
    const struct {
        u32 id, withDepth;
        const char* created;  // the depth surface made, or none
        u32 sharedWidth, sharedHeight;
        Depth bound;
    } steps[] = {
        {1, 1, "CreateDepthStencilSurface(1024, 256, 75, 0)", 1024, 256, SHARED},
        {2, 1, "CreateDepthStencilSurface(1024, 512, 75, 0)", 1024, 512, SHARED},
        {3, 1, nullptr, 1024, 512, SHARED},
        {1, 1, nullptr, 1024, 512, SHARED},
        {4, 1, nullptr, 1024, 512, BACK},
        {3, 0, nullptr, 1024, 512, NONE},
    };
    for (const auto& s : steps) {
        SCOPED_TRACE(testing::Message() << "target " << s.id << " depth " << s.withDepth);
        D3d9ClearRecordedCalls(Dx9BindPeek());
        EXPECT_EQ(SetTarget(s.id, s.withDepth), DDI_OK);
        const std::vector<std::string> calls = Calls();
        const auto made = std::find_if(calls.begin(), calls.end(), [](const std::string& c) {
            return c.rfind("CreateDepthStencilSurface", 0) == 0;
        });
        EXPECT_EQ(made == calls.end() ? std::string() : *made, s.created ? s.created : "");
        if (s.created) {
            // Managed textures make room for it first.
            const auto evicted = std::find(calls.begin(), calls.end(), "EvictManagedResources()");
            EXPECT_TRUE(evicted < made);
        }
        EXPECT_EQ(context->rtDepthWidth, s.sharedWidth);
        EXPECT_EQ(context->rtDepthHeight, s.sharedHeight);
        const void* depth = s.bound == BACK ? context->backDepth : s.bound == SHARED ? context->rtDepth : nullptr;
        EXPECT_EQ(calls.back(), "SetDepthStencilSurface(" + Ptr(depth) + ")");
        EXPECT_EQ(context->depthDisabled, s.withDepth ? 0u : 1u);
        EXPECT_EQ(context->devRenderTarget, s.id);
        // A texture target keeps the viewport as it was.
        EXPECT_EQ(CountCalls("SetViewport"), 0u);
    }
    ASSERT_NE(context->backDepth, nullptr);
    // Back to the back buffer: its own depth surface; the shared one is kept.
    EXPECT_EQ(SetTarget(DX9_INVALID_ID, 1), DDI_OK);
    EXPECT_EQ(Calls().back(), "SetViewport(0, 0, 640, 480, 0, 1)");
    EXPECT_EQ(context->rtDepthWidth, 1024u);
    EXPECT_EQ(Present(), DDI_OK);
}

TEST_F(Dx9DevTest, AMultisampledBackBufferLendsNoDepthSurfaceToTargets) {
    SetMetric(GR_MODE_WINDOWED, GR_METRIC_MULTISAMPLE, 1);
    ASSERT_EQ(Update(), DDI_OK);
    ASSERT_NE(context->backBufferDesc.MultiSampleType, D3DMULTISAMPLE_NONE);
    Data().textures[4] = Target(64, 64);
    D3d9ClearRecordedCalls(Dx9BindPeek());
    EXPECT_EQ(SetTarget(4, 1), DDI_OK);
    EXPECT_EQ(CountCalls("CreateDepthStencilSurface(64, 64, 75, 0)"), 1u);
    EXPECT_EQ(Calls().back(), "SetDepthStencilSurface(" + Ptr(context->rtDepth) + ")");
    EXPECT_EQ(SetTarget(DX9_INVALID_ID, 1), DDI_OK);
}

// Out of video memory for the depth surface: the target is bound without depth and the
// command answers 8; the next bind tries again. A driver's internal error at the bind answers
// 3 and asks the program to refresh its targets at the end of the frame (the first
// application message), once.
TEST_F(Dx9DevTest, TargetsOutOfVideoMemoryOrRefusedByTheDriver) {
    ASSERT_EQ(Update(), DDI_OK);
    Data().textures[1] = Target(1024, 1024);
    IDirect3DSurface9* surface = nullptr;
    ASSERT_EQ(Dx9TexGetSurface(context, 1, false, &surface), (u32)DDI_OK);
    const std::string bound = "SetRenderTarget(0, " + Ptr(surface) + ")";
    surface->Release();
    TakeQueued();

    D3d9InjectFault(Dx9BindPeek(), {"CreateDepthStencilSurface", D3DERR_OUTOFVIDEOMEMORY, 0, 1});
    D3d9ClearRecordedCalls(Dx9BindPeek());
    EXPECT_EQ(SetTarget(1, 1), DDI_OUT_OF_VIDEO_MEMORY);
    EXPECT_EQ(CountCalls(bound), 1u);
    EXPECT_EQ(Calls().back(), "SetDepthStencilSurface(" + Ptr(nullptr) + ")");
    EXPECT_EQ(context->rtDepth, nullptr);
    EXPECT_EQ(context->rtDepthWidth, 0u);
    EXPECT_EQ(context->devRenderTarget, 1u);
    EXPECT_EQ(SetTarget(1, 1), DDI_OK);
    EXPECT_EQ(context->rtDepthWidth, 1024u);
    EXPECT_EQ(Calls().back(), "SetDepthStencilSurface(" + Ptr(context->rtDepth) + ")");

    D3d9InjectFault(Dx9BindPeek(), {"SetRenderTarget", D3DERR_DRIVERINTERNALERROR, 0, 1});
    D3d9ClearRecordedCalls(Dx9BindPeek());
    EXPECT_EQ(SetTarget(1, 1), DDI_DRIVER_ERROR);
    EXPECT_EQ(CountCalls("SetDepthStencilSurface"), 0u);
    EXPECT_TRUE(TakeQueued().empty());
    EXPECT_EQ(SetTarget(DX9_INVALID_ID, 1), DDI_OK);
    EXPECT_EQ(Present(), DDI_OK);
    EXPECT_EQ(TakeQueued(), std::vector<u32>{OSINPUT_APP0});
    EXPECT_EQ(Present(), DDI_OK);
    EXPECT_TRUE(TakeQueued().empty());
}

// Copying the back buffer into a texture of its size: a copy the driver refuses is logged and
// answered as unsupported (the picture is lost, not the program); a lost device answers 2; a
// texture of another size is never copied into.
TEST_F(Dx9DevTest, CopiesOfTheBackBufferIntoATexture) {
    ASSERT_EQ(Update(), DDI_OK);  // a back buffer of 640 x 480, X8R8G8B8
    Data().textures[1] = Target(640, 480);
    Data().textures[2] = Target(512, 512);
    auto copy = [&](u32 id) { return Dx9DeviceCopyToTexture(context, AsCommand(Rec(DDI_CMD_COPY_TO_TEXTURE).W(id))); };
    const struct {
        u32 id;
        HRESULT fault;  // of StretchRect; S_OK: none
        u32 want;
        u32 copies;
    } cases[] = {
        {1, S_OK, DDI_OK, 1},
        {1, E_FAIL, DDI_UNSUPPORTED, 1},
        {1, D3DERR_INVALIDCALL, DDI_UNSUPPORTED, 1},
        {1, D3DERR_DEVICELOST, DDI_DEVICE_LOST, 1},
        {2, S_OK, DDI_UNSUPPORTED, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "texture " << c.id << " fault 0x" << std::hex << (u32)c.fault);
        TestSupport::LogLines log;
        if (c.fault != S_OK)
            D3d9InjectFault(Dx9BindPeek(), {"StretchRect", c.fault, 0, 1});
        D3d9ClearRecordedCalls(Dx9BindPeek());
        EXPECT_EQ(copy(c.id), c.want);
        EXPECT_EQ(CountCalls("StretchRect"), c.copies);
        // Swap-chain format X8R8G8B8 (22), texture A8R8G8B8 (21).
        const bool refused = c.want == DDI_UNSUPPORTED && c.copies;
        EXPECT_EQ(log.Count("Failed to copy 22 to 21."), refused ? 1u : 0u);
    }
    // The device lost: nothing is tried.
    D3d9InjectFault(Dx9BindPeek(), {"Present", D3DERR_DEVICELOST, 0, 1});
    EXPECT_EQ(Present(), DDI_OK);
    D3d9ClearRecordedCalls(Dx9BindPeek());
    EXPECT_EQ(copy(1), DDI_DEVICE_LOST);
    EXPECT_TRUE(Calls().empty());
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

}  // namespace Dx9DevTests
