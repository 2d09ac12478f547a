// The road's kept content: its bytes (written here by hand from the layout the header gives),
// the builds it refuses, and the key that tells a build of other inputs.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <string>

#include "Tests/Support/TestSupport.h"
#include "Tools/Sandbox/SbRoadContent.h"

namespace {

// Key "k"; program 0x11, table 0x22, 3 files; one served file 5 of 3 bytes, CRC 0xAABBCCDD,
// whole "abc", and a delta "d" against file 4.
const std::string TINY("TBRC"
                       "\x01\x00\x00\x00"
                       "\x01\x00\x00\x00k"
                       "\x11\x00\x00\x00"
                       "\x22\x00\x00\x00"
                       "\x03\x00\x00\x00"
                       "\x01\x00\x00\x00"
                       "\x05\x00\x00\x00"
                       "\x03\x00\x00\x00"
                       "\xDD\xCC\xBB\xAA"
                       "\x03\x00\x00\x00"
                       "abc"
                       "\x01\x00\x00\x00"
                       "\x04\x00\x00\x00"
                       "\x01\x00\x00\x00"
                       "d",
                       61);

SbRoadContent Tiny() {
    SbRoadContent content;
    content.programFileId = 0x11;
    content.tableFileId = 0x22;
    content.fileCount = 3;
    CbServedFile& served = content.store[5];
    served.fileId = 5;
    served.outputBytes = 3;
    served.crc = 0xAABBCCDD;
    served.whole = "abc";
    served.deltas[4] = "d";
    return content;
}

TEST(SbRoadContentTest, WritesTheLayoutAndReadsItBack) {
    EXPECT_EQ(SbRoadContentWrite("k", Tiny()), TINY);
    SbRoadContent read;
    ASSERT_TRUE(SbRoadContentRead(TINY, "k", &read));
    EXPECT_EQ(read.programFileId, 0x11u);
    EXPECT_EQ(read.tableFileId, 0x22u);
    EXPECT_EQ(read.fileCount, 3u);
    ASSERT_EQ(read.store.size(), 1u);
    const CbServedFile& served = read.store.at(5);
    EXPECT_EQ(served.fileId, 5u);
    EXPECT_EQ(served.outputBytes, 3u);
    EXPECT_EQ(served.crc, 0xAABBCCDDu);
    EXPECT_EQ(served.whole, "abc");
    ASSERT_EQ(served.deltas.size(), 1u);
    EXPECT_EQ(served.deltas.at(4), "d");
}

// A build of another key, of another version, cut short, with bytes after it or with a file or a
// delta twice is no build: the content given stays as it was.
TEST(SbRoadContentTest, RefusesWhatIsNotAWholeBuildOfTheKey) {
    const std::string twice = [] {
        std::string b = TINY;
        b[25] = 2;  // two served files, the second the first again
        return b + TINY.substr(29);
    }();
    const std::string deltaTwice = [] {
        std::string b = TINY;
        b[48] = 2;  // two deltas against file 4
        return b + TINY.substr(52);
    }();
    struct Case {
        const char* what;
        std::string bytes, key;
    } cases[] = {
        {"another key", TINY, "j"},
        {"a longer key", TINY, "kk"},
        {"version 2", std::string(TINY).replace(4, 1, "\x02"), "k"},
        {"another magic", std::string(TINY).replace(0, 1, "X"), "k"},
        {"a byte after it", TINY + "x", "k"},
        {"a file twice", twice, "k"},
        {"a delta twice", deltaTwice, "k"},
        {"a whole stream past the end", std::string(TINY).replace(41, 1, "\x10"), "k"},
    };
    for (const Case& c : cases) {
        SbRoadContent content;
        content.programFileId = 0x77;
        EXPECT_FALSE(SbRoadContentRead(c.bytes, c.key, &content)) << c.what;
        EXPECT_EQ(content.programFileId, 0x77u) << c.what;
        EXPECT_TRUE(content.store.empty()) << c.what;
    }
    for (size_t n = 0; n < TINY.size(); ++n) {
        SbRoadContent content;
        EXPECT_FALSE(SbRoadContentRead(TINY.substr(0, n), "k", &content)) << n << " bytes";
    }
}

// The key changes with each input: a program linked again (a new file in its place), another
// portal library, other file sizes, another builder; a file that is not there gives no key.
TEST(SbRoadContentTest, TheKeyTellsABuildOfOtherInputs) {
    TestSupport::TempDir dir;
    SbRoadParams params;
    params.programPath = dir.File("program");
    params.portalPath = dir.File("portal");
    TestSupport::WriteFile(params.programPath, "program");
    TestSupport::WriteFile(params.portalPath, "portal");
    TestSupport::WriteFile(dir.File("builder"), "builder");
    const std::string key = SbRoadContentKey(dir.File("builder"), params);
    ASSERT_FALSE(key.empty());
    EXPECT_EQ(SbRoadContentKey(dir.File("builder"), params), key);
    EXPECT_NE(key.find(params.programPath), std::string::npos) << key;
    EXPECT_NE(key.find(params.portalPath), std::string::npos) << key;
    EXPECT_NE(key.find(dir.File("builder")), std::string::npos) << key;

    // Linked again: the same bytes in a new file.
    TestSupport::WriteFile(dir.File("linked"), "program");
    ASSERT_EQ(rename(dir.File("linked").c_str(), params.programPath.c_str()), 0);
    const std::string relinked = SbRoadContentKey(dir.File("builder"), params);
    EXPECT_NE(relinked, key);

    SbRoadParams other = params;
    other.maxBytes = params.maxBytes + 1;
    EXPECT_NE(SbRoadContentKey(dir.File("builder"), other), relinked);
    other = params;
    other.portalPath.clear();
    EXPECT_NE(SbRoadContentKey(dir.File("builder"), other), relinked);
    EXPECT_FALSE(SbRoadContentKey(dir.File("builder"), other).empty());
    EXPECT_NE(SbRoadContentKey(params.portalPath, params), relinked);
    other.portalPath = dir.File("none");
    EXPECT_EQ(SbRoadContentKey(dir.File("builder"), other), "");
}

}  // namespace
