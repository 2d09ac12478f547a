// Joins and the game connection: the join requests to the authentication server, their answer,
// the map change that connects to the game server the answer names, the connect and disconnect
// hooks of every client module, the error redirect and the map load broadcast.
#include <cmath>
#include <cstring>

#include "Base/Rtl/Assert.h"
#include "Base/Rtl/File.h"
#include "Base/Rtl/Log.h"
#include "Engine/Event/Evt.h"
#include "Kx/Mission/MissionInt.h"
#include "Kx/Net/Cli/GcCli.h"
#include "Kx/Ui/Shell/UiGame.h"
#include "Kx/UiMsg/UiMsg.h"

using namespace MissionClient;

namespace {

constexpr i32 TERRITORY_CURRENT = -3;
constexpr u32 RESULT_OK = 0;
constexpr u32 RESULT_CANCELLED = 1;
constexpr u32 RESULT_REDIRECT = 20;
constexpr u32 GAME_TYPE_MASK = 0x1F;
constexpr u32 GAME_TYPE_LAST = 16;
constexpr u32 GAME_TYPE_OUTPOST = 1;
constexpr u32 CANCEL_TRAVEL = 0x40000000u;
constexpr u32 KIND_TRAVEL = 15;
constexpr u32 KIND_GAME_CONNECT = 16;

// Every join first marks the request pending and forgets the last one.
JoinRequest& BeginJoin(u32 kind) {
    // The returned reference points into the context, so callers fill in the record first and send
    // the request afterwards.
    Context* c = Ctx();
    c->gameFlags |= MISSION_GAME_JOIN_PENDING;
    // A fresh record keeps fields of an earlier request from leaking into this one. OnJoinAnswer
    // passes on enterFlag whatever the kind, so it must be 0 unless this request is an enter.
    c->join = JoinRequest{};
    c->join.kind = kind;
    return c->join;
}

// Everything sent comes from the context, so MissionCliRetryJoin can repeat the request without
// its original arguments. The key stands in for a map, so map and district go as 0.
void SendJoinByKey() {
    Context* c = Ctx();
    GcRequestTravel((i32)c->join.gameType, 0, 0, (u32)TERRITORY_CURRENT, c->charName, c->charKey, c->join.key,
                    (u32)-1);
}

// The counterpart of SendJoinByKey: the map, territory, district and language are named and the
// key is all zeros.
void SendRedirect() {
    Context* c = Ctx();
    static const u8 NO_KEY[MISSION_KEY_BYTES] = {};
    GcRequestTravel((i32)c->join.gameType, c->join.mapId, c->join.district, (u32)c->join.territory, c->charName,
                    c->charKey, NO_KEY, (u32)c->join.language);
}

void BroadcastJoinResult(u32 result, const NetAddress& address, const char16_t* text) {
    UiJoinResultMsg m{result, {}, text};
    // The copy is sized by the message's words, so NetAddress must be at least that large.
    memcpy(m.words, &address, sizeof m.words);
    FrameBroadcast(UI_MSG_GAME_JOIN_RESULT, (uintptr_t)&m, 0);
}

// Runs once for each connection that succeeds. CollectSkillFiles returns at once when its set is
// already filled.
void ConnectHooks() {
    Procs().accountOnConnect();
    Procs().guildClearOwnGuild();
    CollectSkillFiles();
}

// Both callers run this only while MISSION_PLAYER_CONNECTED is set and clear the flag afterwards,
// so a connection is torn down once. The manifest reset goes first: it cancels the download and
// saves the progress store.
void DisconnectHooks() {
    const MissionModuleProcs& p = Procs();
    MissionCliManifestReset();
    MissionCliReset();
    p.accountReset();
    p.cinematicReset();
    p.commReset();
    p.partyReset();
    p.charMapReset();
    p.itemReset();
    p.guildMapReset();
    p.tradeReset();
}

// Copies the payload into a typed record, so T must be trivially copyable. A longer payload is
// accepted and its tail ignored; a shorter one leaves *out untouched.
template <class T>
bool ReadRecord(const char* what, const void* data, u32 bytes, T* out) {
    if (bytes < sizeof(T)) {
        LogMsg(2, "Mission client: a %s record of %u bytes is too short, ignored", what, bytes);
        return false;
    }
    memcpy(out, data, sizeof(T));
    return true;
}

void OnJoinAnswer(const GcTravelRecord& rec) {
    Context* c = Ctx();
    // The flags are cleared before the result is acted on, because RedirectMission below sets the
    // pending flag again for its new request.
    c->gameFlags &= ~(MISSION_GAME_JOIN_PENDING | MISSION_GAME_JOIN_CANCEL_SENT);
    if (rec.result == RESULT_OK) {
        JoinParams p;
        p.gameType = rec.r1;
        p.mapId = rec.r2;
        p.special = MissionCliIsSpecialMap(rec.r2) ? 1 : 0;
        p.address = rec.address;
        p.value = rec.r3;
        p.flag = c->join.enterFlag;
        BeginMapChange(p, 1);
    } else if (rec.result == RESULT_REDIRECT && (c->join.kind == JOIN_BY_KEY || c->join.mapId != 0)) {
        // The new request has map 0 and kind JOIN_REDIRECT, so if it is answered with a redirect
        // too, the condition above fails and the result is broadcast. That keeps the client from
        // redirecting in a loop.
        RedirectMission(GAME_TYPE_OUTPOST, 0, TERRITORY_CURRENT, 0, -1);
    } else if (rec.result != RESULT_CANCELLED) {
        // A cancelled join ends silently; other failures are shown to the frames.
        BroadcastJoinResult(rec.result, rec.address, nullptr);
    }
}

// Handles the answer to GcConnectGameServer, good or bad. A deferred map change is started
// whatever the result was.
void OnConnectEnded(const GcGameConnectRecord& rec) {
    Context* c = Ctx();
    c->gameFlags &= ~(MISSION_GAME_CHANGING | MISSION_GAME_CANCEL_SENT);
    if (rec.result == RESULT_OK) {
        // The connection layer opens a game connection only once the last one is gone.
        ASSERT(!(c->playerFlags & MISSION_PLAYER_CONNECTED));
        // The flag is set before the hooks run, and it is what later entitles OnConnectionClosed
        // or MissionCliShutdown to undo them.
        c->playerFlags |= MISSION_PLAYER_CONNECTED;
        ConnectHooks();
    }
    BroadcastJoinResult(rec.result, rec.address, nullptr);
    c = Ctx();
    if (c->gameFlags & MISSION_GAME_DEFERRED) {
        // The flag goes before the change starts, so the next connection answer does not start the
        // same change again. MISSION_GAME_ANSWERED and the self report are left to that next
        // answer.
        c->gameFlags &= ~MISSION_GAME_DEFERRED;
        BeginMapChange(c->deferredJoin, 1);
        return;
    }
    c->gameFlags |= MISSION_GAME_ANSWERED;
    SelfReport();
}

void OnConnectionClosed(u32 result) {
    Context* c = Ctx();
    c->gameFlags |= MISSION_GAME_ANSWERED;
    // The redirect record survives only a lost session that ends while the redirect timer flag is
    // set; other ends delete it. This is decided before the timer is stopped.
    if (result == GC_RESULT_SESSION_LOST && (c->gameFlags & MISSION_GAME_REDIRECT_TIMER))
        RedirectWrite();
    else
        MissionCliDeleteRedirectRecord();
    RedirectStopTimer();
    const u32 words[1] = {result};
    // The broadcast precedes DisconnectHooks, so receivers still find the modules' state as it was
    // during the connection.
    FrameBroadcast(UI_MSG_GAME_DISCONNECTED, (uintptr_t)words, 1);
    // A connection that closes before it was reported as established has run no connect hooks, so
    // there is nothing to reset.
    if (Ctx()->playerFlags & MISSION_PLAYER_CONNECTED) {
        DisconnectHooks();
        Ctx()->playerFlags &= ~MISSION_PLAYER_CONNECTED;
    }
}

void OnAppMessageEvent(const EvtHeader*, const void* payload) {
    const auto* m = (const EvtAppMessage*)payload;
    // The message's bytes follow directly after its header, hence m + 1.
    MissionCliOnAppMessage(m->kind, m + 1, m->bytes);
}

}  // namespace

