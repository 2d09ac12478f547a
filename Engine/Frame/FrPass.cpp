// The frame system on the event thread: its start and end, the handlers of the update and
// render events (the smoothed elapsed time, timers, layout, content and drawing in a fixed
// order), the window size, application messages, the input-method status, and the capture of
// every rendered frame to numbered bitmaps while a recording is replayed.
#include <algorithm>
#include <cstring>
#include <vector>

#include "Base/Os/Linux/OsPath.h"
#include "Base/Rtl/Assert.h"
#include "Base/Rtl/Log.h"
#include "Base/Rtl/Path.h"
#include "Base/Rtl/Str.h"
#include "Engine/Event/Evt.h"
#include "Engine/Event/EvtInput.h"
#include "Engine/Frame/FrDraw.h"
#include "Engine/Frame/FrInput.h"
#include "Engine/Frame/FrPass.h"
#include "Engine/Frame/FrText.h"
#include "Engine/Frame/FrameInt.h"
#include "Engine/Gr/GrDevice.h"
#include "Engine/Gr/GrImage.h"

namespace {

// Both the hidden device mode and the two capture images use this size. Capture reads the frame
// straight into the first image, so all of them must agree.
constexpr u32 CAPTURE_WIDTH = 640;
constexpr u32 CAPTURE_HEIGHT = 480;
constexpr u32 DEFAULT_UI_WIDTH = 1024;
constexpr u32 DEFAULT_UI_HEIGHT = 768;
// From this many seconds on, FrameUpdatePass passes the time through without averaging it.
constexpr f32 LONG_FRAME = 0.25f;
constexpr f32 SMOOTHING = 0.125f;
constexpr u32 IME_SOURCE_IMM32 = 0;
constexpr u32 IME_LANG_CHS = 3;

// Everything the two passes share between events. FrameShutdown resets it by assigning a fresh
// value, so the initial values here are also the state after a shutdown.
struct PassState {
    bool initialized = false;
    HGrDevice device = nullptr;
    f32 average = 0.03f;
    // Real time not yet handed out as smoothed time (negative when too much was). It keeps the sum
    // of the smoothed times in step with the real clock.
    f32 carry = 0;
    f32 smoothed = 0;
    f32 raw = 0;
    bool windowVisible = false;
    bool windowResized = false;
    // Smoothed seconds gathered while the window is hidden, given to the first visible frame.
    f32 renderTotal = 0;
    u8** captureBits = nullptr;
    u8** bufferBits = nullptr;
    u32 captureCount = 0;
};

PassState& S() {
    static PassState s;
    return s;
}

void OnUpdate(const EvtHeader* hdr, const void* data) {
    ASSERTMSG(hdr->bytes == sizeof(u32), "hdr.bytes == sizeof(*data)");
    u32 ms;
    std::memcpy(&ms, data, sizeof ms);
    FrameUpdatePass(ms);
}

void OnRender(const EvtHeader* hdr, const void*) {
    FrameRenderPass(hdr->extra);
}

void OnWindowSize(const EvtHeader* hdr, const void* data) {
    ASSERTMSG(hdr->bytes == 2 * sizeof(u32), "hdr.bytes == sizeof(*data)");
    u32 size[2];
    std::memcpy(size, data, sizeof size);
    FrameOnWindowSize(size[0], size[1]);
}

// A payload longer than three words is accepted and the rest ignored; a shorter one is dropped
// before anything is read.
void OnImeStatus(const EvtHeader* hdr, const void* data) {
    if (hdr->bytes < 3 * sizeof(u32)) {
        LOG_AT(1, "Frame: input-method status of %u bytes ignored", hdr->bytes);
        return;
    }
    u32 words[3];
    std::memcpy(words, data, sizeof words);
    FrameOnImeStatus(words[0], words[1], words[2]);
}

// Without a payload the mode stays 1, which shows the cursor.
void OnCursorMode(const EvtHeader* hdr, const void* data) {
    u32 mode = 1;
    if (hdr->bytes >= sizeof mode)
        std::memcpy(&mode, data, sizeof mode);
    FrameShowCursor(mode != 0);
}

void OnAppMessage(const EvtHeader* hdr, const void* data) {
    if (hdr->bytes < sizeof(EvtAppMessage)) {
        LOG_AT(1, "Frame: application message of %u bytes ignored", hdr->bytes);
        return;
    }
    EvtAppMessage head;
    std::memcpy(&head, data, sizeof head);
    // The size check above keeps this subtraction from wrapping below zero.
    if (head.bytes > hdr->bytes - sizeof head) {
        LOG_AT(1, "Frame: application message of %u bytes claims %u", hdr->bytes, head.bytes);
        return;
    }
    // The source joins two 32-bit halves: high 1 and low 2 give 0x100000002. The data pointer
    // leads into the event's own payload and the record lives on this stack, so a receiver has to
    // copy what it wants to keep.
    struct {
        u64 source;
        u32 kind;
        u32 bytes;
        const void* data;
    } msg{(u64)head.tokenHi << 32 | head.tokenLo, head.kind, head.bytes,
          static_cast<const u8*>(data) + sizeof head};
    FrameMsgBroadcast(FRAME_MSG_APP_MESSAGE, (uintptr_t)&msg, 0);
}

struct Registration {
    u32 id;
    EvtHandler handler;
};
// FrameInitialize and FrameShutdown both walk this table, so a handler added here is registered
// and unregistered alike. The input-method status goes through OnImeStatus first, which passes it
// on to FrameKeyOnEvent itself.
const Registration HANDLERS[] = {
    {EVENT_UPDATE, OnUpdate},
    {EVENT_RENDER, OnRender},
    {EVENT_CHAR, FrameKeyOnEvent},
    {EVENT_CURSOR_MODE, OnCursorMode},
    {EVENT_IME_CANDIDATES_CLOSE, FrameKeyOnEvent},
    {EVENT_IME_CANDIDATES_CHANGE, FrameKeyOnEvent},
    {EVENT_IME_CANDIDATES_OPEN, FrameKeyOnEvent},
    {EVENT_IME_CHAR, FrameKeyOnEvent},
    {EVENT_IME_STATUS, OnImeStatus},
    {EVENT_IME_READING, FrameKeyOnEvent},
    {EVENT_IME_READING_END, FrameKeyOnEvent},
    {EVENT_IME_SELECTION, FrameKeyOnEvent},
    {EVENT_IME_COMPOSITION_UPDATE, FrameKeyOnEvent},
    {EVENT_KEY_DOWN, FrameKeyOnEvent},
    {EVENT_KEY_UP, FrameKeyOnEvent},
    {EVENT_MOUSE_DOWN, FrameMouseOnEvent},
    {EVENT_MOUSE_LEAVE, FrameMouseOnEvent},
    {EVENT_MOUSE_MOVE, FrameMouseOnEvent},
    {EVENT_MOUSE_MOVE_LOCKED, FrameMouseOnEvent},
    {EVENT_MOUSE_UP, FrameMouseOnEvent},
    {EVENT_MOUSE_WHEEL, FrameMouseOnEvent},
    {EVENT_APP_MESSAGE, OnAppMessage},
    {EVENT_WINDOW_SIZE, OnWindowSize},
    {EVENT_GAMEPAD_CONNECT, FrameGamepadOnEvent},
    {EVENT_GAMEPAD_DISCONNECT, FrameGamepadOnEvent},
    {EVENT_GAMEPAD_STATE, FrameGamepadOnEvent},
    {EVENT_GAMEPAD_BUTTON_DOWN, FrameGamepadOnEvent},
    {EVENT_GAMEPAD_BUTTON_UP, FrameGamepadOnEvent},
};

void StartCapture(PassState& s, HGrDevice device) {
    std::vector<PathFoundFile> found;
    // Only a folder of that name starts capturing: the frames are written into it.
    PathFindFiles(&found, u"Capture", PATH_FOUND_DIR);
    if (found.empty())
        return;
    GrDeviceSetMetric(device, GR_MODE_HIDDEN, GR_METRIC_WIDTH, CAPTURE_WIDTH);
    GrDeviceSetMetric(device, GR_MODE_HIDDEN, GR_METRIC_HEIGHT, CAPTURE_HEIGHT);
    GrDeviceSetMode(device, GR_MODE_HIDDEN);
    ASSERTMSG(!s.captureBits, "!s_captureBits");
    // A non-null captureBits is also the switch that makes FrameRenderPass write each drawn frame.
    s.captureBits = GrImageAlloc(GR_FORMAT_ARGB8888, Coord2u{CAPTURE_WIDTH, CAPTURE_HEIGHT}, 1, nullptr);
    ASSERTMSG(!s.bufferBits, "!s_bufferBits");
    s.bufferBits = GrImageAlloc(GR_FORMAT_RGB888, Coord2u{CAPTURE_WIDTH, CAPTURE_HEIGHT}, 1, nullptr);
}

// Reads the frame as ARGB, converts it to RGB and writes it under the next number, starting with
// 00000000.bmp. The number advances even when the write fails, so a failure leaves a gap instead
// of shifting later names.
void Capture(PassState& s) {
    char16_t name[32];
    StrPrintf(name, arrsize(name), u"%08u.bmp", s.captureCount++);
    char16_t path[260];
    PathCombine(path, u"Capture", name, arrsize(path));
    const u32 size[2] = {CAPTURE_WIDTH, CAPTURE_HEIGHT};
    GrDeviceReadFrame(s.device, GR_FORMAT_ARGB8888, size, s.captureBits[0]);
    ASSERTMSG(s.bufferBits, "s_bufferBits");
    const Coord2u dims{CAPTURE_WIDTH, CAPTURE_HEIGHT};
    GrImageBlt(s.bufferBits, nullptr, GR_FORMAT_RGB888, s.captureBits, nullptr, GR_FORMAT_ARGB8888, dims, 1, 0);
    if (!GrImageWriteFile(path, s.bufferBits, nullptr, GR_FORMAT_RGB888, dims, 1))
        LOG_AT(1, "Frame: the capture %S could not be written", path);
}

}  // namespace

