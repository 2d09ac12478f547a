// Plain windows over the installed host back end.
#include "Base/Os/Linux/OsWin.h"

#include <unistd.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <mutex>

#include "Base/Os/Linux/Exe/ExeTime.h"
#include "Base/Os/Linux/OsSysInfo.h"
#include "Base/Os/Linux/OsWinBackend.h"
#include "Base/Rtl/Array.h"
#include "Base/Rtl/Assert.h"
#include "Base/Rtl/Log.h"
#include "Base/Rtl/Mem.h"

namespace {

// A slot whose font could not be opened keeps a null font: its text is not drawn, but its height
// still answers layout questions.
struct WinFont {
    void* font;
    u32 height;  // pixels (positive)
};

struct WinTimer {
    bool active;
    u32 interval;
    u32 deadline;  // ExeTimeGetMs value of the next expiry
};

// One record per COsWindow, found through the object's m_index. It outlives the host window: hwnd
// becomes null when that goes, while size and fonts stay until OsWindowDestroyObject.
struct OsWindowData {
    u8* bits;  // the bitmap (null until the first paint)
    TArray<WinFont> fonts;
    bool painting;  // inside OnPaint (the memory DC of the host this layer stands in for)
    COsWindow* owner;
    u32 width, height;
    void* hwnd;
    WinTimer timer;
};

// A host window that has no COsWindow; its messages go to a procedure instead.
struct ForeignProc {
    void* hwnd;
    OsWindowProc proc;
    void* param;
};

// The whole state of the layer, in one place.
struct WinState {
    const OsWinBackend* backend = nullptr;
    // Objects hold indexes into this array, so a released slot is set to null and never taken out
    // singly.
    TArray<OsWindowData*> records;
    TArray<int> freeList;  // released indexes, last released on top
    TArray<ForeignProc> foreign;
    void* lastWindow = nullptr;
    u32 fpuPrecision = 0x200;  // 53-bit mantissa, the x87 default on this platform
    std::atomic<int> pumping{0};
    // Keeps its value after pumping ends, so OsWindowHideTopmost can tell whether it runs on that
    // thread.
    std::atomic<pid_t> pumpThread{0};  // the thread that pumps (or last pumped) the messages
    // Read by other threads (a request to raise a window).
    std::atomic<u32> liveWindows{0};  // plain windows with a host window, and registered ones
    // The back end's wake function, held separately as an atomic because Ask calls it from other
    // threads.
    std::atomic<void (*)()> wake{nullptr};
    bool quitPosted = false;  // the next message is the quit message (pumping thread only)
};

WinState s_win;
// Stays set until OsWindowSetQuitRequested(false), unlike quitPosted, which yields a single
// message.
std::atomic<bool> s_quitRequested{false};

// A request of another thread that only the pumping thread may serve (raising a window,
// hiding the topmost one), served at its next message wait. Never destroyed: a requester may
// still wait while the process ends.
struct PumpRequest {
    std::mutex callers;  // one request at a time
    std::mutex lock;     // guards what follows
    std::condition_variable served;
    // Atomic so that Serve can pass by an idle request without taking the lock. Clearing it also
    // withdraws a request whose caller stopped waiting.
    std::atomic<bool> pending{false};
    bool done = false;
    bool result = false;
    char title[256] = {};
};

PumpRequest& Raise() {
    static PumpRequest* s_request = new PumpRequest;
    return *s_request;
}

PumpRequest& Hide() {
    static PumpRequest* s_request = new PumpRequest;
    return *s_request;
}

// The owner is compared as well as the index, so an object with an outdated index does not get the
// record of another window that now uses the slot.
OsWindowData* Record(const COsWindow* object) {
    if (!object || object->m_index < 0 || (u32)object->m_index >= s_win.records.Count())
        return nullptr;
    OsWindowData* data = s_win.records[(u32)object->m_index];
    return data && data->owner == object ? data : nullptr;
}

// Closed windows have a null hwnd, so a null handle must be turned away before the search or it
// would match one of them.
OsWindowData* RecordOfHandle(void* hwnd) {
    if (!hwnd)
        return nullptr;
    for (OsWindowData* data : s_win.records)
        if (data && data->hwnd == hwnd)
            return data;
    return nullptr;
}

bool AnyLiveWindow() {
    for (OsWindowData* data : s_win.records)
        if (data && data->owner && data->hwnd)
            return true;
    return false;
}

// Forgets a host window that is gone (the destruction message of the host this stands in for).
void ForgetHandle(OsWindowData* data) {
    // The count drops only if the handle was still set, so forgetting a window twice does no harm.
    if (data->hwnd)
        s_win.liveWindows.fetch_sub(1);
    if (s_win.lastWindow == data->hwnd)
        s_win.lastWindow = nullptr;
    data->hwnd = nullptr;
    data->timer.active = false;
}

void Paint(OsWindowData* data) {
    // A repaint asked for from inside OnPaint returns here instead of recursing.
    if (data->painting || !data->hwnd)
        return;
    const size_t bytes = (size_t)data->width * data->height * 3;
    // A window of zero size still gets one byte, so bits is allocated for it too.
    if (!data->bits)
        data->bits = (u8*)MemAlloc(bytes ? bytes : 1, 0, __FILE__, __LINE__);
    // Every paint starts from the plain face colour, low byte first; nothing of the previous
    // picture remains.
    for (size_t i = 0; i < bytes; i += 3) {
        data->bits[i + 0] = (u8)(OS_WINDOW_FACE & 0xFF);
        data->bits[i + 1] = (u8)((OS_WINDOW_FACE >> 8) & 0xFF);
        data->bits[i + 2] = (u8)((OS_WINDOW_FACE >> 16) & 0xFF);
    }
    // Measuring and drawing text work only while this is set, because they use the bitmap being
    // painted.
    data->painting = true;
    data->owner->OnPaint(data->bits, data->width);
    data->painting = false;
    // hwnd is tested again because OnPaint may have closed the window.
    if (data->hwnd && s_win.backend && s_win.backend->present)
        s_win.backend->present(data->hwnd, data->bits, data->width, data->height);
}

// The next window timer due, if any: its record, else null; *waitMs = time to the earliest.
OsWindowData* DueTimer(u32* waitMs) {
    const u32 now = ExeTimeGetMs();
    u32 wait = 0xFFFFFFFFu;
    for (OsWindowData* data : s_win.records) {
        if (!data || !data->hwnd || !data->timer.active)
            continue;
        // The signed difference stays right when the 32-bit clock wraps: deadline 5 at time
        // 0xFFFFFFFE leaves 7 ms.
        const i32 left = (i32)(data->timer.deadline - now);
        // The first due timer in record order is taken, not the most overdue one. *waitMs is left
        // unwritten in this case.
        if (left <= 0)
            return data;
        if ((u32)left < wait)
            wait = (u32)left;
    }
    *waitMs = wait;
    return nullptr;
}

// The window with the title, brought to the front (on the pumping thread).
bool RaiseTitled(const char* title) {
    const OsWinBackend* backend = s_win.backend;
    if (!backend || !backend->getTitle || !backend->raise)
        return false;
    auto raise = [&](void* hwnd) {
        char have[256];
        if (!hwnd || !backend->getTitle(hwnd, have, sizeof(have)) || strcmp(have, title))
            return false;
        // A minimised window is restored first, then raised.
        if (backend->isMinimized && backend->restore && backend->isMinimized(hwnd))
            backend->restore(hwnd);
        backend->raise(hwnd);
        LogMsg(1, "Window \"%s\" brought to the front for another instance", title);
        return true;
    };
    // The layer's own windows are searched before the registered ones, and the first exact title
    // match ends the search.
    for (OsWindowData* data : s_win.records)
        if (data && raise(data->hwnd))
            return true;
    for (const ForeignProc& f : s_win.foreign)
        if (raise(f.hwnd))
            return true;
    return false;
}

// The pumping thread's half of a request. It copies the title under the lock, does the work
// without it, then takes the lock again to deliver the answer. Keeping the lock free meanwhile
// lets the requester time out while the work is still running.
template <class Work>
void Serve(PumpRequest& r, Work work) {
    if (!r.pending.load(std::memory_order_acquire))
        return;
    char title[sizeof(r.title)];
    {
        std::lock_guard<std::mutex> lock(r.lock);
        if (!r.pending.load())
            return;
        memcpy(title, r.title, sizeof(title));
    }
    const bool result = work(title);
    {
        std::lock_guard<std::mutex> lock(r.lock);
        if (!r.pending.load())
            return;  // the requester gave up
        r.pending.store(false);
        r.done = true;
        r.result = result;
    }
    // The result was stored under the lock, so the woken requester sees it complete.
    r.served.notify_all();
}

// Asks the pumping thread and waits at most OS_WINDOW_RAISE_WAIT_MS for its answer.
bool Ask(PumpRequest& r, const char* title) {
    // Held for the whole call, so a second requester cannot overwrite the title or the answer of
    // the first.
    std::lock_guard<std::mutex> one(r.callers);
    std::unique_lock<std::mutex> lock(r.lock);
    // A title longer than 255 bytes is cut, and the cut text is what gets compared.
    snprintf(r.title, sizeof(r.title), "%s", title);
    r.done = false;
    r.pending.store(true, std::memory_order_release);
    // Released before waking the pumping thread, which needs this lock to read the title.
    lock.unlock();
    if (void (*wake)() = s_win.wake.load())
        wake();
    lock.lock();
    // The predicate covers an answer that arrives before the wait begins, and it ignores wakeups
    // without one.
    r.served.wait_for(lock, std::chrono::milliseconds(OS_WINDOW_RAISE_WAIT_MS), [&] { return r.done; });
    // After a timeout this withdraws the request, so Serve discards a late result.
    r.pending.store(false);
    return r.done && r.result;
}

// Nothing logged: a report in progress may hold the log.
bool HideTopmostNow() {
    const OsWinBackend* backend = s_win.backend;
    return backend && backend->hideTopmost && backend->hideTopmost();
}

void ServeRequests() {
    // Raising and hiding have separate request objects, so one can be asked for while the other is
    // pending.
    Serve(Raise(), RaiseTitled);
    Serve(Hide(), [](const char*) { return HideTopmostNow(); });
}

// Fixes the order in which things are served: requests of other threads, the posted quit, host
// messages, then timers. A timer therefore fires only when the host has no message waiting.
// *timerWait is meaningful only when the result is false.
bool PeekOrTimer(OsInputRawMsg* msg, u32* timerWait) {
    ServeRequests();
    if (s_win.quitPosted) {
        // Cleared on delivery, so one post gives exactly one quit message.
        s_win.quitPosted = false;
        *msg = {nullptr, OSMSG_QUIT, 0, 0, 0};
        return true;
    }
    const OsWinBackend* backend = s_win.backend;
    if (backend && backend->getMessage && backend->getMessage(msg, 0))
        return true;
    OsWindowData* due = DueTimer(timerWait);
    if (!due)
        return false;
    // Counts from now rather than from the old deadline, so missed periods are not made up: a 100
    // ms timer due at 1000 and served at 1030 is next due at 1130.
    due->timer.deadline = ExeTimeGetMs() + due->timer.interval;
    *msg = {due->hwnd, OSMSG_TIMER, 1, 0, 0};
    return true;
}

// Marks the pump as busy for the length of a scope; the counter it raises lets the assertion
// notice a second pump running at the same time.
class CPumpGuard {
public:
    CPumpGuard() {
        ASSERTMSG(s_win.pumping.fetch_add(1) == 0, "two threads pump window messages at once");
        s_win.pumpThread.store(gettid());
    }
    ~CPumpGuard() { s_win.pumping.fetch_sub(1); }
};

// UTF-8 sequence length from its lead byte (a stray byte counts as one).
u32 SeqBytes(const char* text) {
    const u8 lead = (u8)*text;
    u32 n = lead < 0xC0 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
    for (u32 i = 1; i < n; ++i)
        if (((u8)text[i] & 0xC0) != 0x80)
            return i;
    return n;
}

bool EastAsianPair() {
    // Code-page classes 2 Korean, 3 Traditional Chinese, 4 Simplified Chinese, 5 Japanese
    // against the language indexes 1, 6, 7, 8.
    static const u32 s_langOfClass[] = {0, 0, 1, 6, 7, 8, 0, 0};
    const u32 cls = OsGetLanguageFromCodePage();
    // The entry must be non-zero before it is compared; otherwise a class without an East Asian
    // language would match language index 0. With the UTF-8 code page the class is 0, so the
    // answer is false.
    return cls < arrsize(s_langOfClass) && s_langOfClass[cls] && s_langOfClass[cls] == OsGetDefaultLanguage();
}

}  // namespace

