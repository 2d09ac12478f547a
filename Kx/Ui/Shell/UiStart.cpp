// The interface's start and stop: the graphics device, the frame system, languages, scale,
// bindings, rendering, camera and sound settings, the fonts and text styles; and the frame-rate
// cap of the event loop.
#include <cstring>

#include "Base/Rtl/File.h"
#include "Base/Rtl/Log.h"
#include "Base/Rtl/Time.h"
#include "Engine/Event/Evt.h"
#include "Engine/Frame/FrPass.h"
#include "Engine/Frame/FrText.h"
#include "Engine/Frame/Frame.h"
#include "Engine/Map/MapPrefs.h"
#include "Engine/Sound/SndMain.h"
#include "Kx/AgentView/AvApi.h"
#include "Kx/Alert/AlertDlg.h"
#include "Kx/Const/ConstFont.h"
#include "Kx/Const/Programmer/ConstKey.h"
#include "Kx/Main/Main.h"
#include "Kx/Param/Param.h"
#include "Kx/Pref/Pref.h"
#include "Kx/Ui/Shell/Ui.h"
#include "Kx/Ui/Shell/UiAlertTexts.h"
#include "Kx/Ui/Shell/UiLanguage.h"
#include "Kx/Ui/Shell/UiModules.h"
#include "Kx/Ui/Shell/UiRoot.h"

