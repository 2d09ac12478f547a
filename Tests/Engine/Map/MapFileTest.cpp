// The map file's shared parts against bytes written from the format: chunk ids, dependency
// lists, tagged sections, and the progress tracker's spans.
#include <gtest/gtest.h>

#include <string>

#include "Engine/Map/MapFile.h"
#include "Engine/Map/MapProgress.h"
#include "Tests/Engine/Map/MapTestSupport.h"

namespace MapFileTests {

namespace {

// Takes ints so that bytes over 0x7F can be written plainly; the cast below narrows each one to a
// char.
std::string Bytes(std::initializer_list<int> b) {
    std::string s;
    for (int v : b)
        s.push_back((char)v);
    return s;
}

// Two bytes a character, low byte first: u"ab" gives 61 00 62 00, then 00 00 for the terminator.
// Passing false leaves the terminator off, as in a list cut short.
std::string Name16(const std::u16string& name, bool terminated = true) {
    std::string s;
    for (char16_t c : name)
        s += Bytes({c & 0xFF, c >> 8});
    if (terminated)
        s += Bytes({0, 0});
    return s;
}

// Signature, low byte first, then the version byte: 30 98 93 29 reads as 0x29939830. The whole
// header is 5 bytes, so the "4 bytes" case below is one short.
const std::string kHeaderNew = Bytes({0x30, 0x98, 0x93, 0x29, 1});
const std::string kHeaderOld = Bytes({0x24, 0x11, 0x98, 0x76, 1});

TEST(MapFile, ChunkIds) {
    // Compared with literals because the ids are stored in map files: a renumbered element, type
    // or stage would no longer match the chunks already written.
    EXPECT_EQ(0x21000008u, MapChunkId(MAP_ELEMENT_PATH, MAP_CHUNK_TYPE_DEPENDENCIES, MAP_STAGE_BLOAT));
    EXPECT_EQ(0x10000000u, MapChunkId(MAP_ELEMENT_HEADER, MAP_CHUNK_TYPE_DATA, MAP_STAGE_STRIP));
}

TEST(MapFile, DependencyLists) {
    // Either side of the limit: 259 characters and a terminator fill 260 units, and one character
    // more is refused.
    const std::u16string long259(259, u'a'), long260(260, u'b');
    const struct {
        const char* what;
        std::string data;
        bool ok;
        // Empty for every refused list, even where a good "ok" comes before the bad name: a failed
        // read appends nothing.
        std::u16string names;  // appended, each with its terminator
    } cases[] = {
        {"header alone", kHeaderNew, true, u""},
        {"old signature", kHeaderOld + Name16(u"a.dat"), true, std::u16string(u"a.dat") + u'\0'},
        {"two names", kHeaderNew + Name16(u"ab") + Name16(u"c"), true, std::u16string(u"ab\0c\0", 5)},
        {"last name unterminated", kHeaderNew + Name16(u"ab") + Name16(u"cd", false), true,
         std::u16string(u"ab\0", 3)},
        {"odd byte at the end", kHeaderNew + Name16(u"ab") + Bytes({0x41}), true, std::u16string(u"ab\0", 3)},
        {"259 characters", kHeaderNew + Name16(long259), true, long259 + u'\0'},
        {"260 characters", kHeaderNew + Name16(u"ok") + Name16(long260), false, u""},
        {"empty name", kHeaderNew + Name16(u"ok") + Bytes({0, 0}), false, u""},
        {"4 bytes", kHeaderNew.substr(0, 4), false, u""},
        {"bad signature", Bytes({1, 2, 3, 4, 1}), false, u""},
        {"version 2", Bytes({0x30, 0x98, 0x93, 0x29, 2}), false, u""},
    };
    for (const auto& c : cases) {
        MapTest::LogCapture log;
        TArray<char16_t> names;
        // The count of 5 takes in the terminator, so the names read must follow it as a separate
        // entry.
        names.Add(u"kept", 5);  // what the caller had
        EXPECT_EQ(c.ok, MapPathRead((u32)c.data.size(), c.data.data(), &names)) << c.what;
        // Built from the count, since the list holds zeros between its names and a plain string
        // would stop at the first.
        const std::u16string got(names.Ptr(), names.Count());
        EXPECT_EQ(std::u16string(u"kept\0", 5) + c.names, got) << c.what;
        // A refusal logs exactly one line. An unterminated last name or an odd byte is dropped
        // without one.
        EXPECT_EQ(c.ok ? 0u : 1u, log.Count(u"MapPath: ")) << c.what;
    }
}

TEST(MapFile, DependencyListMessages) {
    MapTest::LogCapture log;
    TArray<char16_t> names;
    const std::string bad = Bytes({1, 2, 3, 4, 1});
    MapPathRead((u32)bad.size(), bad.data(), &names);
    const std::string version = Bytes({0x30, 0x98, 0x93, 0x29, 7});
    MapPathRead((u32)version.size(), version.data(), &names);
    // Bytes 1 2 3 4 read low byte first are 0x04030201, printed without the leading zero. The
    // message names the new signature only, though the old one is accepted too.
    EXPECT_EQ(1u, log.Count(u"MapPath: Invalid signature (expected 29939830, found 4030201)"));
    EXPECT_EQ(1u, log.Count(u"MapPath: Invalid version (found 7, expected 1)"));
}

TEST(MapFile, DependencyListWrite) {
    TArray<u8> out;
    // The literal's own terminator follows the last \0, so the list ends with an empty name; that
    // name is not written out.
    MapPathWrite(u"ab\0c\0", &out);
    EXPECT_EQ(kHeaderNew + Name16(u"ab") + Name16(u"c"), std::string((const char*)out.Ptr(), out.Count()));
}

TEST(MapFile, Sections) {
    const struct {
        u32 stage;
        // A one-byte tag, followed in the raw and bloated stages by a four-byte length. The
        // stripped stage has no length, hence the null length pointers below.
        u32 headerBytes;
    } stages[] = {{MAP_STAGE_RAW, 5}, {MAP_STAGE_STRIP, 1}, {MAP_STAGE_BLOAT, 5}};
    for (const auto& s : stages) {
        TArray<u8> buffer;
        u32 lengthPos = 0;
        MsChunkWrite(s.stage, 7, 0, &lengthPos, &buffer);
        EXPECT_EQ(s.headerBytes, buffer.Count()) << s.stage;
        // A body of three bytes, added after the header as a section's writer would do.
        ByteArrayAppend(&buffer, 3);
        if (s.stage != MAP_STAGE_STRIP) {
            // The length is known only once the body is in place, so it is filled in afterwards at
            // lengthPos, just behind the tag.
            MsChunkEnd(s.stage, lengthPos, &buffer);
            EXPECT_EQ(1u, lengthPos);
            // The length counts the body alone: 3, not the 8 bytes of header and body.
            EXPECT_EQ(3u, buffer[1] | buffer[2] << 8 | buffer[3] << 16 | buffer[4] << 24);
        }
        const u8* cursor = buffer.Ptr();
        const u8* end = buffer.Ptr() + buffer.Count();
        u32 length = 0;
        EXPECT_TRUE(MsChunkRead(s.stage, &cursor, end, 7, s.stage == MAP_STAGE_STRIP ? nullptr : &length));
        EXPECT_EQ(buffer.Ptr() + s.headerBytes, cursor) << s.stage;
        // A wrong tag, and a body past the end.
        cursor = buffer.Ptr();
        EXPECT_FALSE(MsChunkRead(s.stage, &cursor, end, 8, s.stage == MAP_STAGE_STRIP ? nullptr : &length));
        if (s.stage != MAP_STAGE_STRIP) {
            cursor = buffer.Ptr();
            // One byte short: the header promises 3 body bytes and only 2 are left.
            EXPECT_FALSE(MsChunkRead(s.stage, &cursor, end - 1, 7, &length));
            // A header cut short fails before the cursor moves.
            cursor = buffer.Ptr();
            EXPECT_FALSE(MsChunkRead(s.stage, &cursor, buffer.Ptr() + 4, 7, &length));
            EXPECT_EQ(buffer.Ptr(), cursor);
            cursor = buffer.Ptr();
            // Skipping needs no tag; it passes the header and the body, 5 + 3 bytes, and so lands
            // on the end.
            EXPECT_TRUE(MsChunkSkip(s.stage, &cursor, end));
            EXPECT_EQ(end, cursor);
        }
    }
}

TEST(MapFile, ProgressSpans) {
    std::vector<float> reported;
    // The lambda captures nothing and reaches the vector through the user pointer.
    MsProgress progress([](void* user, float p) { static_cast<std::vector<float>*>(user)->push_back(p); },
                        &reported);
    // The argument is a share of the parent's span, not of the whole: 0.5 of the root is 0 to 0.5,
    // and 0.5 of that is 0 to 0.25.
    progress.BeginTask(0.5f);
    EXPECT_FLOAT_EQ(0.0f, progress.Top().start);
    EXPECT_FLOAT_EQ(0.5f, progress.Top().end);
    progress.BeginTask(0.5f);  // a child: half of its parent
    EXPECT_FLOAT_EQ(0.25f, progress.Top().end);
    progress.EndTask();
    progress.EndTask();
    // A sibling starts where the last task ended, so this half runs from 0.5 to 1.
    progress.BeginTask(0.5f);
    EXPECT_FLOAT_EQ(0.5f, progress.Top().start);
    EXPECT_FLOAT_EQ(1.0f, progress.Top().end);
    progress.EndTask();
    // One report for each EndTask, holding the end of the span it closes; BeginTask reports
    // nothing.
    EXPECT_EQ((std::vector<float>{0.25f, 0.5f, 1.0f}), reported);
}

// A new tracker already holds its root span, which EndTask must not remove. The expected text is a
// regular expression, so its parentheses are escaped.
TEST(MapFileDeathTest, EndTaskOnTheRoot) {
    MsProgress progress;
    EXPECT_DEATH(progress.EndTask(), "m_tasks.Count\\(\\) > 1");
}

}  // namespace

}  // namespace MapFileTests
