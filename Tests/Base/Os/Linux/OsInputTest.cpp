// Window input on raw messages: key translation by position, mouse capture, the queue and
// its compaction, gamepad sticks and the clipboard (through a fake host).
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "Base/Os/Linux/OsInput.h"
#include "Base/Os/Linux/OsKeyCodes.h"
#include "Base/Os/Linux/OsWin.h"
#include "Base/Os/Linux/OsWinBackend.h"

namespace {

// A host with no windows: records captures, destroys, clipboard text and pad state.
struct FakeHost {
    // Each request in order: true takes the mouse, false lets it go.
    std::vector<bool> captures;
    std::vector<void*> destroyed;
    std::string clipboard;
    bool hasClipboard = false;
    // Handed out for pad 0, and only while padConnected is set.
    OsGamepadRaw pad = {};
    bool padConnected = false;
};
// The backend lambdas capture nothing, so they find the running test's host through this pointer.
// It must be set before any backend call is made.
FakeHost* s_host = nullptr;

// Entries not assigned here stay zero from the initializer, so a test that needs another host call
// must add it.
OsWinBackend MakeBackend() {
    OsWinBackend b = {};
    b.captureMouse = [](bool on) { s_host->captures.push_back(on); };
    b.destroy = [](void* hwnd) { s_host->destroyed.push_back(hwnd); };
    b.clipboardGet = []() -> char* {
        if (!s_host->hasClipboard)
            return nullptr;
        // The caller gets its own heap copy, which clipboardFree releases with free(). The two
        // must stay a matching pair.
        return strdup(s_host->clipboard.c_str());
    };
    b.clipboardFree = [](char* t) { free(t); };
    b.clipboardSet = [](const char* t) {
        s_host->clipboard = t;
        s_host->hasClipboard = true;
        return true;
    };
    b.gamepadState = [](u32 pad, OsGamepadRaw* raw) {
        if (pad != 0 || !s_host->padConnected)
            return false;
        *raw = s_host->pad;
        return true;
    };
    return b;
}

// Gives each test a fresh host and installs a backend that talks to it. The backend is a member
// because its address is handed to OsWinSetBackend and has to stay valid until TearDown.
class OsInputTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The host pointer comes first and the reset last, so that whatever the reset calls
        // already lands in the fake.
        s_host = &host;
        backend = MakeBackend();
        OsWinSetBackend(&backend);
        OsInputResetForTest();
    }
    void TearDown() override {
        // Reverse order of SetUp: the reset runs while the backend and the host are still in
        // place.
        OsInputResetForTest();
        OsWinSetBackend(nullptr);
        s_host = nullptr;
    }
    FakeHost host;
    OsWinBackend backend;
};

// Builds the parameter of a key message: repeat count 1 in the low bits, the scan code from bit
// 16, then bit 24 for extended, bit 30 for already down and bit 31 for released. Scan 0x36 gives
// 0x00360001, and a release with the repeat bit gives 0xC0360001. The cast through i32 extends the
// sign, so a release is negative in 64 bits too.
intptr_t KeyParam(u32 scan, bool extended, bool repeat = false, bool up = false) {
    return (intptr_t)(i32)(1u | (scan << 16) | (extended ? 1u << 24 : 0) | (repeat ? 1u << 30 : 0) | (up ? 1u << 31 : 0));
}

