// What the main body calls in modules built apart from it (the user interface shell, models,
// sound, agents and composite models), one procedure each. The program fills the table at start
// (Kx/Main/MainWire.cpp); a member left null succeeds and does nothing. Tests record the calls
// through the same table to read the start and quit orders back.
#pragma once

#include "Base/Rtl/Types.h"

struct CMainSession;
struct LogQueue;

struct MainModuleProcs {
    // User interface shell and pregame screens: false when the shell did not start.
    bool (*uiStart)(LogQueue** logQueue, const CMainSession* record);
    void (*uiStop)();
    void (*uiCreateRoot)();
    void (*uiSetFrameRateLimit)(u32 fps);
    // Models.
    void (*modelSetRetain)(u32 flag);
    void (*modelSuppressImpostors)(u32 add);
    void (*modelForceFullTexDetail)(u32 add);
    void (*modelShutdown)();
    // Sound.
    void (*sndSetFocus)(u32 hasFocus);
    void (*sndSetValue)(u32 key, u32 value);
    void (*sndSetDevice)(u32 device);
    void (*sndLoadMixerProfile)(const char16_t* archivePath);
    void (*sndLoadReverbProfile)(const char16_t* archivePath);
    void (*sndStartup)(u32 seed);
    void (*sndShutdown)();
    // Agents and composite models.
    void (*agentClearAll)(u32 flush);
    void (*cpsStartup)();
    void (*cpsShutdown)();
    // The mission client, started with the server client and stopped before it.
    void (*missionStartup)();
    void (*missionShutdown)();
};

// Null members do nothing (the shell's start succeeds); a null table restores every one.
void MainSetModuleProcs(const MainModuleProcs* procs);
const MainModuleProcs& MainModules();
