// The interface's frame system drawn on a real device and read back, for the reference-picture
// tests of windows and controls: one frame over a clear colour, and frames drawn until two in a
// row are the same (the art's textures have arrived), bounded by time rather than by a count: a
// loaded machine runs through any count before the loader's turn.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <vector>

#include "Engine/Frame/FrDraw.h"
#include "Engine/Frame/FrPass.h"
#include "Engine/Gr/GrDevice.h"
#include "Tests/Support/GoldenImage.h"

namespace TestSupport {

// One frame of width x height drawn over clear (ARGB) and read back as R, G, B rows from the top.
inline GoldenImage::Rgb InterfaceFrame(HGrDevice device, u32 width, u32 height, u32 clear) {
    GrDeviceClear(device, GR_CLEAR_COLOR | GR_CLEAR_DEPTH, &clear);
    FrameLayoutPass();
    FrameContentUpdate(0.016f);
    FrameCacheDraw(0.016f);
    std::vector<u32> pixels((size_t)width * height, 0);
    const u32 size[2] = {width, height};
    GrDeviceReadFrame(device, 0, size, pixels.data());
    GrDeviceEndFrame(device);
    EXPECT_EQ(GrDeviceGetStatus(device), DDI_OK);
    GoldenImage::Rgb image{width, height, {}};
    image.pixels.reserve(pixels.size() * 3);
    for (u32 p : pixels)
        image.pixels.insert(image.pixels.end(), {(uint8_t)(p >> 16), (uint8_t)(p >> 8), (uint8_t)p});
    return image;
}

// Frames until two in a row are the same, or 30 s have passed: the last one.
inline GoldenImage::Rgb SettledInterfaceFrame(HGrDevice device, u32 width, u32 height, u32 clear) {
    GoldenImage::Rgb last = InterfaceFrame(device, width, height, clear);
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    for (;;) {
        GoldenImage::Rgb next = InterfaceFrame(device, width, height, clear);
        if (next.pixels == last.pixels || std::chrono::steady_clock::now() > end)
            return next;
        last = std::move(next);
    }
}

}  // namespace TestSupport
