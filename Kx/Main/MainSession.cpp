// The start-up record, the create handler that starts the game on the event thread, the focus
// handlers and the quit handler's order.
#include <cstring>

#include "Base/Os/Linux/Install/InInstall.h"
#include "Base/Os/Linux/OsInput.h"
#include "Base/Rtl/Assert.h"
#include "Base/Rtl/ByteHash.h"
#include "Base/Rtl/File.h"
#include "Base/Rtl/Log.h"
#include "Base/Rtl/Str.h"
#include "Base/Rtl/Time.h"
#include "Base/Services/Random.h"
#include "Base/Services/Url.h"
#include "Engine/Gr/GrDevice.h"
#include "Engine/Text/Text.h"
#include "Kx/Const/ConstText.h"
#include "Kx/Download/DnStart.h"
#include "Kx/Main/MainModules.h"
#include "Kx/Main/MainWire.h"
#include "Kx/Main/Main.h"
#include "Kx/Main/MainCredential.h"
#include "Kx/Main/MainInternal.h"
#include "Kx/Net/Cli/GcCli.h"
#include "Kx/Param/Param.h"
#include "Kx/Pref/Pref.h"
#include "Net/FileCli/FileCli.h"

namespace {

// Highest territory the create handler accepts; the lowest is 0.
constexpr u32 TERRITORY_MAX = 6;
constexpr u32 DISPLAY_MODE_FULL_SCREEN = 0;

// Sound outputs and the keys of the sound values the options set.
enum : u32 {
    // Selected after one of the sound values below has been set to 1, which says which output is
    // meant.
    SND_DEVICE_VALUES = 1,
    SND_DEVICE_DIRECT = 2,
    SND_DEVICE_MUTE = 3,
    SND_DEVICE_NONE = 4,
};
constexpr u32 SND_VALUE_ASIO = 0x30027BEA;
constexpr u32 SND_VALUE_WINMM = 0x30311CD0;
constexpr u32 SND_VALUE_FAST_BUFFER = 0x636FFF0F;

// Starts at 0, so a focus loss reported before any gain changes nothing in MainSetFocus.
u32 s_hasFocus = 0;
CMainSession s_session;  // the create handler's copy, for the user interface's start

void CopyCut(char16_t* dest, const char16_t* source, u32 chars) {
    StrCopy(dest, source, chars);
}

// Seeds the random generator from the file time: the byte hashes of two words mixed from it.
void SeedRandom() {
    const u64 fileTime = TimeGetFileTime();
    const u32 lo = (u32)fileTime, hi = (u32)(fileTime >> 32);
    // The first part is the low 32 bits of the time shifted right by 10. With hi = 1 and lo =
    // 0x400 it is 0x400001, ~lo is 0xFFFFFBFF, and x becomes 0xFFBFFBFE.
    const u32 x = ((hi << 22) | (lo >> 10)) ^ ~lo;
    const u32 y = ~hi ^ lo;
    u8 bytes[4];
    auto hash = [&bytes](u32 v) {
        for (u32 i = 0; i < 4; ++i)
            bytes[i] = (u8)(v >> (8 * i));
        return ByteHash(bytes, sizeof(bytes));
    };
    const u32 w = hash(x);
    RandomSeed(w, hash(y));
}

void Step(u32 step, const char* what) {
    LogMsg(1, "Create step %u: %s", step, what);
}

void Quit(const char* what) {
    LogMsg(1, "Quit: %s", what);
}

}  // namespace

// With -lodfull every model keeps its full detail and none is drawn as an impostor.
void MainSetModelDetail() {
    if (ParamGetFlag(PARAM_FLAG_LODFULL)) {
        MainModules().modelForceFullTexDetail(1);
        MainModules().modelSuppressImpostors(1);
    }
}

