// The device window: the game's main window, which the device presents into. Created hidden
// with the context, styled and placed for the display mode by the updates, and its messages
// handed to the input layer.
#include <algorithm>

#include "Base/Os/Linux/OsInput.h"
#include "Base/Os/Linux/OsKeyCodes.h"
#include "Base/Os/Linux/OsWin.h"
#include "Base/Os/Linux/OsWinBackend.h"
#include "Base/Rtl/Assert.h"
#include "Base/Rtl/ProcTable.h"
#include "Engine/Gr/Dx9/Dx9Int.h"

namespace {

// Runs the device window from creation to destruction and turns its messages into metric
// notifications, mode changes and input events. Creation registers Dx9WndProc with the context as
// its parameter, and the destroy message is what clears the context's window again. Placement has
// two steps: Dx9DevicePlaceWindow works out a rectangle and stores it in the current mode's
// metrics, then Dx9DeviceMoveWindow reads those metrics and moves the window. Window messages that
// arrive during a device update are kept from writing metrics or starting a second update. Input
// method calls go through a replaceable table that starts out filled with these empty functions.
void NoWindowOp(void*) {}
void NoList(void*, u32) {}
void NoListIndex(void*, u32, u32) {}
void NoFullScreen(bool) {}

constexpr Dx9ImeProcs EMPTY_IME = {NoWindowOp, NoWindowOp, NoList, NoListIndex, NoListIndex, NoWindowOp,
                                   NoWindowOp, NoWindowOp, NoWindowOp, NoFullScreen};
// Starts as the empty table, so the calls below need no null tests before any procs are installed.
constinit Dx9ImeProcs s_ime = EMPTY_IME;

constexpr u32 CB_GET_PARENT_WINDOW = 5;
constexpr u32 CB_GET_TITLE = 6;
constexpr u32 FPU_SINGLE_PRECISION = 0;
constexpr u32 UPDATE_RESET_LOST = 0x80;
constexpr u32 UPDATE_DISPLAY_CHANGE = 0x2005;
constexpr intptr_t KEYMENU_ENTER = 13;

// x, y, width, height as a rectangle.
RECT RectOf(const int r[4]) {
    // Sizes become edges: {10, 20, 300, 200} gives left 10, top 20, right 310, bottom 220.
    return RECT{r[0], r[1], r[0] + r[2], r[1] + r[3]};
}

// The result of Dx9GetMetric is not looked at: the fallback is loaded first and stands if the call
// writes nothing.
u32 MetricOr(const Dx9Context* context, u32 metric, u32 fallback) {
    u32 value = fallback;
    Dx9GetMetric(context, metric, &value);
    return value;
}

// Reports a metric to the graphics core through its callback 7, for the mode the context is in at
// that moment.
void Notify(const Dx9Context* context, u32 metric, u32 value) {
    using Proc = void (*)(u32 deviceId, u32 mode, u32 metric, u32 value, u32 mark);
    GrDdiCallbackAs<Proc>(Dx9Callbacks(), 7)(context->grDevice, context->devMode, metric, value, 1);
}

// The window handle is needed by the input method and cursor calls, so devWindow is cleared last.
// Setting the mode to hidden before lowering the count means a window is counted out once; when
// the last shown window goes, the quit message is posted.
void OnDestroy(Dx9Context* context) {
    s_ime.detachWindow(context->devWindow);
    OsGlWindowClipCursor(context->devWindow, false);
    Dx9DeviceFreeCursor(context);
    context->monitor = 0;
    if (context->devMode != GR_MODE_HIDDEN) {
        context->devMode = GR_MODE_HIDDEN;
        if (!--g_dx9ShownWindows)
            OsWinPostQuit();
    }
    context->devWindow = nullptr;
}

// False both when there is no window and when the update fails; callers take either as a refusal
// and go back to the old mode.
bool UpdateForMode(Dx9Context* context) {
    return context->devWindow && Dx9DeviceUpdate(context, UPDATE_RESET_LOST);
}

// A maximise: full screen, or back to the mode it was in.
void Maximize(Dx9Context* context) {
    if (Dx9WindowIsMinimized(context))
        OsWindowRestore(context->devWindow);
    // Kept so that a refused full screen can be undone, with a second update to bring the device
    // back to the old mode.
    const u32 old = context->devMode;
    Dx9SetCoreMode(context, GR_MODE_FULLSCREEN);
    if (UpdateForMode(context))
        return;
    Dx9SetCoreMode(context, old);
    UpdateForMode(context);
}

// Alt+Enter: windowed and full screen trade places; a full screen the display refuses at the
// chosen refresh rate is tried at the default rate before going back.
void ToggleFullScreen(Dx9Context* context) {
    // Modes other than windowed and full screen, such as hidden, ignore the key.
    const u32 old = context->devMode;
    if (old != GR_MODE_WINDOWED && old != GR_MODE_FULLSCREEN)
        return;
    const u32 target = old == GR_MODE_WINDOWED ? GR_MODE_FULLSCREEN : GR_MODE_WINDOWED;
    Dx9SetCoreMode(context, target);
    if (UpdateForMode(context))
        return;
    if (target == GR_MODE_FULLSCREEN && context->devWindow) {
        // The chosen rate is saved before 0 replaces it. If the second try fails too, the rate is
        // put back so that the full-screen settings are as before; if it succeeds, the 0 stays.
        u32 refresh = 0;
        Dx9GetMetric(context, GR_METRIC_REFRESH_RATE, &refresh);
        Dx9SetModeMetric(context, target, GR_METRIC_REFRESH_RATE, 0);
        if (UpdateForMode(context))
            return;
        Dx9SetModeMetric(context, target, GR_METRIC_REFRESH_RATE, refresh);
    }
    Dx9SetCoreMode(context, old);
    UpdateForMode(context);
}

// A windowed device is updated at once, or, when an update is already running, the request is left
// in deferredUpdate so that updates do not nest. Full screen only reads the adapter mode again.
void DisplayChanged(Dx9Context* context) {
    if (context->devMode == GR_MODE_WINDOWED) {
        if (g_dx9Updating)
            context->deferredUpdate = UPDATE_DISPLAY_CHANGE;
        else if (context->devWindow)
            Dx9DeviceUpdate(context, UPDATE_DISPLAY_CHANGE);
    } else if (context->devMode == GR_MODE_FULLSCREEN) {
        Dx9DeviceReadAdapterMode(context);
    }
}

}  // namespace

