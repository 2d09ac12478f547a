// The compass as the player sees it: drawn by the real back end in an offscreen window on Mesa,
// with the content builder's art, over a plain ground colour. The frame is 256 x 282 units, the
// size it takes on the game view; the player stands in the middle of a map without a picture of
// its own (the background pattern), two characters nearby show as dots, the camera looks
// north-east so that the face's marks turn. Once the art has arrived the picture is compared
// with the reference kept beside this file (Golden/Compass.png): every channel within 8 on at
// least 99.5% of the pixels. THV_UPDATE_GOLDEN=1 writes the reference again (look at it before
// it is kept).
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "Engine/Frame/FrDraw.h"
#include "Engine/Frame/FrPass.h"
#include "Engine/Frame/FrameInt.h"
#include "Engine/Gr/Dx9/Dx9Ddi.h"
#include "Engine/Gr/GrDevice.h"
#include "Engine/Gr/GrTrans.h"
#include "Kx/Pref/Pref.h"
#include "Kx/Ui/Game/GmUiProcs.h"
#include "Kx/Ui/WorldMap/Compass.h"
#include "Kx/Ui/WorldMap/CompassTarget.h"
#include "Tests/Engine/Frame/FrameInputEnv.h"
#include "Tests/Kx/Pref/PrefTestEnv.h"
#include "Tests/Support/GlDevice.h"
#include "Tests/Support/GoldenImage.h"
#include "Tests/Support/InterfaceShot.h"
#include "Tests/Support/TestArchive.h"
#include "Tools/ContentBuilder/CbCompassArt.h"

namespace {

constexpr u32 WIDTH = 1024, HEIGHT = 768;
constexpr int TOLERANCE = 8;
constexpr double SHARE = 0.995;
constexpr u32 CLEAR = 0xFF4A7040;
constexpr u32 PLAYER = 7;
constexpr float MAP_RECT[4] = {-20000, -20000, 20000, 20000};

struct Agent {
    u32 id;
    float x, y;
};
const Agent AGENTS[] = {{PLAYER, 0, 0}, {8, 1500, 2500}, {9, -3000, -1000}};

class CompassGlTest : public FrameInputTest::InputFixture {
protected:
    void SetUp() override {
        ASSERT_TRUE(m_archive.Ok());
        for (const auto& [id, bytes] : CbCompassArtFiles())
            m_archive.Put(id, bytes);
        m_archive.WaitIdle();
        GrTransformLoadIdentity(GR_TRANSFORM_PROJECTION);
        m_device = m_gl.Start(WIDTH, HEIGHT);
        ASSERT_NE(m_device, nullptr);
        FramePassSetDevice(m_device);
        InputFixture::SetUp();
        PrefTest::Reload();
        GmUiProcs p{};
        p.camGetViewDir = [](f32 out[3]) {
            out[0] = out[1] = std::sqrt(0.5f);
            out[2] = -0.3f;
        };
        p.avGetFocusAgent = [] { return PLAYER; };
        p.avValidate = [](u32 agent) { return agent >= PLAYER && agent <= 9; };
        p.avGetPosition = [](u32 agent, f32 out[3]) {
            for (const Agent& a : AGENTS)
                if (a.id == agent)
                    out[0] = a.x, out[1] = a.y, out[2] = 0;
        };
        p.mapGetRect = [](f32 rect[4]) { std::memcpy(rect, MAP_RECT, sizeof MAP_RECT); };
        p.avQueryAgents = [](u32 mask, TArray<u32>* ids) {
            if (mask == COMPASS_AGENT_QUERIES[0].mask)
                for (const Agent& a : AGENTS)
                    ids->Add(a.id);
        };
        GmSetUiProcs(&p);
    }
    void TearDown() override {
        InputFixture::TearDown();
        GmSetUiProcs(nullptr);
        PrefUnload();
        FrameShutdown();
        FrameFlushArtCache();
        m_gl.Stop();
        m_device = nullptr;
        EXPECT_EQ(Dx9DdiContextSlots(), 0u);
    }

    TestSupport::TestArchive m_archive;
    TestSupport::GlDevice m_gl;
    HGrDevice m_device = nullptr;
};

}  // namespace

TEST_F(CompassGlTest, TheFaceTheMiniMapAndTheDotsMatchTheirReference) {
    const FrameId compass = FrameCreate(root, 0, 13, CompassProc, 0, u"Compass");
    FrameSetRect(compass, {32, 32}, {256, 282});
    const GoldenImage::Rgb shot = TestSupport::SettledInterfaceFrame(m_device, WIDTH, HEIGHT, CLEAR);
    ASSERT_EQ(shot.pixels.size(), (size_t)WIDTH * HEIGHT * 3);
    const std::string failure =
        GoldenImage::CheckReference(shot, "Tests/Kx/Ui/WorldMap/Gl/Golden/Compass.png", TOLERANCE, SHARE);
    EXPECT_TRUE(failure.empty()) << failure;
    FrameDestroy(compass);
}

// On a game map with two heroes: the flag buttons along the lower rim, the party flag's and
// hero 2's ready, hero 3's not available, hero 1's placed (its icon stands south-east of the
// player, within range) and withdraw-all ready beside them (Golden/CompassFlags.png).
TEST_F(CompassGlTest, TheFlagButtonsAndAPlacedFlagMatchTheirReference) {
    GmUiProcs p = GmProcs();
    p.missionGetMapKind = [] { return 1u; };
    p.charHeroGetCount = [] { return 2u; };
    p.charHeroActiveAgent = [](u32 n, f32 flag[2]) {
        flag[0] = n == 1 ? 1800.0f : INFINITY;
        flag[1] = n == 1 ? -1200.0f : INFINITY;
        return n == 1 ? 41u : n == 2 ? 42u : 0u;
    };
    GmSetUiProcs(&p);
    const FrameId compass = FrameCreate(root, 0, 13, CompassProc, 0, u"Compass");
    FrameSetRect(compass, {32, 32}, {256, 282});
    const GoldenImage::Rgb shot = TestSupport::SettledInterfaceFrame(m_device, WIDTH, HEIGHT, CLEAR);
    ASSERT_EQ(shot.pixels.size(), (size_t)WIDTH * HEIGHT * 3);
    const std::string failure =
        GoldenImage::CheckReference(shot, "Tests/Kx/Ui/WorldMap/Gl/Golden/CompassFlags.png", TOLERANCE, SHARE);
    EXPECT_TRUE(failure.empty()) << failure;
    FrameDestroy(compass);
}
