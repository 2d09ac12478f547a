/*
 * Keeps the one table through which the main body calls other modules. It starts at compile time
 * as a copy of s_empty, so its members can be called without null checks before anything is wired.
 * Callers get a reference to the live table, so a later MainSetModuleProcs shows through it.
 */
#include "Kx/Main/MainModules.h"

#include "Base/Rtl/ProcTable.h"

namespace {

// True, because the create handler stops at step 10 on false.
bool StartsEmpty(LogQueue**, const CMainSession*) {
    return true;
}
void Nothing() {}
void NothingWith(u32) {}
void NothingWithTwo(u32, u32) {}
void NothingWithPath(const char16_t*) {}

constexpr MainModuleProcs s_empty = {
    .uiStart = StartsEmpty,
    .uiStop = Nothing,
    .uiCreateRoot = Nothing,
    .uiSetFrameRateLimit = NothingWith,
    .modelSetRetain = NothingWith,
    .modelSuppressImpostors = NothingWith,
    .modelForceFullTexDetail = NothingWith,
    .modelShutdown = Nothing,
    .sndSetFocus = NothingWith,
    .sndSetValue = NothingWithTwo,
    .sndSetDevice = NothingWith,
    .sndLoadMixerProfile = NothingWithPath,
    .sndLoadReverbProfile = NothingWithPath,
    .sndStartup = NothingWith,
    .sndShutdown = Nothing,
    .agentClearAll = NothingWith,
    .cpsStartup = Nothing,
    .cpsShutdown = Nothing,
    .missionStartup = Nothing,
    .missionShutdown = Nothing,
};
constinit MainModuleProcs s_procs = s_empty;

}  // namespace

void MainSetModuleProcs(const MainModuleProcs* procs) {
    ProcTableSet(&s_procs, procs, s_empty);
}

const MainModuleProcs& MainModules() {
    return s_procs;
}
