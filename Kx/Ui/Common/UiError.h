// The error boxes every screen shares: a failed request's result code turned into a coded text
// (fixed tables, with the character name, territory, suspension time, server addresses or the
// login's diagnostic numbers where the result carries them), and the boxes that show it: the
// error box with OK (links in its text open help pages), the box with OK and Cancel, and the
// box that asks for the password again. Each box reports to its parent (6 accept, 7 decline)
// and then destroys itself. Event thread only.
//
// Result records are the records of application messages, outside data: every read is bounded
// by the record's size (a field past the end reads 0 or empty, a string without its terminator
// ends at the record's end). The texts live in the per-thread text buffers.
#pragma once

#include "Base/Os/Linux/Exe/ExeAddr.h"
#include "Base/Rtl/Types.h"
#include "Engine/Frame/Frame.h"

// Codes with a box of their own.
enum : u32 {
    UI_ERROR_CODE_REAUTH = 14,
    UI_ERROR_CODE_CONFIRM = 104,
    UI_ERROR_CODE_WIDE = 227,
};

// Request kinds (application message ids of the results) with texts of their own.
enum : u32 {
    UI_ERROR_KIND_CHARACTER = 13,
    UI_ERROR_KIND_LOGIN = 14,
    UI_ERROR_KIND_ACCOUNT = 16,
    UI_ERROR_KIND_NAME = 18,
    UI_ERROR_KIND_SERVER = 22,
    UI_ERROR_KIND_JOIN = 29,
    UI_ERROR_KIND_CONNECT = 30,
    UI_ERROR_KIND_PLAY = 35,
    UI_ERROR_KIND_CHAR_NAME = 37,
    UI_ERROR_KIND_TRADE_A = 55,
    UI_ERROR_KIND_TRADE_B = 59,
    UI_ERROR_KIND_TRADE_C = 60,
    UI_ERROR_KIND_RENAME = 203,
};

// Offsets of the login reply's fields that the texts read.
enum : u32 {
    UI_ERROR_LOGIN_ADDRESS = 172,
    UI_ERROR_LOGIN_TERRITORY = 196,
    UI_ERROR_LOGIN_DIAGNOSTIC = 200,  // i16, u16, u16, i16
    UI_ERROR_LOGIN_MINUTES = 280,
    UI_ERROR_LOGIN_REASON = 284,
};

// Box styles.
enum : u32 {
    UI_ERROR_STYLE_BOX = 160,
    UI_ERROR_STYLE_WIDE = 0x20A0,
    UI_ERROR_STYLE_LONG = 0x1000,
    UI_ERROR_STYLE_TOP = 0x2000,
    UI_ERROR_STYLE_REAUTH = 128,
};

// ---- Texts (UiErrorText.cpp) -------------------------------------------------------------------
// The text of an error code (text 1272 for codes without one of their own).
const char16_t* UiErrorGetText(u32 code);
// The text of a failed request of the kind; *code gets the code the box shows (the record's
// code, or code x 10,000 + sub-code for the trade results). A null or short record reads 0.
const char16_t* UiErrorGetResultText(u32 requestKind, const void* record, u32 bytes, u32* code);
// The text with the server addresses: the record's (null: none; all bytes zero: none) and, for
// code 7, the mission client's redirect address when it differs.
const char16_t* UiErrorAddAddresses(u32 code, const NetAddress* address, const char16_t* text);
// The text of a suspension of the given minutes for the reason.
const char16_t* UiErrorGetBanText(u32 minutes, u32 reason);
// The text of a login refused for the territory, naming the address when there is one (null:
// none); *addressUsed tells whether it did.
const char16_t* UiErrorGetRegionText(i32 territory, const NetAddress* address, bool* addressUsed);
// A coded string of literal characters (at most 255 of them; brackets and backslashes escaped).
const char16_t* UiErrorLiteral(const char16_t* text);

// ---- Boxes (UiError.cpp) ----------------------------------------------------------------------
// Each returns the new frame under the parent with the child id.
FrameId UiErrorCreate(FrameId parent, u32 childId, const char16_t* text, u32 code);
FrameId UiErrorCreateFromCode(FrameId parent, u32 childId, u32 code);
FrameId UiErrorCreateFromResult(FrameId parent, u32 childId, u32 requestKind, const void* record, u32 bytes);
FrameId UiErrorCreateCharCode(FrameId parent, u32 childId, u32 code, const char16_t* name);
// The error box without a code; longText widens it, top raises it above other boxes.
FrameId UiDialogCreateError(FrameId parent, u32 childId, const char16_t* text, bool longText, bool top);
FrameId UiErrorCreateReauth(FrameId parent, u32 childId);

i32 UiErrorProc(const FrameMsgHeader& hdr, uintptr_t wparam, uintptr_t lparam);
i32 UiErrorConfirmProc(const FrameMsgHeader& hdr, uintptr_t wparam, uintptr_t lparam);
i32 UiErrorReauthProc(const FrameMsgHeader& hdr, uintptr_t wparam, uintptr_t lparam);
