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

EvtContext* s_context;
CMsgQueue* s_queue;
char16_t s_characterName[GC_NAME_UNITS];
u8 s_characterId[GC_ID_BYTES];
u8 s_accountId[GC_ID_BYTES];
u32 s_loginTerritory;
u32 s_territory;
u32 s_language;
char16_t s_email[GC_EMAIL_UNITS];
u32 s_emailStatus;
u32 s_accountValue;
u32 s_slots;
u64 s_unlockA;
u64 s_unlockB;
TArray<u32> s_items;  // {u16 id, u16 count}, sorted by id
u8 s_authData[GC_AUTH_DATA_MAX];
u32 s_authDataBytes;
i32 s_authDataError = GC_PENDING;

u32 ItemId(u32 word) {
    return word & 0xFFFF;
}

}  // namespace

// Shared by GcStart.cpp: the context and the queue of a started client.
void GcSessionSetContext(EvtContext* context, CMsgQueue* queue) {
    s_context = context;
    s_queue = queue;
}

EvtContext* GcGetContext() {
    return s_context;
}

CMsgQueue* GcGetSendQueue() {
    return s_queue;
}

void GcFlushSends(u32 intervalMs) {
    if (!s_queue)
        return;
    MsgQueueSetInterval(s_queue, intervalMs);
    if (MsgQueueGetTimeout(s_queue) <= 0)
        MsgQueueFlush(s_queue);
}

bool GcPost(u32 message, const void* data, u32 bytes, u64 source) {
    if (!s_context) {
        LogMsg(2, "Application message %u without a client context", message);
        return false;
    }
    return EvtPostMessage(s_context, source, message, data, bytes) != 0;
}

void GcPostSessionState() {
    GcPostRecord(GC_APP_SESSION_STATE, (u32)(GcIsPlaying() ? 1 : 0));
}

void GcResetSession() {
    memset(s_characterName, 0, sizeof(s_characterName));
    memset(s_characterId, 0, sizeof(s_characterId));
    GcClearStoredMessages();
    s_items.Clear();
    s_authDataError = GC_PENDING;
}

bool GcIsPlaying() {
    return s_characterName[0] && GcAuthIsLoggedIn();
}

void GcGetCharacterName(char16_t name[GC_NAME_UNITS]) {
    memcpy(name, s_characterName, sizeof(s_characterName));
}

void GcGetCharacterId(u8 id[GC_ID_BYTES]) {
    memcpy(id, s_characterId, GC_ID_BYTES);
}

void GcSetCurrentCharacter(const char16_t* name, const u8* id) {
    GcCopyText(s_characterName, name, GC_NAME_UNITS);
    if (id)
        memcpy(s_characterId, id, GC_ID_BYTES);
    else
        memset(s_characterId, 0, GC_ID_BYTES);
}

void GcGetAccountId(u8 id[GC_ID_BYTES]) {
    memcpy(id, s_accountId, GC_ID_BYTES);
}

void GcSetAccountId(const u8 id[GC_ID_BYTES]) {
    memcpy(s_accountId, id, GC_ID_BYTES);
}

u32 GcGetTerritory() {
    return s_territory;
}

u32 GcGetLoginTerritory() {
    return s_loginTerritory;
}

void GcSetTerritory(u32 territory) {
    if (territory != TERRITORY_KEEP)
        s_territory = territory;
}

void GcSetLoginTerritory(u32 territory) {
    s_loginTerritory = territory;
}

void GcSetLanguage(u32 code) {
    if (code > LANGUAGE_MAX || code == s_language)
        return;
    s_language = code;
    CGcSlots(22).Add(code).SendAuth();
}

u32 GcGetLanguage() {
    return s_language;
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
    GcCopyText(buffer, s_email, units);
}

void GcSetAccountEmail(const char16_t* email) {
    GcCopyText(s_email, email, GC_EMAIL_UNITS);
}

u32 GcGetEmailStatus() {
    return s_emailStatus;
}

void GcSetEmailStatus(u32 status) {
    s_emailStatus = status;
}

u32 GcGetAccountValue() {
    return s_accountValue;
}

void GcSetAccountValue(u32 value) {
    s_accountValue = value;
}

u32 GcGetCharacterSlots() {
    return s_slots;
}

void GcSetCharacterSlots(u32 slots) {
    s_slots = slots;
}

void GcAddCharacterSlot() {
    ++s_slots;
}

u64 GcGetAccountMaskA() {
    return s_unlockA;
}

u64 GcGetAccountMaskB() {
    return s_unlockB;
}

void GcSetAccountMasks(u64 a, u64 b) {
    s_unlockA = a;
    s_unlockB = b;
}

void GcSetAccountItems(const u32* words, u32 count) {
    s_items.Clear();
    s_items.Add(words, count);
    std::sort(s_items.begin(), s_items.end(), [](u32 a, u32 b) { return ItemId(a) < ItemId(b); });
}

u32 GcGetAccountItemCount(u32 id) {
    const u32* at = std::lower_bound(s_items.begin(), s_items.end(), id,
                                     [](u32 word, u32 key) { return ItemId(word) < key; });
    return at != s_items.end() && ItemId(*at) == id ? *at >> 16 : 0;
}

const u8* GcAuthDataGet(u32* bytes) {
    *bytes = s_authDataBytes;
    return s_authData;
}

void GcAuthDataSet(const void* data, u32 bytes) {
    ASSERTMSG(bytes <= sizeof(s_authData), "bytes <= sizeof(trans->m_authData)");
    if (bytes)
        memcpy(s_authData, data, bytes);
    s_authDataBytes = bytes;
}

i32 GcAuthDataStatus() {
    return s_authDataError;
}

void GcAuthDataSetStatus(i32 status) {
    s_authDataError = status;
}
