// The start menu's items: the HUD's entry points to the game's windows and a few global
// actions, each with its label, key action and window preference, and the rules by which the
// current map, observing and the player's rights show, enable and make an item available. The
// game view activates items and keeps their placed icons; the bar and its popup present them.
#pragma once

#include "Base/Rtl/Types.h"
#include "Engine/Frame/Frame.h"

enum : u32 {
    START_MENU_ITEM_INV_AGGREGATE = 0,
    START_MENU_ITEM_ATTRIBUTES = 1,
    START_MENU_ITEM_DECK_BUILDER = 2,
    START_MENU_ITEM_EXIT = 3,
    START_MENU_ITEM_FRIENDS = 4,
    START_MENU_ITEM_GUILD = 5,
    START_MENU_ITEM_HELP_GUIDE = 6,
    START_MENU_ITEM_INVENTORY = 7,
    START_MENU_ITEM_WORLD_MAP = 8,
    START_MENU_ITEM_MAP_WINDOW = 9,
    START_MENU_ITEM_OBSERVE_SELECT = 10,
    START_MENU_ITEM_OBSERVE_LEAVE = 11,
    START_MENU_ITEM_OPTIONS = 12,
    START_MENU_ITEM_PARTY = 13,
    START_MENU_ITEM_PARTY_SEARCH = 14,
    START_MENU_ITEM_QUEST = 15,
    START_MENU_ITEM_SCORE_CHART = 16,
    START_MENU_ITEM_NONE = 17,
};

// The start menu bar's message that opens or closes its popup.
constexpr u32 START_MENU_MSG_TOGGLE = 81;

u32 StartMenuGetWindowPref(u32 item);
// The item's coded label.
const char16_t* StartMenuGetLabel(u32 item);
bool StartMenuIsShown(u32 item);
bool StartMenuIsEnabled(u32 item);
bool StartMenuIsAvailable(u32 item);
// The item's key action and the first physical key bound to it (117 when none); either out may
// be null.
void StartMenuGetKey(u32 item, u32* keyAction, u32* osKey);
// The item carrying the key action at that occurrence among the items that carry it (the
// occurrence advances by one), or START_MENU_ITEM_NONE.
u32 StartMenuFindByKey(u32 keyAction, u32* occurrence);
// Whether a key action passes the start menu: no item carries it, or one that carries it is
// available.
bool StartMenuKeyPasses(u32 keyAction);

// Placed icons: whether the item's window preference holds a placement; the icon made from the
// stored placement, placed at a drop point (anchored to the parent's nearest edges or centre and
// stored), or removed (stored as not placed).
bool StartMenuIsIconPlaced(u32 item);
FrameId StartMenuCreateIcon(u32 item, FrameId parent, u32 childId);
FrameId StartMenuPlaceIcon(u32 item, FrameId parent, u32 childId, const FrameVec2& point);
void StartMenuRemoveIcon(u32 item, FrameId parent, u32 childId);
