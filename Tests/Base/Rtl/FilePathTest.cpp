#include <gtest/gtest.h>

#include "Base/Rtl/File.h"

TEST(FilePath, NumbersAndStreamsRoundTrip) {
    struct Case {
        u32 fileId;
        char16_t c0, c1;
    } cases[] = {{1, 0x100, 0x100}, {0xFF00, 0xFFFF, 0x100}, {0xFF01, 0x100, 0x101}};
    for (const Case& c : cases) {
        char16_t path[4];
        FilePathFromId(c.fileId, path);
        EXPECT_EQ(path[0], c.c0);
        EXPECT_EQ(path[1], c.c1);
        EXPECT_EQ(path[2], 0);
        EXPECT_EQ(ExtractArchiveFileId(path), c.fileId);
    }
    for (u32 id : {1u, 2u, 0xFEFFu, 0xFF00u, 0xFF01u, 123456789u, 0x80000005u, 0xFE010000u}) {
        for (u32 stream : {0u, 1u, 255u}) {
            char16_t path[4] = {1, 1, 1, 1};
            FilePathFromIdStream(id, stream, path);
            u32 s = 99;
            EXPECT_EQ(ExtractArchiveFileId(path, &s), id);
            EXPECT_EQ(s, stream);
        }
    }
}

TEST(FilePath, Decoding) {
    struct Case {
        std::u16string text;
        u32 fileId, stream;
    } cases[] = {
        {{0x100, 0x100, 0x100}, 1, 0},
        {{0x100, 0x100}, 1, 0},
        {{0x100, 0x100, 0x1FF}, 1, 255},
        {{0x100, 0x100, 0x41}, 0, 0},
        {{0x100, 0xFF}, 0, 0},
        {u"C:/x", 0, 0},
        {{0x100}, 0, 0},
        {{0x100, 0x100, 0x101, 0x100}, 0, 0},
    };
    for (const Case& c : cases) {
        u32 stream = 99;
        EXPECT_EQ(ExtractArchiveFileId(c.text.c_str(), &stream), c.fileId);
        EXPECT_EQ(stream, c.stream);
    }
}
