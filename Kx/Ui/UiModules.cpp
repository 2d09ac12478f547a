/*
 * Holds the one table of procedures through which the interface reaches other modules. It starts
 * out as s_empty, whose entries do nothing or give a fixed answer, so callers can use them before
 * a module has supplied its own. UiSetModuleProcs hands a new table to ProcTableSet together with
 * s_empty, and UiModules returns the live table by reference.
 */
#include "Kx/Ui/UiModules.h"

#include "Base/Rtl/ProcTable.h"
#include "Kx/Pref/PrefModules.h"

namespace {

constexpr u32 NO_MAP = 877;

void Nothing() {}
void NothingWith(u32) {}
void NothingWithTwo(u32, u32) {}
void NothingWithFloat(float) {}
void NothingWithText(const char16_t*) {}
bool NoFont(u32, UiConstFont*) {
    return false;
}
bool NoStyle(u32, u32*) {
    return false;
}
void NoCursor(u32, const char16_t*, u32, u32) {}
i32 EmptyPregame(const FrameMsgHeader& hdr, uintptr_t wparam, uintptr_t lparam) {
    // 78 is the number of UI_PREGAME_MSG_QUERY_STATE in UiGame.h, which the state query sends to
    // the pregame child. The two must stay equal, or the query would fall through to the default
    // procedure.
    constexpr u32 PREGAME_QUERY_STATE = 78, PREGAME_NO_PAGE = 5;
    if (hdr.msgId == PREGAME_QUERY_STATE)
        return PREGAME_NO_PAGE;
    return FrameDefProc(hdr, wparam, lparam);
}
i32 NoTerritory() {
    return -1;
}
u32 NoMap() {
    return NO_MAP;
}
u32 Zero() {
    return 0;
}
u32 ZeroOf(u32) {
    return 0;
}
void NothingWithThree(u32, u32, u32) {}

constexpr UiModuleProcs s_empty = {
    .postProcInit = Nothing,
    .postProcShutdown = Nothing,
    .modelImpostorsInit = Nothing,
    .modelImpostorsShutdown = Nothing,
    .modelEffectsLoad = NothingWith,
    .mapSetPref = NothingWithTwo,
    .mapApplyTexturePrefs = Nothing,
    .avPrefsSet = NothingWithTwo,
    .avManagerSuspend = NothingWith,
    .cameraSetFov = NothingWithFloat,
    .cameraSetRotationSpeed = NothingWithFloat,
    .gmContextCreate = Nothing,
    .gmContextDestroy = Nothing,
    .gmContextReset = Nothing,
    .gmPrefGetMapping = PrefFixedMapping,
    .constFontGet = NoFont,
    .constTextStyleGet = NoStyle,
    .ctlTextMlSetBullet = NothingWithText,
    .frameSetSystemCursorFile = NoCursor,
    .titleButtonProc = FrameDefProc,
    .pregameProc = EmptyPregame,
    .missionSetAccountName = NothingWithText,
    .missionGetMapId = NoMap,
    .missionGetLanguage = Zero,
    .missionIsGameMaster = Zero,
    .missionSendValue = NothingWithTwo,
    .mapGetRegionValue = ZeroOf,
    .authEnsureLogin = Nothing,
    .installTerritory = NoTerritory,
    .loginTerritory = NoTerritory,
    .requestDistrictCounts = NothingWithThree,
};
// constinit has the table filled before any dynamic initialisation runs, so a call from another
// file's static constructor finds it complete.
constinit UiModuleProcs s_procs = s_empty;

}  // namespace

void UiSetModuleProcs(const UiModuleProcs* procs) {
    ProcTableSet(&s_procs, procs, s_empty);
}

const UiModuleProcs& UiModules() {
    return s_procs;
}