namespace {

constexpr u32 NO_SHADER_CAPS = 0xC08000;
constexpr u32 MODEL_EFFECTS_FILE = 206255;
constexpr u32 FORM_FILE = 96337;
constexpr u32 BULLET_FILE = 192402;

// Gamepad buttons 0..16 as key codes, with no modifier and with modifiers 9 and 10.
constexpr u32 GAMEPAD_MODIFIERS[3] = {0, 9, 10};
// Row m belongs to GAMEPAD_MODIFIERS[m] and the column is the button number, so the two tables
// must keep the same order. Button 11, for example, gives 183 in all three rows.
constexpr u32 GAMEPAD_MAPS[3][GAMEPAD_BUTTON_COUNT] = {
    {0, 128, 302, 304, 205, 303, 0, 0, 134, 0, 0, 183, 301, 202, 306, 203, 305},
    {0, 167, 166, 165, 164, 136, 161, 0, 0, 160, 0, 183, 0, 196, 0, 197, 0},
    {0, 171, 170, 169, 168, 139, 140, 0, 0, 159, 0, 183, 0, 132, 130, 129, 131},
};

// Sound types of the volumes, in the order they are set.
enum : u32 { SND_TYPE_BACKGROUND = 0, SND_TYPE_EFFECT = 1, SND_TYPE_UI = 2, SND_TYPE_MUSIC = 3, SND_TYPE_DIALOG = 4 };

// The limits that UiSetFrameRateLimit keeps a cap within, and the refresh rate it assumes when
// there is no device or the device reports 0.
constexpr u32 MAX_FPS = 400, MIN_FPS = 15, DEFAULT_REFRESH = 60;

// Set once the frame system runs on the device. Until then UiStart holds the device in a local
// variable and its failure exits destroy that one.
HGrDevice s_device = nullptr;
// The interface's own copy of the start-up record. UiGetStartupRecord hands out its address, so
// the contents change with the next UiStart; before the first one it is all zero.
CMainSession s_record{};
bool s_started = false;
// The cap last given to the event loop; 0 before the first call, or when vertical sync sets the
// pace.
u32 s_fpsCap = 0;

u32 s_startMs = 0;
bool s_presented = false;

// The frame system draws and ends each frame; this reports the first one, and how long after
// the start it came on the system's clock (the context's clock stands still while the create
// handler runs).
void OnRender(const EvtHeader*, const void*) {
    // The handler stays registered until UiStop, so later frames leave here.
    if (s_presented)
        return;
    s_presented = true;
    LogMsg(1, "User interface: first frame presented (status %u), %u ms after the start", GrDeviceGetStatus(nullptr),
           TimeGetMsSystem() - s_startMs);
}

void Step(u32 step, const char* what) {
    LogMsg(1, "User interface: start step %u: %s", step, what);
}

void StopStep(u32 step, const char* what) {
    LogMsg(1, "User interface: stop step %u: %s", step, what);
}

// Runs on EVENT_USER_0, which UiStart ties to this handler. The alert comes first and the event
// context is asked to quit only afterwards.
void OnDriverError(const EvtHeader*, const void*) {
    AlertShow(UI_ALERT_DRIVER_ERROR, UI_ALERT_DRIVER_ERROR_URL);
    LogMsg(2, "Driver internal error encountered.");
    EvtQuitContext();
}

// The common exit for a start that fails before the frame system is up: it destroys the device if
// there is one, then the context, and asks the event loop to quit. It returns false so that
// UiStart can return its result directly.
bool Fail(HGrDevice device) {
    if (device)
        GrDeviceDestroy(device);
    UiContextDestroy();
    EvtQuitContext();
    return false;
}

// Turns a stored percentage into a factor, 75 into 0.75; nothing is clamped, so 120 gives 1.2.
float Percent(u32 value) {
    return (float)value / 100.0f;
}

void ApplySound(const CMainSession& r) {
    SndSetMasterVolume(Percent(r.volMaster));
    SndSetTypeVolume(SND_TYPE_MUSIC, Percent(r.volMusic));
    SndSetTypeVolume(SND_TYPE_BACKGROUND, Percent(r.volBackground));
    SndSetTypeVolume(SND_TYPE_EFFECT, Percent(r.volEffect));
    SndSetTypeVolume(SND_TYPE_DIALOG, Percent(r.volDialog));
    SndSetTypeVolume(SND_TYPE_UI, Percent(r.volUi));
    SndSetQuality((i32)r.soundQuality);
    SndSetForceStereo(r.soundOptimizeStereo);
    SndSetHardwareVoices(r.soundHardware3d);
    SndSetEax(r.soundEax);
    SndSetPlayInBackground(r.soundGlobalFocus);
}

// The constant tables' fonts. Our content has no glyph files yet and the tables name none, so
// every slot draws with the built-in glyphs at its height.
void RegisterFonts() {
    for (u32 i = 0; i < CONST_FONTS; ++i) {
        const ConstFont* font = ConstFontGet(i);
        FrameFontRegister(font->fontSet, font->sizeStep, font->style, font->flags, font->extents, 0, nullptr, nullptr);
    }
    LogMsg(1, "User interface: %u fonts registered", CONST_FONTS);
}

// The constant tables' text styles, each opaque in its colour.
void RegisterTextStyles() {
    for (u32 i = 0; i < CONST_TEXT_STYLES; ++i) {
        const ConstTxtStyle* style = ConstTxtStyleGet(i);
        // Each channel is cut to its byte before it is shifted, so that none spills into its
        // neighbour: red 0x12, green 0x34 and blue 0x56 give 0xFF123456.
        const u32 color = 0xFF000000u | (style->red & 0xFF) << 16 | (style->green & 0xFF) << 8 | (style->blue & 0xFF);
        // The table index is the style's id, so the order of the constant table decides which
        // number means which style.
        FrameTextStyleRegister(i, style->font, style->flags, color, nullptr);
    }
}

}  // namespace

