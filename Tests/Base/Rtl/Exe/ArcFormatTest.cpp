/*
 * Pins the archive's on-disk layout by comparing the bytes the ArcFormat writers produce with
 * literal arrays, and by feeding the readers good and damaged input. Headers, table entries and
 * descriptors are written, checked at chosen byte positions and read back. The table checksum and
 * the trailer parser are run on hand-made buffers, so no archive or disk is needed.
 */
#include <gtest/gtest.h>

#include "Base/Rtl/ByteOrder.h"
#include "Base/Rtl/Crc.h"
#include "Base/Rtl/Exe/ArcFormat.h"

TEST(ArcFormat, HeaderBytesAreLittleEndianFieldByField) {
    ArcHeader h = ArcHeaderMake(512, ARC_HEADER_FLAG_MODIFYING);
    h.mftOffset = 0x0102030405060708ull;
    h.mftSize = 0x11223344;
    u8 bytes[ARC_HEADER_SIZE];
    ArcHeaderWrite(h, bytes);
    // Block size 512 is 0x200, hence the bytes 0, 2, 0, 0 at offset 8. The checksum at 12 covers
    // just these twelve bytes, not the table's position, size or flags that follow it.
    const u8 expect[] = {'3', 'H', 'V', 0x1A, 32, 0, 0, 0, 0, 2, 0, 0};
    EXPECT_EQ(0, memcmp(bytes, expect, sizeof(expect)));
    EXPECT_EQ(LoadLe32(bytes + 12), CrcCompute(0, bytes, 12));
    const u8 tail[] = {8, 7, 6, 5, 4, 3, 2, 1, 0x44, 0x33, 0x22, 0x11, 1, 0, 0, 0};
    EXPECT_EQ(0, memcmp(bytes + 16, tail, sizeof(tail)));
    EXPECT_TRUE(ArcHeaderIsValid(bytes));
    ArcHeader back;
    ArcHeaderRead(bytes, &back);
    EXPECT_EQ(back.mftOffset, h.mftOffset);
    EXPECT_EQ(back.mftSize, h.mftSize);
    EXPECT_EQ(back.flags, 1u);

    struct Case {
        int offset;
        u8 value;
    } bad[] = {{0, 'x'}, {4, 31}, {8, 3}, {10, 2}, {12, 0}};  // magic, size, block 515, block 131,584, crc
    // Each row spoils one byte of a fresh copy. Without a renewed checksum the CRC test alone
    // could reject the first four rows, and the field checks would go unproven.
    for (const Case& c : bad) {
        u8 copy[ARC_HEADER_SIZE];
        memcpy(copy, bytes, sizeof(copy));
        copy[c.offset] = c.value;
        if (c.offset != 12)
            StoreLe32(copy + 12, CrcCompute(0, copy, 12));  // only the field itself is wrong
        EXPECT_FALSE(ArcHeaderIsValid(copy)) << c.offset;
    }
}

TEST(ArcFormat, EntryAndDescriptorRoundTrip) {
    // The offset needs more than 32 bits, so a writer that cut it to a u32 would fail the round
    // trip.
    ArcMftEntry e = {0x123456789Aull, 0xAABBCCDD, 0x1234, 3, 7, 99, 0xCAFEBABE};
    u8 bytes[ARC_MFT_ENTRY_SIZE];
    ArcEntryWrite(e, bytes);
    EXPECT_EQ(bytes[12], 0x34);
    EXPECT_EQ(bytes[14], 3);
    EXPECT_EQ(bytes[15], 7);
    ArcMftEntry back;
    ArcEntryRead(bytes, &back);
    EXPECT_EQ(back.offset, e.offset);
    EXPECT_EQ(back.size, e.size);
    EXPECT_EQ(back.extraBytes, e.extraBytes);
    EXPECT_EQ(back.nextStream, e.nextStream);
    EXPECT_EQ(back.crc, e.crc);

    ArcDescriptor d = {7, 16}, r;
    ArcDescriptorWrite(d, bytes);
    EXPECT_TRUE(ArcDescriptorRead(bytes, &r));
    EXPECT_EQ(r.generation, 7u);
    EXPECT_EQ(r.entryCount, 16u);
    bytes[9] = 1;
    EXPECT_FALSE(ArcDescriptorRead(bytes, &r));

    // Generations wrap past 0: 0xFFFFFFFF is followed by 1.
    EXPECT_EQ(ArcNextGeneration(0xFFFFFFFFu), 1u);
    EXPECT_EQ(ArcNextGeneration(0), 1u);
    EXPECT_EQ(ArcNextGeneration(41), 42u);
}

