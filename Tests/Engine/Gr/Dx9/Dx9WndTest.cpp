// The device window's procedure: Alt+Enter and maximise between the display modes, display
// changes, and moves and sizes written back as metrics.
#include "Tests/Engine/Gr/Dx9/Dx9TestUtil.h"

namespace Dx9WndTests {

namespace {

using namespace Dx9Test;

class Dx9WndTest : public Dx9Fixture {
protected:
    void SetUp() override {
        Dx9Fixture::SetUp();
        SetMetric(GR_MODE_WINDOWED, GR_METRIC_WIDTH, 640);
        SetMetric(GR_MODE_WINDOWED, GR_METRIC_HEIGHT, 480);
        SetMetric(GR_MODE_FULLSCREEN, GR_METRIC_REFRESH_RATE, 75);
        ASSERT_EQ(CreateContext(0), DDI_OK);
        context = Dx9DdiGetContext(0);
        ASSERT_EQ(Entry(0, Rec(DDI_CMD_UPDATE).W(GR_PENDING_ALL)), DDI_OK);
    }
    void TearDown() override {
        EXPECT_EQ(DestroyContext(0), DDI_OK);
        Dx9Fixture::TearDown();
    }
    void Send(u32 message, uintptr_t wParam, intptr_t lParam) {
        Dx9WndProc(context, OsInputRawMsg{context->devWindow, message, wParam, lParam, 0});
    }
    void AltEnter() { Send(OSMSG_SYSCOMMAND, OS_SC_KEYMENU, 13); }
    Dx9Context* context = nullptr;
};

TEST_F(Dx9WndTest, AltEnterTradesWindowedAndFullScreen) {
    ASSERT_EQ(context->devMode, (u32)GR_MODE_WINDOWED);
    AltEnter();
    EXPECT_EQ(context->devMode, (u32)GR_MODE_FULLSCREEN);
    EXPECT_EQ(Core().mode, (u32)GR_MODE_FULLSCREEN);
    EXPECT_EQ(Windows().style, (u32)OS_GL_STYLE_FULLSCREEN);
    // Full screen takes the desktop's size and the chosen refresh rate.
    EXPECT_EQ(Core().metrics[GR_MODE_FULLSCREEN][GR_METRIC_WIDTH], 1024u);
    EXPECT_EQ(Core().metrics[GR_MODE_FULLSCREEN][GR_METRIC_HEIGHT], 768u);
    EXPECT_EQ(Core().metrics[GR_MODE_FULLSCREEN][GR_METRIC_COLOR_BITS], 32u);
    EXPECT_EQ(context->backBufferDesc.Width, 1024u);
    AltEnter();
    EXPECT_EQ(context->devMode, (u32)GR_MODE_WINDOWED);
    EXPECT_EQ(Windows().style, (u32)OS_GL_STYLE_FRAMED);
    EXPECT_EQ(context->backBufferDesc.Width, 640u);
    EXPECT_EQ(Core().metrics[GR_MODE_WINDOWED][GR_METRIC_WIDTH], 640u);
    EXPECT_EQ(Core().resets, 2u);
}

TEST_F(Dx9WndTest, ARefusedRefreshRateIsRetriedAtTheDefaultRate) {
    // Both depth formats refused at the chosen rate; the default rate is taken.
    D3d9InjectFault(Dx9BindPeek(), {"Reset", D3DERR_INVALIDCALL, 0, 2});
    AltEnter();
    EXPECT_EQ(context->devMode, (u32)GR_MODE_FULLSCREEN);
    EXPECT_EQ(Core().metrics[GR_MODE_FULLSCREEN][GR_METRIC_REFRESH_RATE], 0u);
    EXPECT_EQ(context->devLost, 0u);
    AltEnter();
    // Refused at both rates: back to windowed, with the chosen rate kept.
    SetMetric(GR_MODE_FULLSCREEN, GR_METRIC_REFRESH_RATE, 75);
    D3d9InjectFault(Dx9BindPeek(), {"Reset", D3DERR_INVALIDCALL, 0, 4});
    AltEnter();
    EXPECT_EQ(context->devMode, (u32)GR_MODE_WINDOWED);
    EXPECT_EQ(Core().metrics[GR_MODE_FULLSCREEN][GR_METRIC_REFRESH_RATE], 75u);
    EXPECT_EQ(context->devLost, 0u);
}

TEST_F(Dx9WndTest, HiddenWindowsKeepTheirModeAndOtherKeyMenusDoNothing) {
    const u32 resets = Core().resets;
    Send(OSMSG_SYSCOMMAND, OS_SC_KEYMENU, 'f');
    EXPECT_EQ(context->devMode, (u32)GR_MODE_WINDOWED);
    Core().mode = GR_MODE_HIDDEN;
    ASSERT_EQ(Entry(0, Rec(DDI_CMD_UPDATE).W(0x80)), DDI_OK);
    EXPECT_EQ(context->devMode, (u32)GR_MODE_HIDDEN);
    EXPECT_FALSE(Windows().shown);
    const u32 hiddenResets = Core().resets;
    AltEnter();
    EXPECT_EQ(context->devMode, (u32)GR_MODE_HIDDEN);
    EXPECT_EQ(Core().resets, hiddenResets);
    EXPECT_GE(hiddenResets, resets);
}

TEST_F(Dx9WndTest, AMaximiseGoesFullScreen) {
    Send(OSMSG_SYSCOMMAND, OS_SC_MAXIMIZE, 0);
    EXPECT_EQ(context->devMode, (u32)GR_MODE_FULLSCREEN);
    // A full screen that cannot be made goes back.
    AltEnter();
    D3d9InjectFault(Dx9BindPeek(), {"Reset", D3DERR_INVALIDCALL, 0, 2});
    Send(OSMSG_SYSCOMMAND, OS_SC_MAXIMIZE, 0);
    EXPECT_EQ(context->devMode, (u32)GR_MODE_WINDOWED);
    EXPECT_EQ(context->devLost, 0u);
}

TEST_F(Dx9WndTest, MovesAndSizesAreWrittenBackWithTheirUpdates) {
    Core().marked = 0;
    Send(OSMSG_MOVE, 0, OsMakePoint(-40, 70));
    EXPECT_EQ((i32)Core().metrics[GR_MODE_WINDOWED][GR_METRIC_WINDOW_X], -40);
    EXPECT_EQ(Core().metrics[GR_MODE_WINDOWED][GR_METRIC_WINDOW_Y], 70u);
    Send(OSMSG_SIZE, 0, OsMakePoint(800, 500));
    EXPECT_EQ(Core().metrics[GR_MODE_WINDOWED][GR_METRIC_WIDTH], 800u);
    EXPECT_EQ(Core().metrics[GR_MODE_WINDOWED][GR_METRIC_HEIGHT], 500u);
    EXPECT_EQ(Core().marked, (1u << GR_METRIC_WINDOW_X) | (1u << GR_METRIC_WINDOW_Y) | (1u << GR_METRIC_WIDTH) |
                                 (1u << GR_METRIC_HEIGHT));
    // A minimised or maximised size is not the window's own.
    Send(OSMSG_SIZE, OS_SIZE_MINIMIZED, OsMakePoint(0, 0));
    Send(OSMSG_SIZE, OS_SIZE_MAXIMIZED, OsMakePoint(1024, 768));
    EXPECT_EQ(Core().metrics[GR_MODE_WINDOWED][GR_METRIC_WIDTH], 800u);
    // While an update runs, a display change waits for its end.
    g_dx9Updating = 1;
    Send(OSMSG_DISPLAYCHANGE, 32, OsMakePoint(1024, 768));
    g_dx9Updating = 0;
    EXPECT_EQ(context->deferredUpdate, 0x2005u);
    ASSERT_EQ(Entry(0, Rec(DDI_CMD_UPDATE).W(0x10)), DDI_OK);
    EXPECT_EQ(context->deferredUpdate, 0u);
    EXPECT_EQ(context->backBufferDesc.Width, 800u);
}

// Two displays: the first's usable bounds are the work area; a borderless window fills the
// usable or whole bounds of the display that holds it, a framed one is kept on that display's
// usable bounds; a move onto another display writes the size again (a size update resets the
// device for that display), a move within one does not.
TEST_F(Dx9WndTest, DisplaysGiveTheWorkAreaAndAMoveToAnotherMarksASizeUpdate) {
    EXPECT_EQ(DestroyContext(0), DDI_OK);
    Windows().displays = {{0, 0, 1280, 1024, 0, 0, 1280, 1000}, {1280, 0, 1920, 1080, 1280, 24, 1920, 1032}};
    Windows().display = 0;
    ASSERT_EQ(CreateContext(0), DDI_OK);
    context = Dx9DdiGetContext(0);
    EXPECT_EQ(context->workArea.bottom, 1000);
    ASSERT_EQ(Entry(0, Rec(DDI_CMD_UPDATE).W(GR_PENDING_ALL)), DDI_OK);
    EXPECT_EQ(context->monitor, 1u);
    Core().marked = 0;
    Send(OSMSG_MOVE, 0, OsMakePoint(100, 50));
    EXPECT_EQ(Core().marked & (1u << GR_METRIC_WIDTH), 0u);
    Windows().display = 1;
    Send(OSMSG_MOVE, 0, OsMakePoint(1400, 50));
    EXPECT_NE(Core().marked & (1u << GR_METRIC_WIDTH), 0u);
    EXPECT_EQ(Core().metrics[GR_MODE_WINDOWED][GR_METRIC_WIDTH], 640u);
    struct Row {
        u32 style;
        int atX, atY;  // the window's place before the update (framed rows)
        int x, y, width, height;
    };
    const Row rows[] = {
        // Framed (no frame offscreen): x between the usable left less the width and the
        // usable right, y between the usable top and bottom less the height.
        {0, 9000, 2000, 3200, 24 + 1032 - 480, 640, 480},
        {0, -5000, -10, 1280 - 640, 24, 640, 480},
        {0, 2000, 300, 2000, 300, 640, 480},
        {1, 0, 0, 1280, 24, 1920, 1032},
        {2, 0, 0, 1280, 0, 1920, 1080},
    };
    for (const Row& r : rows) {
        SetMetric(GR_MODE_WINDOWED, GR_METRIC_BORDERLESS, r.style);
        SetMetric(GR_MODE_WINDOWED, GR_METRIC_WINDOW_X, (u32)r.atX);
        SetMetric(GR_MODE_WINDOWED, GR_METRIC_WINDOW_Y, (u32)r.atY);
        ASSERT_EQ(Entry(0, Rec(DDI_CMD_UPDATE).W(GR_PENDING_ALL)), DDI_OK);
        EXPECT_EQ(context->monitor, 2u);
        EXPECT_EQ((int)Core().metrics[GR_MODE_WINDOWED][GR_METRIC_WINDOW_X], r.x) << r.style;
        EXPECT_EQ((int)Core().metrics[GR_MODE_WINDOWED][GR_METRIC_WINDOW_Y], r.y) << r.style;
        EXPECT_EQ((int)Core().metrics[GR_MODE_WINDOWED][GR_METRIC_WIDTH], r.width) << r.style;
        EXPECT_EQ((int)Core().metrics[GR_MODE_WINDOWED][GR_METRIC_HEIGHT], r.height) << r.style;
    }
}

}  // namespace

namespace {

std::vector<std::string>& ImeCalls() {
    static std::vector<std::string> s_calls;
    return s_calls;
}
void Note(const std::string& call) {
    ImeCalls().push_back(call);
}

TEST_F(Dx9WndTest, InputMethodOperationsReachTheInputMethodLayer) {
    Dx9ImeProcs ime{};
    ime.disable = [](void*) { Note("disable"); };
    ime.enable = [](void*) { Note("enable"); };
    ime.closeCandidates = [](void*, u32 a) { Note("close " + std::to_string(a)); };
    ime.selectCandidate = [](void*, u32 a, u32 b) { Note("select " + std::to_string(a) + " " + std::to_string(b)); };
    ime.selectCandidatePage = [](void*, u32 a, u32 b) {
        Note("page " + std::to_string(a) + " " + std::to_string(b));
    };
    ime.cancelComposition = [](void*) { Note("cancel"); };
    ime.completeComposition = [](void*) { Note("complete"); };
    Dx9SetImeProcs(&ime);
    ImeCalls().clear();
    for (u32 op = 0; op <= 6; ++op)
        EXPECT_EQ(Entry(0, Rec(DDI_CMD_IME).W(op).W(op + 10).W(op + 20)), DDI_OK);
    EXPECT_EQ(ImeCalls(), (std::vector<std::string>{"disable", "enable", "close 12", "select 13 23", "page 14 24",
                                                    "cancel", "complete"}));
    Dx9SetImeProcs(nullptr);
}

TEST_F(Dx9WndTest, AnUnknownInputMethodOperationIsFatal) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_DEATH(Entry(0, Rec(DDI_CMD_IME).W(7).W(0).W(0)), "No valid case for switch variable 'command'");
}

}  // namespace

