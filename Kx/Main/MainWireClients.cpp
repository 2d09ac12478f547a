// The wiring of the game's clients: the preferences, the game connection's message families, the
// mission, gadget, cinematic, item, account, character and party clients, composite models, and
// chat, comm, friends and guilds. See the head of MainWire.cpp for the rule and the list of slots.
#include "Kx/Main/MainWireInternal.h"

#include <cstring>

#include "Base/Rtl/File.h"
#include "Engine/Agent/Agent.h"
#include "Engine/Map/Map.h"
#include "Engine/Map/MapPrefs.h"
#include "Engine/Model/MdlApi.h"
#include "Engine/Sound/SndMain.h"
#include "Kx/Account/Account.h"
#include "Kx/AgentView/AvApi.h"
#include "Kx/AgentView/AvWorld.h"
#include "Kx/Char/Cli/ChCli.h"
#include "Kx/Chat/Chat.h"
#include "Kx/Chat/ChatModules.h"
#include "Kx/Cinematic/Cinematic.h"
#include "Kx/Comm/CommCli.h"
#include "Kx/Composite/Composite.h"
#include "Kx/Composite/CompositeModules.h"
#include "Kx/Const/Programmer/ConstKey.h"
#include "Kx/Download/DnApi.h"
#include "Kx/Friend/Friend.h"
#include "Kx/Gadget/Gadget.h"
#include "Kx/Guild/Guild.h"
#include "Kx/Item/ItemCli.h"
#include "Kx/Item/ItemTimer.h"
#include "Kx/Mission/Mission.h"
#include "Kx/Net/Cli/GcAccount.h"
#include "Kx/Net/Cli/GcCli.h"
#include "Kx/Net/Cli/GcPortal.h"
#include "Kx/Net/Cli/GcRows.h"
#include "Kx/Party/Party.h"
#include "Kx/Pref/Pref.h"
#include "Kx/Pref/PrefModules.h"
#include "Kx/Trade/Trade.h"
#include "Kx/Ui/Shell/Ui.h"

// ---- The preferences ------------------------------------------------------------------------

void WirePreferences() {
    PrefModuleProcs pref{};
    pref.keyDefaults = ConstKeyGetDefaults;
    pref.getMapping = UiPrefGetMapping;
    pref.chatLanguageIsValid = ChatLanguageIsValid;
    PrefSetModuleProcs(&pref);
    // The character's record goes to the game server with the controlled character.
    PrefSetCharStoreProc(CharCliSendPrefData);
    // The account's stored preferences arrive with the login and leave as account-data uploads;
    // the preferences ask the client for the login territory.
    GcSetAccountDataProc(PrefApplyAccountData);
    PrefSetAccountUploadProc(GcUploadAccountData);
    PrefSetLoginTerritoryProc(GcGetLoginTerritory);
}

// ---- The game connection --------------------------------------------------------------------

void WireGameConnection() {
    GcGameSetFrameRateSource(GcFrameRateFromCounters);
    u32 count = 0;
    const ProtoHandler* item = ItemCliGetHandlers(&count);
    GcRowsSetHandlers(GC_ROWS_ITEM, item, count);
    const ProtoHandler* chars = CharCliGetHandlers(&count);
    GcRowsSetHandlers(GC_ROWS_CHAR, chars, count);
    const ProtoHandler* comm = CommCliGetHandlers(&count);
    GcRowsSetHandlers(GC_ROWS_COMM, comm, count);
    const ProtoHandler* guild = GuildCliGetHandlers(&count);
    GcRowsSetHandlers(GC_ROWS_GUILD, guild, count);
    const ProtoHandler* account = AccountCliGetHandlers(&count);
    GcRowsSetHandlers(GC_ROWS_ACCOUNT, account, count);
    const ProtoHandler* trade = TradeCliGetHandlers(&count);
    GcRowsSetHandlers(GC_ROWS_TRADE, trade, count);
    const ProtoHandler* party = PartyCliGetHandlers(&count);
    GcRowsSetHandlers(GC_ROWS_PARTY, party, count);
    const ProtoHandler* mission = MissionCliGetHandlers(&count);
    GcRowsSetHandlers(GC_ROWS_MISSION, mission, count);
    const ProtoHandler* gadget = GadgetCliGetHandlers(&count);
    GcRowsSetHandlers(GC_ROWS_GADGET, gadget, count);
    const ProtoHandler* cinematic = CinematicCliGetHandlers(&count);
    GcRowsSetHandlers(GC_ROWS_CINEMATIC, cinematic, count);
}

