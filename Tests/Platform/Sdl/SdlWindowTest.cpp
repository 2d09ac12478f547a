// Plain windows and input on the SDL back end under the offscreen driver: events injected
// into SDL's queue come out as input records with the program's key codes.
#include <SDL2/SDL.h>
#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "Base/Os/Linux/Exe/ExeIo.h"
#include "Base/Os/Linux/Exe/ExeTime.h"
#include "Base/Os/Linux/OsKeyCodes.h"
#include "Base/Os/Linux/OsWin.h"
#include "Base/Os/Linux/OsWinBackend.h"
#include "Platform/Sdl/Sdl.h"
#include "Platform/Sdl/SdlTest.h"

namespace {

class CRecorder : public COsWindow {
public:
    void OnInput(const OsInputEvent& e) override { events.push_back(e); }
    void OnIdle() override { ++idles; }
    void OnPaint(u8* bits, u32 width) override {
        ++paints;
        if (paintText) {
            const u8 black[3] = {0, 0, 0};
            const char* text = paintText;
            while (*text && lines.size() < 10) {
                const char* next;
                OsWindowDrawTextLine(this, 0, black, rect, OSTEXT_WRAP, text, &next);
                lines.emplace_back(text, next);
                if (next == text)
                    break;
                text = next;
            }
        }
        (void)bits;
        (void)width;
    }
    std::vector<OsInputEvent> events;
    int idles = 0, paints = 0;
    const char* paintText = nullptr;
    OsRect rect = {0, 0, 0, 0};
    std::vector<std::string> lines;
};

class SdlWindowTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(SdlInstall());
        OsInputResetForTest();
    }
    void TearDown() override {
        SdlTestClearKeys();
        SdlUninstall();
        OsInputResetForTest();
    }
    static void Drain() {
        for (int i = 0; i < 64; ++i)
            OsWindowPump(false);
    }
};

TEST_F(SdlWindowTest, ScancodesGiveKeyPositions) {
    CRecorder w;
    ASSERT_TRUE(OsWindowCreate(&w, "keys", 100, 100, true));
    void* hwnd = OsWindowGetHandle(&w);
    struct Case {
        const char* name;
        int scancode;
        u32 mod;
        bool repeat;
        int want;  // -1: no event
    } cases[] = {
        {"Q position (A on a French layout)", SDL_SCANCODE_Q, 0, false, 81},
        {"keypad 7", SDL_SCANCODE_KP_7, 0, false, 102},
        {"Home", SDL_SCANCODE_HOME, 0, false, KEY_HOME},
        {"keypad /", SDL_SCANCODE_KP_DIVIDE, 0, false, KEY_NUMPAD_DIVIDE},
        {"keypad Enter", SDL_SCANCODE_KP_ENTER, 0, false, KEY_NUMPAD_ENTER},
        {"Print Screen", SDL_SCANCODE_PRINTSCREEN, 0, false, KEY_PRINT_SCREEN},
        {"right Ctrl", SDL_SCANCODE_RCTRL, 0, false, KEY_RIGHT_CTRL},
        {"Num Lock", SDL_SCANCODE_NUMLOCKCLEAR, 0, false, KEY_NUMLOCK},
        {"Pause (unlisted)", SDL_SCANCODE_PAUSE, 0, false, KEY_UNKNOWN},
        {"left Windows (unlisted)", SDL_SCANCODE_LGUI, 0, false, KEY_UNKNOWN},
        {"repeat", SDL_SCANCODE_A, 0, true, 65},
        {"F4", SDL_SCANCODE_F4, 0, false, 35},
        {"Alt+F4", SDL_SCANCODE_F4, KMOD_LALT, false, -1},
        {"Alt+Enter", SDL_SCANCODE_RETURN, KMOD_LALT, false, -1},
    };
    for (const Case& k : cases) {
        w.events.clear();
        SdlTestKey(hwnd, k.scancode, true, k.repeat, k.mod);
        Drain();
        if (k.want < 0) {
            EXPECT_TRUE(w.events.empty()) << k.name;
            continue;
        }
        ASSERT_EQ(w.events.size(), 1u) << k.name;
        EXPECT_EQ(w.events[0].type, OSINPUT_KEY_DOWN) << k.name;
        EXPECT_EQ(w.events[0].code, k.want) << k.name;
        EXPECT_EQ(w.events[0].flags, k.repeat ? OSINPUT_FLAG_REPEAT : 0) << k.name;
    }
    OsWindowDestroyObject(&w);
}

