// The mission client's context: the instance the windows read, the game types of maps, the
// language report, the small requests and the reset at a disconnect.
#include <cstring>
#include <iterator>

#include "Base/Rtl/Log.h"
#include "Base/Rtl/Prop.h"
#include "Base/Rtl/Str.h"
#include "Base/Rtl/Time.h"
#include "Engine/Frame/FrameWords.h"
#include "Kx/Chat/Chat.h"
#include "Kx/Lang/Lang.h"
#include "Kx/Mission/MissionInt.h"
#include "Kx/Net/Cli/GcCli.h"
#include "Kx/Net/Cli/GcRequest.h"
#include "Kx/Pref/Pref.h"

namespace MissionClient {

namespace {

void* CreateContext() {
    return new Context;
}

void DestroyContext(void* state) {
    delete (Context*)state;
}

// Both registrations run from static initialisers, so the slot has its procedures without a
// startup call; the constants exist only for that. The two belong together: what CreateContext
// makes with new, DestroyContext frees with delete.
const u32 s_slotCreate = PropRegisterCreate(PROP_SLOT_MISSION, CreateContext);
const u32 s_slotDestroy = PropRegisterDestroy(PROP_SLOT_MISSION, DestroyContext);

void Nothing() {}
u32 Zero() {
    return 0;
}
void NoFiles(u32, const u32*, u32) {}
void NoCallback(void (*)(), bool) {}
void NoRemove(void (*)()) {}
bool No() {
    return false;
}
void NoComposites(TArray<u32>*) {}
void NoCompositeFiles(u32, const u32*, TArray<u32>*) {}
void NoFade(u32, u32, f32) {}
void NoFireworks(const u32*, u32) {}
void NothingWith(u32) {}
bool Yes() {
    return true;
}

// Each member has a function here, so callers go through Procs() without a null test. A member
// added to MissionModuleProcs needs an entry here, in declaration order, and a Take line in
// MissionSetModuleProcs; left out of this table, it would be null.
const MissionModuleProcs s_defaults = {
    .accountOnConnect = Nothing,
    .guildClearOwnGuild = Nothing,
    .accountReset = Nothing,
    .cinematicReset = Nothing,
    .commReset = Nothing,
    .partyReset = Nothing,
    .charMapReset = Nothing,
    .itemReset = Nothing,
    .guildMapReset = Nothing,
    .tradeReset = Nothing,
    .guildGetCounter = Zero,
    .guildLeaveAll = Nothing,
    .requestFiles = NoFiles,
    .callWhenDone = NoCallback,
    .removeCallback = NoRemove,
    .cancelAll = Nothing,
    .isLoadingScreenActive = No,
    .compositeGetAllFiles = NoComposites,
    .compositeGetManifestFiles = NoCompositeFiles,
    .mapIsCreated = No,
    .mapEnvFade = NoFade,
    .mapFireworksStart = NoFireworks,
    .mapFireworksStop = Nothing,
    .avApplyServerValue = NothingWith,
    .partyGetPartyId = Zero,
    .partyTournamentReady = Yes,
    .partyTournamentTeam = No,
};
// One table for the whole program, unlike the context, which belongs to the calling thread's
// property slot. It starts as a copy of the defaults, so Procs() can be called before
// MissionSetModuleProcs has run.
MissionModuleProcs s_procs = s_defaults;

// The member, the given function and the fallback must all deduce the same T, so pairing two
// members of different signatures does not compile. Two members of one signature can still be
// swapped unnoticed.
template <class T>
void Take(T* member, T given, T fallback) {
    *member = given ? given : fallback;
}

// The game types of maps by region kind: the first row whose special column and region kind
// match wins.
struct GameTypeRow {
    bool special;
    u32 gameType;
    // Only the first count entries are meant. The rest are zero, and 0 is a region kind of its own
    // in other rows, so a count set too high would make the row match region 0 as well.
    u32 regions[5];
    u32 count;
};
// The same region kind can give two game types, one for each value of special: region 5 gives 3
// without it and 4 with it. Region 10 has a plain row only, so with special set it falls through
// to MISSION_GAME_TYPES. Within one value of special no region is listed twice, so the order of
// rows decides nothing until such a duplicate is added.
constexpr GameTypeRow GAME_TYPES[] = {
    {false, 5, {1, 0, 6, 7, 15}, 5}, {false, 15, {19}, 1},        {false, 0, {13}, 1},
    {false, 3, {5, 8, 9, 10, 11}, 5}, {false, 2, {4}, 1},         {false, 7, {12}, 1},
    {true, 16, {20}, 1},              {true, 6, {16, 1, 0, 6, 7}, 5}, {true, 4, {5, 8, 9, 11}, 4},
    {true, 1, {2, 14, 18}, 3},        {true, 10, {3}, 1},         {true, 8, {12}, 1},
};

constexpr u32 MAP_WORD_KIND = 0;
constexpr u32 MAP_KIND_5 = 5;
constexpr u32 MAP_FLAG_RULE = 0x40000;
constexpr u32 REGION_GUILD_HALL = 4;
constexpr u32 REGION_RULE = 6;
constexpr u32 TERRITORY_INTERNATIONAL = (u32)-2;
constexpr u32 LANGUAGE_MAX = 10;
constexpr u32 VALUE_MAX = 10;
constexpr u32 CHAR_CREATE_DATA_BYTES = 8;

// The second argument is a mask, not a bit number. With several bits in it, one set bit is enough
// for 1, which MissionCliIsMapChanging relies on.
u32 Bit(u32 word, u32 bit) {
    return word & bit ? 1 : 0;
}

void SendValue(u32 id, u32 value) {
    // A value above 10 is dropped whole: nothing is sent and the progress mask stays as it was.
    if (value > VALUE_MAX)
        return;
    if (Ctx()->playerFlags & MISSION_PLAYER_CONNECTED)
        Send({id, value});
    // Outside the connected test on purpose of effect: the mask is cleared for an accepted value
    // even when no message could go out.
    ProgressClearMask();
}

}  // namespace

// The calling thread's context. The default context's slots are empty until first used.
Context* Ctx() {
    Context* c = (Context*)PropGet(PROP_SLOT_MISSION);
    if (!c) {
        // Stored before it is returned, so the next call on this thread finds the same object.
        // Callers use the result at once, without a null test.
        c = new Context;
        PropSet(PROP_SLOT_MISSION, c);
    }
    return c;
}

const MissionModuleProcs& Procs() {
    return s_procs;
}

u32 MapWord(u32 mapId, u32 word) {
    // The range test comes before the table lookup, so MISSION_NO_MAP (877) and larger ids read as
    // 0. For the region word 0 is also a real kind, so a caller that must tell "no map" from
    // region 0 has to test the id itself.
    return mapId < MISSION_MAPS ? ConstMissionGet(mapId)[word] : 0;
}

// The first slot is the message id and the others are its fields. Text and byte blocks go as
// pointers cast to uintptr_t, as in MissionCliSendCharCreate.
bool Send(std::initializer_list<uintptr_t> slots) {
    return GcSendRequest("Mission", slots);
}

void Broadcast(u32 msg, std::initializer_list<uintptr_t> words) {
    FrameBroadcastWords(msg, words);
}

void SelfReport() {
    Context* c = Ctx();
    // Both bits are needed, and they may arrive in either order: a call made after the first one
    // does nothing, and the call after the second sends the report.
    if ((c->gameFlags & (MISSION_GAME_ANSWERED | MISSION_GAME_INSTANCE)) !=
        (MISSION_GAME_ANSWERED | MISSION_GAME_INSTANCE))
        return;
    if (c->gameFlags & MISSION_GAME_ENTERED_QUIET) {
        Send({0x88});
        return;
    }
    u32 chat = PrefGetValue(PREF_VALUE_LANGUAGE);
    u32 language = PrefGetValue(PREF_VALUE_LANGUAGE_AUDIO);
    // The two preferences are checked apart, so a bad one becomes 0 without touching the other.
    // The range test runs first, so the validity functions see no value above 10.
    if (chat > LANGUAGE_MAX || !ChatLanguageIsValid(chat))
        chat = 0;
    if (language > LANGUAGE_MAX || !LangIsValid(language))
        language = 0;
    Send({0x90, chat, language});
}

}  // namespace MissionClient

