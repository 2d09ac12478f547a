// The credits: the constant credits table shown by category, either rolling upward over the
// game view (destroying themselves once the list has passed the frame) or in a browser dialog
// with a drop list of chapters. The game view creates both (its children 2 and 3).
#pragma once

#include <string>
#include <vector>

#include "Base/Rtl/Types.h"
#include "Engine/Frame/Frame.h"

// Create style: the browser (without it, the rolling credits).
constexpr u32 CREDITS_STYLE_BROWSER = 0x1000;
constexpr u32 CREDITS_BROWSER_CATEGORY = 5;  // the browser opens on it
constexpr u32 CREDITS_CHAPTERS = 5;          // the drop list's chapters 1 to 5
constexpr float CREDITS_ROLL_SPEED = 16;     // units a second

enum : u32 {
    CREDITS_MSG_SHOW = FRAME_MSG_EX,  // wparam: category
};
enum : u32 {
    CREDITS_CHILD_LIST = 0,  // rolling: the frame list; browser: the view whose page it is
    CREDITS_CHILD_CHAPTERS = 1,
};
// An entry's children: the heading, the subheading, the single lines from code 2 and the
// two-column lines from code 0x1000003 (odd codes the left column, even the right).
enum : u32 {
    CREDITS_ENTRY_CHILD_HEADING = 0,
    CREDITS_ENTRY_CHILD_SUBHEADING = 1,
    CREDITS_ENTRY_SINGLE_FIRST = 2,
    CREDITS_ENTRY_SINGLE_TERM = 0x1000002,
    CREDITS_ENTRY_PAIR_FIRST = 0x1000003,
    CREDITS_ENTRY_PAIR_TERM = 0x11000003,
};

// The lines of a decoded credits text: its tokens cut at ";" (an empty text is one empty
// token). At most maxTokens go out; false when the text holds more (the rest left out).
bool CreditsSplitLines(const char16_t* text, u32 maxTokens, std::vector<std::u16string>* lines);

// No create parameter; the category comes with CREDITS_MSG_SHOW.
i32 CreditsProc(const FrameMsgHeader& hdr, uintptr_t wparam, uintptr_t lparam);
// One record of the table; create parameter: const ConstCredit*.
i32 CreditsEntryProc(const FrameMsgHeader& hdr, uintptr_t wparam, uintptr_t lparam);
// The entry's texts: static texts in text styles 9, 8 and 0 with their margins.
i32 CreditsHeadingProc(const FrameMsgHeader& hdr, uintptr_t wparam, uintptr_t lparam);
i32 CreditsSubheadingProc(const FrameMsgHeader& hdr, uintptr_t wparam, uintptr_t lparam);
i32 CreditsLineProc(const FrameMsgHeader& hdr, uintptr_t wparam, uintptr_t lparam);
