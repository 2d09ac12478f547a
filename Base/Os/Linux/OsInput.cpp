// Window input: host messages to input records with the program's key codes, the event
// thread's message queue, key-state queries, relative mouse mode and the scripted source.
#include "Base/Os/Linux/OsInput.h"

#include <mutex>

#include "Base/Os/Linux/OsInputIme.h"
#include "Base/Os/Linux/OsKeyCodes.h"
#include "Base/Os/Linux/OsWin.h"
#include "Base/Os/Linux/OsWinBackend.h"
#include "Base/Rtl/Assert.h"
#include "Base/Rtl/Mem.h"

namespace {

// Virtual key of each PC (set 1) scan code on the US layout; 0 where the layout has none.
constexpr u8 s_usVkOfScan[128] = {
    0x00, 0x1B, 0x31, 0x32, 0x33, 0x34, 0x35, 0x36, 0x37, 0x38, 0x39, 0x30, 0xBD, 0xBB, 0x08, 0x09,  // 0x00
    0x51, 0x57, 0x45, 0x52, 0x54, 0x59, 0x55, 0x49, 0x4F, 0x50, 0xDB, 0xDD, 0x0D, 0x11, 0x41, 0x53,  // 0x10
    0x44, 0x46, 0x47, 0x48, 0x4A, 0x4B, 0x4C, 0xBA, 0xDE, 0xC0, 0x10, 0xDC, 0x5A, 0x58, 0x43, 0x56,  // 0x20
    0x42, 0x4E, 0x4D, 0xBC, 0xBE, 0xBF, 0x10, 0x6A, 0x12, 0x20, 0x14, 0x70, 0x71, 0x72, 0x73, 0x74,  // 0x30
    0x75, 0x76, 0x77, 0x78, 0x79, 0x90, 0x91, 0x24, 0x26, 0x21, 0x6D, 0x25, 0x0C, 0x27, 0x6B, 0x23,  // 0x40
    0x28, 0x22, 0x2D, 0x2E, 0x2C, 0x00, 0xE2, 0x7A, 0x7B, 0x0C, 0xEE, 0xF1, 0xEA, 0xF9, 0xF5, 0xF3,  // 0x50
    0x00, 0x00, 0xFB, 0x2F, 0x7C, 0x7D, 0x7E, 0x7F, 0x80, 0x81, 0x82, 0x83, 0x84, 0x85, 0x86, 0xED,  // 0x60
    0x15, 0x19, 0x15, 0xC1, 0x00, 0x00, 0x87, 0x00, 0x00, 0x1C, 0x00, 0x1D, 0x00, 0x00, 0x00, 0x00,  // 0x70
};

constexpr u32 VK_SHIFT = 0x10;
constexpr u32 VK_CAPITAL = 0x14;
constexpr u32 VK_SNAPSHOT = 0x2C;
constexpr u32 VK_PROCESSKEY = 0xE5;

// Records are read at readPos but stay in the array until OsInputGetQueued reaches the end or
// OsInputQueueCompact removes them from the front. Every index here must therefore move along when
// the front is cut.
struct QueueState {
    TArray<OsInputRawMsg> records;
    u32 readPos = 0;
    // Index of the latest posted OSMSG_CLOSE record, -1 when there is none.
    i32 closeMarker = -1;
    // Record counts noted by the last two compactions; toggle picks the older one.
    u32 checkpoints[2] = {0, 0};
    u32 toggle = 0;
};

// The scripted source may be fed from another thread than the one that reads it.
struct ScriptState {
    bool active = false;
    TArray<OsInputEvent> events;
    // First record not yet taken; from here on the script still owns the data blocks.
    u32 next = 0;
    bool padConnected[OS_INPUT_MAX_GAMEPADS] = {};
    OsGamepadState pads[OS_INPUT_MAX_GAMEPADS] = {};
    bool capsLock = false;
    bool shift = false;
    bool cursorLock = true;
};

// Guards s_in.script. It is not recursive, so code holding it must not call OsInputScriptActive or
// another function that locks it.
std::mutex s_scriptLock;

// The whole state of window input, in one place.
struct InputState {
    const OsImeHooks* ime = nullptr;
    // One bit per button: 1 left, 2 middle, 4 right, 8 and 16 the extra buttons. Non-zero means
    // the mouse is captured where the backend can do so.
    u32 heldButtons = 0;
    bool leaveTracking = false;
    bool relative = false;
    bool shiftDown = false;  // the layer's own record of translated keys
    bool capsOn = false;
    bool capsKnown = false;
    QueueState queue;
    ScriptState script;
};

InputState s_in;

const OsWinBackend* Backend() {
    return OsWinGetBackend();
}

// The backend is asked once; after that the answer is kept up to date by the Caps Lock presses
// KeyEvent sees. Without a backend the light counts as off.
bool CapsOn() {
    if (!s_in.capsKnown) {
        const OsWinBackend* backend = Backend();
        s_in.capsOn = backend && backend->capsLockOn && backend->capsLockOn();
        s_in.capsKnown = true;
    }
    return s_in.capsOn;
}

// The key code is derived from the scan code through the US table, not from the message's virtual
// key, so it names a key's position whatever layout is active.
bool KeyEvent(const OsInputRawMsg& msg, OsInputEvent* event) {
    const u32 vkParam = (u32)msg.wParam;
    // The input method has already taken this key; its text arrives through other messages.
    if (vkParam == VK_PROCESSKEY)
        return false;
    const bool down = msg.message == OSMSG_KEYDOWN || msg.message == OSMSG_SYSKEYDOWN;
    // lParam is packed as in a Windows key message: bit 30 is set when the key was already down,
    // bits 16-23 hold the scan code and bit 24 the extended mark. 0x011C0001 is scan 0x1C,
    // extended, first press: table entry 0x0D, the keypad's Enter.
    const bool repeat = (msg.lParam >> 30) & 1;
    const u32 scan = ((u32)msg.lParam >> 16) & 0xFF;
    const bool extended = ((u32)msg.lParam >> 24) & 1;
    const u32 usVk = scan < arrsize(s_usVkOfScan) ? s_usVkOfScan[scan] : 0;

    // The layer's own key state (what a thread's key state is elsewhere).
    if (usVk == VK_SHIFT)
        s_in.shiftDown = down;
    // Repeats are skipped, or holding the key down would flip the state again and again.
    if (usVk == VK_CAPITAL && down && !repeat)
        s_in.capsOn = !CapsOn();

    u32 keyCode;
    // Print Screen shares scan code 0x37 with the keypad's multiply key, and the table answers
    // 0x6A for it, so it has to be told apart by its virtual key.
    if (vkParam == VK_SNAPSHOT) {
        keyCode = KEY_PRINT_SCREEN;
    } else {
        const u32 input = usVk | (extended ? OS_KEY_EXTENDED : 0);
        if (!usVk || !OsKeyFromInput(input, &keyCode))
            keyCode = KEY_UNKNOWN;
    }
    // Just the press is withheld. The release still yields OSINPUT_KEY_UP, so a reader can meet a
    // release whose press it never saw.
    if (msg.message == OSMSG_SYSKEYDOWN && (keyCode == KEY_ENTER || keyCode == 35))
        return false;  // Alt+Enter and Alt+F4 stay with the system
    *event = {down ? OSINPUT_KEY_DOWN : OSINPUT_KEY_UP, 0, 0, (int)keyCode, repeat ? OSINPUT_FLAG_REPEAT : 0, 0};
    return true;
}

// Each message carries one UTF-16 unit, so a character beyond U+FFFF takes two records. Control
// characters yield nothing here; keys such as Enter and Backspace are reported by their key
// records.
bool CharEvent(const OsInputRawMsg& msg, OsInputType type, OsInputEvent* event) {
    const u32 unit = (u32)msg.wParam & 0xFFFF;
    if (unit < 32 || unit == 127)
        return false;
    *event = {type, 0, 0, (int)unit, ((msg.lParam >> 30) & 1) ? OSINPUT_FLAG_REPEAT : 0, 0};
    return true;
}

// Keeps the mouse captured from the first button pressed to the last one released, so that a drag
// leaving the window still reports its end. Left down, right down, left up, right up takes the
// mask through 1, 5, 4, 0: capture starts at the first step and ends at the last.
bool ButtonEvent(const OsInputRawMsg& msg, u32 button, int kind, OsInputEvent* event) {
    // kind: 0 down, 1 up, 2 double click
    const OsWinBackend* backend = Backend();
    const u32 bit = 1u << button;
    // A double click stands in for the second press, so it sets the bit like one; its record
    // differs from a press by flags 1.
    if (kind != 1) {
        if (!s_in.heldButtons && backend && backend->captureMouse)
            backend->captureMouse(true);
        s_in.heldButtons |= bit;
    } else {
        // The bit goes before the capture does: an OSMSG_CAPTURECHANGED caused by our own release
        // then finds no button held and is not reported as a loss.
        s_in.heldButtons &= ~bit;
        if (!s_in.heldButtons && backend && backend->captureMouse)
            backend->captureMouse(false);
    }
    *event = {kind == 1 ? OSINPUT_BUTTON_UP : OSINPUT_BUTTON_DOWN,
              OsPointX(msg.lParam),
              OsPointY(msg.lParam),
              (int)button,
              kind == 2 ? 1 : 0,
              0};
    return true;
}

// Mouse-button messages: the button (3 = the extra button named in wParam) and the kind
// (0 down, 1 up, 2 double click).
struct ButtonMessage {
    u32 message;
    u32 button;
    int kind;
};

constexpr ButtonMessage s_buttonMessages[] = {
    {OSMSG_LBUTTONDOWN, 0, 0}, {OSMSG_LBUTTONUP, 0, 1}, {OSMSG_LBUTTONDBLCLK, 0, 2},
    {OSMSG_MBUTTONDOWN, 1, 0}, {OSMSG_MBUTTONUP, 1, 1}, {OSMSG_MBUTTONDBLCLK, 1, 2},
    {OSMSG_RBUTTONDOWN, 2, 0}, {OSMSG_RBUTTONUP, 2, 1}, {OSMSG_RBUTTONDBLCLK, 2, 2},
    {OSMSG_XBUTTONDOWN, 3, 0}, {OSMSG_XBUTTONUP, 3, 1}, {OSMSG_XBUTTONDBLCLK, 3, 2},
};

// The high word of wParam names the extra button: 2 gives button 4, any other value button 3.
u32 XButton(uintptr_t wParam) {
    return ((wParam >> 16) & 0xFFFF) == 2 ? 4 : 3;
}

// Picks the hook for the layer's own OSMSG_APP messages or the one for system messages; with no
// hooks, or that one left null, the message yields no event.
bool ImeMessage(const OsInputRawMsg& msg, OsInputEvent* event, bool app) {
    if (!s_in.ime)
        return false;
    auto handler = app ? s_in.ime->handleAppMessage : s_in.ime->handleMessage;
    return handler && handler(msg, event);
}

// Records dropped before anything took them. An input-method record's block belongs to whoever
// takes the record: its translation hands it over, and it is freed here instead.
void DropUntaken(const OsInputRawMsg* records, u32 count) {
    for (u32 i = 0; i < count; ++i) {
        const OsInputRawMsg& msg = records[i];
        // Records outside this range carry no block and can simply be forgotten.
        if (msg.message < OSMSG_APP + 4 || msg.message > OSMSG_APP + 10)
            continue;
        // Zeroed first, so a handler that leaves data alone does not make us free a stray pointer.
        OsInputEvent event{};
        if (ImeMessage(msg, &event, true) && event.data)
            MemFree(reinterpret_cast<void*>(event.data));
    }
}

}  // namespace

