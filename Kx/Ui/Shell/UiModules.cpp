/*
 * Holds the table of function pointers through which the interface calls other modules, with a
 * harmless answer ready for each member. The live table s_procs begins as a copy of s_empty,
 * UiSetModuleProcs lays the program's functions over it, and callers reach it through UiModules.
 * Because no member starts out null, callers can call through the table without testing it first.
 */
#include "Kx/Ui/Shell/UiModules.h"

#include "Base/Rtl/ProcTable.h"
#include "Kx/Pref/PrefModules.h"

namespace {

// One function serves every member with the same parameters and result. A new signature needs its
// own, since calling through a pointer of another function type is undefined.
void Nothing() {}
void NothingWith(u32) {}
void NothingWithTwo(u32, u32) {}
void NothingWithFloat(float) {}
void NothingWithText(const char16_t*) {}
// Other messages still go to FrameDefProc, so the host behaves as an ordinary frame apart from the
// state query.
i32 EmptyPregame(const FrameMsgHeader& hdr, uintptr_t wparam, uintptr_t lparam) {
    constexpr u32 PREGAME_QUERY_STATE = 78, PREGAME_NO_PAGE = 5;
    if (hdr.msgId == PREGAME_QUERY_STATE)
        return PREGAME_NO_PAGE;
    return FrameDefProc(hdr, wparam, lparam);
}
i32 NoTerritory() {
    // Matches neither 5 nor 6, so the language rules treat such an installation as outside those
    // territories.
    return -1;
}
u32 Zero() {
    return 0;
}
u32 ZeroOf(u32) {
    return 0;
}
void NothingWithThree(u32, u32, u32) {}

// Creates a real child under the id asked for, so a lookup by that id finds a frame; the record is
// not read.
void StandInBox(FrameId parent, u32 childId, u32, const void*, u32) {
    FrameCreate(parent, 0, childId, FrameDefProc, 0, nullptr);
}
void StandInTextBox(FrameId parent, u32 childId, u32) {
    FrameCreate(parent, 0, childId, FrameDefProc, 0, nullptr);
}
void NoCharacter(const u32*, const char16_t*) {}
bool No() {
    return false;
}
bool NoKeyMatch(const u32*) {
    return false;
}
u32 DefaultNamedValue(const char*, u32 defaultValue) {
    // Hands back the caller's own fallback instead of zero, so a setting the server has not named
    // keeps its intended value.
    return defaultValue;
}
u32 ZeroOfTwo(u32, u32) {
    return 0;
}
void NoJoinByMap(u32, u32, i32, u32, i32) {}
void NoJoinByKey(u32, const UiJoinRequest*) {}
void NoTravel(u32, const UiJoinRequest*, u32) {}
// The map and guild outputs stay unwritten, so the caller must look at the result before using
// them.
bool NoSummary(u32, const void*, u32*, u32*) {
    return false;
}
// Reports failure through the return value alone; the result pointer in the message is not
// touched.
bool NoMapBuild(const UiMapLoadMsg*) {
    return false;
}
void NothingWithIds(u32, const u32*) {}
void NoNotice(u32, u32, const char16_t*) {}
void NoChatLine(const char16_t*, u32) {}
const char16_t* NoName(u32) {
    return nullptr;
}
const char16_t* NoDescription(u32, bool) {
    return nullptr;
}
bool NoCredential(char16_t* out, u32 chars) {
    // With chars 0 there is no room even for the terminator, so nothing is written.
    if (chars)
        out[0] = 0;
    return false;
}
// Leaves the address as it was; false is the one sign that there is none.
bool NoAddress(NetAddress*) {
    return false;
}
void NoTracking(bool) {}
void NoLine(u32, const char16_t*) {}
HGrTexture NoIcon(u32) {
    return nullptr;
}
HGrTexture NoVariantIcon(u32, u32) {
    return nullptr;
}
// Drops the request without a reply, so a string file asked for by UiLanguageFetchFile simply does
// not arrive through it.
void NoDownload(u32, const u32*, u32) {}
UiChModel* NoCharModel() {
    return nullptr;
}

// Claims completion from the first query, so a caller polling for the end of a download is not
// kept waiting. The reset comes first, leaving the fields not set below at their defaults.
void TrackingDone(DnTrackStatus* out) {
    *out = DnTrackStatus{};
    out->value = DN_TRACK_COMPLETE;
    out->percent = 100;
    out->phase = DN_PHASE_COMPLETE;
    out->filesLeft = -1;
}

// Give each new member an entry here: one left out becomes null, and the fallback for it would be
// null as well. The entries must follow the order of declaration in UiModuleProcs, as designated
// initializers require. Frame procedures use FrameDefProc, so a window can still be created from
// them.
constexpr UiModuleProcs s_empty = {
    .postProcInit = Nothing,
    .postProcShutdown = Nothing,
    .modelImpostorsInit = Nothing,
    .modelImpostorsShutdown = Nothing,
    .modelEffectsLoad = NothingWith,
    .avManagerSuspend = NothingWith,
    .cameraSetFov = NothingWithFloat,
    .cameraSetRotationSpeed = NothingWithFloat,
    .gmContextCreate = Nothing,
    .gmContextDestroy = Nothing,
    .gmContextReset = Nothing,
    .gmPrefGetMapping = PrefFixedMapping,
    .ctlTextMlSetBullet = NothingWithText,
    .titleButtonProc = FrameDefProc,
    .pregameProc = EmptyPregame,
    .missionSetAccountName = NothingWithText,
    .missionGetLanguage = Zero,
    .missionSendValue = NothingWithTwo,
    .missionGetNamedValue = DefaultNamedValue,
    .mapGetRegionValue = ZeroOf,
    .authEnsureLogin = Nothing,
    .installTerritory = NoTerritory,
    .requestDistrictCounts = NothingWithThree,
    .credentialTake = NoCredential,
    .loadProc = FrameDefProc,
    .accountCreateProc = FrameDefProc,
    .accountEditProc = FrameDefProc,
    .charCreateProc = FrameDefProc,
    .storeProc = FrameDefProc,
    .gameViewProc = FrameDefProc,
    .skillOfferProc = FrameDefProc,
    .reconnectProc = FrameDefProc,
    .gameDialogProc = FrameDefProc,
    .msgBoxProc = FrameDefProc,
    .netWaitProc = FrameDefProc,
    .optionsProc = FrameDefProc,
    .errorCreateFromRecord = StandInBox,
    .errorCreateText = StandInTextBox,
    .missionSetCharacter = NoCharacter,
    .missionGetGameTypeOfMap = ZeroOfTwo,
    .missionRequestJoinByMap = NoJoinByMap,
    .missionRequestJoinByKey = NoJoinByKey,
    .missionCancelJoin = Nothing,
    .missionRequestEnter = NothingWith,
    .missionLeaveGame = Nothing,
    .missionRedirectMatches = NoKeyMatch,
    .missionDeleteRedirect = Nothing,
    .missionRejoinFromRecord = No,
    .missionGetMapKind = Zero,
    .partyTravel = NoTravel,
    .friendStart = Nothing,
    .friendStop = Nothing,
    .friendSetStatus = NothingWith,
    .chatStart = Nothing,
    .chatStop = Nothing,
    .guildLeaveAll = Nothing,
    .commPostNotice = NoNotice,
    .chatLogAdd = NoChatLine,
    .chatDeliverWhispers = Nothing,
    .chatHoldWhispers = Nothing,
    .chatEditRebuild = Nothing,
    .commFreeTexts = Nothing,
    .playerGetName = NoName,
    .summaryRead = NoSummary,
    .summaryStore = NothingWithTwo,
    .mapBuild = NoMapBuild,
    .mapRelease = Nothing,
    .skillIconsAcquire = Nothing,
    .skillIconsRelease = Nothing,
    .skillIconsTrim = Nothing,
    .skillIconsNotify = NothingWithIds,
    .missionGetJoinAddress = NoAddress,
    .missionGetRedirectAddress = NoAddress,
    .authDialogProc = FrameDefProc,
    .loadTrackBegin = NoTracking,
    .loadTrackEnd = Nothing,
    .loadTrackStatus = TrackingDone,
    .loadRequestStartFiles = Nothing,
    .commPostText = NoLine,
    .tipBoxProc = FrameDefProc,
    .compositeItemIcon = NoIcon,
    .compositePvpItemIcon = NoVariantIcon,
    .compositeUnlockIcon = NoIcon,
    .downloadRequestFiles = NoDownload,
    .skillDescription = NoDescription,
    .accountFeatureRemaining = ZeroOf,
    .chModelCreate = NoCharModel,
    .createChoiceProc = FrameDefProc,
};
// Filled at compile time, so code running before UiSetModuleProcs, static constructors included,
// already finds the default answers.
constinit UiModuleProcs s_procs = s_empty;

}  // namespace

// Gaps are filled from s_empty, not from the table set before, so two partial tables do not add
// up: the second call drops what the first supplied. A program must pass its members together.
void UiSetModuleProcs(const UiModuleProcs* procs) {
    ProcTableSet(&s_procs, procs, s_empty);
}

// Refers to the live table, so a later UiSetModuleProcs shows through it, while a function pointer
// copied out of it keeps its old target.
const UiModuleProcs& UiModules() {
    return s_procs;
}
