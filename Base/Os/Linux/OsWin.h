// Plain windows: fixed-size, screen-centred top-level windows whose client area is a 24-bit
// bitmap (blue, green, red; rows top-down) that the owner redraws completely on every paint,
// a font list per window for text into that bitmap, one timer per window and a simple
// message loop that calls the windows' idle handlers when no message is waiting.
//
// The host's windows, fonts and events come from a back end (OsWinBackend.h) installed at
// start-up; the program and the tests install the SDL one. Window timers are deadlines on
// ExeTimeGetMs served by the pump, so a test clock drives them.
#pragma once

#include "Base/Os/Linux/OsInput.h"
#include "Base/Rtl/Types.h"

// Base object of every plain window.
class COsWindow {
public:
    virtual ~COsWindow() = default;
    // Called by the message loop when no message is waiting.
    virtual void OnIdle() {}
    // One translated message.
    virtual void OnInput(const OsInputEvent& event) { (void)event; }
    // Draws the whole client area: 3 bytes per pixel (blue, green, red), width pixels per row.
    virtual void OnPaint(u8* bits, u32 width) {
        (void)bits;
        (void)width;
    }

    int m_index = -1;  // position of the window's record in the window table
};

struct OsRect {
    i32 left, top, right, bottom;
};

// Text flags of OsWindowDrawTextLine.
constexpr u32 OSTEXT_CENTER = 0x01;
constexpr u32 OSTEXT_RIGHT = 0x02;
constexpr u32 OSTEXT_VCENTER = 0x04;
constexpr u32 OSTEXT_BOTTOM = 0x08;
constexpr u32 OSTEXT_WRAP = 0x10;

// Button face colour of a fresh bitmap (blue, green, red in the low three bytes: 0xD4D0C8).
constexpr u32 OS_WINDOW_FACE = 0xD4D0C8;

// Creates the window (visible at once); width and height are rounded up to multiples of 4.
// False when the host could not make the window (the object then has no live window).
bool OsWindowCreate(COsWindow* object, const char* title, u32 width, u32 height, bool withSystemMenu);
void OsWindowDestroyObject(COsWindow* object);
// One step of the loop; false when no plain window exists any more.
bool OsWindowPump(bool wait);
// A quit asked from any thread (SIGINT or SIGTERM): from then on every pump answers false, so
// the loops of modal windows end as if their windows had closed; a pump waiting for a message
// is woken. False again puts it back (tests).
void OsWindowSetQuitRequested(bool requested);
void OsWindowRepaint(COsWindow* object);
void OsWindowSetTimer(COsWindow* object, u32 ms);
void OsWindowKillTimer(COsWindow* object);
// Destroys the host window (if any) and forgets it; false when there was none.
bool OsWindowClose(COsWindow* object);
bool OsWindowExists(const COsWindow* object);
void OsWindowSetTitle(COsWindow* object, const char* title);
// Monospace faces stand for "Courier New".
u32 OsWindowAddFont(COsWindow* object, int height, bool bold, bool underline, bool mono = false);
u32 OsWindowGetFontHeight(COsWindow* object, u32 slot);
// Width in pixels of the narrow (UTF-8) text; 0 outside a paint or for a bad slot.
u32 OsWindowMeasureText(COsWindow* object, u32 slot, const char* text);
u32 OsWindowGetLineGap(COsWindow* object, u32 slot);
// Draws one line of the text (only during a paint); *next is where the following line starts.
void OsWindowDrawTextLine(COsWindow* object, u32 slot, const u8 bgr[3], const OsRect& rect, u32 flags,
                          const char* text, const char** next);
// The window's client size (the rounded one); false without a record.
bool OsWindowGetSize(const COsWindow* object, u32* width, u32* height);
// Resizes the client area (the dialogs' "Show details"); the bitmap is made anew.
void OsWindowSetSize(COsWindow* object, u32 width, u32 height);
// The bitmap of the last paint (tests and screenshots); null before the first paint.
const u8* OsWindowGetBits(const COsWindow* object);
// The host handle of a window object, or null.
void* OsWindowGetHandle(const COsWindow* object);

void* OsWindowGetLast();

