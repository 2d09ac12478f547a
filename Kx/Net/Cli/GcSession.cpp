// The client's session state (character, account, territories, unlock sets, items, the account
// data block, language) and the small senders of the authentication channel.
#include <algorithm>
#include <cstring>

#include "Base/Rtl/Array.h"
#include "Base/Rtl/Assert.h"
#include "Base/Rtl/ByteOrder.h"
#include "Base/Rtl/Log.h"
#include "Base/Rtl/Prop.h"
#include "Engine/Event/Evt.h"
#include "Kx/Net/Cli/GcInternal.h"
#include "Net/Msg/MsgConn.h"

namespace {

// 0xFFFFFFFD passed as a territory means no change: GcSetTerritory then leaves the stored one
// alone.
constexpr u32 TERRITORY_KEEP = (u32)-3;
constexpr u32 LANGUAGE_MAX = 10;
constexpr u32 REPORT_UNITS = 256;

// The session: what the client knows of the account and the played character, in one record kept
// in the thread's property context (PROP_SLOT_GAMECLI).
struct GcSessionState {
    EvtContext* context = nullptr;
    CMsgQueue* queue = nullptr;
    char16_t characterName[GC_NAME_UNITS] = {};
    u8 characterId[GC_ID_BYTES] = {};
    u8 accountId[GC_ID_BYTES] = {};
    u32 loginTerritory = 0;
    u32 territory = 0;
    u32 language = 0;
    char16_t email[GC_EMAIL_UNITS] = {};
    u32 emailStatus = 0;
    u32 accountValue = 0;
    u32 slots = 0;
    u32 renameCount = 0;  // paid renames used (the login reply's second word)
    u64 unlockA = 0;
    u64 unlockB = 0;
    // The id is the low half of the word and the count the high half: 0x00050012 is five of item
    // 0x12.
    TArray<u32> items;  // {u16 id, u16 count}, sorted by id
    u8 authData[GC_AUTH_DATA_MAX] = {};
    u32 authDataBytes = 0;
    i32 authDataError = GC_PENDING;
};

void* CreateSession() {
    return new GcSessionState;
}

void DestroySession(void* state) {
    delete (GcSessionState*)state;
}

const u32 s_slotCreate = PropRegisterCreate(PROP_SLOT_GAMECLI, CreateSession);
const u32 s_slotDestroy = PropRegisterDestroy(PROP_SLOT_GAMECLI, DestroySession);

// The calling thread's session. The default context's slots are empty until first used.
GcSessionState& S() {
    GcSessionState* session = (GcSessionState*)PropGet(s_slotCreate);
    if (!session) {
        // First use in this context: the new session is stored at once, so later calls find the
        // same one and no caller of S() has to check for null.
        session = new GcSessionState;
        PropSet(s_slotCreate, session);
    }
    return *session;
}

u32 ItemId(u32 word) {
    return word & 0xFFFF;
}

}  // namespace

// Shared by GcStart.cpp: the context and the queue of a started client.
void GcSessionSetContext(EvtContext* context, CMsgQueue* queue) {
    GcSessionState& s = S();
    s.context = context;
    s.queue = queue;
}

EvtContext* GcGetContext() {
    return S().context;
}

CMsgQueue* GcGetSendQueue() {
    return S().queue;
}

// Does nothing without a queue. Otherwise the new interval is set first, and the queue is flushed
// here only if its timeout is already zero or negative.
void GcFlushSends(u32 intervalMs) {
    GcSessionState& s = S();
    if (!s.queue)
        return;
    MsgQueueSetInterval(s.queue, intervalMs);
    if (MsgQueueGetTimeout(s.queue) <= 0)
        MsgQueueFlush(s.queue);
}

// Without a context the message is logged and lost, not kept for later. False also comes back when
// EvtPostMessage gives 0.
bool GcPost(u32 message, const void* data, u32 bytes, u64 source) {
    GcSessionState& s = S();
    if (!s.context) {
        LogMsg(2, "Application message %u without a client context", message);
        return false;
    }
    return EvtPostMessage(s.context, source, message, data, bytes) != 0;
}

// The state is worked out at the moment of posting, so change the character name or the login
// state before calling this.
void GcPostSessionState() {
    GcPostRecord(GC_APP_SESSION_STATE, (u32)(GcIsPlaying() ? 1 : 0));
}

// Clears the character, the stored messages, the items and the rename count. The account id,
// e-mail, territories, language, slots and unlock masks stay. The authentication data's bytes and
// length stay too; only its status returns to pending.
void GcResetSession() {
    GcSessionState& s = S();
    memset(s.characterName, 0, sizeof(s.characterName));
    memset(s.characterId, 0, sizeof(s.characterId));
    GcClearStoredMessages();
    s.items.Clear();
    s.renameCount = 0;
    s.authDataError = GC_PENDING;
}

// Needs both a character name and a login, so emptying the name in GcResetSession is enough to
// make this false.
bool GcIsPlaying() {
    return S().characterName[0] && GcAuthIsLoggedIn();
}

// Copies the whole array whatever the name's length, so the caller's buffer must hold all
// GC_NAME_UNITS units.
void GcGetCharacterName(char16_t name[GC_NAME_UNITS]) {
    GcSessionState& s = S();
    memcpy(name, s.characterName, sizeof(s.characterName));
}

void GcGetCharacterId(u8 id[GC_ID_BYTES]) {
    memcpy(id, S().characterId, GC_ID_BYTES);
}

