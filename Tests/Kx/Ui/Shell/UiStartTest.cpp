// The interface's start on the real back end in an offscreen window: the display mode the
// preferences ask for and its fallbacks, the adapter warning, the start's steps, its stop, and
// the frame-rate cap, the root frame that follows the window's size, and the screens that stand
// on the start files the road serves (the login label, the load screen, the reconnect dialog).
#define GL_GLEXT_PROTOTYPES 1
#include <GL/gl.h>
#include <GL/glext.h>

#include <arpa/inet.h>

#include <algorithm>
#include <cstdlib>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "Base/Os/Linux/OsWinBackend.h"
#include "Base/Rtl/File.h"
#include "Base/Rtl/Handle.h"
#include "Base/Rtl/Str.h"
#include "Base/Services/Url.h"
#include "Engine/Controls/CtlText.h"
#include "Engine/Controls/CtlTextMl.h"
#include "Engine/Dialog/DlgMsg.h"
#include "Engine/Event/EvtInput.h"
#include "Engine/Frame/FrText.h"
#include "Engine/Sound/SndMain.h"
#include "Kx/Const/ConstFont.h"
#include "Kx/Const/ConstMission.h"
#include "Kx/Download/DnApi.h"
#include "Kx/Download/DnTrack.h"
#include "Kx/Main/Main.h"
#include "Kx/Main/MainCredential.h"
#include "Kx/Main/MainWire.h"
#include "Kx/Ui/Controls/UiCtlTip.h"
#include "Kx/Ui/Loading/LdFrame.h"
#include "Kx/Ui/Shell/UiGame.h"
#include "Kx/Ui/Shell/UiReconnect.h"
#include "Kx/Ui/Shell/UiRoot.h"
#include "Tests/Kx/Ui/UiTestEnv.h"
#include "Tests/Support/TestArchive.h"
#include "Tools/ContentBuilder/CbLoadArt.h"
#include "Tools/ContentBuilder/CbShellArt.h"
#include "Tools/ContentBuilder/CbStartFiles.h"
#include "Tools/ContentBuilder/CbStringFile.h"

