// The game's progress bars as the player sees them: drawn by the real back end in an offscreen
// window of 1,024 x 768 on Mesa with the content builder's art, against the reference picture
// kept beside this file (Golden/UiCtlProgress.png): every channel within 8 on at least 99.5% of
// the pixels. The picture holds the stat bar in each skin (the plain fill last), team health in
// each team colour, a cap, rate arrows both ways, the hover and highlight overlays, a dimmed
// bar, a wide frame and a vertical bar; the action bar in each skin and flashing; the fill bar
// recoloured with arrows; and rectangle bars. THV_UPDATE_GOLDEN=1 writes the reference again
// (look at it before it is kept).
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <string>
#include <vector>

#include "Engine/Controls/CtlProgress.h"
#include "Engine/Frame/FrDraw.h"
#include "Engine/Frame/FrPass.h"
#include "Engine/Gr/Dx9/Dx9Ddi.h"
#include "Engine/Gr/GrDevice.h"
#include "Engine/Gr/GrTrans.h"
#include "Kx/Ui/Controls/UiCtlProgress.h"
#include "Tests/Engine/Controls/CtlTestEnv.h"
#include "Tests/Support/GlDevice.h"
#include "Tests/Support/GoldenImage.h"
#include "Tests/Support/TestArchive.h"
#include "Tools/ContentBuilder/CbShellArt.h"

namespace UiCtlProgressGlTests {

constexpr u32 SHOT_WIDTH = 1024, SHOT_HEIGHT = 768;
constexpr int SHOT_TOLERANCE = 8;
constexpr double SHOT_SHARE = 0.995;
constexpr u32 SHOT_CLEAR = 0xFF28303C;

class UiCtlProgressGlTest : public FrameInputTest::InputFixture {
protected:
    void SetUp() override {
        ASSERT_TRUE(m_archive.Ok());
        for (const UiCtlProgressArtFile& f : UI_CTL_PROGRESS_ART_FILES)
            m_archive.Put(f.fileId, CbShellArt(f.fileId));
        m_archive.WaitIdle();
        GrTransformLoadIdentity(GR_TRANSFORM_PROJECTION);
        m_device = m_gl.Start(SHOT_WIDTH, SHOT_HEIGHT);
        ASSERT_NE(m_device, nullptr);
        FramePassSetDevice(m_device);
        InputFixture::SetUp();
    }
    void TearDown() override {
        InputFixture::TearDown();
        FrameShutdown();
        FrameFlushArtCache();
        m_gl.Stop();
        m_device = nullptr;
        EXPECT_EQ(Dx9DdiContextSlots(), 0u);
    }
    GoldenImage::Rgb Shot() {
        GrDeviceClear(m_device, GR_CLEAR_COLOR | GR_CLEAR_DEPTH, &SHOT_CLEAR);
        FrameLayoutPass();
        FrameContentUpdate(0);
        FrameCacheDraw(0);
        std::vector<u32> pixels(SHOT_WIDTH * SHOT_HEIGHT, 0);
        const u32 size[2] = {SHOT_WIDTH, SHOT_HEIGHT};
        GrDeviceReadFrame(m_device, 0, size, pixels.data());
        GrDeviceEndFrame(m_device);
        EXPECT_EQ(GrDeviceGetStatus(m_device), DDI_OK);
        GoldenImage::Rgb image{SHOT_WIDTH, SHOT_HEIGHT, {}};
        image.pixels.reserve(pixels.size() * 3);
        for (u32 p : pixels)
            image.pixels.insert(image.pixels.end(), {(u8)(p >> 16), (u8)(p >> 8), (u8)p});
        return image;
    }
    // Frames until two in a row are the same (the art has arrived), bounded by time.
    GoldenImage::Rgb SettledShot() {
        GoldenImage::Rgb last = Shot();
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        for (;;) {
            GoldenImage::Rgb next = Shot();
            if (next.pixels == last.pixels || std::chrono::steady_clock::now() > end)
                return next;
            last = std::move(next);
        }
    }
    // The frame's time moves on (cross-fades and flashes run on it).
    void Run(float seconds) {
        float record[2] = {seconds, seconds};
        FrameMsgBroadcast(FRAME_MSG_UPDATE, (uintptr_t)record, 0);
    }
    FrameId Bar(FrameProc proc, u32 style, FrameVec2 at, FrameVec2 size, u32 current, u32 max = 100) {
        const FrameId f = FrameCreate(root, style, m_next++, proc, 0, nullptr);
        FrameSetRect(f, at, size);
        FrameSendMessage(f, CTL_PROGRESS_MSG_SET_MAX, max, 0);
        FrameSendMessage(f, CTL_PROGRESS_MSG_SET_CURRENT, current, 0);
        return f;
    }