void Dx9WndProc(void* param, const OsInputRawMsg& msg) {
    Dx9Context* context = static_cast<Dx9Context*>(param);
    // Messages are handled at single precision and the caller's setting is restored at the end. A
    // case must therefore leave by break, since a return would skip both the restore and the
    // hand-over to the input layer.
    const u32 precision = OsFpuSetPrecision(FPU_SINGLE_PRECISION);
    void* window = msg.window;
    switch (msg.message) {
        case OSMSG_DESTROY: OnDestroy(context); break;
        case OSMSG_MOVE:
            // Moves during a device update are not reported as new positions, and neither is the
            // position of a minimised window.
            if (!g_dx9Updating && !Dx9WindowIsMinimized(context)) {
                // Positions can be negative on a display to the left or above. The cast keeps the
                // bits, and Dx9DevicePlaceWindow casts back: -8 travels as 0xFFFFFFF8.
                Notify(context, GR_METRIC_WINDOW_X, (u32)OsPointX(msg.lParam));
                Notify(context, GR_METRIC_WINDOW_Y, (u32)OsPointY(msg.lParam));
                // On another display the device is reset for it: the size is written again.
                if (context->devMode == GR_MODE_WINDOWED && Dx9MonitorFromWindow(context) != context->monitor)
                    Notify(context, GR_METRIC_WIDTH, MetricOr(context, GR_METRIC_WIDTH, 0));
            }
            break;
        case OSMSG_SIZE:
            // Only ordinary resizes reach the metrics. The maximise size that Dx9DeviceMoveWindow
            // sends itself is stopped here too, but still goes on to the input layer below.
            if (msg.wParam != OS_SIZE_MINIMIZED && msg.wParam != OS_SIZE_MAXIMIZED && !g_dx9Updating) {
                Notify(context, GR_METRIC_WIDTH, (u32)OsPointX(msg.lParam));
                Notify(context, GR_METRIC_HEIGHT, (u32)OsPointY(msg.lParam));
            }
            break;
        case OSMSG_DISPLAYCHANGE: DisplayChanged(context); break;
        case OSMSG_ACTIVATEAPP:
            // Full screen keeps the pointer on the window while the program is active.
            OsGlWindowClipCursor(window, msg.wParam != 0 && context->devMode == GR_MODE_FULLSCREEN);
            break;
        case OSMSG_MOUSEMOVE: Dx9DeviceShowCursor(context); break;
        case OSMSG_CHAR:
            if (msg.wParam == '\t' && Dx9PerfHudExists(context)) {
                // With no backend, or one that cannot report keys, Shift counts as not held.
                const OsWinBackend* backend = OsWinGetBackend();
                Dx9PerfHudCycle(context, backend && backend->isKeyDown && backend->isKeyDown(KEY_SHIFT));
            }
            break;
        case OSMSG_SYSCHAR:
            if (Dx9PerfHudExists(context))
                Dx9PerfHudKey(context, (u32)msg.wParam);
            break;
        case OSMSG_SYSCOMMAND:
            // The low four bits of a system command are used by the system itself and must be
            // masked off: 0xF032 compares as 0xF030.
            if ((msg.wParam & 0xFFF0) == OS_SC_MAXIMIZE)
                Maximize(context);
            else if ((msg.wParam & 0xFFF0) == OS_SC_KEYMENU && msg.lParam == KEYMENU_ENTER)
                ToggleFullScreen(context);
            break;
        default: break;
    }
    // The input layer hears every message of a shown window; closing is its decision.
    if (context->devMode != GR_MODE_HIDDEN && msg.message != OSMSG_DESTROY)
        OsInputPostMessage(window, msg.message, msg.wParam, msg.lParam);
    OsFpuSetPrecision(precision);
}