// The sound output from the options: the first match wins.
void MainChooseSoundDevice() {
    // The order of the tests is the priority: with both the no-sound and the mute flag given, the
    // device is SND_DEVICE_NONE and the mute flag is not looked at.
    if (ParamGetFlag(PARAM_FLAG_NOSOUND)) {
        MainModules().sndSetDevice(SND_DEVICE_NONE);
    } else if (ParamGetFlag(PARAM_FLAG_MUTE)) {
        MainModules().sndSetDevice(SND_DEVICE_MUTE);
    } else if (ParamGetFlag(PARAM_FLAG_DSOUND)) {
        MainModules().sndSetDevice(SND_DEVICE_DIRECT);
    } else if (ParamGetFlag(PARAM_FLAG_SNDASIO)) {
        MainModules().sndSetValue(SND_VALUE_ASIO, 1);
        MainModules().sndSetDevice(SND_DEVICE_VALUES);
    } else if (ParamGetFlag(PARAM_FLAG_SNDWINMM)) {
        MainModules().sndSetValue(SND_VALUE_WINMM, 1);
        MainModules().sndSetDevice(SND_DEVICE_VALUES);
    } else if (ParamGetFlag(PARAM_FLAG_SNDFASTBUF)) {
        // Sets a value but selects no device, so the output stays as it was. Being last in the
        // chain, this flag has no effect beside any of the others.
        MainModules().sndSetValue(SND_VALUE_FAST_BUFFER, 1);
    }
}

void MainCliFill(CMainSession* record) {
    // Clears padding as well as fields, because the record travels as raw bytes and must not carry
    // leftovers from the stack.
    std::memset(record, 0, sizeof(*record));
    record->flags = 0;
    record->soundEax = PrefGetFlag(PREF_FLAG_SOUND_EAX);
    record->soundOptimizeStereo = PrefGetFlag(PREF_FLAG_SOUND_OPTIMIZE_STEREO);
    const char16_t* email = ParamGetString(PARAM_STRING_EMAIL);
    ASSERTMSG(email, "email");
    // The command line wins over the stored preference. An option that was not given has to arrive
    // as an empty string, since null trips the assert above; the character name below follows the
    // same rule.
    CopyCut(record->email, *email ? email : PrefGetString(PREF_STRING_EMAIL), MAIN_EMAIL_CHARS);
    // Set to 1 only if all three keys are down at the moment the record is filled.
    record->safeDisplayMode =
        OsInputIsKeyDown(KEY_ALT) && OsInputIsKeyDown(KEY_CTRL) && OsInputIsKeyDown(KEY_SHIFT) ? 1 : 0;
    record->postProcess = PrefGetFlag(PREF_FLAG_POST_PROCESS);
    record->soundGlobalFocus = PrefGetFlag(PREF_FLAG_SOUND_GLOBAL_FOCUS);
    record->soundHardware3d = PrefGetFlag(PREF_FLAG_SOUND_HARDWARE_3D);
    // Reads the credential, so the password must have been taken from the options before the
    // record is filled; otherwise this is 0 even when one was given.
    record->passwordHeld = MainCredentialHeld() ? 1 : 0;
    const char16_t* character = ParamGetString(PARAM_STRING_CHARACTER);
    ASSERTMSG(character, "securityCharacterName");
    CopyCut(record->securityCharacterName,
            *character ? character : PrefGetString(PREF_STRING_SECURITY_CHARACTER_NAME),
            MAIN_CHARACTER_CHARS);
    record->reflections = PrefGetEnum(PREF_ENUM_REFLECTIONS);
    record->shadowQuality = PrefGetEnum(PREF_ENUM_SHADOW_QUALITY);
    record->terrainQuality = PrefGetEnum(PREF_ENUM_TERRAIN_QUALITY);
    record->textureLod = PrefGetValue(PREF_VALUE_TEXTURE_LOD);
    record->noLod = PrefGetFlag(PREF_FLAG_NO_LOD);
    record->volMaster = PrefGetValue(PREF_VALUE_VOL_MASTER);
    record->volMusic = PrefGetValue(PREF_VALUE_VOL_MUSIC);
    record->volBackground = PrefGetValue(PREF_VALUE_VOL_BACKGROUND);
    record->volEffect = PrefGetValue(PREF_VALUE_VOL_EFFECT);
    record->volDialog = PrefGetValue(PREF_VALUE_VOL_DIALOG);
    record->volUi = PrefGetValue(PREF_VALUE_VOL_UI);
    record->soundQuality = PrefGetValue(PREF_VALUE_SOUND_QUALITY);
}

