// The character select screen: page 1 of the pregame frame after a login. It lists the
// account's characters and its free slots (in the player's own order, by name or PvP characters
// first), hands every slot to the pregame scene and to the selector's cards, shows the selected
// character's details and offers Play, create, delete, rename, log out and the account settings.
// What it asks of the servers goes through the server client's transactions, whose answers come
// back as application messages. Once the list stands it logs "Character list: N: names" (the
// road's scripts wait for that line). Event thread only.
#pragma once

#include "Base/Rtl/Types.h"
#include "Engine/Frame/Frame.h"
#include "Kx/Net/Cli/GcCli.h"

// The pregame's model of one character (a composite model), shared by reference between the
// scene's slot and the selector's card (UiChModel.h); the shell's module procedures make them.
struct UiChModel;

// Children of the screen.
enum : u32 {
    UI_CH_SELECT_CHILD_ART_A = 3,  // optional art the form may give
    UI_CH_SELECT_CHILD_ART_B = 4,
    UI_CH_SELECT_CHILD_LOGOUT = 6,
    UI_CH_SELECT_CHILD_PLAY = 7,
    UI_CH_SELECT_CHILD_PLAY_NO_CHAR = 8,
    UI_CH_SELECT_CHILD_PURCHASE = 9,
    UI_CH_SELECT_CHILD_CREATE = 10,
    UI_CH_SELECT_CHILD_CREATE_NO_CHAR = 11,
    UI_CH_SELECT_CHILD_DELETE = 12,
    UI_CH_SELECT_CHILD_EDIT_ACCOUNT = 13,
    UI_CH_SELECT_CHILD_INFO = 14,
    UI_CH_SELECT_CHILD_DELETE_DIALOG = 15,
    UI_CH_SELECT_CHILD_RENAME_BUTTON = 16,
    UI_CH_SELECT_CHILD_STATUS = 17,
    UI_CH_SELECT_CHILD_PAID_RENAME = 19,
    UI_CH_SELECT_CHILD_RENAME = 20,
    UI_CH_SELECT_CHILD_SELECTOR = 21,
    UI_CH_SELECT_CHILD_SLOT_COUNT = 22,
    UI_CH_SELECT_CHILD_SORT = 23,
    UI_CH_SELECT_CHILD_DELETE_WAIT = 24,
    UI_CH_SELECT_CHILD_PLAY_WAIT = 25,
    UI_CH_SELECT_CHILD_ERROR = 26,
};

// Control messages.
enum : u32 {
    UI_CH_SELECT_MSG_GET_CARD = 70,  // answers the selected card (0 for none)
    UI_CH_SELECT_MSG_PLAY = 71,      // wparam: a name or null; selects it and plays it
    UI_CH_SELECT_MSG_SELECT = 72,    // wparam: a name or null; selects it
};

// Notifications to the pregame frame.
enum : u32 {
    UI_CH_SELECT_NOTIFY_SETTINGS = 6,
    UI_CH_SELECT_NOTIFY_ADD_SLOT = 7,     // data: const UiChSlot*
    UI_CH_SELECT_NOTIFY_CREATE = 8,       // data: the slot to create a character in
    UI_CH_SELECT_NOTIFY_CLEAR_SLOTS = 9,
    UI_CH_SELECT_NOTIFY_REMOVE_SLOT = 10,  // data: the deleted character's name
    UI_CH_SELECT_NOTIFY_LOGOUT = 11,
    UI_CH_SELECT_NOTIFY_RENAMED = 13,     // data: const UiChRenamed*
    UI_CH_SELECT_NOTIFY_PLAY = 14,        // data: const UiChPlayRecord*
    UI_CH_SELECT_NOTIFY_FOCUS = 15,       // data: a name or null
};

// A slot handed over: a character (its record, valid during the call, and its model, which the
// receiver takes a reference of; null in a program without composite data) or a free slot
// (both null).
struct UiChSlot {
    const GcCharacterEntry* record;
    UiChModel* model;
};

struct UiChRenamed {
    char16_t oldName[GC_NAME_UNITS];
    char16_t newName[GC_NAME_UNITS];
};

// What the pregame hands on to play a character.
struct UiChPlayRecord {
    u8 gameKey[GC_ID_BYTES];
    char16_t name[GC_NAME_UNITS];
    u32 summaryBytes;
    u8 summary[GC_SUMMARY_BYTES];
    u32 statusOverride;  // the friend list's online status the played character takes, below 4
};

// A character status that asks for a new name before the character may be played.
constexpr u32 UI_CH_STATUS_MUST_RENAME = 107;

i32 UiChSelectProc(const FrameMsgHeader& hdr, uintptr_t wparam, uintptr_t lparam);
