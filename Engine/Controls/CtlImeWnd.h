// The input method's candidate and reading windows, drawn inside the interface: an edit with
// CTL_EDIT_STYLE_ENABLE_IME creates them as its children 1 and 2, passes them the records of
// the input-method frame messages (FrameImeCandidatesMsg, FrameImeReadingMsg) as message 70,
// places them under its caret and destroys them when the input method closes them. The
// candidate window shows one page of at most ten numbered candidates, paging buttons or a
// scroll bar and a page counter, and turns clicks into input-method commands; the reading
// window shows up to twenty strings in a row or a column. Event thread only.
#pragma once

#include "Engine/Frame/FrDraw.h"

enum : u32 {
    CTL_IME_CAND_MSG_UPDATE = FRAME_MSG_EX,  // wparam: const FrameImeCandidatesMsg*
    CTL_IME_CAND_MSG_GET_SETUP = 71,         // lparam: CtlImeCandSetup*, pre-filled; sent to itself
};

enum : u32 {
    CTL_IME_READING_MSG_UPDATE = FRAME_MSG_EX,  // wparam: const FrameImeReadingMsg*
    CTL_IME_READING_MSG_DRAW_TEXT = 71,         // wparam: const FrameTextMessage*; sent to itself
};

// Children of the candidate window.
enum : u32 {
    CTL_IME_CAND_CHILD_NEXT = 0,
    CTL_IME_CAND_CHILD_PREV = 1,
    CTL_IME_CAND_CHILD_FIRST = 2,  // the ten slots: 2 .. 11
    CTL_IME_CAND_CHILD_TERM = 12,
    CTL_IME_CAND_CHILD_SCROLL = 13,
    CTL_IME_CAND_CHILD_COUNTER = 14,
};

constexpr u32 CTL_IME_READING_MAX_STRINGS = 20;

struct CtlImeCandSetup {
    FrameProc nextProc;
    FrameProc prevProc;
    FrameProc slotProc;
    FrameProc scrollProc;
    FrameProc counterProc;
    float prevGap;
    float scrollGap;
    float counterGap;
    float numberWidthHorizontal;
    float minWidthVertical;
    float numberWidthVertical;
};

i32 CtlImeCandProc(const FrameMsgHeader& hdr, uintptr_t wparam, uintptr_t lparam);
i32 CtlImeReadingProc(const FrameMsgHeader& hdr, uintptr_t wparam, uintptr_t lparam);
