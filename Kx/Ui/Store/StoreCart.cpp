// The cart's lines, its entitlement rules and the prices of the last product list.
#include "Kx/Ui/Store/StoreCart.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <iterator>

#include "Base/Rtl/Assert.h"
#include "Engine/Frame/Frame.h"
#include "Engine/Text/Text.h"
#include "Kx/Net/Cli/GcCli.h"
#include "Kx/Net/Cli/GcStore.h"
#include "Kx/Ui/Store/StoreMsg.h"

namespace {

// ---- The rules' tables ------------------------------------------------------------------------

constexpr u32 CAMPAIGN_ORDER[] = {14, 7, 8, 9, 10, 11, 12, 31, 32, 33, 34, 35, 36};
// Lines that can lose their right when another line goes, re-checked in this order.
constexpr u32 DEPENDENTS[] = {87, 88, 89, 84, 80, 85, 81, 82, 86, 83, 74, 75, 76, 77, 78, 79, 73, 71, 72,
                              70, 68, 69, 61, 58, 59, 60, 62, 19, 56, 17, 49, 50, 51, 52, 53, 55, 57};

struct EntitlementRow {
    u32 campaigns;  // the account's campaigns (bits 0..2) that make the product pointless
    u32 unlocksA;   // against the low word of the account's second mask
    u32 unlocksB;   // against its high word
    u32 itemType;   // the account item the product brings; 0: none
    u32 product;
};

// Searched from the top, so the rows need no order. A product without a row here has nothing
// remaining in GetRemaining. Where itemType is 0, the rules rest on the campaign and mask columns
// instead of an account item.
constexpr EntitlementRow StoreEntitlement[] = {
    {1, 0, 0, 0, 0},           {1, 0, 0, 0, 1},           {1, 0, 0, 0, 2},           {1, 0, 0, 0, 3},
    {1, 0, 0, 0, 4},           {1, 0, 0, 0, 5},           {2, 0, 0, 0, 7},           {2, 0, 0, 0, 8},
    {2, 0, 0, 0, 9},           {2, 0, 0, 0, 10},          {2, 0, 0, 0, 11},          {2, 0, 0, 0, 12},
    {4, 0, 0, 0, 14},          {1, 0, 0, 0, 6},           {2, 0, 0, 0, 13},          {4, 0, 0, 0, 15},
    {0, 0, 0, 1, 19},          {0, 0, 0, 15, 27},         {0, 0, 0, 17, 28},         {0, 0, 0, 18, 29},
    {1, 0x3F80, 0, 0, 31},     {1, 0x3F80, 0, 0, 32},     {1, 0x3F80, 0, 0, 33},     {1, 0x3F80, 0, 0, 34},
    {1, 0x3F80, 0, 0, 35},     {1, 0x3F80, 0, 0, 36},     {1, 0x3F80, 0, 0, 43},     {1, 0x3F80, 0, 0, 44},
    {1, 0x3F80, 0, 0, 45},     {1, 0x3F80, 0, 0, 46},     {1, 0x3F80, 0, 0, 47},     {1, 0x3F80, 0, 0, 48},
    {0, 0x3F80, 0, 0, 37},     {0, 0x3F80, 0, 0, 38},     {0, 0x3F80, 0, 0, 39},     {0, 0x3F80, 0, 0, 40},
    {0, 0x3F80, 0, 0, 41},     {0, 0x3F80, 0, 0, 42},     {0, 0x20000, 0, 0, 17},    {1, 0x20000, 0, 0, 18},
    {0, 0x10000, 0, 0, 16},    {0, 0, 0, 28, 49},         {0, 0, 0, 29, 50},         {0, 0, 0, 30, 51},
    {0, 0, 0, 31, 52},         {0, 0, 0, 32, 53},         {0, 0, 0, 88, 54},         {0, 0, 0, 33, 55},
    {0, 0, 2, 0, 56},          {0, 0, 0, 87, 57},         {0, 0, 0, 91, 58},         {0, 0, 0, 92, 59},
    {0, 0, 0, 89, 60},         {0, 0, 0, 90, 61},         {0, 0, 0, 93, 62},         {7, 0, 0, 0, 63},
    {1, 0x20000, 0, 0, 64},    {2, 0x20000, 0, 0, 65},    {4, 0x20000, 0, 0, 66},    {7, 0x20000, 0, 0, 67},
    {0, 0, 0, 98, 68},         {0, 0, 0, 99, 69},         {0, 0, 0, 101, 70},        {0, 0, 0, 102, 71},
    {0, 0, 0, 103, 72},        {0, 0, 0, 104, 73},        {0, 0, 0, 105, 74},        {0, 0, 0, 106, 75},
    {0, 0, 0, 107, 76},        {0, 0, 0, 108, 77},        {0, 0, 0, 109, 78},        {0, 0, 0, 110, 79},
    {0, 0, 0, 112, 80},        {0, 0, 0, 114, 81},        {0, 0, 0, 115, 82},        {0, 0, 0, 117, 83},
    {0, 0, 0, 118, 87},        {0, 0, 0, 119, 88},        {0, 0, 0, 120, 89},        {0, 0, 0, 121, 90},
    {0, 0, 0, 122, 91},        {0, 0, 0, 123, 92},        {0, 0, 0, 124, 93},        {0, 0, 0, 125, 94},
    {0, 0, 0, 126, 95},        {0, 0, 0, 129, 96},        {0, 0, 0, 130, 97},        {0, 0, 0, 131, 98},
    {0, 0, 0, 132, 99},
};
static_assert(std::size(StoreEntitlement) == 89);

// Item sets: parts and the bundle that brings them all (item types).
struct ItemSet {
    u32 bundle;
    u32 parts[3];
    // Two-part sets leave the third slot zero, so loops over parts must stop at this count.
    u32 partCount;
};
// No item type occurs twice, neither in two sets nor as both part and bundle, so SetOfPart and
// SetOfBundle have one possible answer for each type.
constexpr ItemSet ITEM_SETS[] = {
    {101, {98, 99}, 2},  {104, {102, 103}, 2}, {107, {105, 106}, 2},      {110, {108, 109}, 2},
    {117, {112, 114, 115}, 3}, {123, {121, 122}, 2}, {126, {124, 125}, 2}, {131, {129, 130}, 2},
};
// The parts that the large set (item 132) brings, and the bundles that count twice toward it.
constexpr u32 LARGE_SET = 132, LARGE_SET_PRODUCT = 99;
// These are exactly the parts of the three bundles in LARGE_SET_BUNDLES, two from each.
constexpr u32 LARGE_SET_PARTS[] = {98, 99, 108, 109, 129, 130};
constexpr u32 LARGE_SET_BUNDLES[] = {101, 110, 131};
// Product numbers, unlike the item types in the two lists above: the products that bring those six
// parts and three bundles. They are searched for in the cart, while the types are looked up on the
// account.
constexpr u32 LARGE_SET_LINES[] = {68, 69, 70, 77, 78, 79, 96, 97, 98};

// The pack items: two kinds and the one that replaces both.
constexpr u32 PACK_SMALL = 118, PACK_LARGE = 119, PACK_ALL = 120;
constexpr u32 PACK_SMALL_PRODUCT = 87, PACK_LARGE_PRODUCT = 88, PACK_ALL_PRODUCT = 89;
// Counted in small packs, with a large one worth three.
constexpr u32 PACK_LIMIT = 8;

constexpr u32 BUNDLE_PRODUCT = 54;  // the item pack that stands for every campaign's items

const EntitlementRow* FindEntitlement(u32 product) {
    for (const EntitlementRow& e : StoreEntitlement)
        if (e.product == product)
            return &e;
    return nullptr;
}

// Meant for nonzero types: 0 marks rows without an item, so it would match the first of those.
u32 ProductOfItemType(u32 type) {
    for (const EntitlementRow& e : StoreEntitlement)
        if (e.itemType == type)
            return e.product;
    return STORE_NO_PRODUCT;
}

const ItemSet* SetOfPart(u32 type) {
    for (const ItemSet& s : ITEM_SETS)
        for (u32 i = 0; i < s.partCount; ++i)
            if (s.parts[i] == type)
                return &s;
    return nullptr;
}

const ItemSet* SetOfBundle(u32 type) {
    for (const ItemSet& s : ITEM_SETS)
        if (s.bundle == type)
            return &s;
    return nullptr;
}

template <size_t N>
bool In(u32 value, const u32 (&list)[N]) {
    return std::find(std::begin(list), std::end(list), value) != std::end(list);
}

bool IsCampaignProduct(u32 product) {
    return In(product, CAMPAIGN_ORDER);
}

u32 Held(u32 type) {
    return GcGetAccountItemCount(type);
}

u32 Remain(u32 max, u32 inCart) {
    // The comparison keeps the unsigned subtraction from wrapping when the cart already holds more
    // than the maximum.
    return max > inCart ? max - inCart : 0;
}

// ---- The prices -------------------------------------------------------------------------------

float s_prices[STORE_PRODUCTS][STORE_CURRENCIES];
float s_prices2[STORE_PRODUCTS][STORE_CURRENCIES];
float s_prices3[STORE_PRODUCTS][STORE_CURRENCIES];

// The list carries prices as the raw bits of a float, so they are reinterpreted, not converted:
// 0x3F800000 is 1.0.
float FloatOf(u32 bits) {
    return std::bit_cast<float>(bits);
}

}  // namespace

