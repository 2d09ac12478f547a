// The account settings window (the game root's child 2) and its postal-address page. The window
// lets the player pick what to change on the account (name, password, address) and sends them to
// the account web page for it; it also shows the password-reset notice. Event thread only.
//
//   ActEditProc        the window; style ACT_EDIT_STYLE_PASSWORD_RESET opens the reset notice,
//                      any other the type page of the account's kind
//   ActCrAddressProc   the address page: names, two address lines, city, postal code, country
#pragma once

#include "Base/Rtl/Types.h"
#include "Engine/Frame/Frame.h"

i32 ActEditProc(const FrameMsgHeader& hdr, uintptr_t wparam, uintptr_t lparam);
i32 ActCrAddressProc(const FrameMsgHeader& hdr, uintptr_t wparam, uintptr_t lparam);

constexpr u32 ACT_EDIT_STYLE_PASSWORD_RESET = 0x2000;
constexpr u32 ACT_EDIT_NOTIFY_CLOSED = 6;

// Pages of the settings window. ADDRESS .. EMAIL are handled by the account web page.
enum : u32 {
    ACT_EDIT_STATE_ADDRESS = 0,
    ACT_EDIT_STATE_PASSWORD = 1,
    ACT_EDIT_STATE_WEB_4 = 2,
    ACT_EDIT_STATE_WEB_5 = 3,
    ACT_EDIT_STATE_WEB_6 = 4,
    ACT_EDIT_STATE_WEB_7 = 5,
    ACT_EDIT_STATE_WEB_8 = 6,
    ACT_EDIT_STATE_WEB_9 = 7,
    ACT_EDIT_STATE_WEB_10 = 8,
    ACT_EDIT_STATE_EMAIL = 9,
    ACT_EDIT_STATE_PASSWORD_RESET = 10,
    ACT_EDIT_STATE_TYPE = 11,
    ACT_EDIT_STATE_TYPE_NAME = 12,
    ACT_EDIT_STATE_TYPE_COIN_A = 13,
    ACT_EDIT_STATE_TYPE_COIN_B = 14,
    ACT_EDIT_STATE_TYPE_COIN_C = 15,
    ACT_EDIT_STATE_TYPE_PORTAL = 16,
    ACT_EDIT_STATES = 17,
};

// Children of the settings window.
enum : u32 {
    ACT_EDIT_CHILD_BOTTOM_BAR = 0,
    ACT_EDIT_CHILD_ADDRESS = 1,
    ACT_EDIT_CHILD_PASSWORD = 2,
    ACT_EDIT_CHILD_WEB = 3,
    ACT_EDIT_CHILD_EMAIL = 4,
    ACT_EDIT_CHILD_PASSWORD_RESET = 5,
    ACT_EDIT_CHILD_CHANGE = 6,
    ACT_EDIT_CHILD_RESET = 7,
    ACT_EDIT_CHILD_CANCEL = 8,
    ACT_EDIT_CHILD_NEXT = 10,
    ACT_EDIT_CHILD_PREV = 12,
    ACT_EDIT_CHILD_TITLE = 13,
    ACT_EDIT_CHILD_TYPE_EXPLAIN = 14,
    ACT_EDIT_CHILD_TYPE_NAME = 15,
    ACT_EDIT_CHILD_TYPE_PASSWORD = 16,
    ACT_EDIT_CHILD_TYPE_ADDRESS = 17,
    ACT_EDIT_CHILD_BORDER = 18,
    ACT_EDIT_CHILD_PORTAL_EXPLAIN = 19,
};

// The web notice pages ask the window for the current page (the window answers its state) and
// may close the window.
enum : u32 {
    ACT_EDIT_WEB_NOTIFY_CLOSE = 70,
    ACT_EDIT_WEB_NOTIFY_GET_STATE = 71,
};

// The page the window opens with for a window style and an account kind.
u32 ActEditFirstState(u32 style, u32 accountKind);
// The page a type button of a type page leads to (ACT_EDIT_CHILD_TYPE_*), or
// ACT_EDIT_STATES when that page has no such button.
u32 ActEditTypeTarget(u32 typeState, u32 button);

// ---- The address page ---------------------------------------------------------------------------

// Children of the address page.
enum : u32 {
    ACT_CR_ADDRESS_CHILD_FIRST_NAME = 1,
    ACT_CR_ADDRESS_CHILD_LAST_NAME = 3,
    ACT_CR_ADDRESS_CHILD_EXPLAIN = 4,
    ACT_CR_ADDRESS_CHILD_ADDRESS1 = 6,
    ACT_CR_ADDRESS_CHILD_ADDRESS2 = 8,
    ACT_CR_ADDRESS_CHILD_CITY = 10,
    ACT_CR_ADDRESS_CHILD_POSTAL = 12,
    ACT_CR_ADDRESS_CHILD_COUNTRY = 14,
    ACT_CR_ADDRESS_CHILD_BORDER = 15,
    ACT_CR_ADDRESS_CHILD_MARK = 16,
    ACT_CR_ADDRESS_CHILD_RULE = 18,
};
enum : u32 {
    ACT_CR_ADDRESS_MSG_GET = 70,   // wparam: ActAddressRecord* filled
    ACT_CR_ADDRESS_MSG_LOAD = 71,  // wparam: const ActAddressRecord*
};
enum : u32 {
    ACT_CR_ADDRESS_NOTIFY_VALID = 6,    // valid and changed
    ACT_CR_ADDRESS_NOTIFY_INVALID = 7,  // otherwise
};

// The postal address as the account pages exchange it: UTF-16 fields at fixed byte offsets.
struct ActAddressRecord {
    u32 reserved;
    char16_t firstName[28];  // 4
    char16_t lastName[28];   // 60
    char16_t address1[32];   // 116
    char16_t address2[32];   // 180
    char16_t postal[12];     // 244
    char16_t city[28];       // 268
    char16_t country[28];    // 324
};
static_assert(sizeof(ActAddressRecord) == 380);

// The country code of the list row that stands for no country chosen.
inline constexpr char ACT_COUNTRY_NONE[] = "__";
// Whether the fields make a valid address: both names, city and postal code, at least one
// address line, and a country other than ACT_COUNTRY_NONE.
bool ActAddressIsValid(const ActAddressRecord& record);
// The country list's order: true when the row (codeA, nameA) belongs after (codeB, nameB). The
// row of no country and the main countries come first in a fixed order, the others by name,
// ignoring case.
bool ActCountryAfter(const char* codeA, const char16_t* nameA, const char* codeB, const char16_t* nameB);
