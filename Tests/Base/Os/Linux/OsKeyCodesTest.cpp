/*
 * Checks the table that pairs input codes with key codes, and the lookups built on it. Several
 * input codes may share one key code but never the reverse, so the way back from a key code may
 * give a different input code than the one started from. The tests take the table's pairs as a
 * whole first, then fixed translations, the shared code and the names.
 */
#include "Base/Os/Linux/OsKeyCodes.h"

#include <gtest/gtest.h>

#include <set>

TEST(OsKeyCodes, TableHas111PairsWithUniqueInputCodes) {
    u32 count = 0;
    const OsKeyPair* table = OsKeyTable(&count);
    ASSERT_EQ(count, 111u);
    std::set<u32> inputs;
    for (u32 i = 0; i < count; ++i) {
        // insert reports false for a code already in the set, which is how a duplicate input code
        // shows up.
        EXPECT_TRUE(inputs.insert(table[i].inputCode).second) << std::hex << table[i].inputCode;
        EXPECT_LT(table[i].keyCode, (u32)KEY_CODES);
    }
}

TEST(OsKeyCodes, EveryPairFoundInBothDirections) {
    u32 count = 0;
    const OsKeyPair* table = OsKeyTable(&count);
    for (u32 i = 0; i < count; ++i) {
        // Results start at ~0u, which is no valid code, so a lookup that returns true without
        // writing is caught.
        u32 key = ~0u;
        ASSERT_TRUE(OsKeyFromInput(table[i].inputCode, &key));
        EXPECT_EQ(key, table[i].keyCode);
        u32 input = ~0u;
        ASSERT_TRUE(OsKeyToInput(table[i].keyCode, &input));
        // Key 92 may lead back to 0x6E or 0x2E, so the test compares the key code after a round
        // trip and not the input code.
        u32 back = ~0u;
        ASSERT_TRUE(OsKeyFromInput(input, &back));
        EXPECT_EQ(back, table[i].keyCode);  // any input code sharing the key code
        EXPECT_NE(OsKeyGetName(table[i].keyCode), nullptr);
    }
}

// OS_KEY_EXTENDED separates keys with the same base code: 0x2E alone is 92, with the flag it is
// KEY_DELETE.
TEST(OsKeyCodes, KnownTranslations) {
    struct Case {
        u32 input, key;
    } cases[] = {
        {0x0D, KEY_ENTER},
        {OS_KEY_EXTENDED | 0x0D, KEY_NUMPAD_ENTER},
        {0x6E, 92},
        {0x2E, 92},
        {OS_KEY_EXTENDED | 0x2E, KEY_DELETE},
        {0x41, 65},
        {0x5A, 90},
        {0x30, 48},
        {0x60, KEY_NUMPAD_0},
        {0x69, KEY_NUMPAD_9},
        {0x70, KEY_F1},
        {0x7B, KEY_F12},
        {0x24, 102},
        {OS_KEY_EXTENDED | 0x24, KEY_HOME},
        {OS_KEY_EXTENDED | 0x12, KEY_RIGHT_ALT},
        {OS_KEY_EXTENDED | 0x90, KEY_NUMLOCK},
        {0xDE, KEY_QUOTE},
    };
    for (const Case& c : cases) {
        u32 key = ~0u;
        ASSERT_TRUE(OsKeyFromInput(c.input, &key)) << std::hex << c.input;
        EXPECT_EQ(key, c.key) << std::hex << c.input;
    }
    u32 key = 0;
    EXPECT_FALSE(OsKeyFromInput(0x2C, &key));  // Print Screen is not in the table
    // The flag is part of the lookup and is not ignored: 0x41 is found only without it.
    EXPECT_FALSE(OsKeyFromInput(OS_KEY_EXTENDED | 0x41, &key));
    u32 input = 0;
    EXPECT_FALSE(OsKeyToInput(KEY_UNKNOWN, &input));
    EXPECT_FALSE(OsKeyToInput(44, &input));
}

TEST(OsKeyCodes, SharedKeyCodesReachEveryInput) {
    // Key 92 comes from the keypad's decimal point and the keypad's Delete.
    u32 count = 0;
    const OsKeyPair* table = OsKeyTable(&count);
    std::set<u32> from92;
    for (u32 i = 0; i < count; ++i)
        if (table[i].keyCode == 92)
            from92.insert(table[i].inputCode);
    EXPECT_EQ(from92, (std::set<u32>{0x6E, 0x2E}));
}

TEST(OsKeyCodes, Names) {
    EXPECT_STREQ(OsKeyGetName(KEY_ENTER), "Enter");
    EXPECT_STREQ(OsKeyGetName(KEY_NUMPAD_ENTER), "Numpad Enter");
    EXPECT_STREQ(OsKeyGetName(KEY_F1 + 3), "F4");
    EXPECT_STREQ(OsKeyGetName('Q'), "Q");
    EXPECT_STREQ(OsKeyGetName('7'), "7");
    EXPECT_STREQ(OsKeyGetName(KEY_NUMPAD_0 + 5), "Numpad 5");
    EXPECT_STREQ(OsKeyGetName(KEY_UNKNOWN), "Unknown");
    // A code inside the range with no key has no name, whereas KEY_UNKNOWN has one. KEY_CODES is
    // the first value past the range and gives null as well.
    EXPECT_EQ(OsKeyGetName(44), nullptr);
    EXPECT_EQ(OsKeyGetName(KEY_CODES), nullptr);
}