// A product the last list did not contain yields zeros in every currency.
void StoreGetPrices(u32 product, float out[STORE_CURRENCIES]) {
    ASSERTMSG(product < STORE_PRODUCTS, "product < STORE_PRODUCTS");
    std::memcpy(out, s_prices[product], sizeof s_prices[product]);
}

void StoreGetHalfPrices(u32 product, float out[STORE_CURRENCIES]) {
    StoreGetPrices(product, out);
    for (u32 k = 0; k < STORE_CURRENCIES; ++k)
        out[k] *= 0.5f;
}

void StoreClearPrices() {
    std::memset(s_prices, 0, sizeof s_prices);
    std::memset(s_prices2, 0, sizeof s_prices2);
    std::memset(s_prices3, 0, sizeof s_prices3);
}

// ---- CStoreCart -------------------------------------------------------------------------------

CStoreCart::CStoreCart() {
    // Room set aside up front, not a limit; the vector can still grow.
    m_lines.reserve(32);
}

// The index holds only until a line is removed, because RemoveProduct moves the last line into the
// gap.
i32 CStoreCart::FindProduct(u32 product) const {
    for (size_t i = 0; i < m_lines.size(); ++i)
        if (m_lines[i].record->product == product)
            return (i32)i;
    return -1;
}

u32 CStoreCart::GetQuantity(u32 product) const {
    const i32 i = FindProduct(product);
    return i < 0 ? 0 : m_lines[(size_t)i].quantity;
}

