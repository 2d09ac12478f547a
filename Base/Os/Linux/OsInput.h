// Window input: platform messages turned into compact input records with the program's key
// codes, the message queue of the event thread, key-state queries, relative mouse mode,
// gamepads and the clipboard.
//
// The window layer (SDL2 underneath) turns each host event into a raw record shaped like a
// window message and queues it; OsInputGetQueued translates queued records into
// OsInputEvent records. A scripted source stands in for the host in tests: while it is
// active, the queries below answer from the script instead of the window layer.
#pragma once

#include "Base/Rtl/Array.h"
#include "Base/Rtl/Types.h"

// Input record types. 4-6 and 8-12 come from the input-method layer.
enum OsInputType : int {
    OSINPUT_CHAR = 0,
    OSINPUT_DEVICE = 1,
    OSINPUT_APP0 = 2,
    OSINPUT_APP1 = 3,
    OSINPUT_IME_CHAR = 7,
    OSINPUT_KEY_DOWN = 13,
    OSINPUT_KEY_UP = 14,
    OSINPUT_FOCUS_LOST = 15,
    OSINPUT_BUTTON_DOWN = 16,
    OSINPUT_MOUSE_LEAVE = 17,
    OSINPUT_MOUSE_MOVE = 18,
    OSINPUT_BUTTON_UP = 19,
    OSINPUT_CAPTURE_LOST = 20,
    OSINPUT_WHEEL = 21,
    OSINPUT_MOVE = 22,
    OSINPUT_ACTIVATE_APP = 23,
    OSINPUT_ACTIVATE = 24,
    OSINPUT_FOCUS_GAINED = 25,
    OSINPUT_SIZE = 26,
    OSINPUT_TIMER = 27,
};

// Flag of a key or character record whose key was already down.
constexpr int OSINPUT_FLAG_REPEAT = 0x4000;

struct OsInputEvent {
    int type;
    int x;
    int y;
    int code;
    int flags;
    // Types that carry a block (input-method records) point at it here; the block comes from
    // MemAlloc and whoever consumes the record frees it. Cleared by the other types.
    uintptr_t data;
};

// Raw record of one window message, as the window layer queues it.
struct OsInputRawMsg {
    void* window;
    u32 message;
    uintptr_t wParam;
    intptr_t lParam;
    u32 extra;
};

// Translates one raw message; false when it yields no event.
bool OsInputTranslate(const OsInputRawMsg& msg, OsInputEvent* event);
void OsInputQueuePush(const OsInputRawMsg& msg);
intptr_t OsInputPostMessage(void* window, u32 message, uintptr_t wParam, intptr_t lParam);
// Takes queued records until one yields an event (true) or the queue is used up (false).
bool OsInputGetQueued(OsInputEvent* event);
void OsInputQueueCompact(void* window);
// One step of the event thread's message pump: false when no message was waiting.
bool OsInputDispatchOne(bool* quit);

// Key state. OsInputIsKeyDown takes 0 Alt, 1 Ctrl, 2 Shift, 21 Space, 30 Right.
bool OsInputIsKeyDown(u32 keyCode);
bool OsInputIsShiftDown(u32 keyCode);  // 2 only
bool OsInputIsCapsLock(u32 keyCode);   // 5 only
char16_t OsInputKeyToChar(u32 keyCode);

// Relative mouse mode.
bool OsInputLockCursor();
void OsInputUnlockCursor();

// Gamepads.
constexpr u32 OS_INPUT_MAX_GAMEPADS = 4;

enum OsGamepadButton : u32 {
    OS_PAD_A = 0x00002,
    OS_PAD_B = 0x00004,
    OS_PAD_X = 0x00008,
    OS_PAD_Y = 0x00010,
    OS_PAD_START = 0x00020,
    OS_PAD_BACK = 0x00040,
    OS_PAD_LEFT_SHOULDER = 0x00080,
    OS_PAD_RIGHT_SHOULDER = 0x00100,
    OS_PAD_LEFT_TRIGGER = 0x00200,
    OS_PAD_RIGHT_TRIGGER = 0x00400,
    OS_PAD_LEFT_THUMB = 0x00800,
    OS_PAD_RIGHT_THUMB = 0x01000,
    OS_PAD_DOWN = 0x02000,
    OS_PAD_LEFT = 0x04000,
    OS_PAD_UP = 0x08000,
    OS_PAD_RIGHT = 0x10000,
};

struct OsGamepadState {
    f32 leftX, leftY, rightX, rightY;  // -1 ... 1 after the dead zone
    f32 leftTrigger, rightTrigger;     // 0 ... 1
    u32 buttons;                       // OsGamepadButton mask
};

bool OsGamepadGetState(u32 pad, OsGamepadState* state);
void OsGamepadStick(int rawX, int rawY, f32* x, f32* y);
void OsGamepadUnload();

// The input method's view of the focus edit and its candidate pages (through the input-method
// hooks; nothing while none are installed).
void OsInputImeSetText(const char16_t* text, u32 count);
void OsInputImeSetSelection(u32 cursor, u32 start, u32 end);
void OsInputImeSetRect(i32 x0, i32 y0, i32 x1, i32 y1);
void OsInputPageDown();
void OsInputPageUp();

// Clipboard.
const char16_t* OsClipboardGetText(u32 maxChars, TArray<char16_t>* text);
void OsClipboardSetText(const char16_t* text);

// Scripted source (test mode). While active, OsInputGetQueued takes the scripted records in
// order, OsGamepadGetState answers the scripted pad states, OsInputIsCapsLock and
// OsInputIsShiftDown the scripted flags, OsInputLockCursor the scripted answer (true until
// set), OsInputIsKeyDown the scripted Shift (the other keys up), and
// OsInputDispatchOne finds no message.
void OsInputScriptStart();
void OsInputScriptStop();  // frees the data blocks of records never taken
bool OsInputScriptActive();
// Queues a record; a non-zero data field must be a MemAlloc block, which passes to the reader.
void OsInputScriptQueue(const OsInputEvent& event);
// A null state unplugs the pad.
void OsInputScriptSetGamepad(u32 pad, const OsGamepadState* state);
void OsInputScriptSetCapsLock(bool on);
void OsInputScriptSetShift(bool down);
void OsInputScriptSetCursorLock(bool answer);

// Exception filters around the event loop's per-frame work. Stack overflows are the crash
// handler's on this platform: ErrResetStackGuard always answers false.
int ErrFilterHandle();
bool ErrResetStackGuard(u32 exceptionCode);

// Within the platform layer: the scripted pad state (false when unplugged), and a clean
// start for tests (queue, held buttons, key record, script).
bool OsInputScriptGamepad(u32 pad, OsGamepadState* state);
void OsInputResetForTest();