    TestSupport::TestArchive m_archive;
    TestSupport::GlDevice m_gl;
    HGrDevice m_device = nullptr;
    u32 m_next = 1;
};

TEST_F(UiCtlProgressGlTest, TheBarsMatchTheirReference) {
    const u32 percent = CTL_PROGRESS_STYLE_PERCENT;
    // Left column: the stat bar's skins 0..8 and 9 (the plain fill), filling further down.
    for (u32 skin = 0; skin <= 9; ++skin) {
        const FrameId f =
            Bar(UiCtlProgressStatProc, percent, {30, 720 - 36.0f * (float)skin}, {280, 24}, 10 + 9 * skin);
        FrameSendMessage(f, UI_CTL_PROGRESS_STAT_MSG_SET_SKIN, skin, 0);
    }
    // Middle column: team health in colours 0..7.
    for (u32 color = 0; color < 8; ++color) {
        const FrameId f = Bar(UiCtlProgressStatProc, 0, {360, 720 - 36.0f * (float)color}, {280, 20}, 70);
        FrameSendMessage(f, UI_CTL_PROGRESS_STAT_MSG_SET_COLOR, color, 0);
        FrameSendMessage(f, UI_CTL_PROGRESS_STAT_MSG_SET_SKIN, 5, 0);
    }
    // A cap at 80 with arrows falling; arrows rising beside a text; hover, highlight and both;
    // dimmed; the wide frame; a vertical bar.
    const FrameId capped = Bar(UiCtlProgressStatProc, percent, {360, 420}, {280, 24}, 45);
    FrameSendMessage(capped, UI_CTL_PROGRESS_STAT_MSG_SET_SKIN, 5, 0);
    FrameSendMessage(capped, UI_CTL_PROGRESS_STAT_MSG_SET_CAP, 80, 0);
    FrameSendMessage(capped, UI_CTL_PROGRESS_STAT_MSG_SET_ARROWS, (uintptr_t)-3, 0);
    const FrameId rising = Bar(UiCtlProgressStatProc, percent, {360, 384}, {280, 24}, 60);
    FrameSendMessage(rising, UI_CTL_PROGRESS_STAT_MSG_SET_SKIN, 3, 0);
    FrameSendMessage(rising, UI_CTL_PROGRESS_STAT_MSG_SET_ARROWS, 5, 0);
    for (u32 i = 0; i < 3; ++i) {
        const FrameId f = Bar(UiCtlProgressStatProc, 0, {360, 348 - 30.0f * (float)i}, {280, 20}, 55);
        FrameSendMessage(f, UI_CTL_PROGRESS_STAT_MSG_SET_SKIN, 6, 0);
        if (i != 1)
            FrameSendMessage(f, UI_CTL_PROGRESS_STAT_MSG_OVERLAY_A, 1, 0);
        if (i != 0)
            FrameSendMessage(f, UI_CTL_PROGRESS_STAT_MSG_OVERLAY_B, 1, 0);
    }
    const FrameId dimmed = Bar(UiCtlProgressStatProc, UI_CTL_PROGRESS_STYLE_DIMMED | percent, {360, 250}, {280, 24}, 65);
    FrameSendMessage(dimmed, UI_CTL_PROGRESS_STAT_MSG_SET_SKIN, 0, 0);
    const FrameId wide = Bar(UiCtlProgressStatProc, UI_CTL_PROGRESS_STYLE_WIDE_FRAME | percent, {360, 210}, {280, 24}, 35);
    FrameSendMessage(wide, UI_CTL_PROGRESS_STAT_MSG_SET_SKIN, 4, 0);
    const FrameId upright = Bar(UiCtlProgressStatProc, 0, {670, 480}, {24, 260}, 60);
    FrameSendMessage(upright, UI_CTL_PROGRESS_STAT_MSG_SET_SKIN, 3, 0);

    // Right column: the action bar in skins 0..3 and plain, one of them flashing.
    for (u32 skin = 0; skin <= 4; ++skin) {
        const FrameId f = Bar(UiCtlProgressActionProc, 0, {720, 720 - 40.0f * (float)skin}, {270, 24}, 20 + 15 * skin);
        FrameSendMessage(f, UI_CTL_PROGRESS_ACTION_MSG_SET_SKIN, skin, 0);
    }
    const FrameId flashing = Bar(UiCtlProgressActionProc, 0, {720, 500}, {270, 24}, 90);
    FrameSendMessage(flashing, UI_CTL_PROGRESS_ACTION_MSG_SET_SKIN, 1, 0);
    FrameSendMessage(flashing, UI_CTL_PROGRESS_ACTION_MSG_FLASH, 0, 0);
    // The fill bar turned to a warm fill in a gold border, arrows rising; rectangle bars.
    const FrameId fill = Bar(UiCtlProgressFillProc, 0, {720, 440}, {270, 20}, 40);
    const u32 fillColor = 0xFFE08040, borderColor = 0xFFE2B64A;
    FrameSendMessage(fill, UI_CTL_PROGRESS_FILL_MSG_SET_FILL_COLOR, (uintptr_t)&fillColor, 0);
    FrameSendMessage(fill, UI_CTL_PROGRESS_FILL_MSG_SET_BORDER_COLOR, (uintptr_t)&borderColor, 0);
    FrameSendMessage(fill, UI_CTL_PROGRESS_FILL_MSG_SET_ARROWS, 2, 0);
    for (u32 i = 0; i < 3; ++i) {
        const FrameId f = Bar(UiCtlProgressRectProc, 0, {720, 400 - 16.0f * (float)i}, {270, 6}, 25 + 30 * i);
        FrameSendMessage(f, UI_CTL_PROGRESS_RECT_MSG_SET_COLOR, i == 1 ? 0xFF60C0F0 : 0xFFE2B64A, 0);
    }

    Shot();
    Run(0.2f);  // the flash at its height, the colours halfway
    Run(0.05f);
    const GoldenImage::Rgb shot = SettledShot();
    const std::string failure = GoldenImage::CheckReference(shot, "Tests/Kx/Ui/Controls/Gl/Golden/UiCtlProgress.png",
                                                             SHOT_TOLERANCE, SHOT_SHARE);
    EXPECT_TRUE(failure.empty()) << failure;
}

// A bar whose value moves after it was drawn (its fill's vertices rewritten in place, the device
// told to drop its copy) draws as a bar made at that value: the stat and action bars' blocks
// against those of fresh bars 100 units below, pixel for pixel.
TEST_F(UiCtlProgressGlTest, ABarMovedInPlaceDrawsAsAFreshBar) {
    const FrameId stat = Bar(UiCtlProgressStatProc, 0, {30, 600}, {280, 24}, 40);
    FrameSendMessage(stat, UI_CTL_PROGRESS_STAT_MSG_SET_SKIN, 0, 0);
    FrameSendMessage(stat, UI_CTL_PROGRESS_STAT_MSG_SET_CAP, 90, 0);
    const FrameId action = Bar(UiCtlProgressActionProc, 0, {400, 600}, {270, 24}, 40);
    FrameSendMessage(action, UI_CTL_PROGRESS_ACTION_MSG_SET_SKIN, 1, 0);
    Run(1);
    const GoldenImage::Rgb before = SettledShot();
    FrameSendMessage(stat, CTL_PROGRESS_MSG_SET_CURRENT, 60, 0);
    FrameSendMessage(action, CTL_PROGRESS_MSG_SET_CURRENT, 55, 0);
    const FrameId freshStat = Bar(UiCtlProgressStatProc, 0, {30, 500}, {280, 24}, 60);
    FrameSendMessage(freshStat, UI_CTL_PROGRESS_STAT_MSG_SET_SKIN, 0, 0);
    FrameSendMessage(freshStat, UI_CTL_PROGRESS_STAT_MSG_SET_CAP, 90, 0);
    const FrameId freshAction = Bar(UiCtlProgressActionProc, 0, {400, 500}, {270, 24}, 55);
    FrameSendMessage(freshAction, UI_CTL_PROGRESS_ACTION_MSG_SET_SKIN, 1, 0);
    Run(1);
    const GoldenImage::Rgb after = SettledShot();
    // Rows of the moved bars (with their frames' margins), the fresh ones 100 rows further down.
    const u32 top = SHOT_HEIGHT - 632, bottom = SHOT_HEIGHT - 592;
    u32 differing = 0, moved = 0;
    for (u32 row = top; row < bottom; ++row) {
        for (u32 x = 20; x < 680; ++x) {
            for (u32 c = 0; c < 3; ++c) {
                const size_t at = ((size_t)row * SHOT_WIDTH + x) * 3 + c;
                const size_t below = ((size_t)(row + 100) * SHOT_WIDTH + x) * 3 + c;
                differing += std::abs((int)after.pixels[at] - (int)after.pixels[below]) > SHOT_TOLERANCE;
                moved += before.pixels[at] != after.pixels[at];
            }
        }
    }
    EXPECT_EQ(differing, 0u);
    EXPECT_GT(moved, 1000u);  // the fills did move
}

}  // namespace UiCtlProgressGlTests
