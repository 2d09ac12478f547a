// The edit control: the one text-entry box of the interface (chat lines, names, passwords,
// amounts, search fields, notes). It keeps a UTF-16 text with a caret and a selection, filters
// what is typed or pasted by its style, scrolls, shows a hint while empty, copies and pastes
// through the platform clipboard and works with the input method: it shows the composition
// with its clause kinds, hosts the candidate and reading windows as its children 1 and 2, and
// mirrors its text, selection and caret rectangle into the input method's text store. With
// CTL_EDIT_STYLE_MULTILINE it wraps its text in lines under a vertical scroll bar (child 0).
// Event thread only.
#pragma once

#include "Base/Rtl/Array.h"
#include "Engine/Frame/Frame.h"

enum : u32 {
    CTL_EDIT_STYLE_ALPHA = 0x2000,          // letters pass
    CTL_EDIT_STYLE_LOWERCASE = 0x4000,      // typed A-Z become a-z
    CTL_EDIT_STYLE_UPPERCASE = 0x8000,      // typed a-z become A-Z
    CTL_EDIT_STYLE_CAPITALIZE = 0xC000,     // capital after white space or at the start, else small
    CTL_EDIT_STYLE_NO_PASTE = 0x10000,
    CTL_EDIT_STYLE_ENABLE_IME = 0x20000,
    CTL_EDIT_STYLE_NO_SCROLLBAR = 0x40000,  // multi-line: the scroll bar is hidden
    CTL_EDIT_STYLE_MULTILINE = 0x80000,
    CTL_EDIT_STYLE_MULTIWORD = 0x100000,    // words apart by single spaces; read back without a last space
    CTL_EDIT_STYLE_NO_NEWLINE = 0x200000,
    CTL_EDIT_STYLE_NO_WHITESPACE = 0x400000,
    CTL_EDIT_STYLE_NUMERIC = 0x800000,      // digits pass
    CTL_EDIT_STYLE_PASSWORD = 0x1000000,    // shown as '*', never copied, wiped when dropped
    CTL_EDIT_STYLE_KEEP_SELECTION = 0x2000000,
    CTL_EDIT_STYLE_AUTOCOMPLETE_EMPTY = 0x4000000,  // the auto-complete list opens on an empty text
};

enum : u32 {
    CTL_EDIT_MSG_GET_READ_ONLY = 70,       // lparam: u32*
    CTL_EDIT_MSG_GET_TEXT = 71,            // wparam: buffer size in characters; lparam: char16_t*
    CTL_EDIT_MSG_GET_TEXT_LENGTH = 72,     // lparam: u32*
    CTL_EDIT_MSG_SET_CHAR_MARKS = 73,      // wparam: const u32* {count, values[count]}
    CTL_EDIT_MSG_SET_MAX_CHARS = 74,       // wparam: the largest count, terminator included
    CTL_EDIT_MSG_SET_READ_ONLY = 75,       // wparam: flag
    CTL_EDIT_MSG_SET_HINT = 76,            // wparam: coded string or null
    CTL_EDIT_MSG_SET_SELECTION = 77,       // wparam: const CtlEditSelection*
    CTL_EDIT_MSG_SET_TEXT = 78,            // wparam: zero-terminated text
    CTL_EDIT_MSG_DRAW_TEXT = 79,           // wparam: const FrameTextMessage*; sent to itself
    CTL_EDIT_MSG_GET_CAPS_NOTICE = 80,     // lparam: CtlEditCapsNotice*, zeroed; sent to itself
    CTL_EDIT_MSG_GET_IME_PROCS = 81,       // lparam: CtlEditImeProcs*, pre-filled; sent to itself
    CTL_EDIT_MSG_SET_CANDIDATES = 82,      // auto-complete: wparam const CtlEditCandidates*
    CTL_EDIT_MSG_GET_CANDIDATE_LAYOUT = 83, // auto-complete: lparam CtlEditCandidateLayout*, pre-filled
};

enum : u32 {
    CTL_EDIT_NOTIFY_CHANGED = 6,
    CTL_EDIT_NOTIFY_FOCUS_GAINED = 7,
    CTL_EDIT_NOTIFY_FOCUS_LOST = 8,
    CTL_EDIT_NOTIFY_ENTER = 9,
    CTL_EDIT_NOTIFY_ESCAPE = 10,
    CTL_EDIT_NOTIFY_TAB = 11,
};