// Brings the window (plain or registered) with this title to the front, restoring it when
// minimised; true when one exists. Any thread may ask: the thread that pumps the windows
// serves the request at its next message wait. False at once when no window exists, and
// when no pump has served the request within OS_WINDOW_RAISE_WAIT_MS.
constexpr u32 OS_WINDOW_RAISE_WAIT_MS = 500;
bool OsWindowRaiseTitled(const char* title);
// Takes the active window out of the way of a report's dialog: when it is one of the
// program's, a popup (borderless or full screen) and topmost (full screen or kept above the
// others), it loses the topmost state and is hidden, neither moved nor sized; true when it
// was. Any thread may ask: from another thread than the pumping one, the pump serves it at its
// next message wait (false when none has within OS_WINDOW_RAISE_WAIT_MS).
bool OsWindowHideTopmost();
void OsWindowCenter(void* hwnd);
// 0 when it is no window; non-zero when already minimised; else minimises it.
int OsWindowMinimize(void* hwnd);
void OsWindowRestore(void* hwnd);
// The host window that has the keyboard (null: none of the program's), and giving the keyboard
// back to one: a dialog hands it to the window it came up over when it closes, as a window
// manager may not.
void* OsWindowGetKeyboardFocus();
void OsWindowFocus(void* hwnd);

// The 3-D window (the graphics device's): a GL window made hidden, whose messages go to the
// procedure registered for it. Null without a host. Destroyed with OsWinDestroyHandle, which
// hands its procedure OSMSG_DESTROY first.
enum : u32 {
    OS_GL_STYLE_FRAMED = 0,
    OS_GL_STYLE_BORDERLESS = 1,
    OS_GL_STYLE_FULLSCREEN = 2,
};
void* OsGlWindowCreate(const char* title, int x, int y, u32 width, u32 height);
void OsGlWindowShow(void* hwnd, bool show);
void OsGlWindowSetStyle(void* hwnd, u32 style);
// Places the client area: position, then size when it differs.
void OsGlWindowPlace(void* hwnd, int x, int y, u32 width, u32 height);
bool OsGlWindowIsMinimized(void* hwnd);
// Keeps the pointer inside the client area (on) or lets it go (off).
void OsGlWindowClipCursor(void* hwnd, bool on);
// Displays: the index of the display that holds the window (-1 when unknown); a display's
// bounds and usable bounds (without the desktop's panels) as x, y, width, height, false past the
// last one (without a host, display 0 is the screen); the frame around the window's client area
// (left, top, right, bottom), all 0 when the host cannot tell.
int OsGlWindowGetDisplay(void* hwnd);
bool OsDisplayGetBounds(int index, int bounds[4], int usable[4]);
void OsGlWindowGetFrameMargins(void* hwnd, int margins[4]);
// Colour cursors of ARGB8888 pixels (alpha 0 transparent, else opaque): null without a host.
// OsCursorSet(null) hides the pointer over the program's windows; a cursor shows it as that
// cursor. Destroy a cursor only once another (or null) was set.
void* OsCursorCreate(const u32* pixels, u32 width, u32 height, int hotX, int hotY);
void OsCursorSet(void* cursor);
void OsCursorDestroy(void* cursor);
void OsGlWindowSetTitle(void* hwnd, const char* title);
// The client area's position and size; false when it is no window.
bool OsGlWindowGetRect(void* hwnd, int* x, int* y, int* width, int* height);
// The quit message: the next message the pump takes (on the pumping thread).
void OsWinPostQuit();
// The size of the screen (1024 x 768 without a host).
void OsScreenGetSize(int* width, int* height);

// The precision-control field of the floating-point control word (bits 8-9). The calls only
// keep the field: nothing on this platform computes in x87 precision.
u32 OsFpuGetPrecision();
u32 OsFpuSetPrecision(u32 field);

// Windows that are not plain windows (the 3-D window) receive their host messages here.
using OsWindowProc = void (*)(void* param, const OsInputRawMsg& msg);
void OsWindowRegisterProc(void* hwnd, OsWindowProc proc, void* param);
void OsWindowUnregisterProc(void* hwnd);

// Takes one host message (window timers included); with wait set, blocks until one comes.
// Used by both pumps; asserts that two threads never pump at once.
bool OsWinGetMessage(OsInputRawMsg* msg, bool wait);
// Hands a message to the procedure of its window (plain window or registered one).
void OsWinDispatch(const OsInputRawMsg& msg);
// Destroys a host window by handle (the translation of a close request).
void OsWinDestroyHandle(void* hwnd);
