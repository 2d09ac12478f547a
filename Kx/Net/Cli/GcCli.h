// The client of the authentication and game servers: transactions, the two server
// connections, the application messages it posts to the user interface, and the session
// state it keeps about the logged-in account.
//
// Everything here runs on the game thread (the thread whose event context started the
// client), except the socket and lookup notifications of GcConn.cpp, which only post.
#pragma once

#include "Base/Os/Linux/Exe/ExeAddr.h"
#include "Base/Rtl/Types.h"

struct CMsgConn;
struct CMsgQueue;
struct EvtContext;

// Result codes the client produces itself (any other non-zero code is the server's).
enum : u32 {
    GC_RESULT_OK = 0,
    GC_RESULT_CANCELLED = 1,
    GC_RESULT_GAME_CONNECT_FAILED = 5,
    GC_RESULT_SESSION_LOST = 7,
    GC_RESULT_LIST_OVERFLOW = 10,
    GC_RESULT_NO_SESSION_STATE = 14,  // a server result that always gives the session state
    GC_RESULT_NO_ADDRESS = 26,
    GC_RESULT_UNREACHABLE = 58,
};
constexpr i32 GC_PENDING = -1;  // NET_PENDING

// Protocols of a server connection.
enum : u32 {
    GC_PROTOCOL_GAME = 0,
    GC_PROTOCOL_AUTH = 3,
};

// Application messages. 4 to 9 are the connection layer's own (GcSrv.cpp handles them);
// the others go to the user interface.
enum : u32 {
    GC_APP_CONNECT_FAILED = 4,
    GC_APP_CONNECTED = 5,
    GC_APP_CLOSED = 6,
    GC_APP_DESTROY = 7,
    GC_APP_DATA = 8,
    GC_APP_RUN_TRANSACTIONS = 9,
    GC_APP_GREETING = 10,
    GC_APP_LOGIN = 14,
    GC_APP_EMAIL_STATUS = 15,
    GC_APP_ACCOUNT_UNLOCKS = 26,
    GC_APP_DISTRICT_COUNTS = 27,
    GC_APP_TRAVEL = 29,
    GC_APP_GAME_CONNECT = 30,
    GC_APP_GAME_LOST = 31,
    GC_APP_DELETE_CHARACTER = 33,
    GC_APP_PLAY_CHARACTER = 35,
    GC_APP_SAVE_SUMMARY = 36,
    GC_APP_RENAME_ALT = 37,
    GC_APP_FRIEND_REQUEST = 38,
    GC_APP_FRIEND_RENAME = 39,
    GC_APP_NOTICE_A = 40,
    GC_APP_NOTICE_B = 41,
    GC_APP_SESSION_STATE = 43,
    GC_APP_FRIEND_NOTICE = 44,
    GC_APP_TEXT_NOTICE = 45,
    GC_APP_TEXT_PAIR = 46,
    GC_APP_STORED_MESSAGE = 48,
    GC_APP_STORED_BATCH = 50,
    GC_APP_CHAT_FILTER = 51,
    GC_APP_LATENCY = 162,
    GC_APP_RENAME = 203,
};

// Transaction kinds (the low 16 bits of a transaction's type) and group bits.
enum : u32 {
    GC_KIND_CREATE_ACCOUNT = 0,
    GC_KIND_LOGIN = 1,
    GC_KIND_DELETE_CHARACTER = 12,
    GC_KIND_DISTRICT_COUNTS = 14,
    GC_KIND_TRAVEL = 15,
    GC_KIND_GAME_CONNECT = 16,
    GC_KIND_PLAY_CHARACTER = 17,
    GC_KIND_SAVE_SUMMARY = 18,
    GC_KIND_RENAME_CHARACTER = 19,
    GC_KIND_CHARACTER_ENTRY = 21,
    GC_KIND_FRIEND_REQUEST = 22,
    GC_KIND_FRIEND_RENAME = 24,
    GC_KIND_VALUE = 25,
    GC_TYPE_ACCOUNT = 0x80000000u,
    GC_TYPE_TRAVEL = 0x40000000u,
    GC_TYPE_LEAVE_GAME = 0x20000000u,  // cancel masks only
    GC_TYPE_SESSION_STATE = 0x10000000u,
};