// Most rows leave wParam at zero, which shows that the scan code and the extended bit decide the
// key: 0x47 is keypad 7 without the bit and Home with it. Alt+F4 and Alt+Enter yield no event on
// the press, but Alt with the keypad Enter does, though it shares scan code 0x1C.
TEST_F(OsInputTest, KeysByPosition) {
    struct Case {
        const char* name;
        u32 message;
        u32 scan;
        bool extended;
        uintptr_t wParam;
        bool repeat;
        // When false, the translation must report no event, and type and code are not compared.
        bool yields;
        int type;
        int code;
    } cases[] = {
        // The key labelled A on a French layout sits where Q is on a US one.
        {"Q position", OSMSG_KEYDOWN, 0x10, false, 0, false, true, OSINPUT_KEY_DOWN, 81},
        {"keypad 7", OSMSG_KEYDOWN, 0x47, false, 0, false, true, OSINPUT_KEY_DOWN, 102},
        {"Home", OSMSG_KEYDOWN, 0x47, true, 0, false, true, OSINPUT_KEY_DOWN, KEY_HOME},
        {"keypad /", OSMSG_KEYDOWN, 0x35, true, 0, false, true, OSINPUT_KEY_DOWN, KEY_NUMPAD_DIVIDE},
        {"keypad Enter", OSMSG_KEYDOWN, 0x1C, true, 0, false, true, OSINPUT_KEY_DOWN, KEY_NUMPAD_ENTER},
        {"Print Screen", OSMSG_KEYDOWN, 0x37, true, 0x2C, false, true, OSINPUT_KEY_DOWN, KEY_PRINT_SCREEN},
        {"unlisted (Scroll Lock)", OSMSG_KEYDOWN, 0x46, false, 0, false, true, OSINPUT_KEY_DOWN, KEY_UNKNOWN},
        {"scan code with no key", OSMSG_KEYDOWN, 0xFF, false, 0, false, true, OSINPUT_KEY_DOWN, KEY_UNKNOWN},
        {"repeat", OSMSG_KEYDOWN, 0x1E, false, 0, true, true, OSINPUT_KEY_DOWN, 65},
        {"F4", OSMSG_KEYDOWN, 0x3E, false, 0, false, true, OSINPUT_KEY_DOWN, 35},
        {"Alt+F4", OSMSG_SYSKEYDOWN, 0x3E, false, 0, false, false, 0, 0},
        {"Alt+Enter", OSMSG_SYSKEYDOWN, 0x1C, false, 0, false, false, 0, 0},
        {"Alt+keypad Enter", OSMSG_SYSKEYDOWN, 0x1C, true, 0, false, true, OSINPUT_KEY_DOWN, KEY_NUMPAD_ENTER},
        {"Alt+F4 up", OSMSG_SYSKEYUP, 0x3E, false, 0, false, true, OSINPUT_KEY_UP, 35},
        {"right Alt", OSMSG_SYSKEYDOWN, 0x38, true, 0, false, true, OSINPUT_KEY_DOWN, KEY_RIGHT_ALT},
        {"input-method placeholder", OSMSG_KEYDOWN, 0x1E, false, 0xE5, false, false, 0, 0},
    };
    for (const Case& k : cases) {
        OsInputEvent e = {};
        const bool up = k.message == OSMSG_KEYUP || k.message == OSMSG_SYSKEYUP;
        const OsInputRawMsg msg = {nullptr, k.message, k.wParam, KeyParam(k.scan, k.extended, k.repeat, up), 0};
        ASSERT_EQ(OsInputTranslate(msg, &e), k.yields) << k.name;
        if (!k.yields)
            continue;
        EXPECT_EQ(e.type, k.type) << k.name;
        EXPECT_EQ(e.code, k.code) << k.name;
        EXPECT_EQ(e.flags, k.repeat ? OSINPUT_FLAG_REPEAT : 0) << k.name;
    }
}

