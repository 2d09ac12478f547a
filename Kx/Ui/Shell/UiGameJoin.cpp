// The UiGame frame's road into the world: the join requests, the map build and the game view.
#include "Base/Rtl/Assert.h"
#include "Base/Rtl/Log.h"
#include "Engine/Frame/FrDraw.h"
#include "Engine/Sound/SndMain.h"
#include "Kx/Const/ConstMission.h"
#include "Kx/Download/DnApi.h"
#include "Kx/Mission/Mission.h"
#include "Kx/Net/Cli/GcCli.h"
#include "Kx/Param/Param.h"
#include "Kx/Pref/Pref.h"
#include "Kx/Ui/Shell/Ui.h"
#include "Kx/Ui/Shell/UiGameInt.h"
#include "Net/GameLib/GmChat.h"

namespace {

// The kind decides what UiGameSendJoin sends: 0 goes by key, 1 by map with territory, district and
// language, 2 with fixed arguments. The party branch checks its range against JOIN_LAST_OUTPOST,
// so that must stay the highest kind.
constexpr u32 JOIN_BY_KEY = 0, JOIN_BY_MAP = 1, JOIN_LAST_OUTPOST = 2;
constexpr u32 MAP_549 = 549;
constexpr u32 REGION_KIND_NO_JOIN = 21;
constexpr u32 STYLE_SCREEN = 0x80;
constexpr u32 SOUND_FADE_MS = 500;
constexpr u32 LANGUAGES = 18;  // the checks' language indexes
constexpr i32 TERRITORY_INTERNATIONAL = -2;

// The OR keeps any set bit, so a key with a single nonzero word already counts as given.
bool IsZero(const u32 key[4]) {
    return !(key[0] | key[1] | key[2] | key[3]);
}

// A kind-1 join to a map the tables do not hold, or to one of region kind 21, goes to map 0.
void MendMap(UiJoinRequest* request) {
    // Requests of kind 0 and 2 are built here with UI_MAP_NONE, which has to pass through
    // unchanged.
    if (request->kind != JOIN_BY_MAP)
        return;
    // The range test is needed on its own: UiMapGetRegionKind answers 0 for an id past the tables,
    // and 0 is not 21.
    if (request->mapId >= MISSION_MAPS || UiMapGetRegionKind(request->mapId) == REGION_KIND_NO_JOIN)
        request->mapId = 0;
}

// A player not in a game, observing, or in an instance entered quietly joins without the party.
bool JoinsAlone() {
    return !MissionCliGetPlayerFlag1() || MissionCliIsObserver() || MissionCliGetGameFlag();
}

// The parameters are not in the order of the record, which takes district, language, map and then
// territory. Callers with no district to name pass -3, -1 and 0.
UiJoinRequest ByMap(u32 mapId, i32 territory, i32 language, u32 district) {
    return UiJoinRequest{{0, 0, 0, 0}, district, language, mapId, territory, JOIN_BY_MAP};
}

}  // namespace

// Accepts any id: one at or past MISSION_MAPS gives 0 instead of reading beyond the table.
u32 UiMapGetRegionKind(u32 mapId) {
    return mapId < MISSION_MAPS ? ConstMissionGet(mapId)[MISSION_WORD_REGION] : 0;
}

