// Frame capture: a replayed session with a "Capture" folder in the working directory writes
// every rendered frame there as a 640 x 480 bitmap.
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "Engine/Frame/FrInput.h"
#include "Engine/Frame/FrPass.h"
#include "Engine/Frame/FrText.h"
#include "Engine/Frame/FrameInt.h"
#include "Tests/Engine/Event/EvtTestSupport.h"
#include "Tests/Support/GrFake.h"
#include "Tests/Support/TestSupport.h"

namespace FrCaptureTests {

namespace {

constexpr u32 FRAMES = 3;

struct ReplayState {
    static inline HGrDevice device = nullptr;
    static inline bool playback = false;
};

// The replayed session's start: the frame system comes up on the replay's device, renders a
// few frames into a visible window and goes down again.
void RunFrames(const EvtHeader*, const void*) {
    ReplayState::playback = EvtIsPlayback();
    FrameInitialize(ReplayState::device);
    FrameOnWindowSize(1024, 768);
    EvtEndFrame end{};
    for (u32 i = 0; i < FRAMES; ++i) {
        FrameUpdatePass(16);
        FrameRenderPass(&end);
    }
    FrameShutdown();
}

u32 Le32(const std::string& b, size_t at) {
    u32 v = 0;
    std::memcpy(&v, b.data() + at, 4);
    return v;
}

u16 Le16(const std::string& b, size_t at) {
    u16 v = 0;
    std::memcpy(&v, b.data() + at, 2);
    return v;
}

std::vector<std::string> Names(const std::string& dir) {
    std::vector<std::string> out;
    for (const auto& entry : std::filesystem::directory_iterator(dir))
        out.push_back(entry.path().filename().string());
    std::sort(out.begin(), out.end());
    return out;
}

class FrameCapture : public ::testing::Test {
protected:
    // A replayed session hides the cursor for good: the show counter is brought back after the
    // test, so that later tests of the program find the cursor shown.
    void SetUp() override { m_shown = FrameCursorShowCount(); }
    void TearDown() override {
        while (FrameCursorShowCount() < m_shown)
            FrameShowCursor(true);
    }
    // Replays one recorded session with the temporary folder as the working directory.
    void Replay() {
        char previous[4096];
        ASSERT_NE(getcwd(previous, sizeof(previous)), nullptr);
        ASSERT_EQ(chdir(dir.Path().c_str()), 0);
        ReplayState::device = GrFake::DeviceCreate();
        ReplayState::playback = false;
        {
            EvtTest::Fixture evt;
            EvtTest::CreateOneFramePlayback(RunFrames);
            u32 now = TimeGetMsSystem();
            EvtTest::RunUntilGone(&now, 16, 50);
            EXPECT_EQ(EvtContextCount(), 0u);
        }
        GrFake::DeviceDestroy(ReplayState::device);
        ReplayState::device = nullptr;
        FrameResetGlobals();
        FrameFontReset();
        EXPECT_EQ(chdir(previous), 0);
        EXPECT_TRUE(ReplayState::playback);
    }
    TestSupport::TempDir dir;
    i32 m_shown = 0;
};

TEST_F(FrameCapture, AReplayWithACaptureFolderWritesOneBitmapPerRenderedFrame) {
    ASSERT_EQ(mkdir(dir.File("Capture").c_str(), 0700), 0);
    Replay();
    const std::string folder = dir.File("Capture");
    EXPECT_EQ(Names(folder), (std::vector<std::string>{"00000000.bmp", "00000001.bmp", "00000002.bmp"}));
    for (const std::string& name : Names(folder)) {
        SCOPED_TRACE(name);
        const std::string b = TestSupport::ReadFile(folder + "/" + name);
        ASSERT_GE(b.size(), 54u);
        // File header: "BM", file size, pixel data offset; then a BITMAPINFOHEADER (or larger).
        EXPECT_EQ(b.substr(0, 2), "BM");
        EXPECT_EQ(Le32(b, 2), b.size());
        const u32 offset = Le32(b, 10);
        EXPECT_GE(Le32(b, 14), 40u);
        EXPECT_EQ((i32)Le32(b, 18), 640);
        EXPECT_EQ(std::abs((i32)Le32(b, 22)), 480);  // bottom-up or top-down
        EXPECT_EQ(Le16(b, 26), 1u);                  // planes
        EXPECT_EQ(Le16(b, 28), 24u);                 // bits a pixel
        EXPECT_EQ(Le32(b, 30), 0u);                  // uncompressed
        // 640 pixels of 3 bytes make rows of 1920 bytes, already a multiple of 4.
        EXPECT_GE(b.size(), (size_t)offset + 1920u * 480u);
    }
}

TEST_F(FrameCapture, NoCaptureFolderOrAPlainFileOfThatNameCapturesNothing) {
    Replay();
    EXPECT_TRUE(Names(dir.Path()).empty());
    TestSupport::WriteFile(dir.File("Capture"), "x");
    Replay();
    EXPECT_EQ(Names(dir.Path()), std::vector<std::string>{"Capture"});
    EXPECT_EQ(TestSupport::ReadFile(dir.File("Capture")), "x");
}

}  // namespace

}  // namespace FrCaptureTests