// Counts units rather than lines, so two lines with quantities 3 and 1 give 4.
u32 CStoreCart::GetTotalQuantity() const {
    u32 total = 0;
    for (const StoreCartLine& line : m_lines)
        total += line.quantity;
    return total;
}

// The answer follows CAMPAIGN_ORDER, not the order of adding: with 31 and 14 in the cart it is 14.
u32 CStoreCart::FirstCampaignInCart() const {
    for (u32 p : CAMPAIGN_ORDER)
        if (Has(p))
            return p;
    return STORE_NO_PRODUCT;
}

// Adds one unit without consulting CanAdd, so that question has to be asked beforehand. A product
// already in the cart raises its line's quantity, which keeps each product to a single line.
void CStoreCart::AddProduct(u32 product) {
    if (const i32 i = FindProduct(product); i >= 0) {
        StoreCartLine& line = m_lines[(size_t)i];
        ++line.quantity;
        // The message carries the address of a local, so a receiver must copy what it needs before
        // the broadcast returns.
        const StoreQuantityChange change{product, line.quantity};
        FrameBroadcast(STORE_MSG_CART_QUANTITY_CHANGED, (uintptr_t)&change, 0);
        return;
    }
    m_lines.push_back({ConstStoreGet(product), 1});
    // The first campaign product becomes the leading one; a further one has the leader chosen
    // again by CAMPAIGN_ORDER. With 31 leading, adding 7 makes 7 the leader. The new line is
    // already in place, so the search sees it.
    if (IsCampaignProduct(product))
        m_campaignProduct = m_campaignProduct == STORE_NO_PRODUCT ? product : FirstCampaignInCart();
    FrameBroadcast(STORE_MSG_CART_ITEM_ADDED, product, 0);
}

// The product must have a line. Its slot is filled with the last line, so the order of lines is
// not kept. Removal can cascade to other lines, and each of those sends its own message.
void CStoreCart::RemoveProduct(u32 product) {
    const i32 index = FindProduct(product);
    ASSERTMSG(index != -1, "index != (unsigned)-1");
    m_lines[(size_t)index] = m_lines.back();
    m_lines.pop_back();
    // Has to wait until the line is gone, or the search could return the product being removed.
    if (product == m_campaignProduct)
        m_campaignProduct = FirstCampaignInCart();
    FrameBroadcast(STORE_MSG_CART_ITEM_REMOVED, product, 0);
    // A line that now needs what the cart no longer brings goes too. An overfull cart (answer 5)
    // says nothing of a line's right, so it takes no line with it.
    for (u32 dependent : DEPENDENTS) {
        if (!Has(dependent))
            continue;
        const u32 can = CanAdd(dependent);
        // The recursive call rechecks the whole table, and the Has test above skips whatever it
        // took. The recursion ends because each call removes a line. On an account without
        // campaigns, removing 31 from a cart of 31 and 58 leaves 58 with the answer that a
        // campaign is needed, so 58 goes too.
        if (can == STORE_CAN_ADD_NEEDS_CAMPAIGN || can == STORE_CAN_ADD_NEEDS_FIRST || can == STORE_CAN_ADD_NEEDS_SPECIFIC)
            RemoveProduct(dependent);
    }
}

