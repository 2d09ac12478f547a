// The game view: the frame in which the player sees and steers the game. It fills the screen
// under the shell's UiGame frame from the moment the world is ready until the player leaves the
// map, draws the world through the game camera, owns the HUD elements as its children (by
// control code), opens the game windows as floating dialogs (GmViewDialog.cpp), and hides and
// shows its children by show type. One game view at a time; event thread only.
#pragma once

#include "Base/Rtl/Types.h"
#include "Engine/Frame/Frame.h"

// Control codes: the view's children by child id.
enum : u32 {
    GM_VIEW_CONTROL_MATCH = 0,
    GM_VIEW_CONTROL_CINEMATIC = 1,
    GM_VIEW_CONTROL_PERF = 7,
    GM_VIEW_CONTROL_OVERLAY = 9,
    GM_VIEW_CONTROL_BUNDLE = 11,
    GM_VIEW_CONTROL_CHAT = 12,
    GM_VIEW_CONTROL_COMPASS = 13,
    GM_VIEW_CONTROL_DAMAGE_MONITOR = 14,
    GM_VIEW_CONTROL_CLOCK = 15,
    GM_VIEW_CONTROL_DIALOG_FIRST = 18,
    GM_VIEW_CONTROL_EFFECTS = 75,
    GM_VIEW_CONTROL_DISTRICT = 76,
    GM_VIEW_CONTROL_DOWNLOAD_STATUS = 77,
    GM_VIEW_CONTROL_LEVEL_PROGRESS = 79,
    GM_VIEW_CONTROL_MISSION_PROGRESS = 84,
    GM_VIEW_CONTROL_MISSION_STATUS = 85,
    GM_VIEW_CONTROL_OBSERVE_AUTO = 86,
    GM_VIEW_CONTROL_OBSERVED_PARTIES = 88,
    GM_VIEW_CONTROL_PARTY_MAIN = 89,
    GM_VIEW_CONTROL_NPC_DIALOGUE1 = 92,
    GM_VIEW_CONTROL_NPC_DIALOGUE2 = 93,
    GM_VIEW_CONTROL_BLURB = 94,
    GM_VIEW_CONTROL_HINT = 95,
    GM_VIEW_CONTROL_NOTIFY_TEXT = 96,
    GM_VIEW_CONTROL_UNLOCK_BLURB = 97,
    GM_VIEW_CONTROL_SKILL_BAR = 101,
    GM_VIEW_CONTROL_SKILL_MONITOR = 102,
    GM_VIEW_CONTROL_SKILL_UPKEEP = 103,
    GM_VIEW_CONTROL_SKILL_WARMUP = 104,
    GM_VIEW_CONTROL_STAT_ENERGY = 108,
    GM_VIEW_CONTROL_STAT_HEALTH = 109,
    GM_VIEW_CONTROL_START_MENU_BAR = 110,
    GM_VIEW_CONTROL_TARGET = 111,
    GM_VIEW_CONTROL_BTN_TRADE = 112,
    GM_VIEW_CONTROL_WEAPON_BAR = 113,
    GM_VIEW_CONTROL_START_MENU_ICON_FIRST = 114,
    GM_VIEW_CONTROL_DIRECTLY_MAPPED_TERM = 134,
};

// Show types: a child is shown exactly when no show type hides it.
enum : u32 {
    GM_VIEW_SHOW_SINGLE = 0,
    GM_VIEW_SHOW_HUD = 1,        // the whole HUD (codes 10 to 133)
    GM_VIEW_SHOW_WORLD_MAP = 2,  // the HUD under the world-map view (codes 11 to 131)
    GM_VIEW_SHOW_CUSTOM = 3,     // the player's own choice (window preferences)
    GM_VIEW_SHOW_TYPES = 4,
};

// The start-menu items; 17 means none.
constexpr u32 START_MENU_ITEMS = 17;

// The view's frame proc; UiGame creates it as its child 6 with its flags word (bit 0: the map
// was entered without a load screen, the HUD starts hidden).
i32 GmViewProc(const FrameMsgHeader& hdr, uintptr_t wparam, uintptr_t lparam);