using namespace MissionClient;

void MissionSetModuleProcs(const MissionModuleProcs* procs) {
    // Each call sets the whole table. A member that is null in this call goes back to its default,
    // even if an earlier call had filled it.
    const MissionModuleProcs& p = procs ? *procs : s_defaults;
    const MissionModuleProcs& d = s_defaults;
    MissionModuleProcs& s = s_procs;
    Take(&s.accountOnConnect, p.accountOnConnect, d.accountOnConnect);
    Take(&s.guildClearOwnGuild, p.guildClearOwnGuild, d.guildClearOwnGuild);
    Take(&s.accountReset, p.accountReset, d.accountReset);
    Take(&s.cinematicReset, p.cinematicReset, d.cinematicReset);
    Take(&s.commReset, p.commReset, d.commReset);
    Take(&s.partyReset, p.partyReset, d.partyReset);
    Take(&s.charMapReset, p.charMapReset, d.charMapReset);
    Take(&s.itemReset, p.itemReset, d.itemReset);
    Take(&s.guildMapReset, p.guildMapReset, d.guildMapReset);
    Take(&s.tradeReset, p.tradeReset, d.tradeReset);
    Take(&s.guildGetCounter, p.guildGetCounter, d.guildGetCounter);
    Take(&s.guildLeaveAll, p.guildLeaveAll, d.guildLeaveAll);
    Take(&s.requestFiles, p.requestFiles, d.requestFiles);
    Take(&s.callWhenDone, p.callWhenDone, d.callWhenDone);
    Take(&s.removeCallback, p.removeCallback, d.removeCallback);
    Take(&s.cancelAll, p.cancelAll, d.cancelAll);
    Take(&s.isLoadingScreenActive, p.isLoadingScreenActive, d.isLoadingScreenActive);
    Take(&s.compositeGetAllFiles, p.compositeGetAllFiles, d.compositeGetAllFiles);
    Take(&s.compositeGetManifestFiles, p.compositeGetManifestFiles, d.compositeGetManifestFiles);
    Take(&s.mapIsCreated, p.mapIsCreated, d.mapIsCreated);
    Take(&s.mapEnvFade, p.mapEnvFade, d.mapEnvFade);
    Take(&s.mapFireworksStart, p.mapFireworksStart, d.mapFireworksStart);
    Take(&s.mapFireworksStop, p.mapFireworksStop, d.mapFireworksStop);
    Take(&s.avApplyServerValue, p.avApplyServerValue, d.avApplyServerValue);
    Take(&s.partyGetPartyId, p.partyGetPartyId, d.partyGetPartyId);
    Take(&s.partyTournamentReady, p.partyTournamentReady, d.partyTournamentReady);
    Take(&s.partyTournamentTeam, p.partyTournamentTeam, d.partyTournamentTeam);
}