TEST_F(SdlWindowTest, TextMouseAndFocus) {
    CRecorder w;
    ASSERT_TRUE(OsWindowCreate(&w, "mouse", 100, 100, true));
    void* hwnd = OsWindowGetHandle(&w);
    SdlTestText(hwnd, "a\xf0\x9f\x98\x80");
    SdlTestMouseButton(hwnd, 2, true, 7, 9, 2);
    SdlTestWheel(hwnd, -1);
    SdlTestMouseButton(hwnd, 1, true, 7, 9);
    SdlTestFocus(hwnd, false);
    Drain();
    std::vector<std::pair<int, int>> got;
    for (const OsInputEvent& e : w.events)
        got.push_back({e.type, e.code});
    const std::vector<std::pair<int, int>> want = {
        {OSINPUT_CHAR, 'a'},       {OSINPUT_CHAR, 0xD83D},      {OSINPUT_CHAR, 0xDE00},
        {OSINPUT_BUTTON_DOWN, 1},  {OSINPUT_WHEEL, -120},       {OSINPUT_BUTTON_DOWN, 0},
        {OSINPUT_CAPTURE_LOST, 0}, {OSINPUT_FOCUS_LOST, 0},     {OSINPUT_ACTIVATE, 0},
        {OSINPUT_ACTIVATE_APP, 0},
    };
    EXPECT_EQ(got, want);
    EXPECT_EQ(w.events[3].flags, 1);  // the double click
    OsWindowDestroyObject(&w);
}

TEST_F(SdlWindowTest, SizesIndexesCloseAndPump) {
    CRecorder a, b;
    ASSERT_TRUE(OsWindowCreate(&a, "a", 601, 199, true));
    u32 w = 0, h = 0;
    OsWindowGetSize(&a, &w, &h);
    EXPECT_EQ(w, 604u);
    EXPECT_EQ(h, 200u);
    EXPECT_EQ(a.m_index, 0);
    ASSERT_TRUE(OsWindowCreate(&b, "b", 40, 40, false));
    EXPECT_EQ(b.m_index, 1);
    EXPECT_EQ(OsWindowGetLast(), OsWindowGetHandle(&b));
    Drain();
    EXPECT_GE(a.paints, 1);
    EXPECT_GT(a.idles, 0);
    // A close request destroys the window; the loop goes on while another lives.
    SdlTestClose(OsWindowGetHandle(&b));
    Drain();
    EXPECT_FALSE(OsWindowExists(&b));
    EXPECT_TRUE(OsWindowExists(&a));
    EXPECT_TRUE(OsWindowPump(false));
    OsWindowClose(&a);
    EXPECT_FALSE(OsWindowPump(false));
    OsWindowDestroyObject(&a);
    OsWindowDestroyObject(&b);
    // The table starts again from 0.
    CRecorder c;
    ASSERT_TRUE(OsWindowCreate(&c, "c", 40, 40, false));
    EXPECT_EQ(c.m_index, 0);
    OsWindowDestroyObject(&c);
}

// A quit asked from another thread (the program's signal thread) wakes a pump that waits for
// a message, and every pump answers false until it is taken back.
TEST_F(SdlWindowTest, AQuitFromAnotherThreadEndsAWaitingPump) {
    CRecorder w;
    ASSERT_TRUE(OsWindowCreate(&w, "modal", 100, 100, true));
    Drain();
    const u32 start = ExeTimeGetMs();
    std::thread quitter([] {
        SDL_Delay(200);
        OsWindowSetQuitRequested(true);
    });
    bool pumped = true;
    while (pumped && ExeTimeGetMs() - start < 5000)
        pumped = OsWindowPump(true);
    quitter.join();
    EXPECT_FALSE(pumped);
    EXPECT_LT(ExeTimeGetMs() - start, 3000u);
    EXPECT_TRUE(OsWindowExists(&w));
    EXPECT_FALSE(OsWindowPump(false));
    OsWindowSetQuitRequested(false);
    EXPECT_TRUE(OsWindowPump(false));
    OsWindowDestroyObject(&w);
}

