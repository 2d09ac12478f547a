/*
 * Runs the outermost frame of the interface. Creation sets the cursors and hotkeys, makes the
 * title buttons and the Game child, and registers for the broadcasts that UiRootProc later hands
 * out. The render broadcast drives the work done once per frame, layout copies the graphics
 * device's mode and size into the preferences, and a resize picks the interface's scale. The state
 * lives in file statics that are reset on destruction, so one root at a time is allowed. The
 * graphics device may be absent, which is why many steps ask for it first.
 */
#include "Kx/Ui/UiRoot.h"

#include <cmath>
#include <cstring>
#include <strings.h>

#include "Base/Os/Linux/Exe/ExeStress.h"
#include "Base/Os/Linux/OsWin.h"
#include "Base/Rtl/Assert.h"
#include "Base/Rtl/File.h"
#include "Base/Rtl/Log.h"
#include "Base/Services/Url.h"
#include "Engine/Event/Evt.h"
#include "Engine/Gr/GrDevice.h"
#include "Engine/Sound/SndMain.h"
#include "Engine/Text/Text.h"
#include "Kx/Download/DnApi.h"
#include "Kx/Net/Cli/GcCli.h"
#include "Kx/Param/Param.h"
#include "Kx/Pref/Pref.h"
#include "Kx/Ui/Ui.h"
#include "Kx/Ui/UiLanguage.h"
#include "Kx/Ui/UiModules.h"