u32 MissionCliGetMap() {
    return Ctx()->map;
}
u32 MissionCliGetMapId() {
    return Ctx()->mapId;
}
u32 MissionCliGetLastMapId() {
    return Ctx()->lastMapId;
}
u32 MissionCliGetLastMap() {
    return Ctx()->lastMap;
}
i32 MissionCliGetDistrict() {
    return Ctx()->district;
}
u32 MissionCliGetLanguage() {
    return Ctx()->language;
}
u32 MissionCliGetPlayerId() {
    return Ctx()->playerId;
}
u32 MissionCliGetPlayerFlag1() {
    return Bit(Ctx()->playerFlags, MISSION_PLAYER_CONNECTED);
}
u32 MissionCliGetPlayerFlag2() {
    return Bit(Ctx()->playerFlags, MISSION_PLAYER_PRIVILEGED);
}
u32 MissionCliIsGameMaster() {
    return Bit(Ctx()->playerFlags, MISSION_PLAYER_GAME_MASTER);
}
u32 MissionCliIsObserver() {
    return Bit(Ctx()->playerFlags, MISSION_PLAYER_OBSERVER);
}
u32 MissionCliGetGameFlag() {
    return Bit(Ctx()->gameFlags, MISSION_GAME_ENTERED_QUIET);
}
u32 MissionCliGetGameFlags() {
    return Ctx()->gameFlags;
}
u32 MissionCliIsMapChanging() {
    // A join request still waiting for the authentication server counts as a change too.
    // MISSION_GAME_DEFERRED alone does not.
    return Bit(Ctx()->gameFlags, MISSION_GAME_CHANGING | MISSION_GAME_JOIN_PENDING);
}
u32 MissionCliGetMapFlags() {
    return MapWord(Ctx()->mapId, MISSION_WORD_FLAGS);
}
u32 MissionCliGetMapRegion() {
    return MapWord(Ctx()->mapId, MISSION_WORD_REGION);
}
u32 MissionCliGetMapValue1() {
    return MapWord(Ctx()->mapId, MISSION_WORD_MAP_TYPE);
}
u32 MissionCliIsMapKind5() {
    return Ctx()->mapId < MISSION_MAPS && MapWord(Ctx()->mapId, MAP_WORD_KIND) == MAP_KIND_5;
}
u32 MissionCliIsAccountType56() {
    // This is the login territory, a separate value from the GcGetTerritory that
    // MissionCliTestMapRule reads.
    const u32 territory = GcGetLoginTerritory();
    return territory == 5 || territory == 6;
}
u32 MissionCliTestMapRule() {
    const Context* c = Ctx();
    const u32 region = MissionCliGetMapRegion();
    // Region 4 and the territory test below answer 1 whatever c->map holds. Only the last test
    // asks for MISSION_MAP_GAME, and then needs either the map's 0x40000 flag or region 6.
    if (c->mapId < MISSION_MAPS && region == REGION_GUILD_HALL)
        return 1;
    if (GcGetTerritory() == TERRITORY_INTERNATIONAL)
        return 1;
    return c->map == MISSION_MAP_GAME && c->mapId < MISSION_MAPS &&
           ((MissionCliGetMapFlags() & MAP_FLAG_RULE) || region == REGION_RULE);
}
const u8* MissionCliGetCharKey() {
    // Points into the context: 16 raw bytes without a terminator, and a later MissionCliSetCharKey
    // changes them in place.
    return Ctx()->charKey;
}
const char16_t* MissionCliGetCharName() {
    return Ctx()->charName;
}
const char16_t* MissionCliGetAccountName() {
    return Ctx()->accountName;
}
void MissionCliSetCharKey(const u8 key[MISSION_KEY_BYTES]) {
    // Always reads 16 bytes, so key must not be null; the name setters below, in contrast, take
    // null as an empty name.
    memcpy(Ctx()->charKey, key, MISSION_KEY_BYTES);
}
void MissionCliSetCharName(const char16_t* name) {
    StrCopy(Ctx()->charName, name ? name : u"", MISSION_NAME_UNITS + 1);
}
void MissionCliSetAccountName(const char16_t* name) {
    StrCopy(Ctx()->accountName, name ? name : u"", MISSION_ACCOUNT_UNITS + 1);
}
u64 MissionCliGetServerTime() {
    // The addition wraps modulo 2^64, so a negative offset still subtracts after the cast.
    // MissionCliReset sets the offset to 0, and until the server gives a new one this is the local
    // time.
    return TimeGetFileTime() + (u64)Ctx()->serverTimeOffset;
}
u32 MissionCliGetTeamGroupId() {
    return Ctx()->teamGroupId;
}
u32 MissionCliGetEventParam() {
    return Ctx()->eventParam;
}