void OsWinSetBackend(const OsWinBackend* backend) {
    s_win.backend = backend;
    // The wake copy has to follow every change of back end, or Ask would go on calling the old
    // one.
    s_win.wake.store(backend ? backend->wake : nullptr);
}

const OsWinBackend* OsWinGetBackend() {
    return s_win.backend;
}

bool OsWindowCreate(COsWindow* object, const char* title, u32 width, u32 height, bool withSystemMenu) {
    ASSERT(object);
    auto* data = (OsWindowData*)MemAlloc(sizeof(OsWindowData), MEM_FLAG_ZERO, __FILE__, __LINE__);
    // MemAlloc gives raw memory, so the font array inside must be constructed here;
    // OsWindowDestroyObject runs the destructor by hand to match.
    new (data) OsWindowData{};
    data->owner = object;
    // Sizes are rounded up to a multiple of 4: 301 becomes 304 and 300 stays. OsWindowGetSize
    // reports the rounded size.
    data->width = (width + 3) & ~3u;
    data->height = (height + 3) & ~3u;
    // Released indexes are used again first, which keeps the record array from growing as windows
    // come and go.
    if (s_win.freeList.Count()) {
        object->m_index = s_win.freeList.Pop();
        s_win.records[(u32)object->m_index] = data;
    } else {
        object->m_index = (int)s_win.records.Add(data);
    }

    const OsWinBackend* backend = s_win.backend;
    // The record is already entered at this point, so after a failure the object still has its
    // size and can take fonts, and it must still go through OsWindowDestroyObject.
    if (!backend || !backend->create) {
        LogMsg(2, "Window \"%s\": no window system", title ? title : "");
        return false;
    }
    int screenW = 0, screenH = 0;
    if (backend->getScreenSize)
        backend->getScreenSize(&screenW, &screenH);
    const int x = (screenW - (int)data->width) / 2;
    const int y = (screenH - (int)data->height) / 2;
    data->hwnd = backend->create(title ? title : "", x, y, data->width, data->height, withSystemMenu);
    if (!data->hwnd) {
        LogMsg(2, "Window \"%s\": the window system refused it", title ? title : "");
        return false;
    }
    s_win.lastWindow = data->hwnd;
    // Only windows that really got a host window are counted; ForgetHandle takes the count back.
    s_win.liveWindows.fetch_add(1);
    return true;
}