// ---- The mission client ---------------------------------------------------------------------

void WireMission() {
    MissionModuleProcs mission{};
    // At a connect, and at a disconnect after the mission client's own.
    mission.accountOnConnect = AccountCliOnConnect;
    mission.guildClearOwnGuild = GuildCliClearOwnGuild;
    mission.accountReset = AccountCliReset;
    mission.commReset = CommCliReset;
    mission.partyReset = PartyCliReset;
    mission.charMapReset = CharCliMapReset;
    mission.itemReset = ItemCliReset;
    mission.guildMapReset = GuildCliMapReset;
    mission.tradeReset = TradeCliReset;
    mission.cinematicReset = CinematicCliReset;
    mission.guildGetCounter = GuildCliGetCounter;
    mission.guildLeaveAll = GuildCliLeaveAll;
    mission.requestFiles = [](u32 count, const u32* fileIds, u32 flags) { DnRequestFiles(count, fileIds, flags); };
    mission.callWhenDone = DnCallWhenDone;
    mission.removeCallback = DnRemoveCallback;
    mission.cancelAll = DnCancelAll;
    mission.isLoadingScreenActive = DnIsLoadingScreenActive;
    mission.compositeGetAllFiles = CompositeGetAllFiles;
    mission.compositeGetManifestFiles = CompositeGetManifestFiles;
    mission.mapIsCreated = MapIsCreated;
    mission.mapEnvFade = MapEnvFade;
    mission.mapFireworksStart = [](const u32 files[6], u32 mode) {
        char16_t paths[6][FILE_ID_MAX_PATH];
        for (u32 i = 0; i < 6; ++i)
            FilePathFromId(files[i], paths[i]);
        MapFireworksStart({{paths[0], paths[1], paths[2], paths[3]}, paths[4], paths[5], mode});
    };
    mission.mapFireworksStop = MapFireworksStop;
    mission.partyGetPartyId = PartyCliGetPartyId;
    // Ready unless the party's mode is busy; entered as a team when the player leads a party.
    mission.partyTournamentReady = [] { return !PartyCliIsModeBusy(); };
    mission.partyTournamentTeam = [] { return PartyCliGetPartyId() && PartyCliIsFlag7(); };
    MissionSetModuleProcs(&mission);
}

// ---- The gadget client ----------------------------------------------------------------------

// The gadget client acts on the current map's props and asks the mission client for teams.
void WireGadgets() {
    GadgetCliProcs gadget{};
    gadget.viewCreate = AvGadgetCreate;
    gadget.viewDestroy = AvGadgetDestroy;
    gadget.viewActivate = AvGadgetActivate;
    gadget.viewSetIdle = AvGadgetSetIdle;
    gadget.viewSetDisabled = AvGadgetSetDisabled;
    gadget.viewSetPartyColor = AvGadgetSetPartyColor;
    gadget.viewSetTeamColor = AvGadgetSetTeamColor;
    gadget.propPlaySequence = MapPropPlaySequence;
    gadget.propSetColor = MapPropSetColor;
    gadget.propResetBlitTexture = MapPropResetBlitTexture;
    gadget.propSetTextureCallback = MapPropSetTextureCallback;
    gadget.propSetPathing = MapSetPropPathing;
    gadget.propSetSightState = MapSetSightPlacementState;
    // Teams stand only on game maps.
    gadget.missionValidateTeam = [](u32 token) {
        return MissionCliGetMap() == MISSION_MAP_GAME && MissionCliValidateTeam(token) != 0;
    };
    gadget.missionFindGame = MissionCliFindGame;
    gadget.missionTeamGetColor = MissionCliTeamGetColor;
    gadget.missionTeamGetEmblem = MissionCliTeamGetEmblem;
    gadget.blitEmblem = WireBlitEmblem;
    GadgetCliSetProcs(&gadget);
}

void WireBlitEmblem(HGrTexture texture, const u32* emblem, u32 colorId) {
    CompositeTabard tabard;
    memcpy(&tabard, emblem, sizeof(tabard));
    CompositeBlitTexture(texture, 0, &tabard, colorId);
}

// ---- The cinematic client -------------------------------------------------------------------