// The pointer is kept, not the table's contents, so the table must outlive its use. Null removes
// the hooks.
void OsInputSetImeHooks(const OsImeHooks* hooks) {
    s_in.ime = hooks;
}

void OsInputImeSetText(const char16_t* text, u32 count) {
    if (s_in.ime && s_in.ime->setText)
        s_in.ime->setText(text, count);
}

void OsInputImeSetSelection(u32 cursor, u32 start, u32 end) {
    if (s_in.ime && s_in.ime->setSelection)
        s_in.ime->setSelection(cursor, start, end);
}

void OsInputImeSetRect(i32 x0, i32 y0, i32 x1, i32 y1) {
    if (s_in.ime && s_in.ime->setRect)
        s_in.ime->setRect(x0, y0, x1, y1);
}

void OsInputPageDown() {
    if (s_in.ime && s_in.ime->pageDown)
        s_in.ime->pageDown();
}

void OsInputPageUp() {
    if (s_in.ime && s_in.ime->pageUp)
        s_in.ime->pageUp();
}

// Translating has side effects: it updates the Shift, Caps Lock and held-button records, switches
// capture, calls input-method hooks and may destroy a window. Each message should pass through
// once and in order.
bool OsInputTranslate(const OsInputRawMsg& msg, OsInputEvent* event) {
    ASSERT(event);
    switch (msg.message) {
        case OSMSG_KEYDOWN:
        case OSMSG_KEYUP:
        case OSMSG_SYSKEYDOWN:
        case OSMSG_SYSKEYUP:
            return KeyEvent(msg, event);
        case OSMSG_CHAR:
            return CharEvent(msg, OSINPUT_CHAR, event);
        case OSMSG_DEVICECHANGE:
            if (msg.wParam != OS_DEVICE_ARRIVAL && msg.wParam != OS_DEVICE_REMOVE_COMPLETE)
                return false;
            *event = {OSINPUT_DEVICE, 0, 0, msg.wParam == OS_DEVICE_ARRIVAL ? 1 : 0, 0, 0};
            return true;
        case OSMSG_APP:
            *event = {OSINPUT_APP0, 0, 0, 0, 0, 0};
            return true;
        case OSMSG_APP + 1:
            *event = {OSINPUT_APP1, 0, 0, 0, 0, 0};
            return true;
        case OSMSG_APP + 3:
            return CharEvent(msg, OSINPUT_IME_CHAR, event);
        case OSMSG_APP + 2:
        case OSMSG_INPUTLANGCHANGE:
        case OSMSG_IME_STARTCOMPOSITION:
        case OSMSG_IME_ENDCOMPOSITION:
        case OSMSG_IME_COMPOSITION:
        case OSMSG_IME_SETCONTEXT:
        case OSMSG_IME_NOTIFY:
            return ImeMessage(msg, event, false);
        case OSMSG_KILLFOCUS:
            if (s_in.ime && s_in.ime->onFocusLost)
                s_in.ime->onFocusLost();
            *event = {OSINPUT_FOCUS_LOST, 0, 0, 0, 0, 0};
            return true;
        case OSMSG_SETFOCUS:
            if (s_in.ime && s_in.ime->onFocusGained)
                s_in.ime->onFocusGained();
            *event = {OSINPUT_FOCUS_GAINED, 0, 0, 0, 0, 0};
            return true;
        case OSMSG_MOUSELEAVE:
            s_in.leaveTracking = false;
            *event = {OSINPUT_MOUSE_LEAVE, 0, 0, 0, 0, 0};
            return true;
        case OSMSG_MOUSEMOVE:
            s_in.leaveTracking = true;
            *event = {OSINPUT_MOUSE_MOVE, OsPointX(msg.lParam), OsPointY(msg.lParam), 0, 0, 0};
            return true;
        case OSMSG_CAPTURECHANGED:
            // With no button held this is the echo of our own release in ButtonEvent. Otherwise
            // something else took the mouse, and clearing the mask lets the next press capture it
            // again.
            if (!s_in.heldButtons)
                return false;
            s_in.heldButtons = 0;
            *event = {OSINPUT_CAPTURE_LOST, 0, 0, 0, 0, 0};
            return true;
        // The wheel step is the signed high word of wParam: 0xFF88 becomes -120.
        case OSMSG_MOUSEWHEEL: {
            int x = OsPointX(msg.lParam), y = OsPointY(msg.lParam);
            int wx, wy, ww, wh;
            const OsWinBackend* backend = Backend();
            // Wheel messages carry screen coordinates, unlike the other mouse messages, so the
            // window's origin is subtracted: 500,300 over a window at 400,200 becomes 100,100.
            // Without a window rectangle the point stays as it came.
            if (backend && backend->getWindowRect && backend->getWindowRect(msg.window, &wx, &wy, &ww, &wh)) {
                x -= wx;
                y -= wy;
            }
            *event = {OSINPUT_WHEEL, x, y, (int)(i16)(u16)((msg.wParam >> 16) & 0xFFFF), 0, 0};
            return true;
        }
        case OSMSG_MOVE:
            *event = {OSINPUT_MOVE, OsPointX(msg.lParam), OsPointY(msg.lParam), 0, 0, 0};
            return true;
        case OSMSG_ACTIVATEAPP:
            *event = {OSINPUT_ACTIVATE_APP, 0, 0, msg.wParam ? 1 : 0, 0, 0};
            return true;
        case OSMSG_ACTIVATE:
            *event = {OSINPUT_ACTIVATE, 0, 0, (msg.wParam & 0xFFFF) ? 1 : 0, 0, 0};
            return true;
        case OSMSG_SIZE:
            *event = {OSINPUT_SIZE, (int)((u32)msg.lParam & 0xFFFF), (int)(((u32)msg.lParam >> 16) & 0xFFFF), 0, 0, 0};
            return true;
        case OSMSG_TIMER:
            *event = {OSINPUT_TIMER, 0, 0, 0, 0, 0};
            return true;
        // Closing happens here, as the record is read, and the reader gets no event for it.
        case OSMSG_CLOSE:
            OsWinDestroyHandle(msg.window);
            return false;
        default:
            if (msg.message >= OSMSG_APP + 4 && msg.message <= OSMSG_APP + 10)
                return ImeMessage(msg, event, true);
            // Button 3 in the table stands for either extra button, and wParam decides which.
            for (const ButtonMessage& b : s_buttonMessages)
                if (b.message == msg.message)
                    return ButtonEvent(msg, b.button == 3 ? XButton(msg.wParam) : b.button, b.kind, event);
            return false;
    }
}