void OsWindowDestroyObject(COsWindow* object) {
    OsWindowData* data = Record(object);
    if (!data)
        return;
    ASSERTMSG(!data->painting, "!data->memDc");
    if (data->bits)
        MemFree(data->bits);
    const OsWinBackend* backend = s_win.backend;
    // Fonts belong to the record and are closed with it, while the back end that opened them is
    // still needed.
    for (u32 i = data->fonts.Count(); i-- > 0;)
        if (data->fonts[i].font && backend && backend->fontClose)
            backend->fontClose(data->fonts[i].font);
    if (data->hwnd) {
        void* hwnd = data->hwnd;
        // Forgotten before the host destroys it, so that a message still arriving for the handle
        // finds no record.
        ForgetHandle(data);
        if (backend && backend->destroy)
            backend->destroy(hwnd);
    }
    const int index = object->m_index;
    data->~OsWindowData();
    MemFree(data);
    s_win.records[(u32)index] = nullptr;
    s_win.freeList.Add(index);
    object->m_index = -1;
    // Once every slot is free no object holds an index any more, so both lists can be emptied and
    // numbering starts at 0 again.
    if (s_win.freeList.Count() == s_win.records.Count()) {
        s_win.records.Clear();
        s_win.freeList.Clear();
    }
}

// False means no message: at once when not waiting, otherwise when quitting was requested or no
// window is left that could receive one.
bool OsWinGetMessage(OsInputRawMsg* msg, bool wait) {
    CPumpGuard guard;
    for (;;) {
        u32 timerWait = 0xFFFFFFFFu;
        if (PeekOrTimer(msg, &timerWait))
            return true;
        if (!wait)
            return false;
        // Without a message source the loop below would spin without ever sleeping.
        const OsWinBackend* backend = s_win.backend;
        if (!backend || !backend->getMessage)
            return false;
        // Wait in short steps so that a test clock moving the timers is noticed.
        const u32 step = timerWait < 50 ? (timerWait ? timerWait : 1) : 50;
        // Sleeps until the next timer but at most 50 ms: a timer due in 20 ms waits 20, no timer
        // waits 50. After an empty wait the loop returns to PeekOrTimer, which also serves
        // requests of other threads.
        if (backend->getMessage(msg, step))
            return true;
        // Tested after each short wait, so a quit request or the loss of the last window ends even
        // an open-ended wait.
        if (s_quitRequested.load() || (!AnyLiveWindow() && !s_win.foreign.Count()))
            return false;
    }
}

