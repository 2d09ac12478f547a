// What floats over the world, as the player sees it: drawn by the real back end in an offscreen
// window of 1,024 x 768 on Mesa, with the content builder's art, forms and English texts, over a
// plain ground colour, each picture compared with its reference kept beside this file (every
// channel within 8 on at least 99.5% of the pixels; THV_UPDATE_GOLDEN=1 writes it again, to be
// looked at before it is kept).
//
// The texts over agents (Golden/AgentTexts.png), on transforms set by hand (view and projection
// the identity: a point (x, y, z) shows at (x / z, y / z)): three names over agents a step
// apart, stacked by the overlap avoidance (the lowest with its description on the framed panel,
// hanging below its name, and the status marker), a speech bubble with its tail under its
// agent, and two numbers of one agent, +250 and -1234, side-stepped apart and half-way up their
// curves.
//
// The cutscene's letterbox (Golden/Letterbox.png): the bars at 1,024 x 768, the skip button in
// the lower right corner, the count of players who want to skip in the top bar and a subtitle in
// the bottom bar.
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

#include "Engine/Frame/FrDraw.h"
#include "Engine/Frame/FrPass.h"
#include "Engine/Frame/FrameInt.h"
#include "Engine/Gr/Dx9/Dx9Ddi.h"
#include "Engine/Gr/GrDevice.h"
#include "Engine/Gr/GrTrans.h"
#include "Engine/Text/Text.h"
#include "Kx/Pref/Pref.h"
#include "Kx/Ui/Controls/UiCtlArt.h"
#include "Kx/Ui/Game/AgentText/AgentText.h"
#include "Kx/Ui/Game/GmCinematic.h"
#include "Kx/Ui/Game/GmUiProcs.h"
#include "Kx/UiMsg/UiMsg.h"
#include "Tests/Engine/Controls/CtlTestEnv.h"
#include "Tests/Engine/Frame/FrameInputEnv.h"
#include "Tests/Kx/Pref/PrefTestEnv.h"
#include "Tests/Support/GlDevice.h"
#include "Tests/Support/GmFakeWorld.h"
#include "Tests/Support/GoldenImage.h"
#include "Tests/Support/InterfaceShot.h"
#include "Tests/Support/TestArchive.h"
#include "Tools/ContentBuilder/CbAgentTextArt.h"
#include "Tools/ContentBuilder/CbShellArt.h"
#include "Tools/ContentBuilder/CbStartFiles.h"
#include "Tools/ContentBuilder/CbStringFile.h"

namespace GmOverWorldGlTests {

constexpr u32 WIDTH = 1024, HEIGHT = 768;
constexpr int TOLERANCE = 8;
constexpr double SHARE = 0.995;
constexpr u32 CLEAR = 0xFF4A6A44;
constexpr u32 UI_FORM_FILE = 96337;
constexpr u32 PREF_NO_NAME_FADE = 60;
// The test's own texts, cached under ids no content uses.
constexpr u32 TEXT_OWN = 990000;
constexpr u32 TEXT_SKIP = 755, TEXT_SKIP_COUNT = 756;

class GmOverWorldGlTest : public FrameInputTest::InputFixture {
protected:
    void SetUp() override {
        ASSERT_TRUE(m_archive.Ok());
        for (const auto& [id, bytes] : CbAgentTextArtFiles())
            m_archive.Put(id, bytes);
        for (const UiCtlArtFile& f : UI_CTL_ART_FILES)
            m_archive.Put(f.fileId, CbShellArt(f.fileId));
        m_archive.Put(UI_FORM_FILE, CbUiFormFile());
        m_archive.WaitIdle();
        GrTransformLoadIdentity(GR_TRANSFORM_PROJECTION);
        m_device = m_gl.Start(WIDTH, HEIGHT);
        ASSERT_NE(m_device, nullptr);
        FramePassSetDevice(m_device);
        InputFixture::SetUp();
        FrameLoadFormFile(TestSupport::TestArchive::Path(UI_FORM_FILE).c_str());
        PrefTest::Reload();
        PrefSetFlag(PREF_NO_NAME_FADE, 1);
        for (u32 id : {8u, TEXT_SKIP, TEXT_SKIP_COUNT})
            CtlTest::CachedText(CbStringFileText(nullptr, 0, id), id);
        m_procs.cinematicSendSkip = [] {};
        GmSetUiProcs(&m_procs);
        m_view = FrameCreate(root, FRAME_STYLE_FILL_PARENT, 6, FrameDefProc, 0, nullptr);
        FrameLayoutPass();
    }
    void TearDown() override {
        if (FrameIsValid(m_view))
            FrameDestroy(m_view);
        AtShutdown();
        InputFixture::TearDown();
        GmSetUiProcs(nullptr);
        PrefUnload();
        FrameShutdown();
        FrameFlushArtCache();
        m_gl.Stop();
        m_device = nullptr;
        EXPECT_EQ(Dx9DdiContextSlots(), 0u);
    }

