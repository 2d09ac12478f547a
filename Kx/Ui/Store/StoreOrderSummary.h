// The totals block of the checkout and confirmation pages: the subtotal, up to three further
// amounts when they are above 0, and the total, each under its caption, in the totals' currency.
#pragma once

#include "Base/Rtl/Types.h"
#include "Engine/Frame/Frame.h"

struct GcStoreTotalsRecord;

// STORE_ORDER_SUMMARY_MSG_SET with a GcStoreTotalsRecord (wparam) shows those totals.
constexpr u32 STORE_ORDER_SUMMARY_MSG_SET = 70;
i32 StoreOrderSummaryProc(const FrameMsgHeader& hdr, uintptr_t wparam, uintptr_t lparam);
void StoreOrderSummarySet(FrameId summary, const GcStoreTotalsRecord& totals);

// Its children: the captions and the amounts (price labels).
enum : u32 {
    STORE_SUMMARY_AMOUNT_C = 0,
    STORE_SUMMARY_AMOUNT_B = 1,
    STORE_SUMMARY_SUBTOTAL = 2,
    STORE_SUMMARY_AMOUNT_D = 3,
    STORE_SUMMARY_TOTAL = 4,
    STORE_SUMMARY_CAPTION_C = 5,
    STORE_SUMMARY_CAPTION_B = 6,
    STORE_SUMMARY_CAPTION_SUBTOTAL = 7,
    STORE_SUMMARY_CAPTION_D = 8,
    STORE_SUMMARY_CAPTION_TOTAL = 9,
};