// Shows or hides a child for one show type (it is shown when no type hides it).
void GmViewSetShown(FrameId view, u32 code, bool shown, u32 showType);
// Every code of the whole HUD (1) or of the world-map view's range (2).
void GmViewShowAll(FrameId view, u32 showType, bool shown);
bool GmViewIsHidden(u32 code);
// The customisable elements (26 for a player, 9 for an observer): applies one's window
// preference to its child; false when the child does not exist.
u32 GmViewCustomizableCount();
bool GmViewApplyCustomizable(FrameId view, u32 index);
// The interface customisation's query (UI_MSG_QUERY_CUSTOMIZE): the view, its customisable
// elements (26 for a player, 9 for an observer) by control code, whether each is always shown
// and its window preference, and the first child code the customisation's frames take.
constexpr u32 GM_VIEW_CUSTOMIZE_MAX = 26, GM_VIEW_CUSTOMIZE_FIRST_CHILD = 135;
struct GmViewCustomizeQuery {
    FrameId view;
    u32 count;
    u32 codes[GM_VIEW_CUSTOMIZE_MAX];
    bool always[GM_VIEW_CUSTOMIZE_MAX];
    u32 prefs[GM_VIEW_CUSTOMIZE_MAX];
    u32 firstChild;
};
void GmViewFillCustomizeQuery(FrameId view, GmViewCustomizeQuery* query);
// The view's size at its last layout ((0, 0) without a view).
void GmViewGetSize(f32* width, f32* height);
// Destroys a child, or every child with the code.
bool GmViewDestroyChild(FrameId view, u32 code);
void GmViewDestroyChildren(FrameId view, u32 code);

// ---- Floating dialogs ------------------------------------------------------------------------
constexpr u32 GM_DIALOGS = 57;
enum : u32 {
    DLG_AGENT_COMMANDER0 = 0,
    DLG_AGENT_COMMANDERS = 7,
    DLG_ANNOUNCEMENT = 7,
    DLG_INVENTORY = 17,
    DLG_INV_AUXILIARY = 20,
    DLG_NPC_INTERACT = 25,
    DLG_PARTY_MINIONS = 28,
    DLG_PET_COMMANDER_PLAYER = 30,
    DLG_PET_COMMANDER_HERO0 = 31,
    DLG_SELECT_MISSION = 42,
    DLG_SKILL_CAPTURE = 43,
    DLG_SKILL_PLACE = 44,
    DLG_SKILL_TOME = 45,
    DLG_TEMPLATES_CODE_EQUIP = 46,
    DLG_TEMPLATES_CODE_SKILL = 47,
    DLG_TEMPLATES_LOAD_EQUIP = 48,
    DLG_TEMPLATES_LOAD_SKILL = 49,
    DLG_TEMPLATES_MANAGE = 50,
    DLG_TEMPLATES_SAVE_EQUIP = 51,
    DLG_TEMPLATES_SAVE_SKILL = 52,
    DLG_TRADE = 53,
    DLG_VENDOR = 54,
    DLG_VENDOR_NPC_INTERACT = 55,
    DLG_VOTE = 56,
};

// The NPC dialogue's create parameter (DLG_NPC_INTERACT), from the character client's notice
// text {source kind, agent, coded body text}: who speaks and what.
enum : u32 {
    GM_NPC_SOURCE_GADGET = 0,
    GM_NPC_SOURCE_AGENT = 1,
};
struct NpcInteractMsg {
    u32 sourceKind;
    u32 agentId;
    const char16_t* codedText;
};

// The mission selection's list, from the party window: the missions (map ids) to choose from
// and the opponent options, each with the value reported for it and its name and description
// texts. The dialog reports {mission, opponent value}.
struct SelectMissionFoeOption {
    u32 value, nameText, descriptionText;
};
struct SelectMissionList {
    const u32* missions;
    u32 missionCount;
    const SelectMissionFoeOption* foes;
    u32 foeCount;
};
// The mission selection's create parameter (DLG_SELECT_MISSION).
struct SelectMissionCreate {
    const SelectMissionList* list;
};