constexpr u32 GC_NAME_UNITS = 20;
constexpr u32 GC_EMAIL_UNITS = 64;
constexpr u32 GC_ID_BYTES = 16;
constexpr u32 GC_SUMMARY_BYTES = 64;  // NET_CHARACTER_SUMMARY_MAX
constexpr u32 GC_DISTRICT_KINDS = 11;
constexpr u32 GC_ITEMS_MAX = 50;         // account items of a login reply (200 bytes)
constexpr u32 GC_AUTH_DATA_MAX = 2048;   // the account data block
constexpr u32 GC_EXTRA_BYTES = 12;       // message 34's block
constexpr u32 GC_BUILD_AUTH_PREAMBLE = 0x000C0400u;
constexpr u32 GC_BUILD_GAME_PREAMBLE = 0x000C0500u;
constexpr u32 GC_AUTH_PREAMBLE_BYTES = 16;
constexpr u32 GC_GAME_PREAMBLE_BYTES = 64;
constexpr u32 GC_CHAT_FILTER_FILE = 10;
constexpr u32 GC_CHAT_FILTER_MAX = 32768;       // decompressed
constexpr u32 GC_CHAT_FILTER_COLLECT_MAX = 8 + 65536;  // collected chunks at most
constexpr u32 GC_SETTINGS_FILE = 2;
constexpr u32 GC_MACHINE_ID_STREAM = 1;
constexpr u32 GC_PREFERRED_ADDRESS_STREAM = 2;
constexpr u32 GC_LATENCY_HISTORY = 10;
constexpr u32 GC_LATENCY_MAX_MS = 5000;

// ---- Completion records (application messages; little-endian, every field at its width) ----

struct GcDeleteRecord {  // 33
    u32 result;
    char16_t name[GC_NAME_UNITS];
};
struct GcPlayRecord {  // 35
    u32 result;
    char16_t name[GC_NAME_UNITS];
    u8 id[GC_ID_BYTES];
    NetAddress address;
    u32 value;
};
struct GcSaveSummaryRecord {  // 36
    u32 result;
    u32 bytes;
    char16_t name[GC_NAME_UNITS];
    u8 summary[GC_SUMMARY_BYTES];
    u8 id[GC_ID_BYTES];
};
struct GcRenameRecord {  // 203 and 37
    u32 result;
    char16_t newName[GC_NAME_UNITS];
    char16_t oldName[GC_NAME_UNITS];
};
struct GcTravelRecord {  // 29
    u32 result;
    u32 r1;
    u32 r2;
    u32 p3;
    u32 territory;
    u32 p5;
    u8 characterId[GC_ID_BYTES];
    u8 key[GC_ID_BYTES];
    NetAddress address;
    u32 r3;
};
struct GcGameConnectRecord {  // 30
    u32 result;
    u32 q1;
    u32 q2;
    NetAddress address;
    u32 q3;
    u32 q4;
    u32 q5;
};
struct GcDistrictRecord {  // 27
    u32 result;
    u32 p1;
    u32 p2;
    u32 p3;
    u32 total;
    u32 counts[GC_DISTRICT_KINDS];
};
struct GcFriendRecord {  // 38
    u32 result;
    u32 value;
    u8 id[GC_ID_BYTES];
    char16_t characterName[GC_NAME_UNITS];
    char16_t friendName[GC_NAME_UNITS];
};
struct GcFriendRenameRecord {  // 39
    u32 result;
    u8 id[GC_ID_BYTES];
    char16_t name[GC_NAME_UNITS];
};
struct GcFriendNoticeRecord {  // 44
    u32 value;
    u8 id[GC_ID_BYTES];
    char16_t name1[GC_NAME_UNITS];
    char16_t name2[GC_NAME_UNITS];
};
struct GcTextPairRecord {  // 46
    u32 value1;
    u32 value2;
    char16_t text1[512];
    char16_t text2[512];
};
struct GcNoticeRecord {  // 40 and 41
    char16_t name[GC_NAME_UNITS];
    u32 value;
    u32 byte1;
    u32 byte2;
    u32 half;
};

// Character entry (the list of the account's characters).
struct GcCharacterEntry {
    u32 status;  // 0 live; 3600 after a successful delete request
    u32 summaryBytes;
    u8 id[GC_ID_BYTES];
    char16_t name[GC_NAME_UNITS];
    u8 summary[GC_SUMMARY_BYTES];
    u32 value;
};

