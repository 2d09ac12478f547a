// The amounts' texts: each currency's text with its amount printed to two decimals (a decimal
// comma in currency 2), the pair of currency 0, a sale price beside its regular price, and the
// label control that shows them.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "Base/Rtl/Array.h"
#include "Engine/Controls/CtlTextMl.h"
#include "Engine/Text/Text.h"
#include "Kx/Net/Cli/GcStore.h"
#include "Kx/Ui/Store/StoreOrderSummary.h"
#include "Kx/Ui/Store/StorePrice.h"
#include "Tests/Support/UiWindowFixture.h"

namespace StoreTests {
namespace {

// Checks the amount texts by building the expected coded string with the same text calls and
// comparing it with what the price functions or controls give back. The tests start with one
// amount in one currency, go on to a whole price record, then read the text out of a live label
// and an order summary created under the fixture's root. Because coded strings are compared, a
// failure means a different text id, parameter or printed number, not a different wording.
class StorePriceTest : public UiWindowFixture {};

// Copies into a string so that EXPECT_EQ compares contents rather than pointers; a null text
// becomes the empty string.
std::u16string Coded(const char16_t* text) {
    return text ? std::u16string(text) : std::u16string();
}

TEST_F(StorePriceTest, EachCurrencyPrintsItsAmount) {
    struct Row {
        u32 currency;
        float amount;
        u32 textId;
        const char16_t* printed;
    };
    // Zero still prints, as 0.00, and 1234.5 is padded to 1234.50 with no thousands separator.
    const Row rows[] = {
        {1, 9.99f, 33142, u"9.99"},
        {2, 8.99f, 34889, u"8,99"},
        {3, 5.99f, 34891, u"5.99"},
        {1, 0.0f, 33142, u"0.00"},
        {3, 1234.5f, 34891, u"1234.50"},
    };
    for (const Row& r : rows) {
        const std::u16string expected = Coded(TextEncode(r.textId, TEXT_PARAM_LITERAL1, r.printed, 0u));
        EXPECT_EQ(Coded(StorePriceText(r.currency, r.amount)), expected) << r.currency << " " << r.amount;
    }
    // A currency outside the known ones gives a plain text with no parameter, so the amount 1.0
    // does not appear in it.
    EXPECT_EQ(Coded(StorePriceText(4, 1.0f)), Coded(TextEncodeId(100298))) << "no currency 4";
}

TEST_F(StorePriceTest, RecordsShowThePairOrTheSaleBesideTheRegularPrice) {
    const std::u16string two = Coded(TextEncode(34889, TEXT_PARAM_LITERAL1, u"4,49", 0u));
    const std::u16string three = Coded(TextEncode(34891, TEXT_PARAM_LITERAL1, u"2.99", 0u));
    const std::u16string pair = Coded(TextConcat(TextAppendId(two.c_str(), 2), three.c_str()));
    // The four amounts are indexed by currency, followed by the record's currency and its regular
    // price. Currency 0 joins the amounts at indexes 2 and 3, here 4,49 and 2.99, with text 2
    // between them.
    EXPECT_EQ(Coded(StorePriceRecordText({{0, 0, 4.49f, 2.99f}, 0, 0})), pair);

    const std::u16string sale = Coded(TextEncode(33142, TEXT_PARAM_LITERAL1, u"4.99", 0u));
    const std::u16string regular = Coded(TextEncode(33142, TEXT_PARAM_LITERAL1, u"9.99", 0u));
    // The regular price fills the first segment and the sale price the second; swapping them would
    // change the coded string.
    EXPECT_EQ(Coded(StorePriceRecordText({{0, 4.99f, 0, 0}, 1, 9.99f})),
              Coded(TextEncode(78936, TEXT_PARAM_SEGMENT1, regular.c_str(), TEXT_PARAM_SEGMENT1 + 1, sale.c_str(), 0u)));
    EXPECT_EQ(Coded(StorePriceRecordText({{0, 4.99f, 0, 0}, 1, 0})), sale) << "no regular price: the amount alone";
}

TEST_F(StorePriceTest, TheLabelShowsItsPrice) {
    const StorePrice first{{0, 0, 0, 5.99f}, 3, 0};
    const FrameId label = FrameCreate(Root(), 768, 1, StorePriceLabelProc, (uintptr_t)&first, nullptr);
    TArray<char16_t> coded;
    CtlTextMlGetCodedText(label, &coded);
    EXPECT_EQ(Coded(coded.Ptr()), Coded(TextEncode(34891, TEXT_PARAM_LITERAL1, u"5.99", 0u)));
    const StorePrice second{{0, 0, 6.74f, 0}, 2, 8.99f};
    FrameSendMessage(label, STORE_PRICE_MSG_SET, (uintptr_t)&second, 0);
    // Emptied so that the second read cannot be confused with the 5.99 left from the first.
    coded.Clear();
    CtlTextMlGetCodedText(label, &coded);
    const std::u16string sale = Coded(TextEncode(34889, TEXT_PARAM_LITERAL1, u"6,74", 0u));
    const std::u16string regular = Coded(TextEncode(34889, TEXT_PARAM_LITERAL1, u"8,99", 0u));
    EXPECT_EQ(Coded(coded.Ptr()),
              Coded(TextEncode(78936, TEXT_PARAM_SEGMENT1, regular.c_str(), TEXT_PARAM_SEGMENT1 + 1, sale.c_str(), 0u)));
}

// The order summary: the subtotal and the total always, the three amounts between them only
// when above 0, all in the totals' currency.
TEST_F(StorePriceTest, TheOrderSummaryShowsTheAmountsAbove0) {
    const FrameId summary = FrameCreate(Root(), 0, 2, StoreOrderSummaryProc, 0, nullptr);
    // The record is filled by byte offset: the currency at 8, then five floats from 16 to 35, in
    // the order subtotal, B, C, D, total. A change to the record's layout must be followed here.
    u8 bytes[sizeof(GcStoreTotalsRecord)] = {};
    const u32 currency = 3;
    const float amounts[5] = {10.0f, 0.0f, 1.5f, 0.0f, 11.5f};
    std::memcpy(bytes + 8, &currency, 4);
    std::memcpy(bytes + 16, amounts, sizeof amounts);
    GcStoreTotalsRecord totals;
    std::memcpy(&totals, bytes, sizeof totals);
    FrameSendMessage(summary, STORE_ORDER_SUMMARY_MSG_SET, (uintptr_t)&totals, 0);
    auto text = [&](u32 child) {
        TArray<char16_t> coded;
        CtlTextMlGetCodedText(FrameGetChild(summary, child), &coded);
        return Coded(coded.Ptr());
    };
    auto amount = [](const char16_t* printed) { return Coded(TextEncode(34891, TEXT_PARAM_LITERAL1, printed, 0u)); };
    EXPECT_EQ(text(STORE_SUMMARY_SUBTOTAL), amount(u"10.00"));
    EXPECT_EQ(text(STORE_SUMMARY_AMOUNT_C), amount(u"1.50"));
    EXPECT_EQ(text(STORE_SUMMARY_TOTAL), amount(u"11.50"));
    for (u32 child : {STORE_SUMMARY_AMOUNT_C, STORE_SUMMARY_CAPTION_C, STORE_SUMMARY_SUBTOTAL, STORE_SUMMARY_TOTAL})
        EXPECT_TRUE(FrameIsShown(FrameGetChild(summary, child))) << child;
    // B and D are 0.0 in the record, so each caption is hidden along with its amount.
    for (u32 child : {STORE_SUMMARY_AMOUNT_B, STORE_SUMMARY_CAPTION_B, STORE_SUMMARY_AMOUNT_D, STORE_SUMMARY_CAPTION_D})
        EXPECT_FALSE(FrameIsShown(FrameGetChild(summary, child))) << child;
}

}  // namespace
}  // namespace StoreTests