TEST_F(SdlWindowTest, TimerFollowsTheClock) {
    static u32 s_now = 0xFFFFFF00u;
    ExeTimeSetTestSource([] { return s_now; });
    CRecorder w;
    ASSERT_TRUE(OsWindowCreate(&w, "t", 40, 40, false));
    OsWindowSetTimer(&w, 300);
    auto timers = [&] {
        int n = 0;
        for (const OsInputEvent& e : w.events)
            n += e.type == OSINPUT_TIMER;
        return n;
    };
    Drain();
    s_now += 299;  // across the wrap
    Drain();
    EXPECT_EQ(timers(), 0);
    s_now += 1;
    Drain();
    EXPECT_EQ(timers(), 1);
    OsWindowKillTimer(&w);
    s_now += 1000;
    Drain();
    EXPECT_EQ(timers(), 1);
    OsWindowDestroyObject(&w);
    ExeTimeSetTestSource(nullptr);
}

TEST_F(SdlWindowTest, WrappedLines) {
    CRecorder w;
    ASSERT_TRUE(OsWindowCreate(&w, "text", 200, 60, false));
    const u32 slot = OsWindowAddFont(&w, -15, false, false);
    ASSERT_EQ(slot, 0u);
    // Measure "abcd ab" to cut inside the second word.
    struct Probe : CRecorder {
        u32 width = 0, one = 0;
        void OnPaint(u8*, u32) override {
            width = OsWindowMeasureText(this, 0, "abcd ab");
            one = OsWindowMeasureText(this, 0, "W");
        }
    } probe;
    ASSERT_TRUE(OsWindowCreate(&probe, "probe", 100, 40, false));
    OsWindowAddFont(&probe, -15, false, false);
    OsWindowRepaint(&probe);
    ASSERT_GT(probe.width, 0u) << "no font";
    struct Case {
        const char* text;
        i32 width;
        std::vector<std::string> lines;
    } cases[] = {
        {"abcd abcd", (i32)probe.width, {"abcd ", "abcd"}},
        {"abcdefghijklmnop", (i32)probe.width, {}},  // cut inside the word: checked below
        {"a\nb", 200, {"a\n", "b"}},
        {"xy", (i32)probe.one / 2, {""}},  // narrower than one character: nothing is taken
    };
    for (const Case& k : cases) {
        w.lines.clear();
        w.paintText = k.text;
        w.rect = {0, 0, k.width, 60};
        OsWindowRepaint(&w);
        if (k.lines.empty()) {
            ASSERT_GE(w.lines.size(), 2u) << k.text;
            EXPECT_LT(w.lines[0].size(), strlen(k.text));
            continue;
        }
        EXPECT_EQ(w.lines, k.lines) << k.text;
    }
    OsWindowDestroyObject(&probe);
    OsWindowDestroyObject(&w);
}

TEST_F(SdlWindowTest, KeyPositionsToCharacters) {
    // The offscreen driver keeps SDL's default (US) layout.
    struct Case {
        u32 keyCode;
        char16_t want;
    } cases[] = {{65, u'A'}, {KEY_0 + 1, u'1'}, {KEY_SEMICOLON, u';'}, {KEY_F1, 0}, {KEY_UNKNOWN, 0}, {KEY_HOME, 0}};
    for (const Case& k : cases)
        EXPECT_EQ(OsInputKeyToChar(k.keyCode), k.want) << k.keyCode;
}

TEST_F(SdlWindowTest, ClipboardRoundTrip) {
    OsClipboardSetText(u"h\u00e9llo");
    TArray<char16_t> text;
    EXPECT_EQ(std::u16string(OsClipboardGetText(3, &text)), u"h\u00e9");
}

}  // namespace