// Stored message.
struct GcStoredMessage {
    u8 id[GC_ID_BYTES];
    u32 value;
    char16_t name1[GC_NAME_UNITS];
    char16_t name2[GC_NAME_UNITS];
    u64 time;  // FILETIME
    char16_t text[256];
};

// ---- Start and stop (GcStart.cpp) ----

// Starts the client on the calling thread (the game thread): the send queue, the portal
// library (the `portal` option names its server), the channels, the connection layer on the
// port, the dispatch, and the lookup of the authentication server. False only when the portal
// library could be installed only with administrator rights (the program does not go on).
bool GcStart(u32 port);
// Stops it: pending transactions are destroyed without completion, the send queue flushed, the
// connections closed and waited for, the portal cleaned up and unloaded, the queue freed.
void GcShutdown();
// Tests: whether the process may install (InIsAdministrator when null).
void GcSetAdministratorProc(bool (*proc)());
// Where the account data of a login goes (the preferences' PrefApplyAccountData). Null:
// nowhere.
void GcSetAccountDataProc(void (*proc)(u32 bytes, const void* data));
EvtContext* GcGetContext();
CMsgQueue* GcGetSendQueue();
void GcFlushSends(u32 intervalMs);

// ---- Transactions (GcTrans.cpp) ----
void GcRunTransactions();
void GcCancelMatching(u32 mask);
void GcCancel(u32 kind);
u32 GcPendingTransactionCount();
void GcSetNextTransactionId(u32 id);  // tests: the counter's value before the next id

// ---- Connections (GcConn.cpp) ----
void GcSetAuthServer(const char16_t* text);
void GcConnInit(u32 port);
bool GcConnRequest(u32 listIndex, const NetAddress* preferred);
i32 GcConnStatus();
void GcConnOpen(u32 protocol, const NetAddress* address, const void* preamble, u32 preambleBytes);
void GcConnCancel(u32 protocol);
void GcConnShutdown();
void GcConnWaitIdle();
// Tests: seeds the address choice in place of the entropy pool.
void GcConnSetSeedHook(u32 (*seed)());

// ---- Dispatch (GcSrv.cpp) ----
void GcSrvRegister();
void GcSrvUnregister();
void GcSrvCloseAll();
void GcSrvShutdown();

// ---- Authentication channel (GcAuth.cpp) ----
void GcAuthRegister();
void GcAuthUnregister();
i32 GcAuthGetSession(u32* sessionId);
bool GcAuthIsLoggedIn();
void GcAuthLogout();
i32 GcGetGreeting(u32* value);
i32 GcGetChatFilterStatus();
void GcGetMachineId(u8 id[GC_ID_BYTES]);
void GcGetPreferredAuthAddress(NetAddress* address);
void GcSavePreferredAuthAddress(const NetAddress* address);
i32 GcCheckSession();
// Tests: the machine id is read (or made) again at its next use, from the archive then current.
void GcForgetMachineId();

// ---- Game channel (GcGame.cpp) ----
void GcGameRegister();
void GcGameUnregister();
void GcGameConnect(u32 transId, const NetAddress* address, u32 preambleBytes, const void* preamble);
bool GcIsGameConnectPending();
u32 GcGetGameStatus();
CMsgConn* GcGetGameConnection();
void GcLeaveGameServer();
void GcGetLatency(u32* last, u32* average);
void GcClearLatency();
void GcSetGameServerInfo(f32 value, u32 word);
void GcGetGameServerInfo(f32* value, u32* word);
// Tests: the process's description id is forgotten (the next ready connection sends one).
void GcGameResetDescription();
// Tests: the game-connection status of an earlier connection is forgotten.
void GcGameResetStatus();
// Where the frame rate for the server's probe comes from (none: rate 0). The program's start
// gives GcFrameRateFromCounters; tests give a settable rate.
void GcGameSetFrameRateSource(u32 (*source)());
// The graphics core's frame rate (counter 4 over period 3). Kept apart from the game
// connection so that programs without the graphics core's models can link the client.
u32 GcFrameRateFromCounters();

// ---- Login (GcLogin.cpp) ----

