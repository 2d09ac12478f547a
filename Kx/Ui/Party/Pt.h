// The party windows: the HUD's party window (PtFrameProc) with, in a game instance, the member
// roster of the own party (PtRosterProc) and its rows (players with their heroes, henchmen,
// team agents, invitations), the minion dialog (PtMinionsDialogProc) with its roster, and the
// helpers every party window shares (sizes, map tests, the search types, the hero key, the
// member messages). The windows keep no party state of their own: they read the party client
// (Kx/Party) and follow its UI messages; what they reach of modules built apart goes through
// GmUiProcs. Event thread only.
#pragma once

#include "Base/Rtl/Types.h"
#include "Engine/Frame/Frame.h"

// ---- Members and selections ----------------------------------------------------------------

enum : u32 {
    PT_MEMBER_HENCHMAN = 2,    // id: the agent
    PT_MEMBER_HERO = 3,        // id: the owner's player id, heroAgent: the hero's agent
    PT_MEMBER_INVITE_IN = 4,   // id: the party index
    PT_MEMBER_INVITE_OUT = 5,  // id: the party index
    PT_MEMBER_PLAYER = 9,      // id: the player id
    PT_MEMBER_TYPES = 10,
};

// A hero of a player. It lives only in the windows' selection records: both fields count, so
// heroes of agents past 16 bits stay apart.
struct PtHeroKey {
    u32 playerId;
    u32 heroAgentId;
    bool operator==(const PtHeroKey&) const = default;
};
PtHeroKey PtMakeHeroKey(u32 playerId, u32 heroAgentId);
void PtSplitHeroKey(PtHeroKey key, u32* playerId, u32* heroAgentId);

// The selection a roster keeps and its rows request: {member type, valid, id}; a hero's id is
// its owner's player id with the hero's agent beside it (0 for every other type).
struct PtSelection {
    u32 memberType;
    u32 valid;
    u32 id;
    u32 heroAgentId;
};
// Whether two records name the same member (type, id and hero agent).
bool PtSelectionNames(const PtSelection& a, const PtSelection& b);
inline PtHeroKey PtSelectionHero(const PtSelection& s) {
    return {s.id, s.heroAgentId};
}

// A game party of the mission client (a match's party), not a party index of the party client:
// the own party's id names its game party only where a window says so.
struct PtGamePartyKey {
    u32 key;
};

// ---- Helpers (party index 0 = the own party) -------------------------------------------------

// Players + heroes + henchmen + extra members (0 for a party the client does not know).
u32 PtGetPartySize(u32 party);
u32 PtGetPartySizeWithoutHenchmen(u32 party);
// The current map's party size limit (0 without a map record).
u32 PtGetMapPartySize();
// The coded name of the party's first player; null when it has none.
const char16_t* PtGetLeaderName(u32 party);
// A game party's title: its name, with its rank (text 2655) when it has one; null without name.
const char16_t* PtGetGamePartyTitle(PtGamePartyKey party);
// Whether the agent's player (or henchman) may be invited to the own party; the player id of
// the agent goes out when asked.
bool PtCanInviteAgent(u32 agentId, u32* playerId);
bool PtMapAllowsPartyForming();
bool PtMapHasStartButton();
bool PtIsOutpostRegion4Or15();
// Whether the account's territory (the game server's) is 2.
bool PtIsTerritory2();

constexpr u32 PT_SEARCH_TYPES = 5;
u32 PtSearchTypeFromIndex(u32 index);  // PT_SEARCH_TYPES past the end
i32 PtSearchTypeToIndex(u32 type);     // -1 for a type not listed
u32 PtSearchTypeGetTextId(u32 type);   // 100298 (no text) for a type not listed

// The eight party-member UI messages: henchman joined, left, cleared, hero joined, left, player
// joined, left, extra-member count changed; the first payload word is the party index.
bool PtIsMemberMessage(u32 msgId);
void PtSubscribeMemberMessages(FrameId frame);

