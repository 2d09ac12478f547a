// The credits: records of a heading, a subheading, a block of single lines and a two-column
// block (each a text id, CONST_TEXT_NONE for none), grouped by category in ascending order.
#pragma once

#include "Base/Rtl/Types.h"

constexpr u32 CREDITS = 209;

struct ConstCredit {
    u32 category;
    u32 heading;
    u32 subheading;
    u32 singleColumn;
    u32 twoColumn;
};

// The next record of the category: with *cursor 0 the category's first (found by binary
// search), else the one the cursor names; the cursor then moves past it. Null at the end of the
// category, for a category without records and for a cursor past the table.
const ConstCredit* ConstCreditGetNext(u32 category, u32* cursor);