// The unlock blurb's create parameter (an item of the view's unlock queue): the unlock's type
// and the words of its message, which the view checked against the tables.
enum : u32 {
    GM_UNLOCK_HERO = 0,   // data {hero id, b, composite word 0, composite word 1}
    GM_UNLOCK_ITEM = 1,   // data {unlock id, coded name, coded description[, picture file id]}
    GM_UNLOCK_MAP = 2,    // data {map id, value}
    GM_UNLOCK_SKILL = 3,  // data {skill id}
    GM_UNLOCK_TYPES = 4,
};
struct UnlockBlurbMsg {
    u32 type;
    const uintptr_t* data;
    u32 words;
};

// The promotion notice (the view's child 270) by message type: an offer, a promotion that ends
// at a date, and a countdown (or, with its flag, the promotion the account holds now). The words
// are the promotion index; for a timed promotion the seconds left and the end time (seconds
// since 2001-01-01 UTC); for a countdown the seconds left and the flag.
enum : u32 {
    GM_PROMOTION_OFFER = 0,
    GM_PROMOTION_TIMED = 1,
    GM_PROMOTION_COUNTDOWN = 2,
    GM_PROMOTION_TYPES = 3,
};
struct PromotionMsg {
    u32 type;
    const u32* data;
};
// Replaces the promotion popup (child 270) with one made from the record, in the record's mode
// (its type): an offer in a box in the middle of the view, the others near the bottom left
// corner with a close box; it fades in. Nothing without the promotion notice's proc.
void GmViewShowHintPopup(FrameId view, u32 mode, const PromotionMsg* record);

// Opens, brings to the front (without a create parameter) or opens anew (with one), or closes
// dialog d; the open frame or 0.
FrameId GmViewShowDialog(FrameId view, u32 dialog, bool show, uintptr_t createParam);
void GmViewToggleDialog(FrameId view, u32 dialog, uintptr_t createParam);
FrameId GmViewDialogGetFrame(FrameId view, u32 dialog);
// The window preference a floating dialog is placed from; false for a dialog without one.
bool GmViewDialogWindowPref(u32 dialog, u32* windowPref);
// Closes the two NPC interaction windows.
void GmViewCloseDialogs(FrameId view);
// Asks every open dialog but the trade window to close, then tells the chat window.
void GmViewCloseAllDialogs(FrameId view);
// Reopens the remembered dialogs at the view's creation.
void GmViewReopenDialogs(FrameId view);
// The title and bound key of every open dialog again (the key map changed).
void GmViewRefreshDialogTitles(FrameId view);
// The pet command panel of a pet's owner; false (nothing opened, logged) when its owner is not
// known.
bool GmViewOpenPetCommander(FrameId view, u32 petAgent);
// Closes the pet command panel that shows the agent (it answers control message 70).
void GmViewClosePetCommander(FrameId view, u32 agent);

// ---- Selection, the world map, the player's questions -----------------------------------------

// The selection messages' payload (UI_MSG_GAME_SELECT by agent, UI_MSG_GAME_SELECT_PLAYER by
// player), as words: {select flags, agent or player id}. A double click comes from a click.
struct UiMsgGameSelect {
    static constexpr u32 FLAG_DBL_CLICK = 0x1;
    static constexpr u32 FLAG_DUE_TO_CLICK = 0x2;
    static constexpr u32 FLAG_NO_INTERACT = 0x4;
    uintptr_t selectFlags;
    uintptr_t id;
};

// The full-screen world map (child 133): opened or closed over 0.3 s, toggled, and whether it
// is fully open.
void GmViewShowWorldMap(FrameId view, bool open);
void GmViewToggleWorldMap(FrameId view);
bool GmViewIsWorldMapOpen(FrameId view);
// A yes/no question of the view (the game's message box) as its child: notification 11 is the
// yes button's.
FrameId GmViewOpenYesNo(FrameId view, u32 code, u32 style, const char16_t* codedText);