    // A coded text of the test's own, decoded at once.
    const char16_t* Own(const std::u16string& text) {
        m_own.push_back(CtlTest::CachedText(text, TEXT_OWN + (u32)m_own.size()));
        return m_own.back().c_str();
    }
    // An agent whose name's point (feet + 2) shows at (sx, sy) of -1..1, at depth 100.
    void Agent(u32 agent, f32 sx, f32 sy) { m_world.Place(agent, sx * 100, sy * 100, 98); }
    FrameId Name(u32 agent, const char16_t* name, u32 color, const char16_t* desc = nullptr) {
        const uintptr_t w[AT_NAME_WORDS] = {
            agent, 1, 1, (uintptr_t)name, (uintptr_t)-3, color, 0, 0, (uintptr_t)desc, 0xFFD8D0B0, 0};
        return FrameCreate(m_view, 0x100, AT_RANGE_NAME + agent, AtNameProc, (uintptr_t)w, nullptr);
    }
    // Frames drawn, the avoidance run before each, until two in a row are the same (the art has
    // arrived) or 30 s have passed: the last one.
    GoldenImage::Rgb Settled(bool avoid) {
        auto frame = [&] {
            if (avoid)
                AtAvoidUpdate(0.016f);
            return TestSupport::InterfaceFrame(m_device, WIDTH, HEIGHT, CLEAR);
        };
        GoldenImage::Rgb last = frame();
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        for (;;) {
            GoldenImage::Rgb next = frame();
            if (next.pixels == last.pixels || std::chrono::steady_clock::now() > end)
                return next;
            last = std::move(next);
        }
    }

    TestSupport::TestArchive m_archive;
    TestSupport::GlDevice m_gl;
    HGrDevice m_device = nullptr;
    GmUiProcs m_procs{};
    TestSupport::GmFakeWorld m_world;
    FrameId m_view = 0;
    std::vector<std::u16string> m_own;
};

TEST_F(GmOverWorldGlTest, NamesABubbleAndNumbersMatchTheirReference) {
    GrTransformLoadIdentity(GR_TRANSFORM_VIEW);
    GrTransformLoadIdentity(GR_TRANSFORM_PROJECTION);
    AtInitialize();
    // Three names a step apart: they overlap and stack by their centres; only the name line
    // takes part, so the described one is the lowest.
    Agent(1, -0.45f, 0.40f);
    Agent(2, -0.44f, 0.40f);
    Agent(3, -0.46f, 0.39f);
    Name(1, Own(u"Rowan Ash"), 0xFFFFFFFF);
    Name(2, Own(u"Koss the Bold"), 0xFF9CE07A);
    Name(3, Own(u"Master Togo"), 0xFFFFD060, Own(u"Trader of rare goods"));
    if (const FrameId marked = FrameGetChild(m_view, AT_RANGE_NAME + 3)) {
        const uintptr_t status[3] = {3, 0x80000000u, 0x80000000u};
        FrameSendMessage(marked, UI_MSG_CHAR_STATUS_CHANGED, (uintptr_t)status, 3);
    }
    // A bubble over a fourth agent.
    Agent(4, 0.45f, 0.05f);
    const uintptr_t bubble[AT_MONOLOG_WORDS] = {
        4, (uintptr_t)Own(u"Well met! The road north is clear today."), 0, 0};
    FrameCreate(m_view, 0, AT_RANGE_MONOLOG + 4, AtMonologProc, (uintptr_t)bubble, nullptr);
    // Two numbers of a fifth agent made together (the second steps aside), then half-way up
    // their curves.
    Agent(5, 0.0f, -0.45f);
    FrameId floaters[2];
    for (u32 i = 0; i < 2; ++i) {
        uintptr_t w[AT_FLOAT_WORDS] = {};
        w[AT_FLOAT_AGENT] = 5;
        w[AT_FLOAT_NUMBER] = (uintptr_t)(u32)(i == 0 ? 250 : -1234);
        floaters[i] = FrameCreate(m_view, 0, AT_RANGE_FLOAT + 5, AtModelNumberProc, (uintptr_t)w, nullptr);
    }
    for (FrameId floater : floaters) {
        const f32 seconds = 0.6f;
        FrameMsgSend(FrameFromId(floater), FRAME_MSG_RENDER, (uintptr_t)&seconds, 0);
    }
    const GoldenImage::Rgb shot = Settled(true);
    ASSERT_EQ(shot.pixels.size(), (size_t)WIDTH * HEIGHT * 3);
    const std::string failure =
        GoldenImage::CheckReference(shot, "Tests/Kx/Ui/Game/Gl/Golden/AgentTexts.png", TOLERANCE, SHARE);
    EXPECT_TRUE(failure.empty()) << failure;
}

TEST_F(GmOverWorldGlTest, TheLetterboxWithItsSubtitleAndSkipCountMatchesItsReference) {
    FrameCreate(m_view, FRAME_STYLE_FILL_PARENT, 1, GmCinematicProc, 0, nullptr);
    FrameLayoutPass();
    // A cutscene that started at a non-zero value: bars, skip button and count, no title.
    FrameBroadcast(UI_MSG_LOAD_SCREEN_FADE, 1, 0);
    const uintptr_t count[2] = {2, 5};
    FrameBroadcast(UI_MSG_CINEMATIC_SKIP_COUNT, (uintptr_t)count, 2);
    const uintptr_t subtitle[2] = {(uintptr_t)Own(u"The gates of Thornvale open at dawn."), 60000};
    FrameBroadcast(UI_MSG_CINEMATIC_SUBTITLE, (uintptr_t)subtitle, 2);
    const GoldenImage::Rgb shot = Settled(false);
    ASSERT_EQ(shot.pixels.size(), (size_t)WIDTH * HEIGHT * 3);
    const std::string failure =
        GoldenImage::CheckReference(shot, "Tests/Kx/Ui/Game/Gl/Golden/Letterbox.png", TOLERANCE, SHARE);
    EXPECT_TRUE(failure.empty()) << failure;
}

}  // namespace GmOverWorldGlTests
