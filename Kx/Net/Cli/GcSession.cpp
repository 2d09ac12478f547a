// The client's session state (character, account, territories, unlock sets, items, the account
// data block, language) and the small senders of the authentication channel.
#include <algorithm>
#include <cstring>

#include "Base/Rtl/Array.h"
#include "Base/Rtl/Assert.h"
#include "Base/Rtl/ByteOrder.h"
#include "Base/Rtl/Log.h"
#include "Engine/Event/Evt.h"
#include "Kx/Net/Cli/GcInternal.h"
#include "Net/Msg/MsgConn.h"

namespace {

constexpr u32 TERRITORY_KEEP = (u32)-3;
constexpr u32 LANGUAGE_MAX = 10;
constexpr u32 REPORT_UNITS = 256;

// The session: what the client knows of the account and the played character, in one record.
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
    TArray<u32> items;  // {u16 id, u16 count}, sorted by id
    u8 authData[GC_AUTH_DATA_MAX] = {};
    u32 authDataBytes = 0;
    i32 authDataError = GC_PENDING;
};

GcSessionState s_session;

u32 ItemId(u32 word) {
    return word & 0xFFFF;
}

}  // namespace

// Shared by GcStart.cpp: the context and the queue of a started client.
void GcSessionSetContext(EvtContext* context, CMsgQueue* queue) {
    s_session.context = context;
    s_session.queue = queue;
}

EvtContext* GcGetContext() {
    return s_session.context;
}

CMsgQueue* GcGetSendQueue() {
    return s_session.queue;
}

void GcFlushSends(u32 intervalMs) {
    if (!s_session.queue)
        return;
    MsgQueueSetInterval(s_session.queue, intervalMs);
    if (MsgQueueGetTimeout(s_session.queue) <= 0)
        MsgQueueFlush(s_session.queue);
}

bool GcPost(u32 message, const void* data, u32 bytes, u64 source) {
    if (!s_session.context) {
        LogMsg(2, "Application message %u without a client context", message);
        return false;
    }
    return EvtPostMessage(s_session.context, source, message, data, bytes) != 0;
}

void GcPostSessionState() {
    GcPostRecord(GC_APP_SESSION_STATE, (u32)(GcIsPlaying() ? 1 : 0));
}

void GcResetSession() {
    memset(s_session.characterName, 0, sizeof(s_session.characterName));
    memset(s_session.characterId, 0, sizeof(s_session.characterId));
    GcClearStoredMessages();
    s_session.items.Clear();
    s_session.renameCount = 0;
    s_session.authDataError = GC_PENDING;
}

bool GcIsPlaying() {
    return s_session.characterName[0] && GcAuthIsLoggedIn();
}

void GcGetCharacterName(char16_t name[GC_NAME_UNITS]) {
    memcpy(name, s_session.characterName, sizeof(s_session.characterName));
}

void GcGetCharacterId(u8 id[GC_ID_BYTES]) {
    memcpy(id, s_session.characterId, GC_ID_BYTES);
}

void GcSetCurrentCharacter(const char16_t* name, const u8* id) {
    GcCopyText(s_session.characterName, name, GC_NAME_UNITS);
    if (id)
        memcpy(s_session.characterId, id, GC_ID_BYTES);
    else
        memset(s_session.characterId, 0, GC_ID_BYTES);
}

void GcGetAccountId(u8 id[GC_ID_BYTES]) {
    memcpy(id, s_session.accountId, GC_ID_BYTES);
}

void GcSetAccountId(const u8 id[GC_ID_BYTES]) {
    memcpy(s_session.accountId, id, GC_ID_BYTES);
}

u32 GcGetTerritory() {
    return s_session.territory;
}

u32 GcGetLoginTerritory() {
    return s_session.loginTerritory;
}

void GcSetTerritory(u32 territory) {
    if (territory != TERRITORY_KEEP)
        s_session.territory = territory;
}

void GcSetLoginTerritory(u32 territory) {
    s_session.loginTerritory = territory;
}

void GcSetLanguage(u32 code) {
    if (code > LANGUAGE_MAX || code == s_session.language)
        return;
    s_session.language = code;
    CGcSlots(22).Add(code).SendAuth();
}

u32 GcGetLanguage() {
    return s_session.language;
}

void GcSetPlayerStatus(u32 status) {
    CGcSlots(14).Add(status).SendAuth();
}

void GcSendReport(const char16_t* text) {
    char16_t report[REPORT_UNITS];
    GcCopyText(report, text, REPORT_UNITS);
    CGcSlots(17).Ptr(report).SendAuth();
}

void GcSendByte(u32 value) {
    CGcSlots(38).Add(value & 0xFF).SendAuth();
}

void GcGetAccountEmail(char16_t* buffer, u32 units) {
    ASSERTMSG(buffer, "buffer");
    GcCopyText(buffer, s_session.email, units);
}

void GcSetAccountEmail(const char16_t* email) {
    GcCopyText(s_session.email, email, GC_EMAIL_UNITS);
}

u32 GcGetEmailStatus() {
    return s_session.emailStatus;
}

void GcSetEmailStatus(u32 status) {
    s_session.emailStatus = status;
}

u32 GcGetAccountValue() {
    return s_session.accountValue;
}

void GcSetAccountValue(u32 value) {
    s_session.accountValue = value;
}

u32 GcGetCharacterSlots() {
    return s_session.slots;
}

void GcSetCharacterSlots(u32 slots) {
    s_session.slots = slots;
}

void GcAddCharacterSlot() {
    ++s_session.slots;
}

u32 GcGetRenameCount() {
    return s_session.renameCount;
}

void GcSetRenameCount(u32 count) {
    s_session.renameCount = count;
}

void GcIncRenameCount() {
    ++s_session.renameCount;
}

u64 GcGetAccountMaskA() {
    return s_session.unlockA;
}

u64 GcGetAccountMaskB() {
    return s_session.unlockB;
}

void GcSetAccountMasks(u64 a, u64 b) {
    s_session.unlockA = a;
    s_session.unlockB = b;
}

void GcSetAccountItems(const u32* words, u32 count) {
    s_session.items.Clear();
    s_session.items.Add(words, count);
    std::sort(s_session.items.begin(), s_session.items.end(), [](u32 a, u32 b) { return ItemId(a) < ItemId(b); });
}

u32 GcGetAccountItemCount(u32 id) {
    const u32* at = std::lower_bound(s_session.items.begin(), s_session.items.end(), id,
                                     [](u32 word, u32 key) { return ItemId(word) < key; });
    return at != s_session.items.end() && ItemId(*at) == id ? *at >> 16 : 0;
}

const u8* GcAuthDataGet(u32* bytes) {
    *bytes = s_session.authDataBytes;
    return s_session.authData;
}

void GcAuthDataSet(const void* data, u32 bytes) {
    ASSERTMSG(bytes <= sizeof(s_session.authData), "bytes <= sizeof(trans->m_authData)");
    if (bytes)
        memcpy(s_session.authData, data, bytes);
    s_session.authDataBytes = bytes;
}

i32 GcAuthDataStatus() {
    return s_session.authDataError;
}

void GcAuthDataSetStatus(i32 status) {
    s_session.authDataError = status;
}
