// The device window on an X server (an Xvfb of the program's own, SDL's x11 driver): Alt+Enter
// trades windowed and full screen with the metrics of each step, and what a present puts on
// the screen, read back through X, is the cleared picture the right way up. Without an X
// server to start, the tests skip.
#include <SDL2/SDL.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <string>

#include "Base/Os/Linux/Exe/ExeTime.h"
#include "Base/Os/Linux/OsInput.h"
#include "Base/Os/Linux/OsWin.h"
#include "Base/Os/Linux/OsWinBackend.h"
#include "Base/Rtl/Prop.h"
#include "Base/Rtl/Time.h"
#include "Engine/Gr/Dx9/Dx9Ddi.h"
#include "Engine/Gr/GrDevice.h"
#include "Platform/Sdl/Sdl.h"
#include "Platform/Sdl/SdlTest.h"
#include "Tests/Support/GlDevice.h"
// Xlib's macros (None, Status, True, ...) come after every other header.
#include <SDL2/SDL_syswm.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

namespace {

constexpr u32 WIDTH = 320, HEIGHT = 240;

// An X server for this program: started before SDL first opens its video, ended at the end;
// SDL is pointed at it and at its x11 driver.
struct XServer {
    pid_t pid = 0;
    std::string display;
};
XServer& Server() {
    static XServer s_server;
    return s_server;
}

constexpr const char* XVFB = "/usr/bin/Xvfb";

bool StartServer() {
    if (access(XVFB, X_OK) != 0)
        return false;
    int fds[2];
    if (pipe(fds) != 0)
        return false;
    const pid_t pid = fork();
    if (pid == 0) {
        close(fds[0]);
        const std::string fd = std::to_string(fds[1]);
        execl(XVFB, "Xvfb", "-displayfd", fd.c_str(), "-screen", "0", "1024x768x24", "-nolisten", "tcp",
              (char*)nullptr);
        _exit(127);
    }
    close(fds[1]);
    if (pid < 0) {
        close(fds[0]);
        return false;
    }
    char buf[16] = {};
    ssize_t n = 0;
    while (n < (ssize_t)sizeof(buf) - 1) {
        const ssize_t r = read(fds[0], buf + n, sizeof(buf) - 1 - n);
        if (r <= 0 || memchr(buf + n, '\n', r))
            break;
        n += r;
    }
    close(fds[0]);
    const int number = atoi(buf);
    if (!buf[0]) {
        kill(pid, SIGTERM);
        waitpid(pid, nullptr, 0);
        return false;
    }
    Server() = {pid, ":" + std::to_string(number)};
    setenv("DISPLAY", Server().display.c_str(), 1);
    setenv("SDL_VIDEODRIVER", "x11", 1);
    return true;
}

void StopServer() {
    if (!Server().pid)
        return;
    kill(Server().pid, SIGTERM);
    waitpid(Server().pid, nullptr, 0);
    Server() = {};
}

class Dx9X11Test : public ::testing::Test {
protected:
    static void SetUpTestSuite() { StartServer(); }
    static void TearDownTestSuite() {
        SdlUninstall();
        StopServer();
    }
    void SetUp() override {
        if (!Server().pid)
            GTEST_SKIP() << "no X server (" << XVFB << ") to show windows on";
        m_started = true;
        device = m_gl.Start(WIDTH, HEIGHT, TestSupport::GL_DEVICE_OWN_CONTEXT);
        ASSERT_NE(device, nullptr);
        GrDeviceSetMetric(device, GR_MODE_WINDOWED, GR_METRIC_WINDOW_X, 100);
        GrDeviceSetMetric(device, GR_MODE_WINDOWED, GR_METRIC_WINDOW_Y, 80);
    }
    void TearDown() override {
        if (!m_started)
            return;
        m_gl.Stop();
        device = nullptr;
        Pump();
        EXPECT_EQ(Dx9DdiContextSlots(), 0u);
        OsInputResetForTest();
    }
    // Hands every waiting window message to its window's procedure; answers whether the
    // program was asked to quit meanwhile.
    static bool Pump() {
        bool quit = false;
        for (int i = 0; i < 200; ++i) {
            SDL_PumpEvents();
            OsInputRawMsg msg;
            while (OsWinGetMessage(&msg, false)) {
                quit |= msg.message == OSMSG_QUIT;
                OsWinDispatch(msg);
            }
            SDL_Delay(1);
        }
        return quit;
    }
    void Frame(u32 color) {
        GrDeviceClear(device, GR_CLEAR_COLOR | GR_CLEAR_DEPTH, &color);
        GrDeviceEndFrame(device);
        GrDeviceFlush(device);
    }
    u32 Metric(u32 mode, u32 metric) { return GrDeviceGetModeMetric(device, mode, metric); }