void OsInputQueuePush(const OsInputRawMsg& msg) {
    s_in.queue.records.Add(msg);
}

// The input-method hook sees the message first and supplies the return value, but the record is
// queued whatever it answers.
intptr_t OsInputPostMessage(void* window, u32 message, uintptr_t wParam, intptr_t lParam) {
    intptr_t answer = 0;
    if (s_in.ime && s_in.ime->postMessage)
        answer = s_in.ime->postMessage(window, message, wParam, lParam);
    // Taken before the push, when the count is the index the new record will get.
    if (message == OSMSG_CLOSE)
        s_in.queue.closeMarker = (i32)s_in.queue.records.Count();
    OsInputQueuePush({window, message, wParam, lParam, 0});
    return answer;
}

bool OsInputGetQueued(OsInputEvent* event) {
    ASSERTMSG(event, "osMsg");
    if (OsInputScriptActive()) {
        // OsInputScriptActive has released the lock again by now. Should the script be stopped in
        // between, its list is empty and this returns false.
        std::lock_guard<std::mutex> lock(s_scriptLock);
        if (s_in.script.next >= s_in.script.events.Count())
            return false;
        *event = s_in.script.events[s_in.script.next++];
        return true;
    }
    QueueState& q = s_in.queue;
    while (q.readPos < q.records.Count()) {
        // A copy, because a hook run by the translation may post more records, and a growing array
        // could move this one.
        const OsInputRawMsg msg = q.records[q.readPos++];
        if (OsInputTranslate(msg, event))
            return true;
    }
    // Everything has been read, a close request included, so the marker goes too. The checkpoints
    // stay and may now exceed the count, which OsInputQueueCompact allows for.
    q.records.Truncate(0);
    q.readPos = 0;
    q.closeMarker = -1;
    return false;
}