// Application message 14, the login's completion (304 bytes; on the portal's failure paths the
// portal adapter's GcPortalLoginFailure instead).
struct GcLoginRecord {
    u32 result;
    char16_t email[GC_EMAIL_UNITS];
    char16_t characterName[GC_NAME_UNITS];
    NetAddress address;  // of an address reply
    u32 territory;       // the login reply's, or the address reply's value (whichever came last)
    u8 unused200[8];
    u32 emailStatus;
    u32 second;
    u32 accountValue;
    u8 accountId[GC_ID_BYTES];
    u8 characterId[GC_ID_BYTES];
    u8 unused252[4];
    u64 unlockA;
    u64 unlockB;
    u32 replyByte;
    u32 slots;
    u32 final1;  // the two values of the final result (message 27)
    u32 final2;
    u32 extraFlag;  // message 34 came
    u8 extra[GC_EXTRA_BYTES];
};
static_assert(sizeof(GcLoginRecord) == 304);

// The portal's game token arrived: creates the login transaction (kind 1); the caller runs the
// transactions.
void GcCreateLogin(const u8 userId[GC_ID_BYTES], const u8 token[GC_ID_BYTES], bool noCharacterName,
                   const char16_t* characterName);
void GcLogout();

// ---- Session (GcSession.cpp) ----
void GcResetSession();
void GcSetLanguage(u32 code);
u32 GcGetLanguage();
bool GcIsPlaying();
void GcGetCharacterName(char16_t name[GC_NAME_UNITS]);
void GcGetCharacterId(u8 id[GC_ID_BYTES]);
void GcSetCurrentCharacter(const char16_t* name, const u8* id);
void GcGetAccountId(u8 id[GC_ID_BYTES]);
void GcSetAccountId(const u8 id[GC_ID_BYTES]);
u32 GcGetTerritory();
u32 GcGetLoginTerritory();
void GcSetTerritory(u32 territory);
void GcSetLoginTerritory(u32 territory);
void GcPostSessionState();
void GcSetPlayerStatus(u32 status);
void GcSendReport(const char16_t* text);
void GcSendByte(u32 value);
void GcGetAccountEmail(char16_t* buffer, u32 units);
void GcSetAccountEmail(const char16_t* email);
u32 GcGetEmailStatus();
void GcSetEmailStatus(u32 status);
u32 GcGetAccountValue();
void GcSetAccountValue(u32 value);
u32 GcGetCharacterSlots();
void GcSetCharacterSlots(u32 slots);
void GcAddCharacterSlot();
// The paid renames the account has used: the login reply's count, one more for each paid
// rename since; logout zeroes it.
u32 GcGetRenameCount();
void GcIncRenameCount();
u64 GcGetAccountMaskA();
u64 GcGetAccountMaskB();
void GcSetAccountMasks(u64 a, u64 b);
// The account's items ({u16 id, u16 count} words): replaced and sorted by id.
void GcSetAccountItems(const u32* words, u32 count);
u32 GcGetAccountItemCount(u32 id);

// ---- Characters (GcChar.cpp) ----
bool GcGetCharacterByIndex(u32 index, GcCharacterEntry* entry);
void GcGetCharacterEntry(const char16_t* name, GcCharacterEntry* entry);
u32 GcGetCharacterCount();
void GcClearCharacters();
void GcDeleteCharacter(const char16_t* name);
void GcPlayCharacter(const char16_t* name);
void GcSaveCharacterSummary(const char16_t* name, const u8 id[GC_ID_BYTES], u32 bytes, const void* summary);
void GcRenameCharacter(const char16_t* oldName, const char16_t* newName);
void GcRenameCharacterAlt(const char16_t* oldName, const char16_t* newName);

// ---- Travel (GcTravel.cpp) ----
void GcRequestTravel(i32 gameType, u32 p2, u32 p3, u32 territory, const char16_t* characterName,
                     const u8 characterId[GC_ID_BYTES], const u8 key[GC_ID_BYTES], u32 p5);
void GcRequestTravelDefault();
void GcConnectGameServer(u32 q1, u32 q2, const NetAddress* address, u32 q3, u32 q4, u32 q5);
void GcRequestDistrictCounts(u32 p1, u32 p2, u32 p3);

// ---- Friends, notices and stored messages (GcFriend.cpp) ----
void GcFriendRequestByName(const char16_t* characterName, const char16_t* friendName, u32 value);
void GcFriendRequestById(const u8 id[GC_ID_BYTES], const char16_t* name, u32 value);
void GcFriendRename(const u8 id[GC_ID_BYTES], const char16_t* name);
bool GcGetStoredMessage(const u8 key[GC_ID_BYTES], GcStoredMessage* entry);
u32 GcGetStoredMessageCount();
void GcClearStoredMessages();
