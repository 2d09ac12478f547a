// The promotion notice: a small panel of the game view (its child 270) that describes an
// account promotion, its name and details and, for a timed one, the time left, counting down
// once a second. Its text carries a link: for the editions sold through retailers it opens their
// pages (deployment rows "url.retailer79a", "url.retailer79b", "url.retailer81"), for any other
// it asks the UI root for its offer box and closes the panel. Event thread only.
#pragma once

#include "Base/Rtl/Types.h"
#include "Engine/Frame/Frame.h"
#include "Kx/Ui/Game/GmView.h"

// The create parameter is the game view's PromotionMsg.

enum : u32 {
    GM_PROMOTION_CHILD_TEXT = 0,
};
// The account feature when the account holds none of the promotions' features.
constexpr u32 GM_PROMOTION_FEATURE_NONE = 132;

// Whether the message names a promotion the notice can show: a type above 2 or a promotion index
// past the account constants' table is logged and refused.
bool GmPromotionMsgIsValid(const PromotionMsg& msg);
// The account feature the notice speaks of: the first of features 78 to 97 whose account item
// (the feature less 11) the account holds, else GM_PROMOTION_FEATURE_NONE.
u32 GmPromotionFeature();
// The notice's coded text for the type, the promotion, the feature and the seconds left (a
// timed promotion's end time and a countdown's flag as given).
const char16_t* GmPromotionText(u32 type, u32 promotion, u32 feature, float seconds, u32 endTime, u32 flag);

// Create parameter: const PromotionMsg*, read at creation only; one GmPromotionMsgIsValid
// refuses makes an empty panel (logged).
i32 GmPromotionProc(const FrameMsgHeader& hdr, uintptr_t wparam, uintptr_t lparam);