TEST_F(OsInputTest, CharactersAndShiftRecord) {
    OsInputEvent e;
    // Tab (9) and Delete (127) arrive as characters too, but yield no character event.
    EXPECT_FALSE(OsInputTranslate({nullptr, OSMSG_CHAR, 9, 1, 0}, &e));
    EXPECT_FALSE(OsInputTranslate({nullptr, OSMSG_CHAR, 127, 1, 0}, &e));
    // Half of a surrogate pair passes through as it is: character events carry single UTF-16
    // units, and joining them is left to the receiver.
    ASSERT_TRUE(OsInputTranslate({nullptr, OSMSG_CHAR, 0xD83D, 1, 0}, &e));
    EXPECT_EQ(e.type, OSINPUT_CHAR);
    EXPECT_EQ(e.code, 0xD83D);
    // Shift follows the translated keys, not the host.
    EXPECT_FALSE(OsInputIsShiftDown(KEY_SHIFT));
    // Scan code 0x36 is the right Shift, yet the query for KEY_SHIFT sees it.
    OsInputTranslate({nullptr, OSMSG_KEYDOWN, 0, KeyParam(0x36, false), 0}, &e);
    EXPECT_TRUE(OsInputIsShiftDown(KEY_SHIFT));
    OsInputTranslate({nullptr, OSMSG_KEYUP, 0, KeyParam(0x36, false, true, true), 0}, &e);
    EXPECT_FALSE(OsInputIsShiftDown(KEY_SHIFT));
    // Caps Lock toggles on each fresh press, not on repeats.
    const bool caps = OsInputIsCapsLock(KEY_CAPSLOCK);
    OsInputTranslate({nullptr, OSMSG_KEYDOWN, 0, KeyParam(0x3A, false), 0}, &e);
    OsInputTranslate({nullptr, OSMSG_KEYDOWN, 0, KeyParam(0x3A, false, true), 0}, &e);
    // One press and one repeat leave the state flipped once. Had the repeat counted as well, it
    // would be back at its starting value, which is read first because it may be either.
    EXPECT_NE(OsInputIsCapsLock(KEY_CAPSLOCK), caps);
}

// The mouse is captured when the first button goes down and released when the last one comes up.
// The second press and the first release therefore add nothing to the record.
TEST_F(OsInputTest, TwoButtonCapture) {
    OsInputEvent e;
    // Both coordinates share one parameter; the negative y shows that the sign survives unpacking,
    // as happens when a drag leaves the window.
    const intptr_t at = OsMakePoint(5, -3);
    ASSERT_TRUE(OsInputTranslate({nullptr, OSMSG_LBUTTONDOWN, 0, at, 0}, &e));
    EXPECT_EQ(e.type, OSINPUT_BUTTON_DOWN);
    EXPECT_EQ(e.x, 5);
    EXPECT_EQ(e.y, -3);
    OsInputTranslate({nullptr, OSMSG_RBUTTONDOWN, 0, at, 0}, &e);
    EXPECT_EQ(e.code, 2);
    OsInputTranslate({nullptr, OSMSG_LBUTTONUP, 0, at, 0}, &e);
    EXPECT_EQ(host.captures, (std::vector<bool>{true}));  // still held by the right button
    OsInputTranslate({nullptr, OSMSG_RBUTTONUP, 0, at, 0}, &e);
    EXPECT_EQ(e.type, OSINPUT_BUTTON_UP);
    EXPECT_EQ(host.captures, (std::vector<bool>{true, false}));
    // Capture lost only counts with buttons held.
    EXPECT_FALSE(OsInputTranslate({nullptr, OSMSG_CAPTURECHANGED, 0, 0, 0}, &e));
    // The high word of wParam says which extra button it is; the second one becomes code 4. It
    // stays down so that the next message finds a button held.
    OsInputTranslate({nullptr, OSMSG_XBUTTONDOWN, 2u << 16, at, 0}, &e);
    EXPECT_EQ(e.code, 4);
    ASSERT_TRUE(OsInputTranslate({nullptr, OSMSG_CAPTURECHANGED, 0, 0, 0}, &e));
    EXPECT_EQ(e.type, OSINPUT_CAPTURE_LOST);
    // A middle double click.
    ASSERT_TRUE(OsInputTranslate({nullptr, OSMSG_MBUTTONDBLCLK, 0, at, 0}, &e));
    EXPECT_EQ(e.type, OSINPUT_BUTTON_DOWN);
    EXPECT_EQ(e.code, 1);
    // A double click is reported as a press with flag 1, not as an event type of its own.
    EXPECT_EQ(e.flags, 1);
}

