// The manifests' id streams: bytes written by hand from the stream's rule and by the sandbox's
// encoder, decoded into exactly their ids, and the streams that are refused.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Kx/Mission/MissionIdStream.h"
#include "Tools/Sandbox/SbGameScript.h"

namespace {

std::vector<u8> Bytes(std::initializer_list<u32> list) {
    std::vector<u8> out;
    for (u32 b : list)
        out.push_back((u8)b);
    return out;
}

struct StreamCase {
    const char* what;
    std::vector<u8> bytes;
    bool ok;
    std::vector<u32> ids;
};

TEST(MissionIdStream, HandWrittenStreams) {
    const StreamCase cases[] = {
        {"empty", {}, true, {}},
        {"count 0 with an id after it", Bytes({0, 0, 9, 0, 0, 0, 0}), true, {}},
        {"the first id alone", Bytes({1, 0, 0x10, 0x20, 0x30, 0x40}), true, {0x40302010}},
        {"step 1 is byte 0", Bytes({2, 0, 5, 0, 0, 0, 0x00}), true, {5, 6}},
        {"step 254 is byte 0xFD", Bytes({2, 0, 5, 0, 0, 0, 0xFD}), true, {5, 259}},
        {"0xFE and a u16: step 255 + s", Bytes({3, 0, 1, 0, 0, 0, 0xFE, 0, 0, 0xFE, 0x34, 0x12}), true,
         {1, 256, 256 + 255 + 0x1234}},
        {"0xFF and a u32", Bytes({2, 0, 1, 0, 0, 0, 0xFF, 0, 0, 1, 0}), true, {1, 0x10001}},
        {"a step that wraps the id", Bytes({2, 0, 0xFF, 0xFF, 0xFF, 0xFF, 0x01}), true, {0xFFFFFFFF, 1}},
        {"the count only reserves: more ids follow", Bytes({1, 0, 7, 0, 0, 0, 0, 0, 0}), true, {7, 8, 9, 10}},
        {"one byte", Bytes({1}), false, {}},
        {"a count with no whole first id", Bytes({1, 0, 7, 0, 0}), false, {}},
        {"0xFE with one byte after it", Bytes({2, 0, 7, 0, 0, 0, 0xFE, 1}), false, {}},
        {"0xFF with three bytes after it", Bytes({2, 0, 7, 0, 0, 0, 0xFF, 1, 2, 3}), false, {}},
    };
    for (const StreamCase& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<u32> out = {99};
        EXPECT_EQ(MissionIdStreamDecode(c.bytes.data(), (u32)c.bytes.size(), &out), c.ok);
        std::vector<u32> expected = {99};
        if (c.ok)
            expected.insert(expected.end(), c.ids.begin(), c.ids.end());
        EXPECT_EQ(out, expected);
    }
}

// The server's encoder picks the shortest step for every gap; the client reads every form back.
TEST(MissionIdStream, EncoderStreamsReadBack) {
    std::vector<u32> ids = {3};
    for (u32 gap : {1u, 254u, 255u, 256u, 65790u, 65791u, 0x01000000u, 1u, 0u, 0xFFFFFFF0u})
        ids.push_back(ids.back() + gap);
    const std::string encoded = SbManifest(ids);
    // 2 + 4 bytes of head, then 1, 1, 3, 3, 3, 5, 5, 1, 5, 5 bytes of steps.
    EXPECT_EQ(encoded.size(), 6u + 32u);
    std::vector<u32> out;
    ASSERT_TRUE(MissionIdStreamDecode((const u8*)encoded.data(), (u32)encoded.size(), &out));
    EXPECT_EQ(out, ids);
    // Cut anywhere inside a step, the stream is refused.
    for (u32 cut : {9u, 10u, 13u, 16u, 37u}) {
        SCOPED_TRACE(cut);
        std::vector<u32> partial;
        EXPECT_FALSE(MissionIdStreamDecode((const u8*)encoded.data(), cut, &partial));
        EXPECT_TRUE(partial.empty());
    }
}

}  // namespace