void WireCinematics() {
    CinematicCliProcs cine{};
    cine.avCinematicBegin = AvCinematicBegin;
    cine.avCinematicEnd = AvCinematicEnd;
    cine.avValidate = AvValidate;
    cine.avGetPosition = AvGetPosition;
    cine.avGetRadius = AvGetRadius;
    cine.avCineAnimate = [](u32 agent, u32 animation, bool loop, u32 offset) {
        AvCharPlaySequence(agent, animation, loop, offset);
    };
    cine.avCineAnimateEnd = AvCharStopSequence;
    cine.avCineSetValue = AvCharSetOpacityTarget;
    cine.avCineSetHeldItems = [](u32 agent, u32 flag) { AvCharSetWeaponSet(agent, flag != 0); };
    cine.avAttachSound = AvCharSetLipSync;
    cine.avDetachSound = AvCharStopLipSync;
    // The environment fades on a map; a cinematic before the first has none to fade.
    cine.mapEnvFade = [](u32 fromTag, u32 toTag, f32 seconds) {
        if (MapIsCreated())
            MapEnvFade(fromTag, toTag, seconds);
    };
    cine.mapGetTerrainAltitude = MapGetTerrainAltitude;
    cine.dnSetSuspended = DnSetSuspended;
    CinematicCliSetProcs(&cine);
}

// ---- The item client ------------------------------------------------------------------------

void WireItems() {
    ItemCliProcs item{};
    item.requestFiles = DnRequestFiles;
    item.callWhenDone = DnCallWhenDone;
    item.removeCallback = DnRemoveCallback;
    item.compositeOnItemChanged = CompositeOnItemChanged;
    item.compositeGetManifestFiles = CompositeListItemFiles;
    item.itemViewRefresh = AvItemRefresh;
    item.itemViewSetAssignee = AvItemSetOwner;
    item.itemViewSetValue = AvItemSetValue;
    // Message 0x167's pair: the item agent and the agent it comes out of.
    item.itemViewsNotice = AvItemDropFrom;
    item.itemViewCreate = AvItemCreate;
    item.itemViewRemove = AvItemRemove;
    ItemCliSetProcs(&item);
    static const ItemTimerClock clock{AgentGetTime, AgentTimerSchedule, AgentTimerCancel};
    ItemTimerSetClock(&clock);
}

// ---- Composite models -----------------------------------------------------------------------

// The composites take the kind of map and the mission's named values from the mission client.
void WireComposites() {
    CompositeModuleProcs composite{};
    composite.missionGetMap = MissionCliGetMap;
    composite.missionGetNamedValue = MsCliGetNamedValue;
    CompositeSetModuleProcs(&composite);
}

// ---- The account client ---------------------------------------------------------------------

void WireAccount() {
    AccountModuleProcs account{};
    account.itemGetPvpUnlockName = ItemCliGetPvpUnlockName;
    AccountSetModuleProcs(&account);
}

// ---- The character client -------------------------------------------------------------------