TEST_F(OsInputTest, QueuedCloseDestroysItsWindowOnTheThirdCompaction) {
    // Only the address matters: it stands in for a window handle, which the fake host records.
    int window = 0;
    OsInputPostMessage(&window, OSMSG_CLOSE, 0, 0);
    OsInputPostMessage(&window, OSMSG_APP, 0, 0);
    OsInputQueueCompact(&window);
    OsInputQueueCompact(&window);
    EXPECT_TRUE(host.destroyed.empty());  // two compactions keep it
    OsInputQueueCompact(&window);
    // A close that nobody reads still takes effect: dropping it from the queue destroys its
    // window. The other message is dropped too, so the queue is empty afterwards.
    EXPECT_EQ(host.destroyed, (std::vector<void*>{&window}));
    OsInputEvent e;
    EXPECT_FALSE(OsInputGetQueued(&e));
    // Read records go at the next compaction; the close read before that never fires.
    host.destroyed.clear();
    OsInputPostMessage(&window, OSMSG_APP + 1, 0, 0);
    OsInputPostMessage(&window, OSMSG_CLOSE, 0, 0);
    ASSERT_TRUE(OsInputGetQueued(&e));
    EXPECT_EQ(e.type, OSINPUT_APP1);
    // The get consumes the close but returns false, since a destroyed window leaves no event to
    // hand over.
    EXPECT_FALSE(OsInputGetQueued(&e));  // the close is translated: it destroys the window at once
    EXPECT_EQ(host.destroyed.size(), 1u);
    for (int i = 0; i < 4; ++i)
        OsInputQueueCompact(&window);
    // Four rounds are one more than an unread close needs to fire, so a count still at one shows
    // that the window is not destroyed twice.
    EXPECT_EQ(host.destroyed.size(), 1u);
}

// A deflection of 7000 falls in the dead zone and must give exactly zero, hence the zero
// tolerance. Full deflection on both axes gives 0.7071 each, so the vector has length 1 and a
// diagonal is no faster than a straight push.
TEST_F(OsInputTest, SticksAndTriggers) {
    struct Case {
        int x, y;
        f32 wantX, wantY, tolerance;
    } cases[] = {
        {0, 7000, 0.0f, 0.0f, 0.0f},
        {0, 32767, 0.0f, 1.0f, 0.005f},
        {0, -32768, 0.0f, -1.0f, 0.005f},
        {32767, 32767, 0.7071f, 0.7071f, 0.003f},
        {-32768, 0, -1.0f, 0.0f, 0.005f},
    };
    for (const Case& k : cases) {
        f32 x, y;
        OsGamepadStick(k.x, k.y, &x, &y);
        EXPECT_NEAR(x, k.wantX, k.tolerance) << k.x << "," << k.y;
        EXPECT_NEAR(y, k.wantY, k.tolerance) << k.x << "," << k.y;
        // The raw range reaches -32768 but only 32767, so dividing by the positive limit alone
        // would overshoot 1 on the negative side.
        EXPECT_LE(std::fabs(x), 1.0f);
        EXPECT_LE(std::fabs(y), 1.0f);
    }
    host.padConnected = true;
    host.pad = {0, 0, 0, 0, 1, 0, (u16)(OS_XPAD_A | OS_XPAD_UP)};
    OsGamepadState s;
    ASSERT_TRUE(OsGamepadGetState(0, &s));
    // A raw trigger value of 1 is enough to set the trigger's button bit, while its analogue value
    // is 1/255. The raw button bits are translated to the OS_PAD ones.
    EXPECT_EQ(s.buttons, (u32)(OS_PAD_A | OS_PAD_UP | OS_PAD_LEFT_TRIGGER));
    EXPECT_FLOAT_EQ(s.leftTrigger, 1.0f / 255.0f);
    // Pad 3 is a legal index with nothing connected, so it answers false; index 4 is fatal, as the
    // death test below shows.
    EXPECT_FALSE(OsGamepadGetState(3, &s));
}

