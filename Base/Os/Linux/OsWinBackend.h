// The host side of plain windows and window input: a procedure table that the platform
// back end (Platform/Sdl) installs at start-up. Without one, no window can be created, no
// text is drawn and every input query answers "nothing".
//
// Messages are raw records shaped like window messages (numbers below). Keys carry in
// lParam the PC (set 1) scan code in bits 16-23, the extended flag in bit 24, Alt held in
// bit 29, "was down" in bit 30 and "released" in bit 31.
#pragma once

#include "Base/Os/Linux/OsInput.h"
#include "Base/Rtl/Types.h"

enum OsWinMessage : u32 {
    OSMSG_DESTROY = 0x0002,
    OSMSG_MOVE = 0x0003,
    OSMSG_SIZE = 0x0005,
    OSMSG_ACTIVATE = 0x0006,
    OSMSG_SETFOCUS = 0x0007,
    OSMSG_KILLFOCUS = 0x0008,
    OSMSG_PAINT = 0x000F,
    OSMSG_CLOSE = 0x0010,
    OSMSG_QUIT = 0x0012,
    OSMSG_ACTIVATEAPP = 0x001C,
    OSMSG_DISPLAYCHANGE = 0x007E,
    OSMSG_INPUTLANGCHANGE = 0x0051,
    OSMSG_KEYDOWN = 0x0100,
    OSMSG_KEYUP = 0x0101,
    OSMSG_CHAR = 0x0102,
    OSMSG_SYSKEYDOWN = 0x0104,
    OSMSG_SYSKEYUP = 0x0105,
    OSMSG_SYSCHAR = 0x0106,
    OSMSG_IME_STARTCOMPOSITION = 0x010D,
    OSMSG_IME_ENDCOMPOSITION = 0x010E,
    OSMSG_IME_COMPOSITION = 0x010F,
    OSMSG_SYSCOMMAND = 0x0112,
    OSMSG_TIMER = 0x0113,
    OSMSG_MOUSEMOVE = 0x0200,
    OSMSG_LBUTTONDOWN = 0x0201,
    OSMSG_LBUTTONUP = 0x0202,
    OSMSG_LBUTTONDBLCLK = 0x0203,
    OSMSG_RBUTTONDOWN = 0x0204,
    OSMSG_RBUTTONUP = 0x0205,
    OSMSG_RBUTTONDBLCLK = 0x0206,
    OSMSG_MBUTTONDOWN = 0x0207,
    OSMSG_MBUTTONUP = 0x0208,
    OSMSG_MBUTTONDBLCLK = 0x0209,
    OSMSG_MOUSEWHEEL = 0x020A,
    OSMSG_XBUTTONDOWN = 0x020B,
    OSMSG_XBUTTONUP = 0x020C,
    OSMSG_XBUTTONDBLCLK = 0x020D,
    OSMSG_CAPTURECHANGED = 0x0215,
    OSMSG_DEVICECHANGE = 0x0219,
    OSMSG_IME_SETCONTEXT = 0x0281,
    OSMSG_IME_NOTIFY = 0x0282,
    OSMSG_MOUSELEAVE = 0x02A3,
    OSMSG_APP = 0x8000,
};

// System commands (OSMSG_SYSCOMMAND's wParam & 0xFFF0): a maximise, and the key menu, whose
// lParam is 13 for Alt+Enter.
constexpr uintptr_t OS_SC_MAXIMIZE = 0xF030;
constexpr uintptr_t OS_SC_KEYMENU = 0xF100;
// Size kinds of OSMSG_SIZE's wParam.
constexpr uintptr_t OS_SIZE_MINIMIZED = 1;
constexpr uintptr_t OS_SIZE_MAXIMIZED = 2;

// Device-change parameters.
constexpr uintptr_t OS_DEVICE_ARRIVAL = 0x8000;
constexpr uintptr_t OS_DEVICE_REMOVE_COMPLETE = 0x8004;

// Packs two signed 16-bit coordinates as a mouse message's lParam.
constexpr intptr_t OsMakePoint(int x, int y) {
    return (intptr_t)(i32)(((u32)(u16)(i16)x) | ((u32)(u16)(i16)y << 16));
}
constexpr int OsPointX(intptr_t lParam) {
    return (i16)(u16)((u32)lParam & 0xFFFF);
}
constexpr int OsPointY(intptr_t lParam) {
    return (i16)(u16)(((u32)lParam >> 16) & 0xFFFF);
}

// Raw gamepad state in XInput's conventions: sticks' y grows upward.
struct OsGamepadRaw {
    i16 thumbLX, thumbLY, thumbRX, thumbRY;
    u8 leftTrigger, rightTrigger;
    u16 buttons;  // OS_XPAD_* bits
};

