// The login screen as the player sees it: the interface started on the real back end in an
// offscreen window of 1,024 x 768 with the start files the road serves and the program's own
// interface wiring, captured by the screenshot key as a bitmap (the `bmp` option) and compared
// with the reference kept beside this file: every channel within 8 on at least 99.5% of the
// pixels. A mismatch keeps the capture and a difference image (mismatching pixels red) under
// Golden/ in the build folder; THV_UPDATE_GOLDEN=1 writes the capture as the new reference.
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "Base/Os/Linux/Install/InInstall.h"
#include "Base/Os/Linux/OsPath.h"
#include "Engine/Frame/FrText.h"
#include "Engine/Frame/FrameInt.h"
#include "Engine/Gr/GrMaterial.h"
#include "Engine/Gr/GrModules.h"
#include "Engine/Gr/GrTexture.h"
#include "Kx/Main/MainWire.h"
#include "Kx/Ui/Account/ActLogin.h"
#include "Kx/Ui/Pregame/UiPregame.h"
#include "Kx/Ui/Shell/UiGame.h"
#include "Kx/Ui/Shell/UiRoot.h"
#include "Tests/Base/Os/Linux/Install/InTestTexts.h"
#include "Tests/Kx/Ui/UiTestEnv.h"
#include "Tests/Support/LocaleC.h"
#include "Tests/Support/GoldenImage.h"
#include "Tests/Support/WideText.h"
#include "Tools/ContentBuilder/CbShellArt.h"
#include "Tools/ContentBuilder/CbPregameScene.h"
#include "Tools/ContentBuilder/CbStartFiles.h"

namespace ActLoginScreenshotTests {

namespace {

namespace fs = std::filesystem;
using UiTest::E;

constexpr u32 KEY_SCREENSHOT = 174;
constexpr int TOLERANCE = 8;
constexpr double SHARE = 0.995;
constexpr u32 WIDTH = 1024, HEIGHT = 768;
constexpr u32 PREGAME_CLEAR = 0x111523;  // the pregame scene's clear colour
const char* const REFERENCE = "Tests/Kx/Ui/Account/Golden/ActLoginScreen.png";
const char* const REFERENCE_TYPED = "Tests/Kx/Ui/Account/Golden/ActLoginScreenTyped.png";

using TestSupport::Narrow;
using TestSupport::LocaleC;

class ActLoginScreenshotTest : public UiTest::Fixture {
protected:
    // What Capture types into the login's account and password fields before it captures, and
    // where the account field stood then (root units, which are the capture's pixels here).
    std::u16string m_account, m_password;
    FrameRect m_accountRect{}, m_accountClient{};