void WireCharacters() {
    CharCliProcs chars{};
    chars.requestFiles = DnRequestFiles;
    chars.missionGetPlayerId = MissionCliGetPlayerId;
    chars.missionGetMap = MissionCliGetMap;
    chars.clockNow = AgentGetTime;
    chars.timerSchedule = AgentTimerSchedule;
    chars.timerCancel = AgentTimerCancel;
    // Calls that wait until the views have played every action queued before them.
    chars.runDeferred = AvCharRunDeferred;
    // The controlled character's focus, the observer's focus and target.
    chars.avSetFocusAgent = AvSetFocusAgent;
    chars.avObserveAgent = AvSetFocusAgent;
    chars.avObserveMarker = AvFocusMarker;
    chars.avSelectSetManual = AvSelectSetManual;
    chars.avSelectGetManual = AvSelectGetManual;
    chars.itemGetKind = [](u32 item) -> u32 {
        const ItemData* data = ItemCliGetData(item);
        return data ? data->type : 0;
    };
    chars.itemGetQuantity = ItemCliGetQuantity;
    chars.prefApplyCharData = PrefApplyCharData;
    chars.prefSkillBarReset = [](u32 value) {
        // The sealed deck's seed and count, and the skill bar's flags.
        PrefSetValue(34, value);
        PrefSetValue(35, 20);
        for (u32 flag = 73; flag <= 77; ++flag)
            PrefSetFlag(flag, 1);
    };
    chars.modelPreload = [](u32 fileId) {
        char16_t path[FILE_ID_MAX_PATH];
        FilePathFromId(fileId, path);
        ModelPreload(path);
    };
    chars.sndPlay3d = [](u32 fileId, const f32 position[3]) -> void* {
        char16_t path[FILE_ID_MAX_PATH];
        FilePathFromId(fileId, path);
        return SndPlay3d(path, 1, position, 0.0f);
    };
    chars.sndStop = [](void* sound, u32 fadeMs) { SndStop((HSound)sound, fadeMs); };
    chars.sndClose = [](void* sound) { HandleCloseSafe(sound); };
    chars.friendIsIgnored = FriendIsIgnored;
    chars.commPostText = CommCliPostText;
    chars.itemGetInventoryId = ItemCliGetInventoryId;
    chars.itemGetEquipped = [](u32 inventoryId, u32 slot) {
        u32 active = 0;
        return ItemCliGetEquipped(inventoryId, slot, &active);
    };
    chars.itemGetLook = [](u32 item, u32* fileId, u32* dataByte, u32* second) {
        const ItemData* data = ItemCliGetData(item);
        if (!data)
            return false;
        *fileId = data->fileId & 0xFFFF;
        *dataByte = data->dyeTint;
        *second = data->dyeColour;
        return true;
    };
    // The controlled character's look: the current composite's appearance.
    chars.compositeGetLook = CompositeGetCurrentAppearance;
    chars.partyHasPlayer = [](u32 playerId) { return PartyCliFindMemberByPlayer(0, playerId) != nullptr; };
    chars.partyHasAgent = [](u32 agent) { return PartyCliFindMemberByAgent(0, agent) != nullptr; };
    // The character client's message 0x34: a player's value in the party.
    chars.partySetPlayerAgent = PartyCliSetPlayerValue;
    chars.mapGetRect = [](f32 rect[4]) {
        if (!MapIsCreated())
            return false;
        MapGetRect(rect);
        return true;
    };
    chars.mapGetAltitude = [](const CharCliLocation& at) {
        return MapIsCreated() ? MapGetAltitude({at.x, at.y, at.plane, nullptr}, 1) : 0.0f;
    };
    CharCliSetProcs(&chars);
}

// ---- The party client -----------------------------------------------------------------------

void WireParty() {
    PartyModuleProcs party{};
    party.missionGetMapId = MissionCliGetMapId;
    // A tournament's challenge code: its participant's value.
    party.missionFindTournament = [](u32 eventId, bool* hasChallengeCode) {
        if (!MissionCliGetTournament(eventId))
            return false;
        *hasChallengeCode = MissionCliGetParticipantValue(eventId) != 0;
        return true;
    };
    party.missionRefreshTournaments = MissionCliUpdateTournamentNotice;
    party.playerGetAgent = CharCliPlayerGetAgent;
    party.avRefreshAgent = AvCharUpdateAlly;
    party.avRefreshAllCharacters = AvCharUpdateAllyAll;
    PartySetModuleProcs(&party);
}

// ---- Chat, comm, friends and guilds ---------------------------------------------------------

void WireChat() {
    ChatModuleProcs chat{};
    chat.missionGetPlayerId = MissionCliGetPlayerId;
    chat.missionGetCharName = MissionCliGetCharName;
    chat.playerGetName = CharCliPlayerGetName;
    chat.playerFindByName = CharCliPlayerFindByName;
    chat.playerGetText = CharCliPlayerGetText;
    chat.tradeIsPartner = TradeCliIsPartner;
    chat.partyFindPlayer = [](u32 party, u32 playerId) { return PartyCliFindPlayer(party, playerId, nullptr); };
    chat.partyGetPlayerCount = PartyCliGetPlayerCount;
    chat.partyGetPlayer = [](u32 party, u32 index, u32* playerId, u8* flags) {
        const PartyClient::Player* player = PartyCliGetPlayer(party, index);
        if (!player)
            return false;
        *playerId = player->playerId;
        *flags = (u8)player->state;
        return true;
    };
    chat.guildGetOwnName = GuildCliGetOwnName;
    chat.guildEnumMembers = [](u32* index, bool* online) -> const char16_t* {
        const char16_t* name = GuildCliEnumMembers(index);
        const GuildClient::Member* member = name ? GuildCliGetMember(*index - 1) : nullptr;
        *online = member && member->valueC;  // the member's online state
        return name;
    };
    chat.loginAgain = [] { GcLoginPortal(nullptr, nullptr, nullptr); };
    chat.sndPlay = [](const char16_t* path, u32 flags) { HandleCloseSafe(SndPlay(path, flags)); };
    ChatSetModuleProcs(&chat);
}
