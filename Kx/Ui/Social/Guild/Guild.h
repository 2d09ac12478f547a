// The guild window (the floating dialog "Guild"): for a player in a guild, the navigation page
// with the guild's header, status line, hall travel button and four tabs (roster, message of
// the day and history, guest invitations, alliance); for a player without one, the invitations
// received. Everything shown is read from the guild client (Kx/Guild) and follows its UI
// messages; every request goes through the guild transactions (GuildTransaction.h).
//
// Event thread only.
#pragma once

#include <vector>

#include "Base/Rtl/Types.h"
#include "Engine/Frame/Frame.h"

// ---- The window and its navigation page (GuildWindow.cpp) ----
i32 GuildProc(const FrameMsgHeader& hdr, uintptr_t wparam, uintptr_t lparam);
i32 GuildNavProc(const FrameMsgHeader& hdr, uintptr_t wparam, uintptr_t lparam);
i32 GuildInviteIncomingProc(const FrameMsgHeader& hdr, uintptr_t wparam, uintptr_t lparam);

enum : u32 {
    GUILD_CHILD_PAGE = 0,  // the navigation page or the incoming-invitations page
};
enum : u32 {
    GUILD_NAV_CHILD_HEADER = 0,
    GUILD_NAV_CHILD_STATUS = 1,
    GUILD_NAV_CHILD_TRAVEL = 2,
    GUILD_NAV_CHILD_PAGES = 3,
};
enum : u32 {
    GUILD_PAGE_ROSTER = 0,
    GUILD_PAGE_STATUS = 1,
    GUILD_PAGE_GUESTS = 2,
    GUILD_PAGE_ALLIANCE = 3,
    GUILD_PAGES = 4,
};
enum : u32 {
    GUILD_INCOMING_CHILD_CREATE_TITLE = 0,
    GUILD_INCOMING_CHILD_CREATE_TEXT = 1,
    GUILD_INCOMING_CHILD_MEMBER_INVITES = 2,  // without a guild: invitations to join
    GUILD_INCOMING_CHILD_GUEST_INVITES = 3,
};

// The map kind of a guild hall.
constexpr u32 GUILD_MAP_KIND_HALL = 4;

// ---- The roster (GuildRoster.cpp) ----
i32 GuildRosterProc(const FrameMsgHeader& hdr, uintptr_t wparam, uintptr_t lparam);

enum : u32 {
    GUILD_ROSTER_CHILD_MEMBERS = 0,
};
enum : u32 {
    GUILD_MEMBER_LIST_CHILD_VIEW = 0,  // a scroll view whose page lists the categories (code = rank)
};
// A category's own list: its header, hint and rows (code = member index).
enum : u32 {
    GUILD_CATEGORY_CHILD_ITEMS = 0,
};
enum : u32 {
    GUILD_CATEGORY_ITEM_HEADER = 0,
    GUILD_CATEGORY_ITEM_EDITOR = 1,
    GUILD_CATEGORY_ITEM_ROWS = 2,
    GUILD_CATEGORY_ITEM_HINT = 3,
};
// Category messages (tests read them as the list does).
enum : u32 {
    GUILD_CATEGORY_MSG_GET_TITLE = 99,    // lparam: const char16_t**, the coded title shown
    GUILD_CATEGORY_MSG_GET_COUNTS = 100,  // lparam: u32[2], {online, total}
};
// The roster's minute tick.
constexpr float GUILD_ROSTER_TICK_SECONDS = 60;

// Whether member a sorts after member b in a category: online before offline; offline with a
// known time before those without, the shorter time (by unit, then count) first; otherwise by
// character name. nowMs is the clock the offline times are measured against.
bool GuildMemberSortsAfter(u32 memberA, u32 memberB, u32 nowMs);

// ---- The status page: message of the day and history (GuildStatus.cpp) ----
i32 GuildStatusProc(const FrameMsgHeader& hdr, uintptr_t wparam, uintptr_t lparam);

enum : u32 {
    GUILD_STATUS_CHILD_MOTD = 0,
    GUILD_STATUS_CHILD_HISTORY = 1,
};
enum : u32 {
    GUILD_MOTD_CHILD_TITLE = 0,
    GUILD_MOTD_CHILD_AUTHOR = 1,
    GUILD_MOTD_CHILD_EDIT = 2,
    GUILD_MOTD_CHILD_EDIT_BUTTON = 3,
    GUILD_MOTD_CHILD_CANCEL = 4,
    GUILD_MOTD_CHILD_SUBMIT = 5,
};
enum : u32 {
    GUILD_HISTORY_CHILD_TITLE = 0,
    GUILD_HISTORY_CHILD_EVENTS = 1,  // a scroll view whose page lists the events (code = event index)
};

// ---- Invitations received (GuildInvitation.cpp) ----
// Create parameter: the kind (0 into an alliance, 1 as a guest, 2 to join).
i32 GuildInvitationListProc(const FrameMsgHeader& hdr, uintptr_t wparam, uintptr_t lparam);

enum : u32 {
    GUILD_INVITATIONS_CHILD_HEADER = 0,
    GUILD_INVITATIONS_CHILD_LIST = 1,  // a selectable frame list of rows (code = invitation index)
    GUILD_INVITATIONS_CHILD_ACCEPT = 2,
    GUILD_INVITATIONS_CHILD_DECLINE = 3,
};
enum : u32 {
    GUILD_INVITATION_CHILD_GUILD = 0,
    GUILD_INVITATION_CHILD_INVITER = 1,
    GUILD_INVITATION_CHILD_TIME = 2,
};
// A guest invitation's life from its sending.
constexpr u32 GUILD_GUEST_INVITE_MINUTES = 480;