// Keeps the queue from growing when nobody reads it: drops what was read, and unread records that
// were already there two calls ago. If calls one and two find 3 and 5 unread records, both drop
// nothing; the third removes the first 3 and lowers the noted counts by 3.
void OsInputQueueCompact(void* window) {
    QueueState& q = s_in.queue;
    q.toggle ^= 1;
    u32 n = q.readPos > q.checkpoints[q.toggle] ? q.readPos : q.checkpoints[q.toggle];
    q.checkpoints[q.toggle] = q.records.Count();
    if (n > q.records.Count())
        n = q.records.Count();
    if (!n)
        return;
    void* closing = nullptr;
    // A close request must not vanish with its record, so its window is remembered, or the
    // caller's window when the record names none.
    if (q.closeMarker >= 0 && (u32)q.closeMarker < n) {
        closing = q.records[(u32)q.closeMarker].window;
        if (!closing)
            closing = window;
        q.closeMarker = -1;
    } else if (q.closeMarker >= 0) {
        q.closeMarker -= (i32)n;
    }
    // Blocks of records before readPos went to their reader at translation; just the unread ones
    // are ours to free, and that must happen before the removal.
    if (n > q.readPos)
        DropUntaken(&q.records[q.readPos], n - q.readPos);
    q.records.Remove(0, n);
    q.readPos = q.readPos > n ? q.readPos - n : 0;
    // The counts are measured from the front of the array, so they shrink with it and stop at 0.
    for (u32& cp : q.checkpoints)
        cp = cp > n ? cp - n : 0;
    // Left to the end, when the indexes agree again, since destroying a window may queue further
    // messages.
    if (closing)
        OsWinDestroyHandle(closing);
}