// Paint kinds requested with FramePaintRect and filled by the edit's own FRAME_MSG_PAINT.
enum : u32 {
    CTL_EDIT_PAINT_BACKGROUND = 0,
    CTL_EDIT_PAINT_CARET = 1,
    CTL_EDIT_PAINT_MARK_FIRST = 3,     // character mark m: kind m + 2
    CTL_EDIT_PAINT_CLAUSE_FIRST = 5,   // composition clause attribute a (0..6): kind a + 5
    CTL_EDIT_PAINT_IME_INDICATOR = 12,
    CTL_EDIT_PAINT_SELECTION = 13,
};

// Children by child id.
enum : u32 {
    CTL_EDIT_CHILD_SCROLL = 0,
    CTL_EDIT_CHILD_CANDIDATE_LIST = 0,  // the auto-complete edit's list (a scroll view)
    CTL_EDIT_CHILD_CANDIDATES = 1,
    CTL_EDIT_CHILD_READING = 2,
    CTL_EDIT_CHILD_CAPS_NOTICE = 3,
};

// Composition clause attributes: 0 input, 1 target converted, 2 converted, 3 target not
// converted, 4 input error, 5 fixed converted, 6 anything else.
constexpr u32 CTL_EDIT_CLAUSE_ATTRIBUTES = 7;

struct CtlEditSelection {
    u32 cursorIndex;
    u32 selectionIndex;  // the anchor
};

// The text of the Caps Lock notice (a create parameter of CtlTextProc) and an extra class.
struct CtlEditCapsNotice {
    uintptr_t createParam;
    FrameProc proc;
};

struct CtlEditImeProcs {
    FrameProc candidate;
    FrameProc reading;
    FrameProc scrollBar;
};

i32 CtlEditProc(const FrameMsgHeader& hdr, uintptr_t wparam, uintptr_t lparam);

// ---- The auto-complete edit ---------------------------------------------------------------------
// Stacked on CtlEditProc: the known strings that begin with the typed text are offered in a
// pop-up list under the field (child 0, a scroll view over a selectable frame list), the first of
// them completes what was typed onto the end (the completed part selected), Down and Up walk the
// list, and a chosen string takes the field. The owner gives the strings (coded, as the list's
// rows show them); strings equal but for case are one.

// CTL_EDIT_MSG_SET_CANDIDATES: zero-terminated strings one after another; length counts their
// characters, terminators included. Empty strings are skipped.
struct CtlEditCandidates {
    const char16_t* strings;
    uintptr_t reserved;
    u32 length;
};

// CTL_EDIT_MSG_GET_CANDIDATE_LAYOUT, pre-filled with these defaults: the rows' and the view's
// procedures, the list's inset from the field's left edge and its extra width, its gap above the
// field (when it does not fit below), its offset below and its greatest height.
struct CtlEditCandidateLayout {
    FrameProc itemProc;  // CtlTextSelectableProc
    FrameProc viewProc;  // CtlViewProc
    float xInset;        // 0
    float extraWidth;    // 0
    float gapAbove;      // 0
    float offsetBelow;   // 0
    float maxHeight;     // 100
};

i32 CtlEditAutoCompleteProc(const FrameMsgHeader& hdr, uintptr_t wparam, uintptr_t lparam);
void CtlEditSetCandidates(FrameId frameId, const char16_t* strings, u32 length);

bool CtlEditIsReadOnly(FrameId frameId);
void CtlEditGetText(FrameId frameId, u32 size, char16_t* text);
u32 CtlEditGetTextLength(FrameId frameId);
void CtlEditSetSelection(FrameId frameId, u32 caret, u32 anchor);
void CtlEditSetText(FrameId frameId, const char16_t* text);

// The character filter of a style: the character c as it is stored when typed between prev
// and next (0 at either end of the text), or 0 when the style refuses it.
char16_t CtlEditFilterChar(u32 style, char16_t c, char16_t prev, char16_t next);

// The edit that owns the input method (gained the focus last), 0 when none.
FrameId CtlEditGetImeFocus();