void FrameInitialize(HGrDevice device) {
    PassState& s = S();
    ASSERTMSG(!s.initialized, "!s_initialized");
    ASSERTMSG(device, "device");
    s.device = device;
    if (EvtIsPlayback()) {
        FrameShowCursor(false);
        StartCapture(s, device);
    }
    EvtSetGrDevice(device);
    for (const Registration& r : HANDLERS)
        EvtRegisterHandler(r.id, r.handler, 0);
    u32 size[2] = {0, 0};
    EvtGetWindowSize(size);
    // With either side zero the window counts as hidden: the frames get the default size, and
    // render passes only gather time until FrameOnWindowSize brings a real size.
    if (size[0] && size[1]) {
        FrameSetUiSize(size[0], size[1]);
        s.windowVisible = true;
    } else {
        FrameSetUiSize(DEFAULT_UI_WIDTH, DEFAULT_UI_HEIGHT);
    }
    FrameCreate(0, 0, 0, nullptr, 0, nullptr);
    s.initialized = true;
}

void FrameShutdown() {
    PassState& s = S();
    // FramePassSetDevice and the passes can fill the state without FrameInitialize, so it is reset
    // here too.
    if (!s.initialized) {
        s = PassState{};
        return;
    }
    // Handlers go first, so that no event is delivered to frames while they are torn down.
    for (const Registration& r : HANDLERS)
        EvtUnregisterHandler(r.id, r.handler);
    if (CFrame* root = FrameGetRoot())
        FrameDestroyFrame(root);
    if (s.captureBits) {
        GrImageFree(s.captureBits);
        ASSERTMSG(s.bufferBits, "s_bufferBits");
        GrImageFree(s.bufferBits);
    }
    FrameFlushArtCache();
    FrameFontFlush();
    EvtDropGrDevice();
    s = PassState{};
}