void OsWinDispatch(const OsInputRawMsg& msg) {
    OsWindowData* data = RecordOfHandle(msg.window);
    if (!data) {
        for (const ForeignProc& f : s_win.foreign)
            if (f.hwnd == msg.window) {
                // Returns straight after the call, because the procedure may change the list being
                // walked.
                f.proc(f.param, msg);
                return;
            }
        return;
    }
    COsWindow* owner = data->owner;
    switch (msg.message) {
        case OSMSG_PAINT:
            Paint(data);
            return;
        case OSMSG_DESTROY:
            // The host window is already gone, so only the handle is dropped; the record stays
            // with its object.
            ForgetHandle(data);
            return;
        default:
            break;
    }
    OsInputEvent event;
    // Messages that do not translate into an input event are dropped.
    if (OsInputTranslate(msg, &event) && owner)
        owner->OnInput(event);
}

void OsWinDestroyHandle(void* hwnd) {
    if (!hwnd)
        return;
    // A registered window's procedure hears of it first, as a window hears its destruction.
    for (u32 i = 0; i < s_win.foreign.Count(); ++i)
        if (s_win.foreign[i].hwnd == hwnd) {
            // The entry is copied and removed before the call, so the procedure runs on valid data
            // and cannot be reached again through the list.
            const ForeignProc f = s_win.foreign[i];
            OsWindowUnregisterProc(hwnd);
            f.proc(f.param, OsInputRawMsg{hwnd, OSMSG_DESTROY, 0, 0, 0});
            break;
        }
    OsWindowData* data = RecordOfHandle(hwnd);
    if (data)
        ForgetHandle(data);
    if (s_win.lastWindow == hwnd)
        s_win.lastWindow = nullptr;
    // Comes last, when nothing in the layer refers to the handle any more.
    if (s_win.backend && s_win.backend->destroy)
        s_win.backend->destroy(hwnd);
}

