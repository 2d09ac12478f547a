// The store's amounts as text: one amount in a currency, a sale price with the regular price
// struck beside it, and the price label control that shows either.
#pragma once

#include "Base/Rtl/Types.h"
#include "Engine/Frame/Frame.h"

struct StorePrice {
    float price[4];      // by currency; only the shown currency's entry need be set
    u32 currency;        // 0..3; 0 shows the amounts of currencies 2 and 3 side by side
    float regularPrice;  // above 0: shown beside the amount
};

// Coded text of one amount ("%.2f"; currency 2 with a decimal comma). A currency of 4 or more
// has no text: the empty text.
const char16_t* StorePriceText(u32 currency, float amount);
const char16_t* StorePriceRecordText(const StorePrice& price);

// A marked-up text control; its create parameter, when not null, is a StorePrice shown from the
// start, and STORE_PRICE_MSG_SET with a StorePrice (wparam) shows that one.
constexpr u32 STORE_PRICE_MSG_SET = 78;
i32 StorePriceLabelProc(const FrameMsgHeader& hdr, uintptr_t wparam, uintptr_t lparam);