void Dx9ReadWorkArea(Dx9Context* context) {
    int bounds[4], usable[4];
    // If display 0 gives no bounds, the work area is the whole screen starting at 0, 0.
    if (!OsDisplayGetBounds(0, bounds, usable)) {
        usable[0] = usable[1] = 0;
        OsScreenGetSize(&usable[2], &usable[3]);
    }
    context->workArea = RectOf(usable);
}

// Answers 0 when no window could be made, before anything is registered. The window first covers
// the work area; its final place comes from the later placing.
u32 Dx9CreateWindow(Dx9Context* context) {
    Dx9ReadWorkArea(context);
    const RECT work = context->workArea;
    const char* title = GrDdiCallbackAs<const char* (*)(u32)>(Dx9Callbacks(), CB_GET_TITLE)(context->grDevice);
    void* window =
        OsGlWindowCreate(title, work.left, work.top, (u32)(work.right - work.left), (u32)(work.bottom - work.top));
    if (!window)
        return 0;
    // Stored before the procedure is registered, because the message handlers reach the window
    // through the context.
    context->devWindow = window;
    OsWindowRegisterProc(window, Dx9WndProc, context);
    s_ime.attachWindow(window);
    Dx9DeviceReadAdapterMode(context);
    int margins[4];
    OsGlWindowGetFrameMargins(window, margins);
    for (u32 i = 0; i < 4; ++i)
        context->frameMargins[i] = margins[i];
    return 1;
}

// Displays are numbered from 1 here so that 0 can mean none: display 0 gives 1.
// Dx9DevicePlaceWindow takes the 1 off again before asking for bounds.
u32 Dx9MonitorFromWindow(const Dx9Context* context) {
    const int display = OsGlWindowGetDisplay(context->devWindow);
    return display >= 0 ? (u32)display + 1 : 0;
}

bool Dx9WindowIsMinimized(const Dx9Context* context) {
    return OsGlWindowIsMinimized(context->devWindow);
}

void Dx9WindowSetTitle(Dx9Context* context, const char* title) {
    OsGlWindowSetTitle(context->devWindow, title);
}

// Needs a window. Windowed mode also releases the pointer, which activation in full screen may
// have confined. Hidden mode leaves the style alone.
void Dx9WindowRestyle(Dx9Context* context) {
    ASSERTMSG(context->devWindow, "context->devWindow");
    switch (context->devMode) {
        case GR_MODE_FULLSCREEN: OsGlWindowSetStyle(context->devWindow, OS_GL_STYLE_FULLSCREEN); break;
        case GR_MODE_WINDOWED:
            OsGlWindowClipCursor(context->devWindow, false);
            OsGlWindowSetStyle(context->devWindow,
                               MetricOr(context, GR_METRIC_BORDERLESS, 0) ? OS_GL_STYLE_BORDERLESS : OS_GL_STYLE_FRAMED);
            break;
        default: break;
    }
}

