// The party windows' shared helpers: party sizes, the map tests, the search types, the hero key
// and the member messages.
#include "Base/Rtl/Assert.h"
#include "Base/Rtl/File.h"
#include "Base/Rtl/Handle.h"
#include "Base/Rtl/Log.h"
#include "Engine/Controls/CtlBtn.h"
#include "Engine/Frame/FrameWords.h"
#include "Engine/Text/Text.h"
#include "Kx/Const/ConstMission.h"
#include "Kx/Net/Cli/GcCli.h"
#include "Kx/Party/Party.h"
#include "Kx/Ui/Game/GmUiProcs.h"
#include "Kx/Ui/Party/PtInt.h"
#include "Kx/UiMsg/UiMsg.h"

namespace {

// These are word positions in the map record that MapRecord returns.
constexpr u32 MAP_WORD_REGION = 3, MAP_WORD_PARTY_SIZE = 7;
constexpr u32 MAP_TYPE_NO_FORMING = 0x80000, MAP_TYPE_NO_START = 0x1000000;
// One bit stands for each region: 0, 1, 4 to 9, 11, 12 and 15 are set.
constexpr u32 START_REGIONS = 0x9BF3;
constexpr u32 TERRITORY_2 = 2;
constexpr u32 TEXT_RANKED_TITLE = 2655, TEXT_NONE = 100298;

struct SearchType {
    u32 type, text;
};
// The order here is the index order, which differs from the type values: type 0 is at index 2, and
// type 4 comes before type 3.
constexpr SearchType SEARCH_TYPES[PT_SEARCH_TYPES] = {
    {1, 57784}, {2, 57785}, {0, 57782}, {4, 57833}, {3, 57786},
};

// PtIsMemberMessage and PtSubscribeMemberMessages both walk this list, so a message added here is
// both subscribed to and recognised.
constexpr u32 MEMBER_MESSAGES[] = {
    UI_MSG_PARTY_HENCHMAN_ADDED, UI_MSG_PARTY_HENCHMAN_REMOVED, UI_MSG_PARTY_HENCHMEN_CLEARED,
    UI_MSG_PARTY_HERO_ADDED,     UI_MSG_PARTY_HERO_REMOVED,     UI_MSG_PARTY_PLAYER_ADDED,
    UI_MSG_PARTY_PLAYER_REMOVED, UI_MSG_PARTY_VALUE,
};

// The current map's record, or null for a map past the table (server data).
const u32* MapRecord() {
    const u32 map = GmProcs().missionGetMapId();
    return map < MISSION_MAPS ? ConstMissionGet(map) : nullptr;
}

// Without a record the result is 0xFFFFFFFF, which fails every region test below.
u32 MapRegion() {
    const u32* record = MapRecord();
    return record ? record[MAP_WORD_REGION] : 0xFFFFFFFF;
}

}  // namespace

// The caller owns the list and lets it go with PtImageListClose.
HFrameImageList PtImageListLoad(u32 art, u32 format, u32 op, u32 opArg, Coord2u image, Coord2u artSize, u32 count) {
    char16_t path[FILE_ID_MAX_PATH];
    FilePathFromId(art, path);
    return FrameImageListCreate(format, op, opArg, image, artSize, path, count);
}

// The handle is set to null, so a second call does nothing; the pointer to it must not be null.
void PtImageListClose(HFrameImageList* list) {
    if (*list)
        HandleClose(*list);
    *list = nullptr;
}

PtHeroKey PtMakeHeroKey(u32 playerId, u32 heroAgentId) {
    return {playerId, heroAgentId};
}

void PtSplitHeroKey(PtHeroKey key, u32* playerId, u32* heroAgentId) {
    *playerId = key.playerId;
    *heroAgentId = key.heroAgentId;
}

// The valid flag that PtRequestSelection fills in is not compared, so selections that differ only
// there count as the same.
bool PtSelectionNames(const PtSelection& a, const PtSelection& b) {
    return a.memberType == b.memberType && a.id == b.id && a.heroAgentId == b.heroAgentId;
}

u32 PtGetPartySize(u32 party) {
    return PtGetPartySizeWithoutHenchmen(party) + PartyCliGetHenchmanCount(party);
}

// The party value counts as members too: 2 players, 3 heroes and a value of 1 give 6, and 2
// henchmen bring PtGetPartySize to 8.
u32 PtGetPartySizeWithoutHenchmen(u32 party) {
    return PartyCliGetPlayerCount(party) + PartyCliGetHeroCount(party) + PartyCliGetPartyValue(party);
}

// The answer is 0 when the map has no record, so callers must not take it for a real limit.
u32 PtGetMapPartySize() {
    const u32* record = MapRecord();
    return record ? record[MAP_WORD_PARTY_SIZE] : 0;
}

const char16_t* PtGetLeaderName(u32 party) {
    // The leader is the player at index 0; a party without one gives null.
    const PartyClient::Player* leader = PartyCliGetPlayer(party, 0);
    return leader ? GmProcs().charPlayerGetName(leader->playerId) : nullptr;
}

const char16_t* PtGetGamePartyTitle(PtGamePartyKey party) {
    const char16_t* name = GmProcs().missionGameGetName(party.key);
    if (!name)
        return nullptr;
    // A rank of 0 leaves the bare name; any other rank is combined with it in the ranked text.
    if (const u32 rank = GmProcs().missionGameGetRank(party.key))
        return TextEncode(TEXT_RANKED_TITLE, TEXT_PARAM_NUM1, rank, TEXT_PARAM_SEGMENT1, name, 0);
    return name;
}