// ---- The party window ----------------------------------------------------------------------

enum : u32 {
    PT_FRAME_CHILD_ROSTER = 0,
    PT_FRAME_CHILD_FORMATION = 1,
    PT_FRAME_CHILD_OBSERVE = 2,
};
enum : u32 {
    PT_FRAME_MSG_GET_PLACEMENT = 70,         // wparam: u32* (formation's code; 1 observing; 0)
    PT_FRAME_MSG_MISSION_CHOSEN = 71,        // wparam: pointer to {mission, value}
    PT_FRAME_MSG_OBSERVE_TEAM = 72,          // wparam: pointer to {x0, y0, x1, y1; party key}
    PT_FRAME_MSG_MISSION_SELECT_SHOWN = 73,  // wparam: 0 or 1
};
enum : u32 {
    PT_FRAME_NOTIFY_CLOSE_QUERY = 6,
    PT_FRAME_NOTIFY_SPAWN_OBSERVED = 7,
    PT_FRAME_NOTIFY_SELECT_MISSION = 8,
};
constexpr u32 PT_FRAME_ALPHA = 190;  // the tint's alpha over the team colour

i32 PtFrameProc(const FrameMsgHeader& hdr, uintptr_t wparam, uintptr_t lparam);
// The coded title the window shows: the observed party's, the party's size against the map's
// limit in an outpost that forms parties, else "Party" (text 1207).
const char16_t* PtFrameTitle(FrameId frame);
// Tints the window's dialog with the game party's team colour (none for key 0 or no team).
void PtFrameSetTeamColor(FrameId frame, PtGamePartyKey party);
// The window's minimum and current size from its content child (the minion dialog shares it).
void PtFrameUpdateSize(FrameId frame);

// ---- The member roster -----------------------------------------------------------------------

enum : u32 {
    PT_ROSTER_STYLE_AGENTS_0X400 = 0x1000,  // team agents only with class flag 0x400
    PT_ROSTER_STYLE_TITLE_DIM = 0x4000,
    PT_ROSTER_STYLE_INCOMING_INVITES_ONLY = 0x8000,
    PT_ROSTER_STYLE_TITLE = 0x10000,
};
enum : u32 {
    PT_ROSTER_CHILD_PLAYERS = 0,
    PT_ROSTER_CHILD_HENCHMEN = 1,
    PT_ROSTER_CHILD_INVITES_IN = 2,
    PT_ROSTER_CHILD_PETS = 3,
    PT_ROSTER_CHILD_AGENTS = 4,
    PT_ROSTER_CHILD_INVITES_OUT = 5,
    PT_ROSTER_CHILD_AGENTS_HEADER = 7,
    PT_ROSTER_CHILD_PETS_HEADER = 8,
    PT_ROSTER_CHILD_TITLE = 9,
};
enum : u32 {
    PT_ROSTER_MSG_GET_SELECTION = 70,  // wparam: PtSelection*
    PT_ROSTER_MSG_TAKE_CHANGED = 71,   // wparam: u32*, 1 once after changes
};
enum : u32 {
    PT_ROSTER_NOTIFY_NOT_EMPTY = 6,  // data: 1 first row, 0 last row gone
    PT_ROSTER_NOTIFY_SELECTION = 7,  // data: const PtSelection*
};
// Rows' messages and notifications.
enum : u32 {
    PT_MEMBER_MSG_SELECTION = 70,  // wparam: const PtSelection*
    PT_HERO_MSG_SET_INDEX = 72,    // wparam: the hero's place among its owner's heroes
};
enum : u32 {
    PT_ROW_NOTIFY_GOT_PET = 6,  // data: the agent id
    PT_ROW_NOTIFY_SELECT = 7,   // data: const PtSelection* (the request)
};
constexpr u32 PT_PLAYER_HEROES = 7;
constexpr u32 PT_PLAYER_CHILD_BAR = 0, PT_PLAYER_CHILD_READY = 1, PT_PLAYER_CHILD_ASSIST = 2,
              PT_PLAYER_CHILD_HERO_ADD = 3, PT_PLAYER_CHILD_HERO_FIRST = 4;
