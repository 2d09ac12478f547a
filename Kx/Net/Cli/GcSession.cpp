// The client's session state (character, account id, territories, language), its start and
// stop, and the small senders of the authentication channel.
#include <cstring>

#include "Base/Rtl/Log.h"
#include "Engine/Event/Evt.h"
#include "Kx/Net/Cli/GcInternal.h"
#include "Net/Msg/MsgConn.h"

namespace {

constexpr u32 SEND_INTERVAL_MS = 16;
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

}  // namespace

void GcStartCore(u32 port) {
    s_context = EvtContextGet();
    s_queue = MsgQueueCreate(SEND_INTERVAL_MS);
    GcAuthRegister();
    GcGameRegister();
    GcConnInit(port);
    GcSrvRegister();
    NetAddress preferred;
    GcGetPreferredAuthAddress(&preferred);
    GcConnRequest(0, &preferred);
}

void GcShutdownCore() {
    GcTransDestroyAll();
    MsgQueueFlush(s_queue);
    GcSrvCloseAll();
    GcConnShutdown();
    GcSrvShutdown();
    GcConnWaitIdle();
    GcSrvUnregister();
    GcAuthUnregister();
    GcGameUnregister();
    MsgQueueDestroy(s_queue);
    s_queue = nullptr;
    s_context = nullptr;
}

EvtContext* GcGetContext() {
    return s_context;
}

CMsgQueue* GcGetSendQueue() {
    return s_queue;
}

void GcFlushSends(u32 intervalMs) {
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