// Brings the interface up in numbered, logged steps and returns true only after the last. The
// steps that can fail, device and adapter, come before the frame system and the event handlers, so
// Fail has only the device and the context to undo. The record is copied, and the caller need not
// keep it.
bool UiStart(LogQueue**, const CMainSession* record) {
    // Taken before any other work, so the time that OnRender logs covers the whole start.
    s_startMs = TimeGetMsSystem();
    s_presented = false;
    Step(1, "context");
    UiContextCreate();
    Step(2, "start-up record");
    std::memcpy(&s_record, record, sizeof s_record);

    Step(3, "graphics device");
    HGrDevice device = nullptr;
    if (!UiCreateDevice(&device, s_record.safeDisplayMode != 0)) {
        LogMsg(1, "User interface: no graphics device");
        AlertShow(UI_ALERT_NO_3D_OUTPUT, UI_ALERT_NO_3D_OUTPUT_URL);
        return Fail(nullptr);
    }
    LogMsg(1, "User interface: graphics device on interface %u, %ux%u", GrDeviceGetInterface(device),
           GrDeviceGetModeMetric(device, GrDeviceGetMode(device), GR_METRIC_WIDTH),
           GrDeviceGetModeMetric(device, GrDeviceGetMode(device), GR_METRIC_HEIGHT));

    if (const u32 budget = ParamGetValue(PARAM_VALUE_STRESS))
        LogMsg(1, "Hardware self-test: %u ms of every frame", budget);

    Step(4, "adapter check");
    if (!UiCheckAdapter(device)) {
        LogMsg(1, "User interface: the adapter was declined or did not validate again");
        return Fail(device);
    }

    Step(5, "frame system");
    EvtRegisterHandler(EVENT_USER_0, OnDriverError, 0);
    // Calls that pass a null device, such as the status query in OnRender, mean this default, so
    // it is set before the render handler is registered.
    GrDeviceSetDefault(device);
    // The capabilities are taken away before FrameInitialize receives the device, so the frame
    // system starts on the reduced set.
    if (ParamGetFlag(PARAM_FLAG_NOSHADERS))
        GrDeviceDisableCaps(device, NO_SHADER_CAPS);
    FrameInitialize(device);
    EvtRegisterHandler(EVENT_RENDER, OnRender, 0);
    s_device = device;

    Step(6, "languages");
    UiLanguageStart();

    Step(7, "interface size and sound window");
    FrameSetInterfaceSize((i32)PrefGetEnum(PREF_ENUM_UI_SCALE));
    SndSetWindow(GrDeviceGetWindow(device));

    Step(8, "hideable frames");
    // Hides the interface with the same pair of calls that a screenshot uses: the hideable frames
    // and the agent view manager go together.
    if (ParamGetFlag(PARAM_FLAG_NOUI)) {
        FrameShowHideableFrames(false);
        UiModules().avManagerSuspend(1);
    }

    Step(9, "key bindings");
    FrameSetKeyRemap(KEY_REMAP_COUNT, ConstKeyGetDefaults());

    Step(10, "gamepad maps");
    // Without the preference no button map is set at all.
    if (PrefGetFlag(PREF_FLAG_ENABLE_GAMEPAD))
        for (u32 m = 0; m < 3; ++m)
            FrameSetGamepadButtonMap(GAMEPAD_MODIFIERS[m], GAMEPAD_BUTTON_COUNT, GAMEPAD_MAPS[m]);

    Step(11, "rendering");
    if (s_record.postProcess)
        UiModules().postProcInit();
    MapSetPref(MAP_PREF_REFLECTIONS, s_record.reflections);
    MapSetPref(MAP_PREF_TEX_QUALITY, s_record.terrainQuality);
    MapSetPref(MAP_PREF_HIGH_DETAIL, s_record.noLod ? 1 : 0);
    // Comes after the preferences it applies; the screenshot code keeps to the same order.
    MapApplyTexturePrefs();

    Step(12, "camera and shadows");
    UiModules().cameraSetFov((float)PrefGetValue(PREF_VALUE_CAMERA_FOV));
    UiModules().cameraSetRotationSpeed(Percent(PrefGetValue(PREF_VALUE_CAMERA_ROTATION_SPEED)));
    AvPrefsSet(AV_PREF_SHADOWS, s_record.shadowQuality);

    Step(13, "sound");
    ApplySound(s_record);

    Step(14, "texture detail and models");
    // Both display modes get the value, so a switch between window and full screen keeps the
    // texture detail.
    GrDeviceSetMetric(device, GR_MODE_WINDOWED, GR_METRIC_TEXTURE_REDUCTION, s_record.textureLod);
    GrDeviceSetMetric(device, GR_MODE_FULLSCREEN, GR_METRIC_TEXTURE_REDUCTION, s_record.textureLod);
    UiModules().modelImpostorsInit();
    UiModules().modelEffectsLoad(MODEL_EFFECTS_FILE);

    Step(15, "fonts");
    RegisterFonts();

    Step(16, "text styles");
    RegisterTextStyles();

    Step(17, "marked-up text bullet");
    char16_t path[FILE_ID_MAX_PATH];
    FilePathFromId(BULLET_FILE, path);
    UiModules().ctlTextMlSetBullet(path);

    Step(18, "form file");
    FilePathFromId(FORM_FILE, path);
    FrameLoadFormFile(path);
    // Set as the last step, so UiStop does nothing after a start that failed.
    s_started = true;
    return true;
}

