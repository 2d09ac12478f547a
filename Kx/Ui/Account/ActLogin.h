// The login screen: the first page of the pregame frame. It asks for the account's e-mail address
// and password, starts the portal login through the authentication client and then walks the
// player through what the login reply asks before the character list may be shown; when
// nothing more is asked it hands the reply to its parent (notification 6).
//
//   ActFrLoginProc         the screen: logo, hide-interface and options buttons, bottom bar,
//                          rating notice and the slots of its seven dialogs (children 10..16)
//   ActDlgLoginProc        the login dialog around the credential page (child 11 of the screen)
//   ActCtlLoginLegacyProc  the credential control: account field with the territory's suffix,
//                          remember box, password field
//
// The password lives only in the password field and, for the one call that hands it to the
// authentication client, in a buffer wiped right after: it is never logged, stored or put in
// an event. Event thread only.
#pragma once

#include "Base/Rtl/Types.h"
#include "Engine/Frame/Frame.h"
#include "Kx/Net/Cli/GcCli.h"

// Children of the screen.
enum : u32 {
    ACT_LOGIN_CHILD_BOTTOM_BAR = 0,
    ACT_LOGIN_CHILD_HIDE_UI = 1,
    ACT_LOGIN_CHILD_RATING = 2,
    ACT_LOGIN_CHILD_RATING_REASON = 3,
    ACT_LOGIN_CHILD_MOTD = 4,
    ACT_LOGIN_CHILD_OPTIONS = 5,
    ACT_LOGIN_CHILD_RESULT_BOX = 7,
    ACT_LOGIN_CHILD_RATING_TEXT = 9,
};
constexpr u32 ACT_LOGIN_CHILD_DIALOG_FIRST = 10;  // dialog d is child d + 10

// The screen's dialogs.
enum : u32 {
    ACT_DLG_EULA = 0,
    ACT_DLG_LOGIN = 1,
    ACT_DLG_MATRIX_CARD = 2,
    ACT_DLG_CHANGE_EMAIL = 3,
    ACT_DLG_VALIDATION_ERROR = 4,
    ACT_DLG_CHOOSE_ACCOUNT = 5,
    ACT_DLG_SECONDARY_AUTH = 6,
    ACT_DLG_COUNT = 7,
};

// Children of the login dialog.
enum : u32 {
    ACT_DLG_LOGIN_CHILD_PAGE = 1,
    ACT_DLG_LOGIN_CHILD_BTN_LOGIN = 2,
    ACT_DLG_LOGIN_CHILD_BTN_CREATE = 3,
    ACT_DLG_LOGIN_CHILD_TERRITORY = 4,
    ACT_DLG_LOGIN_CHILD_TERRITORY_TEXT = 5,
    ACT_DLG_LOGIN_CHILD_BTN_FORGOT = 6,
    ACT_DLG_LOGIN_CHILD_SUPPORT = 8,
    ACT_DLG_LOGIN_CHILD_BTN_NET_DIAG = 9,
    ACT_DLG_LOGIN_CHILD_CONNECTING = 11,
    ACT_DLG_LOGIN_CHILD_ERROR = 12,
};

// Children of the credential control (the credential page holds it as its child 0).
enum : u32 {
    ACT_CTL_LOGIN_CHILD_TXT_ACCOUNT = 0,
    ACT_CTL_LOGIN_CHILD_ACCOUNT = 1,
    ACT_CTL_LOGIN_CHILD_REMEMBER = 2,
    ACT_CTL_LOGIN_CHILD_TXT_PASSWORD = 3,
    ACT_CTL_LOGIN_CHILD_PASSWORD = 4,
    ACT_CTL_LOGIN_CHILD_SUFFIX = 0,  // of the account field
};

// Messages of the login dialog (from its parent).
enum : u32 {
    ACT_DLG_LOGIN_MSG_SUBMIT = 70,          // wparam: the password; the account of the field
    ACT_DLG_LOGIN_MSG_CLEAR = 71,           // both fields
    ACT_DLG_LOGIN_MSG_CLEAR_PASSWORD = 72,
    ACT_DLG_LOGIN_MSG_GET_CREDENTIALS = 73,  // wparam: u8[ACT_LOGIN_CREDENTIAL_BYTES]
};

// Messages of the credential control (the credential page passes them on).
enum : u32 {
    ACT_CTL_LOGIN_MSG_GET_CREDENTIALS = 1070,  // wparam: u8[ACT_LOGIN_CREDENTIAL_BYTES]
    ACT_CTL_LOGIN_MSG_CLEAR = 1071,
    ACT_CTL_LOGIN_MSG_CLEAR_PASSWORD = 1072,
    ACT_CTL_LOGIN_MSG_CAN_LOG_IN = 1073,       // wparam: u32*
    ACT_CTL_LOGIN_MSG_FOCUS_ACCOUNT = 1074,
    ACT_CTL_LOGIN_MSG_FOCUS = 1075,
    ACT_CTL_LOGIN_MSG_SET_TERRITORY = 1076,    // wparam: 0..2
};

// Control styles of the credential control.
enum : u32 {
    ACT_CTL_LOGIN_STYLE_ACCOUNT_FIXED = 0x1000,  // the account field stays disabled
    ACT_CTL_LOGIN_STYLE_NO_REMEMBER = 0x4000,
};

