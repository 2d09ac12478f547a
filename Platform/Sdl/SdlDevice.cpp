// Key state, characters of key positions, gamepads and the clipboard on SDL.
#include <dlfcn.h>

#include "Base/Os/Linux/OsKeyCodes.h"
#include "Base/Rtl/Log.h"
#include "Platform/Sdl/SdlInternal.h"
#include "Platform/Sdl/SdlTest.h"

namespace {

// While set is false, down means nothing and the real keyboard is asked.
struct KeyOverride {
    bool set;
    bool down;
};

struct DeviceState {
    KeyOverride keys[KEY_CODES] = {};
    bool padsStarted = false;
    // The open controller for each pad number, owned here and kept open between calls until it is
    // replaced or unloaded.
    SDL_GameController* pads[OS_INPUT_MAX_GAMEPADS] = {};
};

DeviceState s_dev;

// The X server's key map, for the key check before any window of ours has the focus (the
// safe-display test at start). The library is opened by name only when asked.
bool XKeyDown(u32 keyCode) {
    using OpenDisplay = void* (*)(const char*);
    using QueryKeymap = int (*)(void*, char[32]);
    using KeysymToKeycode = unsigned char (*)(void*, unsigned long);
    using CloseDisplay = int (*)(void*);
    // Opened at the first call and kept for the life of the process. A failure is remembered too,
    // so it is not tried again.
    static void* s_lib = dlopen("libX11.so.6", RTLD_LAZY | RTLD_LOCAL);
    if (!s_lib)
        return false;
    auto open = (OpenDisplay)dlsym(s_lib, "XOpenDisplay");
    auto query = (QueryKeymap)dlsym(s_lib, "XQueryKeymap");
    auto toCode = (KeysymToKeycode)dlsym(s_lib, "XKeysymToKeycode");
    auto close = (CloseDisplay)dlsym(s_lib, "XCloseDisplay");
    if (!open || !query || !toCode || !close)
        return false;
    // Each query uses its own short connection to the default display, closed again below, and so
    // depends on no window.
    void* display = open(nullptr);
    if (!display)
        return false;
    unsigned long syms[2] = {0, 0};
    // Keys that exist on the left and the right have two symbols, and either one counts. A 0 marks
    // an unused place.
    switch (keyCode) {
        case KEY_ALT: syms[0] = 0xFFE9; syms[1] = 0xFFEA; break;
        case KEY_CTRL: syms[0] = 0xFFE3; syms[1] = 0xFFE4; break;
        case KEY_SHIFT: syms[0] = 0xFFE1; syms[1] = 0xFFE2; break;
        case KEY_SPACE: syms[0] = 0x20; break;
        default: syms[0] = 0xFF53; break;
    }
    char map[32] = {};
    query(display, map);
    bool down = false;
    for (unsigned long sym : syms) {
        if (!sym)
            continue;
        const unsigned code = toCode(display, sym);
        // The map has one bit per key code, eight to a byte: code 37 is bit 5 of byte 4. Code 0
        // means that the keyboard has no such key.
        if (code && (map[code / 8] >> (code % 8)) & 1)
            down = true;
    }
    close(display);
    return down;
}

void StartPads() {
    if (s_dev.padsStarted)
        return;
    // Set before the attempt, so a failure is logged once and not at every poll; SdlGamepadUnload
    // allows a new try.
    s_dev.padsStarted = true;
    if (SDL_InitSubSystem(SDL_INIT_GAMECONTROLLER) != 0)
        LogMsg(2, "Gamepads are unavailable: %s", SDL_GetError());
}

// SDL's stick y grows downward and XInput's upward.
i16 FlipY(Sint16 v) {
    // -32768 has no positive counterpart in 16 bits, so it becomes 32767.
    return v == -32768 ? (i16)32767 : (i16)-v;
}

u8 TriggerByte(Sint16 v) {
    // Scales 0..32767 to 0..255, rounding down: 16384 gives 127 and 32767 gives 255. Negative
    // values count as released.
    return v <= 0 ? 0 : (u8)((u32)v * 255 / 32767);
}

}  // namespace

void SdlTestSetKeyDown(u32 keyCode, bool down) {
    if (keyCode < KEY_CODES)
        s_dev.keys[keyCode] = {true, down};
}

void SdlTestClearKeys() {
    for (KeyOverride& k : s_dev.keys)
        k = {false, false};
}

bool SdlIsKeyDown(u32 keyCode) {
    // A test's setting wins before the focus is looked at, so tests need neither a focused window
    // nor an X server.
    if (keyCode < KEY_CODES && s_dev.keys[keyCode].set)
        return s_dev.keys[keyCode].down;
    // SDL follows the keyboard only while one of its windows has the focus; otherwise the X server
    // is asked.
    if (!SDL_GetKeyboardFocus())
        return XKeyDown(keyCode);
    const Uint8* state = SDL_GetKeyboardState(nullptr);
    switch (keyCode) {
        case KEY_ALT: return state[SDL_SCANCODE_LALT] || state[SDL_SCANCODE_RALT];
        case KEY_CTRL: return state[SDL_SCANCODE_LCTRL] || state[SDL_SCANCODE_RCTRL];
        case KEY_SHIFT: return state[SDL_SCANCODE_LSHIFT] || state[SDL_SCANCODE_RSHIFT];
        case KEY_SPACE: return state[SDL_SCANCODE_SPACE];
        // Any code not listed above reads the right arrow.
        default: return state[SDL_SCANCODE_RIGHT];
    }
}

bool SdlCapsLockOn() {
    return (SDL_GetModState() & KMOD_CAPS) != 0;
}

