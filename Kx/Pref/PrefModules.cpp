/*
 * Keeps one shared table of three procedures, through which the preferences reach code built apart
 * from them. The table starts as the built-in answers, and PrefSetModuleProcs passes those same
 * answers along as the fallback for null members. PrefModules returns a reference to the shared
 * table, so a pointer taken from it before a change is out of date.
 */
#include "Kx/Pref/PrefModules.h"

#include "Base/Rtl/ProcTable.h"

namespace {

// Row order matters: PrefApplyAcctDefaults takes the first row's left value as the default, here
// 1.
const u32 s_partySort[][2] = {{1, 0}, {0, 1}};
const u32 s_filterRarity[][2] = {{2, 2}, {0, 0}, {1, 1}};
const u32 s_sortMethod[][2] = {{0, 0}, {1, 1}, {2, 2}, {3, 7}, {4, 3}, {5, 4}, {6, 5}, {7, 6}};
const u32 s_viewMode[][2] = {{2, 2}, {0, 0}, {1, 1}};

}  // namespace

void PrefFixedMapping(u32 pref, const u32 (**table)[2], u32* count) {
    *table = nullptr;
    *count = 0;
    switch (pref) {
        case 0: *table = s_partySort, *count = 2; break;
        case 16: *table = s_filterRarity, *count = 3; break;
        case 17: *table = s_sortMethod, *count = 8; break;
        case 18: *table = s_viewMode, *count = 3; break;
        default: break;
    }
}

namespace {

struct IdentityKeys {
    u32 keys[PREF_KEYS];
    constexpr IdentityKeys() : keys() {
        for (u32 i = 0; i < PREF_KEYS; ++i)
            keys[i] = i;
    }
};
constexpr IdentityKeys s_identityKeys;

const u32* IdentityKeyDefaults() {
    return s_identityKeys.keys;
}

bool AllButSeven(u32 lang) {
    return lang != 7;
}

constexpr PrefModuleProcs s_unfilled = {PrefFixedMapping, IdentityKeyDefaults, AllButSeven};
constinit PrefModuleProcs s_procs = s_unfilled;

}  // namespace

void PrefSetModuleProcs(const PrefModuleProcs* procs) {
    ProcTableSet(&s_procs, procs, s_unfilled);
}

const PrefModuleProcs& PrefModules() {
    return s_procs;
}