// A player must be neither in the party nor already invited; an agent without a player id must be
// a henchman not yet in the party. The player id is written even when the answer is false, and is
// 0 for a non-player.
bool PtCanInviteAgent(u32 agentId, u32* playerId) {
    const u32 player = GmProcs().avCharGetPlayerId(agentId);
    if (playerId)
        *playerId = player;
    if (player)
        return !PartyCliFindPlayer(0, player, nullptr) && !PartyCliIsInvitedPlayer(player);
    return GmProcs().avCharIsHenchman(agentId) && !PartyCliFindHenchman(0, agentId, nullptr);
}

u32 PtGetMapRegion() {
    return MapRegion();
}

// Callers stop on false, and the text passed in names the attempted action in the log.
bool PtOwnPartyKnown(const char* what) {
    if (PartyCliGetPartyId())
        return true;
    LogMsg(2, "Party window: %s before the server named the own party; nothing sent", what);
    return false;
}

bool PtMapAllowsPartyForming() {
    return !(GmProcs().missionGetMapType() & MAP_TYPE_NO_FORMING);
}

bool PtMapHasStartButton() {
    const u32 region = MapRegion();
    // The range test comes first to keep the shift within the mask. Region 10 gives 0x9BF3 >> 10 =
    // 38, which is even, so no button; region 11 gives 19, which is odd, so the map type decides.
    return region < 16 && (START_REGIONS >> region & 1) && !(GmProcs().missionGetMapType() & MAP_TYPE_NO_START);
}

bool PtIsOutpostRegion4Or15() {
    const u32 region = MapRegion();
    return (region == 4 || region == 15) && GmProcs().missionGetMapKind() == PT_MAP_OUTPOST;
}

bool PtIsTerritory2() {
    return GcGetTerritory() == TERRITORY_2;
}

u32 PtSearchTypeFromIndex(u32 index) {
    // An index past the end gives PT_SEARCH_TYPES, which no entry uses as its type, so
    // PtSearchTypeToIndex answers -1 for it.
    return index < PT_SEARCH_TYPES ? SEARCH_TYPES[index].type : PT_SEARCH_TYPES;
}

i32 PtSearchTypeToIndex(u32 type) {
    for (u32 i = 0; i < PT_SEARCH_TYPES; ++i) {
        if (SEARCH_TYPES[i].type == type)
            return (i32)i;
    }
    return -1;
}

u32 PtSearchTypeGetTextId(u32 type) {
    const i32 index = PtSearchTypeToIndex(type);
    // Type 0 is found at index 2 and gives 57782; an unknown type gives TEXT_NONE.
    return index < 0 ? TEXT_NONE : SEARCH_TYPES[index].text;
}

bool PtIsMemberMessage(u32 msgId) {
    for (u32 msg : MEMBER_MESSAGES) {
        if (msg == msgId)
            return true;
    }
    return false;
}

void PtSubscribeMemberMessages(FrameId frame) {
    for (u32 msg : MEMBER_MESSAGES)
        FrameRegisterBroadcast(frame, msg);
}

const uintptr_t* PtWords(u32 msgId, uintptr_t wparam, uintptr_t lparam, u32 need) {
    // For these messages wparam points to the words and lparam is their count. Extra words are
    // accepted; too few are logged and give null, which callers must test before reading.
    if (!wparam || lparam < need) {
        LogMsg(2, "Party window: UI message %#x carries %u words, %u wanted; ignored", msgId, (u32)lparam, need);
        return nullptr;
    }
    return reinterpret_cast<const uintptr_t*>(wparam);
}

void PtRequestSelection(FrameId row, u32 memberType, u32 valid, u32 id, u32 heroAgentId) {
    // The request lives on this stack frame, so the parent must copy what it needs before the
    // notification returns. Any nonzero valid is stored as 1.
    const PtSelection request{memberType, valid ? 1u : 0u, id, heroAgentId};
    FrameNotifyParent(row, PT_ROW_NOTIFY_SELECT, (uintptr_t)&request, 0);
}

void PtSetMouseEnabled(FrameId frame, bool enabled) {
    if (enabled)
        FrameSetMouseFlags(frame, PT_MOUSE_FLAGS, 0);
    else
        FrameSetMouseFlags(frame, 0, 0xFFFFFFFF);
}

// The row itself only has its mouse input switched; the enabled state is set on the bar, if there
// is one.
void PtEnableRow(FrameId row, u32 barCode, bool enabled) {
    PtSetMouseEnabled(row, enabled);
    if (const FrameId bar = FrameGetChild(row, barCode))
        FrameEnable(bar, enabled);
}

void PtCheckCommanderButton(FrameId row, bool checked) {
    // The button is looked up by the team agent row's child code, so any row using this helper
    // must create its button under that code.
    const FrameId button = FrameGetChild(row, PT_TEAM_AGENT_CHILD_COMMANDER);
    ASSERTMSG(button, "commanderBtnFrame");
    FrameSendMessage(button, CTL_BTN_MSG_SET_CHECKED, checked, 0);
}

// True means the message was one of the two handled here, and false leaves it to the caller.
bool PtRosterAnswer(u32 msgId, uintptr_t wparam, const PtSelection& selection, u32* changed) {
    switch (msgId) {
        case PT_ROSTER_MSG_GET_SELECTION:
            ASSERTMSG(wparam, "selection");
            *reinterpret_cast<PtSelection*>(wparam) = selection;
            return true;
        case PT_ROSTER_MSG_TAKE_CHANGED:
            // Reading also resets: a count of 3 is handed over once, and the next request gets 0
            // unless something changed in between.
            ASSERTMSG(wparam, "changed");
            *reinterpret_cast<u32*>(wparam) = *changed;
            *changed = 0;
            return true;
        default: return false;
    }
}
