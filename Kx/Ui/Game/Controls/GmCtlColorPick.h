// The colour picker: a grid of swatches, one a colour, from which the player picks one item dye
// colour or one guild colour. A click checks a swatch, unchecks the others and tells the parent
// its index. The picker has no size of its own: its parent's form gives it one, and the
// swatches share it in square cells, the first row at the top. Event thread only.
#pragma once

#include "Base/Rtl/Types.h"
#include "Engine/Frame/Frame.h"

enum : u32 {
    GM_CTL_COLOR_PICK_MSG_GET_SELECTED = 70,  // wparam: u32* out, the index (0xFFFFFFFF none)
    GM_CTL_COLOR_PICK_MSG_SELECT = 71,        // wparam: index below the count; as a click
    GM_CTL_COLOR_PICK_MSG_SET_COLORS = 72,    // wparam: const GmCtlColorPickColors*
};
constexpr u32 GM_CTL_COLOR_PICK_NOTIFY_PICKED = 6;  // data: the index
constexpr u32 GM_CTL_COLOR_PICK_NONE = 0xFFFFFFFFu;

// Create record: the packed colours (count of them), guild colours or item dye colours, the
// first swatch drawn without a colour, the rows (at least 1) and the selected index or none.
struct GmCtlColorPickCreate {
    const u32* colors;
    u32 guild;
    u32 firstBlank;
    u32 count;
    u32 rows;
    u32 selected;
};
struct GmCtlColorPickColors {
    const u32* colors;  // the picker's count of them
    u32 selected;
};

i32 GmCtlColorPickProc(const FrameMsgHeader& hdr, uintptr_t wparam, uintptr_t lparam);

// The cell of swatch k among count in rows rows over a W x H picker: left, bottom and side.
struct GmCtlColorPickCell {
    float left, bottom, side;
};
GmCtlColorPickCell GmCtlColorPickLayout(u32 k, u32 count, u32 rows, float width, float height);
