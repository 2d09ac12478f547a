// Windows and the process's one event dispatcher on SDL. SDL's event queue belongs to the
// process, so every SDL event becomes one or more raw messages of ours (window, message
// number, parameters) that the window layer translates and dispatches.
#include "Platform/Sdl/Sdl.h"

#include <unistd.h>

#include <cstring>

#include "Base/Os/Linux/Exe/ErrDump/ErrDialog.h"
#include "Base/Os/Linux/OsStr.h"
#include "Base/Os/Linux/OsWin.h"
#include "Base/Rtl/Array.h"
#include "Base/Rtl/Log.h"
#include "Platform/Sdl/SdlInternal.h"
#include "Platform/Sdl/SdlTest.h"

namespace {

// Convert turns SDL events into entries of pending, and GetMessage hands them out one at a time
// from pendingHead. The window list decides which handles count as ours.
struct SdlState {
    bool installed = false;
    bool videoUp = false;
    // Picks whether mouse motion is reported as deltas or as positions; it changes only once SDL
    // has accepted the switch.
    bool relative = false;
    TArray<OsInputRawMsg> pending;
    // Index of the next message to hand out. Entries below it are already delivered and stay in
    // place until the queue runs empty.
    u32 pendingHead = 0;
    TArray<SDL_Window*> windows;  // ours
    SDL_Window* active = nullptr;  // the last of ours to gain the focus, until it loses it
    SdlTestWaitHook waitHook = nullptr;
    void* waitParam = nullptr;
    // When set, receives a copy of each message made, delivered or not. The array belongs to the
    // caller.
    TArray<OsInputRawMsg>* record = nullptr;
};

SdlState s_sdl;

void Emit(void* window, u32 message, uintptr_t wParam, intptr_t lParam) {
    OsInputRawMsg msg = {window, message, wParam, lParam, 0};
    s_sdl.pending.Add(msg);
    if (s_sdl.record)
        s_sdl.record->Add(msg);
}

// Id 0 stands for no window. The message is then still made, with a null window.
SDL_Window* WindowOf(Uint32 id) {
    return id ? SDL_GetWindowFromID(id) : nullptr;
}

// A pad belongs to no window, so its message goes to the focused one, else to the oldest still
// held, else nowhere (null).
void* FocusOrFirst() {
    if (SDL_Window* w = SDL_GetKeyboardFocus())
        return w;
    return s_sdl.windows.Count() ? s_sdl.windows[0] : nullptr;
}

// The 3-D window (made for GL) also hears its showing, minimising and maximising as size
// messages and system commands, and Alt+Enter as the key menu; plain windows keep their size.
bool IsGlWindow(SDL_Window* window) {
    return window && (SDL_GetWindowFlags(window) & SDL_WINDOW_OPENGL);
}

// The left Alt held without Ctrl or AltGr: keys are system keys whose characters are system
// characters.
bool LeftAltOnly(u32 mod) {
    return (mod & KMOD_LALT) && !(mod & (KMOD_CTRL | KMOD_RALT | KMOD_MODE));
}

// One key event gives up to three messages: the key itself, then the key-menu command, then the
// system character. Their order is the order in which the window layer sees them.
void KeyMessage(const SDL_KeyboardEvent& key) {
    SDL_Window* window = WindowOf(key.windowID);
    u32 scan = 0;
    bool extended = false;
    if (!SdlScancodeToPc(key.keysym.scancode, &scan, &extended))
        scan = 0;
    const bool down = key.state == SDL_PRESSED;
    const bool alt = (key.keysym.mod & KMOD_ALT) != 0;
    // The release of Alt can arrive with the Alt modifier already cleared, so the key itself is
    // tested too; otherwise its release would come as a plain key up.
    const bool altKey = key.keysym.scancode == SDL_SCANCODE_LALT || key.keysym.scancode == SDL_SCANCODE_RALT;
    // Keys pressed with Alt held (and Alt itself) are system keys.
    const bool system = alt || altKey;
    u32 message = down ? (system ? OSMSG_SYSKEYDOWN : OSMSG_KEYDOWN) : (system ? OSMSG_SYSKEYUP : OSMSG_KEYUP);
    // Repeat count 1 in the low word, the scan code from bit 16, extended in bit 24, Alt in 29,
    // previously down in 30 and released in 31. With scan code 0x1E a first press gives 0x001E0001
    // and the release 0xC01E0001.
    intptr_t lParam = (intptr_t)(1u | (scan << 16) | (extended ? 1u << 24 : 0) | (alt ? 1u << 29 : 0) |
                                 (key.repeat || !down ? 1u << 30 : 0) | (down ? 0 : 1u << 31));
    // Print Screen alone carries a key code here; the other keys are told apart by the scan code
    // in lParam.
    const uintptr_t wParam = key.keysym.scancode == SDL_SCANCODE_PRINTSCREEN ? 0x2C : 0;
    // The cast through i32 extends the sign from bit 31, so on a 64-bit build a release has a
    // negative lParam, as 0xC01E0001 becomes 0xFFFFFFFFC01E0001.
    Emit(window, message, wParam, (intptr_t)(i32)(u32)lParam);
    // Alt+Enter on the 3-D window opens the key menu with Enter, which trades windowed and
    // full screen there.
    constexpr intptr_t KEYMENU_ENTER = 13;
    // Repeats are left out, or holding the keys down would switch the mode back and forth.
    if (down && alt && !key.repeat && key.keysym.scancode == SDL_SCANCODE_RETURN && IsGlWindow(window))
        Emit(window, OSMSG_SYSCOMMAND, OS_SC_KEYMENU, KEYMENU_ENTER);
    // A printable key pressed with the left Alt gives the 3-D window its character as a system
    // character. The right Alt is the layouts' AltGr, and Ctrl with Alt types characters: those
    // arrive as typed text.
    if (down && LeftAltOnly(key.keysym.mod) && IsGlWindow(window)) {
        // The layout's character without modifiers. Only printable ASCII passes, which also keeps
        // out keys without a character, whose SDL codes lie far above this range.
        SDL_Keycode c = SDL_GetKeyFromScancode(key.keysym.scancode);
        if (c >= 0x20 && c < 0x7F) {
            // Shift and Caps Lock cancel each other: 'q' (0x71) becomes 'Q' (0x51) with just one
            // of them and stays 'q' with both.
            if (c >= 'a' && c <= 'z' && (((key.keysym.mod & KMOD_SHIFT) != 0) != ((key.keysym.mod & KMOD_CAPS) != 0)))
                c -= 'a' - 'A';
            Emit(window, OSMSG_SYSCHAR, (uintptr_t)c, (intptr_t)(i32)(u32)lParam);
        }
    }
}

// Typed text arrives as UTF-8 and leaves as one character message per UTF-16 unit, so one event
// can give several messages.
void TextMessage(const SDL_TextInputEvent& text) {
    SDL_Window* window = WindowOf(text.windowID);
    // The 3-D window heard the key as a system character.
    if (LeftAltOnly(SDL_GetModState()) && IsGlWindow(window))
        return;
    // UTF-8 never needs more UTF-16 units than it has bytes, so one unit per byte of the event's
    // buffer is enough.
    char16_t units[SDL_TEXTINPUTEVENT_TEXT_SIZE + 1];
    const u32 n = OsStrToWide(units, text.text, SDL_TEXTINPUTEVENT_TEXT_SIZE + 1);
    for (u32 i = 0; i < n; ++i)
        Emit(window, OSMSG_CHAR, units[i], 1);
}

void ButtonMessage(const SDL_MouseButtonEvent& b) {
    SDL_Window* window = WindowOf(b.windowID);
    const bool down = b.state == SDL_PRESSED;
    // Exactly two clicks: the third press of a quick series counts 3 and is a plain press again.
    const bool dbl = down && b.clicks == 2;
    u32 message;
    uintptr_t wParam = 0;
    switch (b.button) {
        case SDL_BUTTON_LEFT: message = down ? (dbl ? OSMSG_LBUTTONDBLCLK : OSMSG_LBUTTONDOWN) : OSMSG_LBUTTONUP; break;
        case SDL_BUTTON_MIDDLE: message = down ? (dbl ? OSMSG_MBUTTONDBLCLK : OSMSG_MBUTTONDOWN) : OSMSG_MBUTTONUP; break;
        case SDL_BUTTON_RIGHT: message = down ? (dbl ? OSMSG_RBUTTONDBLCLK : OSMSG_RBUTTONDOWN) : OSMSG_RBUTTONUP; break;
        case SDL_BUTTON_X1:
        case SDL_BUTTON_X2:
            message = down ? (dbl ? OSMSG_XBUTTONDBLCLK : OSMSG_XBUTTONDOWN) : OSMSG_XBUTTONUP;
            // The X buttons share their messages, and the high word of wParam names the button:
            // 0x10000 for the first, 0x20000 for the second.
            wParam = (uintptr_t)(b.button == SDL_BUTTON_X1 ? 1 : 2) << 16;
            break;
        // Further buttons have no message number, so they are dropped.
        default: return;
    }
    Emit(window, message, wParam, OsMakePoint(b.x, b.y));
}

// The client size as a size message of the kind given (0: restored or shown).
void SizeMessage(SDL_Window* window, uintptr_t kind) {
    // A minimised window reports 0 by 0 without asking SDL, which may still give the size it had
    // before.
    int width = 0, height = 0;
    if (kind != OS_SIZE_MINIMIZED)
        SDL_GetWindowSize(window, &width, &height);
    // Width in the low word and height in the high word: 1024 by 768 gives 0x03000400.
    Emit(window, OSMSG_SIZE, kind, (intptr_t)(((u32)width & 0xFFFF) | (((u32)height & 0xFFFF) << 16)));
}

// A display added, removed or turned: every 3-D window hears the first display's desktop mode
// (bits per pixel, width and height).
void DisplayMessage() {
    SDL_DisplayMode mode{};
    // If SDL can't tell the mode, the message still goes out, with all values zero.
    if (SDL_GetDesktopDisplayMode(0, &mode) != 0)
        mode = SDL_DisplayMode{};
    // SDL counts the colour bits without padding, so an XRGB8888 desktop gives 24 and not 32.
    const uintptr_t bits = SDL_BITSPERPIXEL(mode.format);
    for (SDL_Window* w : s_sdl.windows) {
        if (IsGlWindow(w))
            Emit(w, OSMSG_DISPLAYCHANGE, bits, OsMakePoint(mode.w, mode.h));
    }
}

void WindowMessage(const SDL_WindowEvent& w) {
    SDL_Window* window = WindowOf(w.windowID);
    const bool gl = IsGlWindow(window);
    switch (w.event) {
        // A window shown for the first time, or again after a hide, hears its place and size
        // even when the placing before the show changed neither: the input layer tracks the
        // client size from these messages alone.
        case SDL_WINDOWEVENT_SHOWN:
        case SDL_WINDOWEVENT_RESTORED:
            if (gl) {
                int x = 0, y = 0;
                SDL_GetWindowPosition(window, &x, &y);
                Emit(window, OSMSG_MOVE, 0, OsMakePoint(x, y));
                SizeMessage(window, 0);
            }
            break;
        case SDL_WINDOWEVENT_MINIMIZED:
            if (gl)
                SizeMessage(window, OS_SIZE_MINIMIZED);
            break;
        // Only the command is sent here; the new size comes with SDL's own size event.
        case SDL_WINDOWEVENT_MAXIMIZED:
            if (gl)
                Emit(window, OSMSG_SYSCOMMAND, OS_SC_MAXIMIZE, 0);
            break;
        // This only asks. The window stays until its owner calls Destroy.
        case SDL_WINDOWEVENT_CLOSE: Emit(window, OSMSG_CLOSE, 0, 0); break;
        case SDL_WINDOWEVENT_EXPOSED: Emit(window, OSMSG_PAINT, 0, 0); break;
        case SDL_WINDOWEVENT_MOVED: Emit(window, OSMSG_MOVE, 0, OsMakePoint(w.data1, w.data2)); break;
        // SDL sends this event for size changes made by the program as well as by the user.
        // SDL_WINDOWEVENT_RESIZED follows it for outside changes only, so handling that one too
        // would report the same size twice.
        case SDL_WINDOWEVENT_SIZE_CHANGED:
            Emit(window, OSMSG_SIZE, 0, (intptr_t)(((u32)w.data1 & 0xFFFF) | (((u32)w.data2 & 0xFFFF) << 16)));
            break;
        case SDL_WINDOWEVENT_LEAVE: Emit(window, OSMSG_MOUSELEAVE, 0, 0); break;
        // Gaining goes from the program to the window to the keyboard focus; losing runs the other
        // way, with the capture given up first.
        case SDL_WINDOWEVENT_FOCUS_GAINED:
            s_sdl.active = window;
            Emit(window, OSMSG_ACTIVATEAPP, 1, 0);
            Emit(window, OSMSG_ACTIVATE, 1, 0);
            Emit(window, OSMSG_SETFOCUS, 0, 0);
            break;
        case SDL_WINDOWEVENT_FOCUS_LOST:
            // Another window of ours may already have gained the focus before this loss is read;
            // its entry must then stay.
            if (s_sdl.active == window)
                s_sdl.active = nullptr;
            // Losing the focus with buttons held loses the capture.
            Emit(window, OSMSG_CAPTURECHANGED, 0, 0);
            Emit(window, OSMSG_KILLFOCUS, 0, 0);
            Emit(window, OSMSG_ACTIVATE, 0, 0);
            Emit(window, OSMSG_ACTIVATEAPP, 0, 0);
            break;
        default: break;
    }
}

// An event may give no message, one or several, so callers must look at the pending queue
// afterwards instead of counting events.
void Convert(const SDL_Event& e) {
    switch (e.type) {
        case SDL_KEYDOWN:
        case SDL_KEYUP: KeyMessage(e.key); break;
        case SDL_TEXTINPUT:
            // Text that the input method takes for itself gives no character messages, or it would
            // be entered twice.
            if (!SdlImeText(e.text.text))
                TextMessage(e.text);
            break;
        case SDL_TEXTEDITING: SdlImeEditing(e.edit.text, e.edit.start, e.edit.length); break;
        case SDL_TEXTEDITING_EXT:
            SdlImeEditing(e.editExt.text, e.editExt.start, e.editExt.length);
            // SDL leaves this string to whoever receives the event, so it is freed here, after its
            // last use. An event must therefore go through Convert only once.
            SDL_free(e.editExt.text);
            break;
        case SDL_MOUSEMOTION:
            if (s_sdl.relative)
                Emit(WindowOf(e.motion.windowID), OSMSG_MOUSEMOVE, 0, OsMakePoint(e.motion.xrel, e.motion.yrel));
            else
                Emit(WindowOf(e.motion.windowID), OSMSG_MOUSEMOVE, 0, OsMakePoint(e.motion.x, e.motion.y));
            break;
        case SDL_MOUSEBUTTONDOWN:
        case SDL_MOUSEBUTTONUP: ButtonMessage(e.button); break;
        case SDL_MOUSEWHEEL: {
            SDL_Window* window = WindowOf(e.wheel.windowID);
            int mx = 0, my = 0, wx = 0, wy = 0;
            // The wheel message carries a screen position, so the pointer's place in the window is
            // added to the window's origin: a window at 100,50 with the pointer at 20,30 gives
            // 120,80. Without a window the origin counts as 0,0.
            SDL_GetMouseState(&mx, &my);
            if (window)
                SDL_GetWindowPosition(window, &wx, &wy);
            // One notch is 120 units, positive when turned away from the user.
            i32 delta = e.wheel.y * 120;
            // With natural scrolling SDL reports the values reversed; this restores the wheel's
            // physical direction.
            if (e.wheel.direction == SDL_MOUSEWHEEL_FLIPPED)
                delta = -delta;
            // The signed distance sits in the high word: one notch back is -120, or 0xFF88 in 16
            // bits, and gives 0xFF880000. The unsigned casts keep the sign out of the upper half
            // of a 64-bit wParam.
            Emit(window, OSMSG_MOUSEWHEEL, (uintptr_t)((u32)(u16)(i16)delta << 16), OsMakePoint(wx + mx, wy + my));
            break;
        }
        case SDL_WINDOWEVENT: WindowMessage(e.window); break;
        case SDL_DISPLAYEVENT: DisplayMessage(); break;
        case SDL_CONTROLLERDEVICEADDED:
        case SDL_CONTROLLERDEVICEREMOVED:
            if (void* window = FocusOrFirst())
                Emit(window, OSMSG_DEVICECHANGE,
                     SdlGamepadDeviceEvent(e) > 0 ? OS_DEVICE_ARRIVAL : OS_DEVICE_REMOVE_COMPLETE, 0);
            break;
        default: break;
    }
}

bool TakePending(OsInputRawMsg* msg) {
    if (s_sdl.pendingHead >= s_sdl.pending.Count())
        return false;
    *msg = s_sdl.pending[s_sdl.pendingHead++];
    // The array is emptied only after its last message is taken, so taking one never shifts the
    // others.
    if (s_sdl.pendingHead == s_sdl.pending.Count()) {
        s_sdl.pending.Truncate(0);
        s_sdl.pendingHead = 0;
    }
    return true;
}

// Messages left from an earlier event go first, then SDL's queue, and only then does it wait. With
// waitMs 0 it never blocks.
bool GetMessage(OsInputRawMsg* msg, u32 waitMs) {
    if (TakePending(msg))
        return true;
    SDL_Event e;
    // Stops at the first event that gives a message and leaves the rest with SDL, so messages keep
    // the order of their events.
    while (SDL_PollEvent(&e)) {
        Convert(e);
        if (TakePending(msg))
            return true;
    }
    if (!waitMs)
        return false;
    // In test mode the hook stands in for the wait: it runs once, the events it pushed are read,
    // and no time passes.
    if (s_sdl.waitHook) {
        s_sdl.waitHook(s_sdl.waitParam);
        while (SDL_PollEvent(&e)) {
            Convert(e);
            if (TakePending(msg))
                return true;
        }
        return false;
    }
    // Only one event ends the wait. If it converts to nothing, as Wake's does, the result is false
    // before waitMs is over, so callers must not read false as elapsed time.
    if (SDL_WaitEventTimeout(&e, (int)waitMs)) {
        Convert(e);
        return TakePending(msg);
    }
    return false;
}

void* Create(const char* title, int x, int y, u32 width, u32 height, bool withSystemMenu) {
    (void)withSystemMenu;  // every SDL window has the window manager's caption buttons
    SDL_Window* w = SDL_CreateWindow(title, x, y, (int)width, (int)height, SDL_WINDOW_SHOWN);
    if (!w) {
        LogMsg(2, "SDL window: %s", SDL_GetError());
        return nullptr;
    }
    // WindowRect, Focus and Destroy act only on windows in this list, so a new window must be
    // entered here.
    s_sdl.windows.Add(w);
    // The first paint comes at once, as with a freshly shown window elsewhere.
    Emit(w, OSMSG_PAINT, 0, 0);
    return w;
}

// A handle not in the list is ignored, so destroying a window twice does not reach SDL again.
// Messages still waiting keep their places in the queue and only lose their window, which leaves
// pendingHead valid.
void Destroy(void* hwnd) {
    for (u32 i = 0; i < s_sdl.windows.Count(); ++i)
        if (s_sdl.windows[i] == hwnd) {
            s_sdl.windows.Remove(i);
            if (s_sdl.active == hwnd)
                s_sdl.active = nullptr;
            // Messages already made for it go nowhere.
            for (u32 k = s_sdl.pendingHead; k < s_sdl.pending.Count(); ++k)
                if (s_sdl.pending[k].window == hwnd)
                    s_sdl.pending[k].window = nullptr;
            SDL_DestroyWindow((SDL_Window*)hwnd);
            return;
        }
}

// Copies a 24-bit image, blue byte first, rows from the top without padding, to the window's top
// left corner. Nothing is scaled.
void Present(void* hwnd, const u8* bgr, u32 width, u32 height) {
    SDL_Window* w = (SDL_Window*)hwnd;
    // Asked for anew each time, because SDL drops the old surface when the window changes size.
    SDL_Surface* surface = SDL_GetWindowSurface(w);
    if (!surface)
        return;
    // Only the common part is copied: a 640 by 480 image on a 600 by 500 surface fills 600 by 480.
    const int cw = surface->w < (int)width ? surface->w : (int)width;
    const int ch = surface->h < (int)height ? surface->h : (int)height;
    if (SDL_LockSurface(surface) == 0) {
        // The source step is the full image width, 640 * 3 = 1920 bytes in that example, even when
        // fewer pixels are copied. SDL converts to whatever format the surface has.
        SDL_ConvertPixels(cw, ch, SDL_PIXELFORMAT_BGR24, bgr, (int)width * 3, surface->format->format,
                          surface->pixels, surface->pitch);
        SDL_UnlockSurface(surface);
    }
    SDL_UpdateWindowSurface(w);
}

// The paint message makes the owner draw again at the new size, whether or not SDL reports the
// window as exposed.
void Resize(void* hwnd, u32 width, u32 height) {
    SDL_SetWindowSize((SDL_Window*)hwnd, (int)width, (int)height);
    Emit(hwnd, OSMSG_PAINT, 0, 0);
}

void ScreenSize(int* width, int* height) {
    SDL_DisplayMode mode;
    if (SDL_GetDesktopDisplayMode(0, &mode) == 0) {
        *width = mode.w;
        *height = mode.h;
    } else {
        *width = 1024;
        *height = 768;
    }
}

// The outputs are written only for a window of ours. The size is that of the client area, without
// the frame.
bool WindowRect(void* hwnd, int* x, int* y, int* width, int* height) {
    for (SDL_Window* w : s_sdl.windows)
        if (w == hwnd) {
            SDL_GetWindowPosition(w, x, y);
            SDL_GetWindowSize(w, width, height);
            return true;
        }
    return false;
}

void MoveWindow(void* hwnd, int x, int y) {
    SDL_SetWindowPosition((SDL_Window*)hwnd, x, y);
}

bool IsMinimized(void* hwnd) {
    return (SDL_GetWindowFlags((SDL_Window*)hwnd) & SDL_WINDOW_MINIMIZED) != 0;
}

void Minimize(void* hwnd) {
    SDL_MinimizeWindow((SDL_Window*)hwnd);
}

void Restore(void* hwnd) {
    SDL_RestoreWindow((SDL_Window*)hwnd);
}

void CaptureMouse(bool on) {
    SDL_CaptureMouse(on ? SDL_TRUE : SDL_FALSE);
}

bool SetRelative(bool on) {
    // On failure the flag keeps its old value, so Convert goes on reading motion in the mode still
    // in force.
    if (SDL_SetRelativeMouseMode(on ? SDL_TRUE : SDL_FALSE) != 0)
        return false;
    s_sdl.relative = on;
    return true;
}

void SetTitle(void* hwnd, const char* title) {
    SDL_SetWindowTitle((SDL_Window*)hwnd, title);
}

bool GetTitle(void* hwnd, char* out, u32 bytes) {
    // With no room, not even the terminator would fit. A longer title is cut to bytes - 1 and
    // still terminated.
    if (!hwnd || !bytes)
        return false;
    SDL_strlcpy(out, SDL_GetWindowTitle((SDL_Window*)hwnd), bytes);
    return true;
}

void RaiseWindow(void* hwnd) {
    SDL_RaiseWindow((SDL_Window*)hwnd);
}

void* KeyboardFocus() {
    return SDL_GetKeyboardFocus();
}

// Only a window this back end made and still holds: the handle may be stale.
void Focus(void* hwnd) {
    for (SDL_Window* w : s_sdl.windows)
        if (w == hwnd) {
            SDL_RaiseWindow(w);
            SDL_SetWindowInputFocus(w);
            return;
        }
}

// Any thread: an event of a type nothing converts ends a waiting GetMessage.
void Wake() {
    SDL_Event e = {};
    e.type = SDL_USEREVENT;
    SDL_PushEvent(&e);
}

// The window starts hidden and no paint message is made for it; Show brings its first place and
// size through the shown event.
void* CreateGl(const char* title, int x, int y, u32 width, u32 height) {
    // A width or height of 0 is raised to 1.
    SDL_Window* w = SDL_CreateWindow(title, x, y, (int)(width ? width : 1), (int)(height ? height : 1),
                                     SDL_WINDOW_OPENGL | SDL_WINDOW_HIDDEN | SDL_WINDOW_RESIZABLE);
    if (!w) {
        LogMsg(2, "SDL GL window: %s", SDL_GetError());
        return nullptr;
    }
    s_sdl.windows.Add(w);
    return w;
}

void Show(void* hwnd, bool show) {
    if (show)
        SDL_ShowWindow((SDL_Window*)hwnd);
    else
        SDL_HideWindow((SDL_Window*)hwnd);
}

void SetStyle(void* hwnd, u32 style) {
    SDL_Window* w = (SDL_Window*)hwnd;
    if (style == OS_GL_STYLE_FULLSCREEN) {
        SDL_SetWindowFullscreen(w, SDL_WINDOW_FULLSCREEN);
        return;
    }
    // Full screen ends first, so that the border is set on a windowed window. Any style other than
    // framed and full screen leaves it without a border.
    SDL_SetWindowFullscreen(w, 0);
    SDL_SetWindowBordered(w, style == OS_GL_STYLE_FRAMED ? SDL_TRUE : SDL_FALSE);
}

void ClipCursor(void* hwnd, bool on) {
    SDL_SetWindowGrab((SDL_Window*)hwnd, on ? SDL_TRUE : SDL_FALSE);
}

void* CreateCursor(const u32* pixels, u32 width, u32 height, int hotX, int hotY) {
    // The surface borrows the caller's pixels, which is why the const goes; they are only read,
    // and freeing the surface leaves them alone.
    SDL_Surface* surface = SDL_CreateRGBSurfaceWithFormatFrom(const_cast<u32*>(pixels), (int)width, (int)height, 32,
                                                              (int)width * 4, SDL_PIXELFORMAT_ARGB8888);
    SDL_Cursor* cursor = surface ? SDL_CreateColorCursor(surface, hotX, hotY) : nullptr;
    if (!cursor)
        LogMsg(2, "SDL cursor: %s", SDL_GetError());
    if (surface)
        SDL_FreeSurface(surface);
    return cursor;
}

void SetCursor(void* cursor) {
    // No cursor means a hidden pointer; the next real cursor must show it again below.
    if (!cursor) {
        SDL_ShowCursor(SDL_DISABLE);
        return;
    }
    SDL_SetCursor((SDL_Cursor*)cursor);
    SDL_ShowCursor(SDL_ENABLE);
}

void DestroyCursor(void* cursor) {
    SDL_FreeCursor((SDL_Cursor*)cursor);
}

// Negative when SDL can't tell, an index that DisplayBounds refuses.
int WindowDisplay(void* hwnd) {
    return SDL_GetWindowDisplayIndex((SDL_Window*)hwnd);
}

// Both arrays are x, y, width, height, and neither is touched on failure.
bool DisplayBounds(int index, int bounds[4], int usable[4]) {
    SDL_Rect b, u;
    if (index < 0 || index >= SDL_GetNumVideoDisplays() || SDL_GetDisplayBounds(index, &b) != 0)
        return false;
    // Without a known work area the whole display counts as usable.
    if (SDL_GetDisplayUsableBounds(index, &u) != 0)
        u = b;
    const int out[2][4] = {{b.x, b.y, b.w, b.h}, {u.x, u.y, u.w, u.h}};
    for (int i = 0; i < 4; ++i) {
        bounds[i] = out[0][i];
        usable[i] = out[1][i];
    }
    return true;
}

bool FrameMargins(void* hwnd, int margins[4]) {
    int top = 0, left = 0, bottom = 0, right = 0;
    if (SDL_GetWindowBordersSize((SDL_Window*)hwnd, &top, &left, &bottom, &right) != 0)
        return false;
    // SDL gives top, left, bottom, right; callers get left, top, right, bottom. A 30-pixel caption
    // with 4-pixel edges gives 4, 30, 4, 4.
    margins[0] = left;
    margins[1] = top;
    margins[2] = right;
    margins[3] = bottom;
    return true;
}

bool Ours(SDL_Window* window) {
    for (SDL_Window* w : s_sdl.windows)
        if (w == window)
            return true;
    return false;
}

// A popup is a window without a frame; topmost is full screen (over everything of the
// desktop) or kept above the other windows.
bool HideTopmost() {
    // The focus may be on no window or on one that isn't ours; the last active window is then
    // tried, and it too must still be in the list.
    SDL_Window* w = SDL_GetKeyboardFocus();
    if (!Ours(w))
        w = s_sdl.active;
    if (!w || !Ours(w))
        return false;
    const Uint32 flags = SDL_GetWindowFlags(w);
    const bool fullscreen = (flags & SDL_WINDOW_FULLSCREEN) != 0;
    const bool popup = fullscreen || (flags & SDL_WINDOW_BORDERLESS);
    const bool topmost = fullscreen || (flags & SDL_WINDOW_ALWAYS_ON_TOP);
    // Both conditions must hold: a framed window kept on top stays, and so does a frameless one
    // that other windows can cover. A window already hidden gives false.
    if (!popup || !topmost || !(flags & SDL_WINDOW_SHOWN))
        return false;
    // Done before hiding, so that the window doesn't come back above the others when shown again.
    SDL_SetWindowAlwaysOnTop(w, SDL_FALSE);
    SDL_HideWindow(w);
    return true;
}

// Filled by position, so the order must follow the fields of OsWinBackend. Neighbours of the same
// type, such as Minimize and Restore, would swap without a compile error.
const OsWinBackend s_backend = {
    Create,        Destroy,         Present,       Resize,        ScreenSize,      WindowRect,
    MoveWindow,    IsMinimized,     Minimize,      Restore,       GetMessage,      SdlFontOpen,
    SdlFontClose,  SdlFontHeight,   SdlMeasure,    SdlDrawText,   CaptureMouse,    SetRelative,
    SdlIsKeyDown,  SdlCapsLockOn,   SdlScanToChar, SdlGamepadState, SdlGamepadUnload, SdlClipboardGet,
    SdlClipboardFree, SdlClipboardSet, SetTitle,      GetTitle,        RaiseWindow,   Wake,
    CreateGl,      Show,            SetStyle,      ClipCursor,    CreateCursor,    SetCursor,
    DestroyCursor, WindowDisplay,   DisplayBounds, FrameMargins,  KeyboardFocus,   Focus,
    HideTopmost,
};

// Goes through SDL's queue, so a test event takes the same way through Convert as a real one and
// shows up at the next GetMessage.
void PushWindowEvent(void* hwnd, Uint8 event) {
    SDL_Event e = {};
    e.type = SDL_WINDOWEVENT;
    e.window.windowID = SDL_GetWindowID((SDL_Window*)hwnd);
    e.window.event = event;
    SDL_PushEvent(&e);
}

}  // namespace

