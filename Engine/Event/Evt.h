// The event loop: event contexts ticked on the event thread, the events they raise, their
// handlers, timers, and the recording and replay of everything a context raises.
//
// A context is the per-thread loop state behind slot PROP_SLOT_EVENT of a property context.
// Every tick of a started context raises, in order: the input pumped from the window, then
// EVENT_UPDATE {elapsed}, the queued events, the due timers, EVENT_RENDER {elapsed} and the
// internal EVENT_END_FRAME. Other threads reach a context only through EvtPostMessage,
// EvtSignal, EvtPostStream and EvtQuit.
#pragma once

#include "Base/Os/Linux/OsKeyCodes.h"
#include "Base/Rtl/Types.h"
#include "Engine/Gr/GrDevice.h"

enum EvtId : u32 {
    EVENT_APP_ACTIVATE = 0,
    EVENT_UPDATE = 1,
    EVENT_RENDER = 2,
    EVENT_CHAR = 3,
    EVENT_START = 4,
    EVENT_CURSOR_MODE = 5,
    EVENT_QUIT = 6,
    EVENT_PLAYBACK_MISMATCH = 7,
    EVENT_USER_0 = 8,
    EVENT_USER_1 = 9,
    EVENT_GAMEPAD_CONNECT = 10,
    EVENT_GAMEPAD_DISCONNECT = 11,
    EVENT_GAMEPAD_STATE = 12,
    EVENT_GAMEPAD_BUTTON_DOWN = 13,
    EVENT_GAMEPAD_BUTTON_UP = 14,
    EVENT_IME_CANDIDATES_CHANGE = 15,
    EVENT_IME_CANDIDATES_CLOSE = 16,
    EVENT_IME_CANDIDATES_OPEN = 17,
    EVENT_IME_CHAR = 18,
    EVENT_IME_STATUS = 19,
    EVENT_IME_READING = 20,
    EVENT_IME_READING_END = 21,
    EVENT_IME_SELECTION = 22,
    EVENT_IME_COMPOSITION_UPDATE = 23,
    EVENT_INIT = 24,
    EVENT_KEY_DOWN = 25,
    EVENT_KEY_UP = 26,
    EVENT_FOCUS_LOST = 27,
    EVENT_MOUSE_MOVE_LOCKED = 28,
    EVENT_MOUSE_DOWN = 29,
    EVENT_MOUSE_LEAVE = 30,
    EVENT_MOUSE_MOVE = 31,
    EVENT_MOUSE_UP = 32,
    EVENT_MOUSE_WHEEL = 33,
    EVENT_WINDOW_MOVE = 34,
    EVENT_APP_MESSAGE = 35,
    EVENT_FOCUS_GAINED = 36,
    EVENT_WINDOW_SIZE = 37,
    EVENT_STARTED = 38,
    EVENT_TIMER = 39,
    // Internal: recorded, replayed and passed on, never dispatched to handlers.
    EVENT_SIGNAL = 40,
    EVENT_END_FRAME = 41,
};
constexpr u32 EVENTS = 40;     // ids that handlers can register for
constexpr u32 EVENT_IDS = 42;  // ids that a record stream may carry

constexpr u32 KEYS = 117;
constexpr u32 BUTTONS = 5;
constexpr u32 EVT_BUTTON_NONE = 5;
constexpr u32 EVT_GAMEPADS = 4;
constexpr u32 EVT_REPEAT = 0x4000;

enum : u32 {
    MODIFIER_ALT = 0x01,
    MODIFIER_CTRL = 0x02,
    MODIFIER_SHIFT = 0x04,
};

// Header flags.
enum : u32 {
    EVT_HDR_REPLAYED = 0x1,  // replayed from the stream queue, or passed on by a parent context
    EVT_HDR_SOURCE = 0x2,    // the event carries the source mark: it arose in a live context
};

struct EvtHeader {
    u32 flags;
    u32 id;
    u32 bytes;
    u32* handled;  // a handler that writes nonzero here stops the dispatch
    void* extra;   // EVENT_RENDER: the end-of-frame record (EvtEndFrame); else null
};
using EvtHandler = void (*)(const EvtHeader* header, const void* payload);

// Payload records. They sit at 4-byte boundaries in queues and are read unaligned from record
// streams, so every field is 4 bytes wide; 64-bit values are stored as two halves.
struct EvtStart {  // EVENT_START head, followed by `bytes` of create data
    u32 fileTimeLo, fileTimeHi;
    u32 ms;
    u32 bytes;
};
struct EvtAppMessage {  // EVENT_APP_MESSAGE head, followed by `bytes` of data
    u32 tokenLo, tokenHi;  // the sender's opaque token, never dereferenced
    u32 kind;
    u32 bytes;
};
struct EvtKey {  // EVENT_KEY_DOWN, EVENT_KEY_UP; EVENT_CHAR and EVENT_IME_CHAR carry a character
    u32 key;
    u32 repeat;
    u32 modifiers;
};
struct EvtMouse {
    u32 button;  // 0..4, EVT_BUTTON_NONE; the signed wheel delta for EVENT_MOUSE_WHEEL
    u32 flag;    // 1 for a double click
    f32 x, y;
    u32 held;
    u32 modifiers;
};
struct EvtGamepadState {
    u32 pad;
    f32 leftX, leftY, rightX, rightY;
    f32 leftTrigger, rightTrigger;
};
struct EvtGamepadButton {
    u32 pad;
    u32 button;  // 1 A ... 16 pad right
};
struct EvtEndFrame {
    u32 word[2];
};
struct EvtMismatch {
    u32 recorded[2];
    u32 present[2];
};
struct EvtTimerPayload {
    u32 param;
    f32 seconds;
};
struct EvtImeStatus {
    u32 source;
    u32 status;
    u32 language;
};