// The destination is the first that applies: the given map, a nonzero game key, map 0 when
// PARAM_FLAG_RESETMAP is set or the summary cannot be read, the summary's map when its guild id is
// zero, and otherwise that guild id as a key.
void UiGameEnterGame(FrameId frame, u32 mapId, const u32 gameKey[4], u32 friendStatus, u32 summaryBytes,
                     const void* summary) {
    const u32 play[2] = {1, 0};
    FrameBroadcast(UI_MSG_PLAY_STATE, (uintptr_t)play, 0);
    // Status 4 becomes 1. Character creation passes 4 for its new character, so that character is
    // announced with 1.
    UiModules().friendSetStatus(friendStatus == 4 ? 1 : friendStatus);
    u32 summaryMap = UI_MAP_NONE, guildId[4] = {};
    // The summary is read even when a map or key is given, but its result matters only in the
    // branches after those two.
    const bool read = UiModules().summaryRead(summaryBytes, summary, &summaryMap, guildId);
    UiJoinRequest request;
    if (mapId != UI_MAP_NONE) {
        request = ByMap(mapId, -3, -1, 0);
    } else if (gameKey && !IsZero(gameKey)) {
        request = UiJoinRequest{{gameKey[0], gameKey[1], gameKey[2], gameKey[3]}, 0, -1, UI_MAP_NONE, -3, JOIN_BY_KEY};
    } else if (ParamGetFlag(PARAM_FLAG_RESETMAP) || !read) {
        request = ByMap(0, -3, -1, 0);
    } else if (IsZero(guildId)) {
        // A map from the summary is the server's word: one past the tables is no map.
        if (summaryMap >= MISSION_MAPS) {
            LogMsg(2, "User interface: the character's summary names map %u, past the tables; map 0 is joined",
                   summaryMap);
            summaryMap = 0;
        }
        // The map has been brought into range by now, so the district lookup and both requests
        // below get an id the tables hold.
        i32 territory = 0, language = 0;
        UiGetPreferredDistrict(summaryMap, &territory, &language);
        // The preferred district is used only if its territory suits the one the account logged in
        // to; otherwise the same map is asked for with -3 and -1.
        if (GmRegionIsCompatible(GcGetLoginTerritory(), territory))
            request = ByMap(summaryMap, territory, language, 0);
        else
            request = ByMap(summaryMap, -3, -1, 0);
    } else {
        request = UiJoinRequest{{guildId[0], guildId[1], guildId[2], guildId[3]}, 0, -1, UI_MAP_NONE, -3, JOIN_BY_KEY};
    }
    UiGameSendJoin(frame, request, 0);
}

// Mends and stores the request, then either sends it directly behind the wait box or hands it to
// the party. fromMessage reaches only partyTravel; the direct path ignores it.
void UiGameSendJoin(FrameId frame, const UiJoinRequest& given, u32 fromMessage) {
    if (UiGameChild(frame, UI_GAME_CHILD_PREGAME))
        FrameFlushArtCache();
    // A copy is needed because the caller may pass the stored join itself, as the yes/no box does.
    UiJoinRequest request = given;
    MendMap(&request);
    // Stored after mending and before sending, so a later yes from child 12 repeats this same
    // request.
    UiGameG().join = request;
    const UiModuleProcs& m = UiModules();
    if (JoinsAlone()) {
        UiGameShowNetWait(frame, UI_GAME_CHILD_JOIN_WAIT);
        switch (request.kind) {
            case JOIN_BY_MAP: {
                const u32 region = UiMapGetRegionKind(request.mapId);
                // The conditional binds last, so region kinds 2, 14 and 18 give 1 and others 0.
                const u32 flag = region == 2 || region == 14 || region == 18 ? 1 : 0;
                m.missionRequestJoinByMap(m.missionGetGameTypeOfMap(request.mapId, flag), request.mapId,
                                          request.territory, request.district, request.language);
                break;
            }
            case JOIN_BY_KEY: m.missionRequestJoinByKey(2, &request); break;
            case JOIN_LAST_OUTPOST: m.missionRequestJoinByMap(1, 0, -3, 0, -1); break;
            default: LogMsg(2, "User interface: a join request of kind %u was not sent", request.kind); break;
        }
        return;
    }
    // The comparison lets 0, 1 and 2 through; the kind 3 of the initial state sends nothing.
    if (request.kind <= JOIN_LAST_OUTPOST)
        m.partyTravel(request.kind, &request, fromMessage);
}

// What wparam points to depends on the message. A null key or record ends the call before anything
// is stored or sent.
void UiGameOnJoinMessage(FrameId frame, u32 msg, uintptr_t wparam) {
    UiJoinRequest request;
    switch (msg) {
        case UI_MSG_JOIN_MAP_549: request = ByMap(MAP_549, -3, -1, 0); break;
        case UI_MSG_JOIN_BY_KEY: {
            const u32* key = reinterpret_cast<const u32*>(wparam);
            if (!key)
                return;
            request = UiJoinRequest{{key[0], key[1], key[2], key[3]}, 0, -1, UI_MAP_NONE, -3, JOIN_BY_KEY};
            break;
        }
        case UI_MSG_JOIN_LAST_MAP: {
            const u32 last = MissionCliGetLastMapId();
            if (last == UI_MAP_NONE)
                return;
            request = ByMap(last, -3, -1, 0);
            break;
        }
        case UI_MSG_JOIN_LAST_OUTPOST:
            request = UiJoinRequest{{0, 0, 0, 0}, 0, -1, UI_MAP_NONE, -3, JOIN_LAST_OUTPOST};
            break;
        // Any message not named above is read as a UiJoinByValuesMsg, so the caller must route
        // here only messages that carry one.
        default: {
            const auto* v = reinterpret_cast<const UiJoinByValuesMsg*>(wparam);
            if (!v)
                return;
            request = ByMap(v->mapId, v->territory, v->language, v->district);
            break;
        }
    }
    UiGameSendJoin(frame, request, 1);
}

