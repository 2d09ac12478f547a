// The login screen's dialogs by index (ActLogin.h's ACT_DLG_*): the frame procedure, frame name,
// class parameter and title text of each, and the small boxes the screen opens after them.
#pragma once

#include "Base/Rtl/Types.h"
#include "Engine/Frame/Frame.h"

struct ActLoginDialogRow {
    FrameProc proc;
    const char16_t* name;  // null: none
    u32 classParam;
    u32 titleText;
};

// The row of dialog d (below ACT_DLG_COUNT).
const ActLoginDialogRow& ActLoginDialogRowGet(u32 d);

// The version of the licence agreement of a territory (0..6); 0 for any other territory, which
// asks for none.
u32 ActLoginLicenceVersion(i32 territory);

// ---- The matrix-card challenge (ActDlgMatrixCard.cpp) ------------------------------------------
// Create parameter: the login reply's 12-byte challenge, three u32 cell indices of the card's 9 x
// 9 inner cells (0..80, row by row). Notifies 6 when cancelled, 7 with the typed answer (up to 32
// characters, zero-filled).
i32 ActDlgMatrixCardProc(const FrameMsgHeader& hdr, uintptr_t wparam, uintptr_t lparam);

constexpr u32 ACT_MATRIX_CHALLENGE_CELLS = 3;
constexpr u32 ACT_MATRIX_LAST_CELL = 80;
// Cell types (a cell's user word).
enum : u32 {
    ACT_MATRIX_CELL_BLANK = 0,
    ACT_MATRIX_CELL_HEADER = 1,
    ACT_MATRIX_CELL_CHALLENGE = 2,
};
// Whether a challenge names three cells of the card (outside data: the login reply's).
bool ActMatrixChallengeValid(const u8* challenge, u32 bytes);
// The keypad's slots of the digit keys 0..9: a uniformly shuffled order.
void ActMatrixShuffleKeys(u8 slots[10]);
