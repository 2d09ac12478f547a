/*
 * Shows an order's totals as rows of a caption and a price label. StoreOrderSummarySet copies the
 * currency and five amounts out of a totals record, sends each amount to its label and hides the
 * optional rows that are not above 0. Layout and measuring then go by what is shown, so visibility
 * of the amount frames is the only state the two sides share. The ROWS table ties it together: its
 * order must match the order of the amounts in the record.
 */
#include "Kx/Ui/Store/StoreOrderSummary.h"

#include <algorithm>
#include <cstring>

#include "Engine/Controls/CtlText.h"
#include "Engine/Frame/FrText.h"
#include "Engine/Text/Text.h"
#include "Kx/Net/Cli/GcStore.h"
#include "Kx/Ui/Controls/UiCtlInstance.h"
#include "Kx/Ui/Store/StorePrice.h"

namespace {

constexpr u32 STYLE_CAPTION = 0x8300, STYLE_AMOUNT = 768;

// Top to bottom: amount child, caption child, caption text, always shown.
struct Row {
    u32 amount, caption, text;
    bool always;
};
// StoreOrderSummarySet pairs ROWS[i] with amounts[i], so moving a row here shows the wrong amount
// under its caption. The child ids have an order of their own and play no part in that.
constexpr Row ROWS[] = {
    {STORE_SUMMARY_SUBTOTAL, STORE_SUMMARY_CAPTION_SUBTOTAL, 34880, true},
    {STORE_SUMMARY_AMOUNT_B, STORE_SUMMARY_CAPTION_B, 34885, false},
    {STORE_SUMMARY_AMOUNT_C, STORE_SUMMARY_CAPTION_C, 34893, false},
    {STORE_SUMMARY_AMOUNT_D, STORE_SUMMARY_CAPTION_D, 34883, false},
    {STORE_SUMMARY_TOTAL, STORE_SUMMARY_CAPTION_TOTAL, 34881, true},
};

class StoreOrderSummary final : public UiCtlInstanceBase {
public:
    void OnCreate(uintptr_t) override {
        for (const Row& row : ROWS) {
            FrameCreate(m_frameId, STYLE_CAPTION, row.caption, CtlTextProc, (uintptr_t)TextEncodeId(row.text), nullptr);
            // The labels are created without a price and stay so until the first totals are set.
            FrameCreate(m_frameId, STYLE_AMOUNT, row.amount, StorePriceLabelProc, 0, nullptr);
        }
    }

    // The shown rows top to bottom, a caption at the left and its amount at the right, half a
    // font height apart.
    void OnLayout(const FrameMsgLayout& layout) override {
        const float gap = FrameGetFontHeight(m_frameId) / 2;
        float top = layout.clientHeight;
        for (const Row& row : ROWS) {
            const FrameId caption = FrameGetChild(m_frameId, row.caption);
            const FrameId amount = FrameGetChild(m_frameId, row.amount);
            // The amount stands for its whole row, since both frames are shown and hidden
            // together; a hidden row takes neither height nor gap.
            if (!FrameIsShown(amount))
                continue;
            const FrameVec2 c = FrameMeasure(caption, {layout.clientWidth, layout.clientHeight});
            const FrameVec2 a = FrameMeasure(amount, {layout.clientWidth, layout.clientHeight});
            const float height = std::max(c.y, a.y);
            FrameSetRect(caption, {0, top - height}, c);
            FrameSetRect(amount, {layout.clientWidth - a.x, top - height}, a);
            top -= height + gap;
        }
    }

    void OnMeasure(FrameMsgMeasure& measure) override {
        const float gap = FrameGetFontHeight(m_frameId) / 2;
        float captions = 0, amounts = 0, height = 0;
        u32 shown = 0;
        for (const Row& row : ROWS) {
            const FrameId amount = FrameGetChild(m_frameId, row.amount);
            if (!FrameIsShown(amount))
                continue;
            const FrameVec2 c = FrameMeasure(FrameGetChild(m_frameId, row.caption), {measure.maxWidth, measure.maxHeight});
            const FrameVec2 a = FrameMeasure(amount, {measure.maxWidth, measure.maxHeight});
            captions = std::max(captions, c.x);
            amounts = std::max(amounts, a.x);
            height += std::max(c.y, a.y);
            ++shown;
        }
        // Widest caption plus widest amount, with three gaps to keep them apart: 80 and 60 at a
        // font height of 20 give 170. Three shown rows of height 20 give 60 + 2 * 10 = 80.
        measure.answer[0] = captions + amounts + 3 * gap;
        measure.answer[1] = height + (shown ? (float)(shown - 1) * gap : 0);
    }
};

}  // namespace

void StoreOrderSummarySet(FrameId summary, const GcStoreTotalsRecord& totals) {
    // The record's currency (its third word) and the five amounts at bytes 16 to 32.
    u8 bytes[sizeof totals];
    std::memcpy(bytes, &totals, sizeof totals);
    u32 currency;
    float amounts[5];
    std::memcpy(&currency, bytes + 8, sizeof currency);
    std::memcpy(amounts, bytes + 16, sizeof amounts);
    for (u32 i = 0; i < 5; ++i) {  // the amounts in the rows' order
        const Row& row = ROWS[i];
        StorePrice price{{0, 0, 0, 0}, currency, 0};
        // Amounts 20, 0, 5, 0, 25 show the subtotal, the third row and the total.
        const bool shown = row.always || amounts[i] > 0;
        // The currency comes from the record and indexes a four-element array, so a larger value
        // must not be written through; the label then shows its empty text.
        if (currency < 4)
            price.price[currency] = shown ? amounts[i] : 0;
        const FrameId amount = FrameGetChild(summary, row.amount);
        FrameSendMessage(amount, STORE_PRICE_MSG_SET, (uintptr_t)&price, 0);
        if (!row.always) {
            FrameShow(amount, shown);
            FrameShow(FrameGetChild(summary, row.caption), shown);
        }
    }
    // Rows may have appeared or gone, and the new amounts may have other widths.
    FrameInvalidateLayout(summary);
}

i32 StoreOrderSummaryProc(const FrameMsgHeader& hdr, uintptr_t wparam, uintptr_t lparam) {
    // Handled ahead of the instance code because setting totals needs only the frame's children.
    if (hdr.msgId == STORE_ORDER_SUMMARY_MSG_SET) {
        if (const auto* totals = reinterpret_cast<const GcStoreTotalsRecord*>(wparam))
            StoreOrderSummarySet(hdr.frameId, *totals);
        return 0;
    }
    return UiCtlInstanceProc<StoreOrderSummary>(hdr, wparam, lparam);
}