    TestSupport::GlDevice m_gl;
    HGrDevice device = nullptr;
    bool m_started = false;
};

TEST_F(Dx9X11Test, AltEnterTradesWindowedAndFullScreen) {
    Frame(0xFF000000);
    Pump();
    SDL_Window* window = static_cast<SDL_Window*>(GrDeviceGetWindow(device));
    ASSERT_NE(window, nullptr);
    int w = 0, h = 0;
    SDL_GetWindowSize(window, &w, &h);
    EXPECT_EQ(w, (int)WIDTH);
    EXPECT_EQ(h, (int)HEIGHT);
    EXPECT_EQ(GrDeviceGetMode(device), (u32)GR_MODE_WINDOWED);
    SDL_DisplayMode desktop{};
    ASSERT_EQ(SDL_GetDesktopDisplayMode(0, &desktop), 0);

    SdlTestKey(window, SDL_SCANCODE_RETURN, true, false, KMOD_LALT);
    Pump();
    Frame(0xFF000000);
    Pump();
    EXPECT_EQ(GrDeviceGetMode(device), (u32)GR_MODE_FULLSCREEN);
    EXPECT_NE(SDL_GetWindowFlags(window) & SDL_WINDOW_FULLSCREEN, 0u);
    EXPECT_EQ(Metric(GR_MODE_FULLSCREEN, GR_METRIC_WIDTH), (u32)desktop.w);
    EXPECT_EQ(Metric(GR_MODE_FULLSCREEN, GR_METRIC_HEIGHT), (u32)desktop.h);
    SDL_GetWindowSize(window, &w, &h);
    EXPECT_EQ(w, desktop.w);
    EXPECT_EQ(h, desktop.h);

    SdlTestKey(window, SDL_SCANCODE_RETURN, true, false, KMOD_LALT);
    Pump();
    Frame(0xFF000000);
    Pump();
    EXPECT_EQ(GrDeviceGetMode(device), (u32)GR_MODE_WINDOWED);
    EXPECT_EQ(SDL_GetWindowFlags(window) & SDL_WINDOW_FULLSCREEN, 0u);
    EXPECT_EQ(Metric(GR_MODE_WINDOWED, GR_METRIC_WIDTH), WIDTH);
    EXPECT_EQ(Metric(GR_MODE_WINDOWED, GR_METRIC_HEIGHT), HEIGHT);
    SDL_GetWindowSize(window, &w, &h);
    EXPECT_EQ(w, (int)WIDTH);
    EXPECT_EQ(h, (int)HEIGHT);
}

// A frame cleared blue, then red in its bottom-left quarter (the viewport's y runs up from the
// bottom edge), reaches the window the right way up.
TEST_F(Dx9X11Test, ThePresentedFrameReachesTheScreenUpright) {
    Frame(0xFF000000);
    Pump();
    const u32 blue = 0xFF0000FF, red = 0xFFFF0000;
    for (int i = 0; i < 3; ++i) {
        GrDeviceClear(device, GR_CLEAR_COLOR | GR_CLEAR_DEPTH, &blue);
        const float quarter[4] = {0, 0, 0.5f, 0.5f};
        GrDeviceSetViewport(device, quarter);
        GrDeviceClear(device, GR_CLEAR_COLOR, &red);
        const float whole[4] = {0, 0, 1, 1};
        GrDeviceSetViewport(device, whole);
        GrDeviceEndFrame(device);
        GrDeviceFlush(device);
        Pump();
    }
    SDL_Window* window = static_cast<SDL_Window*>(GrDeviceGetWindow(device));
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    ASSERT_TRUE(SDL_GetWindowWMInfo(window, &info)) << SDL_GetError();
    ASSERT_EQ(info.subsystem, SDL_SYSWM_X11);
    Display* display = info.info.x11.display;
    XSync(display, False);
    XImage* image = XGetImage(display, info.info.x11.window, 0, 0, WIDTH, HEIGHT, AllPlanes, ZPixmap);
    ASSERT_NE(image, nullptr);
    auto rgb = [&](int x, int y) { return (u32)XGetPixel(image, x, y) & 0xFFFFFF; };
    // X rows run down the screen: the red quarter is the bottom left.
    EXPECT_EQ(rgb(10, HEIGHT - 10), red & 0xFFFFFF);
    EXPECT_EQ(rgb(WIDTH / 2 - 10, HEIGHT / 2 + 10), red & 0xFFFFFF);
    EXPECT_EQ(rgb(10, 10), blue & 0xFFFFFF);
    EXPECT_EQ(rgb(WIDTH / 2 + 10, HEIGHT - 10), blue & 0xFFFFFF);
    EXPECT_EQ(rgb(WIDTH - 10, 10), blue & 0xFFFFFF);
    XDestroyImage(image);
}

// The close button only tells the input layer: the window stays until the input layer lets
// the queued close go at the end of a frame, and then, the last shown window gone, the
// program is asked to quit.
TEST_F(Dx9X11Test, TheCloseButtonOnlyQueuesAndTheWindowGoesAtTheEndOfAFrame) {
    Frame(0xFF000000);
    Pump();
    SDL_Window* window = static_cast<SDL_Window*>(GrDeviceGetWindow(device));
    ASSERT_NE(window, nullptr);
    const Uint32 id = SDL_GetWindowID(window);
    SdlTestClose(window);
    EXPECT_FALSE(Pump());
    EXPECT_EQ(SDL_GetWindowFromID(id), window);
    EXPECT_EQ(GrDeviceGetWindow(device), window);
    int frames = 0;
    bool quit = false;
    while (GrDeviceGetWindow(device) && frames < 4) {
        Frame(0xFF000000);
        ++frames;
        quit |= Pump();
    }
    EXPECT_EQ(GrDeviceGetWindow(device), nullptr);
    EXPECT_LE(frames, 3);
    EXPECT_EQ(SDL_GetWindowFromID(id), nullptr);
    EXPECT_TRUE(quit || Pump());
}

}  // namespace
