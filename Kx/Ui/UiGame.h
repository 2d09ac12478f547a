// The UiGame frame "Game": the interface's state machine. It answers the state query, creates
// and destroys the screens as the client modules report progress, and switches the download
// module's mode to fit the screen. Event thread only.
#pragma once

#include "Base/Rtl/Types.h"
#include "Engine/Frame/Frame.h"

// Children of the UiGame frame.
enum : u32 {
    UI_GAME_CHILD_LOAD = 0,
    UI_GAME_CHILD_ACCOUNT_CREATE = 1,
    UI_GAME_CHILD_ACCOUNT_EDIT = 2,
    UI_GAME_CHILD_CHAR_CREATE = 3,
    UI_GAME_CHILD_STORE = 4,
    UI_GAME_CHILD_PREGAME = 5,
    UI_GAME_CHILD_GAME_VIEW = 6,
};

// Messages to the pregame frame.
enum : u32 {
    UI_PREGAME_MSG_QUERY_STATE = 78,
    UI_PREGAME_MSG_AUTO_LOGIN = 79,
};

// {account name, password, security character name} of message 79.
struct UiAutoLogin {
    const char16_t* accountName;
    const char16_t* password;
    const char16_t* characterName;
};

// s_flags.
enum : u32 {
    UI_GAME_FLAG_CREATE_JOIN = 0x1,
    UI_GAME_FLAG_CREATE_PVP = 0x2,
    UI_GAME_FLAG_TO_LOGIN = 0x4,
    UI_GAME_FLAG_LEAVING = 0x8,
};

u32 UiGameGetFlags();
// The download mode handed to the download module at the second update after it was set.
u32 UiGameGetDownloadMode();
void UiGameShowPregame(FrameId frame);
