/*
 * Turns prices into encoded text and provides the label that shows them. StorePriceText formats
 * one amount, and StorePriceRecordText picks the amounts from a StorePrice and adds the regular
 * price when there is one. Currency 0 is shown as a pair, the amounts of currencies 2 and 3
 * joined.
 */
#include "Kx/Ui/Store/StorePrice.h"

#include <cstdio>

#include "Engine/Controls/CtlTextMl.h"
#include "Engine/Text/Text.h"

namespace {

// Entry 0 is not used, as currency 0 is turned into a pair first.
constexpr u32 TEXT_AMOUNT[4] = {0, 33142, 34889, 34891};  // by currency
constexpr u32 TEXT_PAIR_JOIN = 2, TEXT_SALE = 78936, TEXT_EMPTY = 100298;
constexpr u32 CURRENCY_COMMA = 2;
constexpr u32 AMOUNT_CHARS = 128;

const char16_t* Pair(float second, float third) {
    return TextConcat(TextAppendId(StorePriceText(2, second), TEXT_PAIR_JOIN), StorePriceText(3, third));
}

}  // namespace

const char16_t* StorePriceText(u32 currency, float amount) {
    if (currency == 0)
        return Pair(amount, amount);
    if (currency >= 4)
        return TextEncodeId(TEXT_EMPTY);
    char narrow[AMOUNT_CHARS];
    const int n = std::snprintf(narrow, sizeof narrow, "%.2f", (double)amount);
    char16_t wide[AMOUNT_CHARS];
    u32 i = 0;
    // Stops one short of the buffer to leave room for the terminator, and a negative n copies
    // nothing. In currency 2, 12.5 becomes "12,50".
    for (; n > 0 && i < (u32)n && i + 1 < AMOUNT_CHARS; ++i)
        wide[i] = narrow[i] == '.' && currency == CURRENCY_COMMA ? u',' : (char16_t)narrow[i];
    wide[i] = 0;
    return TextEncode(TEXT_AMOUNT[currency], TEXT_PARAM_LITERAL1, wide, 0u);
}

const char16_t* StorePriceRecordText(const StorePrice& price) {
    if (price.currency == 0)
        return Pair(price.price[2], price.price[3]);
    if (price.currency >= 4)
        return TextEncodeId(TEXT_EMPTY);
    const char16_t* amount = StorePriceText(price.currency, price.price[price.currency]);
    if (!(price.regularPrice > 0))
        return amount;
    const char16_t* regular = StorePriceText(price.currency, price.regularPrice);
    return TextEncode(TEXT_SALE, TEXT_PARAM_SEGMENT1, regular, TEXT_PARAM_SEGMENT1 + 1, amount, 0u);
}

i32 StorePriceLabelProc(const FrameMsgHeader& hdr, uintptr_t wparam, uintptr_t lparam) {
    if (hdr.msgId == FRAME_MSG_CREATE) {
        // On creation wparam points to the creation parameter, itself a StorePrice pointer that
        // may be null; the text control is handed the address of the text in the same way.
        const auto* price = wparam ? *reinterpret_cast<const StorePrice* const*>(wparam) : nullptr;
        const uintptr_t text = price ? (uintptr_t)StorePriceRecordText(*price) : 0;
        return CtlTextMlProc(hdr, (uintptr_t)&text, lparam);
    }
    if (hdr.msgId == STORE_PRICE_MSG_SET) {
        if (const auto* price = reinterpret_cast<const StorePrice*>(wparam))
            CtlTextMlSetText(hdr.frameId, StorePriceRecordText(*price));
        return 0;
    }
    return CtlTextMlProc(hdr, wparam, lparam);
}
