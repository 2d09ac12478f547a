#include <gtest/gtest.h>
#include <zlib.h>

#include <vector>

#include "Base/Rtl/Crc.h"
#include "Tests/Support/TestSupport.h"

TEST(Crc, CheckVectorAndEmptyInput) {
    EXPECT_EQ(CrcCompute(0, "123456789", 9), 0xCBF43926u);
    EXPECT_EQ(CrcCompute(0, nullptr, 0), 0u);
    EXPECT_EQ(CrcCompute(0x12345678, nullptr, 0), 0x12345678u);
    EXPECT_EQ(CrcCompute(0, "a", 1), 0xE8B7BE43u);
}

TEST(Crc, ChainedBlocksAtEverySplitEqualTheWhole) {
    // Lengths that cover the 16-byte main loop and every tail length; all splits.
    std::vector<u8> data(300);
    for (size_t i = 0; i < data.size(); ++i)
        data[i] = (u8)(i * 131 + 7);
    for (u32 len : {0u, 1u, 7u, 8u, 15u, 16u, 17u, 31u, 64u, 300u}) {
        const u32 whole = CrcCompute(0, data.data(), len);
        ASSERT_EQ(whole, (u32)crc32(0, data.data(), len)) << len;
        for (u32 split = 0; split <= len; ++split) {
            const u32 first = CrcCompute(0, data.data(), split);
            ASSERT_EQ(CrcCompute(first, data.data() + split, len - split), whole) << len << " " << split;
        }
    }
    // Unaligned starts give the same results.
    for (u32 offset = 1; offset < 8; ++offset)
        EXPECT_EQ(CrcCompute(0, data.data() + offset, 100), (u32)crc32(0, data.data() + offset, 100));
}

TEST(Crc, NullDataWithBytesIsFatal) {
    TestSupport::TempDir dir;
    auto r = TestSupport::RunChild([&] {
        setenv("XDG_STATE_HOME", dir.Path().c_str(), 1);
        CrcCompute(0, nullptr, 1);
    });
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_NE(r.output.find("Assertion: data || !bytes"), std::string::npos);
}

// Every fold the processor offers (512-bit, 128-bit, none) agrees with the reference.
TEST(Crc, LongInputsOfEveryLengthAndAlignmentMatchTheReference) {
    struct AllowEveryFoldAgain {
        ~AllowEveryFoldAgain() { CrcAllowFold(CRC_FOLD_512); }
    } restore;
    for (CrcFold fold : {CRC_FOLD_512, CRC_FOLD_128, CRC_FOLD_NONE}) {
        SCOPED_TRACE(testing::Message() << "widest fold " << fold);
        CrcAllowFold(fold);
        // Past 64 bytes the bulk of the input is folded in 64- and 16-byte blocks: every length
        // up to a few blocks of each, at every alignment, continuing a nonzero checksum too.
        std::vector<u8> data(1200);
        u32 seed = 12345;
        for (u8& b : data) {
            seed = seed * 1103515245u + 12345u;
            b = (u8)(seed >> 16);
        }
        for (u32 offset = 0; offset < 16; ++offset) {
            for (u32 len = 0; len + offset <= 1100; ++len) {
                const u8* p = data.data() + offset;
                ASSERT_EQ(CrcCompute(0, p, len), (u32)crc32(0, p, len)) << offset << " " << len;
                ASSERT_EQ(CrcCompute(0xDEADBEEF, p, len), (u32)crc32(0xDEADBEEF, p, len)) << offset << " " << len;
            }
        }
        // Long inputs run many steps of the widest fold; lengths and starts off its 256-byte step.
        std::vector<u8> noise(100000);
        for (u8& b : noise) {
            seed = seed * 1103515245u + 12345u;
            b = (u8)(seed >> 16);
        }
        for (u32 offset : {0u, 1u, 13u, 64u})
            for (u32 len : {4096u, 45000u, 65535u, 99000u})
                ASSERT_EQ(CrcCompute(7, noise.data() + offset, len), (u32)crc32(7, noise.data() + offset, len))
                    << offset << " " << len;
        std::vector<u8> zeros(100000, 0), ones(100000, 0xFF);
        EXPECT_EQ(CrcCompute(0, zeros.data(), (u32)zeros.size()),
                  (u32)crc32(0, zeros.data(), (uInt)zeros.size()));
        EXPECT_EQ(CrcCompute(0, ones.data(), (u32)ones.size()), (u32)crc32(0, ones.data(), (uInt)ones.size()));
    }
}