// Takes at most one message. A quit message returns true with *quit set, so callers must look at
// both; quit may be null.
bool OsInputDispatchOne(bool* quit) {
    bool unused;
    if (!quit)
        quit = &unused;
    *quit = false;
    if (OsInputScriptActive())
        return false;
    OsInputRawMsg msg;
    if (!OsWinGetMessage(&msg, false))
        return false;
    if (msg.message == OSMSG_QUIT) {
        *quit = true;
        return true;
    }
    // A message the input method consumes counts as handled and never reaches the window.
    if (s_in.ime && s_in.ime->consume && s_in.ime->consume(msg))
        return true;
    // Window code may change the floating-point precision, so the caller's setting is put back
    // afterwards.
    const u32 precision = OsFpuGetPrecision();
    OsWinDispatch(msg);
    OsFpuSetPrecision(precision);
    return true;
}

// Asks the backend for the state right now, whereas OsInputIsShiftDown answers as of the last
// translated key record. A key outside these five is a fatal error.
bool OsInputIsKeyDown(u32 keyCode) {
    switch (keyCode) {
        case KEY_ALT:
        case KEY_CTRL:
        case KEY_SHIFT:
        case KEY_SPACE:
        case KEY_RIGHT:
            break;
        default:
            ExeFatalf("No valid case for switch variable 'key'");
    }
    if (OsInputScriptActive())
        return keyCode == KEY_SHIFT && OsInputIsShiftDown(KEY_SHIFT);
    const OsWinBackend* backend = Backend();
    return backend && backend->isKeyDown && backend->isKeyDown(keyCode);
}

