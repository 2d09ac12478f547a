// The login screen's dialogs by index (ActLogin.h's ACT_DLG_*): the frame procedure, frame name,
// class parameter and title text of each, and the small boxes the screen opens after them.
#pragma once

#include <string>

#include "Base/Rtl/Types.h"
#include "Engine/Frame/Frame.h"

struct ActLoginDialogRow {
    FrameProc proc;
    const char16_t* name;  // where the screen's form "ActFrLogin" places it
    u32 classParam;
    u32 titleText;
};

// The row of dialog d (below ACT_DLG_COUNT).
const ActLoginDialogRow& ActLoginDialogRowGet(u32 d);

// The version of the licence agreement of a territory (0..6); 0 for any other territory, which
// asks for none.
u32 ActLoginLicenceVersion(i32 territory);
// The archive file of a territory's licence text in a text language (0..10): French, German and
// Spanish have their own, every other language reads the English one.
u32 ActLoginLicenceFile(i32 territory, i32 language);
constexpr u32 ACT_LICENCE_TERRITORIES = 7;
constexpr u32 ACT_LICENCE_LANGUAGES = 11;

// ---- The licence dialog (ActDlgEula.cpp) --------------------------------------------------------
// Create parameter: the territory (0..6). Notifies 6 with the row's version when accepted, 7 when
// declined (both buttons disabled first); a language change reloads the text.
i32 ActDlgEulaProc(const FrameMsgHeader& hdr, uintptr_t wparam, uintptr_t lparam);
enum : u32 {
    ACT_EULA_CHILD_TITLE = 0,
    ACT_EULA_CHILD_TEXT = 1,  // a scroll view; its page lists the text's lines
    ACT_EULA_CHILD_ACCEPT = 2,
    ACT_EULA_CHILD_DECLINE = 3,
    ACT_EULA_NOTIFY_ACCEPTED = 6,
    ACT_EULA_NOTIFY_DECLINED = 7,
};

// ---- The e-mail change (ActCtlChangeEmail.cpp) --------------------------------------------------
// Notifies 6 with the change's result record (GcChangeEmailRecord: the new address at byte 4, the
// old one at byte 132) once the server took it, 7 when cancelled.
i32 ActCtlChangeEmailProc(const FrameMsgHeader& hdr, uintptr_t wparam, uintptr_t lparam);

// ---- The validation error (ActDlgValidationError.cpp) ------------------------------------------
// Create parameter: const ActLoginDone* whose status is 2 or 3.
i32 ActDlgValidationErrorProc(const FrameMsgHeader& hdr, uintptr_t wparam, uintptr_t lparam);
enum : u32 {
    ACT_VALIDATION_NOTIFY_CHANGE = 6,     // change the address
    ACT_VALIDATION_NOTIFY_CANCEL = 7,
    ACT_VALIDATION_NOTIFY_CONTINUE = 8,   // go on with the address as it is
    ACT_VALIDATION_NOTIFY_MAIL_SENT = 9,  // another validation mail went out
};

// ---- The game-account choice (ActDlgChooseAcct.cpp) --------------------------------------------
// Create parameter: the names to choose from (null: none). Notifies 6 with the chosen name (once
// per dialog), 7 when cancelled.
struct ActChooseAccountNames {
    const char16_t* const* names;
    u32 count;
};
i32 ActDlgChooseAcctProc(const FrameMsgHeader& hdr, uintptr_t wparam, uintptr_t lparam);
enum : u32 {
    ACT_CHOOSE_ACCOUNT_NOTIFY_CHOSEN = 6,
    ACT_CHOOSE_ACCOUNT_NOTIFY_CANCEL = 7,
};
// The names' order: character by character, a name that is the start of another first.
bool ActChooseAccountNameBefore(const std::u16string& a, const std::u16string& b);

// ---- The secondary authentication (ActDlgSecondaryAuth.cpp) ------------------------------------
// Create parameter: the request record of application message 205 (outside data: its first word
// picks the text when it holds one). Notifies 6 when cancelled and after any login result.
struct ActSecondaryAuthRequest {
    const void* data;
    u32 bytes;
};
i32 ActDlgSecondaryAuthProc(const FrameMsgHeader& hdr, uintptr_t wparam, uintptr_t lparam);
enum : u32 {
    ACT_SECONDARY_AUTH_NOTIFY_DONE = 6,
};

// ---- The matrix-card challenge (ActDlgMatrixCard.cpp) ------------------------------------------
// Create parameter: the login reply's 12-byte challenge, three u32 cell indices of the card's 9 x
// 9 inner cells (0..80, row by row). Notifies 6 when cancelled, 7 with the typed answer (up to 32
// characters, zero-filled).
i32 ActDlgMatrixCardProc(const FrameMsgHeader& hdr, uintptr_t wparam, uintptr_t lparam);

constexpr u32 ACT_MATRIX_CHALLENGE_CELLS = 3;
constexpr u32 ACT_MATRIX_LAST_CELL = 80;
// The dialog's grid (its child 5) holds a frame list (its child 0) of 100 cells, codes row * 10 +
// column, the header row and column included. Cell types (a cell's user word):
enum : u32 {
    ACT_MATRIX_CELL_BLANK = 0,
    ACT_MATRIX_CELL_HEADER = 1,
    ACT_MATRIX_CELL_CHALLENGE = 2,
    ACT_MATRIX_CELL_TYPES = 3,
};
// A cell's messages; wparam: the character it shows.
enum : u32 {
    ACT_MATRIX_CELL_MSG_HEADER = 70,     // a row digit or column letter
    ACT_MATRIX_CELL_MSG_CHALLENGE = 71,  // a challenge mark, 1 to 3
};
// The background of a cell type (ARGB); 0: none.
u32 ActMatrixCellColor(u32 type);
// Whether a challenge names three cells of the card (outside data: the login reply's).
bool ActMatrixChallengeValid(const u8* challenge, u32 bytes);
// The keypad's slots of the digit keys 0..9: a uniformly shuffled order.
void ActMatrixShuffleKeys(u8 slots[10]);
