// The five unlock types that the store and merchant windows show, and the account features
// behind them: an unlock type's name and remaining amount, and a feature's unlock type.
// Types 3 and 4 each count two features (a lasting one and its promotion). Event thread only.
#pragma once

#include "Base/Rtl/Types.h"

enum : u32 {
    UI_UNLOCK_TYPES = 5,
    UI_UNLOCK_NONE = 5,  // a feature of no unlock type
};

// The text id of the type's name: its first feature's name. The type must be below 5.
u32 UiAccountFeatureGetNameTextId(u32 unlockType);
// What the account has left of the type: the sum over its features. The type must be below 5.
u32 UiAccountFeatureGetRemaining(u32 unlockType);
// The unlock type of an account feature, UI_UNLOCK_NONE for any other.
u32 UiAccountFeatureGetUnlockType(u32 featureId);
