// The cart's entitlement rules over scripted accounts and carts, its campaign product, the
// lines that go with a removed one, the overfull cart, the region variants and the prices of a
// product list. Expected answers are worked from the rules by hand, case by case.
#include <gtest/gtest.h>

#include <bit>
#include <cstring>
#include <initializer_list>
#include <memory>
#include <vector>

#include "Engine/Text/Text.h"
#include "Kx/Net/Cli/GcStore.h"
#include "Tests/Kx/Ui/Store/StoreTestSupport.h"

namespace StoreTests {
namespace {

class StoreCartTest : public StoreFixture {
protected:
    void Fill(std::initializer_list<u32> products) {
        for (u32 p : products)
            m_cart.AddProduct(p);
    }
    CStoreCart m_cart;
};

struct Case {
    const char* what;
    Account account;
    std::vector<u32> cart;
    u32 product;
    u32 expected;
};

// CanAdd: every answer from 0 to 4 (5 has its own test).
TEST_F(StoreCartTest, CanAddAnswersByTheAccountAndTheCart) {
    const Case cases[] = {
        {"expansion without a campaign needs one", {}, {}, 17, STORE_CAN_ADD_NEEDS_CAMPAIGN},
        {"expansion with the first campaign", {1}, {}, 17, STORE_CAN_ADD},
        {"expansion owned", {1, 0x20000}, {}, 17, STORE_CAN_ADD_UNAVAILABLE},
        {"expansion with a campaign in the cart", {}, {7}, 17, STORE_CAN_ADD},
        {"expansion beside the expansion bundle", {1}, {18}, 17, STORE_CAN_ADD_UNAVAILABLE},
        {"first-campaign add-on without it", {2}, {}, 37, STORE_CAN_ADD_NEEDS_FIRST},
        {"first-campaign add-on with it", {1}, {}, 37, STORE_CAN_ADD},
        {"first campaign owned", {1}, {}, 0, STORE_CAN_ADD_UNAVAILABLE},
        {"first campaign while an add-on is in the cart", {}, {31}, 0, STORE_CAN_ADD_UNAVAILABLE},
        {"campaign item without its campaign", {}, {}, 50, STORE_CAN_ADD_NEEDS_SPECIFIC},
        {"campaign item with its campaign in the cart", {}, {31}, 50, STORE_CAN_ADD},
        {"campaign item with the item pack in the cart", {}, {54}, 50, STORE_CAN_ADD},
        {"campaign item with its campaign owned", {0x08}, {}, 50, STORE_CAN_ADD},
        {"campaign item held", {0x08, 0, {{29, 1}}}, {}, 50, STORE_CAN_ADD_UNAVAILABLE},
        {"expansion item without the expansion", {1}, {}, 53, STORE_CAN_ADD_NEEDS_SPECIFIC},
        {"expansion item with it", {1, 1ull << 32}, {}, 53, STORE_CAN_ADD},
        {"character slot without any campaign", {}, {}, 19, STORE_CAN_ADD_NEEDS_CAMPAIGN},
        {"character slot with one", {4}, {}, 19, STORE_CAN_ADD},
        {"two-campaign bundle with two campaigns owned", {3}, {}, 63, STORE_CAN_ADD_UNAVAILABLE},
        {"two-campaign bundle", {}, {}, 63, STORE_CAN_ADD},
        {"a product without rules", {}, {}, 20, STORE_CAN_ADD_UNAVAILABLE},
    };
    for (const Case& c : cases) {
        SetAccount(c.account);
        m_cart.Clear();
        for (u32 p : c.cart)
            m_cart.AddProduct(p);
        EXPECT_EQ(m_cart.CanAdd(c.product), c.expected) << c.what;
    }
}

// GetRemaining at the edges of each counting rule (the cart counted).
TEST_F(StoreCartTest, RemainingCountsStopAtTheirBoundaries) {
    const Case cases[] = {
        // Character slots (max 5): held slots count less for each campaign past the first.
        {"slots: 4 held, one campaign", {1, 0, {{1, 4}}}, {}, 19, 1},
        {"slots: 5 held, one campaign", {1, 0, {{1, 5}}}, {}, 19, 0},
        {"slots: 5 held, three campaigns", {7, 0, {{1, 5}}}, {}, 19, 4},
        {"slots: 5 held, a campaign and the expansion", {1, 0x20000, {{1, 5}}}, {}, 19, 2},
        {"slots: no base", {0, 0, {}}, {}, 19, 0},
        // Stackable items (max 10).
        {"stack: 9 held", {1, 0, {{91, 9}}}, {}, 58, 1},
        {"stack: 10 held", {1, 0, {{91, 10}}}, {}, 58, 0},
        {"stack: a campaign in the cart as base", {0, 0, {{91, 3}}}, {7}, 58, 7},
        // The packs: small ones count 1, large ones 3, of 8.
        {"small pack: none", {1}, {}, 87, 8},
        {"small pack: two large held", {1, 0, {{119, 2}}}, {}, 87, 2},
        {"small pack: three large held", {1, 0, {{119, 3}}}, {}, 87, 0},
        {"small pack: the whole set held", {1, 0, {{120, 1}}}, {}, 87, 0},
        {"large pack: two small held", {1, 0, {{118, 2}}}, {}, 88, 2},
        {"large pack: three small held", {1, 0, {{118, 3}}}, {}, 88, 1},
        {"large pack: five small held", {1, 0, {{118, 5}}}, {}, 88, 1},
        {"large pack: six small held", {1, 0, {{118, 6}}}, {}, 88, 0},
        {"whole set: nothing held", {}, {}, 89, 1},
        {"whole set: a small pack held", {0, 0, {{118, 1}}}, {}, 89, 0},
        {"whole set: a small pack in the cart", {1}, {87}, 89, 0},
        // Sets of parts and their bundles.
        {"part: nothing held", {1}, {}, 68, 1},
        {"part: its bundle held", {1, 0, {{101, 1}}}, {}, 68, 0},
        {"part: the large set held", {1, 0, {{132, 1}}}, {}, 68, 0},
        {"part: the large set in the cart", {1}, {99}, 68, 0},
        {"part: no base", {}, {}, 68, 0},
        {"pair bundle: one part held", {1, 0, {{102, 1}}}, {}, 73, 0},
        {"pair bundle: none held", {1}, {}, 73, 1},
        {"large-set bundle: one part held", {1, 0, {{98, 1}}}, {}, 70, 1},
        {"large-set bundle: both parts held", {1, 0, {{98, 1}, {99, 1}}}, {}, 70, 0},
        {"triple bundle: one part held", {1, 0, {{112, 1}}}, {}, 83, 1},
        {"triple bundle: two parts held", {1, 0, {{112, 1}, {114, 1}}}, {}, 83, 0},
        {"large set: five parts held", {1, 0, {{98, 1}, {99, 1}, {108, 1}, {109, 1}, {129, 1}}}, {}, 99, 1},
        {"large set: six parts held", {1, 0, {{98, 1}, {99, 1}, {108, 1}, {109, 1}, {129, 1}, {130, 1}}}, {}, 99, 0},
        {"large set: two bundles and a part", {1, 0, {{101, 1}, {110, 1}, {129, 1}}}, {}, 99, 1},
        {"large set: a part in the cart", {1}, {68}, 99, 0},
        // Single unlocks.
        {"hero pack: absent", {}, {}, 27, 1},
        {"hero pack: held", {0, 0, {{15, 1}}}, {}, 27, 0},
        {"campaign's expansion: expansion in the cart", {}, {17}, 64, 0},
        {"campaign's expansion: nothing", {}, {}, 64, 1},
        {"bonus pack: no campaign", {}, {}, 57, 0},
        {"bonus pack: a campaign", {1}, {}, 57, 1},
        {"bonus pack: a campaign in the cart", {1}, {7}, 57, 0},
        {"second campaign: the first owned", {1}, {}, 7, 1},
        {"second campaign: owned", {2}, {}, 7, 0},
        {"a product without an entitlement row", {}, {}, 20, 0},
    };
    for (const Case& c : cases) {
        SetAccount(c.account);
        m_cart.Clear();
        for (u32 p : c.cart)
            m_cart.AddProduct(p);
        EXPECT_EQ(m_cart.GetRemaining(c.product, true), c.expected) << c.what;
    }
}

// Adding a listed product raises its quantity; a quantity above what may be bought is cut.
TEST_F(StoreCartTest, LinesCountUpAndQuantitiesStopAtTheRemaining) {
    SetAccount({1});
    m_cart.AddProduct(58);
    m_cart.AddProduct(58);
    EXPECT_EQ(Log(), (std::vector<Heard>{{STORE_MSG_CART_ITEM_ADDED, 58, 0}, {STORE_MSG_CART_QUANTITY_CHANGED, 58, 2}}));
    EXPECT_EQ(m_cart.GetLineCount(), 1u);
    Log().clear();
    m_cart.SetQuantity(58, 50);
    EXPECT_EQ(m_cart.GetQuantity(58), 10u);
    EXPECT_EQ(Log(), (std::vector<Heard>{{STORE_MSG_CART_QUANTITY_CHANGED, 58, 10}}));
    m_cart.SetQuantity(58, 0);
    EXPECT_EQ(m_cart.GetQuantity(58), 0u);
    EXPECT_EQ(m_cart.FindProduct(58), 0);
    EXPECT_EQ(m_cart.FindProduct(59), -1);
}

// More than 127 items make every product unavailable to add; 127 do not.
TEST_F(StoreCartTest, TheHundredAndTwentyEighthItemFillsTheCart) {
    SetAccount({1});
    for (u32 i = 0; i < 127; ++i)
        m_cart.AddProduct(59);
    EXPECT_EQ(m_cart.CanAdd(58), STORE_CAN_ADD);
    m_cart.AddProduct(59);
    for (u32 p : {0u, 17u, 58u, 99u})
        EXPECT_EQ(m_cart.CanAdd(p), STORE_CAN_ADD_CART_FULL) << p;
}

// An overfull cart says nothing of a line's right: removing another line keeps the lines that
// still have theirs.
TEST_F(StoreCartTest, AnOverfullCartLosesOnlyTheRemovedLine) {
    SetAccount({1});
    Fill({17, 56, 60});
    for (u32 i = 0; i < 130; ++i)
        m_cart.AddProduct(59);
    Log().clear();
    m_cart.RemoveProduct(60);
    EXPECT_EQ(Log(), (std::vector<Heard>{{STORE_MSG_CART_ITEM_REMOVED, 60, 0}}));
    EXPECT_EQ(m_cart.GetLineCount(), 3u);
}

// The campaign product is the first campaign added, then the first of the campaign order in the
// cart; removing it hands the role on in that order.
TEST_F(StoreCartTest, TheCampaignProductFollowsTheCampaignOrder) {
    m_cart.AddProduct(9);
    EXPECT_EQ(m_cart.GetCampaignProduct(), 9u);
    m_cart.AddProduct(32);
    EXPECT_EQ(m_cart.GetCampaignProduct(), 9u) << "9 comes before 32";
    m_cart.AddProduct(14);
    EXPECT_EQ(m_cart.GetCampaignProduct(), 14u);
    m_cart.RemoveProduct(14);
    EXPECT_EQ(m_cart.GetCampaignProduct(), 9u);
    m_cart.RemoveProduct(9);
    EXPECT_EQ(m_cart.GetCampaignProduct(), 32u);
    m_cart.RemoveProduct(32);
    EXPECT_EQ(m_cart.GetCampaignProduct(), STORE_NO_PRODUCT);
    m_cart.AddProduct(1);
    EXPECT_EQ(m_cart.GetCampaignProduct(), STORE_NO_PRODUCT) << "0..5 are no campaign products";
}

// Removing the campaign that two lines need takes them too, one broadcast each, in the order
// the dependents are checked.
TEST_F(StoreCartTest, RemovingALineRemovesTheLinesThatNeedIt) {
    Fill({7, 17, 56, 1});
    ASSERT_EQ(m_cart.GetLineCount(), 4u);
    Log().clear();
    m_cart.RemoveProduct(7);
    EXPECT_EQ(Log(), (std::vector<Heard>{{STORE_MSG_CART_ITEM_REMOVED, 7, 0},
                                         {STORE_MSG_CART_ITEM_REMOVED, 56, 0},
                                         {STORE_MSG_CART_ITEM_REMOVED, 17, 0}}));
    ASSERT_EQ(m_cart.GetLineCount(), 1u);
    EXPECT_EQ(m_cart.GetLine(0).record->product, 1u);
}

// Emptying broadcasts each line, then -1; an unpaid cart that had a campaign falls back to
// discount kind 2.
TEST_F(StoreCartTest, EmptyingBroadcastsEveryLineThenTheEnd) {
    Fill({1, 8});
    Log().clear();
    m_cart.Clear();
    EXPECT_EQ(Log(), (std::vector<Heard>{{STORE_MSG_CART_ITEM_REMOVED, 1, 0},
                                         {STORE_MSG_CART_ITEM_REMOVED, 8, 0},
                                         {STORE_MSG_CART_ITEM_REMOVED, (u32)STORE_CART_EMPTIED, 0}}));
    EXPECT_EQ(m_cart.GetLineCount(), 0u);
    EXPECT_EQ(m_cart.GetCampaignProduct(), STORE_NO_PRODUCT);
    EXPECT_EQ(m_cart.GetDiscount(), 2u);
}

// A line of another region's variant is re-pointed at the variant of the login's region (the
// region of a territory other than 2 is 1; records of region 0 serve every region), the
// campaign role moving with it.
TEST_F(StoreCartTest, RelocalisingRepointsLinesAtTheRegionsVariant) {
    GcSetLoginTerritory(0);
    ASSERT_EQ(ConstStoreGet(9)->data[CONST_STORE_WORD_REGION], 3u) << "the content's variant of product 9";
    m_cart.AddProduct(9);
    Log().clear();
    m_cart.Relocalise();
    ASSERT_EQ(Log().size(), 2u);
    EXPECT_EQ(Log()[0].msg, (u32)STORE_MSG_CART_ITEM_REPLACED);
    EXPECT_EQ(Log()[0].a, 9u);
    const u32 now = Log()[0].b;
    EXPECT_TRUE(now == 7 || now == 8) << now << ": 7 (every region) and 8 (region 1) share 9's code";
    EXPECT_EQ(Log()[1].msg, (u32)STORE_MSG_CART_RELOCALISED);
    EXPECT_EQ(m_cart.GetLine(0).record->product, now);
    EXPECT_EQ(m_cart.GetCampaignProduct(), now);

    CStoreCart empty;
    Log().clear();
    empty.Relocalise();
    EXPECT_EQ(Log(), (std::vector<Heard>{{STORE_MSG_CART_RELOCALISED, 0, 0}}));
}

u32 Bits(float f) {
    return std::bit_cast<u32>(f);
}

// The three arrays of a product list go to the list, phone and second phone prices of every
// product with the entry's code; a later list without a product leaves it no price of any kind.
TEST_F(StoreCartTest, AProductListSetsAllThreePriceTablesAfresh) {
    auto list = std::make_unique<GcStoreListRecord>();
    std::memset(list.get(), 0, sizeof *list);
    list->x = 2;
    list->y = 1;
    list->count = 1;
    list->values[0] = StoreProductGetCode(61);
    for (u32 k = 0; k < 4; ++k) {
        list->block1[k][0] = Bits(1.0f + (float)k);
        list->block2[k][0] = Bits(10.0f + (float)k);
        list->block3[k][0] = Bits(20.0f + (float)k);
    }
    m_cart.SetProductList(*list);
    EXPECT_EQ(m_cart.GetCurrency(), 2u);
    EXPECT_EQ(m_cart.GetDiscount(), 1u);
    float prices[4], half[4], phone[4], phone3[4];
    StoreGetPrices(61, prices);
    StoreGetHalfPrices(61, half);
    m_cart.ChoosePhoneProduct(61);
    m_cart.GetPhonePrices(phone);
    m_cart.GetPhonePrices3(phone3);
    for (u32 k = 0; k < 4; ++k) {
        EXPECT_EQ(prices[k], 1.0f + (float)k);
        EXPECT_EQ(half[k], (1.0f + (float)k) / 2);
        EXPECT_EQ(phone[k], 20.0f + (float)k) << "the third array";
        EXPECT_EQ(phone3[k], 10.0f + (float)k) << "the second array";
    }
    EXPECT_EQ(m_cart.GetPhoneProductCode(), StoreProductGetCode(61));

    list->values[0] = StoreProductGetCode(62);
    m_cart.SetProductList(*list);
    StoreGetPrices(61, prices);
    m_cart.GetPhonePrices(phone);
    m_cart.GetPhonePrices3(phone3);
    for (u32 k = 0; k < 4; ++k)
        EXPECT_TRUE(prices[k] == 0 && phone[k] == 0 && phone3[k] == 0) << "currency " << k;
}

// Regular prices beside sale prices, per currency.
TEST_F(StoreCartTest, RegularPricesBelongToTheirCurrency) {
    struct Row {
        u32 currency;
        float sale, regular;
    };
    const Row rows[] = {
        {2, 4.49f, 8.99f}, {2, 6.74f, 8.99f}, {2, 4.99f, 0},    {3, 2.99f, 5.99f}, {3, 4.49f, 5.99f},
        {3, 4.95f, 0},     {0, 4.95f, 9.95f}, {1, 4.99f, 9.99f}, {1, 7.49f, 9.99f}, {1, 5.00f, 0},
    };
    auto list = std::make_unique<GcStoreListRecord>();
    std::memset(list.get(), 0, sizeof *list);
    for (const Row& r : rows) {
        list->x = r.currency;
        m_cart.SetProductList(*list);
        EXPECT_EQ(m_cart.StoreGetRegularPrice(r.sale), r.regular) << r.currency << " " << r.sale;
    }
}

// Sale by the store's options and, for campaigns, by the campaign rule.
TEST_F(StoreCartTest, SalesFollowTheOptionsAndTheCampaignRule) {
    struct Row {
        u32 options;
        std::vector<u32> cart;
        u32 product;
        bool againstCart, onSale;
    };
    const Row rows[] = {
        {0x10, {}, 7, true, true},      {0, {}, 7, false, false},      {4, {}, 7, false, true},
        {4, {8}, 8, true, false},       {4, {8, 31}, 31, true, true},  {4, {8, 31}, 32, true, false},
        {4, {8}, 9, true, true},        {4, {}, 9, true, false},       {8, {}, 61, false, true},
        {0x2000, {}, 61, false, true},  {0x2000, {}, 19, false, true}, {0x800, {}, 87, false, true},
        {0x1000, {}, 98, false, true},  {0x1000, {}, 99, false, false},
    };
    for (const Row& r : rows) {
        CStoreCart cart;
        cart.SetOptions(r.options);
        for (u32 p : r.cart)
            cart.AddProduct(p);
        EXPECT_EQ(cart.IsProductOnSale(r.product, r.againstCart), r.onSale)
            << "options " << r.options << " product " << r.product;
    }
}

}  // namespace
}  // namespace StoreTests
