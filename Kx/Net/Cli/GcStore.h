// Store requests of the server client: open and close the store, list offers, price items,
// order with a card or by phone, submit a code, and two queries. Each request is a
// transaction; its completion message starts with the result and carries the reply values.
//
// The card's number and security text are enciphered for the server when the purchase is made
// and only that block and the number's last four characters are kept; a store password sent
// by an order or a code request is wiped once it went out.
#pragma once

#include <cstddef>

#include "Kx/Net/Cli/GcCli.h"

// Completion messages.
enum : u32 {
    GC_APP_STORE_VALUE = 55,     // open (result alone), order and code (the message-28 value)
    GC_APP_STORE_LIST = 56,
    GC_APP_STORE_PURCHASE = 59,
    GC_APP_STORE_PRICES = 60,
    GC_APP_STORE_CLOSE = 62,
    GC_APP_STORE_QUERY = 190,
    GC_APP_ACCOUNT_STATUS = 193,
    GC_APP_STORE_PHONE_ORDER = 201,
};

// Transaction kinds.
constexpr u32 GC_KIND_STORE_OPEN = 28;
constexpr u32 GC_KIND_STORE_LIST = 29;
constexpr u32 GC_KIND_STORE_ORDER = 30;
constexpr u32 GC_KIND_STORE_CODE = 31;
constexpr u32 GC_KIND_STORE_PURCHASE = 32;
constexpr u32 GC_KIND_STORE_PHONE_ORDER = 33;
constexpr u32 GC_KIND_STORE_QUERY = 34;
constexpr u32 GC_KIND_STORE_PRICE_ITEMS = 35;
constexpr u32 GC_KIND_STORE_CLOSE = 36;
constexpr u32 GC_KIND_ACCOUNT_STATUS = 37;

constexpr u32 GC_STORE_LIST_MAX = 128;    // entries of a list
constexpr u32 GC_STORE_ITEMS_MAX = 128;   // items of a purchase or a price request
constexpr u32 GC_STORE_PRICES_MAX = 16;   // entries of each price list
constexpr u32 GC_STORE_ORDER_TEXTS = 16;
constexpr u32 GC_STORE_PURCHASE_TEXTS = 14;
// Units of the order's texts, and of the purchase's (the card number and the security text
// first; the rest as sent after the enciphered block, the card's tail before them).
inline constexpr u32 GC_STORE_ORDER_UNITS[GC_STORE_ORDER_TEXTS] = {64, 16, 256, 32, 28, 28, 32, 32,
                                                                   28, 4,  32, 4,   28, 12, 20, 64};
inline constexpr u32 GC_STORE_PURCHASE_UNITS[GC_STORE_PURCHASE_TEXTS] = {32, 6,  64, 64, 28, 4, 4,
                                                                         12, 8, 32, 28, 64, 64, 10};
enum : u32 {
    GC_STORE_CARD_NUMBER = 0,  // texts of a purchase by index
    GC_STORE_CARD_SECURITY = 1,
    GC_STORE_CARD_EXPIRY = 8,
};
constexpr u32 GC_STORE_CARD_TAIL = 4;  // characters of the card number kept and sent in clear

// ---- Completion records (after the result) ----

// 56: the list. 10,768 bytes as the store reads it; the text at 6800, the rest zero.
constexpr u32 GC_STORE_LIST_RECORD_BYTES = 10768;
struct GcStoreListRecord {
    u32 result;
    u32 x;
    u32 y;
    u32 count;
    u32 values[GC_STORE_LIST_MAX];
    u32 block1[4][GC_STORE_LIST_MAX];  // word k of every entry's first block in block1[k]
    u32 block2[4][GC_STORE_LIST_MAX];
    u32 block3[4][GC_STORE_LIST_MAX];
    u8 reserved1[128];
    char16_t text[16];
    u8 reserved2[GC_STORE_LIST_RECORD_BYTES - 6832];
};
static_assert(sizeof(GcStoreListRecord) == GC_STORE_LIST_RECORD_BYTES);
static_assert(offsetof(GcStoreListRecord, block1) == 528 && offsetof(GcStoreListRecord, block2) == 2576 &&
              offsetof(GcStoreListRecord, block3) == 4624 && offsetof(GcStoreListRecord, text) == 6800);

// 59 and 201, and the head of 60: the totals of message 30.
struct GcStoreTotals {
    u32 a;
    u32 c;
    u32 b;
    f32 d;
    f32 e;
    f32 negF;
    f32 g;
    f32 h;
};
struct GcStoreTotalsRecord {  // 59, 201
    u32 result;
    GcStoreTotals totals;
};
struct GcStorePricesRecord {  // 60
    u32 result;
    GcStoreTotals totals;
    u32 count;
    u32 first[GC_STORE_PRICES_MAX];
    u32 second[GC_STORE_PRICES_MAX];
};
struct GcStoreQueryRecord {  // 190
    u32 result;
    u32 value;
    f32 amount;
    char16_t text1[4];
    char16_t text2[20];
    char16_t text3[16];
};
struct GcStoreValueRecord {  // 55 (order, code), 193
    u32 result;
    u32 value;
};
// 55 of the open request and 62 carry the result alone.

// ---- Requests ----

void GcStoreOpen(u32 p1);
void GcStoreListA();
void GcStoreListB();
void GcStoreSubmitOrder(const u32 values[5], const char16_t* const texts[GC_STORE_ORDER_TEXTS]);
void GcStoreSubmitCode(const char16_t* text, const char16_t* code);
void GcStorePurchase(u32 itemCount, const u32* productIds, const u32* quantities, const u32 values[5],
                     const char16_t* const texts[GC_STORE_PURCHASE_TEXTS]);
void GcStorePhoneOrder(u32 p1, u32 p2, u32 p3, const char16_t* text);
void GcStoreQuery(u32 p1, u32 p2);
void GcStorePriceItems(u32 itemCount, const u32* productIds, const u32* counts);
void GcStoreClose();
void GcRequestAccountStatus();