void OsWindowSetQuitRequested(bool requested) {
    s_quitRequested.store(requested);
    // Wakes a pump that is waiting inside the back end, so it sees the request without sitting out
    // its step.
    if (void (*wake)() = s_win.wake.load(); requested && wake)
        wake();
}

// Handles one message if there is one; otherwise gives every open window its OnIdle and, when
// asked to wait, waits for the next message. False tells the caller to leave its loop.
bool OsWindowPump(bool wait) {
    if (s_quitRequested.load() || !AnyLiveWindow())
        return false;
    OsInputRawMsg msg;
    {
        // The scope ends the guard before the idle calls and before OsWinGetMessage, which sets a
        // guard of its own; two at once would trip the assertion.
        CPumpGuard guard;
        u32 timerWait = 0;
        if (PeekOrTimer(&msg, &timerWait)) {
            OsWinDispatch(msg);
            return true;
        }
    }
    // The count is read afresh on each turn, since OnIdle may create or destroy windows.
    for (u32 i = 0; i < s_win.records.Count(); ++i) {
        OsWindowData* data = s_win.records[i];
        if (data && data->owner && data->hwnd)
            data->owner->OnIdle();
    }
    if (!wait)
        return true;
    // An OnIdle above may have closed the last window.
    if (!AnyLiveWindow())
        return false;
    if (OsWinGetMessage(&msg, true) && !s_quitRequested.load())
        OsWinDispatch(msg);
    // Still true if the wait ended because the last window went; the next call then gives false at
    // its first test.
    return !s_quitRequested.load();
}

// Paints at once on the calling thread instead of queueing a paint message.
void OsWindowRepaint(COsWindow* object) {
    OsWindowData* data = Record(object);
    if (data && data->hwnd)
        Paint(data);
}

void OsWindowSetTimer(COsWindow* object, u32 ms) {
    OsWindowData* data = Record(object);
    if (!data || !data->hwnd)
        return;
    // Each window has one timer, so setting it again replaces the interval and restarts the count.
    data->timer = {true, ms, ExeTimeGetMs() + ms};
}

void OsWindowKillTimer(COsWindow* object) {
    if (OsWindowData* data = Record(object))
        data->timer.active = false;
}

// Closes the host window only; the object keeps its record, size and fonts. A second call gives
// false because the handle is gone.
bool OsWindowClose(COsWindow* object) {
    OsWindowData* data = Record(object);
    if (!data || !data->hwnd)
        return false;
    OsWinDestroyHandle(data->hwnd);
    return true;
}

bool OsWindowExists(const COsWindow* object) {
    const OsWindowData* data = Record(object);
    return data && data->hwnd;
}

void OsWindowSetTitle(COsWindow* object, const char* title) {
    OsWindowData* data = Record(object);
    if (data && data->hwnd && s_win.backend && s_win.backend->setTitle)
        s_win.backend->setTitle(data->hwnd, title ? title : "");
}

u32 OsWindowAddFont(COsWindow* object, int height, bool bold, bool underline, bool mono) {
    OsWindowData* data = Record(object);
    ASSERT(data);
    // The sign is dropped: -13 and 13 both ask for 13 pixels.
    const u32 pixels = (u32)(height < 0 ? -height : height);
    void* font = nullptr;
    if (s_win.backend && s_win.backend->fontOpen)
        font = s_win.backend->fontOpen(pixels, bold, underline, mono);
    if (!font)
        LogMsg(2, "Window font of %u pixels is missing: its text is not drawn", pixels);
    // The slot is added even without a font, so the slot numbers the caller counts on do not
    // shift.
    return data->fonts.Add({font, pixels});
}

u32 OsWindowGetFontHeight(COsWindow* object, u32 slot) {
    OsWindowData* data = Record(object);
    if (!data || slot >= data->fonts.Count())
        return 0;
    const WinFont& f = data->fonts[slot];
    // An open font reports its real height; a missing one gives the height that was asked for.
    if (f.font && s_win.backend->fontHeight)
        return s_win.backend->fontHeight(f.font);
    return f.height;
}

// Gives 0 outside OnPaint, for a missing font and for a null text.
u32 OsWindowMeasureText(COsWindow* object, u32 slot, const char* text) {
    OsWindowData* data = Record(object);
    if (!data || !data->painting || slot >= data->fonts.Count() || !data->fonts[slot].font || !text)
        return 0;
    return s_win.backend->measure(data->fonts[slot].font, text, (u32)strlen(text));
}

