// Text controls: a static label (CtlText), a selectable row of text with an optional number
// column (CtlTextSelectable, the rows of lists) and a text that acts as a button (CtlTextBtn).
// Each shows one coded text and decodes it again when the language changes; a plain text is
// shown as it stands. Event thread only.
#pragma once

#include "Base/Rtl/Array.h"
#include "Engine/Frame/FrDraw.h"

// ---- CtlText ---------------------------------------------------------------------------------

enum : u32 {
    CTLTEXT_STYLE_CENTER_H = 0x4000,
    CTLTEXT_STYLE_RIGHT = 0x8000,
    CTLTEXT_STYLE_BOTTOM = 0x10000,
    CTLTEXT_STYLE_CENTER_V = 0x20000,
    CTLTEXT_STYLE_SINGLE_LINE = 0x80000,  // also measures one line high when empty
    CTLTEXT_STYLE_MODEL = 0x100000,       // keeps the models of its text, coloured by message 73
};

enum : u32 {
    CTLTEXT_MSG_GET_CODED = FRAME_MSG_EX,  // lparam: TArray<char16_t>*, the coded text with its NUL
    CTLTEXT_MSG_GET_COLOR = 71,            // lparam: u32*
    CTLTEXT_MSG_GET_DECODED = 72,          // lparam: TArray<char16_t>*, the decoded text with its NUL
    CTLTEXT_MSG_SET_MODEL_COLOR = 73,      // wparam: const u32*; CTLTEXT_STYLE_MODEL only
    CTLTEXT_MSG_SET_COLOR = 74,            // wparam: const u32*
    CTLTEXT_MSG_SET_FLAGS = 75,            // wparam: text (font) flags
    CTLTEXT_MSG_SET_TEXT = 76,             // wparam: coded string
    CTLTEXT_MSG_SET_LITERAL = 77,          // wparam: plain text
};

enum : u32 {
    CTLTEXT_NOTIFY_DECODED = FRAME_NOTIFY_EX,  // data: the decode value
};

// Create parameter: a coded string or null.
i32 CtlTextProc(const FrameMsgHeader& hdr, uintptr_t wparam, uintptr_t lparam);
void CtlTextGetDecodedText(FrameId frameId, TArray<char16_t>* decodedText);
void CtlTextSetColor(FrameId frameId, u32 color);
void CtlTextSetText(FrameId frameId, const char16_t* codedText);
void CtlTextSetLiteral(FrameId frameId, const char16_t* text);

// ---- CtlTextSelectable -------------------------------------------------------------------------

enum : u32 {
    CTLTEXTSELECTABLE_STYLE_ACTIVATE_ON_RELEASE = 0x2000,
    CTLTEXTSELECTABLE_STYLE_ONE_LINE = 0x4000,      // single-line text, one line high when empty
    CTLTEXTSELECTABLE_STYLE_HOVER_SELECTS = 0x8000,  // selection follows the mouse
};

enum : u32 {
    CTLTEXTSELECTABLE_MSG_DESELECT = FRAME_MSG_EX,
    CTLTEXTSELECTABLE_MSG_SELECT = 71,
    CTLTEXTSELECTABLE_MSG_GET_NUMBER = 72,      // lparam: CtlTextNumber*
    CTLTEXTSELECTABLE_MSG_IS_SELECTABLE = 73,   // lparam: u32*
    CTLTEXTSELECTABLE_MSG_IS_SELECTED = 74,     // lparam: u32*
    CTLTEXTSELECTABLE_MSG_GET_TEXT = 75,        // lparam: TArray<char16_t>*, the decoded text with its NUL
    CTLTEXTSELECTABLE_MSG_SET_NUMBER = 76,      // wparam: const CtlTextNumber*
    CTLTEXTSELECTABLE_MSG_SET_SELECTABLE = 77,  // wparam: 0 or 1
    CTLTEXTSELECTABLE_MSG_SET_TEXT = 78,        // wparam: coded string, or null to clear
    CTLTEXTSELECTABLE_MSG_SET_LITERAL = 79,     // wparam: plain text, or null to clear
    CTLTEXTSELECTABLE_MSG_DRAW_TEXT = 80,       // wparam: const FrameTextMessage*
    CTLTEXTSELECTABLE_MSG_DRAW_NUMBER = 81,     // wparam: const FrameTextMessage*
    CTLTEXTSELECTABLE_MSG_DRAW_BACKGROUND = 82, // wparam: const FramePaintedMsg*
};

