/*
 * Checks a bit writer that appends to a byte array and a reader that takes the fields back. Both
 * sides must use the same widths in the same order, because the stream holds no field marks.
 * Fields fill each byte from its lowest bit, and the writer is flushed before its bytes are
 * examined. Reading past the end is reported by a flag, while misuse ends the process and is
 * therefore run in a child.
 */
#include <gtest/gtest.h>

#include "Base/Services/BitStream.h"
#include "Tests/Support/TestSupport.h"

TEST(BitStream, WriteFlushAndReadBack) {
    TArray<u8> bytes;
    CBitWriter writer;
    BitWriterInit(&writer, &bytes);
    // 5 fills bits 0 to 2 and 9 starts at bit 3: 5 + 9 * 8 = 77 = 0x4D. The ninth bit, the top bit
    // of the second field, is 0 and opens the second byte.
    BitWriterWrite(&writer, 3, 5);
    BitWriterWrite(&writer, 6, 9);
    BitWriterFlush(&writer);
    ASSERT_EQ(bytes.Count(), 2u);
    EXPECT_EQ(bytes[0], 0x4D);
    EXPECT_EQ(bytes[1], 0x00);
    CBitReader reader;
    BitReaderInitArray(&reader, bytes);
    EXPECT_EQ(BitReaderRead(&reader, 3), 5u);
    EXPECT_EQ(BitReaderRead(&reader, 6), 9u);
    EXPECT_FALSE(BitReaderOverrun(&reader));
    // Nine bits read count as two bytes, since a started byte counts in full.
    EXPECT_EQ(BitReaderBytesRead(&reader), 2u);
    EXPECT_FALSE(BitReaderIsAtEnd(&reader));  // 7 padding bits remain
    EXPECT_EQ(BitReaderRead(&reader, 7), 0u);
    EXPECT_TRUE(BitReaderIsAtEnd(&reader));

    // A mixed run of widths, 32 included, round-trips.
    bytes.Clear();
    BitWriterInit(&writer, &bytes);
    // After the first single bit the 32-bit fields straddle byte borders, and the width 0 must
    // leave the position alone. The sum is 116 bits, which flushing rounds up to 15 bytes.
    const u32 widths[] = {1, 32, 7, 13, 32, 5, 0, 24, 2};
    const u32 values[] = {1, 0xDEADBEEF, 0x55, 0x1ABC, 0xFFFFFFFF, 0x11, 0, 0xABCDEF, 2};
    for (u32 i = 0; i < 9; ++i)
        BitWriterWrite(&writer, widths[i], values[i]);
    BitWriterFlush(&writer);
    EXPECT_EQ(bytes.Count(), (1u + 32 + 7 + 13 + 32 + 5 + 24 + 2 + 7) / 8);
    BitReaderInit(&reader, bytes.Ptr(), bytes.Count());
    for (u32 i = 0; i < 9; ++i)
        EXPECT_EQ(BitReaderRead(&reader, widths[i]), values[i]) << i;
    EXPECT_FALSE(BitReaderOverrun(&reader));
}

TEST(BitStream, ReadingPastTheEndGivesZerosAndFlags) {
    const u8 two[] = {0x34, 0x12};
    CBitReader reader;
    BitReaderInit(&reader, two, 2);
    // The 16 bits present land at the bottom and the missing upper ones read as zero.
    EXPECT_EQ(BitReaderRead(&reader, 32), 0x1234u);
    EXPECT_TRUE(BitReaderOverrun(&reader));
    EXPECT_TRUE(BitReaderIsAtEnd(&reader));
    BitReaderInit(&reader, two, 2);
    EXPECT_EQ(BitReaderRead(&reader, 0), 0u);
    EXPECT_EQ(BitReaderRead(&reader, 16), 0x1234u);
    EXPECT_FALSE(BitReaderOverrun(&reader));
    EXPECT_EQ(BitReaderRead(&reader, 0), 0u);  // nothing asked, nothing missing
    EXPECT_FALSE(BitReaderOverrun(&reader));
    EXPECT_EQ(BitReaderRead(&reader, 1), 0u);
    EXPECT_TRUE(BitReaderOverrun(&reader));
    BitReaderInit(&reader, nullptr, 0);
    EXPECT_TRUE(BitReaderIsAtEnd(&reader));
    EXPECT_EQ(BitReaderRead(&reader, 8), 0u);
    EXPECT_TRUE(BitReaderOverrun(&reader));
}

TEST(BitStream, MisuseIsFatal) {
    // Each body breaks one precondition, and text is the failed condition expected in the child's
    // output.
    struct Case {
        void (*body)();
        const char* text;
    } cases[] = {
        {[] {
             CBitReader r;
             BitReaderInit(&r, nullptr, 0);
             BitReaderRead(&r, 33);
         },
         "bitCount <= 32"},
        {[] {
             TArray<u8> a;
             CBitWriter w;
             BitWriterInit(&w, &a);
             // 8 needs four bits; a value too wide for its field is rejected, not cut.
             BitWriterWrite(&w, 3, 8);
         },
         "!(value & ~MathBitMaskCreate(bitCount))"},
        {[] {
             CBitWriter w;
             BitWriterClear(&w);
             BitWriterWrite(&w, 3, 1);
         },
         "m_targetArray"},
    };
    for (const Case& c : cases) {
        auto r = TestSupport::RunChild(c.body);
        EXPECT_EQ(r.exitCode, 1);
        EXPECT_NE(r.output.find(c.text), std::string::npos) << r.output;
    }
}