namespace {

// A 3-D window of 320 x 200 and a plain window beside it, whose raw messages are recorded.
class SdlGlWindowTest : public SdlWindowTest {
protected:
    void SetUp() override {
        SdlWindowTest::SetUp();
        // The GL driver stays loaded to the end, as in the program, so that what it keeps
        // until exit is known by its library.
        static const bool s_driver = SDL_GL_LoadLibrary(nullptr) == 0;
        ASSERT_TRUE(s_driver) << SDL_GetError();
        gl = OsGlWindowCreate("gl", 0, 0, 320, 200);
        ASSERT_NE(gl, nullptr);
        ASSERT_TRUE(OsWindowCreate(&plain, "plain", 40, 40, false));
        SdlTestRecord(&got);
    }
    void TearDown() override {
        SdlTestRecord(nullptr);
        if (gl)
            OsWinDestroyHandle(gl);
        OsWindowDestroyObject(&plain);
        SdlWindowTest::TearDown();
    }
    void* gl = nullptr;
    CRecorder plain;
    TArray<OsInputRawMsg> got;
};

// The 3-D window hears what a window of the original platform hears when it is shown,
// minimised or maximised, and Alt+Enter's key menu: its showing gives its place and client size
// even when nothing moved it; a plain window hears none of these.
TEST_F(SdlGlWindowTest, TheGlWindowHearsItsShowingMinimisingMaximisingAndAltEnter) {
    auto windowEvent = [](void* hwnd, Uint8 event) {
        SDL_Event e = {};
        e.type = SDL_WINDOWEVENT;
        e.window.windowID = SDL_GetWindowID((SDL_Window*)hwnd);
        e.window.event = event;
        SDL_PushEvent(&e);
    };
    auto take = [&] {
        Drain();
        std::vector<std::string> out;
        for (const OsInputRawMsg& m : got)
            if (m.message == OSMSG_SIZE || m.message == OSMSG_MOVE || m.message == OSMSG_SYSCOMMAND)
                out.push_back(std::string(m.window == gl ? "gl " : "plain ") + std::to_string(m.message) + " " +
                              std::to_string(m.wParam) + " " + std::to_string(m.lParam));
        got.Truncate(0);
        return out;
    };
    OsGlWindowShow(gl, true);
    const std::string size = std::to_string(320 | 200 << 16);
    EXPECT_EQ(take(), (std::vector<std::string>{"gl 3 0 0", "gl 5 0 " + size}));
    windowEvent(gl, SDL_WINDOWEVENT_MINIMIZED);
    EXPECT_EQ(take(), (std::vector<std::string>{"gl 5 1 0"}));
    windowEvent(gl, SDL_WINDOWEVENT_RESTORED);
    EXPECT_EQ(take(), (std::vector<std::string>{"gl 3 0 0", "gl 5 0 " + size}));
    windowEvent(gl, SDL_WINDOWEVENT_MAXIMIZED);
    EXPECT_EQ(take(), (std::vector<std::string>{"gl 274 61488 0"}));
    // Alt+Enter: the key, then the key menu with Enter; a held repeat or Enter alone opens none.
    SdlTestKey(gl, SDL_SCANCODE_RETURN, true, false, KMOD_LALT);
    SdlTestKey(gl, SDL_SCANCODE_RETURN, true, true, KMOD_LALT);
    SdlTestKey(gl, SDL_SCANCODE_RETURN, true, false, 0);
    EXPECT_EQ(take(), (std::vector<std::string>{"gl 274 61696 13"}));
    // The plain window, shown, minimised or Alt+Entered, hears none of it.
    windowEvent(OsWindowGetHandle(&plain), SDL_WINDOWEVENT_SHOWN);
    windowEvent(OsWindowGetHandle(&plain), SDL_WINDOWEVENT_MINIMIZED);
    SdlTestKey(OsWindowGetHandle(&plain), SDL_SCANCODE_RETURN, true, false, KMOD_LALT);
    EXPECT_EQ(take(), std::vector<std::string>{});
}

// A printable key pressed with the left Alt alone gives the 3-D window its character as a
// system character (Shift and Caps Lock choose the case), and the text the key types is not
// also a character; the right Alt (the layouts' AltGr) and Ctrl with Alt type as usual. A
// display added, removed or turned reaches every 3-D window as a display change with the
// desktop's bits per pixel and size.
TEST_F(SdlGlWindowTest, TheGlWindowHearsAltCharactersAndDisplayChanges) {
    struct Case {
        int scancode;
        u32 mod;
        const char* heard;  // the system character, or "" for none
    };
    const Case cases[] = {
        {SDL_SCANCODE_P, KMOD_LALT, "112"},
        {SDL_SCANCODE_P, KMOD_LALT | KMOD_LSHIFT, "80"},
        {SDL_SCANCODE_P, KMOD_LALT | KMOD_CAPS, "80"},
        {SDL_SCANCODE_P, KMOD_LALT | KMOD_CAPS | KMOD_RSHIFT, "112"},
        {SDL_SCANCODE_1, KMOD_LALT, "49"},
        {SDL_SCANCODE_1, KMOD_RALT, ""},
        {SDL_SCANCODE_P, KMOD_LALT | KMOD_LCTRL, ""},
        {SDL_SCANCODE_P, KMOD_LALT | KMOD_MODE, ""},
        {SDL_SCANCODE_P, 0, ""},
        {SDL_SCANCODE_F1, KMOD_LALT, ""},
    };
    for (const Case& c : cases) {
        got.Truncate(0);
        SdlTestKey(gl, c.scancode, true, false, c.mod);
        SdlTestKey(OsWindowGetHandle(&plain), c.scancode, true, false, c.mod);
        Drain();
        std::string heard;
        for (const OsInputRawMsg& m : got) {
            if (m.message == OSMSG_SYSCHAR) {
                heard += (m.window == gl ? "" : "plain ") + std::to_string(m.wParam);
                EXPECT_NE(m.lParam & 1 << 29, 0) << "the Alt bit";
            }
        }
        EXPECT_EQ(heard, c.heard) << c.scancode << " with " << c.mod;
    }
    // The text of a key typed with the left Alt is not a character; without it, it is.
    got.Truncate(0);
    SDL_SetModState(KMOD_LALT);
    SdlTestText(gl, "p");
    Drain();
    SDL_SetModState(KMOD_NONE);
    SdlTestText(gl, "q");
    Drain();
    std::vector<uintptr_t> chars;
    for (const OsInputRawMsg& m : got)
        if (m.message == OSMSG_CHAR)
            chars.push_back(m.wParam);
    EXPECT_EQ(chars, std::vector<uintptr_t>{'q'});

    got.Truncate(0);
    SDL_Event e = {};
    e.type = SDL_DISPLAYEVENT;
    e.display.event = SDL_DISPLAYEVENT_CONNECTED;
    SDL_PushEvent(&e);
    Drain();
    SDL_DisplayMode mode{};
    ASSERT_EQ(SDL_GetDesktopDisplayMode(0, &mode), 0) << SDL_GetError();
    std::vector<std::string> seen;
    for (const OsInputRawMsg& m : got)
        if (m.message == OSMSG_DISPLAYCHANGE)
            seen.push_back(std::string(m.window == gl ? "gl " : "plain ") + std::to_string(m.wParam) + " " +
                           std::to_string(m.lParam));
    EXPECT_EQ(seen, std::vector<std::string>{"gl " + std::to_string(SDL_BITSPERPIXEL(mode.format)) + " " +
                                             std::to_string((mode.w & 0xFFFF) | (mode.h & 0xFFFF) << 16)});
}

}  // namespace

