// The vendor protocol's tables and readers: the error texts by service and code, the service
// records refused, and the merchants' prices in single precision.
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <vector>

#include "Kx/Ui/Items/Vendor/VnInt.h"

namespace VnProtocolTests {

TEST(VnProtocol, EveryErrorCodeHasItsTextForEachService) {
    // Codes 0..20: the common texts; code 2 differs for the account name and guild registration.
    const u32 common[21] = {1084, 58771, 1084, 1083, 1084, 1085, 1086, 1088, 1089, 1087, 1055,
                            1064, 1035, 1084, 1034, 1091, 1084, 1090, 1092, 1093, 1084};
    for (u32 service : {0u, 8u, 1u}) {
        for (u32 code = 0; code <= 20; ++code) {
            SCOPED_TRACE(testing::Message() << "service " << service << " code " << code);
            u32 want = common[code];
            if (code == 2)
                want = service == 0 ? 58770 : service == 8 ? 1033 : 1084;
            EXPECT_EQ(VnTransactionErrorText(service, code), want);
        }
    }
    EXPECT_EQ(VnTransactionErrorText(1, 0xFFFFFFFF), 1084u);
}

TEST(VnProtocol, RecordsWithoutAPageOrTooShortAreRefused) {
    const struct {
        std::vector<uintptr_t> words;
        bool read;
    } rows[] = {
        {{1, 9, 0, 1}, true},     {{16, 9, 0, 0}, true},   {{7, 9, 0, 1}, false},
        {{17, 9, 0, 1}, false},   {{31, 9, 0, 1}, false},  {{1, 9, 0}, false},
        {{(uintptr_t)1 << 40 | 1, 9, 0, 1}, false},  // the service of a wider word is no byte
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.words[0]);
        VnServiceDesc d{};
        EXPECT_EQ(VnServiceRead(row.words.data(), row.words.size(), &d), row.read);
        if (row.read) {
            EXPECT_EQ(d.service, row.words[0]);
            EXPECT_EQ(d.agentId, 9u);
            EXPECT_EQ(d.newDialog, (u32)row.words[3]);
        }
    }
    VnServiceDesc d{};
    EXPECT_FALSE(VnServiceRead(nullptr, 4, &d));
    const uintptr_t words[5] = {12, 9, 0, 0, 257};
    ASSERT_TRUE(VnServiceRead(words, 5, &d));
    EXPECT_EQ(VnServiceWord(d, 4), 257u);
    EXPECT_EQ(VnServiceWord(d, 5), 0u);  // past the record
}

// 2 x value x factor in single precision, rounded: worked by hand on the float32 products
// (1.15f is 1.14999997615814; 10 x 1.15f is 11.4999997615814 exactly, which single precision
// rounds to 11.5 and so to 12, where double precision would give 11).
TEST(VnProtocol, BuyPricesAreSinglePrecisionProductsRounded) {
    const struct {
        u32 value;
        float factor;
        u32 price;
    } rows[] = {
        {10, 1.25f, 25},  {0, 1.25f, 0},    {5, 1.15f, 12},     {45, 1.15f, 104},  {3, 1.1f, 7},
        {13, 1.15f, 30},  {999, 1.15f, 2298}, {7, 0.35f, 5},    {100, 0.105f, 21}, {3, 0.5f, 3},
        {1, 0.75f, 2},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(testing::Message() << row.value << " x " << row.factor);
        EXPECT_EQ(VnBuyUnitPrice(row.value, row.factor), row.price);
    }
}

// A value or factor from the server past what a price can be is never affordable, never free.
TEST(VnProtocol, PricesPastAnyPurseStayAtTheLimit) {
    EXPECT_EQ(VnBuyUnitPrice(0xFFFFFFFF, 1.25f), VN_PRICE_MAX);
    EXPECT_EQ(VnBuyUnitPrice(10, std::nanf("")), VN_PRICE_MAX);
    EXPECT_EQ(VnBuyUnitPrice(10, -1.0f), VN_PRICE_MAX);
    EXPECT_EQ(VnBuyUnitPrice(10, std::bit_cast<float>(0x7F800000u)), VN_PRICE_MAX);
    EXPECT_EQ(VnSellUnitValue(0xFFFFFFFF), VN_PRICE_MAX);
    EXPECT_EQ(VnSellUnitValue(40), 40u);
}

}  // namespace VnProtocolTests