// ---- The alliance page (GuildAlliance.cpp) ----
i32 GuildAllianceProc(const FrameMsgHeader& hdr, uintptr_t wparam, uintptr_t lparam);

enum : u32 {
    GUILD_ALLIANCE_CHILD_LIST = 0,  // a selectable frame list of the guilds (code = guild index)
    GUILD_ALLIANCE_CHILD_INVITES = 2,
    GUILD_ALLIANCE_CHILD_REMOVE = 3,
    GUILD_ALLIANCE_CHILD_LEAVE = 4,
    GUILD_ALLIANCE_CHILD_LEAVE_HALL = 5,
    GUILD_ALLIANCE_CHILD_CANCEL = 6,
    GUILD_ALLIANCE_CHILD_TRAVEL = 7,
    GUILD_ALLIANCE_CHILD_CONFIRM = 8,
};
constexpr u32 GUILD_ALLIANCE_ROW_MSG_REFILL = 100;
// The page's buttons by what they do: travel to the selected guild's hall (508), remove it (507),
// leave the alliance (565), leave the own hall (512), withdraw its invitation (509).
enum : u32 {
    GUILD_ALLIANCE_BUTTON_TRAVEL = 0,
    GUILD_ALLIANCE_BUTTON_REMOVE = 1,
    GUILD_ALLIANCE_BUTTON_LEAVE = 2,
    GUILD_ALLIANCE_BUTTON_LEAVE_HALL = 3,
    GUILD_ALLIANCE_BUTTON_CANCEL = 4,
    GUILD_ALLIANCE_BUTTONS = 5,
};
struct GuildAllianceFacts {
    u32 selected;     // guild index, 0 none
    bool own;         // the selected guild is the own guild
    u32 relation;     // of the selected guild's entry, 0 none
    u32 level;        // of the selected guild
    bool inFlight;    // a transaction of the page awaits its answer
    bool leads;       // the player leads the alliance (and does not only observe)
    u32 ownRank;
    bool hallButton;  // the page has the leave-hall button (in the own guild's hall)
};
struct GuildAllianceButtonState {
    bool shown, enabled;
};
void GuildAllianceButtons(const GuildAllianceFacts& facts, GuildAllianceButtonState* out);

// ---- The invite editor (GuildInviteEdit.cpp) ----
// Create parameter: the kind (0 a guild into the alliance, 1 a guest, 2 a member).
i32 GuildInviteEditProc(const FrameMsgHeader& hdr, uintptr_t wparam, uintptr_t lparam);

constexpr u32 GUILD_INVITE_EDIT_KINDS = 3;
enum : u32 {
    GUILD_INVITE_EDIT_CHILD_BUTTON = 0,
    GUILD_INVITE_EDIT_CHILD_NAME = 1,
    GUILD_INVITE_EDIT_CHILD_GOLD = 2,
    GUILD_INVITE_EDIT_CHILD_ERROR = 3,
    GUILD_INVITE_EDIT_CHILD_CONFIRM = 4,
};

// ---- A member's row (GuildMember.cpp) ----
i32 GuildMemberProc(const FrameMsgHeader& hdr, uintptr_t wparam, uintptr_t lparam);

enum : u32 {
    GUILD_MEMBER_CHILD_MENU = 0,
    GUILD_MEMBER_CHILD_NAME = 1,
    GUILD_MEMBER_CHILD_STATE = 2,
    GUILD_MEMBER_CHILD_CONFIRM = 3,
};
enum : u32 {
    GUILD_MEMBER_MSG_GET_ONLINE = 72,  // lparam: u32*, the online state last shown
    GUILD_MEMBER_MSG_REBIND = 73,      // wparam: member index
    GUILD_MEMBER_MSG_TICK = 74,        // wparam: the clock in ms
};
// The row tells its list that the guild client no longer knows its member.
enum : u32 {
    GUILD_MEMBER_NOTIFY_GONE = 20,
};
// Entries of the member menu; the others are the transaction types they start.
constexpr u32 GUILD_MEMBER_ENTRY_WHISPER = 19;

// The member menu as the row fills it: what the player may do to a member.
struct GuildMemberMenuFacts {
    u32 ownRank;
    u32 memberRank;
    bool online;
    bool ownRow;            // the member is the player
    bool leadsAlliance;     // the own guild leads an alliance that holds another guild
    u32 membersRank3to5;    // the guild's members of ranks 3 to 5
};
struct GuildMemberMenuEntry {
    u32 id;
    u32 text;
    bool enabled;
    bool dividerBefore;
    bool named;  // the text takes the member's name (or the own guild's for a disabled 3)
};
std::vector<GuildMemberMenuEntry> GuildMemberMenu(const GuildMemberMenuFacts& facts);
// The member tooltip's content (the row sets it as its live tooltip).
class UiTipContent;
UiTipContent* GuildMemberTipCreate(u32 memberIndex);
// The confirmation text of an entry (0 for the whisper) and whether it names the member.
u32 GuildMemberConfirmText(u32 entry, bool* named);