    void SetUp() override {
        UiTest::Fixture::SetUp();
        InResetForTest();
        InInitialize(IN_TEST_TEXTS, nullptr);
    }
    void TearDown() override {
        UiTest::Fixture::TearDown();
        InResetForTest();
    }
    static std::string ScreensFolder() {
        char16_t home[OS_MAX_PATH];
        InGetUserDataPath(home, OS_MAX_PATH);
        return Narrow(home) + "/Screens";
    }
    static FrameId LoginField(u32 child) {
        const FrameId game = FrameGetChild(FrameGetChild(0, 0), UI_ROOT_CHILD_GAME);
        const FrameId screen = FrameGetChild(FrameGetChild(game, UI_GAME_CHILD_PREGAME), UI_PREGAME_CHILD_LOGIN);
        const FrameId dialog = FrameGetChild(screen, ACT_LOGIN_CHILD_DIALOG_FIRST + ACT_DLG_LOGIN);
        return FrameGetChild(FrameGetChild(FrameGetChild(dialog, ACT_DLG_LOGIN_CHILD_PAGE), 0), child);
    }
    static void Type(FrameId field, const std::u16string& text) {
        ASSERT_NE(field, 0u);
        for (char16_t c : text) {
            const FrameKeyMsg key{c, 0, 0};
            FrameMsgSend(FrameFromId(field), FRAME_MSG_CHAR, (uintptr_t)&key, 0);
        }
    }
    // The capture of the login screen standing on the road's start files, with the program's
    // graphics core and interface wired and the `bmp` option; empty when the files fail.
    // The login screen from the start files; without the pregame scene's models the scene is
    // its clear colour behind the screen.
    GoldenImage::Rgb CaptureFromStartFiles(bool sceneModels = true) {
        LocaleC locale;
        std::map<u32, std::string> files = CbStartFiles();
        if (!sceneModels)
            for (u32 id : CB_PREGAME_SCENE_MODELS)
                files.erase(id);
        UiTest::LocalContent content(files);
        EXPECT_TRUE(content.Ok());
        if (!content.Ok())
            return {};
        MainWireGraphicsCore();
        MainWireInterface();
        ParamSetFlag(PARAM_FLAG_BMP, 1);
        GoldenImage::Rgb shot = Capture();
        ParamSetFlag(PARAM_FLAG_BMP, 0);
        FrameSetFontProcs(nullptr);
        return shot;
    }
    // The login screen drawn and settled (its fades run 0.25 s; a tick is 0.1 s), then one
    // capture through the root's screenshot key; the bitmap written, decoded.
    GoldenImage::Rgb Capture() {
        fs::remove_all(ScreensFolder());
        bool started = false;
        InTick([&] {
            started = Start();
            UiCreateRoot();
        });
        EXPECT_TRUE(started);
        if (!started)
            return {};
        for (u32 frame = 0; frame < 20; ++frame) {
            Drain();
            Tick();
        }
        EXPECT_TRUE(Logged("Login screen created"));
        EXPECT_EQ(UiGetState(), UI_STATE_PREGAME_LOGIN);
        if (!m_account.empty() || !m_password.empty()) {
            InTick([&] {
                Type(LoginField(ACT_CTL_LOGIN_CHILD_ACCOUNT), m_account);
                Type(LoginField(ACT_CTL_LOGIN_CHILD_PASSWORD), m_password);
                m_accountRect = FrameGetRect(LoginField(ACT_CTL_LOGIN_CHILD_ACCOUNT));
                m_accountClient = FrameGetClientRect(LoginField(ACT_CTL_LOGIN_CHILD_ACCOUNT));
            });
            for (u32 frame = 0; frame < 5; ++frame) {
                Drain();
                Tick();
            }
        }
        InTick([] {
            const FrameKeyMsg key{KEY_SCREENSHOT, 0, 0};
            FrameMsgSend(FrameFromId(FrameGetChild(0, 0)), FRAME_MSG_KEY_DOWN, (uintptr_t)&key, 0);
        });
        for (u32 frame = 0; frame < 3; ++frame) {
            Drain();
            Tick();
        }
        Stop();
        std::vector<std::string> files;
        for (const auto& entry : fs::directory_iterator(ScreensFolder(), fs::directory_options::skip_permission_denied))
            files.push_back(entry.path().string());
        EXPECT_EQ(files.size(), 1u);
        if (files.size() != 1)
            return {};
        EXPECT_EQ(fs::path(files[0]).extension(), ".bmp");
        return GoldenImage::DecodeBmp(GoldenImage::ReadFile(files[0]));
    }
};

TEST_F(ActLoginScreenshotTest, TheLoginScreenMatchesItsReference) {
    const GoldenImage::Rgb shot = CaptureFromStartFiles();
    ASSERT_EQ(shot.width, WIDTH);
    ASSERT_EQ(shot.height, HEIGHT);

    const std::string failure = GoldenImage::CheckReference(shot, REFERENCE, TOLERANCE, SHARE);
    EXPECT_TRUE(failure.empty()) << failure;
}

// Typed fields keep their text inside their borders, centred on their height: an account name
// that fits starts past the field's left border (its first glyph whole), and a password longer
// than its field scrolls to keep its end, where the caret is, in view.
TEST_F(ActLoginScreenshotTest, TypedFieldsShowTheirTextInsideTheirBorders) {
    m_account = u"player@thornvale.example";
    m_password = std::u16string(60, u'x');
    const GoldenImage::Rgb shot = CaptureFromStartFiles();
    ASSERT_EQ(shot.width, WIDTH);
    ASSERT_EQ(shot.height, HEIGHT);

    const std::string failure = GoldenImage::CheckReference(shot, REFERENCE_TYPED, TOLERANCE, SHARE);
    EXPECT_TRUE(failure.empty()) << failure;
}

// An account name far wider than its field (the 63 characters the field takes) is drawn whole
// inside the field's client area and nowhere else: the ring from a few pixels outside the field
// to its client area (the border and the screen around it) and the client area's first and last
// rows, where descenders drawn low would be cut, are as the screen is with nothing typed, while
// the client area's left and right ends both show text.
TEST_F(ActLoginScreenshotTest, ALongAccountNameStaysInsideItsField) {
    m_account = u"a.player.with.a.very.long.name.typed.in.full@thornvale.example";
    ASSERT_EQ(m_account.size(), 62u);
    const GoldenImage::Rgb shot = CaptureFromStartFiles();
    ASSERT_EQ(shot.width, WIDTH);
    ASSERT_EQ(shot.height, HEIGHT);
    const FrameRect r = m_accountRect, c = m_accountClient;
    ASSERT_TRUE(c.x0 > r.x0 && c.y0 > r.y0 && c.x1 < r.x1 && c.y1 < r.y1 && c.x1 - c.x0 > 100 && c.y1 - c.y0 > 10)
        << r.x0 << " " << r.y0 << " " << r.x1 << " " << r.y1 << " / " << c.x0 << " " << c.y0 << " " << c.x1 << " "
        << c.y1;
    // In pixels: the picture's rows run down from its top, the root's y up from its bottom.
    constexpr u32 OUT = 6;  // how far outside the field the ring reaches
    const u32 ox0 = (u32)std::floor(r.x0) - OUT, oy0 = HEIGHT - (u32)std::ceil(r.y1) - OUT;
    const u32 ox1 = (u32)std::ceil(r.x1) + OUT, oy1 = HEIGHT - (u32)std::floor(r.y0) + OUT;
    const u32 ix0 = (u32)std::ceil(c.x0), iy0 = HEIGHT - (u32)std::floor(c.y1);
    const u32 ix1 = (u32)std::floor(c.x1), iy1 = HEIGHT - (u32)std::ceil(c.y0);
    const struct {
        const char* label;
        GoldenImage::Region region;
    } ring[] = {
        {"above", {ox0, oy0, ox1 - ox0, iy0 - oy0}},
        {"below", {ox0, iy1, ox1 - ox0, oy1 - iy1}},
        {"left", {ox0, iy0, ix0 - ox0, iy1 - iy0}},
        {"right", {ix1, iy0, ox1 - ix1, iy1 - iy0}},
        // The client area clips what is drawn: glyphs set too high or too low are cut there, so
        // its first and last two rows hold no text either.
        {"client top", {ix0, iy0, ix1 - ix0, 2}},
        {"client bottom", {ix0, iy1 - 2, ix1 - ix0, 2}},
    };
    for (const auto& part : ring) {
        const std::string failure =
            GoldenImage::CheckReferenceRegion(shot, REFERENCE, part.region, part.label, TOLERANCE, 1.0);
        EXPECT_TRUE(failure.empty()) << part.label << ": " << failure;
    }
    // Text at both ends of the client area: pixels unlike the empty field's in each end's quarter.
    const char* source = std::getenv("THV_SOURCE_DIR");
    ASSERT_NE(source, nullptr);
    const GoldenImage::Rgb empty = GoldenImage::DecodePng(GoldenImage::ReadFile(std::string(source) + "/" + REFERENCE));
    ASSERT_EQ(empty.width, WIDTH);
    const u32 quarter = (ix1 - ix0) / 4;
    for (const u32 from : {ix0, ix1 - quarter}) {
        u32 differing = 0;
        for (u32 y = iy0; y < iy1; ++y)
            for (u32 x = from; x < from + quarter; ++x) {
                const size_t at = ((size_t)y * WIDTH + x) * 3;
                for (u32 k = 0; k < 3; ++k)
                    if (std::abs(shot.pixels[at + k] - empty.pixels[at + k]) > 3 * TOLERANCE) {
                        ++differing;
                        break;
                    }
            }
        EXPECT_GT(differing, 20u) << "no text in the client area's quarter from " << from;
    }
}

// The screen's logo (archive file 134737) and the root's title-bar buttons (164437, six faces of
// 21 x 21) reach the window from the start files as the content builder drew them. The logo is
// 512 x 128, centred, its top 18 units below the top of the screen; the buttons stand where the
// form "UiRoot" puts them, their normal faces (0 close, 2 restore, 4 minimise) stretched over
// their rectangles. Each point is sampled where the builder's picture is one colour around it,
// so the filtering and the buttons' stretch do not move it; a clear point of the logo shows the
// pregame scene behind the login, which without its scene models is its clear colour.
TEST_F(ActLoginScreenshotTest, TheLogoAndTitleButtonsAreDrawnFromTheirArt) {
    // Over the scene's clear colour, where the art is transparent.
    const GoldenImage::Rgb shot = CaptureFromStartFiles(false);
    ASSERT_EQ(shot.width, WIDTH);
    ASSERT_EQ(shot.height, HEIGHT);

    // A point of a face (its left edge at column `left` of the art), and where the face's top
    // left corner lands on the screen with its scale.
    struct Point {
        const char* what;
        u32 fileId, artWidth, left;
        u32 ax, ay, radius;  // the point in the art and how far around it the art is one colour
        float x0, y0, sx, sy;
    };
    const float wide = 22.0f / 21, narrow = 20.0f / 21;
    const Point points[] = {
        {"the logo's T", 134737, 512, 0, 48, 50, 3, 256, 18, 1, 1},
        {"the logo's diamond", 134737, 512, 0, 256, 104, 2, 256, 18, 1, 1},
        {"clear above the logo's name", 134737, 512, 0, 256, 4, 3, 256, 18, 1, 1},
        {"the close button's face", 164437, 128, 0, 10, 4, 1, 1002, 2, narrow, narrow},
        {"the close button's cross", 164437, 128, 0, 10, 10, 1, 1002, 2, narrow, narrow},
        {"the restore button's face", 164437, 128, 42, 58, 16, 1, 978, 2, wide, narrow},
        {"the minimise button's face", 164437, 128, 84, 94, 4, 1, 954, 2, wide, narrow},
        {"the minimise button's bar", 164437, 128, 84, 94, 14, 1, 954, 2, wide, narrow},
    };
    for (const Point& p : points) {
        SCOPED_TRACE(p.what);
        const std::vector<u32> art = CbShellArtPixels(p.fileId);
        ASSERT_FALSE(art.empty());
        const u32 want = art[(size_t)p.ay * p.artWidth + p.ax];
        for (u32 y = p.ay - p.radius; y <= p.ay + p.radius; ++y)
            for (u32 x = p.ax - p.radius; x <= p.ax + p.radius; ++x)
                ASSERT_EQ(art[(size_t)y * p.artWidth + x], want) << "not one colour";
        ASSERT_TRUE(want >> 24 == 0xFF || want >> 24 == 0);
        const u32 rgb = want >> 24 ? want & 0xFFFFFF : PREGAME_CLEAR;
        const u32 x = (u32)(p.x0 + ((float)(p.ax - p.left) + 0.5f) * p.sx);
        const u32 y = (u32)(p.y0 + ((float)p.ay + 0.5f) * p.sy);
        const u8* seen = &shot.pixels[((size_t)y * shot.width + x) * 3];
        for (u32 c = 0; c < 3; ++c)
            EXPECT_NEAR(seen[c], (int)(rgb >> (16 - 8 * c) & 0xFF), 12)
                << std::hex << "screen 0x" << (seen[0] << 16 | seen[1] << 8 | seen[2]) << " at " << std::dec << x
                << ", " << y << ", art 0x" << std::hex << rgb;
    }
}

// A figure, not a check (run with --gtest_also_run_disabled_tests, in the release tree): the
// login screen's frame time on the software rasteriser, the median of 200 settled frames, each
// a whole loop pass (update, frame pass, draw and present).
TEST_F(ActLoginScreenshotTest, DISABLED_FrameTime) {
    LocaleC locale;
    UiTest::LocalContent content(CbStartFiles());
    ASSERT_TRUE(content.Ok());
    MainWireGraphicsCore();
    MainWireInterface();
    bool started = false;
    InTick([&] {
        started = Start();
        UiCreateRoot();
    });
    ASSERT_TRUE(started);
    for (u32 frame = 0; frame < 20; ++frame) {
        Drain();
        Tick();
    }
    ASSERT_EQ(UiGetState(), UI_STATE_PREGAME_LOGIN);
    std::vector<double> ms;
    for (u32 frame = 0; frame < 200; ++frame) {
        const auto start = std::chrono::steady_clock::now();
        Tick();
        ms.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
    }
    Stop();
    FrameSetFontProcs(nullptr);
    std::sort(ms.begin(), ms.end());
    std::printf("Login screen frame time (1024 x 768): median %.3f ms, 10th %.3f ms, 90th %.3f ms\n", ms[100], ms[20],
                ms[180]);
}

// The reference files' codec: what it writes it reads back exactly, with every filter in use on
// rows of a gradient, noise and flat runs; the comparison counts per pixel and marks the rest.
TEST(GoldenImage, PngRoundTripAndComparison) {
    GoldenImage::Rgb image{67, 41, {}};
    image.pixels.resize((size_t)image.width * image.height * 3);
    u32 seed = 12345;
    for (u32 y = 0; y < image.height; ++y)
        for (u32 x = 0; x < image.width * 3; ++x) {
            seed = seed * 1103515245u + 12345u;
            const u8 v = y % 3 == 0 ? (u8)(x + y) : y % 3 == 1 ? (u8)(seed >> 16) : (u8)(y * 7);
            image.pixels[(size_t)y * image.width * 3 + x] = v;
        }
    const std::vector<u8> png = GoldenImage::EncodePng(image);
    ASSERT_FALSE(png.empty());
    const GoldenImage::Rgb back = GoldenImage::DecodePng(png);
    EXPECT_EQ(back.width, image.width);
    EXPECT_EQ(back.height, image.height);
    EXPECT_TRUE(back.pixels == image.pixels);
    // A damaged file reads as nothing.
    std::vector<u8> damaged = png;
    damaged.resize(damaged.size() / 2);
    EXPECT_TRUE(GoldenImage::DecodePng(damaged).pixels.empty());

    GoldenImage::Rgb other = image;
    other.pixels[0] = (u8)(other.pixels[0] + 8);   // within
    other.pixels[4] = (u8)(other.pixels[4] ^ 0x80);  // pixel 1 off
    const GoldenImage::Comparison c = GoldenImage::Compare(other, image, 8);
    ASSERT_TRUE(c.sameSize);
    EXPECT_EQ(c.pixels, (u64)image.width * image.height);
    EXPECT_EQ(c.within, c.pixels - 1);
    EXPECT_EQ(c.difference.pixels[3], 255);
    EXPECT_EQ(c.difference.pixels[4], 0);
    EXPECT_FALSE(GoldenImage::Compare(other, GoldenImage::Rgb{}, 8).sameSize);
}

}  // namespace

}  // namespace ActLoginScreenshotTests