bool SdlInstall() {
    if (s_sdl.installed)
        return true;
    // The bitmap goes to the window through SDL's software surface: no GL renderer.
    SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
    // Compositions longer than an event's 32 bytes arrive whole (SDL_TEXTEDITING_EXT).
    SDL_SetHint(SDL_HINT_IME_SUPPORT_EXTENDED_TEXT, "1");
    // The video subsystem outlives SdlUninstall, so a second install skips this. The hints above
    // come before it so that they are in place when video starts.
    if (!s_sdl.videoUp && SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
        LogMsg(2, "No display for windows: %s", SDL_GetError());
        return false;
    }
    s_sdl.videoUp = true;
    SdlTextStart();
    s_sdl.installed = true;
    OsWinSetBackend(&s_backend);
    return true;
}

void SdlUninstall() {
    if (!s_sdl.installed)
        return;
    // The back end goes first, so the window layer can't call into it while pads, text and windows
    // are taken down.
    OsWinSetBackend(nullptr);
    SdlGamepadUnload();
    SdlTextStop();
    for (SDL_Window* w : s_sdl.windows)
        SDL_DestroyWindow(w);
    s_sdl.windows.Clear();
    s_sdl.pending.Clear();
    s_sdl.pendingHead = 0;
    s_sdl.installed = false;
}