namespace MissionClient {

void BeginMapChange(const JoinParams& given, u32 trackDownloads) {
    Context* c = Ctx();
    // A change counts as the same map only if the map exists, the ids match, the current map is an
    // outpost and the target is special. The loading message carries the outcome as 1 or 0.
    const bool sameMap = Procs().mapIsCreated() && given.mapId == c->mapId && c->map == MISSION_MAP_OUTPOST &&
                         given.special == 1;
    const UiStartLoadingMsg loading{given.mapId, sameMap ? 1u : 0u, trackDownloads};
    FrameBroadcast(UI_MSG_START_LOADING, (uintptr_t)&loading, 0);
    c = Ctx();
    c->gameFlags |= MISSION_GAME_CHANGING;
    // The parameters are stored before connecting because MissionCliGetJoinAddress reads them
    // later. The caller's guildValue is replaced with the current counter.
    c->pendingJoin = given;
    c->pendingJoin.guildValue = Procs().guildGetCounter();
    EvtSetMapId(given.mapId);
    const JoinParams& p = c->pendingJoin;
    GcConnectGameServer(p.gameType, p.mapId, &p.address, p.value, p.guildValue, p.flag);
}

void RedirectMission(u32 gameType, u32 mapId, i32 territory, u32 district, i32 language) {
    // Only the low five bits are checked, yet the whole value is sent. For example 0x30 masks to
    // 16 and passes, while 0x31 masks to 17 and is refused. A refused call leaves the last join
    // record and the pending flag alone.
    if ((gameType & GAME_TYPE_MASK) > GAME_TYPE_LAST) {
        LogMsg(2, "RedirectMission: %d %08x", (i32)mapId, gameType);
        return;
    }
    JoinRequest& j = BeginJoin(JOIN_REDIRECT);
    j.gameType = gameType;
    j.mapId = mapId;
    j.territory = territory;
    j.district = district;
    j.language = language;
    SendRedirect();
}

// Derives the game type from the map alone, then asks for the current territory. A map without a
// valid type is logged and no request is made.
void OnErrorRedirect(u32 mapId) {
    const u32 special = MissionCliIsSpecialMap(mapId) ? 1 : 0;
    const u32 gameType = MissionCliGetGameTypeOfMap(mapId, special);
    if (gameType >= MISSION_GAME_TYPES) {
        LogMsg(2, "OnErrorRedirect: ms%d mp%d", (i32)mapId, (i32)special);
        return;
    }
    RedirectMission(gameType, mapId, TERRITORY_CURRENT, 0, -1);
}

void MapLoad(u32 mapFileId, f32 x, f32 y, u32 facing, u32 a, bool request) {
    if (!mapFileId || mapFileId > FILE_ID_MAX_ENCODABLE) {
        LogMsg(2, "Mission client: map file %#x cannot be named; the map is not loaded", mapFileId);
        // The same message is sent whenever the map cannot be loaded, here and when no frame
        // builds it.
        Send({0x8b});
        return;
    }
    char16_t path[FILE_ID_MAX_PATH];
    FilePathFromId(mapFileId, path);
    const Context* c = Ctx();
    u32 result = 0;
    // A byte angle: 255 is a whole turn.
    const f32 radians = (f32)((f64)(facing * 2) * M_PI / 255.0);
    // The path and the result live on this stack frame, so a receiver must use them during the
    // broadcast. It reports success by writing a non-zero result through the pointer.
    UiMapLoadMsg m{path, c->mapId, c->map, x, y, radians, a, &result};
    FrameBroadcast(UI_MSG_MAP_LOAD, (uintptr_t)&m, 0);
    if (!result) {
        // No frame built the map: its file and the latest version linked to it go, to be fetched again.
        u32 lowest = 0, highest = 0;
        if (FileGetIdRange(nullptr, mapFileId, &lowest, &highest) && lowest) {
            FileDelete(nullptr, lowest);
            // With a single version both ends of the range are the same id, which must not be
            // deleted twice.
            if (highest != lowest)
                FileDelete(nullptr, highest);
        }
        Send({0x8b});
        return;
    }
    LogMsg(2, "Map %u entered (file %#08x)", c->mapId, mapFileId);
    if (request) {
        u8 machine[GC_ID_BYTES];
        GcGetMachineId(machine);
        Send({0x8f, (uintptr_t)machine});
    }
}

}  // namespace MissionClient