namespace UiStartTests {

namespace {

using UiTest::E;

class UiStartTest : public UiTest::Fixture {
protected:
    // Starts the interface inside a tick of the event loop and, when asked, creates the root.
    bool StartInTick(bool withRoot = false) {
        bool started = false;
        InTick([&] {
            started = Start();
            if (started && withRoot)
                UiCreateRoot();
        });
        return started;
    }
    // What the window system says when the window takes a new size, then three loop passes.
    void ResizeWindow(SDL_Window* window, int w, int h) {
        SDL_Event e{};
        e.type = SDL_WINDOWEVENT;
        e.window.windowID = SDL_GetWindowID(window);
        e.window.event = SDL_WINDOWEVENT_SIZE_CHANGED;
        e.window.data1 = w;
        e.window.data2 = h;
        SDL_PushEvent(&e);
        for (u32 frame = 0; frame < 3; ++frame) {
            Drain();
            Tick();
        }
    }
};

// What the stop's calls of other modules find when they come: whether the frame system and the
// sound module's window still stand.
void NoteStop(const char* what) {
    E().log.push_back(std::string("fake: ") + what + " (frames " + (FrameIsInitialized() ? "1" : "0") +
                      ", sound window " + (SndGetWindow() ? "1" : "0") + ")");
}

// Ten starts with the root on the start files and the program's graphics core, each stopped: the
// start's eighteen steps in order; the stop's seven in order, each call of another module at its
// step (the bullet cleared while the frame system and the sound window stand; post-processing and
// the impostors after the sound window is gone; the game context after the frame system); and
// every run after the first gives back every handle it made, the message dialogs' icons with them.
TEST_F(UiStartTest, StartsInEighteenStepsAndStopsInOrderTenTimes) {
    UiTest::LocalContent content(CbStartFiles());
    ASSERT_TRUE(content.Ok());
    MainWireGraphicsCore();
    UiModuleProcs procs{};
    procs.ctlTextMlSetBullet = [](const char16_t* path) {
        if (!path)
            NoteStop("bullet cleared");
    };
    procs.postProcShutdown = [] { NoteStop("post-processing shut down"); };
    procs.modelImpostorsShutdown = [] { NoteStop("impostors shut down"); };
    procs.gmContextDestroy = [] { NoteStop("game context destroyed"); };
    UiSetModuleProcs(&procs);
    const std::vector<std::string> stopOrder = {
        "User interface: stop step 1: marked-up text bullet",
        "fake: bullet cleared (frames 1, sound window 1)",
        "User interface: stop step 2: driver error handler",
        "User interface: stop step 3: sound window",
        "User interface: stop step 4: post-processing",
        "fake: post-processing shut down (frames 1, sound window 0)",
        "User interface: stop step 5: model impostors",
        "fake: impostors shut down (frames 1, sound window 0)",
        "User interface: stop step 6: frame system",
        "User interface: stop step 7: context",
        "fake: game context destroyed (frames 0, sound window 0)",
    };
    u32 handlesAfterFirst = 0;
    for (u32 run = 0; run < 10; ++run) {
        E().log.clear();
        const bool started = StartInTick(true);
        ASSERT_TRUE(started) << run;
        EXPECT_TRUE(FrameIsInitialized());
        EXPECT_TRUE(GrDeviceExists());
        EXPECT_EQ(GrDeviceGetInterface(nullptr), GR_INTERFACE_D3D9);
        EXPECT_TRUE(FrameGetChild(0, 0)) << "the root";
        const std::vector<std::string> steps = Lines("start step ");
        ASSERT_EQ(steps.size(), 18u) << run;
        for (u32 s = 0; s < 18; ++s)
            EXPECT_EQ(steps[s].rfind("start step " + std::to_string(s + 1) + ":", 0), 0u) << steps[s];
        for (u32 frame = 0; frame < 3; ++frame) {
            Drain();
            Tick();
        }
        E().log.clear();
        Stop();
        std::vector<std::string> stop;
        for (const std::string& line : E().log)
            for (const char* mark : {"User interface: stop step ", "fake: "})
                if (line.find(mark) != std::string::npos)
                    stop.push_back(line.substr(line.find(mark)));
        EXPECT_EQ(stop, stopOrder) << run;
        EXPECT_FALSE(FrameIsInitialized());
        EXPECT_FALSE(GrDeviceExists());
        EXPECT_FALSE(UiContextExists());
        u32 handles = 0, chunks = 0;
        HandleGetCounts(&handles, &chunks);
        if (run == 0)
            handlesAfterFirst = handles;
        else
            EXPECT_EQ(handles, handlesAfterFirst) << run;
    }
    EXPECT_FALSE(E().quit);
}

TEST_F(UiStartTest, DisplayModeFromThePreferences) {
    struct Case {
        const char* name;
        const char16_t* options;
        u32 width, height, refresh;
        bool windowedFullscreen, safe;
        u32 mode, wantWidth, wantHeight, wantRefresh;
    } cases[] = {
        {"listed size and rate", u"", 1920, 1080, 144, false, false, GR_MODE_FULLSCREEN, 1920, 1080, 144},
        {"unlisted rate gives 0", u"", 1920, 1080, 75, false, false, GR_MODE_FULLSCREEN, 1920, 1080, 0},
        {"unlisted size gives 800 x 600", u"", 1600, 900, 60, false, false, GR_MODE_FULLSCREEN, 800, 600, 0},
        {"Alt, Ctrl and Shift held", u"", 1920, 1080, 60, false, true, GR_MODE_FULLSCREEN, 800, 600, 0},
        {"windowed, borderless asked", u"-windowed", 1920, 1080, 60, true, false, GR_MODE_WINDOWED, 0, 0, 0},
    };
    for (const Case& k : cases) {
        LoadPrefs(k.options);
        PrefSetValue(PREF_VALUE_SCREEN_SIZE_X, k.width);
        PrefSetValue(PREF_VALUE_SCREEN_SIZE_Y, k.height);
        PrefSetValue(PREF_VALUE_REFRESH, k.refresh);
        PrefSetFlag(PREF_FLAG_WINDOWED_FULLSCREEN, k.windowedFullscreen);
        bool started = false;
        InTick([&] { started = Start(k.safe); });
        ASSERT_TRUE(started) << k.name;
        EXPECT_EQ(GrDeviceGetMode(nullptr), k.mode) << k.name;
        if (k.mode == GR_MODE_FULLSCREEN) {
            EXPECT_EQ(GrDeviceGetModeMetric(nullptr, k.mode, GR_METRIC_WIDTH), k.wantWidth) << k.name;
            EXPECT_EQ(GrDeviceGetModeMetric(nullptr, k.mode, GR_METRIC_HEIGHT), k.wantHeight) << k.name;
            EXPECT_EQ(GrDeviceGetModeMetric(nullptr, k.mode, GR_METRIC_REFRESH_RATE), k.wantRefresh) << k.name;
        } else {
            EXPECT_EQ(GrDeviceGetModeMetric(nullptr, k.mode, GR_METRIC_BORDERLESS), 2u) << k.name;
            EXPECT_EQ(PrefGetValue(PREF_VALUE_SCREEN_BORDERLESS), 2u) << k.name;
            EXPECT_EQ(PrefGetFlag(PREF_FLAG_WINDOWED_FULLSCREEN), 0u) << k.name;
        }
        Stop();
    }
}

// Embedded texts 59, 57 and 56, as the alerts show them.
const char NO_3D_OUTPUT[] =
    "Unable to initialize 3D output. Please verify that you have installed DirectX 8 and an updated video driver."
    "\n\nClick the URL below to open a web page with more information.";
const char UNSUPPORTED_ADAPTER[] =
    "Thornvale has detected that your System\u2019s Video Card is an unsupported hardware device. Please be "
    "certain that your Video Card meets the minimum system requirements to play Thornvale as intended.";
const char CONTINUE_QUESTION[] = "Do you want to continue?";

// Each refused validation moves to the next fallback, in order; when all are refused the start
// fails with the alert of text 59 and a quit.
TEST_F(UiStartTest, RefusedValidationsWalkTheFallbacksInOrder) {
    const std::vector<std::string> attempts = {
        "mode 0 at 1920x1080, 24 bits, refresh 144, multisampling 2",
        "mode 2 at 640x480, 0 bits, refresh 0, multisampling 2",
        "mode 0 at 1920x1080, 24 bits, refresh 0, multisampling 0",
        "mode 0 at 1024x768, 32 bits, refresh 0, multisampling 0",
        "mode 0 at 1024x768, 16 bits, refresh 0, multisampling 0",
        "mode 0 at 800x600, 32 bits, refresh 0, multisampling 0",
        "mode 0 at 800x600, 16 bits, refresh 0, multisampling 0",
        "mode 0 at 640x480, 16 bits, refresh 0, multisampling 0",
    };
    for (u32 refusals = 0; refusals <= attempts.size(); ++refusals) {
        LoadPrefs(u"");
        PrefSetValue(PREF_VALUE_SCREEN_SIZE_X, 1920);
        PrefSetValue(PREF_VALUE_SCREEN_SIZE_Y, 1080);
        PrefSetValue(PREF_VALUE_REFRESH, 144);
        PrefSetEnum(PREF_ENUM_MULTISAMPLE, 2);
        PrefSetValue(PREF_VALUE_WINDOW_SIZE_X, 640);
        PrefSetValue(PREF_VALUE_WINDOW_SIZE_Y, 480);
        E().armed = false;
        E().refusals = refusals;
        E().refused = 0;
        E().alerts = 0;
        E().lastAlert = nullptr;
        E().alertTexts.clear();
        E().log.clear();
        const bool started = StartInTick();
        EXPECT_EQ(E().refused, refusals);
        std::vector<std::string> want;
        for (u32 i = 0; i < attempts.size() && i <= refusals; ++i)
            want.push_back("User interface: " + attempts[i] + (i < refusals ? ": refused" : ": valid"));
        EXPECT_EQ(Lines("User interface: mode "), want) << refusals;
        if (refusals < attempts.size()) {
            EXPECT_TRUE(started) << refusals;
            Stop();
            continue;
        }
        EXPECT_FALSE(started);
        EXPECT_EQ(E().alerts, 1u);
        EXPECT_EQ(E().alertTexts, std::vector<std::string>{NO_3D_OUTPUT});
        EXPECT_TRUE(Logged("User interface: no graphics device"));
        EXPECT_FALSE(GrDeviceExists());
        EXPECT_FALSE(UiContextExists());
        Tick();
        EXPECT_TRUE(E().quit);
    }
}

TEST_F(UiStartTest, UnsupportedAdaptersAreWarnedAbout) {
    struct Case {
        const char* name;
        u32 vendor, device, lastDevice;
        bool yes;
        bool warned, started;
    } cases[] = {
        {"always warned, continue", 0x10DE, 0x0028, 0x0028, true, true, true},
        {"always warned, stop", 0x10DE, 0x0028, 0x0028, false, true, false},
        {"known problem, same as last", 0x8086, 0x2572, 0x2572, true, false, true},
        {"known problem, new", 0x8086, 0x2572, 0x1111, true, true, true},
        {"unknown vendor, new", 0x1234, 0x0001, 0, true, true, true},
        {"unknown vendor, known", 0x1234, 0x0001, 0x0001, true, false, true},
        {"known vendor, not listed", 0x10DE, 0x0040, 0, true, false, true},
    };
    for (const Case& k : cases) {
        LoadPrefs(u"-windowed");
        PrefSetValue(PREF_VALUE_LAST_DEVICE, k.lastDevice);
        E().adapter.vendorId = k.vendor;
        E().adapter.deviceId = k.device;
        Dx9BindSetCreate(UiTest::CreateD3d);
        E().answerYes = k.yes;
        E().alerts = 0;
        E().lastAlert = nullptr;
        E().alertTexts.clear();
        E().quit = false;
        E().log.clear();
        const bool started = StartInTick();
        EXPECT_EQ(started, k.started) << k.name;
        EXPECT_EQ(E().alerts, k.warned ? 1u : 0u) << k.name;
        if (k.warned) {
            EXPECT_EQ(E().alertTexts, (std::vector<std::string>{UNSUPPORTED_ADAPTER, CONTINUE_QUESTION})) << k.name;
        }
        EXPECT_EQ(Logged("is not supported"), k.warned) << k.name;
        EXPECT_EQ(PrefGetValue(PREF_VALUE_LAST_DEVICE), k.device) << k.name;
        if (!k.started) {
            Tick();
            EXPECT_TRUE(E().quit) << k.name;
            EXPECT_FALSE(GrDeviceExists()) << k.name;
            NewContext();
            continue;
        }
        Stop();
    }
}

// The constant tables' text styles are registered with their fonts and flags, opaque in their
// colour, and every font of the tables is registered.
TEST_F(UiStartTest, TheTablesStylesAndFontsAreRegistered) {
    const bool started = StartInTick();
    ASSERT_TRUE(started);
    for (u32 i = 0; i < CONST_TEXT_STYLES; ++i) {
        const ConstTxtStyle& want = *ConstTxtStyleGet(i);
        const FrameTextStyle got = FrameTextStyleGet(i);
        EXPECT_EQ(got.color, 0xFF000000u | want.red << 16 | want.green << 8 | want.blue) << i;
        EXPECT_EQ(got.fontIndex, want.font) << i;
        EXPECT_EQ(got.flags, want.flags) << i;
    }
    EXPECT_TRUE(Logged("User interface: 120 fonts registered")) << "every font of the tables";
}

// The window's own pixels: the default framebuffer of the device's GL context, current on
// this thread, which the device's presents copy the frame into. The layer's bindings and
// states are put back afterwards.
class WindowPixels {
public:
    WindowPixels() {
        glGetIntegerv(GL_READ_FRAMEBUFFER_BINDING, &m_read);
        glGetIntegerv(GL_DRAW_FRAMEBUFFER_BINDING, &m_draw);
        m_scissor = glIsEnabled(GL_SCISSOR_TEST);
        glGetBooleanv(GL_COLOR_WRITEMASK, m_mask);
        glGetFloatv(GL_COLOR_CLEAR_VALUE, m_clear);
        glBindFramebuffer(GL_FRAMEBUFFER, 0);
        glDisable(GL_SCISSOR_TEST);
        glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
        SDL_GL_GetDrawableSize(SDL_GL_GetCurrentWindow(), &width, &height);
    }
    ~WindowPixels() {
        glBindFramebuffer(GL_READ_FRAMEBUFFER, (GLuint)m_read);
        glBindFramebuffer(GL_DRAW_FRAMEBUFFER, (GLuint)m_draw);
        if (m_scissor)
            glEnable(GL_SCISSOR_TEST);
        glColorMask(m_mask[0], m_mask[1], m_mask[2], m_mask[3]);
        glClearColor(m_clear[0], m_clear[1], m_clear[2], m_clear[3]);
    }
    void Fill(float r, float g, float b) {
        glClearColor(r, g, b, 1);
        glClear(GL_COLOR_BUFFER_BIT);
    }
    // 0xRRGGBB at a fraction of the width and height.
    u32 At(float fx, float fy) const {
        u8 p[4] = {};
        glReadPixels((GLint)((float)width * fx), (GLint)((float)height * fy), 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, p);
        return (u32)p[0] << 16 | (u32)p[1] << 8 | p[2];
    }
    // 0xRRGGBB of a block of pixels from (x, y) up and to the right, row by row.
    std::vector<u32> Block(int x, int y, int w, int h) const {
        std::vector<u8> p((size_t)w * h * 4);
        glReadPixels(x, y, w, h, GL_RGBA, GL_UNSIGNED_BYTE, p.data());
        std::vector<u32> out((size_t)w * h);
        for (size_t i = 0; i < out.size(); ++i)
            out[i] = (u32)p[i * 4] << 16 | (u32)p[i * 4 + 1] << 8 | p[i * 4 + 2];
        return out;
    }
    int width = 0, height = 0;

private:
    GLint m_read = 0, m_draw = 0;
    GLboolean m_scissor = GL_FALSE, m_mask[4] = {};
    GLfloat m_clear[4] = {};
};

// The first frames after the start reach the window, windowed and full screen: the frame
// system marks the window visible from the size the window layer reports when the window is
// shown or goes full screen, clears the new size to black and presents. What the window showed
// before (here magenta, as the update splash's last picture was) is gone.
TEST_F(UiStartTest, TheFirstFramesClearTheWindowAndReachIt) {
    // The adapter's desktop is the display's, so that a window made at the display's size
    // keeps it: no resize tells the size. Framed, borderless over the whole display, and full
    // screen at the desktop's size.
    SDL_DisplayMode desktop{};
    ASSERT_EQ(SDL_GetDesktopDisplayMode(0, &desktop), 0);
    E().adapter.modes.insert(E().adapter.modes.begin(), UiTest::Mode((u32)desktop.w, (u32)desktop.h, 60));
    const struct {
        const char16_t* options;
        bool wholeDisplay;
        u32 mode;
    } cases[] = {{u"-windowed", false, GR_MODE_WINDOWED},
                 {u"-windowed", true, GR_MODE_WINDOWED},
                 {u"", false, GR_MODE_FULLSCREEN}};
    for (const auto& k : cases) {
        SCOPED_TRACE(testing::Message() << k.mode << (k.wholeDisplay ? " whole display" : ""));
        // As in a new process, the input layer has heard of no window size yet.
        EvtOsReset();
        LoadPrefs(k.options);
        PrefSetValue(PREF_VALUE_SCREEN_SIZE_X, (u32)desktop.w);
        PrefSetValue(PREF_VALUE_SCREEN_SIZE_Y, (u32)desktop.h);
        PrefSetFlag(PREF_FLAG_WINDOWED_FULLSCREEN, k.wholeDisplay);
        const bool started = StartInTick();
        ASSERT_TRUE(started);
        ASSERT_EQ(GrDeviceGetMode(nullptr), k.mode);
        {
            WindowPixels window;
            ASSERT_GT(window.width, 0);
            window.Fill(1, 0, 1);
            ASSERT_EQ(window.At(0.5f, 0.5f), 0xFF00FFu);
        }
        for (u32 frame = 0; frame < 4; ++frame) {
            Drain();
            Tick();
        }
        WindowPixels window;
        for (const float f : {0.1f, 0.5f, 0.9f})
            EXPECT_EQ(window.At(f, f), 0x000000u) << f;
        Stop();
    }
}

// The root frame covers the window at every size the window layer reports, and its form is laid
// out again: "Game" (kept to all four edges) covers it and the exit button keeps its corner,
// 2 units from the right and top edges (form "UiRoot": x 1002, y 2, 20 by 20 in 1,024 by 768,
// kept to R and T). At these sizes a UI unit is one pixel (diagonals of 1,280 or more).
TEST_F(UiStartTest, TheRootFollowsTheWindowSize) {
    UiTest::LocalContent content({{96337, CbUiFormFile()}});
    ASSERT_TRUE(content.Ok());
    const bool started = StartInTick(true);
    ASSERT_TRUE(started);
    auto* window = (SDL_Window*)GrDeviceGetWindow(nullptr);
    ASSERT_TRUE(window);
    const FrameId root = FrameGetChild(0, 0);
    ASSERT_TRUE(root);
    auto edges = [](FrameId f) {
        const FrameRect r = FrameGetRect(f);
        return std::vector<float>{r.x0, r.y0, r.x1, r.y1};
    };
    for (const auto& [w, h] : {std::pair{1280.0f, 1024.0f}, {1600.0f, 900.0f}, {1024.0f, 768.0f}}) {
        SCOPED_TRACE(testing::Message() << w << " x " << h);
        ResizeWindow(window, (int)w, (int)h);
        EXPECT_EQ(edges(root), (std::vector<float>{0, 0, w, h}));
        EXPECT_EQ(edges(FrameGetChild(root, UI_ROOT_CHILD_GAME)), (std::vector<float>{0, 0, w, h}));
        EXPECT_EQ(edges(FrameGetChild(root, UI_ROOT_CHILD_EXIT)), (std::vector<float>{w - 22, h - 22, w - 2, h - 2}));
    }
    Stop();
}

// The interface size follows the window: below 801 by 601 (either side) it is the least size
// step (-1) whatever the preference asks, and back at the preference's step above it.
TEST_F(UiStartTest, SmallWindowsTakeTheLeastInterfaceSize) {
    PrefSetEnum(PREF_ENUM_UI_SCALE, 1);
    UiTest::LocalContent content({{96337, CbUiFormFile()}});
    ASSERT_TRUE(content.Ok());
    const bool started = StartInTick(true);
    ASSERT_TRUE(started);
    auto* window = (SDL_Window*)GrDeviceGetWindow(nullptr);
    ASSERT_TRUE(window);
    const struct {
        int w, h;
        i32 size;
    } cases[] = {{1280, 1024, 1}, {800, 600, -1}, {801, 601, 1}, {1024, 600, -1}, {800, 768, -1}, {1024, 768, 1}};
    for (const auto& k : cases) {
        SCOPED_TRACE(testing::Message() << k.w << " x " << k.h);
        ResizeWindow(window, k.w, k.h);
        EXPECT_EQ(FrameGetInterfaceSize(), k.size);
    }
    Stop();
}

// A web page opened in full screen minimises the window before the browser gets the address;
// a window is left as it is.
TEST_F(UiStartTest, FullScreenIsMinimisedBeforeTheBrowserOpens) {
    static std::vector<std::string> s_calls;
    static const OsWinBackend* s_host = nullptr;
    s_host = OsWinGetBackend();
    ASSERT_TRUE(s_host);
    OsWinBackend recording = *s_host;
    recording.minimize = [](void*) { s_calls.push_back("minimise"); };
    recording.isMinimized = [](void*) { return false; };
    UrlSetOpenHook([](const char* url, void*) { s_calls.push_back(std::string("open ") + url); }, nullptr);
    for (const bool fullScreen : {true, false}) {
        SCOPED_TRACE(fullScreen ? "full screen" : "windowed");
        LoadPrefs(fullScreen ? u"" : u"-windowed");
        const bool started = StartInTick();
        ASSERT_TRUE(started);
        ASSERT_EQ(GrDeviceGetMode(nullptr), fullScreen ? GR_MODE_FULLSCREEN : GR_MODE_WINDOWED);
        s_calls.clear();
        OsWinSetBackend(&recording);
        InTick([] { UiRootLaunchUrl("https://example.com/help"); });
        OsWinSetBackend(s_host);
        const std::vector<std::string> want =
            fullScreen ? std::vector<std::string>{"minimise", "open https://example.com/help"}
                       : std::vector<std::string>{"open https://example.com/help"};
        EXPECT_EQ(s_calls, want);
        Stop();
    }
    UrlSetOpenHook(nullptr, nullptr);
}

// With the start files the road serves, the root's cursors, the gamepad's pointer and the
// list marker load from their files: none is refused for its size or its content.
TEST_F(UiStartTest, TheShellsArtLoadsFromTheStartFiles) {
    UiTest::LocalContent content(CbStartFiles());
    ASSERT_TRUE(content.Ok());
    // The program's graphics core (its texture readers among it) and its marker call, as the
    // wiring file gives them; the root sets the cursors itself.
    MainWireGraphicsCore();
    UiModuleProcs procs{};
    procs.ctlTextMlSetBullet = [](const char16_t* path) {
        CtlTextMlSetBullet(path, {16, 16}, {0, 0}, {16, 16}, {0, 3});
    };
    UiSetModuleProcs(&procs);
    const bool started = StartInTick(true);
    ASSERT_TRUE(started);
    for (u32 frame = 0; frame < 4; ++frame) {
        Drain();
        Tick();
    }
    EXPECT_TRUE(Logged("User interface: start step 17"));
    EXPECT_FALSE(Logged("Frame: the cursor file")) << Lines("Frame: the cursor file")[0];
    EXPECT_FALSE(Logged("gives no texture"));
    Stop();
}

// The password of the options reaches the login screen once, in the auto login (message 79,
// with the account's e-mail and security character), and is held nowhere after it: the next
// login screen gets no auto login.
TEST_F(UiStartTest, TheAutoLoginTakesThePasswordOnce) {
    struct Login {
        std::u16string account, password, character;
    };
    static std::vector<Login> s_logins;
    s_logins.clear();
    UiTest::LocalContent content({{96337, CbUiFormFile()}});
    ASSERT_TRUE(content.Ok());
    UiModuleProcs procs{};
    procs.pregameProc = [](const FrameMsgHeader& hdr, uintptr_t wparam, uintptr_t lparam) -> i32 {
        if (hdr.msgId == UI_PREGAME_MSG_AUTO_LOGIN) {
            const auto* l = reinterpret_cast<const UiAutoLogin*>(wparam);
            s_logins.push_back({l->accountName, l->password, l->characterName});
        }
        if (hdr.msgId == UI_PREGAME_MSG_QUERY_STATE)
            return (i32)UI_STATE_PREGAME_LOGIN;
        return FrameDefProc(hdr, wparam, lparam);
    };
    procs.credentialTake = MainCredentialTake;
    UiSetModuleProcs(&procs);
    LoadPrefs(u"-windowed -password hunter2");
    MainCredentialTakeFromOptions();
    ASSERT_TRUE(MainCredentialHeld());
    CMainSession record = Record();
    StrCopy(record.email, u"ayla@example.com", MAIN_EMAIL_CHARS);
    StrCopy(record.securityCharacterName, u"Ayla", MAIN_CHARACTER_CHARS);
    record.passwordHeld = 1;
    bool started = false;
    InTick([&] {
        started = UiStart(nullptr, &record);
        UiCreateRoot();
    });
    ASSERT_TRUE(started);
    ASSERT_EQ(s_logins.size(), 1u);
    EXPECT_EQ(s_logins[0].account, u"ayla@example.com");
    EXPECT_EQ(s_logins[0].password, u"hunter2");
    EXPECT_EQ(s_logins[0].character, u"Ayla");
    EXPECT_FALSE(MainCredentialHeld());
    // Leaving for the login: a new login screen, no second auto login.
    InTick([] {
        const u32 leave[2] = {1, 0};
        FrameBroadcast(UI_MSG_LEAVE_GAME, (uintptr_t)leave, 0);
        const u32 reason[1] = {0};
        FrameBroadcast(UI_MSG_GAME_DISCONNECTED, (uintptr_t)reason, 0);
    });
    EXPECT_EQ(UiGetState(), UI_STATE_PREGAME_LOGIN);
    EXPECT_EQ(s_logins.size(), 1u);
    Stop();
}

// The login screen's account label on the real back end, with the start files the road serves
// in the archive: its text arrives from the string file and its letters are drawn in the label's
// place in the window, in the built-in glyphs at the fonts' line height. Nothing is drawn
// around it.
TEST_F(UiStartTest, TheLoginLabelsTextReachesTheWindow) {
    constexpr u32 ACCOUNT_LABEL_TEXT = 171;
    ASSERT_TRUE(CbStringFileText(nullptr, 0, ACCOUNT_LABEL_TEXT));
    UiTest::LocalContent content(CbStartFiles());
    ASSERT_TRUE(content.Ok());
    // The program's graphics core: its fonts among them.
    MainWireGraphicsCore();
    bool started = false;
    FrameId label = 0;
    InTick([&] {
        started = Start();
        UiCreateRoot();
        // As the login control places its label: one line, 288 units wide, 20 high.
        label = FrameCreate(FrameGetChild(0, 0), CTLTEXT_STYLE_SINGLE_LINE, 100, CtlTextProc,
                            (uintptr_t)TextEncodeId(ACCOUNT_LABEL_TEXT), u"TxtAccount");
        FrameSetRect(label, {200, 400}, {288, 20});
    });
    ASSERT_TRUE(started);
    ASSERT_TRUE(label);
    u32 inside = 0, around = 0;
    for (u32 frame = 0; frame < 20 && !inside; ++frame) {
        Drain();
        Tick();
        WindowPixels window;
        ASSERT_EQ(window.width, 1024);
        ASSERT_EQ(window.height, 768);
        inside = around = 0;
        const std::vector<u32> block = window.Block(180, 380, 328, 60);
        for (int y = 380; y < 440; ++y)
            for (int x = 180; x < 508; ++x) {
                const bool lit = block[(size_t)(y - 380) * 328 + (size_t)(x - 180)] != 0;
                const bool in = x >= 200 && x < 488 && y >= 400 && y < 420;
                (in ? inside : around) += lit;
            }
    }
    EXPECT_GT(inside, 40u) << "no letters in the label";
    EXPECT_EQ(around, 0u);
    Stop();
}

// The root gives the message dialogs their icons from the strip the start files carry (144535):
// a message box made after the root shows, in its icon's place, the picture its style names.
// Each is sampled where the content builder's picture is one colour around the point, so the
// icon's scaling from 64 to 56 units does not move it; a box without the root's list shows
// nothing there.
TEST_F(UiStartTest, AMessageBoxAfterTheRootShowsItsIconFromTheRootsList) {
    UiTest::LocalContent content(CbStartFiles());
    ASSERT_TRUE(content.Ok());
    MainWireGraphicsCore();
    UiModuleProcs procs{};
    UiSetModuleProcs(&procs);
    const bool started = StartInTick(true);
    ASSERT_TRUE(started);
    const std::vector<u32> art = CbShellArtPixels(144535);
    ASSERT_EQ(art.size(), 256u * 64u);
    const struct {
        u32 style, image;
        int x, y;  // a point of the image, from its top left
    } cases[] = {{DLG_MSG_STYLE_ICON_0, 0, 14, 32}, {DLG_MSG_STYLE_ICON_1, 1, 22, 46}, {DLG_MSG_STYLE_ICON_2, 2, 14, 32}};
    for (const auto& k : cases) {
        SCOPED_TRACE(testing::Message() << "image " << k.image);
        const u32 want = art[(size_t)k.y * 256 + k.image * 64 + (size_t)k.x];
        for (int dy = -3; dy <= 3; ++dy)
            for (int dx = -3; dx <= 3; ++dx)
                ASSERT_EQ(art[(size_t)(k.y + dy) * 256 + k.image * 64 + (size_t)(k.x + dx)], want) << "not one colour";
        ASSERT_EQ(want >> 24, 0xFFu);
        FrameId dlg = 0;
        InTick([&] {
            const DlgMsgCreate create{nullptr};
            dlg = FrameCreate(FrameGetChild(0, 0), k.style, 50, DlgMsgProc, (uintptr_t)&create, nullptr);
        });
        ASSERT_TRUE(dlg);
        const FrameId icon = FrameGetChild(dlg, DLG_MSG_CHILD_ICON);
        ASSERT_TRUE(icon);
        u32 seen = 0;
        bool near = false;
        for (u32 frame = 0; frame < 20 && !near; ++frame) {
            Drain();
            Tick();
            const FrameRect r = FrameGetRect(icon);
            ASSERT_FLOAT_EQ(r.x1 - r.x0, 56);
            const float scale = (r.x1 - r.x0) / 64;
            WindowPixels window;
            seen = window.At((r.x0 + ((float)k.x + 0.5f) * scale) / (float)window.width,
                             (r.y1 - ((float)k.y + 0.5f) * scale) / (float)window.height);
            near = true;
            for (u32 shift : {0u, 8u, 16u})
                near = near && std::abs((int)(seen >> shift & 0xFF) - (int)(want >> shift & 0xFF)) <= 12;
        }
        EXPECT_TRUE(near) << std::hex << "window 0x" << seen << ", art 0x" << (want & 0xFFFFFF);
        InTick([&] { FrameDestroy(dlg); });
    }
    Stop();
}

TEST_F(UiStartTest, FrameRateCap) {
    struct Case {
        const char* name;
        const char16_t* options;
        u32 fpsLimit;
        bool vsync;
        u32 requested;
        u32 want;
    } cases[] = {
        {"display rate with vertical sync: none", u"-windowed", 3, true, 0, 0},
        {"display rate without vertical sync", u"-windowed", 3, false, 0, 144},
        {"option fps 10 gives the least", u"-windowed -fps 10", 0, false, 60, 15},
        {"nothing asked", u"-windowed", 0, false, 0, 400},
        {"limit 30", u"-windowed", 1, false, 0, 30},
        {"limit 60 above the request", u"-windowed", 2, false, 45, 45},
        {"request above the most", u"-windowed", 0, false, 1000, 400},
    };
    // The display runs at the rate of the adapter's first mode.
    E().adapter.modes.insert(E().adapter.modes.begin(), UiTest::Mode(1920, 1080, 144));
    for (const Case& k : cases) {
        LoadPrefs(k.options);
        PrefSetEnum(PREF_ENUM_FPS_LIMIT, k.fpsLimit);
        PrefSetFlag(PREF_FLAG_VERTICAL_SYNC, k.vsync);
        const bool started = StartInTick();
        ASSERT_TRUE(started) << k.name;
        UiSetFrameRateLimit(k.requested);
        EXPECT_EQ(UiGetFrameRateLimit(), k.want) << k.name;
        EvtSetMaxFps(0);  // the test clock paces the loop
        Stop();
    }
    // Without a device the display counts as 60 Hz.
    LoadPrefs(u"");
    PrefSetEnum(PREF_ENUM_FPS_LIMIT, 3);
    UiSetFrameRateLimit(0);
    EXPECT_EQ(UiGetFrameRateLimit(), 60u);
    EvtSetMaxFps(0);
}

// The distance of a window pixel (0xRRGGBB) from the nearest texel of an art picture (ARGB,
// row by row from the top) around (u, v): the largest difference of a channel.
u32 NearestTexel(u32 pixel, const std::vector<u32>& art, u32 width, u32 height, float u, float v, int reach) {
    u32 best = 255;
    const int cx = (int)(u * (float)width), cy = (int)(v * (float)height);
    for (int y = std::max(cy - reach, 0); y <= std::min(cy + reach, (int)height - 1); ++y)
        for (int x = std::max(cx - reach, 0); x <= std::min(cx + reach, (int)width - 1); ++x) {
            const u32 t = art[(size_t)y * width + (size_t)x];
            u32 d = 0;
            for (u32 shift : {0u, 8u, 16u})
                d = std::max(d, (u32)std::abs((int)(pixel >> shift & 0xFF) - (int)(t >> shift & 0xFF)));
            best = std::min(best, d);
        }
    return best;
}

// The load screen on the real back end with the start files the road serves: the form
// "Loading" places the map's name above the bottom edge and, once the join address is known,
// the server's address in the bottom right corner; the region picture of the map's art kind
// covers the window (cut at its sides, as the screen is narrower than the picture) and the
// banner's cloth shows below the top image's shade. Nothing is refused.
TEST_F(UiStartTest, TheLoadScreenStandsOnTheStartFiles) {
    static bool s_joinKnown = false;
    s_joinKnown = false;
    const std::map<u32, std::string> files = CbStartFiles();
    UiTest::LocalContent content(files);
    ASSERT_TRUE(content.Ok());
    MainWireGraphicsCore();
    UiModuleProcs procs{};
    procs.loadTrackStatus = [](DnTrackStatus* out) { *out = DnTrackStatus{}; };
    procs.missionGetJoinAddress = [](NetAddress* out) {
        *out = NetAddress{};
        out->family = 2;
        out->port = htons(9112);
        out->addr = htonl(0x0A000005);
        return s_joinKnown;
    };
    UiSetModuleProcs(&procs);
    // A map with a region picture of its own.
    u32 map = 0, kind = 0;
    for (u32 m = 1; m < MISSION_MAPS && !map; ++m) {
        const u32 k = ConstMissionGet(m)[MISSION_WORD_TYPE];
        if (k >= 1 && k <= 26 && m != LD_MAP_REGION_ART_ONLY)
            map = m, kind = k;
    }
    ASSERT_TRUE(map);
    const u32 regionFile = ExtractArchiveFileId(LdRegionArt(kind));
    ASSERT_TRUE(files.count(regionFile)) << regionFile;
    const std::vector<u32> region = CbLoadArtPixels(regionFile);
    ASSERT_EQ(region.size(), 512u * 256u);

    bool started = false;
    FrameId load = 0;
    InTick([&] {
        started = Start();
        UiCreateRoot();
        const u32 params[3] = {map, 0, 1};
        load = FrameCreate(FrameGetChild(0, 0), 0x80, 0, LdFrameProc, (uintptr_t)params, nullptr);
    });
    ASSERT_TRUE(started);
    ASSERT_TRUE(load);
    s_joinKnown = true;
    u32 far = 255, cloth = 255;
    for (u32 frame = 0; frame < 20; ++frame) {
        Drain();
        Tick();
        WindowPixels window;
        ASSERT_EQ(window.width, 1024);
        ASSERT_EQ(window.height, 768);
        // The picture is cut to the window's shape: u from 1/6 to 5/6, v across the whole
        // height, from the top.
        far = 0;
        for (float fx : {0.2f, 0.5f, 0.8f})
            for (float fy : {0.25f, 0.4f, 0.55f, 0.7f})
                far = std::max(far, NearestTexel(window.At(fx, fy), region, 512, 256, (1 + 4 * fx) / 6, 1 - fy, 2));
        // The banner's middle row lies 64 units below the top.
        cloth = NearestTexel(window.At(0.5f, 1 - 64.0f / 768), CbLoadArtPixels(205455), 1024, 256, 0.75f, 0.5f, 8);
        if (far <= 24 && cloth <= 24)
            break;
    }
    EXPECT_LE(far, 24u) << "the region picture is not drawn";
    EXPECT_LE(cloth, 24u) << "the banner is not drawn";
    const auto rect = [](FrameId f) {
        const FrameRect r = FrameGetRect(f);
        return std::vector<float>{r.x0, r.y0, r.x1, r.y1};
    };
    // From the form (1,024 x 768 design, y up here): the name centred 56 units above the bottom,
    // the address 8 units from the right edge and 6 from the bottom.
    EXPECT_EQ(rect(FrameGetChild(load, LD_CHILD_MISSION)), (std::vector<float>{112, 56, 912, 104}));
    const FrameId server = FrameGetChild(load, LD_CHILD_SERVER);
    EXPECT_TRUE(FrameIsShown(server));
    EXPECT_EQ(rect(server), (std::vector<float>{764, 6, 1016, 24}));
    EXPECT_FALSE(Logged("gives no texture"));
    EXPECT_FALSE(Logged("is not drawn"));
    Stop();
}

// The reconnect dialog on the real back end with the start files: the form "DlgReconnect"
// gives its size (420 x 176) and places its children, the icon at the top left and the two
// buttons centred along the bottom; the icon strip's warning sign is drawn in its place.
TEST_F(UiStartTest, TheReconnectDialogTakesItsForm) {
    UiTest::LocalContent content(CbStartFiles());
    ASSERT_TRUE(content.Ok());
    MainWireGraphicsCore();
    bool started = false;
    FrameId dialog = 0;
    InTick([&] {
        started = Start();
        UiCreateRoot();
        const UiReconnectParams params{1, 47342};
        dialog = FrameCreate(FrameGetChild(0, 0), 32, 9, UiReconnectFrameProc, (uintptr_t)&params, nullptr);
    });
    ASSERT_TRUE(started);
    ASSERT_TRUE(dialog);
    u32 gold = 0;
    FrameRect box{};
    for (u32 frame = 0; frame < 20; ++frame) {
        Drain();
        Tick();
        box = FrameGetRect(dialog);
        WindowPixels window;
        // The warning sign (the strip's second cell) is gold at (20, 48) of its cell, counted
        // from the cell's top left; the icon stands 16 units in from the dialog's top left.
        const u32 p = window.At((box.x0 + 16 + 20 + 0.5f) / 1024, (box.y1 - 16 - 48 - 0.5f) / 768);
        gold = p;
        if (NearestTexel(p, {0xFFE2B64A}, 1, 1, 0, 0, 0) <= 32)
            break;
    }
    EXPECT_EQ(box.x1 - box.x0, 420);
    EXPECT_EQ(box.y1 - box.y0, 176);
    const auto offset = [&](u32 child) {
        const FrameRect r = FrameGetRect(FrameGetChild(dialog, child));
        return std::vector<float>{r.x0 - box.x0, r.y0 - box.y0, r.x1 - r.x0, r.y1 - r.y0};
    };
    // y up: the form's rows from the top, turned.
    EXPECT_EQ(offset(UI_RECONNECT_ICON), (std::vector<float>{16, 96, 64, 64}));
    EXPECT_EQ(offset(UI_RECONNECT_MESSAGE), (std::vector<float>{96, 80, 308, 80}));
    EXPECT_EQ(offset(UI_RECONNECT_TIMER), (std::vector<float>{96, 56, 308, 20}));
    EXPECT_EQ(offset(UI_RECONNECT_YES), (std::vector<float>{102, 16, 100, 28}));
    EXPECT_EQ(offset(UI_RECONNECT_NO), (std::vector<float>{218, 16, 100, 28}));
    EXPECT_LE(NearestTexel(gold, {0xFFE2B64A}, 1, 1, 0, 0, 0), 32u) << std::hex << gold;
    Stop();
}

// The tip box on the real back end with the start files: a plain box is dark inside its bronze
// rim; a box given a colour shows the colour inside the rim.
TEST_F(UiStartTest, TheTipBoxDrawsItsFacesFromTheStartFiles) {
    UiTest::LocalContent content(CbStartFiles());
    ASSERT_TRUE(content.Ok());
    MainWireGraphicsCore();
    bool started = false;
    InTick([&] {
        started = Start();
        UiCreateRoot();
        const FrameId screen = FrameGetChild(0, 0);
        const FrameId plain = FrameCreate(screen, 0, 201, UiCtlTipProc, 0, nullptr);
        FrameSetRect(plain, {200, 300}, {200, 100});
        const FrameId colored = FrameCreate(screen, 0, 202, UiCtlTipProc, 0, nullptr);
        FrameSetRect(colored, {500, 300}, {200, 100});
        FrameSendMessage(colored, UI_CTL_TIP_MSG_SET_WORD, 0xFF2060A0u, 0);
    });
    ASSERT_TRUE(started);
    const auto near = [](u32 pixel, u32 want, u32 tolerance) {
        for (u32 shift : {0u, 8u, 16u})
            if ((u32)std::abs((int)(pixel >> shift & 0xFF) - (int)(want >> shift & 0xFF)) > tolerance)
                return false;
        return true;
    };
    u32 inside = 0, colored = 0, rim = 0;
    for (u32 frame = 0; frame < 20; ++frame) {
        Drain();
        Tick();
        WindowPixels window;
        inside = window.At(300.5f / 1024, 350.5f / 768);
        colored = window.At(600.5f / 1024, 350.5f / 768);
        rim = window.At(203.5f / 1024, 350.5f / 768);
        if (near(inside, 0x17130F, 24) && near(colored, 0x2060A0, 8) && near(rim, 0xB08A3C, 40))
            break;
    }
    EXPECT_TRUE(near(inside, 0x17130F, 24)) << std::hex << inside;
    EXPECT_TRUE(near(colored, 0x2060A0, 8)) << std::hex << colored;
    EXPECT_TRUE(near(rim, 0xB08A3C, 40)) << std::hex << rim;
    Stop();
}

}  // namespace

}  // namespace UiStartTests
