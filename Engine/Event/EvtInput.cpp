/*
 * Turns operating system input records and gamepad polls into engine events, and answers queries
 * about input state. EvtOsPump hands each queued record to EvtOsTranslate, which updates the live
 * half of s_input and posts to the queue. When an event is later raised, EvtOsTrack copies its
 * payload into the tracked half, which the key-down, mouse, size and modifier queries read. Those
 * queries therefore agree with the events raised so far, not with input still waiting in the
 * queue.
 */
#include "Engine/Event/EvtInput.h"

#include <cmath>
#include <cstring>
#include <limits>

#include "Base/Rtl/Assert.h"
#include "Base/Rtl/Mem.h"
#include "Base/Rtl/Prop.h"
#include "Engine/Event/EvtInternal.h"

namespace {

constexpr u32 KEY_WORDS = (KEYS + 31) / 32;

// The live and tracked halves may differ: a key whose press is still queued is set in held but not
// yet in trackedKeys.
struct InputState {
    // What the translation builds events from.
    u32 held[KEY_WORDS];
    u32 modifiers;
    // Last stored pointer position in window fractions; MouseMove drops a move that lands on it
    // again.
    f32 lastX, lastY;
    u32 heldButtons;
    u32 lockMask;  // buttons that hold the cursor locked
    u32 width, height;
    bool padConnected[EVT_GAMEPADS];
    // Baseline for ComparePad, all zero while a pad is absent.
    OsGamepadState pads[EVT_GAMEPADS];
    // Not split into live and tracked: the status record and EvtSetImeStatus both write here, and
    // the queries read it directly.
    u32 imeStatus, imeLanguage;
    // What every raised event (live or replayed) leaves behind.
    u32 trackedKeys[KEY_WORDS];
    u32 trackedModifiers;
    f32 trackedX, trackedY;
    u32 trackedButtons;
    u32 trackedSize[2];
};
InputState s_input;

bool TestBit(const u32* bits, u32 bit) {
    return (bits[bit / 32] >> (bit % 32)) & 1;
}
void SetBit(u32* bits, u32 bit, bool on) {
    if (on)
        bits[bit / 32] |= 1u << (bit % 32);
    else
        bits[bit / 32] &= ~(1u << (bit % 32));
}

// Relies on the modifier keys having the lowest codes, up to KEY_SHIFT. Code 0 gives mask 1; a
// code above KEY_SHIFT gives 0, which leaves the modifiers unchanged.
u32 ModifierOf(u32 key) {
    return key <= KEY_SHIFT ? 1u << key : 0;
}

// Maps pixels to fractions with y pointing up. The + 1 puts the bottom row at exactly 0: with
// height 600, row 599 gives 1 - 600/600 = 0 and row 0 gives 1 - 1/600, about 0.998. A zero
// dimension, as before the first size record, gives 0 instead of a division by zero.
void Normalize(int px, int py, f32* x, f32* y) {
    *x = s_input.width ? (f32)px / (f32)s_input.width : 0.0f;
    *y = s_input.height ? 1.0f - (f32)(py + 1) / (f32)s_input.height : 0.0f;
}

// The held mask is a parameter because CaptureLost reports 0 while heldButtons still has bits set.
void PostMouse(CEvtQueue* queue, u32 id, u32 button, u32 flag, f32 x, f32 y, u32 held) {
    const EvtMouse mouse = {button, flag, x, y, held, s_input.modifiers};
    queue->Post(id, sizeof(mouse), &mouse);
}

void PostKey(CEvtQueue* queue, u32 id, u32 key, u32 repeat, u32 modifiers) {
    const EvtKey rec = {key, repeat, modifiers};
    queue->Post(id, sizeof(rec), &rec);
}

void PostU32(CEvtQueue* queue, u32 id, u32 value) {
    queue->Post(id, 4, &value);
}

// Input-method records carry a block: a head of `headWords` words whose word `sizeWord` gives
// the bytes of data behind it. The translation owns and frees the block.
void PostBlock(CEvtQueue* queue, u32 id, uintptr_t data, u32 headWords, u32 sizeWord) {
    if (!data)
        return;
    const u8* block = reinterpret_cast<const u8*>(data);
    u32 size;
    std::memcpy(&size, block + 4 * sizeWord, 4);
    // Summed in 64 bits so that a huge size word cannot wrap to a small count. An 8-word head with
    // 100 data bytes gives 32 + 100 = 132.
    const u64 bytes = 4ull * headWords + size;
    if (bytes <= EVT_MAX_PAYLOAD)
        queue->Post(id, (u32)bytes, block);
    else
        queue->Post(id, EVT_MAX_PAYLOAD + 1, block);  // refused and logged by the queue
    MemFree(reinterpret_cast<void*>(data));
}

// The modifier bit is set before posting, so a modifier key's own press already reports it. A key
// that is already held is posted again, which lets repeats through.
void KeyDown(u32 key, u32 repeat, CEvtQueue* queue) {
    SetBit(s_input.held, key, true);
    s_input.modifiers |= ModifierOf(key);
    PostKey(queue, EVENT_KEY_DOWN, key, repeat, s_input.modifiers);
}

void ButtonDown(const OsInputEvent& r, CEvtQueue* queue) {
    const u32 button = (u32)r.code;
    if (button >= BUTTONS || (s_input.heldButtons & (1u << button)))
        return;
    // While the cursor is locked, x is stored as infinity and the press event carries it too. No
    // normalized x can equal it, so it cannot make MouseMove take a later position for a repeat.
    if (s_input.lockMask)
        s_input.lastX = std::numeric_limits<f32>::infinity();
    else
        Normalize(r.x, r.y, &s_input.lastX, &s_input.lastY);
    s_input.heldButtons |= 1u << button;
    PostMouse(queue, EVENT_MOUSE_DOWN, button, (u32)r.flags, s_input.lastX, s_input.lastY, s_input.heldButtons);
}

void ButtonUp(const OsInputEvent& r, CEvtQueue* queue) {
    const u32 button = (u32)r.code;
    if (button >= BUTTONS || !(s_input.heldButtons & (1u << button)))
        return;
    // Each locking button gives up its own bit: with buttons 0 and 1 in the mask (3), releasing 0
    // leaves 2 and the cursor stays locked until 1 is released. The mode event goes out before the
    // mouse-up, which reports the position last stored.
    if (s_input.lockMask & (1u << button)) {
        s_input.lockMask &= ~(1u << button);
        if (!s_input.lockMask) {
            OsInputUnlockCursor();
            PostU32(queue, EVENT_CURSOR_MODE, 1);
        }
    } else {
        Normalize(r.x, r.y, &s_input.lastX, &s_input.lastY);
    }
    s_input.heldButtons &= ~(1u << button);
    PostMouse(queue, EVENT_MOUSE_UP, button, 0, s_input.lastX, s_input.lastY, s_input.heldButtons);
}

void MouseMove(const OsInputEvent& r, CEvtQueue* queue) {
    // Locked records are scaled as offsets, without the + 1 or the flip from the bottom edge: in
    // an 800 by 600 window, (80, 60) gives 0.1 and -0.1. The stored position stays untouched,
    // since an offset is not a position.
    if (s_input.lockMask) {
        const f32 x = s_input.width ? (f32)r.x / (f32)s_input.width : 0.0f;
        const f32 y = s_input.height ? -(f32)r.y / (f32)s_input.height : 0.0f;
        PostMouse(queue, EVENT_MOUSE_MOVE_LOCKED, EVT_BUTTON_NONE, 0, x, y, s_input.heldButtons);
        return;
    }
    f32 x, y;
    Normalize(r.x, r.y, &x, &y);
    if (x == s_input.lastX && y == s_input.lastY)
        return;
    s_input.lastX = x;
    s_input.lastY = y;
    PostMouse(queue, EVENT_MOUSE_MOVE, EVT_BUTTON_NONE, 0, x, y, s_input.heldButtons);
}

// Ends the lock first, then posts a mouse-up for each held button. The mask is cleared after the
// loop that reads it; a late button-up record is then ignored by ButtonUp.
void CaptureLost(CEvtQueue* queue) {
    if (s_input.lockMask) {
        s_input.lockMask = 0;
        OsInputUnlockCursor();
        PostU32(queue, EVENT_CURSOR_MODE, 1);
    }
    for (u32 button = 0; button < BUTTONS; ++button) {
        if (s_input.heldButtons & (1u << button))
            PostMouse(queue, EVENT_MOUSE_UP, button, 0, s_input.lastX, s_input.lastY, 0);
    }
    s_input.heldButtons = 0;
}

// Releases the held keys so that none stays down if its real release goes to another window.
// Should that release still arrive, the held test in EvtOsTranslate drops it, Print Screen
// excepted.
void Deactivated(CEvtQueue* queue) {
    for (u32 key = 0; key < KEYS; ++key) {
        if (TestBit(s_input.held, key))
            PostKey(queue, EVENT_KEY_UP, key, 0, 0);
    }
    std::memset(s_input.held, 0, sizeof(s_input.held));
    s_input.modifiers = 0;
}

void ComparePad(u32 pad, const OsGamepadState& now, CEvtQueue* queue) {
    OsGamepadState& was = s_input.pads[pad];
    if (now.leftX != was.leftX || now.leftY != was.leftY || now.rightX != was.rightX || now.rightY != was.rightY ||
        now.leftTrigger != was.leftTrigger || now.rightTrigger != was.rightTrigger) {
        const EvtGamepadState state = {pad,          now.leftX,       now.leftY,       now.rightX,
                                       now.rightY,   now.leftTrigger, now.rightTrigger};
        queue->Post(EVENT_GAMEPAD_STATE, sizeof(state), &state);
    }
    // XOR leaves the buttons that differ: 0101 before and 0110 now give 0011, so bit 0 is posted
    // as up and bit 1 as down.
    const u32 changed = now.buttons ^ was.buttons;
    for (u32 bit = 0; bit < 32; ++bit) {
        if (!(changed & (1u << bit)))
            continue;
        const EvtGamepadButton button = {pad, bit};
        queue->Post((now.buttons & (1u << bit)) ? EVENT_GAMEPAD_BUTTON_DOWN : EVENT_GAMEPAD_BUTTON_UP,
                    sizeof(button), &button);
    }
    was = now;
}

}  // namespace

