// The vendor window's own art, which the content builder draws: the profession filter buttons'
// sheet (22 cells of 32 x 32 in 256 x 128: two per profession, normal and held down), their
// check mark and their hover highlight (32 x 32 each), and the bag select strip's button sheet
// (20 cells of 32 x 32 in 256 x 128: four states of each of five kinds), and the small buttons'
// sheet (10 cells of 21 x 21 in 128 x 64: five pictures, each normal and held down). Event
// thread only.
#pragma once

#include "Base/Rtl/Types.h"
#include "Engine/Frame/Frame.h"

enum : u32 {
    VN_ART_PROFESSIONS = 310301,
    VN_ART_PROFESSION_CHECK = 310302,
    VN_ART_HIGHLIGHT = 310303,
    VN_ART_BAG_BUTTONS = 310304,
    VN_ART_SMALL_BUTTONS = 310305,
};

struct VnArtFile {
    u32 fileId, width, height;
    u32 cellSide, cells;
};

inline constexpr VnArtFile VN_ART_FILES[] = {
    {VN_ART_PROFESSIONS, 256, 128, 32, 22},
    {VN_ART_PROFESSION_CHECK, 32, 32, 32, 1},
    {VN_ART_HIGHLIGHT, 32, 32, 32, 1},
    {VN_ART_BAG_BUTTONS, 256, 128, 32, 20},
    {VN_ART_SMALL_BUTTONS, 128, 64, 21, 10},
};

// The bag button's cell: kind 0 for bags 0 and 4, 1 to 3 for bags 1 to 3, 4 for the equipment;
// state 0 unchecked, 2 checked, one more while held down; a disabled button shows state 1.
u32 VnBagButtonCell(u32 bag, bool checked, bool pushed, bool enabled);

// The class the bag select strip adds to its buttons: it paints their cells from the sheet, and
// the hover highlight over a button under the mouse.
i32 VnBagButtonArtProc(const FrameMsgHeader& hdr, uintptr_t wparam, uintptr_t lparam);

// The flags a page adds the small button class with (FrameAddClass), each the picture of an
// arrow (double: a large step); a button with none of them shows a plain face.
enum : u32 {
    VN_SMALL_BUTTON_LEFT_LARGE = 0x1,
    VN_SMALL_BUTTON_RIGHT_LARGE = 0x2,
    VN_SMALL_BUTTON_LEFT = 0x4,
    VN_SMALL_BUTTON_RIGHT = 0x8,
};
// The small button's cell: 0, 4, 6 or 8 by the first of the flags above, 2 for none; one more
// while held down.
u32 VnSmallButtonCell(u32 classFlags, bool pushed);

// The class other vendor pages add to their small buttons: it paints the cell its flags pick.
i32 VnSmallButtonArtProc(const FrameMsgHeader& hdr, uintptr_t wparam, uintptr_t lparam);