void SdlShutdown() {
    // Windows and fonts must be gone before the video subsystem they depend on.
    SdlUninstall();
    if (s_sdl.videoUp)
        SDL_QuitSubSystem(SDL_INIT_VIDEO);
    s_sdl.videoUp = false;
}

bool SdlInstalled() {
    return s_sdl.installed;
}

// Test mode.

void SdlTestKey(void* hwnd, int scancode, bool down, bool repeat, u32 mod) {
    // The modifiers travel in the event only. SDL_GetModState, which TextMessage asks, does not
    // change with them.
    SDL_Event e = {};
    e.type = down ? SDL_KEYDOWN : SDL_KEYUP;
    e.key.windowID = SDL_GetWindowID((SDL_Window*)hwnd);
    e.key.state = down ? SDL_PRESSED : SDL_RELEASED;
    e.key.repeat = repeat ? 1 : 0;
    e.key.keysym.scancode = (SDL_Scancode)scancode;
    e.key.keysym.mod = (Uint16)mod;
    SDL_PushEvent(&e);
}

void SdlTestText(void* hwnd, const char* utf8) {
    SDL_Event e = {};
    e.type = SDL_TEXTINPUT;
    e.text.windowID = SDL_GetWindowID((SDL_Window*)hwnd);
    // Text longer than the event's fixed buffer is cut.
    SDL_strlcpy(e.text.text, utf8, sizeof(e.text.text));
    SDL_PushEvent(&e);
}