EvtContext* MainContextCreate(EvtHandler create, const char16_t* recordFile) {
    CMainSession record;
    MainCliFill(&record);
    // The size given here is what the create handler compares with sizeof(CMainSession) when the
    // start event arrives.
    return EvtContextCreate(create, sizeof(record), &record, recordFile);
}

// Acts only on a change: a repeated report of the same state returns before the sound or the
// interface is called. This lets the activation handler and the focus handlers both report the
// same switch.
void MainSetFocus(bool focused) {
    const u32 want = focused ? 1 : 0;
    if (s_hasFocus == want)
        return;
    s_hasFocus = want;
    MainModules().sndSetFocus(want);
    MainModules().uiSetFrameRateLimit(focused ? 0 : MAIN_FOCUS_LOST_FPS);
}

bool MainHasFocus() {
    return s_hasFocus != 0;
}

void MainActivateHandler(const EvtHeader* header, const void* payload) {
    if (header->bytes < sizeof(u32) || !payload)
        return;
    // Activation counts only while a device exists in full screen mode. In a window, focus changes
    // come through MainFocusGained and MainFocusLost, which do not look at the mode.
    if (!GrDeviceExists() || GrDeviceGetMode(nullptr) != DISPLAY_MODE_FULL_SCREEN)
        return;
    u32 activated;
    // Copied out rather than read through a cast, as a void pointer promises no alignment for a
    // u32.
    std::memcpy(&activated, payload, sizeof(activated));
    MainSetFocus(activated != 0);
}

void MainFocusGained(const EvtHeader*, const void*) {
    MainSetFocus(true);
}

void MainFocusLost(const EvtHeader*, const void*) {
    MainSetFocus(false);
}

void MainUpdateHandler(const EvtHeader*, const void*) {
    // Sets the limit again from the current focus, which MainSetFocus would not do while the focus
    // stays the same.
    MainModules().uiSetFrameRateLimit(s_hasFocus ? 0 : MAIN_FOCUS_LOST_FPS);
}

const CMainSession* MainGetSession() {
    return &s_session;
}