u32 OsWindowGetLineGap(COsWindow* object, u32 slot) {
    OsWindowData* data = Record(object);
    if (!data || slot >= data->fonts.Count())
        return 0;
    // A gap needs both a code-page class and a language index other than 0. The UTF-8 code page
    // has class 0, so the result here is 0.
    if (!OsGetLanguageFromCodePage() || !OsGetDefaultLanguage())
        return 0;
    const u32 h = data->fonts[slot].height;
    // Heights up to 11 give 1, 12 to 17 give 2 and larger ones 3.
    return h <= 11 ? 1 : h <= 17 ? 2 : 3;
}

// Draws one line and sets *next to where the following one starts, so a caller can draw a
// paragraph by feeding *next back in with a lower rectangle. When the object, slot or painting
// state does not allow drawing, *next is simply text.
void OsWindowDrawTextLine(COsWindow* object, u32 slot, const u8 bgr[3], const OsRect& rect, u32 flags,
                          const char* text, const char** next) {
    *next = text;
    OsWindowData* data = Record(object);
    if (!data || !data->painting || slot >= data->fonts.Count() || !text)
        return;
    void* font = data->fonts[slot].font;

    u32 lineBytes = 0;
    // The line runs to the next line feed or the end of the text, stepping by whole characters.
    while (text[lineBytes] && text[lineBytes] != '\n')
        lineBytes += SeqBytes(text + lineBytes);

    const OsWinBackend* backend = s_win.backend;
    const i32 rectW = rect.right - rect.left;
    if (flags & OSTEXT_WRAP) {
        // The longest prefix of whole characters that fits.
        u32 fit = 0;
        if (font) {
            while (fit < lineBytes) {
                const u32 step = SeqBytes(text + fit);
                // The whole prefix is measured each time rather than adding up the widths of
                // single characters.
                if ((i32)backend->measure(font, text, fit + step) > rectW)
                    break;
                fit += step;
            }
        } else {
            // Without a font nothing can be measured, so the line is passed over whole.
            fit = lineBytes;
        }
        if (fit < lineBytes) {
            u32 cut = fit;
            // No search is needed when the cut already falls on a space, or for East Asian text,
            // which may break between any two characters.
            if (!EastAsianPair() && text[cut] != ' ') {
                // Back to just after the nearest earlier space, when that lies beyond the
                // second character.
                for (u32 i = cut; i-- > 0;) {
                    if (text[i] == ' ') {
                        u32 secondEnd = 0;
                        for (int c = 0; c < 2 && secondEnd < lineBytes; ++c)
                            secondEnd += SeqBytes(text + secondEnd);
                        // If "ab cd" fits of "ab cdef", the space at 2 moves the cut to 3 and the
                        // next line starts with "cdef". If "a bc" fits of "a bcdef", the space at
                        // 1 is too near the start and the word is split after "a bc".
                        if (i + 1 > secondEnd)
                            cut = i + 1;
                        break;
                    }
                }
            }
            lineBytes = cut;
        }
    }

    // A line break written as CR LF draws without its CR.
    const u32 drawBytes = lineBytes && text[lineBytes] == '\n' && text[lineBytes - 1] == '\r' ? lineBytes - 1 : lineBytes;
    if (font && drawBytes) {
        const u32 textW = backend->measure(font, text, drawBytes);
        const i32 fontH = (i32)backend->fontHeight(font);
        i32 x, y;
        if (flags & OSTEXT_RIGHT)
            x = rect.right - (i32)textW;
        else if (flags & OSTEXT_CENTER)
            x = (rect.left + rect.right) / 2 - (i32)textW / 2;
        else
            x = rect.left;
        // Bottom wins over centring, and centring applies only when the font is lower than the
        // rectangle: height 12 in a rectangle from 0 to 20 gives y = 4. A taller font starts at
        // the top.
        if (flags & OSTEXT_BOTTOM)
            y = rect.bottom - fontH;
        else if ((flags & OSTEXT_VCENTER) && fontH < rect.bottom - rect.top)
            y = rect.top + (rect.bottom - rect.top - fontH) / 2;
        else
            y = rect.top;
        // Wrapped lines are not clipped to the rectangle; everything is clipped to the bitmap.
        OsRect clip = (flags & OSTEXT_WRAP) ? OsRect{0, 0, (i32)data->width, (i32)data->height} : rect;
        // Puts bgr[0] in the low byte, the byte order in which Paint stores the face colour.
        const u32 colour = (u32)bgr[0] | ((u32)bgr[1] << 8) | ((u32)bgr[2] << 16);
        backend->drawText(font, data->bits, data->width, data->height, clip.left, clip.top, clip.right,
                          clip.bottom, x, y, colour, text, drawBytes);
    }

    const char* after = text + lineBytes;
    // Spaces at the break are swallowed so that the next line does not start with them. Only one
    // line feed is taken, so two in a row leave an empty line for the next call.
    while (*after == ' ')
        ++after;
    if (*after == '\n')
        ++after;
    *next = after;
}