bool FrameIsInitialized() {
    return S().initialized;
}

// Moves the average an eighth of the way to the new time and pays back an eighth of the carry.
// From the start values, 110 ms gives an average of 0.04, a result of 0.04 and a carry of 0.07. A
// following 40 ms gives 0.04 + 0.07 / 8 = 0.04875 and leaves a carry of 0.06125.
f32 FrameUpdatePass(u32 milliseconds) {
    PassState& s = S();
    const f32 raw = (f32)milliseconds / 1000.0f;
    s.raw = raw;
    f32 smoothed;
    if (raw < LONG_FRAME) {
        s.average = s.average + (raw - s.average) * SMOOTHING;
        smoothed = s.average + s.carry * SMOOTHING;
        s.carry = s.carry + (raw - smoothed);
    } else {
        // A long frame settles the whole carry at once and leaves the average alone, so one stall
        // does not slow down the frames after it.
        smoothed = raw + s.carry;
        s.carry = 0;
    }
    // Stored before the check below, because FrameRenderPass tests the same value to skip its
    // frame.
    s.smoothed = smoothed;
    if (!(smoothed > 0))
        return smoothed;
    FrameRecycleIds();
    f32 msg[2] = {smoothed, raw};
    FrameMsgBroadcast(FRAME_MSG_UPDATE, (uintptr_t)msg, 0);
    return smoothed;
}