bool OsInputIsShiftDown(u32 keyCode) {
    if (keyCode != KEY_SHIFT)
        ASSERT_SWITCH(key);
    {
        // The inner block ends the lock before the live state is read.
        std::lock_guard<std::mutex> lock(s_scriptLock);
        if (s_in.script.active)
            return s_in.script.shift;
    }
    return s_in.shiftDown;
}

bool OsInputIsCapsLock(u32 keyCode) {
    if (keyCode != KEY_CAPSLOCK)
        ASSERT_SWITCH(key);
    {
        std::lock_guard<std::mutex> lock(s_scriptLock);
        if (s_in.script.active)
            return s_in.script.capsLock;
    }
    return CapsOn();
}

// Searches the scan table backwards. Where several scan codes share a virtual key the lowest wins:
// 0x10 stands at 0x2A and 0x36, and 0x2A is used. Returns 0 when the key has no scan code or no
// backend can answer.
char16_t OsInputKeyToChar(u32 keyCode) {
    u32 input;
    const OsWinBackend* backend = Backend();
    if (!OsKeyToInput(keyCode, &input) || !backend || !backend->scanToChar)
        return 0;
    const u32 vk = input & ~OS_KEY_EXTENDED;
    for (u32 scan = 1; scan < arrsize(s_usVkOfScan); ++scan)
        if (s_usVkOfScan[scan] == vk)
            return backend->scanToChar(scan, (input & OS_KEY_EXTENDED) != 0);
    return 0;
}