bool OsWindowGetSize(const COsWindow* object, u32* width, u32* height) {
    const OsWindowData* data = Record(object);
    if (!data)
        return false;
    *width = data->width;
    *height = data->height;
    return true;
}

void OsWindowSetSize(COsWindow* object, u32 width, u32 height) {
    OsWindowData* data = Record(object);
    if (!data)
        return;
    ASSERTMSG(!data->painting, "!data->memDc");
    data->width = (width + 3) & ~3u;
    data->height = (height + 3) & ~3u;
    // The old bitmap no longer fits the size. The next paint allocates a new one, and a pointer
    // obtained earlier from OsWindowGetBits is no longer valid.
    if (data->bits) {
        MemFree(data->bits);
        data->bits = nullptr;
    }
    if (data->hwnd && s_win.backend && s_win.backend->resize)
        s_win.backend->resize(data->hwnd, data->width, data->height);
}

// Null until the first paint. The pixels belong to the window and go away with a size change or
// with the object.
const u8* OsWindowGetBits(const COsWindow* object) {
    const OsWindowData* data = Record(object);
    return data ? data->bits : nullptr;
}

void* OsWindowGetHandle(const COsWindow* object) {
    const OsWindowData* data = Record(object);
    return data ? data->hwnd : nullptr;
}

// With no live window it answers at once; otherwise the caller blocks until the pumping thread
// answers or the wait runs out.
bool OsWindowRaiseTitled(const char* title) {
    if (!title || !s_win.liveWindows.load())
        return false;
    return Ask(Raise(), title);
}

bool OsWindowHideTopmost() {
    if (!s_win.backend || !s_win.liveWindows.load())
        return false;
    const pid_t pump = s_win.pumpThread.load();
    // On the pumping thread itself a request would only time out, since nobody else serves it, so
    // the work is done directly; the same goes when nothing has pumped yet.
    if (!pump || pump == gettid())
        return HideTopmostNow();
    return Ask(Hide(), "");
}

void* OsWindowGetLast() {
    return s_win.lastWindow;
}

void OsWindowCenter(void* hwnd) {
    const OsWinBackend* backend = s_win.backend;
    int x, y, w, h;
    if (!backend || !backend->getWindowRect || !backend->getWindowRect(hwnd, &x, &y, &w, &h))
        return;
    int screenW = 0, screenH = 0;
    backend->getScreenSize(&screenW, &screenH);
    x = (screenW - w) / 2;
    y = (screenH - h) / 2;
    // A window wider than the screen is put at its left edge: width 1200 on 1024 gives -88, which
    // becomes 0.
    if (x < 0)
        x = 0;
    else if (x + w > screenW)
        x = screenW - w;
    if (y < 0)
        y = 0;
    else if (y + h > screenH)
        y = screenH - h;
    backend->moveWindow(hwnd, x, y);
}

// 1 means the window is minimised now, also when it already was; 0 means its rectangle could not
// be read.
int OsWindowMinimize(void* hwnd) {
    const OsWinBackend* backend = s_win.backend;
    int x, y, w, h;
    if (!hwnd || !backend || !backend->getWindowRect || !backend->getWindowRect(hwnd, &x, &y, &w, &h))
        return 0;
    if (backend->isMinimized(hwnd))
        return 1;
    backend->minimize(hwnd);
    return 1;
}

void OsWindowRestore(void* hwnd) {
    if (hwnd && s_win.backend && s_win.backend->restore)
        s_win.backend->restore(hwnd);
}

void* OsWindowGetKeyboardFocus() {
    const OsWinBackend* backend = s_win.backend;
    return backend && backend->keyboardFocus ? backend->keyboardFocus() : nullptr;
}

void OsWindowFocus(void* hwnd) {
    if (hwnd && s_win.backend && s_win.backend->focus)
        s_win.backend->focus(hwnd);
}

u32 OsFpuGetPrecision() {
    return s_win.fpuPrecision;
}

// Only remembers the field, without touching the processor's control word. The mask keeps the two
// precision bits: 0x27F is stored as 0x200. The previous value comes back so the caller can
// restore it.
u32 OsFpuSetPrecision(u32 field) {
    const u32 previous = s_win.fpuPrecision;
    s_win.fpuPrecision = field & 0x300;
    return previous;
}

void OsWindowRegisterProc(void* hwnd, OsWindowProc proc, void* param) {
    ASSERT(hwnd && proc);
    // Registering a window again replaces its entry, so it is neither listed nor counted twice.
    OsWindowUnregisterProc(hwnd);
    s_win.foreign.Add({hwnd, proc, param});
    s_win.liveWindows.fetch_add(1);
}