TEST_F(OsInputTest, ClipboardIsOutsideData) {
    struct Case {
        const char* name;
        std::string text;
        // Counts UTF-16 units including the terminator: "hello" with 4 gives "hel". A surrogate
        // pair needs two free units, so "ab" plus the pair fits in 5, while with 4 the whole pair
        // is dropped.
        u32 maxChars;
        std::u16string want;
    } cases[] = {
        {"plain", "hello", 64, u"hello"},
        {"cut", "hello", 4, u"hel"},
        {"invalid UTF-8", "a\xff\xc3(b", 64, u"a\uFFFD\uFFFD(b"},
        {"pair kept whole", "ab\xf0\x9f\x98\x80", 5, u"ab\U0001F600"},
        {"pair not split", "ab\xf0\x9f\x98\x80", 4, u"ab"},
        {"one unit", "xyz", 1, u""},
    };
    for (const Case& k : cases) {
        host.clipboard = k.text;
        host.hasClipboard = true;
        TArray<char16_t> text;
        const char16_t* got = OsClipboardGetText(k.maxChars, &text);
        EXPECT_EQ(std::u16string(got), k.want) << k.name;
    }
    host.hasClipboard = false;
    TArray<char16_t> empty;
    // With no clipboard text the result is an empty string, never null, so callers can use it
    // unchecked.
    EXPECT_EQ(std::u16string(OsClipboardGetText(8, &empty)), u"");
    OsClipboardSetText(u"caf\u00e9 \xD800!");  // a lone surrogate is replaced
    // Outgoing text is UTF-8: U+00E9 takes two bytes and the lone surrogate becomes U+FFFD, the
    // bytes EF BF BD.
    EXPECT_EQ(host.clipboard, "caf\xc3\xa9 \xef\xbf\xbd!");
}

// While a script is active, events, Shift, Caps Lock and pads come from what the script set. The
// fake host could only ever offer pad 0, so an answer for pad 1 must be the scripted one.
TEST_F(OsInputTest, ScriptedSource) {
    OsInputScriptStart();
    OsInputScriptQueue({OSINPUT_KEY_DOWN, 0, 0, KEY_ENTER, 0, 0});
    OsInputScriptSetShift(true);
    OsInputScriptSetCapsLock(true);
    OsGamepadState pad = {0.5f, 0, 0, 0, 0, 0, OS_PAD_B};
    OsInputScriptSetGamepad(1, &pad);
    OsInputEvent e;
    ASSERT_TRUE(OsInputGetQueued(&e));
    EXPECT_EQ(e.code, (int)KEY_ENTER);
    EXPECT_FALSE(OsInputGetQueued(&e));
    EXPECT_TRUE(OsInputIsShiftDown(KEY_SHIFT));
    EXPECT_TRUE(OsInputIsCapsLock(KEY_CAPSLOCK));
    OsGamepadState got;
    ASSERT_TRUE(OsGamepadGetState(1, &got));
    EXPECT_EQ(got.buttons, (u32)OS_PAD_B);
    EXPECT_FALSE(OsGamepadGetState(0, &got));
    // Starts as true so that the check below proves the call wrote false to it.
    bool quit = true;
    EXPECT_FALSE(OsInputDispatchOne(&quit));
    EXPECT_FALSE(quit);
    OsInputScriptStop();
    EXPECT_FALSE(OsInputScriptActive());
}

// Each statement runs in a child process, so the expected abort does not end the test run. No
// fixture is needed, as the calls must fail on their arguments.
TEST(OsInputDeathTest, BadArgumentsAreFatal) {
    EXPECT_DEATH(OsInputIsKeyDown(KEY_TAB), "");
    OsGamepadState s;
    EXPECT_DEATH(OsGamepadGetState(4, &s), "");
}

}  // namespace
