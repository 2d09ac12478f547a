/*
 * Pins down the two-way mapping between archive file numbers and the short char16_t strings that
 * stand for them as paths. One test encodes numbers and decodes them back, another feeds the
 * decoder hand-made strings, good and bad, and the last checks how names are shown in log lines.
 */
#include <gtest/gtest.h>

#include <string>

#include "Base/Rtl/File.h"

TEST(FilePath, NumbersAndStreamsRoundTrip) {
    // Both characters count from 0x100 in base 0xFF00, with numbers starting at 1: c0 is 0x100 +
    // (id - 1) % 0xFF00 and c1 is 0x100 + (id - 1) / 0xFF00. Number 0xFF01 thus wraps c0 back to
    // 0x100 and carries 1 into c1.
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
    // 0xFE010000 is 0xFF00 * 0xFF00, the last number that two such characters can hold.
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
        // Starting from 99 shows that a rejected path still sets the stream, to 0.
        u32 stream = 99;
        EXPECT_EQ(ExtractArchiveFileId(c.text.c_str(), &stream), c.fileId);
        EXPECT_EQ(stream, c.stream);
    }
}

// Log lines name a disk path as the system writes it ('/'), an archive path by its number, and
// cut a long name to 259 characters.
TEST(FilePath, PrintNames) {
    char16_t archive[4];
    FilePathFromId(0x1234, archive);
    const std::u16string longName(300, u'a');
    struct Case {
        const char16_t* name;
        std::u16string shown;
    } cases[] = {
        {u"\\tmp\\thv\\Kx.dat", u"/tmp/thv/Kx.dat"},
        {u"/home/me/Thornvale/Kx.dat", u"/home/me/Thornvale/Kx.dat"},
        {u"C:\\mixed/path\\x", u"C:/mixed/path/x"},
        {archive, u"0x001234"},
        {longName.c_str(), std::u16string(259, u'a')},
        {nullptr, u""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(std::u16string(FilePrintName(c.name).Text()), c.shown) << (c.name ? c.shown.size() : 0);
}
