// The game's main body: the start hook that decides whether the game runs and hands it to the
// event loop, the shutdown hook, the start-up record and the create handler that starts every
// subsystem on the event thread, and the quit handler that takes them down in order.
#pragma once

#include "Base/Rtl/Types.h"
#include "Engine/Event/Evt.h"

constexpr u32 MAIN_SOUND_MIXER_FILE = 175192;
constexpr u32 MAIN_SOUND_REVERB_FILE = 175191;
constexpr u32 MAIN_FOCUS_LOST_FPS = 60;
constexpr u32 MAIN_EMAIL_CHARS = 256;
constexpr u32 MAIN_PASSWORD_CHARS = 256;
constexpr u32 MAIN_CHARACTER_CHARS = 20;

// The start-up record: the login data and the settings the user interface needs before
// anything else runs. The event context copies it, and a recording writes it: it holds no
// secret. The password stays with its owner (MainCredential.h); the record says whether one
// is held.
struct CMainSession {
    u32 flags;
    u32 soundEax;
    u32 soundOptimizeStereo;
    char16_t email[MAIN_EMAIL_CHARS];
    u32 safeDisplayMode;
    u32 postProcess;
    u32 soundGlobalFocus;
    u32 soundHardware3d;
    u32 passwordHeld;  // 1 when MainCredential holds a password from the options
    char16_t securityCharacterName[MAIN_CHARACTER_CHARS];
    u32 reflections;
    u32 shadowQuality;
    u32 terrainQuality;
    u32 textureLod;
    u32 noLod;
    u32 volMaster;
    u32 volMusic;
    u32 volBackground;
    u32 volEffect;
    u32 volDialog;
    u32 volUi;
    u32 soundQuality;
};

// Answers of the install-choice window.
enum : u32 {
    MAIN_INST_RUN_INSTALLED = 0,
    MAIN_INST_REINSTALL = 1,
    MAIN_INST_UNINSTALL = 2,
    MAIN_INST_CLOSED = 3,
};

// ---- Main body (MainBody.cpp) ----
void MainStart();
void MainShutdown();
// The process's exit code: 1 when the start hook stopped because another instance runs or the
// archive could not be opened, else 0.
int MainGetExitCode();
// 1 to go on, 0 to stop.
u32 MainInstDecide();
u32 MainInstIsInstalledCopy();

// ---- Start-up record and create handler (MainSession.cpp) ----
void MainCliFill(CMainSession* record);
// Fills the start-up record and creates the event context over it, with create as its start
// handler (the program's is MainCreateHandler) and, when recordFile is given, a recording of
// every event.
EvtContext* MainContextCreate(EvtHandler create, const char16_t* recordFile);
void MainCreateHandler(const EvtHeader* header, const void* payload);
void MainQuitHandler(const EvtHeader* header, const void* payload);
void MainActivateHandler(const EvtHeader* header, const void* payload);
void MainFocusGained(const EvtHeader* header, const void* payload);
void MainFocusLost(const EvtHeader* header, const void* payload);
void MainUpdateHandler(const EvtHeader* header, const void* payload);
void MainSetFocus(bool focused);
bool MainHasFocus();
// The session record the create handler was given (after it ran).
const CMainSession* MainGetSession();

// ---- The process around the program (MainHost.cpp) ----
// The whole program: the quit signals, the log on stderr, the wiring of every layer (the window
// system first), then the platform's run of the start and shutdown hooks; the exit code.
int MainRun(int argc, char** argv, char** envp);
// The stderr log line of every step.
void MainHostLogToStderr(bool on);
// SIGINT and SIGTERM request the quit: a thread waits for them (the signals are blocked in
// every other thread, so this must run before any thread starts).
void MainSignalsStart();
void MainSignalsStop();

// Tests: put the main body's statics back to their start.
void MainResetForTest();
