// The UiGame frame "Game": the interface's state machine. It answers the state query, creates
// and destroys the screens as the client modules report progress, sends the join requests that
// take the player into the world, and switches the download module's mode to fit the screen.
// Event thread only.
#pragma once

#include "Base/Rtl/Types.h"
#include "Engine/Frame/Frame.h"
#include "Kx/Ui/Shell/UiModules.h"
#include "Kx/UiMsg/UiMsg.h"

// Children of the UiGame frame.
enum : u32 {
    UI_GAME_CHILD_LOAD = 0,
    UI_GAME_CHILD_ACCOUNT_CREATE = 1,
    UI_GAME_CHILD_ACCOUNT_EDIT = 2,
    UI_GAME_CHILD_CHAR_CREATE = 3,
    UI_GAME_CHILD_STORE = 4,
    UI_GAME_CHILD_PREGAME = 5,
    UI_GAME_CHILD_GAME_VIEW = 6,
    UI_GAME_CHILD_SKILL_OFFER = 7,
    UI_GAME_CHILD_CREATE_WAIT = 8,
    UI_GAME_CHILD_RECONNECT_LOST = 9,
    UI_GAME_CHILD_RECONNECT_LOGIN = 10,
    UI_GAME_CHILD_MESSAGE = 11,
    UI_GAME_CHILD_YES_NO = 12,
    UI_GAME_CHILD_JOIN_WAIT = 13,
    UI_GAME_CHILD_LOGIN_ERROR = 14,
    UI_GAME_CHILD_ERROR_15 = 15,
    UI_GAME_CHILD_AUTH_ERROR = 16,
    UI_GAME_CHILD_ERROR = 17,
    UI_GAME_CHILDREN = 18,
};

// Messages to the pregame frame, and the load screen's fade (70).
enum : u32 {
    UI_PREGAME_MSG_BACK = 70,
    UI_PREGAME_MSG_CREATE_BEGINS = 71,
    UI_PREGAME_MSG_QUERY_STATE = 78,
    UI_PREGAME_MSG_AUTO_LOGIN = 79,
    UI_PREGAME_MSG_ACCOUNT_LOADED = 80,
    UI_PREGAME_MSG_STORE_CLOSED = 82,
    UI_PREGAME_MSG_SHOW_SCENE = 83,
    UI_LOAD_MSG_FADE = 70,
};

// {account name, password, security character name} of message 79.
struct UiAutoLogin {
    const char16_t* accountName;
    const char16_t* password;
    const char16_t* characterName;
};

// Records of the UI messages (their wparam).
struct UiStartLoadingMsg {
    u32 mapId, sameMap, trackDownloads;
};
struct UiJoinResultMsg {
    u32 reason;
    u32 words[6];
    const char16_t* text;
};
struct UiJoinByValuesMsg {
    u32 mapId;
    i32 territory, language;
    u32 district;
};

// The record of a character to play (notifications 8 of character creation and 12 of the
// pregame frame).
struct UiCharacterRecord {
    u32 characterKey[4];
    const char16_t* name;
    u32 mapId;
    u32 status;
    u32 summaryBytes;
    const void* summary;
};

// The account record loaded at login (notification 11 of the pregame frame).
struct UiAccountRecord {
    u32 accountKey[4];
    u32 words[4];          // all zero: the account has not chosen its settings
    u32 characterKey[4];   // the account's current character
    const char16_t* accountName;
};

// s_flags.
enum : u32 {
    UI_GAME_FLAG_CREATE_JOIN = 0x1,
    UI_GAME_FLAG_CREATE_PVP = 0x2,
    UI_GAME_FLAG_TO_LOGIN = 0x4,
    UI_GAME_FLAG_LEAVING = 0x8,
};

i32 UiGameProc(const FrameMsgHeader& hdr, uintptr_t wparam, uintptr_t lparam);
u32 UiGameGetFlags();
// The download mode handed to the download module at the second update after it was set.
u32 UiGameGetDownloadMode();
const UiJoinRequest& UiGameGetJoinRequest();
void UiGameShowPregame(FrameId frame);
void UiGameShowCharSelect(FrameId frame);
void UiGameLogout(FrameId frame);
void UiGameEnterGame(FrameId frame, u32 mapId, const u32 gameKey[4], u32 friendStatus, u32 summaryBytes,
                     const void* summary);
void UiGameSendJoin(FrameId frame, const UiJoinRequest& request, u32 fromMessage);
void UiGameEnableChildren(FrameId frame, bool enable);