inline u64 EvtJoin(u32 lo, u32 hi) {
    return (u64)lo | ((u64)hi << 32);
}

struct EvtContext;

// A playback source: gives recorded bytes to its context (EvtPostStream).
class IEvtPlayer {
public:
    virtual ~IEvtPlayer() = default;
    virtual void Attach(EvtContext* context) { (void)context; }
    // False when it has nothing more to give.
    virtual bool Pump(u32 queuedBytes) = 0;
};
// A recording sink: receives a valid record stream in order.
class IEvtSink {
public:
    virtual ~IEvtSink() = default;
    virtual void Attach(EvtContext* context) { (void)context; }
    virtual void Write(u32 bytes, const void* data) = 0;
};

// Context flags.
enum : u32 {
    EVT_CONTEXT_INTERACTIVE = 0x1,
    EVT_CONTEXT_PLAYBACK = 0x4,
    EVT_CONTEXT_QUIT_AT_END = 0x10,
    EVT_CONTEXT_STARTED = 0x40,
    EVT_CONTEXT_QUITTING = 0x80,
    EVT_CONTEXT_HDR_REPLAYED = 0x100,
    EVT_CONTEXT_HDR_SOURCE = 0x200,
    EVT_CONTEXT_HELD_BACK = 0x400,
    EVT_CONTEXT_STARTED_RAISED = 0x800,
    EVT_CONTEXT_UNPACED = 0x1000,
};

constexpr u32 EVT_MAX_PATH = 260;
constexpr u32 EVT_RECORD_LIMIT = 5242880;
constexpr u32 EVT_WAIT_LIMIT = 600000;
constexpr u32 EVT_MAX_PAYLOAD = 65535;

// Creates the calling thread's interactive context; the start event carries a copy of the
// create data. With a record file the context records every event for that file.
EvtContext* EvtContextCreate(EvtHandler createHandler, u32 createBytes, const void* createData,
                             const char16_t* recordFile);
// A playback context over a record file.
EvtContext* EvtContextCreatePlayback(EvtHandler createHandler, const char16_t* recordFile);
// The common step of both, with an optional playback source and recording sink (owned by the
// context from here on).
EvtContext* EvtContextCreateEx(u32 flags, EvtHandler createHandler, u32 createBytes, const void* createData,
                               const char16_t* recordFile, IEvtPlayer* player, IEvtSink* sink);
EvtContext* EvtContextGet();
bool EvtIsPlayback();
u32 EvtContextGetFlags(const EvtContext* context);

void EvtRegisterHandler(u32 id, EvtHandler handler, i32 priority);
void EvtUnregisterHandler(u32 id, EvtHandler handler);

// Any thread. token is opaque (0 = none). 0 when the context is null, the queue is closed or
// the message is too large; a tokenless post to a playback context is dropped and answers 1.
u32 EvtPostMessage(EvtContext* context, u64 token, u32 kind, const void* data, u32 bytes);
void EvtSignal(EvtContext* context, u32 signal);
u32 EvtPostStream(EvtContext* context, const void* streamData, u32* streamBytes);
void EvtQuit();
void EvtQuitContext();

void EvtSetMaxFps(u32 fps);
void EvtSetTimer(f32 seconds, EvtHandler handler, u32 param);
void EvtKillTimer(EvtHandler handler, u32 param);
void EvtSetMapId(u32 mapId);
void EvtSetPlaybackUnpaced();
void EvtSetClosingProc(void (*proc)());
// The crash report's "Game Context" section of the context this thread is ticking (its map id,
// flags and time since it started), written into buffer; 0, nothing written, on a thread that
// ticks none. A section procedure of the crash reporter (ErrSetSectionProc), which the program's
// wiring gives it.
u32 EvtCrashSection(char* buffer, u32 bytes);

// Idle procedure of the worker threads: the wait in ms before the next call (0 = at once,
// 0xFFFFFFFF = no context exists).
u32 EvtThreadRun(u32 nowMs, u32 worker);

// How the module reaches its driver: the idle procedures of the worker threads, their wake-up
// when a context becomes due sooner than the last call said (a new context, a message for a
// sleeping one) and the platform's exit. Tests that call EvtThreadRun themselves install
// procedures that do nothing.
struct EvtDriver {
    void (*idleAdd)(u32 (*proc)(u32, u32));
    void (*idleRemove)(u32 (*proc)(u32, u32));
    void (*signalExit)();
    void (*wake)();
};
void EvtSetDriver(const EvtDriver* driver);  // null: the platform's
u32 EvtContextCount();

// Graphics device binding (Engine/Event/EvtGrDevice.cpp).
void EvtSetGrDevice(HGrDevice device);
void EvtReleaseGrDevice();
// Releases the device when one is held, before the context closes (the frame system's
// shutdown, so that the interface can start again on a new device).
void EvtDropGrDevice();
