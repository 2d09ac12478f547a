/*
 * Grows, indexes and walks a table of words kept as a linked chain of rows, where the caller's
 * object is row 0 and owns the rows behind it. Rows must be ensured before they are looked up,
 * since the lookup only follows links. Both growing functions zero the words they add.
 */
#include "Engine/Services/BitArray2d.h"

#include <cstring>

#include "Base/Rtl/Assert.h"

BitArray2d::~BitArray2d() {
    // Rows are freed iteratively so that a long chain does not recurse.
    BitArray2d* row = next;
    next = nullptr;
    while (row) {
        BitArray2d* after = row->next;
        // Unlinked first, or the row's own destructor would delete the rest of the chain, which
        // this loop still has to visit.
        row->next = nullptr;
        delete row;
        row = after;
    }
}

TArray<u32>* BitArray2dRow(BitArray2d* array, u32 row) {
    for (u32 i = 0; i < row; ++i) {
        array = array->next;
        ASSERTMSG(array, "array");
    }
    return &array->words;
}

void BitArray2dEnsureRows(BitArray2d* array, u32 rows) {
    u32 width = array->words.Count();
    BitArray2d* last = array;
    // Row 0 is not counted: rows = 2 leaves at least three rows in the chain.
    for (u32 i = 1; i <= rows; ++i) {
        if (!last->next) {
            last->next = new BitArray2d;
            last->next->words.SetCount(width);
            if (width)
                memset(last->next->words.Ptr(), 0, width * sizeof(u32));
        }
        last = last->next;
    }
}

void BitArray2dEnsureWords(BitArray2d* array, u32 index) {
    u32 wanted = index + 1;
    for (BitArray2d* row = array; row; row = row->next) {
        u32 old = row->words.Count();
        if (old < wanted) {
            row->words.SetCount(wanted);
            memset(row->words.Ptr() + old, 0, (wanted - old) * sizeof(u32));
        }
    }
}

u32* BitArray2dNextBlock(BitArray2d* array, BitArray2d** cursor) {
    BitArray2d* at = *cursor ? (*cursor)->next : array;
    *cursor = at;
    return at ? at->words.Ptr() : nullptr;
}
