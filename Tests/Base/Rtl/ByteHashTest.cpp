#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <set>
#include <vector>

#include "Base/Rtl/ByteHash.h"

TEST(ByteHash, TableSeedAndEmptyBlock) {
    const u32 first[] = {0x2EB3C21D, 0xA6F1D482, 0xBE24628F, 0x35699E30,
                         0xC87EE224, 0x04BA0097, 0x791F0EAF, 0xA162D466};
    for (u32 i = 0; i < ArrSize(first); ++i)
        EXPECT_EQ(BYTE_HASH_TABLE[i], first[i]);
    EXPECT_EQ(std::set<u32>(BYTE_HASH_TABLE, BYTE_HASH_TABLE + 256).size(), 256u);
    EXPECT_EQ(ByteHash(nullptr, 0), 0x325D1EAEu);
    EXPECT_EQ(ByteHash("", 0), BYTE_HASH_SEED);
}

TEST(ByteHash, StepRuleAndKeyForms) {
    // One byte by the rule written out.
    const u8 b = 0x41;
    u32 h = BYTE_HASH_SEED;
    h = h + (BYTE_HASH_TABLE[h >> 24] ^ BYTE_HASH_TABLE[b] ^ (h >> 6));
    EXPECT_EQ(ByteHash(&b, 1), h);

    std::mt19937 rng(7);
    for (int i = 0; i < 1000; ++i) {
        u8 bytes[40];
        for (u8& x : bytes)
            x = (u8)rng();
        const size_t split = rng() % sizeof(bytes);
        // A hash continued over the rest equals the hash of the whole.
        EXPECT_EQ(HashBytes(HashBytes(BYTE_HASH_SEED, bytes, split), bytes + split, sizeof(bytes) - split),
                  ByteHash(bytes, sizeof(bytes)));
        // The key hashes are the byte hash over the key's bytes in memory order.
        u32 k32;
        u64 k64;
        std::memcpy(&k32, bytes, 4);
        std::memcpy(&k64, bytes, 8);
        EXPECT_EQ(HashU32(&k32), ByteHash(bytes, 4));
        EXPECT_EQ(HashU64(&k64), ByteHash(bytes, 8));
    }
}

TEST(ByteHash, OneByteChangesSpread) {
    // Blocks that differ in one byte hash differently in general, and the low bits that pick
    // a hash-table slot spread evenly over sequential keys.
    std::mt19937 rng(11);
    int same = 0;
    for (int i = 0; i < 10000; ++i) {
        u8 a[16];
        for (u8& x : a)
            x = (u8)rng();
        u8 b[16];
        std::memcpy(b, a, sizeof(a));
        b[rng() % 16] ^= (u8)(1 + rng() % 255);
        same += ByteHash(a, 16) == ByteHash(b, 16);
    }
    EXPECT_LE(same, 2);

    std::vector<u32> slots(64);
    for (u32 key = 0; key < 64 * 256; ++key)
        ++slots[HashU32(&key) & 63];
    for (u32 n : slots) {
        EXPECT_GT(n, 256u / 2);
        EXPECT_LT(n, 256u * 2);
    }
}

// The key hashes start from a precomputed table of every pair of first bytes: each entry, with
// the upper bytes varied, must give the byte hash of the key's bytes.
TEST(ByteHash, KeyHashesAgreeForEveryFirstBytePair) {
    std::mt19937 rng(23);
    for (u32 low = 0; low < 65536; ++low) {
        const u32 k32 = low | (rng() << 16);
        const u64 k64 = k32 | ((u64)rng() << 32);
        u8 bytes[8];
        std::memcpy(bytes, &k64, 8);
        ASSERT_EQ(HashU32(&k32), ByteHash(bytes, 4)) << "key " << k32;
        ASSERT_EQ(HashU64(&k64), ByteHash(bytes, 8)) << "key " << k64;
    }
}
