// Models drawn by the real back end: a GL device of one window (an offscreen window on Mesa)
// with the graphics core wired as the program wires it, a test archive for the model files, and
// a frame read back as 0xAARRGGBB words, row by row from the top.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <string>
#include <thread>
#include <vector>

#include "Base/Rtl/Handle.h"
#include "Engine/Gr/GrDevice.h"
#include "Engine/Gr/GrMaterial.h"
#include "Engine/Gr/GrModel.h"
#include "Engine/Gr/GrTrans.h"
#include "Engine/Model/MdlAnim.h"
#include "Engine/Model/MdlApi.h"
#include "Engine/Model/MdlInt.h"
#include "Engine/Model/MdlView.h"
#include "Tests/Support/GlDevice.h"
#include "Tests/Support/TestArchive.h"

namespace MdlGlTest {

// The largest difference of the red, green and blue channels of two pixels; their extremes.
inline u32 ChannelDiff(u32 a, u32 b) {
    u32 d = 0;
    for (u32 shift : {0u, 8u, 16u}) {
        const int x = (int)(a >> shift & 0xFF) - (int)(b >> shift & 0xFF);
        d = std::max(d, (u32)(x < 0 ? -x : x));
    }
    return d;
}
inline u32 ChannelMin(u32 p) {
    return std::min({p & 0xFF, p >> 8 & 0xFF, p >> 16 & 0xFF});
}
inline u32 ChannelMax(u32 p) {
    return std::max({p & 0xFF, p >> 8 & 0xFF, p >> 16 & 0xFF});
}

// Runs frames until the model's textures, which load in the background, are ready. Bounded by
// time rather than by a count of frames: a loaded machine runs through any count of frames
// before the loader's thread gets its turn.
template <class Frame>
bool FramesUntilMaterialsReady(HModel h, Frame frame) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (!ModelMaterialsReady(ModelFromHandle(h)) && std::chrono::steady_clock::now() < end) {
        frame();
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return ModelMaterialsReady(ModelFromHandle(h));
}

class MdlGlFixture : public ::testing::Test {
protected:
    static constexpr u32 SIDE = 256;

    void SetUp() override {
        ASSERT_TRUE(m_archive.Ok());
        m_device = m_gl.Start(SIDE, SIDE);
        ASSERT_NE(m_device, nullptr);
    }
    void TearDown() override {
        for (HModel h : m_models)
            HandleClose(h);
        m_models.clear();
        ModelFlushCache();
        m_gl.Stop();
        m_device = nullptr;
    }

    HModel Make(u32 fileId, const float at[3], u32 flags = 0) {
        m_models.push_back(ModelCreate(TestSupport::TestArchive::Path(fileId).c_str(), at, flags));
        return m_models.back();
    }

    // The camera: at eye looking at target (world z points down), a vertical field of view.
    static void Camera(const GrVec3& eye, const GrVec3& target, float fovY, float depth) {
        GrTransformLoadIdentity(GR_TRANSFORM_VIEW);
        GrTransformLookAt(GR_TRANSFORM_VIEW, eye, target, GrVec3{0, 0, -1});
        GrTransformLoadIdentity(GR_TRANSFORM_PROJECTION);
        GrTransformPerspectiveFov(GR_TRANSFORM_PROJECTION, fovY, depth, 1.0f, GR_PERSPECTIVE_VERTICAL);
        const float f[3] = {target.x - eye.x, target.y - eye.y, target.z - eye.z};
        ModelViewSet(eye.x, eye.y, eye.z, f[0], f[1], f[2]);
    }

    // One frame: cleared to `clear`, the models' graphics models drawn, read back.
    std::vector<u32> Draw(const TArray<HGrModel>& list, u32 clear) {
        GrDeviceClear(m_device, GR_CLEAR_COLOR | GR_CLEAR_DEPTH, &clear);
        if (list.Count()) {
            GrModelSetViews(list.Count(), list.Ptr());
            GrDeviceRenderModels(m_device, list.Count(), reinterpret_cast<const void* const*>(list.Ptr()), 0);
        }
        std::vector<u32> pixels(SIDE * SIDE, 0);
        const u32 size[2] = {SIDE, SIDE};
        GrDeviceReadFrame(m_device, 0, size, pixels.data());
        GrDeviceEndFrame(m_device);
        EXPECT_EQ(GrDeviceGetStatus(m_device), DDI_OK);
        return pixels;
    }

    // Frames of SIDE x SIDE side by side in one PPM.
    static void SaveSideBySide(const std::string& path, const std::vector<std::vector<u32>>& frames) {
        FILE* f = std::fopen(path.c_str(), "wb");
        if (!f)
            return;
        std::fprintf(f, "P6\n%u %u\n255\n", SIDE * (u32)frames.size(), SIDE);
        for (u32 y = 0; y < SIDE; ++y)
            for (const std::vector<u32>& frame : frames)
                for (u32 x = 0; x < SIDE; ++x) {
                    const u32 p = frame[y * SIDE + x];
                    const u8 rgb[3] = {(u8)(p >> 16), (u8)(p >> 8), (u8)p};
                    std::fwrite(rgb, 1, 3, f);
                }
        std::fclose(f);
    }

    static std::string Str(const std::vector<u8>& b) { return std::string(b.begin(), b.end()); }

    TestSupport::TestArchive m_archive;
    HGrDevice m_device = nullptr;
    std::vector<HModel> m_models;

private:
    TestSupport::GlDevice m_gl;
};

}  // namespace MdlGlTest