bool OsInputLockCursor() {
    {
        std::lock_guard<std::mutex> lock(s_scriptLock);
        if (s_in.script.active)
            return s_in.script.cursorLock;
    }
    const OsWinBackend* backend = Backend();
    if (!backend || !backend->setRelativeMouse || !backend->setRelativeMouse(true))
        return false;
    // Set once the backend has agreed, so OsInputUnlockCursor undoes just a lock that took hold.
    s_in.relative = true;
    return true;
}

void OsInputUnlockCursor() {
    if (OsInputScriptActive() || !s_in.relative)
        return;
    const OsWinBackend* backend = Backend();
    if (backend && backend->setRelativeMouse)
        backend->setRelativeMouse(false);
    s_in.relative = false;
}

// Scripted source.

namespace {

// Frees the data blocks of the records never taken and clears the script.
void ClearScript() {
    ScriptState& s = s_in.script;
    // Starts at next because earlier records passed their blocks to the reader; freeing those here
    // would free them twice.
    for (u32 i = s.next; i < s.events.Count(); ++i)
        if (s.events[i].data)
            MemFree((void*)s.events[i].data);
    s.events.Clear();
    // This also ends script mode, unplugs the pads and sets the cursor answer back to true.
    s = ScriptState{};
}

}  // namespace

// A script still running is discarded first. Window messages already queued stay where they are
// and are read after OsInputScriptStop.
void OsInputScriptStart() {
    std::lock_guard<std::mutex> lock(s_scriptLock);
    ClearScript();
    s_in.script.active = true;
}

void OsInputScriptStop() {
    std::lock_guard<std::mutex> lock(s_scriptLock);
    ClearScript();
}

bool OsInputScriptActive() {
    std::lock_guard<std::mutex> lock(s_scriptLock);
    return s_in.script.active;
}

void OsInputScriptQueue(const OsInputEvent& event) {
    std::lock_guard<std::mutex> lock(s_scriptLock);
    s_in.script.events.Add(event);
}

void OsInputScriptSetGamepad(u32 pad, const OsGamepadState* state) {
    ASSERTMSG(pad < OS_INPUT_MAX_GAMEPADS, "index < OS_INPUT_MAX_GAMEPADS");
    std::lock_guard<std::mutex> lock(s_scriptLock);
    s_in.script.padConnected[pad] = state != nullptr;
    if (state)
        s_in.script.pads[pad] = *state;
}

void OsInputScriptSetCapsLock(bool on) {
    std::lock_guard<std::mutex> lock(s_scriptLock);
    s_in.script.capsLock = on;
}

void OsInputScriptSetShift(bool down) {
    std::lock_guard<std::mutex> lock(s_scriptLock);
    s_in.script.shift = down;
}

void OsInputScriptSetCursorLock(bool answer) {
    std::lock_guard<std::mutex> lock(s_scriptLock);
    s_in.script.cursorLock = answer;
}

// pad is not checked here; the caller must keep it below OS_INPUT_MAX_GAMEPADS, as
// OsGamepadGetState asserts.
bool OsInputScriptGamepad(u32 pad, OsGamepadState* state) {
    std::lock_guard<std::mutex> lock(s_scriptLock);
    if (!s_in.script.active || !s_in.script.padConnected[pad])
        return false;
    *state = s_in.script.pads[pad];
    return true;
}

void OsInputResetForTest() {
    OsInputScriptStop();
    QueueState& q = s_in.queue;
    // Freeing these blocks goes through the input-method hooks, so a test must reset before it
    // removes them; the reset itself leaves them installed.
    if (q.readPos < q.records.Count())
        DropUntaken(&q.records[q.readPos], q.records.Count() - q.readPos);
    q.records.Clear();
    s_in.queue = QueueState{};
    s_in.heldButtons = 0;
    s_in.relative = false;
    s_in.shiftDown = false;
    // Makes the next query ask the backend for Caps Lock afresh.
    s_in.capsKnown = false;
    s_in.leaveTracking = false;
}