void MissionCliStartup() {
    EvtRegisterHandler(EVENT_APP_MESSAGE, OnAppMessageEvent, 0);
}

void MissionCliShutdown() {
    // The handler goes first, so no connection message reaches this code during the teardown.
    EvtUnregisterHandler(EVENT_APP_MESSAGE, OnAppMessageEvent);
    if (Ctx()->playerFlags & MISSION_PLAYER_CONNECTED) {
        DisconnectHooks();
        Ctx()->playerFlags &= ~MISSION_PLAYER_CONNECTED;
    }
    RedirectStopTimer();
    MissionCliDeleteRedirectRecord();
}

void MissionCliOnAppMessage(u32 kind, const void* data, u32 bytes) {
    switch (kind) {
        case GC_APP_TRAVEL: {
            GcTravelRecord rec;
            if (ReadRecord("join answer", data, bytes, &rec))
                OnJoinAnswer(rec);
            break;
        }
        case GC_APP_GAME_CONNECT: {
            GcGameConnectRecord rec;
            if (ReadRecord("game connection", data, bytes, &rec))
                OnConnectEnded(rec);
            break;
        }
        case GC_APP_GAME_LOST: {
            u32 result;
            if (ReadRecord("connection end", data, bytes, &result))
                OnConnectionClosed(result);
            break;
        }
        // Kinds that belong to other listeners are passed over.
        default:
            break;
    }
}