namespace {

// The position in the array is the cursor's number, given to the module along with the path, so
// the order matters.
constexpr u32 CURSOR_FILES[] = {8957, 134682, 134688, 134690, 134692, 134694};
constexpr u32 SEND_FLUSH_MS = 16;

// Hotkeys and the event flags they answer to.
constexpr u32 KEY_PERF = 41, KEY_HIDE_UI = 72, KEY_SCREENSHOT = 174, KEY_ALT_LANGUAGE = 187;
constexpr u32 PERF_FLAGS = 4, HIDE_UI_FLAGS = 6;
constexpr u32 DEBUG_MODE_PERF = 1;

FrameId s_root = 0;
u32 s_count = 0;
bool s_perfShown = false;
bool s_uiHidden = false;

void PathOf(u32 fileId, char16_t* path) {
    FilePathFromId(fileId, path);
}

// Only a windowed position is stored, so a spell in full screen leaves the remembered window
// position alone.
void OnWindowMove(const EvtHeader*, const void*) {
    if (!GrDeviceExists() || GrDeviceGetMode(nullptr) != GR_MODE_WINDOWED)
        return;
    PrefSetValue(PREF_VALUE_WINDOW_POS_X, GrDeviceGetModeMetric(nullptr, GR_MODE_WINDOWED, GR_METRIC_WINDOW_X));
    PrefSetValue(PREF_VALUE_WINDOW_POS_Y, GrDeviceGetModeMetric(nullptr, GR_MODE_WINDOWED, GR_METRIC_WINDOW_Y));
}

void OnCreate(FrameId frame) {
    ASSERTMSG(!s_count++, "!s_count++");
    s_root = frame;
    // There may be no event context; OnDestroy makes the same test before it unregisters the
    // handler.
    if (EvtContextGet())
        EvtRegisterHandler(EVENT_WINDOW_MOVE, OnWindowMove, 0);
    char16_t path[FILE_ID_MAX_PATH];
    for (u32 c = 0; c < 6; ++c) {
        PathOf(CURSOR_FILES[c], path);
        // The hot spot depends on the cursor: 0 points with its corner (0, 0), 1 with (8, 0), and
        // 2 to 5 with (16, 16).
        const u32 hot = c >= 2 ? 16 : c == 1 ? 8 : 0;
        UiModules().frameSetSystemCursorFile(c, path, hot, c >= 2 ? 16 : 0);
    }
    FrameAddHotkey(frame, KEY_SCREENSHOT, 5);
    FrameAddHotkey(frame, KEY_ALT_LANGUAGE, 5);
    FrameAddHotkey(frame, KEY_HIDE_UI, 41);
    FrameAddHotkey(frame, KEY_PERF, 33);
    FrameRegisterBroadcast(frame, FRAME_MSG_RENDER);
    FrameCreate(frame, 0x20000, UI_ROOT_CHILD_EXIT, UiModules().titleButtonProc, 0, u"BtnExit");
    FrameCreate(frame, 0x1020000, UI_ROOT_CHILD_RESTORE, UiModules().titleButtonProc, 0, u"BtnRestore");
    FrameCreate(frame, 0x820000, UI_ROOT_CHILD_MIN, UiModules().titleButtonProc, 0, u"BtnMin");
    const FrameId game = FrameCreate(frame, 0, UI_ROOT_CHILD_GAME, UiGameProc, 0, u"Game");
    FrameSetZOrder(game, -1);
    FrameSetForm(frame, u"UiRoot");
    FrameRegisterBroadcast(frame, UI_MSG_OPEN_URL);
    FrameRegisterBroadcast(frame, FRAME_MSG_UI_RESIZED);
}

void OnDestroy() {
    ASSERTMSG(!--s_count, "!--s_count");
    if (EvtContextGet())
        EvtUnregisterHandler(EVENT_WINDOW_MOVE, OnWindowMove);
    s_root = 0;
    s_perfShown = s_uiHidden = false;
}

// The modifiers must equal the expected flags exactly; an extra modifier held down makes the key
// do nothing.
void OnHotkey(const FrameKeyMsg& key) {
    switch (key.key) {
        case KEY_PERF:
            if (key.modifiers != PERF_FLAGS)
                return;
            s_perfShown = !s_perfShown;
            // The shown state is flipped even without a device, and the debug mode is sent only
            // when there is one.
            if (GrDeviceExists())
                GrDeviceSetDebugMode(nullptr, s_perfShown ? DEBUG_MODE_PERF : 0);
            break;
        case KEY_HIDE_UI:
            if (key.modifiers != HIDE_UI_FLAGS)
                return;
            s_uiHidden = !s_uiHidden;
            FrameShowHideableFrames(!s_uiHidden);
            UiModules().avManagerSuspend(s_uiHidden ? 1 : 0);
            break;
        case KEY_ALT_LANGUAGE: UiLanguageBeginAlternate(); break;
        default: break;
    }
}

// Per frame: the download, the text cache, the game connection's sends, the sound, and the
// hardware self-test when the options ask for it.
void Housekeeping(float elapsed) {
    DnUpdate();
    // The frame time is in seconds and the text cache takes whole milliseconds, rounded to the
    // nearest: 0.0167 becomes 17.
    TextUpdate((u32)std::lround(elapsed * 1000.0f));
    GcFlushSends(SEND_FLUSH_MS);
    SndUpdate();
    // The preference doubles as switch and budget: 0 skips the self-test altogether.
    if (const u32 budget = ParamGetValue(PARAM_VALUE_STRESS)) {
        if (!ExeStressTest(budget)) {
            // On a failed test the device is put into windowed mode before the failure is
            // reported, so the report does not come up under a full screen picture.
            if (GrDeviceExists()) {
                GrDeviceSetMode(nullptr, GR_MODE_WINDOWED);
                GrDeviceValidate(nullptr);
            }
            ExeHardwareFailure();
        }
    }
}

void OnLayout(FrameId frame) {
    if (!GrDeviceExists())
        return;
    const u32 mode = GrDeviceGetMode(nullptr);
    const u32 borderless = GrDeviceGetModeMetric(nullptr, mode, GR_METRIC_BORDERLESS);
    // The interface's own title buttons are needed only where the window has no title bar, in full
    // screen or borderless mode.
    const bool show = mode == GR_MODE_FULLSCREEN || borderless;
    for (u32 child : {UI_ROOT_CHILD_EXIT, UI_ROOT_CHILD_RESTORE, UI_ROOT_CHILD_MIN})
        if (const FrameId id = FrameGetChild(frame, child))
            FrameShow(id, show);
    const bool windowed = mode == GR_MODE_WINDOWED;
    PrefSetFlag(PREF_FLAG_WINDOWED, windowed);
    PrefSetValue(PREF_VALUE_SCREEN_BORDERLESS, borderless);
    const u32 width = GrDeviceGetModeMetric(nullptr, mode, GR_METRIC_WIDTH);
    const u32 height = GrDeviceGetModeMetric(nullptr, mode, GR_METRIC_HEIGHT);
    // Windowed and other sizes have separate preferences, so a change of mode does not overwrite
    // the size remembered for the other one.
    PrefSetValue(windowed ? PREF_VALUE_WINDOW_SIZE_X : PREF_VALUE_SCREEN_SIZE_X, width);
    PrefSetValue(windowed ? PREF_VALUE_WINDOW_SIZE_Y : PREF_VALUE_SCREEN_SIZE_Y, height);
}

void OnUiResized() {
    const FrameVec2 size = FrameGetRootSize();
    (void)size;
    u32 width = 0, height = 0;
    if (GrDeviceExists()) {
        const u32 mode = GrDeviceGetMode(nullptr);
        width = GrDeviceGetModeMetric(nullptr, mode, GR_METRIC_WIDTH);
        height = GrDeviceGetModeMetric(nullptr, mode, GR_METRIC_HEIGHT);
    }
    // Small screens get scale -1 whatever the preference says: 800 x 600 does, 801 x 601 follows
    // the preference. Without a device both sizes stay 0, which also gives -1.
    const i32 scale = width < 801 || height < 601 ? -1 : (i32)PrefGetEnum(PREF_ENUM_UI_SCALE);
    // The size is set only when it differs, so a resize that changes nothing here causes no
    // further work.
    if (scale != FrameGetInterfaceSize())
        FrameSetInterfaceSize(scale);
}

void OnTitleButton(u32 childId) {
    switch (childId) {
        case UI_ROOT_CHILD_EXIT: EvtQuit(); break;
        case UI_ROOT_CHILD_RESTORE:
            // In windowed mode this button can be seen only while the window is borderless, so
            // restoring means giving the border back. From any other mode it means going to
            // windowed.
            if (GrDeviceGetMode(nullptr) == GR_MODE_WINDOWED)
                GrDeviceSetMetric(nullptr, GR_MODE_WINDOWED, GR_METRIC_BORDERLESS, 0);
            else
                GrDeviceSetMode(nullptr, GR_MODE_WINDOWED);
            break;
        case UI_ROOT_CHILD_MIN:
            if (void* window = GrDeviceGetWindow(nullptr))
                OsWindowMinimize(window);
            break;
        default: break;
    }
}

bool IsWebAddress(const char* url) {
    return !strncasecmp(url, "http://", 7) || !strncasecmp(url, "https://", 8);
}

}  // namespace