void EvtOsReset() {
    s_input = InputState{};
}

void EvtOsPump(CEvtQueue* queue) {
    bool quit = false;
    while (!quit && OsInputDispatchOne(&quit)) {
    }
    OsInputEvent record;
    while (OsInputGetQueued(&record))
        EvtOsTranslate(record, queue);
    EvtOsPollGamepads(queue);
    // Posted last because EVENT_QUIT closes the queue, and the events from the records and pads
    // above would be refused after it.
    if (quit)
        queue->Post(EVENT_QUIT, 0, nullptr);
}

// Key and button codes are cast to unsigned before their range tests, so a negative code becomes a
// huge value and is rejected.
void EvtOsTranslate(const OsInputEvent& r, CEvtQueue* queue) {
    switch (r.type) {
        case OSINPUT_CHAR:
            PostKey(queue, EVENT_CHAR, (u32)r.code, (u32)r.flags, s_input.modifiers);
            break;
        case OSINPUT_APP0:
            queue->Post(EVENT_USER_0, 0, nullptr);
            break;
        case OSINPUT_APP1:
            queue->Post(EVENT_USER_1, 0, nullptr);
            break;
        case EVT_IME_RECORD_CANDIDATES_CHANGE:
            // The head has 8 words and the last one, word 7 at byte 28, holds the data size. The
            // other block records also keep the size in their last head word.
            PostBlock(queue, EVENT_IME_CANDIDATES_CHANGE, r.data, 8, 7);
            break;
        case EVT_IME_RECORD_CANDIDATES_OPEN:
            PostBlock(queue, EVENT_IME_CANDIDATES_OPEN, r.data, 8, 7);
            break;
        case EVT_IME_RECORD_CANDIDATES_CLOSE:
            queue->Post(EVENT_IME_CANDIDATES_CLOSE, 0, nullptr);
            break;
        case OSINPUT_IME_CHAR:
            PostKey(queue, EVENT_IME_CHAR, (u32)r.code, (u32)r.flags, s_input.modifiers);
            break;
        case EVT_IME_RECORD_STATUS: {
            // Stored at translation, so EvtGetImeStatus can return the new status before its event
            // is raised.
            s_input.imeStatus = (u32)r.y;
            s_input.imeLanguage = (u32)r.code;
            const EvtImeStatus status = {(u32)r.x, (u32)r.y, (u32)r.code};
            queue->Post(EVENT_IME_STATUS, sizeof(status), &status);
            break;
        }
        case EVT_IME_RECORD_READING:
            PostBlock(queue, EVENT_IME_READING, r.data, 4, 3);
            break;
        case EVT_IME_RECORD_READING_END:
            queue->Post(EVENT_IME_READING_END, 0, nullptr);
            break;
        case EVT_IME_RECORD_SELECTION: {
            const u32 selection[3] = {(u32)r.x, (u32)r.y, (u32)r.code};
            queue->Post(EVENT_IME_SELECTION, sizeof(selection), selection);
            break;
        }
        case EVT_IME_RECORD_COMPOSITION:
            PostBlock(queue, EVENT_IME_COMPOSITION_UPDATE, r.data, 9, 8);
            break;
        case OSINPUT_KEY_DOWN:
            if ((u32)r.code < KEYS)
                KeyDown((u32)r.code, (u32)r.flags, queue);
            break;
        case OSINPUT_KEY_UP: {
            const u32 key = (u32)r.code;
            if (key >= KEYS)
                break;
            if (!TestBit(s_input.held, key)) {
                if (key != KEY_PRINT_SCREEN)
                    break;
                KeyDown(key, (u32)r.flags, queue);  // Print Screen sends only releases
            }
            SetBit(s_input.held, key, false);
            s_input.modifiers &= ~ModifierOf(key);
            PostKey(queue, EVENT_KEY_UP, key, (u32)r.flags, s_input.modifiers);
            break;
        }
        case OSINPUT_FOCUS_LOST:
            queue->Post(EVENT_FOCUS_LOST, 0, nullptr);
            break;
        case OSINPUT_BUTTON_DOWN:
            ButtonDown(r, queue);
            break;
        case OSINPUT_MOUSE_LEAVE:
            queue->Post(EVENT_MOUSE_LEAVE, 0, nullptr);
            break;
        case OSINPUT_MOUSE_MOVE:
            MouseMove(r, queue);
            break;
        case OSINPUT_BUTTON_UP:
            ButtonUp(r, queue);
            break;
        case OSINPUT_CAPTURE_LOST:
            CaptureLost(queue);
            break;
        case OSINPUT_WHEEL:
            // Wheel records are dropped while the cursor is locked. Otherwise r.code travels in
            // the button field of the mouse event.
            if (s_input.lockMask)
                break;
            Normalize(r.x, r.y, &s_input.lastX, &s_input.lastY);
            PostMouse(queue, EVENT_MOUSE_WHEEL, (u32)r.code, 0, s_input.lastX, s_input.lastY, s_input.heldButtons);
            break;
        case OSINPUT_MOVE: {
            const i32 pos[2] = {r.x, r.y};
            queue->Post(EVENT_WINDOW_MOVE, sizeof(pos), pos);
            break;
        }
        case OSINPUT_ACTIVATE_APP:
            PostU32(queue, EVENT_APP_ACTIVATE, (u32)r.code);
            break;
        case OSINPUT_ACTIVATE:
            if (!r.code)
                Deactivated(queue);
            break;
        case OSINPUT_FOCUS_GAINED:
            queue->Post(EVENT_FOCUS_GAINED, 0, nullptr);
            break;
        case OSINPUT_SIZE: {
            s_input.width = r.x > 0 ? (u32)r.x : 0;
            s_input.height = r.y > 0 ? (u32)r.y : 0;
            const u32 size[2] = {s_input.width, s_input.height};
            queue->Post(EVENT_WINDOW_SIZE, sizeof(size), size);
            break;
        }
        default:
            break;
    }
}