// The player row's assist button (built apart, GmUiProcs::partyAssistBtnProc): which side of
// the row it sits on (the answer of 81: 1 right, 0 left), its side (82, wparam 1 right) and its
// highlight (83, wparam 0 or 1).
enum : u32 {
    PT_ASSIST_MSG_GET_SIDE = 81,
    PT_ASSIST_MSG_SET_SIDE = 82,
    PT_ASSIST_MSG_HIGHLIGHT = 83,
};
constexpr u32 PT_ASSIST_NOTIFY_PRESSED = 6;
// The ready menu's entries.
enum : u32 {
    PT_READY_ENTRY_READY = 1,
    PT_READY_ENTRY_NOT_READY = 2,
};
constexpr u32 PT_TEAM_AGENT_CHILD_BAR = 0, PT_TEAM_AGENT_CHILD_COMMANDER = 1;

i32 PtRosterProc(const FrameMsgHeader& hdr, uintptr_t wparam, uintptr_t lparam);
i32 PtPlayerProc(const FrameMsgHeader& hdr, uintptr_t wparam, uintptr_t lparam);
i32 PtHeroProc(const FrameMsgHeader& hdr, uintptr_t wparam, uintptr_t lparam);
i32 PtHenchmanProc(const FrameMsgHeader& hdr, uintptr_t wparam, uintptr_t lparam);
// The own row's hero add list (child PT_PLAYER_CHILD_HERO_ADD): the account's heroes to add.
i32 PtHeroAddProc(const FrameMsgHeader& hdr, uintptr_t wparam, uintptr_t lparam);
i32 PtPartyEntryProc(const FrameMsgHeader& hdr, uintptr_t wparam, uintptr_t lparam);
i32 PtTeamAgentProc(const FrameMsgHeader& hdr, uintptr_t wparam, uintptr_t lparam);
// The member's status bar: the game's status row, a little taller where pixels are large.
i32 PtTeamAgentBarProc(const FrameMsgHeader& hdr, uintptr_t wparam, uintptr_t lparam);
u32 PtTeamAgentBarStyle(FrameId row);
// The agent commander button (PtAgentCommanderBtn): the numbered button of a pet or hero,
// checked while its commander is open. Its art: two faces of 20 x 20 (unchecked, checked) in
// 64 x 32, and the pointer's highlight of 32 x 32.
constexpr u32 PT_COMMANDER_BTN_ART = 152639, PT_COMMANDER_BTN_HIGHLIGHT_ART = 152641;
i32 PtAgentCommanderBtnProc(const FrameMsgHeader& hdr, uintptr_t wparam, uintptr_t lparam);

// ---- The minion dialog -----------------------------------------------------------------------

i32 PtMinionsDialogProc(const FrameMsgHeader& hdr, uintptr_t wparam, uintptr_t lparam);
i32 PtMinionRosterProc(const FrameMsgHeader& hdr, uintptr_t wparam, uintptr_t lparam);

// ---- The formation panel and its controls (an outpost's party window) ------------------------

