// The login-portal adapter: writes the account portal's library out of the archive (after its
// publisher signature checks), loads it, forwards the login calls, and turns its notifications
// into login steps and application messages on the game thread.
//
// The library may notify on any thread: the adapter copies what it reads and hands the copy to
// the game thread through its event context, where the notification table runs.
#pragma once

#include "Base/Rtl/Types.h"
#include "Platform/Portal/Portal.h"

// Application messages the adapter posts.
constexpr u32 GC_PORTAL_APP_LOGIN = 14;       // the login's completion: GcPortalLoginFailure here
constexpr u32 GC_PORTAL_APP_SECONDARY = 205;  // a second authentication step: u32 value
// Internal: a notification waits for the game thread (no data).
constexpr u32 GC_PORTAL_APP_NOTIFY = 0x7F0A0001;

// Login results the adapter gives (first word of application message 14); any other non-zero
// value is the portal's own error code.
enum : u32 {
    GC_PORTAL_RESULT_LOCKED = 242,        // portal error 42
    GC_PORTAL_RESULT_UNEXPECTED = 243,    // a notification the client does not expect
    GC_PORTAL_RESULT_NO_ACCOUNT = 244,    // no game account
    GC_PORTAL_RESULT_TOO_MANY = 245,      // more than one game account
    GC_PORTAL_RESULT_NO_LIBRARY = 248,    // no portal library
    GC_PORTAL_RESULT_NO_ACCOUNT_ERR = 249,  // no game account, and the list came with an error
};

// Application message 14 on the portal's failure paths: the result and the copy of the
// notification that gave it.
struct GcPortalLoginFailure {
    u32 result;
    u32 code;   // the notification
    u32 error;  // its error code
    u32 value;  // notification 1's value
    u32 count;  // notification 4's game account count
    char16_t text[PORTAL_NAME_UNITS];  // 244 and 249: the current e-mail
};

// What the adapter needs of the session core. The core installs it at start; until then (and
// for every null member) the adapter keeps a character name of its own and does nothing else.
struct GcPortalSession {
    void (*cancelMatching)(u32 mask);
    void (*runTransactions)();
    // Creates the login transaction (kind 1) from the portal's answer.
    void (*createLogin)(const u8 userId[PORTAL_USER_ID_BYTES], const u8 token[PORTAL_TOKEN_BYTES],
                        bool noCharacterName, const char16_t* characterName);
    void (*getCharacterName)(char16_t* out, u32 units);  // the current character name
    void (*setCharacterName)(const char16_t* name);
    void (*getAccountEmail)(char16_t* out, u32 units);   // the current e-mail
    u32 (*getLanguage)();                                // 0..10
    bool (*isAdministrator)();                           // may the process install (true when null)
};
void GcPortalSetSession(const GcPortalSession* session);  // null: none

// Loads the library at client start, on the game thread; serverText names the portal's server
// ("host[:port]"; empty: the deployment's "portal.address"). False when there is no library;
// *needsElevation is set when only an install with administrator rights could write it.
bool GcPortalLoad(const char16_t* serverText, bool* needsElevation);
void GcPortalUnload();
void GcPortalStartCleanup();
bool GcPortalIsLoaded();

// Starts a portal login: account e-mail, password and character name (each may be null). The
// password goes only to the library.
void GcLoginPortal(const char16_t* account, const char16_t* password, const char16_t* characterName);
void GcSelectGameAccount(const char16_t* name);
void GcPortalCancelLogin();
void GcPortalSecondaryAuth(const void* data, u32 value);
bool GcGetPortalAccountInfo(u32 out[2]);

// What the login transaction takes from the adapter.
const char16_t* GcPortalGetAccountName();
const char16_t* GcPortalGetCharacterName();
bool GcPortalGetNoCharacterName();

// The notification procedure the library calls (any thread).
void GcPortalNotify(u32 code, uintptr_t param, const PortalNotifyRecord* record);
// The name a notification code is logged under.
const char* GcPortalNotifyName(u32 code);

// Tests: the program folder (where the library file is written) and the private runtime folder
// (temporary copies); null restores the system's.
void GcPortalSetFolders(const char16_t* programDir, const char16_t* runtimeDir);
// The path the library was loaded from, and whether it is a temporary copy.
const char16_t* GcPortalGetLibraryPath(bool* temporary);
