// The graphics device on this back end and the GL layer, in an offscreen window: the first
// frame is cleared, read back and presented.
#include <gtest/gtest.h>

#include <vector>

#include "Base/Os/Linux/OsWin.h"
#include "Engine/Gr/Dx9/Dx9Ddi.h"
#include "Engine/Gr/Dx9/Dx9Int.h"
#include "Engine/Gr/GrDevice.h"
#include "Tests/Support/GlDevice.h"

namespace Dx9GlTests {

namespace {

// The first frame of a 64 x 48 device at an antialiasing level (metric 5), cleared, read
// back in the clear colour and presented.
void ClearReadAndPresent(u32 multisample) {
    SCOPED_TRACE(testing::Message() << "antialiasing level " << multisample);
    TestSupport::GlDevice gl;
    HGrDevice device = gl.Start(64, 48, TestSupport::GL_DEVICE_OWN_CONTEXT);
    ASSERT_NE(device, nullptr);
    GrDeviceSetMetric(device, GR_MODE_WINDOWED, GR_METRIC_MULTISAMPLE, multisample);
    const u32 color = 0xFF336699;
    GrDeviceClear(device, GR_CLEAR_COLOR | GR_CLEAR_DEPTH, &color);
    EXPECT_EQ(GrDeviceGetModeMetric(device, GR_MODE_WINDOWED, GR_METRIC_WIDTH), 64u);
    EXPECT_EQ(GrDeviceGetModeMetric(device, GR_MODE_WINDOWED, GR_METRIC_HEIGHT), 48u);
    EXPECT_NE(GrDeviceGetModeMetric(device, GR_MODE_WINDOWED, GR_METRIC_CAPS) & 0x2000000, 0u);
    // The back end's context of the device: multisampled at a level above 0.
    const Dx9Context* context = nullptr;
    for (u32 id = 0; id < Dx9DdiContextSlots() && !context; ++id)
        context = Dx9DdiGetContext(id);
    ASSERT_NE(context, nullptr);
    EXPECT_EQ(context->msType != 0, multisample != 0);
    std::vector<u32> pixels(64 * 48, 0);
    const u32 size[2] = {64, 48};
    GrDeviceReadFrame(device, 0, size, pixels.data());
    EXPECT_EQ(GrDeviceGetStatus(device), DDI_OK);
    EXPECT_EQ(pixels[0] & 0xFFFFFF, color & 0xFFFFFF);
    EXPECT_EQ(pixels[64 * 48 - 1] & 0xFFFFFF, color & 0xFFFFFF);
    EXPECT_EQ(pixels[64 * 24 + 32] & 0xFFFFFF, color & 0xFFFFFF);
    GrDeviceEndFrame(device);
    EXPECT_EQ(GrDeviceGetStatus(device), DDI_OK);
    EXPECT_NE(GrDeviceGetWindow(device), nullptr);
    gl.Stop();
    EXPECT_EQ(Dx9DdiContextSlots(), 0u);
    EXPECT_EQ(Dx9BindRefCount(), 0u);
}

TEST(Dx9Gl, AClearedFrameReadsBackInTheClearColour) {
    ClearReadAndPresent(0);
}

// Multisampled, the back buffer is resolved into a plain surface before it is read.
TEST(Dx9Gl, AMultisampledClearedFrameReadsBackInTheClearColour) {
    ClearReadAndPresent(1);
}

}  // namespace

}  // namespace Dx9GlTests