void UiGameOnMapLoad(FrameId frame, UiMapLoadMsg* msg) {
    // A mode set through UiGameSetDownloadMode waits for updates; here the update broadcast is
    // dropped and mode 4 goes out at once.
    FrameUnregisterBroadcast(frame, FRAME_MSG_UPDATE);
    UiGameG().downloadMode = UI_GAME_DN_MODE_GAME;
    DnSetMode(UI_GAME_DN_MODE_GAME);
    SndStopAll(SOUND_FADE_MS);
    if (!msg)
        return;
    const bool built = UiModules().mapBuild(msg);
    if (msg->result)
        *msg->result = built ? 1 : 0;
    // A failed build leaves the flags of the last successful one in place for
    // UiGameCreateGameView.
    if (built)
        UiGameG().connectFlags = msg->connectFlags;
}

void UiGameCreateGameView(FrameId frame) {
    if (UiGameChild(frame, UI_GAME_CHILD_GAME_VIEW))
        return;
    // Starts at 1 so that the load screen, child 0, survives to be faded below.
    for (u32 child = UI_GAME_CHILD_ACCOUNT_CREATE; child < UI_GAME_CHILDREN; ++child)
        UiGameDestroyChild(frame, child);
    const u32 connectFlags = UiGameG().connectFlags;
    const FrameId view = FrameCreate(frame, STYLE_SCREEN, UI_GAME_CHILD_GAME_VIEW, UiModules().gameViewProc,
                                     connectFlags, nullptr);
    FrameSetZOrder(view, -1);
    // With bit 0 clear the fade starts now; with it set, it is left to message 0x10000075. Flags 2
    // fade here, flags 3 do not.
    if (!(connectFlags & 1)) {
        // The order of the server's messages is outside data: a view without a load screen goes on.
        if (const FrameId load = UiGameChild(frame, UI_GAME_CHILD_LOAD))
            FrameSendMessage(load, UI_LOAD_MSG_FADE, 0, 0);
        else
            LogMsg(2,
                   "UI_MSG_AGENT_INIT_REPORTING was received while there was no load screen. (s_flags = %u) "
                   "(s_missionConnectFlags = %u)",
                   UiGameG().flags, connectFlags);
    }
    const u32 region = MissionCliGetMapRegion();
    if (UiModules().missionGetMapKind() || region == 4 || region == 19)
        return;
    const u32 language = UiModules().missionGetLanguage();
    const i32 territory = (i32)GcGetTerritory();
    // Territories 0 to 6 and -2 pass; -1, -3 and 7 are refused. The language is unsigned, so a
    // negative one arrives as a huge value and fails too.
    if (language >= LANGUAGES || territory > 6 || (territory < 0 && territory != TERRITORY_INTERNATIONAL)) {
        LogMsg(2, "User interface: district language %u or territory %d out of range; the last district is not stored",
               language, territory);
        return;
    }
    PrefSetValue(PREF_VALUE_DISTRICT_LANGUAGE, language);
    PrefSetValue(PREF_VALUE_DISTRICT_TERRITORY, (u32)territory);
    // The second pair keeps the last district outside -2. Territory -2 with language 3 changes
    // only the first pair; territory 2 changes both.
    if (territory != TERRITORY_INTERNATIONAL) {
        PrefSetValue(PREF_VALUE_DISTRICT_LANGUAGE_NON_INTERNATIONAL, language);
        PrefSetValue(PREF_VALUE_DISTRICT_TERRITORY_NON_INTERNATIONAL, (u32)territory);
    }
}