FrameId UiRootGet() {
    return s_root;
}

// The address must not be empty. Anything but a web address is reported by a broadcast and goes no
// further; otherwise the opening is announced after UrlOpen has been called.
void UiRootLaunchUrl(const char* url) {
    ASSERTMSG(url && url[0], "url[0]");
    if (!IsWebAddress(url)) {
        LogMsg(2, "User interface: an address that is not a web page was declined");
        FrameBroadcast(UI_MSG_URL_DECLINED, (uintptr_t)url, 0);
        return;
    }
    // A full screen window would cover the page that opens, so it is minimised first.
    if (GrDeviceExists() && GrDeviceGetMode(nullptr) == GR_MODE_FULLSCREEN)
        if (void* window = GrDeviceGetWindow(nullptr))
            OsWindowMinimize(window);
    UrlOpen(url);
    FrameBroadcast(UI_MSG_URL_OPENED, (uintptr_t)url, 0);
}

i32 UiRootProc(const FrameMsgHeader& hdr, uintptr_t wparam, uintptr_t lparam) {
    switch (hdr.msgId) {
        case FRAME_MSG_CREATE: OnCreate(hdr.frameId); break;
        case FRAME_MSG_DESTROY: OnDestroy(); break;
        case FRAME_MSG_KEY_DOWN: OnHotkey(*reinterpret_cast<const FrameKeyMsg*>(wparam)); return 1;
        // The alternate language lasts while its key is held: OnHotkey begins it and the release
        // ends it here.
        case FRAME_MSG_KEY_UP:
            if (reinterpret_cast<const FrameKeyMsg*>(wparam)->key == KEY_ALT_LANGUAGE)
                UiLanguageEndAlternate();
            return 1;
        case FRAME_MSG_NOTIFY: {
            const auto* n = reinterpret_cast<const NotifyParams*>(wparam);
            // The range test relies on the exit button's id being the lowest of the title buttons
            // and the minimise button's the highest.
            if (n->notifyId == FRAME_NOTIFY_EX && n->childId >= UI_ROOT_CHILD_EXIT && n->childId <= UI_ROOT_CHILD_MIN) {
                OnTitleButton(n->childId);
                return 1;
            }
            break;
        }
        case FRAME_MSG_LAYOUT: OnLayout(hdr.frameId); break;
        case FRAME_MSG_RENDER: Housekeeping(*reinterpret_cast<const float*>(wparam)); return 0;
        case FRAME_MSG_UI_RESIZED: OnUiResized(); break;
        case UI_MSG_OPEN_URL: {
            const char* url = reinterpret_cast<const char*>(wparam);
            // An empty address is turned away here, because UiRootLaunchUrl asserts that it has
            // one.
            if (!url || !url[0])
                return 0;
            UiRootLaunchUrl(url);
            return 1;
        }
        default: break;
    }
    return FrameDefProc(hdr, wparam, lparam);
}
