// What the store window's files share: its states, children and notifications.
#pragma once

#include "Base/Rtl/Types.h"

enum : u32 {
    STORE_STATE_CHECKOUT = 0,
    STORE_STATE_CONFIRM = 1,
    STORE_STATE_CREATE_LOGIN = 2,
    STORE_STATE_CREATE_NEW = 3,
    STORE_STATE_LINK = 4,
    STORE_STATE_LINK_LOGIN = 5,
    STORE_STATE_PHONE_PAY = 6,
    STORE_STATE_PROMO = 7,
    STORE_STATE_START_PAGE = 8,
    STORE_STATE_STORE_START = 9,
    STORE_STATE_STORE_LAST = 10,
    STORE_STATES = 11,
    // As a next state: the page's Next button submits the page; never entered.
    STORE_STATE_SUBMIT = STORE_STATES,
};

// Children of the store frame: the pages (0..20), then the boxes it opens.
enum : u32 {
    STORE_CHILD_BTN_CANCEL = 0,
    STORE_CHILD_BTN_NEXT = 1,
    STORE_CHILD_BTN_PREV = 2,
    STORE_CHILD_BTN_SHOP_PREV = 3,
    STORE_CHILD_CATEGORIES = 4,
    STORE_CHILD_CHECKOUT = 5,
    STORE_CHILD_CHECKOUT_NEXT = 6,
    STORE_CHILD_CONFIRM = 7,
    STORE_CHILD_CREATE_LOGIN = 8,
    STORE_CHILD_CREATE_NEW = 9,
    STORE_CHILD_NEW_NEXT = 10,
    STORE_CHILD_LINK_EXISTING = 11,
    STORE_CHILD_LOGIN_NEXT = 12,
    STORE_CHILD_LOGO = 13,
    STORE_CHILD_PHONE_PAYMENT = 14,
    STORE_CHILD_PROMO = 15,
    STORE_CHILD_NAV_BAR = 16,
    STORE_CHILD_START_PAGE = 17,
    STORE_CHILD_STORE = 18,
    STORE_CHILD_TOP_BAR = 19,
    STORE_CHILD_WARNING = 20,
    STORE_PAGES = 21,
    STORE_CHILD_LEAVE_QUESTION = 22,
    STORE_CHILD_PURCHASE_WAIT = 23,
    STORE_CHILD_ACCOUNT_WAIT = 24,
    STORE_CHILD_NET_WAIT = 25,
    STORE_CHILD_CHECKOUT_BOX = 26,
    STORE_CHILD_SESSION_ERROR = 27,
    STORE_CHILD_LIST_ERROR = 28,
    STORE_CHILD_PURCHASE_ERROR = 29,
    STORE_CHILD_SESSION_ERROR_11 = 30,
    STORE_CHILD_PHONE_ERROR = 31,
};

// Notifications the store's children raise.
enum : u32 {
    STORE_NOTIFY_DONE = 6,     // a button pressed, a page complete or not (data), a box dismissed
    STORE_NOTIFY_OTHER = 7,    // a page's second action, an error box's retry
    STORE_NOTIFY_BOX_BUTTON = 10,
    STORE_NOTIFY_ACCEPTED = 11,
    STORE_NOTIFY_CHECKOUT = 70,  // the navigation bar's checkout
    STORE_NOTIFY_LEAVE = 71,     // and its leave
};

// Control messages to the pages.
enum : u32 {
    STORE_CTL_RESET = 70,  // a page starts over; the checkout and confirm pages: fill or take a record
    STORE_CTL_UPDATE = 71, // the checkout page re-reads the cart; the navigation bar: its cart button's rect
    STORE_CTL_LEAVE_AGAIN = 72,
    STORE_CTL_CHECKOUT_ALLOWED = 73,
};

// Session results.
enum : u32 {
    STORE_RESULT_OK = 0,
    STORE_RESULT_SESSION_BUSY = 11,
    STORE_RESULT_NO_ACCOUNT = 176,
};

// What the pages fill for the window's requests (their texts stay the page's until the request
// went out).
struct StorePurchaseFields {  // the checkout page, control message 70
    u32 count;
    u32 codes[128];
    u32 quantities[128];
    u32 values[5];
    const char16_t* texts[14];
};
struct StoreAccountFields {  // the two creation pages, control message 70
    u32 values[5];
    const char16_t* texts[16];
};
constexpr u32 STORE_LOGIN_UNITS = 65, STORE_PASSWORD_UNITS = 17;
struct StoreLinkFields {  // the link page, control message 71
    char16_t login[STORE_LOGIN_UNITS];
    char16_t password[STORE_PASSWORD_UNITS];
};
