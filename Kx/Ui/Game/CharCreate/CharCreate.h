// The character creation window, child 3 of the UiGame frame: it leads the player through the
// six creation states (chapter, profession, sex, appearance, body and colours, name) over the
// pregame scene's character, then creates the character on the game server (request 0x8a) and
// selects it on the authentication server. Event thread only.
//
// Create parameter: const uintptr_t[2] {1 for a PvP character, the pregame frame that shows the
// character}. Notifications to UiGame: CHAR_CREATE_NOTIFY_LOGOUT (the authentication server did
// not select the new character), _CANCELLED (the player left creation), _CREATED with a
// UiCharacterRecord of the new character (key, name, start map, summary).
#pragma once

#include "Base/Rtl/Types.h"
#include "Engine/Frame/Frame.h"

enum : u32 {
    CHAR_CREATE_NOTIFY_LOGOUT = 6,
    CHAR_CREATE_NOTIFY_CANCELLED = 7,
    CHAR_CREATE_NOTIFY_CREATED = 8,
};

// The window's children.
enum : u32 {
    CHAR_CREATE_CHILD_APPEARANCE = 0,
    CHAR_CREATE_CHILD_BODY_SCALE = 1,
    CHAR_CREATE_CHILD_CAMERA_HELP = 2,
    CHAR_CREATE_CHILD_CHAPTER = 3,
    CHAR_CREATE_CHILD_DOLL = 4,
    CHAR_CREATE_CHILD_ITEM_COLOR = 5,
    CHAR_CREATE_CHILD_NAME = 6,
    CHAR_CREATE_CHILD_PROFESSION = 7,
    CHAR_CREATE_CHILD_SEX = 8,
    CHAR_CREATE_CHILD_STATE = 9,
    CHAR_CREATE_CHILD_CANCEL = 10,
    CHAR_CREATE_CHILD_CREATE = 11,
    CHAR_CREATE_CHILD_NEXT = 12,
    CHAR_CREATE_CHILD_PREV = 13,
    CHAR_CREATE_CHILD_TITLE = 14,
    CHAR_CREATE_PAGE_ROWS = 15,
    CHAR_CREATE_CHILD_WAIT = 16,
    CHAR_CREATE_CHILD_REFUSED = 17,
    CHAR_CREATE_CHILD_AUTH_ERROR = 18,
};

i32 CharCreateProc(const FrameMsgHeader& hdr, uintptr_t wparam, uintptr_t lparam);

// The pregame's page before creation (its child 2): the choice between a PvE (card 0) and a PvP
// character (card 1). Notifications: CR_PVP_NOTIFY_BACK, CR_PVP_NOTIFY_CREATE {kind}.
enum : u32 {
    CR_PVP_NOTIFY_BACK = 6,
    CR_PVP_NOTIFY_CREATE = 7,
};
i32 CrPvpPageProc(const FrameMsgHeader& hdr, uintptr_t wparam, uintptr_t lparam);