// Notifications.
enum : u32 {
    ACT_LOGIN_NOTIFY_DONE = 6,           // screen: data = const GcLoginRecord*; dialog: ActLoginDone*
    ACT_LOGIN_NOTIFY_CREATE_ACCOUNT = 7,  // screen: data = const i32* region (or country)
    ACT_LOGIN_NOTIFY_8 = 8,
    ACT_LOGIN_NOTIFY_CHOOSE_ACCOUNT = 9,
    ACT_LOGIN_NOTIFY_SECONDARY_AUTH = 10,
    ACT_CTL_LOGIN_NOTIFY_CHANGED = 6,    // credential control: data = 1 when log-in is possible
};

// The credential buffer of message 1070: the account (with its suffix) at the start, the
// password from byte 128. Wiped by whoever asked for it once the credentials are handed over.
constexpr u32 ACT_LOGIN_CREDENTIAL_BYTES = 532;
constexpr u32 ACT_LOGIN_ACCOUNT_CHARS = 64;
constexpr u32 ACT_LOGIN_PASSWORD_OFFSET = 128;
constexpr u32 ACT_LOGIN_PASSWORD_CHARS = 101;

constexpr u32 ACT_LOGIN_TERRITORIES = 3;
constexpr u32 ACT_LOGIN_TERRITORY_NONE = 3;

// Create parameter of the screen and the login dialog: the pre-filled account and character.
struct ActLoginCreate {
    const char16_t* account;
    const char16_t* character;
};

// Data of the login dialog's notification 6.
struct ActLoginDone {
    const GcLoginRecord* record;
    u32 emailStatus;
};

// Application messages the screen and its dialogs read.
enum : u32 {
    ACT_APP_REGION = 10,
    ACT_APP_LOGIN = 14,
    ACT_APP_EMAIL_STATUS = 15,
    ACT_APP_ANNOUNCEMENT = 51,
    ACT_APP_MATRIX_RESULT = 191,
    ACT_APP_SECONDARY_AUTH = 205,
};

// wparam of the frame broadcast of an application message (FRAME_MSG_APP_MESSAGE); the data
// is outside data of `bytes`.
struct ActAppMessage {
    u64 source;
    u32 kind;
    u32 bytes;
    const void* data;
};

// E-mail validation states that stop the login.
enum : u32 {
    ACT_MAIL_VALIDATION_RETURNED = 2,
    ACT_MAIL_VALIDATION_REJECTED = 3,
};

i32 ActFrLoginProc(const FrameMsgHeader& hdr, uintptr_t wparam, uintptr_t lparam);
i32 ActDlgLoginProc(const FrameMsgHeader& hdr, uintptr_t wparam, uintptr_t lparam);
i32 ActCtlLoginLegacyProc(const FrameMsgHeader& hdr, uintptr_t wparam, uintptr_t lparam);
// The credential page around the credential control (create parameter: const ActLoginCreate*);
// its styles ACT_CTL_LOGIN_STYLE_* reach the control.
i32 ActLoginPageProc(const FrameMsgHeader& hdr, uintptr_t wparam, uintptr_t lparam);
// The re-authentication dialog: the logged-in account's password again. Notifies 6 after a
// successful login, 7 when cancelled.
i32 ActDlgAuthProc(const FrameMsgHeader& hdr, uintptr_t wparam, uintptr_t lparam);
enum : u32 {
    ACT_DLG_AUTH_CHILD_TITLE = 0,
    ACT_DLG_AUTH_CHILD_PAGE = 1,
    ACT_DLG_AUTH_CHILD_LOGIN = 2,
    ACT_DLG_AUTH_CHILD_CANCEL = 3,
    ACT_DLG_AUTH_CHILD_NET_BOX = 4,
    ACT_DLG_AUTH_CHILD_BOX_FOCUS_PASSWORD = 5,  // the error box after which the password is focused
    ACT_DLG_AUTH_CHILD_BOX_REGION = 6,
    ACT_DLG_AUTH_CHILD_BOX = 7,
    ACT_DLG_AUTH_NOTIFY_DONE = 6,
    ACT_DLG_AUTH_NOTIFY_CANCEL = 7,
};

// Sends message 70 with the password to the screen's login dialog, when it exists.
void ActFrLoginSubmit(FrameId screen, const char16_t* password);

// ---- Rules of the screen, apart from its frames -------------------------------------------------
// Log-in is possible with an account and a password, or with an account holding a backslash.
bool ActLoginCanLogIn(const char16_t* account, const char16_t* password);
// The characters an account name may hold (lower case): + - . 0-9 @ _ a-z; with flags 4 also ;
// and backslash.
bool ActLoginEmailCharAllowed(char16_t c, u32 flags);
// The suffix kind of the account field: 0 none, 1 Korea, 3 Taiwan, 4 Japan, 5 and 6 the partner
// territories. An account with the at sign has none.
u32 ActLoginSuffixKind(const char16_t* account, u32 territory, i32 language, i32 region);
// The literal of a suffix kind (null for none).
const char16_t* ActLoginSuffixText(u32 kind);
// The territory row of a region: 5 row 1, 6 row 2, anything else row 0.
u32 ActLoginTerritoryRow(i32 region);
// The region guessed from the locale's country answer (OsGetLocaleCountry): 1 stays Korea,
// anything else is America.
i32 ActLoginCountryRegion(i32 country);