u32 MissionCliGetRegionOfMap(u32 mapId) {
    return MapWord(mapId, MISSION_WORD_REGION);
}

bool MissionCliIsSpecialMap(u32 mapId) {
    const u32 region = MissionCliGetRegionOfMap(mapId);
    // These three kinds are also the regions of the special row for game type 1 in GAME_TYPES; a
    // change to one list should be weighed against the other.
    return mapId < MISSION_MAPS && (region == 2 || region == 14 || region == 18);
}

u32 MissionCliGetGameTypeOfMap(u32 mapId, u32 special) {
    if (mapId >= MISSION_MAPS)
        return MISSION_GAME_TYPES;
    const u32 region = MissionCliGetRegionOfMap(mapId);
    for (const GameTypeRow& row : GAME_TYPES) {
        // special is reduced to true or false first, so every nonzero argument picks the same
        // rows.
        if (row.special != (special != 0))
            continue;
        for (u32 i = 0; i < row.count; ++i) {
            if (row.regions[i] == region)
                return row.gameType;
        }
    }
    return MISSION_GAME_TYPES;
}

// The answered and instance bits are dropped, so SelfReport waits for both again on the next
// connection. The character key, account name, last map and player id are not touched here.
void MissionCliReset() {
    Context* c = Ctx();
    c->map = MISSION_MAP_NONE;
    // With this id the current map's words all read 0 through MapWord.
    c->mapId = MISSION_NO_MAP;
    c->district = -1;
    c->language = MISSION_LANGUAGE_NONE;
    c->charName[0] = 0;
    // A map change ordered while connected closes the old connection first: the change under
    // way, a waiting order and the join's bits outlive that close.
    c->gameFlags &= MISSION_GAME_CANCEL_SENT | MISSION_GAME_JOIN_CANCEL_SENT | MISSION_GAME_DEFERRED |
                    MISSION_GAME_CHANGING | MISSION_GAME_JOIN_PENDING;
    c->playerFlags = 0;
    c->serverTimeOffset = 0;
    c->teamGroupId = 0;
    c->eventText.clear();
    // Dropped without the UI_MSG_CLOCK_STOPPED broadcast that OnClockStop sends.
    c->clock.reset();
    c->feats.clear();
    c->observe = ObserveTable{};
    // The slots and objectiveOrder must be emptied together: MissionCliAdvanceObjectives
    // dereferences the slot of every id in the order without a test.
    for (auto& o : c->objectives)
        o.reset();
    c->objectiveOrder.clear();
    c->scores.clear();
    TeamsReset();
    TournamentsReset();
}

void MissionCliSendValue93(u32 value) {
    SendValue(0x93, value);
}

void MissionCliSendValue94(u32 value) {
    SendValue(0x94, value);
}

void MissionCliSendCharCreate(const char16_t* name, u32 appearance) {
    char16_t cut[MISSION_NAME_UNITS];
    StrCopy(cut, name ? name : u"", MISSION_NAME_UNITS);
    u8 data[CHAR_CREATE_DATA_BYTES] = {};
    // Lowest byte first, into the first four of eight bytes; the last four stay zero. 0x11223344
    // goes out as 44 33 22 11 00 00 00 00.
    for (u32 i = 0; i < 4; ++i)
        data[i] = (u8)(appearance >> (8 * i));
    Send({0x8a, (uintptr_t)cut, (uintptr_t)data});
}