enum OsXpadButton : u16 {
    OS_XPAD_UP = 0x0001,
    OS_XPAD_DOWN = 0x0002,
    OS_XPAD_LEFT = 0x0004,
    OS_XPAD_RIGHT = 0x0008,
    OS_XPAD_START = 0x0010,
    OS_XPAD_BACK = 0x0020,
    OS_XPAD_LEFT_THUMB = 0x0040,
    OS_XPAD_RIGHT_THUMB = 0x0080,
    OS_XPAD_LEFT_SHOULDER = 0x0100,
    OS_XPAD_RIGHT_SHOULDER = 0x0200,
    OS_XPAD_A = 0x1000,
    OS_XPAD_B = 0x2000,
    OS_XPAD_X = 0x4000,
    OS_XPAD_Y = 0x8000,
};

struct OsWinBackend {
    // Windows. create gives the host handle or null; the window is shown at the position.
    void* (*create)(const char* title, int x, int y, u32 width, u32 height, bool withSystemMenu);
    void (*destroy)(void* hwnd);
    void (*present)(void* hwnd, const u8* bgr, u32 width, u32 height);
    void (*resize)(void* hwnd, u32 width, u32 height);
    void (*getScreenSize)(int* width, int* height);
    // Outer position and size; false when it is no window.
    bool (*getWindowRect)(void* hwnd, int* x, int* y, int* width, int* height);
    void (*moveWindow)(void* hwnd, int x, int y);
    bool (*isMinimized)(void* hwnd);
    void (*minimize)(void* hwnd);
    void (*restore)(void* hwnd);

    // Messages. waitMs 0 only looks; a positive value waits at most that long. False when
    // no message came.
    bool (*getMessage)(OsInputRawMsg* msg, u32 waitMs);

    // Fonts (narrow text is UTF-8). fontOpen gives null when the face cannot be loaded.
    void* (*fontOpen)(u32 pixels, bool bold, bool underline, bool mono);
    void (*fontClose)(void* font);
    u32 (*fontHeight)(void* font);
    u32 (*measure)(void* font, const char* text, u32 bytes);
    // Blends the text's coverage in the colour into the bitmap, only inside clip.
    void (*drawText)(void* font, u8* bits, u32 width, u32 height, i32 clipLeft, i32 clipTop, i32 clipRight,
                     i32 clipBottom, i32 x, i32 y, u32 bgr, const char* text, u32 bytes);

    // Input.
    void (*captureMouse)(bool on);
    bool (*setRelativeMouse)(bool on);
    // Asynchronous state of a key code (0 Alt, 1 Ctrl, 2 Shift, 21 Space, 30 Right).
    bool (*isKeyDown)(u32 keyCode);
    bool (*capsLockOn)();
    // The character the key at the PC scan code gives on the user's layout; 0 if none.
    char16_t (*scanToChar)(u32 scan, bool extended);
    bool (*gamepadState)(u32 pad, OsGamepadRaw* raw);
    void (*gamepadUnload)();

    // Clipboard: the text (UTF-8, freed with clipboardFree) or null.
    char* (*clipboardGet)();
    void (*clipboardFree)(char* text);
    bool (*clipboardSet)(const char* text);

    void (*setTitle)(void* hwnd, const char* title);

    // Bringing a window to the front (another instance of the program asks for it): the
    // window's title into out (false when it is no window), raising it, and waking a waiting
    // getMessage from any thread.
    bool (*getTitle)(void* hwnd, char* out, u32 bytes);
    void (*raise)(void* hwnd);
    void (*wake)();

    // The 3-D window: a resizable GL window made hidden, its client area placed at (x, y);
    // shown or hidden; framed, borderless or full screen (OS_GL_STYLE_*).
    void* (*createGl)(const char* title, int x, int y, u32 width, u32 height);
    void (*show)(void* hwnd, bool show);
    void (*setStyle)(void* hwnd, u32 style);
    // The cursor clip: while on, the pointer stays inside the window's client area.
    void (*clipCursor)(void* hwnd, bool on);

    // Colour cursors: made from width x height ARGB8888 pixels (alpha 0 transparent, else
    // opaque) with a hot spot, null when the host cannot make one; set (null hides the pointer
    // over the program's windows, a cursor shows it as that cursor); destroyed.
    void* (*createCursor)(const u32* pixels, u32 width, u32 height, int hotX, int hotY);
    void (*setCursor)(void* cursor);
    void (*destroyCursor)(void* cursor);

    // Displays: the index of the display that holds the window (-1 when unknown); a display's
    // bounds and usable bounds (without the desktop's panels) as x, y, width, height, false past
    // the last display; the frame around a window's client area (left, top, right, bottom
    // widths), false when the host cannot tell.
    int (*windowDisplay)(void* hwnd);
    bool (*displayBounds)(int index, int bounds[4], int usable[4]);
    bool (*frameMargins)(void* hwnd, int margins[4]);

    // The keyboard: the window of the program's that has it (null: none), and giving it to a
    // window (raised first); a handle that is no window of the back end's is left alone.
    void* (*keyboardFocus)();
    void (*focus)(void* hwnd);

    // The active window of the program's, when it is a topmost popup, made not topmost and
    // hidden in place (OsWindowHideTopmost); false when there was none.
    bool (*hideTopmost)();
};

// Installs the back end (null removes it). Not thread-safe: called at start-up.
void OsWinSetBackend(const OsWinBackend* backend);
const OsWinBackend* OsWinGetBackend();
