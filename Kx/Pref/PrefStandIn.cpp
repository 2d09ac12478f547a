// STAND-IN (see PrefStandIn.h): replaced by the owners' definitions.
#include "Kx/Pref/PrefStandIn.h"

namespace {

// Auto-tournament party order: 1 = by match pairs is stored as 0, 0 = plain list as 1.
const u32 s_partySort[][2] = {{1, 0}, {0, 1}};
const u32 s_filterRarity[][2] = {{2, 2}, {0, 0}, {1, 1}};
// Up to 2 the two sides agree; then the UI's 3 is stored as 7, and 4 to 7 as one less, so 5
// becomes 4.
const u32 s_sortMethod[][2] = {{0, 0}, {1, 1}, {2, 2}, {3, 7}, {4, 3}, {5, 4}, {6, 5}, {7, 6}};
const u32 s_viewMode[][2] = {{2, 2}, {0, 0}, {1, 1}};

constexpr u32 KEY_COUNT = 117;

struct DefaultKeys {
    u32 keys[KEY_COUNT];
    DefaultKeys() {
        for (u32 i = 0; i < KEY_COUNT; ++i)
            keys[i] = i;
    }
};
const DefaultKeys s_defaultKeys;

}  // namespace

// The outputs are cleared before the switch, so an index without a case leaves null and 0 rather
// than the caller's old contents.
void GmPrefGetMapping(u32 pref, const u32 (**table)[2], u32* count) {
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

// The pointer refers to a table of this file, so the caller must not free it.
const u32* ConstKeyGetDefaults() {
    return s_defaultKeys.keys;
}

bool ChatLanguageIsValid(u32 lang) {
    return lang != 7;
}