void SdlTestMouseMove(void* hwnd, int x, int y, int xrel, int yrel) {
    SDL_Event e = {};
    e.type = SDL_MOUSEMOTION;
    e.motion.windowID = SDL_GetWindowID((SDL_Window*)hwnd);
    // Positions and deltas are both filled; the relative mode decides which of them the message
    // carries.
    e.motion.x = x;
    e.motion.y = y;
    e.motion.xrel = xrel;
    e.motion.yrel = yrel;
    SDL_PushEvent(&e);
}

void SdlTestMouseButton(void* hwnd, int button, bool down, int x, int y, int clicks) {
    SDL_Event e = {};
    e.type = down ? SDL_MOUSEBUTTONDOWN : SDL_MOUSEBUTTONUP;
    e.button.windowID = SDL_GetWindowID((SDL_Window*)hwnd);
    e.button.button = (Uint8)button;
    e.button.state = down ? SDL_PRESSED : SDL_RELEASED;
    e.button.clicks = (Uint8)clicks;
    e.button.x = x;
    e.button.y = y;
    SDL_PushEvent(&e);
}

// The event holds no position, so the message takes the real pointer's place at the time of
// conversion.
void SdlTestWheel(void* hwnd, int y) {
    SDL_Event e = {};
    e.type = SDL_MOUSEWHEEL;
    e.wheel.windowID = SDL_GetWindowID((SDL_Window*)hwnd);
    e.wheel.y = y;
    e.wheel.direction = SDL_MOUSEWHEEL_NORMAL;
    SDL_PushEvent(&e);
}

