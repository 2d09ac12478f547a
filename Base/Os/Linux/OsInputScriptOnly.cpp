// Window input without a window layer: only the scripted source answers. Records, pad states,
// Caps Lock, Shift and the cursor-lock answer come from the script; everything that needs a
// window finds nothing.
#include <deque>
#include <mutex>

#include "Base/Os/Linux/OsInput.h"
#include "Base/Rtl/Assert.h"
#include "Base/Rtl/Mem.h"

namespace {

// Keeps one script state that the OsInputScript functions write and the input queries read, under
// its lock. Events enter at the back of records through OsInputScriptQueue and leave at the front
// through OsInputGetQueued. OsInputScriptStart empties the queue and resets the flags, so a script
// must start before it queues or sets anything. After OsInputScriptStop the flags and pad states
// stay stored, but the queries that read them test active first and answer false.
struct Script {
    std::mutex lock;
    bool active = false;
    std::deque<OsInputEvent> records;
    bool padPlugged[OS_INPUT_MAX_GAMEPADS] = {};
    OsGamepadState pads[OS_INPUT_MAX_GAMEPADS] = {};
    bool capsLock = false;
    bool shift = false;
    bool cursorLock = true;
};

Script& S() {
    static Script s_script;
    return s_script;
}

// A scripted key flag; false while no script runs.
bool ScriptFlag(bool Script::*flag) {
    // Tests active and the flag under one lock, so that a stop on another thread cannot fall
    // between the two reads.
    Script& s = S();
    std::lock_guard<std::mutex> lock(s.lock);
    return s.active && s.*flag;
}

// The caller must hold the lock, as this takes none. The queue owns the data block of each record
// it still holds.
void FreeRecords(Script& s) {
    for (const OsInputEvent& record : s.records) {
        if (record.data)
            MemFree(reinterpret_cast<void*>(record.data));
    }
    s.records.clear();
}

}  // namespace

bool OsInputTranslate(const OsInputRawMsg& msg, OsInputEvent* event) {
    (void)msg;
    (void)event;
    return false;
}

void OsInputQueuePush(const OsInputRawMsg& msg) {
    (void)msg;
}

intptr_t OsInputPostMessage(void* window, u32 message, uintptr_t wParam, intptr_t lParam) {
    (void)window;
    (void)message;
    (void)wParam;
    (void)lParam;
    return 0;
}

bool OsInputGetQueued(OsInputEvent* event) {
    ASSERTMSG(event, "osMsg");
    Script& s = S();
    std::lock_guard<std::mutex> lock(s.lock);
    if (!s.active || s.records.empty())
        return false;
    *event = s.records.front();
    // Pops without freeing: the copy in event now carries the data pointer, and FreeRecords no
    // longer sees it.
    s.records.pop_front();
    return true;
}

void OsInputQueueCompact(void* window) {
    (void)window;
}

bool OsInputDispatchOne(bool* quit) {
    if (quit)
        *quit = false;
    return false;
}

bool OsInputIsKeyDown(u32 keyCode) {
    // Codes 0, 1, 21 and 30 are KEY_ALT, KEY_CTRL, KEY_SPACE and KEY_RIGHT; the script has no
    // state for them, so they read as up.
    switch (keyCode) {
        case 0:
        case 1:
        case 21:
        case 30:
            return false;
        case 2:
            return OsInputIsShiftDown(2);
        default:
            ASSERT_SWITCH(key);
    }
}

bool OsInputIsShiftDown(u32 keyCode) {
    if (keyCode != 2)
        ASSERT_SWITCH(key);
    return ScriptFlag(&Script::shift);
}

bool OsInputIsCapsLock(u32 keyCode) {
    if (keyCode != 5)
        ASSERT_SWITCH(key);
    return ScriptFlag(&Script::capsLock);
}

char16_t OsInputKeyToChar(u32 keyCode) {
    (void)keyCode;
    return 0;
}

bool OsInputLockCursor() {
    return ScriptFlag(&Script::cursorLock);
}

void OsInputUnlockCursor() {}

bool OsGamepadGetState(u32 pad, OsGamepadState* state) {
    ASSERTMSG(pad < OS_INPUT_MAX_GAMEPADS, "index < OS_INPUT_MAX_GAMEPADS");
    Script& s = S();
    std::lock_guard<std::mutex> lock(s.lock);
    if (!s.active || !s.padPlugged[pad])
        return false;
    *state = s.pads[pad];
    return true;
}

void OsGamepadStick(int rawX, int rawY, f32* x, f32* y) {
    // Each sign has its own divisor because the 16-bit range is lopsided: -32768 gives -1.0 and
    // 32767 gives 1.0.
    auto scale = [](int raw) { return raw < 0 ? (f32)raw / 32768.0f : (f32)raw / 32767.0f; };
    *x = scale(rawX);
    *y = scale(rawY);
}

void OsGamepadUnload() {}

const char16_t* OsClipboardGetText(u32 maxChars, TArray<char16_t>* text) {
    ASSERTMSG(maxChars, "maxChars");
    ASSERTMSG(text, "text");
    ASSERTMSG(!text->Count(), "!text->Count()");
    // The terminator makes the result a valid empty string. The pointer leads into the array, so
    // it lasts only while the array's storage does.
    text->Add(u'\0');
    return text->m_data;
}

void OsClipboardSetText(const char16_t* text) {
    ASSERTMSG(text, "text");
}

void OsInputScriptStart() {
    Script& s = S();
    std::lock_guard<std::mutex> lock(s.lock);
    FreeRecords(s);
    s.active = true;
    // The old pad states can stay, since OsInputScriptSetGamepad writes a fresh one whenever it
    // marks a pad as plugged.
    for (u32 pad = 0; pad < OS_INPUT_MAX_GAMEPADS; ++pad)
        s.padPlugged[pad] = false;
    s.capsLock = s.shift = false;
    s.cursorLock = true;
}

void OsInputScriptStop() {
    Script& s = S();
    std::lock_guard<std::mutex> lock(s.lock);
    FreeRecords(s);
    s.active = false;
}

bool OsInputScriptActive() {
    Script& s = S();
    std::lock_guard<std::mutex> lock(s.lock);
    return s.active;
}

void OsInputScriptQueue(const OsInputEvent& event) {
    Script& s = S();
    std::lock_guard<std::mutex> lock(s.lock);
    // The queue takes over the event's data block, which must therefore be one that MemFree can
    // release.
    s.records.push_back(event);
}

void OsInputScriptSetGamepad(u32 pad, const OsGamepadState* state) {
    ASSERTMSG(pad < OS_INPUT_MAX_GAMEPADS, "index < OS_INPUT_MAX_GAMEPADS");
    Script& s = S();
    std::lock_guard<std::mutex> lock(s.lock);
    // Null unplugs the pad and leaves its last state in place, unread.
    s.padPlugged[pad] = state != nullptr;
    if (state)
        s.pads[pad] = *state;
}

void OsInputScriptSetCapsLock(bool on) {
    Script& s = S();
    std::lock_guard<std::mutex> lock(s.lock);
    s.capsLock = on;
}

void OsInputScriptSetShift(bool down) {
    Script& s = S();
    std::lock_guard<std::mutex> lock(s.lock);
    s.shift = down;
}

void OsInputScriptSetCursorLock(bool answer) {
    Script& s = S();
    std::lock_guard<std::mutex> lock(s.lock);
    s.cursorLock = answer;
}
