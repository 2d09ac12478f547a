// The account portal's library: a code library outside this program that logs an account in
// with the portal's own servers and hands out a game token. The archive holds its image as
// file PORTAL_FILE_ID; the client writes it out as PORTAL_LIBRARY_NAME, loads it by absolute
// path and binds PORTAL_ENTRIES entry points by name, in the order of PortalEntries.
//
// Texts are char16_t. Records hold pointers in pointer-sized fields, so a record never lets a
// pointer run into the next field.
#pragma once

#include <cstddef>

#include "Base/Os/Linux/Exe/ExeAddr.h"
#include "Base/Rtl/Types.h"

constexpr u32 PORTAL_FILE_ID = 376457;
constexpr const char16_t* PORTAL_LIBRARY_NAME = u"KxLoginClient.dll";
constexpr const char16_t* PORTAL_TEMP_PREFIX = u"KxA";
constexpr u32 PORTAL_DEFAULT_PORT = 6600;
constexpr u32 PORTAL_LEGACY_PORT = 6112;
constexpr u32 PORTAL_USER_ID_BYTES = 16;
constexpr u32 PORTAL_TOKEN_BYTES = 16;
constexpr u32 PORTAL_NAME_UNITS = 64;

// Notification codes.
enum : u32 {
    PORTAL_NOTIFY_LOGIN = 0,
    PORTAL_NOTIFY_SECONDARY_AUTH = 1,
    PORTAL_NOTIFY_GAME_TOKEN = 2,
    PORTAL_NOTIFY_GAME_ACCOUNTS = 4,
    PORTAL_NOTIFY_MIGRATE_ACCOUNT = 5,
    PORTAL_NOTIFY_KEEP_ALIVE = 6,
    PORTAL_NOTIFY_LAST = 16,
};

// Portal error codes the client tells apart (0 = success; the rest are the portal's own).
enum : u32 {
    PORTAL_ERROR_NONE = 0,
    PORTAL_ERROR_CANCELLED = 1,
    PORTAL_ERROR_BAD_PASSWORD = 3,
    PORTAL_ERROR_NO_SERVER = 4,
    PORTAL_ERROR_ACCOUNT_LOCKED = 42,
};

// What a notification carries. Valid for the call only.
struct PortalNotifyRecord {
    u32 error;        // low 16 bits: the portal's error code
    u32 reserved;
    uintptr_t value;  // notification 1: its value; notification 4: const char16_t* const* names
    u32 count;        // notification 4: the number of game accounts
    u8 token[PORTAL_TOKEN_BYTES];  // notification 2: the game token
};

// Filled by PortalGetGameAccountList; values points at two u32 that live until the next call.
struct PortalGameAccountList {
    u32 size;  // sizeof(PortalGameAccountList), set by the caller
    u32 reserved;
    const u32* values;
};

// May be called on any thread.
using PortalNotifyProc = void (*)(u32 code, uintptr_t param, const PortalNotifyRecord* record);

extern "C" {
using PortalInitializeFn = u32 (*)(u32 port);
using PortalInitializeWithParamsFn = u32 (*)(u32 flags, u32 reserved, const NetAddress* server, u32 port,
                                             const char16_t* product);
using PortalStartCleanupFn = void (*)();
using PortalDestroyFn = void (*)();
using PortalRegisterNotifyFn = u32 (*)(PortalNotifyProc proc, uintptr_t param);
using PortalLoginFn = u32 (*)(const char16_t* account, const char16_t* password, const char16_t* language);
using PortalLoginSecondaryAuthFn = u32 (*)(const void* data, u32 value);
using PortalGetUserIdFn = const u8* (*)();
using PortalListGameAccountsFn = u32 (*)(const char16_t* product);
using PortalRequestGameTokenFn = u32 (*)(const char16_t* product);
using PortalCancelLoginFn = void (*)();
using PortalGetGameAccountListFn = u32 (*)(PortalGameAccountList* out);
}

// The entry points, in binding order.
struct PortalEntries {
    PortalInitializeFn initialize;
    PortalInitializeWithParamsFn initializeWithParams;
    PortalStartCleanupFn startCleanup;
    PortalDestroyFn destroy;
    PortalRegisterNotifyFn registerNotify;
    PortalLoginFn login;
    PortalLoginSecondaryAuthFn loginSecondaryAuth;
    PortalGetUserIdFn getUserId;
    PortalListGameAccountsFn listGameAccounts;
    PortalRequestGameTokenFn requestGameToken;
    PortalCancelLoginFn cancelLogin;
    PortalGetGameAccountListFn getGameAccountList;
};
constexpr u32 PORTAL_ENTRIES = 12;
static_assert(sizeof(PortalEntries) == PORTAL_ENTRIES * sizeof(void*));

// The exported name of entry point i (table order).
const char* PortalEntryName(u32 i);

// Loads the library at an absolute path; null with *error (errno-like, never 0) on failure and
// the loader's text in *text (optional, up to textChars).
void* PortalLibOpen(const char16_t* path, u32* error, char* text, u32 textChars);
// Binds every entry point in table order; PORTAL_ENTRIES when all were found, else the index of
// the first one missing (*entries is then cleared).
u32 PortalLibBind(void* library, PortalEntries* entries);
// Frees the library; false with *error set when the loader refused.
bool PortalLibClose(void* library, u32* error);
