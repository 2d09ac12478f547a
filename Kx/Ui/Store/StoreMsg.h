// The store's local messages: the store window and its pages never call each other; they
// broadcast these (FrameBroadcast, wparam the payload) and answer those they registered for. A
// query passes the address of a word that the answering frame fills.
#pragma once

#include "Base/Rtl/Types.h"

enum : u32 {
    STORE_MSG_CART_ITEM_ADDED = 0x20000000,        // product
    STORE_MSG_CATEGORY_SHOWN = 0x20000001,         // category
    STORE_MSG_PURCHASE_DONE = 0x20000002,          // 1 success, 0 failure
    STORE_MSG_LIST_RESET = 0x20000003,             // none
    STORE_MSG_GET_CART = 0x20000004,               // out: CStoreCart*
    STORE_MSG_GET_CATEGORY = 0x20000005,           // out: u32 category
    STORE_MSG_FILE_READY = 0x20000006,             // archive file id
    STORE_MSG_PRODUCT_SELECTED = 0x20000007,       // product
    STORE_MSG_PHONE_PAYMENT = 0x20000008,          // product
    STORE_MSG_PURCHASE_STARTED = 0x20000009,       // none
    STORE_MSG_CART_ITEM_REMOVED = 0x2000000A,      // product, or STORE_CART_EMPTIED after a Clear
    STORE_MSG_CART_QUANTITY_CHANGED = 0x2000000B,  // const StoreQuantityChange*
    STORE_MSG_SHOW_CATEGORY = 0x2000000C,          // category
    STORE_MSG_SHOW_PROMO = 0x2000000D,             // none
    STORE_MSG_CART_ITEM_REPLACED = 0x2000000E,     // const StoreReplacement*
    STORE_MSG_CART_RELOCALISED = 0x2000000F,       // none
    STORE_MSG_LINK_PAGE_SHOWN = 0x20000010,        // none
};

constexpr uintptr_t STORE_CART_EMPTIED = (uintptr_t)-1;

struct StoreQuantityChange {
    u32 product;
    u32 quantity;
};
struct StoreReplacement {
    u32 oldProduct;
    u32 newProduct;
};
