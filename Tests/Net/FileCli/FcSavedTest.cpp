/*
 * Checks a saved stream from both ends: one test builds a stream and parses it back, the other
 * feeds hand-made streams to the parser. The data comes first and a 12-byte trailer last, so the
 * trailer is found from the stream's length and its sizes are bounded by the bytes before it.
 */
#include <gtest/gtest.h>

#include <string>

#include "Base/Rtl/ByteOrder.h"
#include "Net/FileCli/FcProto.h"
#include "Net/FileCli/FcSaved.h"

namespace {

// A compressed size of 0 goes with data kept as it is, so the output size must then fit in the
// data: 8 of 8 bytes parses, 4 of 0 bytes does not.
std::string Trailer(u32 crc, u32 outputBytes, u32 compressedBytes) {
    std::string t(12, '\0');
    StoreLe32(&t[0], crc);
    StoreLe32(&t[4], outputBytes);
    StoreLe32(&t[8], compressedBytes);
    return t;
}

TEST(FcSaved, BuildPadsAndParsesBack) {
    TArray<u8> stream;
    FcSavedBuild(&stream, 0xC0FFEE, 100, 5, "abcde", 5);
    // Three zeros pad the five data bytes to 8, yet dataBytes below comes back as 5.
    ASSERT_EQ(8u + 12, stream.Count());
    EXPECT_EQ(0, memcmp(stream.Ptr(), "abcde\0\0\0", 8));
    FcSavedData d;
    ASSERT_TRUE(FcSavedParse(stream.Ptr(), stream.Count(), &d));
    EXPECT_EQ(0xC0FFEEu, d.crc);
    EXPECT_EQ(100u, d.outputBytes);
    EXPECT_EQ(5u, d.compressedBytes);
    EXPECT_EQ(5u, d.dataBytes);
}

TEST(FcSaved, TrailerIsBoundedBeforeAnythingIsUsed) {
    struct Case {
        const char* name;
        std::string stream;
        bool valid;
    };
    const Case cases[] = {
        {"trailer only (12 bytes)", Trailer(1, 4, 0), false},
        {"one data byte", std::string("x") + Trailer(1, 1, 0), true},
        {"decompressed data", std::string(8, 'x') + Trailer(1, 8, 0), true},
        {"compressed data", std::string(4, 'x') + Trailer(1, 1000, 4), true},
        {"data longer than the stream", std::string(4, 'x') + Trailer(1, 1000, 5), false},
        {"output 0", std::string(4, 'x') + Trailer(1, 0, 4), false},
        {"output above the wire's limit", std::string(4, 'x') + Trailer(1, FC_FILE_SIZE_MAX + 1, 4), false},
        {"compressed above the wire's limit", std::string(4, 'x') + Trailer(1, 8, FC_FILE_SIZE_MAX + 1), false},
        {"output too long for the stream", std::string(4, 'x') + Trailer(1, 0xFFFFFFFF, 0), false},
        {"empty", "", false},
    };
    for (const Case& c : cases) {
        FcSavedData d;
        EXPECT_EQ(c.valid, FcSavedParse(c.stream.data(), (u32)c.stream.size(), &d)) << c.name;
    }
}

}  // namespace