// Order matters: connect is posted before a pad's first state. On loss, the comparison with an
// all-zero state posts the button releases and centred axes before the disconnect. For a pad that
// was already absent, zero equals zero and nothing is posted.
void EvtOsPollGamepads(CEvtQueue* queue) {
    for (u32 pad = 0; pad < EVT_GAMEPADS; ++pad) {
        OsGamepadState state{};
        if (OsGamepadGetState(pad, &state)) {
            if (!s_input.padConnected[pad]) {
                s_input.pads[pad] = OsGamepadState{};
                PostU32(queue, EVENT_GAMEPAD_CONNECT, pad);
                s_input.padConnected[pad] = true;
            }
            ComparePad(pad, state, queue);
        } else {
            ComparePad(pad, OsGamepadState{}, queue);
            if (s_input.padConnected[pad]) {
                PostU32(queue, EVENT_GAMEPAD_DISCONNECT, pad);
                s_input.padConnected[pad] = false;
            }
        }
    }
}

// No size is passed, so the payload must hold at least the struct read for its id.
// EVENT_MOUSE_MOVE_LOCKED has no case here because its x and y are offsets and would overwrite the
// tracked position.
void EvtOsTrack(u32 id, const void* payload) {
    switch (id) {
        case EVENT_KEY_DOWN:
        case EVENT_KEY_UP: {
            EvtKey key;
            std::memcpy(&key, payload, sizeof(key));
            if (key.key < KEYS)
                SetBit(s_input.trackedKeys, key.key, id == EVENT_KEY_DOWN);
            s_input.trackedModifiers = key.modifiers;
            break;
        }
        case EVENT_MOUSE_DOWN:
        case EVENT_MOUSE_MOVE:
        case EVENT_MOUSE_UP:
        case EVENT_MOUSE_WHEEL: {
            EvtMouse mouse;
            std::memcpy(&mouse, payload, sizeof(mouse));
            s_input.trackedX = mouse.x;
            s_input.trackedY = mouse.y;
            s_input.trackedButtons = mouse.held;
            break;
        }
        case EVENT_WINDOW_SIZE:
            std::memcpy(s_input.trackedSize, payload, sizeof(s_input.trackedSize));
            break;
        default:
            break;
    }
}