void Dx9WindowShow(Dx9Context* context, bool show) {
    OsGlWindowShow(context->devWindow, show);
}

// Works out the client rectangle without moving the window. Metrics win over the defaults, which
// are the adapter mode in full screen, the present size in a window, and 256x256 otherwise. Only
// windowed mode then fits the result to the monitor.
void Dx9DevicePlaceWindow(Dx9Context* context, u32 flags) {
    i32 x = 0, y = 0, width = 256, height = 256;
    if (context->devMode == GR_MODE_FULLSCREEN) {
        width = (i32)context->adapterMode.Width;
        height = (i32)context->adapterMode.Height;
    } else if (context->devMode == GR_MODE_WINDOWED) {
        int cx, cy, cw, ch;
        if (OsGlWindowGetRect(context->devWindow, &cx, &cy, &cw, &ch)) {
            width = cw;
            height = ch;
        }
        x = (i32)MetricOr(context, GR_METRIC_WINDOW_X, 0);
        y = (i32)MetricOr(context, GR_METRIC_WINDOW_Y, 0);
    }
    width = (i32)MetricOr(context, GR_METRIC_WIDTH, (u32)width);
    height = (i32)MetricOr(context, GR_METRIC_HEIGHT, (u32)height);
    const void* parent = GrDdiCallbackAs<void* (*)(u32)>(Dx9Callbacks(), CB_GET_PARENT_WINDOW)(context->grDevice);
    const u32 style = MetricOr(context, GR_METRIC_BORDERLESS, 0);
    context->monitor = Dx9MonitorFromWindow(context);
    if (context->devMode == GR_MODE_WINDOWED) {
        // Used when the window's display is unknown or gives no bounds: the adapter mode as the
        // monitor, with the work area read earlier.
        RECT monitor = {0, 0, (i32)context->adapterMode.Width, (i32)context->adapterMode.Height};
        RECT work = context->workArea;
        int bounds[4], usable[4];
        if (context->monitor && OsDisplayGetBounds((int)context->monitor - 1, bounds, usable)) {
            monitor = RectOf(bounds);
            work = RectOf(usable);
        }
        // A frame the host measures now (a hidden window may have had none to measure).
        if (!parent && style == 0) {
            int margins[4];
            OsGlWindowGetFrameMargins(context->devWindow, margins);
            // Four zeros mean there was no frame to measure, so the margins stored before are
            // kept.
            if (margins[0] | margins[1] | margins[2] | margins[3])
                for (u32 i = 0; i < 4; ++i)
                    context->frameMargins[i] = margins[i];
        }
        // Borderless style 1 fills the work area and style 2 the whole monitor, both replacing the
        // metrics' position and size.
        if (style == 1) {
            x = work.left;
            y = work.top;
            width = work.right - work.left;
            height = work.bottom - work.top;
        } else if (style == 2) {
            x = monitor.left;
            y = monitor.top;
            width = monitor.right - monitor.left;
            height = monitor.bottom - monitor.top;
        } else {
            // Room for the title bar, which a window with a parent does not get. It is also the
            // width of the strip that must stay reachable at the sides.
            const i32 top = parent ? 0 : context->frameMargins[1];
            // Width may reach the wider of this monitor's work area and the stored one. Height
            // must fit under the title bar: a work height of 1040 with a top margin of 30 allows
            // 1010.
            width = std::min(width, std::max(work.right - work.left, context->workArea.right - context->workArea.left));
            height = std::min(height, work.bottom - work.top - top);
            // The flag puts the window at the top and leaves x as it is. Otherwise x may run off
            // the sides as long as a strip stays visible: for a work area from 0 to 1920, top 30
            // and width 800, x stays between -770 and 1890. The max calls keep the upper bound
            // from falling below the lower one, which std::clamp requires.
            if (flags & 0x80000)
                y = work.top + top;
            else if (context->monitor)
                x = std::clamp(x, work.left + top - width, std::max(work.left + top - width, (i32)work.right - top));
            y = std::clamp(y, work.top + top, std::max(work.top + top, (i32)work.bottom - height));
        }
    }
    context->clientRect = {x, y, x + width, y + height};
    // The fitted values replace the mode's metrics, so Dx9DeviceMoveWindow and the next placing
    // start from them.
    Dx9SetModeMetric(context, context->devMode, GR_METRIC_WINDOW_X, (u32)x);
    Dx9SetModeMetric(context, context->devMode, GR_METRIC_WINDOW_Y, (u32)y);
    Dx9SetModeMetric(context, context->devMode, GR_METRIC_WIDTH, (u32)width);
    Dx9SetModeMetric(context, context->devMode, GR_METRIC_HEIGHT, (u32)height);
}

