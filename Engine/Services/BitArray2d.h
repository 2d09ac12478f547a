// 2-D bit arrays: a chain of rows of 32-bit words. The first row is the array itself; the
// others are allocated on demand and grow together.
#pragma once

#include "Base/Rtl/Array.h"
#include "Base/Rtl/Types.h"

struct BitArray2d {
    TArray<u32> words{64};
    BitArray2d* next = nullptr;

    BitArray2d() = default;
    ~BitArray2d();
    BitArray2d(const BitArray2d&) = delete;
    BitArray2d& operator=(const BitArray2d&) = delete;
};

// The words of row `row`, reached by following the row links (each must exist).
TArray<u32>* BitArray2dRow(BitArray2d* array, u32 row);
// Creates rows 1..rows that are missing, each with as many zero words as the first row.
void BitArray2dEnsureRows(BitArray2d* array, u32 rows);
// Grows every row shorter than index + 1 words to index + 1 words, the new words 0.
void BitArray2dEnsureWords(BitArray2d* array, u32 index);
// Hands out the rows' words in chain order through a cursor that the caller keeps: from a null
// cursor the first row's, then one link further at every call. At the end it gives null and
// leaves the cursor null, so that the next call starts again at the first row. A row without
// words gives null with the cursor on that row: the end is told by the cursor alone.
u32* BitArray2dNextBlock(BitArray2d* array, BitArray2d** cursor);
