// What the UiGame frame's files share: its state and the small helpers of its children.
#pragma once

#include "Kx/Ui/Shell/UiGame.h"

struct UiGameState {
    u32 instance = 0;
    u32 flags = 0;
    u32 connectFlags = 0;  // of the last map build; bit 0: the load screen fades on 0x10000075
    u32 downloadMode = 0;
    u32 downloadModeFrames = 0;
    UiJoinRequest join{{0, 0, 0, 0}, 0, -1, 877, -3, 3};
};
UiGameState& UiGameG();

// The child, or 0 when it is absent or being destroyed.
FrameId UiGameChild(FrameId frame, u32 child);
void UiGameDestroyChild(FrameId frame, u32 child);
// The mode goes to the download module at the second update from now.
void UiGameSetDownloadMode(FrameId frame, u32 mode);
void UiGameOnShutdown(FrameId frame);
// The cancellable network box (child 8 or 13) with children 3, 5 and 6 disabled.
void UiGameShowNetWait(FrameId frame, u32 child);

// UiGameJoin.cpp.
void UiGameOnJoinMessage(FrameId frame, u32 msg, uintptr_t wparam);
void UiGameOnMapLoad(FrameId frame, UiMapLoadMsg* msg);
void UiGameCreateGameView(FrameId frame);

// UiGameNotify.cpp.
bool UiGameOnNotify(FrameId frame, const NotifyParams& n);
void UiGameOnAccountLoaded(FrameId frame, const UiAccountRecord& record);

enum : u32 {
    UI_GAME_DN_MODE_PREGAME = 1,
    UI_GAME_DN_MODE_CREATE_OR_STORE = 2,
    UI_GAME_DN_MODE_LOADING = 3,
    UI_GAME_DN_MODE_GAME = 4,
};