// A null id zeroes the stored one, so the previous character's id never stays beside the new name.
void GcSetCurrentCharacter(const char16_t* name, const u8* id) {
    GcSessionState& s = S();
    GcCopyText(s.characterName, name, GC_NAME_UNITS);
    if (id)
        memcpy(s.characterId, id, GC_ID_BYTES);
    else
        memset(s.characterId, 0, GC_ID_BYTES);
}

void GcGetAccountId(u8 id[GC_ID_BYTES]) {
    memcpy(id, S().accountId, GC_ID_BYTES);
}

void GcSetAccountId(const u8 id[GC_ID_BYTES]) {
    memcpy(S().accountId, id, GC_ID_BYTES);
}

u32 GcGetTerritory() {
    return S().territory;
}

u32 GcGetLoginTerritory() {
    return S().loginTerritory;
}

void GcSetTerritory(u32 territory) {
    if (territory != TERRITORY_KEEP)
        S().territory = territory;
}

void GcSetLoginTerritory(u32 territory) {
    S().loginTerritory = territory;
}

// Codes above 10 and the code already set are ignored without a message. The language starts at 0,
// so setting 0 on a fresh session sends nothing.
void GcSetLanguage(u32 code) {
    GcSessionState& s = S();
    if (code > LANGUAGE_MAX || code == s.language)
        return;
    s.language = code;
    CGcSlots(22).Add(code).SendAuth();
}

u32 GcGetLanguage() {
    return S().language;
}

void GcSetPlayerStatus(u32 status) {
    CGcSlots(14).Add(status).SendAuth();
}

void GcSendReport(const char16_t* text) {
    char16_t report[REPORT_UNITS];
    GcCopyText(report, text, REPORT_UNITS);
    // The slot is given a pointer to the local copy, which lives until SendAuth returns.
    CGcSlots(17).Ptr(report).SendAuth();
}

// Only the low eight bits go out: 0x1FF is sent as 0xFF.
void GcSendByte(u32 value) {
    CGcSlots(38).Add(value & 0xFF).SendAuth();
}

void GcGetAccountEmail(char16_t* buffer, u32 units) {
    ASSERTMSG(buffer, "buffer");
    GcCopyText(buffer, S().email, units);
}

void GcSetAccountEmail(const char16_t* email) {
    GcCopyText(S().email, email, GC_EMAIL_UNITS);
}

u32 GcGetEmailStatus() {
    return S().emailStatus;
}

void GcSetEmailStatus(u32 status) {
    S().emailStatus = status;
}

u32 GcGetAccountValue() {
    return S().accountValue;
}

void GcSetAccountValue(u32 value) {
    S().accountValue = value;
}

u32 GcGetCharacterSlots() {
    return S().slots;
}

void GcSetCharacterSlots(u32 slots) {
    S().slots = slots;
}

void GcAddCharacterSlot() {
    ++S().slots;
}

u32 GcGetRenameCount() {
    return S().renameCount;
}

void GcSetRenameCount(u32 count) {
    S().renameCount = count;
}

void GcIncRenameCount() {
    ++S().renameCount;
}

u64 GcGetAccountMaskA() {
    return S().unlockA;
}

u64 GcGetAccountMaskB() {
    return S().unlockB;
}

void GcSetAccountMasks(u64 a, u64 b) {
    GcSessionState& s = S();
    s.unlockA = a;
    s.unlockB = b;
}

// Replaces the whole list. The sort runs on the session's copy, not on the caller's array, and
// GcGetAccountItemCount's binary search depends on it. Entries with the same id are not merged.
void GcSetAccountItems(const u32* words, u32 count) {
    GcSessionState& s = S();
    s.items.Clear();
    s.items.Add(words, count);
    std::sort(s.items.begin(), s.items.end(), [](u32 a, u32 b) { return ItemId(a) < ItemId(b); });
}

u32 GcGetAccountItemCount(u32 id) {
    GcSessionState& s = S();
    const u32* at = std::lower_bound(s.items.begin(), s.items.end(), id,
                                     [](u32 word, u32 key) { return ItemId(word) < key; });
    // The search stops at the first id not below the wanted one, which may be a higher id or the
    // end, hence both checks. With 0x00030007 and 0x00050012 stored, asking for 0x12 finds the
    // second word and gives 5; asking for 8 stops at the same word, but the ids differ, so the
    // answer is 0.
    return at != s.items.end() && ItemId(*at) == id ? *at >> 16 : 0;
}

// Hands out the session's own buffer, not a copy, so a later GcAuthDataSet changes what the
// pointer shows. Only the first *bytes bytes belong to the current block.
const u8* GcAuthDataGet(u32* bytes) {
    GcSessionState& s = S();
    *bytes = s.authDataBytes;
    return s.authData;
}

void GcAuthDataSet(const void* data, u32 bytes) {
    GcSessionState& s = S();
    ASSERTMSG(bytes <= sizeof(s.authData), "bytes <= sizeof(trans->m_authData)");
    // With zero bytes the data pointer is not read and the old contents stay in the buffer; the
    // length of 0 is what marks the block empty.
    if (bytes)
        memcpy(s.authData, data, bytes);
    s.authDataBytes = bytes;
}

i32 GcAuthDataStatus() {
    return S().authDataError;
}

// Kept apart from the data: GcAuthDataSet does not touch the status, so storing a block does not
// end the pending state by itself.
void GcAuthDataSetStatus(i32 status) {
    S().authDataError = status;
}
