/*
 * Opens the graphics device and its window, starts the frame system on them and takes it all down
 * again. The start tries display modes until one validates and only then stores the device in
 * s_device, so a failed start leaves that null. The stop relies on this to know whether there is
 * anything to undo.
 */
#include "Kx/Main/MainUiDevice.h"

#include "Base/Rtl/Log.h"
#include "Engine/Event/Evt.h"
#include "Engine/Frame/FrPass.h"
#include "Engine/Gr/GrDevice.h"
#include "Engine/Sound/SndMain.h"
#include "Kx/Alert/AlertDlg.h"
#include "Kx/Param/Param.h"
#include "Kx/Pref/Pref.h"

namespace {

constexpr char16_t TITLE[] = u"Thornvale";
constexpr char NO_3D_OUTPUT[] =
    "Unable to initialize 3D output. Please verify that you have installed DirectX 8 and an updated video "
    "driver.\n\nClick the URL below to open a web page with more information.";
constexpr u32 NO_3D_OUTPUT_URL = 1;
constexpr u32 DEFAULT_WIDTH = 800, DEFAULT_HEIGHT = 600;

HGrDevice s_device = nullptr;
// Not cleared by MainUiStop, so the first frame is reported once per process, even if the
// interface starts again.
bool s_presented = false;

// The frame system draws and ends each frame; this only reports the first one.
void RenderFrame(const EvtHeader*, const void*) {
    if (!s_presented) {
        s_presented = true;
        LogMsg(1, "User interface: first frame presented (status %u)", GrDeviceGetStatus(nullptr));
    }
}

// The mode is set before it is validated, so a failed try leaves it set until the next try
// replaces it.
bool TryMode(HGrDevice device, u32 mode) {
    GrDeviceSetMode(device, mode);
    return GrDeviceValidate(device);
}

}  // namespace

bool MainUiStart(LogQueue**, const CMainSession*) {
    HGrDevice device = GrDeviceCreate(0, 0, nullptr);
    bool ok = false;
    if (device) {
        GrDeviceSetTitle(device, TITLE);
        u32 width = PrefGetValue(PREF_VALUE_SCREEN_SIZE_X), height = PrefGetValue(PREF_VALUE_SCREEN_SIZE_Y);
        // One missing size replaces both: a stored 1024 by 0 becomes 800 by 600, not 1024 by 600.
        if (!width || !height) {
            width = DEFAULT_WIDTH;
            height = DEFAULT_HEIGHT;
        }
        GrDeviceSetMetric(device, GR_MODE_FULLSCREEN, GR_METRIC_WIDTH, width);
        GrDeviceSetMetric(device, GR_MODE_FULLSCREEN, GR_METRIC_HEIGHT, height);
        GrDeviceSetMetric(device, GR_MODE_FULLSCREEN, GR_METRIC_COLOR_BITS, 24);
        GrDeviceSetMetric(device, GR_MODE_WINDOWED, GR_METRIC_WIDTH, width);
        GrDeviceSetMetric(device, GR_MODE_WINDOWED, GR_METRIC_HEIGHT, height);
        const bool windowed = PrefGetFlag(PREF_FLAG_WINDOWED) || ParamGetFlag(PARAM_FLAG_WINDOWED);
        // The MCE flag forces a full screen try even when a window was asked for. If this is
        // skipped or fails, ok is still false and the window is tried next.
        if (ParamGetFlag(PARAM_FLAG_MCE) || !windowed)
            ok = TryMode(device, GR_MODE_FULLSCREEN);
        if (!ok) {
            GrDeviceSetMetric(device, GR_MODE_WINDOWED, GR_METRIC_BORDERLESS, 0);
            ok = TryMode(device, GR_MODE_WINDOWED);
        }
    }
    if (!ok) {
        LogMsg(1, "User interface: no graphics device");
        // Null here means that creation itself failed, so there is nothing to destroy.
        if (device)
            GrDeviceDestroy(device);
        AlertShow(NO_3D_OUTPUT, NO_3D_OUTPUT_URL);
        EvtQuitContext();
        return false;
    }
    LogMsg(1, "User interface: graphics device on interface %u, %ux%u", GrDeviceGetInterface(device),
           GrDeviceGetModeMetric(device, GrDeviceGetMode(device), GR_METRIC_WIDTH),
           GrDeviceGetModeMetric(device, GrDeviceGetMode(device), GR_METRIC_HEIGHT));
    s_device = device;
    GrDeviceSetDefault(device);
    FrameInitialize(device);
    EvtRegisterHandler(EVENT_RENDER, RenderFrame, 0);
    // The sound devices bind to the window.
    SndSetWindow(GrDeviceGetWindow(device));
    return true;
}

void MainUiStop() {
    // Covers a stop after a failed start and a second stop in a row.
    if (!s_device)
        return;
    // The sound system lets go of the window first, because the window was obtained from the
    // device destroyed below.
    SndSetWindow(nullptr);
    EvtUnregisterHandler(EVENT_RENDER, RenderFrame);
    FrameShutdown();
    GrDeviceDestroy(s_device);
    s_device = nullptr;
}