void CStoreCart::SetQuantity(u32 product, u32 quantity) {
    const i32 index = FindProduct(product);
    ASSERTMSG(index != -1, "index != (unsigned)-1");
    StoreCartLine& line = m_lines[(size_t)index];
    // The product's own cart quantity is left out because the new quantity replaces it: with a
    // plain maximum of 5 and 2 in the cart, a request for 9 becomes 5, not 3. A quantity of 0
    // keeps the line.
    line.quantity = std::min(quantity, GetRemaining(product, false));
    const StoreQuantityChange change{product, line.quantity};
    FrameBroadcast(STORE_MSG_CART_QUANTITY_CHANGED, (uintptr_t)&change, 0);
}

// The lines' own messages go out while the lines are still there, and STORE_CART_EMPTIED follows
// once the cart is empty. RemoveProduct is bypassed, so the dependents are not rechecked for every
// line.
void CStoreCart::Clear() {
    for (const StoreCartLine& line : m_lines)
        FrameBroadcast(STORE_MSG_CART_ITEM_REMOVED, line.record->product, 0);
    m_lines.clear();
    FrameBroadcast(STORE_MSG_CART_ITEM_REMOVED, STORE_CART_EMPTIED, 0);
    if (m_campaignProduct != STORE_NO_PRODUCT) {
        m_campaignProduct = STORE_NO_PRODUCT;
        // Until a payment is recorded, emptying a cart that had a campaign product returns the
        // discount to state 2, in which IsProductOnSale can offer any campaign product while none
        // is in the cart.
        if (!m_paid)
            m_discount = 2;
    }
}

// One line matching any one of the mask's groups is enough. Product 67 belongs to all four groups,
// while 63 covers the three campaigns but not the expansion.
bool CStoreCart::HasUnlockingProduct(u32 mask) const {
    for (const StoreCartLine& line : m_lines) {
        const u32 p = line.record->product;
        if ((mask & STORE_UNLOCK_CAMPAIGN_1) && ((p >= 31 && p <= 36) || p == 63 || p == 18 || p == 64 || p == 67))
            return true;
        if ((mask & STORE_UNLOCK_CAMPAIGN_2) && ((p >= 7 && p <= 12) || p == 63 || p == 65 || p == 67))
            return true;
        if ((mask & STORE_UNLOCK_CAMPAIGN_3) && (p == 14 || p == 63 || p == 66 || p == 67))
            return true;
        if ((mask & STORE_UNLOCK_EXPANSION) && (p == 17 || p == 18 || (p >= 64 && p <= 67)))
            return true;
    }
    return false;
}

u32 CStoreCart::CanAdd(u32 product) const {
    // Tested before any entitlement, so an overfull cart hides every other answer, including the
    // ones RemoveProduct acts on.
    if (GetTotalQuantity() > STORE_CART_ITEMS_MAX)
        return STORE_CAN_ADD_CART_FULL;
    // Everything below only explains a remaining count of zero, so STORE_CAN_ADD can no longer be
    // the result. The conditions repeat the prerequisites of GetRemaining and have to change along
    // with them.
    if (GetRemaining(product, true) > 0)
        return STORE_CAN_ADD;
    const u64 a = GcGetAccountMaskA();
    const bool secondExpansion = (GcGetAccountMaskB() >> 32) & 1;
    const u32 p = product;
    // When the prerequisite is met, the zero must have another cause and the answer is
    // unavailable; otherwise the missing campaign is named. The groups below follow the same
    // pattern.
    if (p == 17 || p == 56)
        return (a & 7) || HasUnlockingProduct(STORE_UNLOCK_CAMPAIGNS) ? STORE_CAN_ADD_UNAVAILABLE : STORE_CAN_ADD_NEEDS_CAMPAIGN;
    if (p == 19 || (p >= 58 && p <= 62) || (p >= 68 && p <= 83) || p == 87 || (p >= 90 && p <= 99))
        return (a & 0x3F) || HasUnlockingProduct(STORE_UNLOCK_ANY) ? STORE_CAN_ADD_UNAVAILABLE : STORE_CAN_ADD_NEEDS_CAMPAIGN;
    if (p >= 37 && p <= 42)
        return (a & 1) ? STORE_CAN_ADD_UNAVAILABLE : STORE_CAN_ADD_NEEDS_FIRST;
    if (p == 57)
        return (a & 7) || HasUnlockingProduct(STORE_UNLOCK_ANY) ? STORE_CAN_ADD_UNAVAILABLE : STORE_CAN_ADD_NEEDS_CAMPAIGN;
    if ((p >= 49 && p <= 53) || p == 55) {
        u32 unlock = STORE_UNLOCK_ANY;
        bool owned = false;
        // Each of 50 to 53 has its own account bit and its own group of unlocking products, while
        // 49 and 55 accept any of the six low bits. Product 51, for instance, needs bit 0x10, a
        // second-campaign product in the cart, or product 54.
        switch (p) {
            case 50: owned = a & 0x08; unlock = STORE_UNLOCK_CAMPAIGN_1; break;
            case 51: owned = a & 0x10; unlock = STORE_UNLOCK_CAMPAIGN_2; break;
            case 52: owned = a & 0x20; unlock = STORE_UNLOCK_CAMPAIGN_3; break;
            case 53: owned = secondExpansion; unlock = STORE_UNLOCK_EXPANSION; break;
            default: owned = a & 0x3F; break;
        }
        if (owned || HasUnlockingProduct(unlock) || Has(BUNDLE_PRODUCT))
            return STORE_CAN_ADD_UNAVAILABLE;
        return STORE_CAN_ADD_NEEDS_SPECIFIC;
    }
    return STORE_CAN_ADD_UNAVAILABLE;
}

