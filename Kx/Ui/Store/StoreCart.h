// The store's cart: what the player is about to buy, and what the account may still buy under
// its entitlement rules (which campaigns it owns, which unlocks and items it holds, what the cart
// already brings). It also keeps the currency, discount kind and prices of the last product
// list, the store's option bits, and the campaign product that decides which campaign products
// combine. Every change to the lines is broadcast as a store message. Event thread only.
#pragma once

#include <vector>

#include "Base/Rtl/Types.h"
#include "Kx/Const/ConstStore.h"

struct GcStoreListRecord;
struct GcStoreTotalsRecord;

constexpr u32 STORE_CURRENCIES = 4;   // bounds of a product list's currency
constexpr u32 STORE_DISCOUNTS = 4;    // and of its discount kind
constexpr u32 STORE_LIST_ITEMS = 78;  // the most entries a product list carries
constexpr u32 STORE_CART_ITEMS_MAX = 127;
constexpr u32 STORE_NO_PRODUCT = STORE_PRODUCTS;

// Answers of CanAdd.
enum : u32 {
    STORE_CAN_ADD = 0,
    STORE_CAN_ADD_UNAVAILABLE = 1,      // owned already, or at its maximum
    STORE_CAN_ADD_NEEDS_CAMPAIGN = 2,   // a campaign first
    STORE_CAN_ADD_NEEDS_FIRST = 3,      // the first campaign
    STORE_CAN_ADD_NEEDS_SPECIFIC = 4,   // the campaign it extends
    STORE_CAN_ADD_CART_FULL = 5,        // the cart holds more than 127 items
};

// Campaign unlocks a cart line can bring (HasUnlockingProduct).
enum : u32 {
    STORE_UNLOCK_CAMPAIGN_1 = 0x2,
    STORE_UNLOCK_CAMPAIGN_2 = 0x4,
    STORE_UNLOCK_CAMPAIGN_3 = 0x8,
    STORE_UNLOCK_EXPANSION = 0x10,
    STORE_UNLOCK_CAMPAIGNS = 0xE,
    STORE_UNLOCK_ANY = 0x1E,
};

struct StoreCartLine {
    const ConstStoreProduct* record;
    u32 quantity;
};

class CStoreCart {
public:
    CStoreCart();

    void AddProduct(u32 product);
    void RemoveProduct(u32 product);
    void SetQuantity(u32 product, u32 quantity);
    void Clear();

    u32 CanAdd(u32 product) const;
    u32 GetRemaining(u32 product, bool countCart) const;
    u32 GetQuantity(u32 product) const;
    i32 FindProduct(u32 product) const;
    bool HasUnlockingProduct(u32 mask) const;
    bool IsProductOnSale(u32 product, bool againstCart) const;
    // No product is offered in the product lists, the featured lists or for phone payment.
    static bool IsProductListed(u32 product) {
        (void)product;
        return false;
    }
    // The regular price shown struck beside a sale price in the list's currency; 0: none.
    float StoreGetRegularPrice(float salePrice) const;

    u32 TestOptions(u32 mask) const { return m_options & mask; }
    void SetOptions(u32 options) { m_options = options; }

    // The list's currency and discount kind lie within their bounds (the window refuses others).
    void SetProductList(const GcStoreListRecord& list);
    void OnPurchaseResult(const GcStoreTotalsRecord& answer);
    // Re-points every line at its product's variant for the current region.
    void Relocalise();

    void ChoosePhoneProduct(u32 product);
    u32 GetPhoneProduct() const { return m_phoneProduct; }
    u32 GetPhoneProductCode() const;
    void GetPhonePrices(float out[STORE_CURRENCIES]) const;
    void GetPhonePrices3(float out[STORE_CURRENCIES]) const;

    u32 GetCurrency() const { return m_currency; }
    u32 GetDiscount() const { return m_discount; }
    u32 GetCampaignProduct() const { return m_campaignProduct; }
    bool IsPaid() const { return m_paid != 0; }
    u32 GetLineCount() const { return (u32)m_lines.size(); }
    const StoreCartLine& GetLine(u32 index) const { return m_lines[index]; }
    u32 GetTotalQuantity() const;

private:
    u32 FirstCampaignInCart() const;
    bool Has(u32 product) const { return FindProduct(product) >= 0; }

    std::vector<StoreCartLine> m_lines;
    u32 m_phoneProduct = 0;
    u32 m_currency = 0;
    u32 m_discount = 0;
    u32 m_options = 0;
    u32 m_campaignProduct = STORE_NO_PRODUCT;
    u32 m_paid = 0;
};

// The prices of the last product list, by product and currency: the list price, and half of it.
void StoreGetPrices(u32 product, float out[STORE_CURRENCIES]);
void StoreGetHalfPrices(u32 product, float out[STORE_CURRENCIES]);
// Forgets the prices (the window's destruction).
void StoreClearPrices();