namespace {

// Of two shown windows, the last one destroyed posts the quit message.
TEST_F(Dx9WndTest, OnlyTheLastShownWindowToCloseQuits) {
    ASSERT_EQ(CreateContext(1), DDI_OK);
    ASSERT_EQ(Entry(1, Rec(DDI_CMD_UPDATE).W(GR_PENDING_ALL)), DDI_OK);
    EXPECT_EQ(g_dx9ShownWindows, 2);
    OsInputRawMsg msg;
    while (OsWinGetMessage(&msg, false)) {
        // a quit left by an earlier test's last window
    }
    EXPECT_EQ(Entry(1, Rec(DDI_CMD_DESTROY_WINDOW)), DDI_OK);
    EXPECT_FALSE(OsWinGetMessage(&msg, false));
    EXPECT_EQ(Entry(0, Rec(DDI_CMD_DESTROY_WINDOW)), DDI_OK);
    ASSERT_TRUE(OsWinGetMessage(&msg, false));
    EXPECT_EQ(msg.message, (u32)OSMSG_QUIT);
    EXPECT_FALSE(OsWinGetMessage(&msg, false));
    EXPECT_EQ(DestroyContext(1), DDI_OK);
}

// The cursor clip: full screen keeps the pointer on the window while the program is active;
// deactivation, windowed mode and the window's end let it go.
TEST_F(Dx9WndTest, FullScreenClipsTheCursorWhileActive) {
    Send(OSMSG_ACTIVATEAPP, 1, 0);
    EXPECT_FALSE(Windows().clipped);  // windowed
    AltEnter();
    ASSERT_EQ(context->devMode, (u32)GR_MODE_FULLSCREEN);
    Send(OSMSG_ACTIVATEAPP, 1, 0);
    EXPECT_TRUE(Windows().clipped);
    Send(OSMSG_ACTIVATEAPP, 0, 0);
    EXPECT_FALSE(Windows().clipped);
    Send(OSMSG_ACTIVATEAPP, 1, 0);
    AltEnter();
    ASSERT_EQ(context->devMode, (u32)GR_MODE_WINDOWED);
    EXPECT_FALSE(Windows().clipped);
    AltEnter();
    Send(OSMSG_ACTIVATEAPP, 1, 0);
    ASSERT_TRUE(Windows().clipped);
    EXPECT_EQ(Entry(0, Rec(DDI_CMD_DESTROY_WINDOW)), DDI_OK);
    EXPECT_FALSE(Windows().clipped);
}

}  // namespace

}  // namespace Dx9WndTests