void SdlTestClose(void* hwnd) {
    PushWindowEvent(hwnd, SDL_WINDOWEVENT_CLOSE);
}

void SdlTestFocus(void* hwnd, bool gained) {
    PushWindowEvent(hwnd, gained ? SDL_WINDOWEVENT_FOCUS_GAINED : SDL_WINDOWEVENT_FOCUS_LOST);
}

void SdlTestLeave(void* hwnd) {
    PushWindowEvent(hwnd, SDL_WINDOWEVENT_LEAVE);
}

// A null hook brings back real waiting.
void SdlTestSetWaitHook(SdlTestWaitHook hook, void* param) {
    s_sdl.waitHook = hook;
    s_sdl.waitParam = param;
}

// Null stops the recording; the array must live until then.
void SdlTestRecord(TArray<OsInputRawMsg>* into) {
    s_sdl.record = into;
}

// The crash dialog: a crashed program starts a copy of itself in dialog mode; the copy
// brings the window system up and shows the dialog before anything else of the program
// runs, then ends. Set up at static initialisation so that it reaches every program that
// links the back end.
namespace {

bool StartWindowsForDialog() {
    return SdlInstall();
}

// The constructor runs before main. The state it needs, s_sdl, is defined earlier in the same
// source file and is therefore already constructed.
struct CrashDialogEntry {
    CrashDialogEntry() {
        // Must come before ErrCrashDialogMain, which shows the dialog and needs a way to start the
        // window system.
        ErrSetDialogWindowStart(StartWindowsForDialog);
        if (ErrCrashDialogMain()) {
            SdlShutdown();
            // Ends at once, without static destructors or exit handlers: statics of other source
            // files may not even be constructed yet.
            _exit(0);
        }
    }
};
const CrashDialogEntry s_crashDialogEntry;

}  // namespace