void OsWindowUnregisterProc(void* hwnd) {
    for (u32 i = 0; i < s_win.foreign.Count(); ++i)
        if (s_win.foreign[i].hwnd == hwnd) {
            s_win.foreign.Remove(i);
            // Lowered only when an entry was found, so unregistering an unknown window leaves the
            // count right.
            s_win.liveWindows.fetch_sub(1);
            return;
        }
}

// The new window is not entered in this layer; it gets messages and counts as live only after
// OsWindowRegisterProc.
void* OsGlWindowCreate(const char* title, int x, int y, u32 width, u32 height) {
    const OsWinBackend* b = s_win.backend;
    return b && b->createGl ? b->createGl(title, x, y, width, height) : nullptr;
}

void OsGlWindowShow(void* hwnd, bool show) {
    if (hwnd && s_win.backend && s_win.backend->show)
        s_win.backend->show(hwnd, show);
}

void OsGlWindowSetStyle(void* hwnd, u32 style) {
    if (hwnd && s_win.backend && s_win.backend->setStyle)
        s_win.backend->setStyle(hwnd, style);
}

void OsGlWindowPlace(void* hwnd, int x, int y, u32 width, u32 height) {
    const OsWinBackend* b = s_win.backend;
    int ox, oy, ow, oh;
    if (!hwnd || !b || !b->getWindowRect || !b->getWindowRect(hwnd, &ox, &oy, &ow, &oh))
        return;
    // Position and size are sent to the host only where they differ from the current ones.
    if (ox != x || oy != y)
        b->moveWindow(hwnd, x, y);
    if ((u32)ow != width || (u32)oh != height)
        b->resize(hwnd, width, height);
}

void OsGlWindowClipCursor(void* hwnd, bool on) {
    if (hwnd && s_win.backend && s_win.backend->clipCursor)
        s_win.backend->clipCursor(hwnd, on);
}

int OsGlWindowGetDisplay(void* hwnd) {
    const OsWinBackend* b = s_win.backend;
    return hwnd && b && b->windowDisplay ? b->windowDisplay(hwnd) : -1;
}

bool OsDisplayGetBounds(int index, int bounds[4], int usable[4]) {
    const OsWinBackend* b = s_win.backend;
    // Without this call there is just display 0 at the origin with the screen's size, all of it
    // usable.
    if (b && b->displayBounds)
        return b->displayBounds(index, bounds, usable);
    if (index != 0)
        return false;
    int width = 0, height = 0;
    OsScreenGetSize(&width, &height);
    bounds[0] = bounds[1] = usable[0] = usable[1] = 0;
    bounds[2] = usable[2] = width;
    bounds[3] = usable[3] = height;
    return true;
}

void OsGlWindowGetFrameMargins(void* hwnd, int margins[4]) {
    const OsWinBackend* b = s_win.backend;
    // All four margins are zero whenever the host cannot tell them, so the caller can use them
    // unchecked.
    if (!hwnd || !b || !b->frameMargins || !b->frameMargins(hwnd, margins))
        margins[0] = margins[1] = margins[2] = margins[3] = 0;
}

void* OsCursorCreate(const u32* pixels, u32 width, u32 height, int hotX, int hotY) {
    const OsWinBackend* b = s_win.backend;
    return b && b->createCursor ? b->createCursor(pixels, width, height, hotX, hotY) : nullptr;
}

void OsCursorSet(void* cursor) {
    const OsWinBackend* b = s_win.backend;
    if (b && b->setCursor)
        b->setCursor(cursor);
}

void OsCursorDestroy(void* cursor) {
    const OsWinBackend* b = s_win.backend;
    if (cursor && b && b->destroyCursor)
        b->destroyCursor(cursor);
}

bool OsGlWindowIsMinimized(void* hwnd) {
    return hwnd && s_win.backend && s_win.backend->isMinimized && s_win.backend->isMinimized(hwnd);
}

bool OsGlWindowGetRect(void* hwnd, int* x, int* y, int* width, int* height) {
    const OsWinBackend* b = s_win.backend;
    return hwnd && b && b->getWindowRect && b->getWindowRect(hwnd, x, y, width, height);
}

// The 1024 by 768 written first remains when no back end can give a size.
void OsScreenGetSize(int* width, int* height) {
    *width = 1024;
    *height = 768;
    if (s_win.backend && s_win.backend->getScreenSize)
        s_win.backend->getScreenSize(width, height);
}

void OsGlWindowSetTitle(void* hwnd, const char* title) {
    if (hwnd && s_win.backend && s_win.backend->setTitle)
        s_win.backend->setTitle(hwnd, title ? title : "");
}

// A plain flag, so only the pumping thread may set it. It is delivered ahead of host messages
// already waiting.
void OsWinPostQuit() {
    s_win.quitPosted = true;
}