// Applies the rules from the special products down to the general ones, and the first that fits
// decides. With countCart false the product's quantity is not subtracted from the plain maximum,
// but the rest of the cart still influences the rules.
u32 CStoreCart::GetRemaining(u32 product, bool countCart) const {
    const ConstStoreProduct* record = ConstStoreGet(product);
    const u32 p = record->product;
    // The record's flag word serves as the largest quantity allowed.
    const u32 max = record->flag;
    const u32 inCart = countCart ? GetQuantity(p) : 0;
    const u64 a = GcGetAccountMaskA();
    const u64 b = GcGetAccountMaskB();
    const u32 d = (u32)(a & 0x3F);
    const EntitlementRow* row = FindEntitlement(p);
    if (!row)
        return 0;

    if (p == 63 || p == 67) {
        // These sets bring several campaigns, so they are refused once the account has two of
        // them: low bits 101 count as 2 and give 0, while 001 counts as 1 and passes.
        if (std::popcount(d & 7) > 1 || HasUnlockingProduct(STORE_UNLOCK_CAMPAIGN_1) ||
            HasUnlockingProduct(STORE_UNLOCK_CAMPAIGN_2))
            return 0;
        return HasUnlockingProduct(STORE_UNLOCK_CAMPAIGN_3) ? 0 : Remain(max, inCart);
    }
    // A product is pointless once a campaign in its row is on the account or comes with a cart
    // line. Product 7 has campaign bit 2, so 65 in the cart already rules it out.
    if (((row->campaigns & 1) && HasUnlockingProduct(STORE_UNLOCK_CAMPAIGN_1)) ||
        ((row->campaigns & 2) && HasUnlockingProduct(STORE_UNLOCK_CAMPAIGN_2)) ||
        ((row->campaigns & 4) && HasUnlockingProduct(STORE_UNLOCK_CAMPAIGN_3)) || (d & row->campaigns))
        return 0;
    if (p >= 31 && p <= 36)
        return Remain(max, inCart);
    if (p >= 64 && p <= 66) {
        const u32 unlock = p == 64 ? STORE_UNLOCK_CAMPAIGN_1 : p == 65 ? STORE_UNLOCK_CAMPAIGN_2 : STORE_UNLOCK_CAMPAIGN_3;
        if (Has(17) || HasUnlockingProduct(unlock))
            return 0;
        return Held(row->itemType) ? 0 : Remain(max, inCart);
    }
    if (p == 57) {
        if (!d || HasUnlockingProduct(STORE_UNLOCK_ANY))
            return 0;
        return Held(row->itemType) ? 0 : Remain(max, inCart);
    }

    // The constants limit the test to the bits the table uses: 0x33F80 is 0x3F80 together with
    // 0x10000 and 0x20000. Product 17 is therefore refused when the mask's low word has 0x20000.
    if (((u32)b & row->unlocksA & 0x33F80) || ((u32)(b >> 32) & row->unlocksB & 3))
        return 0;
    if (!row->itemType) {
        // Refused beside a cart line that brings the same expansion, and also when there is no
        // campaign on the account or in the cart to extend.
        if (p == 17 && (Has(18) || Has(64) || Has(65) || Has(66) || Has(67) ||
                        (!(d & 7) && !HasUnlockingProduct(STORE_UNLOCK_CAMPAIGNS))))
            return 0;
        if (p == 18 && (Has(17) || HasUnlockingProduct(STORE_UNLOCK_CAMPAIGN_1)))
            return 0;
        if (p == 56 && !(d & 7) && !HasUnlockingProduct(STORE_UNLOCK_CAMPAIGNS))
            return 0;
        // Products 31 to 36 have already returned, so the rows left with this mask are 43 to 48,
        // which carry a campaign bit, and 37 to 42, which do not and need the first campaign on
        // the account.
        if (row->unlocksA == 0x3F80) {
            if (row->campaigns)
                return Has(18) ? 0 : Remain(max, inCart);
            return (d & 1) ? Remain(max, inCart) : 0;
        }
        return Remain(max, inCart);
    }

    // Products that bring an account item.
    const u32 type = row->itemType;
    const u32 h = Held(type);
    // Takes in both the account and the cart, so one-off items answered through it cannot be put
    // in the cart twice.
    const bool absent = !h && !Has(p);
    const bool base = d || HasUnlockingProduct(STORE_UNLOCK_ANY);
    // Item types and cart lines use different numbers, so the type is turned into its product
    // before the cart is searched. The callers pass types that have a row in the table.
    auto absentType = [this](u32 t) { return !Held(t) && !Has(ProductOfItemType(t)); };
    auto asSingleCampaignItem = [&]() -> u32 {  // the last campaign's items
        if (!d && !HasUnlockingProduct(STORE_UNLOCK_ANY) && !Has(BUNDLE_PRODUCT))
            return 0;
        return absent ? 1 : 0;
    };
    switch (type) {
        case 1: {
            if (!base)
                return 0;
            // The expansion bit counts like a further campaign, and each one beyond the first lets
            // two held items go uncounted. With two campaigns and 5 held, 5 - 2 = 3 count against
            // the maximum.
            const i32 e = std::popcount(d & 7) + ((b & 0x20000) ? 1 : 0);
            const i32 reduced = std::max((i32)h - 2 * std::max(e - 1, 0), 0);
            return inCart + (u32)reduced < max ? max - (u32)reduced : 0;
        }
        case 15:
        case 17:
        case 18: return absent ? 1 : 0;
        case 27:
        case 88:
            // Each of the first, second and fourth pairs is satisfied by either of its item types,
            // and 32 stands alone. The pack is refused only when all four are covered, since it
            // would then add nothing.
            if ((Held(15) || Held(29)) && (Held(17) || Held(30)) && Held(32) && (Held(18) || Held(31)))
                return 0;
            return absent ? 1 : 0;
        case 28:
            if (Held(15) || Held(17) || Held(18))
                return 0;
            return asSingleCampaignItem();
        case 33: return asSingleCampaignItem();
        case 29:
        case 30:
        case 31: {
            // Maps types 29, 30 and 31 to 0, 1 and 2, which pick the matching older item, unlock
            // group and account bit. Type 30 gives 1: item 17, the second campaign and bit 8 << 1
            // = 0x10.
            const u32 i = type - 29;
            if (Held(i == 0 ? 15 : i == 1 ? 17 : 18))
                return 0;
            const u32 unlock = i == 0 ? STORE_UNLOCK_CAMPAIGN_1 : i == 1 ? STORE_UNLOCK_CAMPAIGN_2 : STORE_UNLOCK_CAMPAIGN_3;
            if (!(a & (8u << i)) && !HasUnlockingProduct(unlock) && !Has(BUNDLE_PRODUCT))
                return 0;
            return absent ? 1 : 0;
        }
        case 32:
            if (!((b >> 32) & 1) && !HasUnlockingProduct(STORE_UNLOCK_EXPANSION) && !Has(BUNDLE_PRODUCT))
                return 0;
            return absent ? 1 : 0;
        case 89:
        case 90:
        case 91:
        case 92:
        case 93:
            if (!base)
                return 0;
            return inCart + h < max ? max - h : 0;
        case PACK_SMALL:
        case PACK_LARGE: {
            if (!base || Held(PACK_ALL) || Has(PACK_ALL_PRODUCT))
                return 0;
            // Weighs what the account holds together with what the cart has: one small and one
            // large pack make 1 + 3 = 4.
            const u32 n = Held(PACK_SMALL) + GetQuantity(PACK_SMALL_PRODUCT) +
                          3 * (Held(PACK_LARGE) + GetQuantity(PACK_LARGE_PRODUCT));
            if (type == PACK_SMALL)
                return n <= PACK_LIMIT ? Remain(max, n) : 0;
            // Each large pack adds 3 and the total must not pass 8: from 2, two more reach 2 + 6 =
            // 8, and from 5, one more reaches 5 + 3 = 8.
            return n <= 2 ? 2 : n <= 5 ? 1 : 0;
        }
        case PACK_ALL:
            // The combined pack replaces both kinds, so any small or large one, held or in the
            // cart, rules it out.
            return !Held(PACK_SMALL) && !Held(PACK_LARGE) && !Has(PACK_SMALL_PRODUCT) && !Has(PACK_LARGE_PRODUCT) &&
                           absent
                       ? 1
                       : 0;
        default: break;
    }
    if (const ItemSet* set = SetOfPart(type)) {
        if (h || inCart || !base)
            return 0;
        // The large set already brings these parts, so holding it or having it in the cart makes
        // them redundant.
        if (In(type, LARGE_SET_PARTS) && (Held(LARGE_SET) || Has(LARGE_SET_PRODUCT)))
            return 0;
        // A part is offered only while its own bundle is neither held nor in the cart.
        return absentType(set->bundle) ? 1 : 0;
    }
    if (const ItemSet* set = SetOfBundle(type)) {
        if (h || inCart || !base)
            return 0;
        if (set->partCount == 3) {
            u32 present = 0;
            for (u32 i = 0; i < 3; ++i)
                present += absentType(set->parts[i]) ? 0 : 1;
            // The three-part bundle stays on offer with one part already present: item 112 alone
            // still allows it, 112 and 114 together do not.
            return present <= 1 ? 1 : 0;
        }
        if (In(type, LARGE_SET_BUNDLES)) {
            if (Held(LARGE_SET) || Has(LARGE_SET_PRODUCT))
                return 0;
            // Bundles within the large set are offered as long as one of their two parts is
            // missing, whereas the other two-part bundles below need both to be missing.
            return absentType(set->parts[0]) || absentType(set->parts[1]) ? 1 : 0;
        }
        return absentType(set->parts[0]) && absentType(set->parts[1]) ? 1 : 0;
    }
    if (type == LARGE_SET) {
        if (h || inCart || !base)
            return 0;
        // The cart must be free of every product the set would duplicate; what the account holds
        // is weighed separately below.
        for (u32 line : LARGE_SET_LINES)
            if (Has(line))
                return 0;
        u32 count = 0;
        for (u32 t : LARGE_SET_PARTS)
            count += Held(t) ? 1 : 0;
        for (u32 t : LARGE_SET_BUNDLES)
            count += Held(t) ? 2 : 0;
        // The six parts make a total of 6, with a bundle standing for two. Holding part 98 and
        // bundle 110 gives 1 + 2 = 3, so the set is offered; all three bundles give 6 and it is
        // refused.
        return count <= 5 ? 1 : 0;
    }
    return Remain(max, inCart);
}

