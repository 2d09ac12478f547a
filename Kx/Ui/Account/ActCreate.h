// The account windows of the game root beside the login screen: account creation (a start page
// with the create option, then the e-mail address and password, then the request to the
// authentication server) and the art they share. Event thread only.
//
//   ActCreateProc       the creation window (the game root's child 1); create parameter: a
//                       pointer to the login territory's word (null or -1: 0)
//   ActCrEmailProc      its e-mail page: address and password, each twice, with a rule mark each
//   ActArtExplainProc   a class that draws the explanation panel behind an account page; its
//                       class parameter picks the texture (bit 0) and the art's offset (bits 2, 3)
//   ActBarProc          the bottom bar of the account screens: drawn behind, no mouse input
//
// Passwords live only in their fields and, for the one call that hands them over, in a buffer
// wiped right after.
#pragma once

#include "Base/Rtl/Types.h"
#include "Engine/Frame/Frame.h"

i32 ActCreateProc(const FrameMsgHeader& hdr, uintptr_t wparam, uintptr_t lparam);
i32 ActCrEmailProc(const FrameMsgHeader& hdr, uintptr_t wparam, uintptr_t lparam);
i32 ActArtExplainProc(const FrameMsgHeader& hdr, uintptr_t wparam, uintptr_t lparam);
i32 ActBarProc(const FrameMsgHeader& hdr, uintptr_t wparam, uintptr_t lparam);

// Pages of the creation window.
enum : u32 {
    ACT_CREATE_STATE_START = 0,
    ACT_CREATE_STATE_EMAIL = 1,
    ACT_CREATE_STATES = 2,
};

// Children of the creation window.
enum : u32 {
    ACT_CREATE_CHILD_BOTTOM_BAR = 0,
    ACT_CREATE_CHILD_EMAIL = 4,
    ACT_CREATE_CHILD_CANCEL = 6,
    ACT_CREATE_CHILD_CREATE = 7,
    ACT_CREATE_CHILD_START = 8,
    ACT_CREATE_CHILD_NEXT = 10,
    ACT_CREATE_CHILD_PREV = 12,
    ACT_CREATE_CHILD_TITLE = 13,
    ACT_CREATE_CHILD_NET_BOX = 15,
    ACT_CREATE_CHILD_ERROR = 17,
    ACT_CREATE_CHILD_DONE = 18,
};
// Children of the start page.
enum : u32 {
    ACT_CREATE_START_CHILD_BORDER = 1,
    ACT_CREATE_START_CHILD_CREATE = 3,
    ACT_CREATE_START_CHILD_BANNER = 4,
    ACT_CREATE_START_CHILD_HEADER = 6,
};
constexpr u32 ACT_CREATE_NOTIFY_CLOSED = 6;  // the window closes (created or cancelled)
constexpr u32 ACT_CREATE_START_NOTIFY_CREATE = 6;  // the start page's create option

// Children of the e-mail page.
enum : u32 {
    ACT_CR_EMAIL_CHILD_EXPLAIN = 0,
    ACT_CR_EMAIL_CHILD_EMAIL = 4,
    ACT_CR_EMAIL_CHILD_EMAIL_VERIFY = 6,
    ACT_CR_EMAIL_CHILD_PASSWORD = 8,
    ACT_CR_EMAIL_CHILD_PASSWORD_VERIFY = 10,
    ACT_CR_EMAIL_CHILD_MARK_FIRST = 12,  // rule r's mark: 12 + r
    ACT_CR_EMAIL_CHILD_RULE_FIRST = 17,  // rule r's text: 17 + r
    ACT_CR_EMAIL_RULES = 4,
};
// Message 70 of the e-mail page: the address at the start, the password from byte 128 of a
// buffer of ACT_CR_EMAIL_CREDENTIAL_BYTES.
constexpr u32 ACT_CR_EMAIL_MSG_GET = 70;
constexpr u32 ACT_CR_EMAIL_CREDENTIAL_BYTES = 532;
constexpr u32 ACT_CR_EMAIL_PASSWORD_OFFSET = 128;
enum : u32 {
    ACT_CR_EMAIL_NOTIFY_VALID = 6,
    ACT_CR_EMAIL_NOTIFY_INVALID = 7,
};

// The e-mail page's rules: bit r set when rule r holds (0 the address, 1 the address repeated,
// 2 the password's length, 3 the password repeated).
u32 ActCrEmailRules(const char16_t* email, const char16_t* emailAgain, const char16_t* password,
                    const char16_t* passwordAgain);