// Brings the game up in fifteen steps, each logged once it has finished, so the log shows how far
// a start got. Steps 7, 9 and 10 can end it early, and then MainNoteCreateDone is not reached. The
// payload must hold an EvtStart followed directly by a whole CMainSession; neither a null payload
// nor its size is checked before the first copy.
void MainCreateHandler(const EvtHeader* header, const void* payload) {
    // The start event carries its head, then the copied record.
    (void)header;
    EvtStart head;
    std::memcpy(&head, payload, sizeof(head));
    ASSERT(head.bytes == sizeof(CMainSession));
    // Kept in static storage because step 10 hands its address to the user interface, and
    // MainGetSession gives out the same address later.
    std::memcpy(&s_session, (const u8*)payload + sizeof(EvtStart), sizeof(s_session));

    // Registered before any step that can ask to quit, so that an EVENT_QUIT finds its handler in
    // place.
    EvtRegisterHandler(EVENT_QUIT, MainQuitHandler, 0);
    EvtRegisterHandler(EVENT_APP_ACTIVATE, MainActivateHandler, 0);
    EvtRegisterHandler(EVENT_FOCUS_GAINED, MainFocusGained, 0);
    EvtRegisterHandler(EVENT_FOCUS_LOST, MainFocusLost, 0);
    EvtRegisterHandler(EVENT_UPDATE, MainUpdateHandler, 0);
    Step(1, "handlers registered");

    EvtSetMaxFps(MAIN_FOCUS_LOST_FPS);
    Step(2, "frame rate capped");

    SeedRandom();
    Step(3, "random generator seeded");

    MainWireContext();
    u32 secureCount = 0;
    const u32* secure = ConstTextGetSecureSet(&secureCount);
    TextSetSecurity(secureCount, secure);
    Step(4, "text fetcher and security set");

    MainModules().modelSetRetain(1);
    if (EvtIsPlayback())
        MainModules().modelSuppressImpostors(1);
    Step(5, "model retention on");

    const int territory = InGetTerritory();
    // Values from 0 to 6 are kept; -1 or 7, for example, is replaced by the stored preference.
    if (territory < 0 || territory > (int)TERRITORY_MAX)
        InSetTerritory(PrefGetValue(PREF_VALUE_TERRITORY));
    Step(6, "territory checked");

    const bool updated = DnRunUpdate(!MainInstIsInstalledCopy(), ParamGetFlag(PARAM_FLAG_IMAGE) != 0,
                                     ParamGetFlag(PARAM_FLAG_UPDATE) || ParamGetFlag(PARAM_FLAG_REPAIR),
                                     ParamGetFlag(PARAM_FLAG_FQDN) ? (u32)DNS_FLAG_FQDN : 0u);
    // False does not always mean failure: the run may have been handed over to another copy, or an
    // image may be complete. All three cases quit; the result only selects the log line.
    if (!updated) {
        switch (DnGetUpdateResult()) {
            case DN_UPDATE_HANDED_OVER:
                LogMsg(1, "Create step 7: handed over to the %s copy; this one ends",
                       MainInstIsInstalledCopy() ? "newer" : "installed");
                break;
            case DN_UPDATE_IMAGE_DONE: LogMsg(1, "Create step 7: the image is complete; the program ends"); break;
            default: LogMsg(1, "Create step 7: the start-up update failed; the program ends"); break;
        }
        EvtQuit();
        return;
    }
    MainMarkUpdateDone();
    Step(7, "start-up update done");

    MainModules().cpsStartup();
    Step(8, "composite-model cache started");

    if (!GcStart(FcGetServerPort())) {
        LogMsg(1, "Create step 9: the server-connection client did not start; the program ends");
        EvtQuit();
        return;
    }
    MainModules().missionStartup();
    Step(9, "server-connection client started");

    if (!MainModules().uiStart(MainGetLogQueueAddress(), &s_session)) {
        LogMsg(1, "Create step 10: the user interface did not start");
        return;
    }
    Step(10, "user interface started");

    MainChooseSoundDevice();
    Step(11, "sound output chosen");

    // One buffer serves both profiles, so each path is used before the next overwrites it. Both
    // profiles and the output choice of step 11 come before sndStartup.
    char16_t path[FILE_ID_MAX_PATH];
    FilePathFromId(MAIN_SOUND_MIXER_FILE, path);
    MainModules().sndLoadMixerProfile(path);
    FilePathFromId(MAIN_SOUND_REVERB_FILE, path);
    MainModules().sndLoadReverbProfile(path);
    MainModules().sndStartup(0);
    Step(12, "sound started");

    MainModules().uiCreateRoot();
    Step(13, "root frame created");

    MainSetModelDetail();
    Step(14, "model detail set");

    DnCloseSplash();
    Step(15, "splash closed");
    MainNoteCreateDone();
}

// Saves the preferences first, before any module is stopped, then takes the modules down one by
// one. Each line after the first is logged when its call has returned, so the last one in the log
// names the last shutdown that finished. A create handler that quit at step 7 had not yet started
// the composite models, the server client or the interface, so the shutdowns here have to cope
// with modules that never started.
void MainQuitHandler(const EvtHeader*, const void*) {
    Quit("quit requested");
    PrefFlush();
    Quit("PrefFlush");
    MainModules().uiStop();
    Quit("UiStop");
    MainModules().agentClearAll(1);
    Quit("AgentClearAll");
    MainModules().missionShutdown();
    Quit("MissionShutdown");
    GcShutdown();
    Quit("GcShutdown");
    MainModules().cpsShutdown();
    Quit("CpsShutdown");
    MainModules().modelShutdown();
    Quit("ModelShutdown");
    MainModules().sndShutdown();
    Quit("SndShutdown");
}

void MainSessionResetForTest() {
    s_hasFocus = 0;
    std::memset(&s_session, 0, sizeof(s_session));
}
