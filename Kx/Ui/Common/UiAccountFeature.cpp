/*
 * Maps unlock types to account features and back through one table, whose row number is the unlock
 * type. Amounts are not stored here but asked of the UiModules hook at each call.
 */
#include "Kx/Ui/Common/UiAccountFeature.h"

#include "Base/Rtl/Assert.h"
#include "Kx/Const/Programmer/ConstAccount.h"
#include "Kx/Ui/Shell/UiModules.h"

namespace {

constexpr u32 NO_FEATURE = ~0u;

// Per unlock type: the feature that names it, and the promotion that adds to it.
struct UnlockFeatures {
    u32 named, added;
};
constexpr UnlockFeatures UNLOCKS[UI_UNLOCK_TYPES] = {
    {5, NO_FEATURE}, {36, NO_FEATURE}, {4, NO_FEATURE}, {2, 44}, {3, 45},
};

const UnlockFeatures& Of(u32 unlockType) {
    ASSERTMSG(unlockType < UI_UNLOCK_TYPES, "No valid case for switch variable");
    return UNLOCKS[unlockType];
}

}  // namespace

u32 UiAccountFeatureGetNameTextId(u32 unlockType) {
    return ConstAccountGetFeatureText(Of(unlockType).named);
}

u32 UiAccountFeatureGetRemaining(u32 unlockType) {
    const UnlockFeatures& f = Of(unlockType);
    const u32 named = UiModules().accountFeatureRemaining(f.named);
    // The marker is tested first so that it is never passed on as a feature id.
    return f.added == NO_FEATURE ? named : named + UiModules().accountFeatureRemaining(f.added);
}

u32 UiAccountFeatureGetUnlockType(u32 featureId) {
    // Both columns are searched, so features 2 and 44 both give type 3. The marker is excluded, or
    // asking for ~0 would return type 0.
    for (u32 type = 0; type < UI_UNLOCK_TYPES; ++type)
        if (UNLOCKS[type].named == featureId || (UNLOCKS[type].added != NO_FEATURE && UNLOCKS[type].added == featureId))
            return type;
    return UI_UNLOCK_NONE;
}