void FrameRenderPass(void* endFrame) {
    PassState& s = S();
    if (!(s.smoothed > 0))
        return;
    ASSERTMSG(endFrame, "param");
    struct {
        f32 smoothed, raw;
        void* endFrame;
    } msg{s.smoothed, s.raw, endFrame};
    // This message and the timers run even while the window is hidden. Timers advance by the raw
    // time, not the smoothed one.
    FrameMsgBroadcast(FRAME_MSG_RENDER, (uintptr_t)&msg, 0);
    FrameTimersAdvance(s.raw);
    if (!s.windowVisible) {
        s.renderTotal += s.smoothed;
        return;
    }
    f32 seconds = s.smoothed;
    // The gathered time replaces this frame's own, and the limit below caps it: three hidden
    // seconds reach the content as one.
    if (s.renderTotal != 0) {
        seconds = s.renderTotal;
        s.renderTotal = 0;
    }
    ASSERTMSG(seconds >= 0, "renderElapsed >= 0");
    seconds = std::min(seconds, 1.0f);
    // Layout comes first because the mouse, content and drawing steps work on the rectangles it
    // settles.
    FrameLayoutPass();
    FrameMouseUpdate();
    GrDeviceValidate(s.device);
    FrameMsgBroadcast(FRAME_MSG_RENDER_SCENE, (uintptr_t)&seconds, 0);
    FrameContentUpdate(seconds);
    FrameCursorUpload();
    // One clear after a size change, done before the frames are drawn over it.
    if (s.windowResized) {
        const u32 black = 0;
        GrDeviceClear(s.device, 2, &black);
        s.windowResized = false;
    }
    FrameCacheDraw(seconds);
    FrameCursorRender();
    // Taken after the frames and the cursor are drawn and before the device ends the frame, so the
    // picture holds both.
    if (s.captureBits)
        Capture(s);
    FrameMsgBroadcast(FRAME_MSG_RENDER_DONE, 0, 0);
    GrDeviceEndFrame(s.device);
}

void FrameOnWindowSize(u32 width, u32 height) {
    PassState& s = S();
    const bool visible = width && height;
    // A zero size while already hidden lands here and keeps the gathered time. Only the step from
    // visible to hidden takes the other branch and starts gathering from zero.
    if (!s.windowVisible || visible) {
        s.windowVisible = visible;
        if (visible) {
            FrameSetUiSize(width, height);
            // Every frame is placed again at the next render pass, against the size set just
            // above.
            FrameResetRects();
            FrameCursorOnWindowSize(width, height);
            s.windowResized = true;
        }
    } else {
        s.renderTotal = 0;
        s.windowVisible = false;
    }
}

void FrameOnImeStatus(u32 source, u32 status, u32 language) {
    PassState& s = S();
    // The fullscreen metrics are touched only while the back buffer is not yet lockable, so
    // repeated status events do not set them again.
    if (source == IME_SOURCE_IMM32 && language == IME_LANG_CHS && s.device &&
        GrDeviceGetModeMetric(s.device, GR_MODE_FULLSCREEN, GR_METRIC_LOCKABLE_BACKBUFFER) == 0) {
        GrDeviceSetMetric(s.device, GR_MODE_FULLSCREEN, GR_METRIC_LOCKABLE_BACKBUFFER, 1);
        GrDeviceSetMetric(s.device, GR_MODE_FULLSCREEN, GR_METRIC_MULTISAMPLE, 0);
    }
    // The keyboard part stores the language and tells the focus frame.
    const u32 old = FrameKeyGetImeLanguage();
    const EvtImeStatus record{source, status, language};
    // The event is rebuilt from the arguments, since this function can be called directly with no
    // event behind it.
    EvtHeader hdr{};
    hdr.id = EVENT_IME_STATUS;
    hdr.bytes = sizeof record;
    FrameKeyOnEvent(&hdr, &record);
    // The old language was read before the event was forwarded; afterwards it would already be the
    // new one and no change would show.
    if (language != old) {
        u32 msg[2] = {old, language};
        FrameMsgBroadcast(FRAME_MSG_IME_STATE_CHANGED, (uintptr_t)msg, 0);
    }
}

// All three pointers are written without a check and must be valid.
void FramePassGetSmoothing(f32* average, f32* carry, f32* smoothed) {
    const PassState& s = S();
    *average = s.average;
    *carry = s.carry;
    *smoothed = s.smoothed;
}

// Sets the device alone: no handlers, no root frame and no binding to the event thread.
void FramePassSetDevice(HGrDevice device) {
    S().device = device;
}
