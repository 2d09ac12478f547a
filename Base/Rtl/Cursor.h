// Byte cursors over data from outside (files, element data): each take checks that the bytes
// remain before the end and never moves the cursor past it.
#pragma once

#include "Base/Rtl/Types.h"

// The cursor's position, the cursor then moved by n, when n bytes remain; else null and the
// cursor unchanged.
inline const u8* CursorTake(const u8** cursor, const u8* end, size_t n) {
    const u8* p = *cursor;
    if (!p || p > end || (size_t)(end - p) < n)
        return nullptr;
    *cursor = p + n;
    return p;
}
// Four bytes (one u32, not necessarily aligned).
inline const u8* CursorTakeU32(const u8** cursor, const u8* end) {
    return CursorTake(cursor, end, 4);
}
// 4n bytes (n u32 words, not necessarily aligned).
inline const u8* CursorTakeU32s(const u8** cursor, const u8* end, size_t n) {
    if (n > (size_t)-1 / 4)
        return nullptr;
    return CursorTake(cursor, end, 4 * n);
}