// Follows the current layout and gives letters a to z in upper case, whatever Shift and Caps Lock
// say.
char16_t SdlScanToChar(u32 scan, bool extended) {
    const int sdl = SdlScancodeFromPc(scan, extended);
    if (sdl == SDL_SCANCODE_UNKNOWN)
        return 0;
    const SDL_Keycode key = SDL_GetKeyFromScancode((SDL_Scancode)sdl);
    // Keys without a character, such as arrows, carry SDL's scancode mask; values above 0xFFFF
    // would not fit one UTF-16 unit.
    if (key & SDLK_SCANCODE_MASK || key <= 0 || key > 0xFFFF)
        return 0;
    char16_t c = (char16_t)key;
    if (c >= u'a' && c <= u'z')
        c = (char16_t)(c - u'a' + u'A');
    return c;
}

bool SdlGamepadState(u32 pad, OsGamepadRaw* raw) {
    StartPads();
    // Refreshes the pads here, so the state is current even when no events have been read since
    // the last call.
    SDL_GameControllerUpdate();
    // Pad n is the n-th joystick that SDL knows as a game controller.
    int seen = 0;
    for (int i = 0; i < SDL_NumJoysticks(); ++i) {
        if (!SDL_IsGameController(i))
            continue;
        // Other joysticks don't count: if joystick 0 is no game controller but 1 and 2 are, pad 1
        // is joystick 2.
        if ((u32)seen++ != pad)
            continue;
        SDL_GameController*& c = s_dev.pads[pad];
        // Joystick indices shift when a device is unplugged, while an instance id stays with one
        // connection. A different id means the slot holds another device, so it is closed and the
        // right one opened.
        if (c && SDL_JoystickInstanceID(SDL_GameControllerGetJoystick(c)) != SDL_JoystickGetDeviceInstanceID(i)) {
            SDL_GameControllerClose(c);
            c = nullptr;
        }
        if (!c)
            c = SDL_GameControllerOpen(i);
        if (!c || !SDL_GameControllerGetAttached(c))
            return false;
        raw->thumbLX = SDL_GameControllerGetAxis(c, SDL_CONTROLLER_AXIS_LEFTX);
        raw->thumbLY = FlipY(SDL_GameControllerGetAxis(c, SDL_CONTROLLER_AXIS_LEFTY));
        raw->thumbRX = SDL_GameControllerGetAxis(c, SDL_CONTROLLER_AXIS_RIGHTX);
        raw->thumbRY = FlipY(SDL_GameControllerGetAxis(c, SDL_CONTROLLER_AXIS_RIGHTY));
        raw->leftTrigger = TriggerByte(SDL_GameControllerGetAxis(c, SDL_CONTROLLER_AXIS_TRIGGERLEFT));
        raw->rightTrigger = TriggerByte(SDL_GameControllerGetAxis(c, SDL_CONTROLLER_AXIS_TRIGGERRIGHT));
        // Pairs each SDL button with its XInput bit; a button missing here is never reported.
        static const struct {
            SDL_GameControllerButton sdl;
            u16 bit;
        } s_buttons[] = {
            {SDL_CONTROLLER_BUTTON_DPAD_UP, OS_XPAD_UP},
            {SDL_CONTROLLER_BUTTON_DPAD_DOWN, OS_XPAD_DOWN},
            {SDL_CONTROLLER_BUTTON_DPAD_LEFT, OS_XPAD_LEFT},
            {SDL_CONTROLLER_BUTTON_DPAD_RIGHT, OS_XPAD_RIGHT},
            {SDL_CONTROLLER_BUTTON_START, OS_XPAD_START},
            {SDL_CONTROLLER_BUTTON_BACK, OS_XPAD_BACK},
            {SDL_CONTROLLER_BUTTON_LEFTSTICK, OS_XPAD_LEFT_THUMB},
            {SDL_CONTROLLER_BUTTON_RIGHTSTICK, OS_XPAD_RIGHT_THUMB},
            {SDL_CONTROLLER_BUTTON_LEFTSHOULDER, OS_XPAD_LEFT_SHOULDER},
            {SDL_CONTROLLER_BUTTON_RIGHTSHOULDER, OS_XPAD_RIGHT_SHOULDER},
            {SDL_CONTROLLER_BUTTON_A, OS_XPAD_A},
            {SDL_CONTROLLER_BUTTON_B, OS_XPAD_B},
            {SDL_CONTROLLER_BUTTON_X, OS_XPAD_X},
            {SDL_CONTROLLER_BUTTON_Y, OS_XPAD_Y},
        };
        raw->buttons = 0;
        for (const auto& b : s_buttons)
            if (SDL_GameControllerGetButton(c, b.sdl))
                raw->buttons |= b.bit;
        return true;
    }
    return false;
}

// Controllers are closed before their subsystem ends. With the slots and the flag cleared, the
// next SdlGamepadState starts everything again.
void SdlGamepadUnload() {
    for (SDL_GameController*& c : s_dev.pads) {
        if (c)
            SDL_GameControllerClose(c);
        c = nullptr;
    }
    if (s_dev.padsStarted)
        SDL_QuitSubSystem(SDL_INIT_GAMECONTROLLER);
    s_dev.padsStarted = false;
}

int SdlGamepadDeviceEvent(const SDL_Event& event) {
    if (event.type == SDL_CONTROLLERDEVICEADDED)
        return 1;
    if (event.type == SDL_CONTROLLERDEVICEREMOVED)
        return -1;
    return 0;
}

// Null when the clipboard has no text. Otherwise the string is SDL's allocation, and the caller
// must give it back through SdlClipboardFree.
char* SdlClipboardGet() {
    if (!SDL_HasClipboardText())
        return nullptr;
    return SDL_GetClipboardText();
}

void SdlClipboardFree(char* text) {
    SDL_free(text);
}

bool SdlClipboardSet(const char* text) {
    return SDL_SetClipboardText(text) == 0;
}