enum : u32 {
    CTLTEXTSELECTABLE_NOTIFY_DESELECT = FRAME_NOTIFY_EX,  // no longer selectable, or disabled, while selected
    CTLTEXTSELECTABLE_NOTIFY_SELECT = 7,                  // the player asks to select the row
    CTLTEXTSELECTABLE_NOTIFY_ACTIVATE = 8,                // clicked; data: the FrameMouseMsg
    CTLTEXTSELECTABLE_NOTIFY_DECODED = 9,                 // data: the decode value
};

// The number column: -1 for none.
struct CtlTextNumber {
    i32 number;
    float width;
};

i32 CtlTextSelectableProc(const FrameMsgHeader& hdr, uintptr_t wparam, uintptr_t lparam);
u32 CtlTextSelectableIsSelectable(FrameId frameId);
u32 CtlTextSelectableIsSelected(FrameId frameId);
void CtlTextSelectableGetText(FrameId frameId, TArray<char16_t>* text);
void CtlTextSelectableSetNumber(FrameId frameId, i32 number, float width);
// True when row a sorts after row b (their decoded texts by TextCompareNumeric).
bool CtlTextSelectableCompare(FrameId a, FrameId b);

// -1, 0 or 1: texts compared character by character, except that runs of digits are read as
// unsigned numbers the way strtoul reads them ("0x" hexadecimal, a leading 0 octal, else
// decimal; values saturate at 2^32 - 1) and compared as values. A difference in the text after
// a number decides before that number does.
int TextCompareNumeric(const char16_t* text1, const char16_t* text2);

// ---- CtlTextBtn ------------------------------------------------------------------------------

enum : u32 {
    CTLTEXTBTN_STYLE_CLICK_ON_PRESS = 0x2000,
    CTLTEXTBTN_STYLE_MODEL = 0x4000,  // keeps the models of its text, coloured by message 78
};

enum : u32 {
    CTLTEXTBTN_MSG_CLICK = FRAME_MSG_EX,  // unless pressed
    CTLTEXTBTN_MSG_GET_COLOR = 71,        // wparam: u32*
    CTLTEXTBTN_MSG_GET_HOVER_COLOR = 72,  // wparam: u32*
    CTLTEXTBTN_MSG_GET_TEXT = 73,         // wparam: CtlTextBuffer*
    CTLTEXTBTN_MSG_GET_LENGTH = 74,       // wparam: u32*
    CTLTEXTBTN_MSG_SET_COLOR = 75,        // wparam: const u32*
    CTLTEXTBTN_MSG_SET_FLAGS = 76,        // wparam: const u32* text (font) flags
    CTLTEXTBTN_MSG_SET_HOVER_COLOR = 77,  // wparam: const u32*
    CTLTEXTBTN_MSG_SET_MODEL_COLOR = 78,  // wparam: const u32*
    CTLTEXTBTN_MSG_SET_TEXT = 79,         // wparam: const char16_t* const* coded string
    CTLTEXTBTN_MSG_SET_LITERAL = 80,      // wparam: const CtlTextLiteral*
};

enum : u32 {
    CTLTEXTBTN_NOTIFY_CLICK = FRAME_NOTIFY_EX,
    CTLTEXTBTN_NOTIFY_HOVER = 7,    // data: 1 entered, 0 left
    CTLTEXTBTN_NOTIFY_DECODED = 8,  // data: the decode value
};

struct CtlTextBuffer {
    char16_t* buffer;
    u32 capacity;  // characters, the NUL included
};

struct CtlTextLiteral {
    const char16_t* text;
    u32 length;  // at most this many characters are kept
};

i32 CtlTextBtnProc(const FrameMsgHeader& hdr, uintptr_t wparam, uintptr_t lparam);
void CtlTextBtnGetText(FrameId frameId, char16_t* buffer, u32 capacity);
void CtlTextBtnSetFlags(FrameId frameId, u32 flags);
void CtlTextBtnSetText(FrameId frameId, const char16_t* codedText);
void CtlTextBtnSetLiteral(FrameId frameId, const char16_t* text, u32 length);