// Before a report's dialog the active window is taken out of its way only when it is a topmost
// popup of the program's: the 3-D window in full screen is hidden where it stands, framed or
// borderless (not kept above the others) it stays. Asked from another thread, the pump hides it at its next wait.
TEST_F(SdlGlWindowTest, OnlyATopmostPopupIsHiddenForAReportAndInPlace) {
    auto shown = [&] { return (SDL_GetWindowFlags((SDL_Window*)gl) & SDL_WINDOW_SHOWN) != 0; };
    OsGlWindowShow(gl, true);
    SdlTestFocus(gl, true);
    Drain();
    EXPECT_FALSE(ExeHideTopmostWindow()) << "framed";
    OsGlWindowSetStyle(gl, OS_GL_STYLE_BORDERLESS);
    Drain();
    EXPECT_FALSE(ExeHideTopmostWindow()) << "borderless, not topmost";
    EXPECT_TRUE(shown());

    OsGlWindowSetStyle(gl, OS_GL_STYLE_FULLSCREEN);
    Drain();
    int x, y, w, h;
    ASSERT_TRUE(OsGlWindowGetRect(gl, &x, &y, &w, &h));
    EXPECT_TRUE(ExeHideTopmostWindow());
    EXPECT_FALSE(shown());
    int x2, y2, w2, h2;
    ASSERT_TRUE(OsGlWindowGetRect(gl, &x2, &y2, &w2, &h2));
    EXPECT_EQ((std::vector<int>{x2, y2, w2, h2}), (std::vector<int>{x, y, w, h}));
    EXPECT_FALSE(ExeHideTopmostWindow()) << "already hidden";

    // From another thread while this one pumps.
    OsGlWindowShow(gl, true);
    Drain();
    bool hidden = false;
    std::thread asker([&] { hidden = ExeHideTopmostWindow(); });
    const u32 start = ExeTimeGetMs();
    while (shown() && ExeTimeGetMs() - start < 3000)
        OsWindowPump(false);
    asker.join();
    EXPECT_TRUE(hidden);
    EXPECT_FALSE(shown());
}