bool EvtIsKeyDown(u32 key) {
    ASSERTMSG(key < KEYS, "key < KEYS");
    return TestBit(s_input.trackedKeys, key);
}

bool EvtIsKeyToggled(u32 key) {
    ASSERTMSG(key < KEYS, "key < KEYS");
    if (key != KEY_CAPSLOCK)
        ASSERT_SWITCH(key);
    return OsInputIsCapsLock(key);
}

bool EvtIsMouseButtonDown(u32 button) {
    ASSERTMSG(button < BUTTONS, "button < BUTTONS");
    return (s_input.trackedButtons >> button) & 1;
}

void EvtGetWindowSize(u32 size[2]) {
    size[0] = s_input.trackedSize[0];
    size[1] = s_input.trackedSize[1];
}

// x can be infinite after a press made while the cursor was locked.
void EvtGetMousePos(f32* x, f32* y) {
    *x = s_input.trackedX;
    *y = s_input.trackedY;
}

u32 EvtGetModifiers() {
    return s_input.trackedModifiers;
}

u32 EvtGetImeStatus() {
    return s_input.imeStatus;
}

u32 EvtGetImeLanguage() {
    return s_input.imeLanguage;
}

void EvtSetImeStatus(const EvtImeStatus& status) {
    s_input.imeStatus = status.status;
    s_input.imeLanguage = status.language;
}

// Locks the cursor until the button is released or capture is lost; playback contexts ignore the
// call. The button must be down in the live mask, not the tracked one, so a press whose release is
// already translated cannot start a lock that no button-up would end. The mode event carries 0 for
// locked and 1 for unlocked.
void EvtLockCursor(u32 button) {
    EvtContext* c = EvtContextGet();
    if (c->kind & EVT_CONTEXT_PLAYBACK)
        return;
    ASSERTMSG(s_input.heldButtons, "s_asyncState.buttonState");
    if (button >= BUTTONS || !(s_input.heldButtons & (1u << button)))
        return;
    if (!OsInputLockCursor())
        return;
    s_input.lockMask |= 1u << button;
    PostU32(&c->events, EVENT_CURSOR_MODE, 0);
}
