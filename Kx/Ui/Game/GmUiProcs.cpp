#include "Kx/Ui/Game/GmUiProcs.h"

#include "Base/Rtl/ProcTable.h"
#include "Kx/Pref/Pref.h"
#include "Kx/Pref/PrefModules.h"

namespace {

void Nothing() {}
void FixedPartySort(const u32 (**table)[2], u32* count) {
    PrefFixedMapping(PREF_VALUE_AUTO_TOURN_PARTY_SORT, table, count);
}
const char16_t* NoText(u32, u32, bool) {
    return nullptr;
}
u32 ZeroOf(u32) {
    return 0;
}
bool No() {
    return false;
}
u32 Zero() {
    return 0;
}
const u32* NoBits(u32* words) {
    *words = 0;
    return nullptr;
}
bool NotFound(u32, u32, u32*) {
    return false;
}

constexpr GmUiProcs s_empty = {
    .atnContextCreate = Nothing,
    .atnContextReset = Nothing,
    .atnContextDestroy = Nothing,
    .guildContextCreate = Nothing,
    .guildContextReset = Nothing,
    .guildContextDestroy = Nothing,
    .helpGuideCreate = Nothing,
    .helpGuideReset = Nothing,
    .helpGuideDestroy = Nothing,
    .observeContextCreate = Nothing,
    .observeContextReset = Nothing,
    .observeContextDestroy = Nothing,
    .personContextCreate = Nothing,
    .personContextReset = Nothing,
    .personContextDestroy = Nothing,
    .skillListContextReset = Nothing,
    .atnPartySortMapping = FixedPartySort,
    .skillBuildDescription = NoText,
    .charGetControlledAgent = Zero,
    .charPlayerGetAgent = ZeroOf,
    .charGetMapBitsA = ZeroOf,
    .charGetMapBitsB = ZeroOf,
    .charGetUnlockBits = NoBits,
    .partyGetId = Zero,
    .partyFindPlayer = NotFound,
    .partyFindHenchman = NotFound,
    .partyFindHero = NotFound,
    .avCharGetPlayerId = ZeroOf,
    .avCharGetStatus = ZeroOf,
    .missionIsObserver = No,
    .missionGetPlayerId = Zero,
};
constinit GmUiProcs s_procs = s_empty;

}  // namespace

void GmSetUiProcs(const GmUiProcs* procs) {
    ProcTableSet(&s_procs, procs, s_empty);
}

const GmUiProcs& GmProcs() {
    return s_procs;
}