bool CStoreCart::IsProductOnSale(u32 product, bool againstCart) const {
    const u32 o = m_options;
    if (IsCampaignProduct(product)) {
        // This option puts every campaign product on sale whatever the cart holds; the next one
        // leads to the rules that depend on the cart.
        if (o & 0x10)
            return true;
        if (!(o & 4))
            return false;
        if (!againstCart)
            return true;
        // In this state the sale belongs to the leading campaign product, or to any campaign
        // product while the cart has none.
        if (m_discount == 2)
            return product == m_campaignProduct || m_campaignProduct == STORE_NO_PRODUCT;
        if (product == m_campaignProduct)
            return false;
        // In the other states the leader pays in full and the sale goes to one further campaign
        // product. With 14, 7 and 31 in the cart and 14 leading, 7 is on sale and 31 is not. When
        // the leader is alone, every other campaign product qualifies.
        for (u32 p : CAMPAIGN_ORDER)
            if (p != m_campaignProduct && Has(p))
                return p == product;
        return m_campaignProduct != STORE_NO_PRODUCT;
    }
    switch (product) {
        case 17:
        case 63: return o & 0x10;
        case 19: return o & 0x2000;
        case 49:
        case 50:
        case 51:
        case 52:
        case 53:
        case 87: return o & 0x800;
        case 61: return o & (0x8 | 0x2000);
        case 70:
        case 79:
        case 98: return o & 0x1000;
        default: return false;
    }
}