enum : u32 {
    PT_FORMATION_CHILD_START = 0,
    PT_FORMATION_CHILD_REMOVE = 1,
    PT_FORMATION_CHILD_LEAVE = 2,
    PT_FORMATION_CHILD_SEARCH = 4,
    PT_FORMATION_CHILD_HEADER = 6,
    PT_FORMATION_CHILD_MODE = 7,
    PT_FORMATION_CHILD_INVITE = 8,
    PT_FORMATION_CHILD_JOIN = 9,
    PT_FORMATION_CHILD_REFUSED_BOX = 10,  // a refusal; confirming starts again without confirming
    PT_FORMATION_CHILD_SMALL_BOX = 11,    // the party is below the mission's size; confirming starts
};
enum : u32 {
    PT_FORMATION_MSG_GET_PLACEMENT = 70,       // wparam: u32* (2 forming, 4 with the join panel, 3 no forming)
    PT_FORMATION_MSG_GET_LIST_HEIGHT = 71,     // wparam: float*
    PT_FORMATION_MSG_MISSION_CHOSEN = 72,      // wparam: const u32* {mission, value}
    PT_FORMATION_MSG_MISSION_SELECT_SHOWN = 73,  // wparam: 0 or 1
};
enum : u32 {
    PT_INVITE_CHILD_ROSTER = 0,
    PT_INVITE_CHILD_BUTTON = 1,
    PT_INVITE_CHILD_EDIT = 2,
};
enum : u32 {
    PT_JOIN_CHILD_ROSTER = 0,
    PT_JOIN_CHILD_ACCEPT = 1,
    PT_JOIN_CHILD_DECLINE = 2,
};
// The party buttons (create parameter: the type) and their messages.
enum : u32 {
    PT_PARTY_BUTTON_REMOVE = 0,
    PT_PARTY_BUTTON_LEAVE = 1,
    PT_PARTY_BUTTON_SEARCH = 3,
    PT_PARTY_BUTTON_TYPES = 4,
};
enum : u32 {
    PT_PARTY_BUTTON_MSG_SELECTION = 81,  // wparam: const PtSelection*
    PT_PARTY_BUTTON_MSG_PRESS = 82,      // also the invite button's
    PT_MODE_PANEL_MSG_REFRESH = 70,
};
enum : u32 {
    PT_PARTY_BUTTON_NOTIFY_PRESSED = 9,
    PT_PARTY_BUTTON_NOTIFY_SHOWN = 10,
    PT_INVITE_BUTTON_NOTIFY_PRESSED = 9,
};
// The mode buttons' faces (3 of each mode: set, free, unavailable, in 128 x 64), the invite
// button's (6 normal, 7 pressed, 8 disabled, in 256 x 64) and their pointer highlight.
constexpr u32 PT_MODE_BTN_ART = 152642, PT_INVITE_BTN_ART = 152643, PT_BTN_HIGHLIGHT_ART = 152644;
// The minimum time between two invitations sent by the invite button.
constexpr u32 PT_INVITE_REPEAT_MS = 1000;

i32 PtFormationProc(const FrameMsgHeader& hdr, uintptr_t wparam, uintptr_t lparam);
i32 PtFormationInviteProc(const FrameMsgHeader& hdr, uintptr_t wparam, uintptr_t lparam);
i32 PtPartyButtonProc(const FrameMsgHeader& hdr, uintptr_t wparam, uintptr_t lparam);
i32 PtModePanelProc(const FrameMsgHeader& hdr, uintptr_t wparam, uintptr_t lparam);
i32 PtModeButtonProc(const FrameMsgHeader& hdr, uintptr_t wparam, uintptr_t lparam);
i32 PtInviteButtonProc(const FrameMsgHeader& hdr, uintptr_t wparam, uintptr_t lparam);
i32 PtJoinProc(const FrameMsgHeader& hdr, uintptr_t wparam, uintptr_t lparam);
// The current map's region (word 3 of its record), 0xFFFFFFFF without a record.
u32 PtGetMapRegion();
// Whether the server has named the own party: the party client's requests need it. Without
// it the press or message is logged (naming what) and nothing is sent; the server may say
// its other party states (battle selection, invitations) before the own party.
bool PtOwnPartyKnown(const char* what);

// The player row's assist button (its procedure fills GmUiProcs::partyAssistBtnProc): its icons
// (left and right of the row, each plain and highlighted: 32 x 16 in 64 x 32) and the key
// action whose first key names it.
constexpr u32 PT_ASSIST_BTN_ART = 152645;
constexpr u32 PT_ASSIST_KEY_ACTION = 159;
i32 PtAssistBtnProc(const FrameMsgHeader& hdr, uintptr_t wparam, uintptr_t lparam);