// Run Dx9DevicePlaceWindow first: the rectangle comes from the metrics it stores, and in full
// screen it leaves x and y at 0, as the asserts expect.
void Dx9DeviceMoveWindow(Dx9Context* context) {
    if (context->devMode == GR_MODE_HIDDEN)
        return;
    const i32 x = (i32)MetricOr(context, GR_METRIC_WINDOW_X, 0), y = (i32)MetricOr(context, GR_METRIC_WINDOW_Y, 0);
    const u32 width = MetricOr(context, GR_METRIC_WIDTH, 0), height = MetricOr(context, GR_METRIC_HEIGHT, 0);
    OsGlWindowPlace(context->devWindow, x, y, width, height);
    if (context->devMode == GR_MODE_FULLSCREEN) {
        ASSERTMSG(!x, "!x");
        ASSERTMSG(!y, "!y");
        // The window hears its full-screen size as a maximise, whether or not the placing
        // changed it: the input layer tracks the client size from size messages alone.
        const intptr_t size = (intptr_t)((width & 0xFFFF) | (height & 0xFFFF) << 16);
        Dx9WndProc(context, OsInputRawMsg{context->devWindow, OSMSG_SIZE, OS_SIZE_MAXIMIZED, size, 0});
    }
}

// Counts on the destroy message being handled inside OsWinDestroyHandle, since OnDestroy is what
// clears devWindow before the assert. Without a window it does nothing and still answers DDI_OK.
u32 Dx9DestroyWindowCommand(Dx9Context* context, const CGrCommand*) {
    ASSERT(context);
    if (context->devWindow) {
        OsWinDestroyHandle(context->devWindow);
        ASSERTMSG(!context->devWindow, "!context->devWindow");
    }
    return DDI_OK;
}

// Writes the window through the pointer held at offset 8 of the command, or nothing if that is
// null. The answer can be a null window.
u32 Dx9GetWindowCommand(Dx9Context* context, const CGrCommand* cmd) {
    ASSERT(context);
    ASSERTMSG(Dx9GetDirect3D(), "d3d");
    if (void** out = Dx9Ptr<void*>(cmd, 8))
        *out = context->devWindow;
    return DDI_OK;
}

void Dx9SetImeProcs(const Dx9ImeProcs* procs) {
    ProcTableSet(&s_ime, procs, EMPTY_IME);
}

const Dx9ImeProcs& Dx9Ime() {
    return s_ime;
}

u32 Dx9InputMethodCommand(Dx9Context* context, const CGrCommand* cmd) {
    ASSERT(context);
    void* window = context->devWindow;
    if (!window)
        return DDI_OK;
    // The command number is at offset 8 and its arguments at 12 and 16. Both arguments are read
    // for every command, though only 2, 3 and 4 pass them on.
    const u32 command = Dx9Word(cmd, 8), a = Dx9Word(cmd, 12), b = Dx9Word(cmd, 16);
    switch (command) {
        case 0: s_ime.disable(window); break;
        case 1: s_ime.enable(window); break;
        case 2: s_ime.closeCandidates(window, a); break;
        case 3: s_ime.selectCandidate(window, a, b); break;
        case 4: s_ime.selectCandidatePage(window, a, b); break;
        case 5: s_ime.cancelComposition(window); break;
        case 6: s_ime.completeComposition(window); break;
        // An unknown command asserts, but the result is still DDI_OK.
        default: ErrAssert("No valid case for switch variable 'command'", __FILE__, __LINE__);
    }
    return DDI_OK;
}