TEST(ArcFormat, MftChecksumLeavesOutItsOwnEntry) {
    std::vector<u8> mft(24 * 17);
    for (size_t i = 0; i < mft.size(); ++i)
        mft[i] = (u8)(i * 7);
    u32 base = ArcMftChecksum(mft.data(), (u32)mft.size());
    // Bytes 72 to 95 are entry 3 (3 * 24), which describes the table itself and stores this
    // checksum, so it cannot be part of the sum.
    for (size_t i = 72; i < 96; ++i) {
        mft[i] ^= 0xFF;
        EXPECT_EQ(base, ArcMftChecksum(mft.data(), (u32)mft.size())) << i;
        mft[i] ^= 0xFF;
    }
    // 71 and 96 are the neighbours of the skipped entry, so a gap one byte too wide on either side
    // is caught.
    for (size_t i : {size_t(0), size_t(71), size_t(96), mft.size() - 1}) {
        mft[i] ^= 1;
        EXPECT_NE(base, ArcMftChecksum(mft.data(), (u32)mft.size())) << i;
        mft[i] ^= 1;
    }
}

TEST(ArcFormat, TrailerRecords) {
    // A record is a 16-bit size that counts its own 4-byte head, a 16-bit type, then the payload.
    // An unknown type is skipped when its high bit is clear (5) and refused when it is set
    // (0x8002).
    struct Case {
        const char* name;
        std::vector<u8> bytes;
        bool ok;
        u32 raw;
    } cases[] = {
        {"compressed", {8, 0, 1, 0x80, 100, 0, 0, 0}, true, 100},
        {"empty", {}, true, 0},
        {"skipped record then compressed", {6, 0, 5, 0, 9, 9, 8, 0, 1, 0x80, 5, 0, 0, 0}, true, 5},
        {"unknown high type", {8, 0, 2, 0x80, 0, 0, 0, 0}, false, 0},
        {"compressed of wrong size", {12, 0, 1, 0x80, 1, 0, 0, 0, 0, 0, 0, 0}, false, 0},
        {"record size 0 (never ends)", {0, 0, 5, 0, 0, 0, 0, 0}, false, 0},
        {"record size 2", {2, 0, 5, 0}, false, 0},
        {"record past the end", {9, 0, 5, 0, 0, 0, 0, 0}, false, 0},
        {"leftover bytes", {4, 0, 5, 0, 1, 2}, false, 0},
        {"only leftover", {1, 2, 3}, false, 0},
    };
    for (const Case& c : cases) {
        // Starts at a value no case expects, so the empty trailer passes only if the parser really
        // stores 0.
        u32 raw = 77;
        EXPECT_EQ(c.ok, ArcParseTrailer(c.bytes.data(), (u32)c.bytes.size(), &raw)) << c.name;
        if (c.ok) {
            EXPECT_EQ(c.raw, raw) << c.name;
        }
    }
    u8 rec[8];
    ArcWriteCompressedTrailer(rec, 100);
    const u8 expect[] = {8, 0, 1, 0x80, 100, 0, 0, 0};
    EXPECT_EQ(0, memcmp(rec, expect, 8));
}