void MissionCliRequestEnter(u32 flag) {
    // The flag is not part of the request; it waits in the join record until OnJoinAnswer copies
    // it into the map change.
    BeginJoin(JOIN_ENTER).enterFlag = flag;
    GcCancelMatching(CANCEL_TRAVEL);
    GcRequestTravelDefault();
}

void MissionCliRequestJoinByKey(u32 gameType, const u8 key[MISSION_KEY_BYTES]) {
    JoinRequest& j = BeginJoin(JOIN_BY_KEY);
    j.gameType = gameType;
    memcpy(j.key, key, MISSION_KEY_BYTES);
    SendJoinByKey();
}

void MissionCliRequestJoinByMap(u32 gameType, u32 mapId, i32 territory, u32 district, i32 language) {
    RedirectMission(gameType, mapId, territory, district, language);
}

void MissionCliRetryJoin() {
    Context* c = Ctx();
    // BeginJoin is not used here, since it would wipe the very record that is to be sent again.
    c->gameFlags |= MISSION_GAME_JOIN_PENDING;
    switch (c->join.kind) {
        case JOIN_ENTER: GcRequestTravelDefault(); break;
        case JOIN_BY_KEY: SendJoinByKey(); break;
        case JOIN_REDIRECT: SendRedirect(); break;
        // Nothing was asked for before, so the pending flag set above is taken back; no answer
        // would come to clear it.
        default: c->gameFlags &= ~MISSION_GAME_JOIN_PENDING; break;
    }
}

// Cancels the join request and the connection attempt independently. The sent flags limit each to
// one cancel; the pending flags stay set until the answer arrives and clears them.
void MissionCliCancelJoin() {
    Context* c = Ctx();
    if ((c->gameFlags & MISSION_GAME_JOIN_PENDING) && !(c->gameFlags & MISSION_GAME_JOIN_CANCEL_SENT)) {
        c->gameFlags |= MISSION_GAME_JOIN_CANCEL_SENT;
        GcCancel(KIND_TRAVEL);
    }
    c = Ctx();
    if ((c->gameFlags & MISSION_GAME_CHANGING) && !(c->gameFlags & MISSION_GAME_CANCEL_SENT)) {
        c->gameFlags |= MISSION_GAME_CANCEL_SENT;
        GcCancel(KIND_GAME_CONNECT);
    }
}

// Unlike MissionCliCancelJoin, this leaves a pending join request alone: it cancels a connection
// attempt and then leaves the game server.
void MissionCliLeaveGame() {
    Context* c = Ctx();
    if ((c->gameFlags & MISSION_GAME_CHANGING) && !(c->gameFlags & MISSION_GAME_CANCEL_SENT)) {
        c->gameFlags |= MISSION_GAME_CANCEL_SENT;
        GcCancel(KIND_GAME_CONNECT);
    }
    GcLeaveGameServer();
}

void MissionCliGetJoinAddress(NetAddress* out) {
    *out = Ctx()->pendingJoin.address;
}