// Takes down what UiStart built, the users of the device before the device itself. A second call,
// or one without a completed start, returns at once.
void UiStop() {
    if (!s_started)
        return;
    StopStep(1, "marked-up text bullet");
    UiModules().ctlTextMlSetBullet(nullptr);
    StopStep(2, "driver error handler");
    // Both handlers go before the frame system and the device, so no event can reach them while
    // those are being torn down.
    EvtUnregisterHandler(EVENT_USER_0, OnDriverError);
    EvtUnregisterHandler(EVENT_RENDER, OnRender);
    StopStep(3, "sound window");
    // The window came from the graphics device, so the sound system has to let go of it before the
    // device is destroyed.
    SndSetWindow(nullptr);
    StopStep(4, "post-processing");
    // Called whether or not the record had post-processing switched on, while UiStart initialises
    // it only in that case.
    UiModules().postProcShutdown();
    StopStep(5, "model impostors");
    UiModules().modelImpostorsShutdown();
    StopStep(6, "frame system");
    FrameShutdown();
    // The registry is filled again at the next start.
    FrameFontReset();
    UiLanguageShutdown();
    StopStep(7, "context");
    UiContextDestroy();
    // The device goes last, after the frame system that was initialised with it.
    GrDeviceDestroy(s_device);
    s_device = nullptr;
    s_started = false;
}

bool UiIsStarted() {
    return s_started;
}

const CMainSession* UiGetStartupRecord() {
    return &s_record;
}

// Works out the cap in stages: the request (0 means 400), lowered by the command-line value or
// else by the preference, then brought into 15 to 400, then compared with vertical sync. A request
// of 0 with preference 3 on a 144 Hz desktop gives 144; with vertical sync on that becomes 0,
// otherwise 144 stays.
void UiSetFrameRateLimit(u32 requested) {
    if (!requested)
        requested = MAX_FPS;
    const bool device = GrDeviceExists();
    u32 refresh = device ? GrDeviceGetMetric(nullptr, GR_METRIC_DESKTOP_REFRESH) : 0;
    if (!refresh)
        refresh = DEFAULT_REFRESH;
    u32 cap = requested;
    // A command-line value replaces the preference altogether. Like the preference it can only
    // lower the request: 100 against a request of 60 leaves 60.
    if (const u32 fps = ParamGetValue(PARAM_VALUE_FPS)) {
        cap = requested < fps ? requested : fps;
    } else {
        switch (PrefGetEnum(PREF_ENUM_FPS_LIMIT)) {
            case 1: cap = requested < 30 ? requested : 30; break;
            case 2: cap = requested < 60 ? requested : 60; break;
            case 3: cap = requested < refresh ? requested : refresh; break;
            default: break;
        }
    }
    // The range is enforced after the lowering, so a command-line value of 10 ends up as 15.
    if (!cap || cap > MAX_FPS)
        cap = MAX_FPS;
    else if (cap < MIN_FPS)
        cap = MIN_FPS;
    // At or above the refresh rate vertical sync already holds the frames back, so the event loop
    // gets 0 instead of a second limit. A cap below the refresh rate is kept, as vertical sync
    // alone would let more frames through.
    if (device && cap >= refresh && GrDeviceGetMetric(nullptr, GR_METRIC_VSYNC))
        cap = 0;
    s_fpsCap = cap;
    EvtSetMaxFps(cap);
}

u32 UiGetFrameRateLimit() {
    return s_fpsCap;
}

// Needs the frame system, so it belongs after a successful UiStart.
void UiCreateRoot() {
    constexpr u32 GAMEPAD_POINTER_FILE = 134682;
    char16_t path[FILE_ID_MAX_PATH];
    FilePathFromId(GAMEPAD_POINTER_FILE, path);
    FrameSetGamepadIndicator(path, 32, 32, 8, 0);
    // The root covers the whole window at every size the window takes: its form "SCREEN" only
    // says how its children keep their edges, not how large the root is.
    const FrameId root = FrameCreate(0, FRAME_STYLE_FILL_PARENT, 0, UiRootProc, 0, u"Root");
    FrameSetForm(root, u"SCREEN");
    LogMsg(1, "User interface: root frame %u created", root);
}
