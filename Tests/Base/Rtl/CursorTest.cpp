/*
 * Walks one cursor through a small buffer, each check relying on the position the earlier takes
 * left behind.
 */
#include <gtest/gtest.h>

#include "Base/Rtl/Cursor.h"

TEST(Cursor, TakesOnlyWhatRemains) {
    const u8 data[12] = {};
    // Ends two bytes short of the array, so the takes of 3, 4 and 3 bytes land exactly on it.
    const u8* end = data + 10;
    const u8* cursor = data;
    EXPECT_EQ(CursorTake(&cursor, end, 3), data);
    EXPECT_EQ(CursorTakeU32(&cursor, end), data + 3);
    EXPECT_EQ(cursor, data + 7);
    // Three bytes remain: a word more is refused and the cursor stays.
    EXPECT_EQ(CursorTakeU32s(&cursor, end, 1), nullptr);
    EXPECT_EQ(cursor, data + 7);
    EXPECT_EQ(CursorTakeU32s(&cursor, end, (size_t)-1 / 2), nullptr);  // 4n would overflow
    EXPECT_EQ(CursorTake(&cursor, end, (size_t)-1), nullptr);
    // Taking zero bytes yields the current position, not null, which is kept for refusals.
    EXPECT_EQ(CursorTake(&cursor, end, 0), data + 7);
    EXPECT_EQ(CursorTake(&cursor, end, 3), data + 7);
    EXPECT_EQ(cursor, end);
    EXPECT_EQ(CursorTake(&cursor, end, 1), nullptr);
    EXPECT_EQ(CursorTakeU32s(&cursor, end, 0), end);
}