// Maps a known sale price to its full price; 0 means there is none to show. The currency has to be
// settled first, because 4.49 leads to 8.99 in currency 2 but to 5.99 in currency 3. The
// comparisons are exact, so a price that is off in its last bit finds no match.
float CStoreCart::StoreGetRegularPrice(float salePrice) const {
    switch (m_currency) {
        case 2:
            if (salePrice == 4.49f || salePrice == 6.74f)
                return 8.99f;
            return 0;
        case 3:
            if (salePrice == 2.99f || salePrice == 4.49f)
                return 5.99f;
            return 0;
        case 0:
        case 1:
            if (salePrice == 4.95f)
                return 9.95f;
            if (salePrice == 4.99f || salePrice == 7.49f)
                return 9.99f;
            return 0;
        default: return 0;
    }
}

void CStoreCart::SetProductList(const GcStoreListRecord& list) {
    ASSERTMSG(list.x < STORE_CURRENCIES && list.y < STORE_DISCOUNTS && list.count <= STORE_LIST_ITEMS,
              "list within bounds");
    m_currency = list.x;
    // All three tables: a product the new list leaves out keeps no phone price of the last one.
    StoreClearPrices();
    for (u32 i = 0; i < list.count; ++i) {
        // The search goes on after a match, because several products can share one code and all of
        // them take the entry's prices.
        for (u32 j = 0; j < STORE_PRODUCTS; ++j) {
            if (StoreProductGetCode(j) != list.values[i])
                continue;
            for (u32 k = 0; k < STORE_CURRENCIES; ++k) {
                s_prices[j][k] = FloatOf(list.block1[k][i]);
                // The second table is filled from block3 and the third from block2; the numbers
                // cross, so keep the pairing when editing.
                s_prices2[j][k] = FloatOf(list.block3[k][i]);
                s_prices3[j][k] = FloatOf(list.block2[k][i]);
            }
        }
    }
    m_discount = list.y;
}

void CStoreCart::OnPurchaseResult(const GcStoreTotalsRecord& answer) {
    u8 bytes[sizeof answer];
    std::memcpy(bytes, &answer, sizeof answer);
    float charged;
    // Copying the bytes out reads the float at offset 24 without relying on alignment or on a
    // pointer of another type.
    std::memcpy(&charged, bytes + 24, sizeof charged);
    if (charged > 0)
        m_paid = 1;
}

void CStoreCart::Relocalise() {
    const u32 region = ConstStoreGetRegion(GcGetLoginTerritory(), TextGetLanguage());
    // The first line stands for all of them, since a change of region is applied to the whole cart
    // in one pass. An empty cart still goes on to the closing broadcast.
    if (!m_lines.empty() && m_lines.front().record->data[CONST_STORE_WORD_REGION] == region)
        return;
    for (StoreCartLine& line : m_lines) {
        const u32 old = line.record->product;
        const u32 code = StoreProductGetCode(old);
        const ConstStoreRun run = ConstStoreGetCategory(line.record->category);
        // The run's last pointer is part of the run, hence the inclusive comparison.
        for (const ConstStoreProduct* const* r = run.first; r <= run.last; ++r) {
            const u32 variant = (*r)->data[CONST_STORE_WORD_REGION];
            // A variant fits when it has the same product code and is made for this region or for
            // none in particular (0). The first fit is taken, and a line without one keeps its
            // record.
            if (StoreProductGetCode((*r)->product) != code || (variant != region && variant != 0))
                continue;
            line.record = *r;
            // The leading campaign product is stored by number, so it must follow the line to its
            // new number, or later comparisons would miss it.
            if (old == m_campaignProduct)
                m_campaignProduct = (*r)->product;
            const StoreReplacement replaced{old, (*r)->product};
            FrameBroadcast(STORE_MSG_CART_ITEM_REPLACED, (uintptr_t)&replaced, 0);
            break;
        }
    }
    FrameBroadcast(STORE_MSG_CART_RELOCALISED, 0, 0);
}

void CStoreCart::ChoosePhoneProduct(u32 product) {
    m_phoneProduct = product;
    FrameBroadcast(STORE_MSG_PHONE_PAYMENT, product, 0);
}

u32 CStoreCart::GetPhoneProductCode() const {
    return StoreProductGetCode(m_phoneProduct);
}

// Depends on ChoosePhoneProduct having set the product, whose number is the row read here. The
// prices are those of the last product list, or zeros if that list left the product out.
void CStoreCart::GetPhonePrices(float out[STORE_CURRENCIES]) const {
    std::memcpy(out, s_prices2[m_phoneProduct], sizeof s_prices2[m_phoneProduct]);
}

void CStoreCart::GetPhonePrices3(float out[STORE_CURRENCIES]) const {
    std::memcpy(out, s_prices3[m_phoneProduct], sizeof s_prices3[m_phoneProduct]);
}
