// The chat log: its 512-line ring, the hidden channels of a dump, the dump's numbering in the
// user data folder and the bytes of a dump file; the name copy of the edit line.
#include <filesystem>

#include "Base/Rtl/Path.h"
#include "Tests/Kx/Chat/ChatFixture.h"
#include "Tests/Support/TestSupport.h"

using namespace ChatTest;

namespace {

using ChatLogTest = Fixture;

std::string DumpFolder() {
    return UserDataFolder() + "/ChatDumps";
}

void ResetDumpFolder() {
    std::filesystem::remove_all(DumpFolder());
    std::filesystem::create_directories(DumpFolder());
}

void Touch(const std::string& name) {
    TestSupport::WriteFile(DumpFolder() + "/" + name, "x");
}

std::string NextDump(u32* made) {
    char16_t path[OS_MAX_PATH];
    *made = ChatDumpMakePath(OS_MAX_PATH, path);
    const std::string full = Utf8(path);
    return full.substr(full.find_last_of("/\\") + 1);
}

// A path of the dump folder as the program names it.
std::u16string ProgramPath(const char16_t* name) {
    char16_t data[OS_MAX_PATH], folder[OS_MAX_PATH], path[OS_MAX_PATH];
    InGetUserDataPath(data, OS_MAX_PATH);
    PathCombine(folder, data, u"ChatDumps", OS_MAX_PATH);
    if (!name)
        return folder;
    PathCombine(path, folder, name, OS_MAX_PATH);
    return path;
}

// A coded line of its own for each number.
std::u16string Numbered(u32 n) {
    return TextEncode(100, TEXT_PARAM_NUM1, n, 0u);
}

}  // namespace

TEST_F(ChatLogTest, RingKeepsTheLast512LinesOldestFirst) {
    ChatLogAdd(u"never", CHAT_CHANNEL_UNLOGGED);
    for (u32 n = 1; n <= 513; ++n)
        ChatLogAdd(Numbered(n).c_str(), n % 15 == 7 ? 8 : n % 15);
    u32 index = 0, channel = 99;
    u64 time = 0;
    std::vector<std::u16string> seen;
    while (const char16_t* text = ChatLogEnum(&index, &channel, &time)) {
        seen.push_back(text);
        EXPECT_NE(time, 0u);
    }
    ASSERT_EQ(seen.size(), 512u);
    EXPECT_EQ(seen.front(), Numbered(2));
    EXPECT_EQ(seen.back(), Numbered(513));
    EXPECT_EQ(channel, CHAT_CHANNEL_NONE);
    EXPECT_EQ(time, 0u);
    // From a later ring position; past the end.
    index = 511;
    EXPECT_EQ(ChatLogEnum(&index, &channel, &time), Numbered(513));
    EXPECT_EQ(index, 512u);
    EXPECT_EQ(channel, 513u % 15);
    EXPECT_EQ(ChatLogEnum(&index, &channel, &time), nullptr);

    // Without a log: nothing added, the outputs untouched.
    ChatStop();
    ChatLogAdd(u"late", 1);
    index = 3, channel = 77, time = 5;
    EXPECT_EQ(ChatLogEnum(&index, &channel, &time), nullptr);
    EXPECT_EQ(index, 3u);
    EXPECT_EQ(channel, 77u);
    EXPECT_EQ(time, 5u);
}

TEST_F(ChatLogTest, ChannelSevenIsNeverLoggedAndHiddenChannelsLeaveTheDump) {
    // Hide preferences of channels 0, 1, 11, 3, 6, 9 and 12; none for the others.
    const u32 prefs[15] = {4, 9, 94, 8, 94, 94, 6, 94, 94, 7, 94, 9, 10, 94, 94};
    for (u32 c = 0; c < 15; ++c)
        EXPECT_EQ(ChatLogGetChannelPref(c), prefs[c]) << c;
    PrefSetFlag(4, 1);
    PrefSetFlag(9, 1);
    EXPECT_EQ(ChatLogIsChannelHidden(0), 1u);
    EXPECT_EQ(ChatLogIsChannelHidden(11), 1u);
    EXPECT_EQ(ChatLogIsChannelHidden(2), 0u);

    ChatLogAdd(Numbered(1).c_str(), 0);  // hidden
    ChatLogAdd(Numbered(2).c_str(), 2);
    ChatLogAdd(Numbered(3).c_str(), 7);  // not logged
    ChatLogAdd(Numbered(4).c_str(), 11);  // hidden
    ChatLogAdd(Numbered(5).c_str(), 14);
    TextBuffer dump;
    ChatDumpBuildCoded(&dump);
    TextBuffer expected;
    for (u32 n : {2u, 5u}) {
        TextAppendCodedToBuffer(&expected, Numbered(n).c_str());
        TextAppendIdToBuffer(&expected, 2);
        TextAppendIdToBuffer(&expected, 2);
    }
    ASSERT_EQ(dump.Count(), expected.Count());
    EXPECT_EQ(std::u16string(dump.Ptr(), dump.Count()), std::u16string(expected.Ptr(), expected.Count()));
    PrefSetFlag(4, 0);
    PrefSetFlag(9, 0);
}

TEST_F(ChatLogTest, DumpNumbersFollowTheFolder) {
    u32 made = 9;
    ResetDumpFolder();
    EXPECT_EQ(NextDump(&made), "kx001.txt");
    EXPECT_EQ(made, 0u);
    for (const char* name : {"kx001.txt", "kx002.txt", "kx003.txt", "kx004.txt", "kx005.txt", "kxabc.txt"})
        Touch(name);
    EXPECT_EQ(NextDump(&made), "kx006.txt");
    // With 999 present, the lowest free number.
    Touch("kx999.txt");
    EXPECT_EQ(NextDump(&made), "kx006.txt");
    ResetDumpFolder();
    Touch("kx999.txt");
    Touch("kx001.txt");
    EXPECT_EQ(NextDump(&made), "kx002.txt");
    // Every number taken: no path, text 37651 with the folder, nothing written.
    for (u32 n = 1; n < 1000; ++n) {
        char name[16];
        snprintf(name, sizeof(name), "kx%03u.txt", n);
        Touch(name);
    }
    NextDump(&made);
    EXPECT_EQ(made, 2u);
    s_lines.clear();
    ChatDumpWrite(nullptr, u"text");
    ASSERT_EQ(s_lines.size(), 1u);
    EXPECT_EQ(s_lines[0], (Line{10, Coded(37651, ProgramPath(nullptr).c_str())}));
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(DumpFolder()), {}), 999);
    std::filesystem::remove_all(DumpFolder());
}

TEST_F(ChatLogTest, DumpFileIsUtf16WithCrLfAndAFinalZero) {
    ResetDumpFolder();
    Touch("kx004.txt");
    s_lines.clear();
    ChatDumpWrite(nullptr, u"Ann: hi\nBo: h\u00e9\n");
    const std::string path = DumpFolder() + "/kx005.txt";
    const std::string expected("A\0n\0n\0:\0 \0h\0i\0\r\0\n\0B\0o\0:\0 \0h\0\xe9\0\r\0\n\0\0\0", 36);
    EXPECT_EQ(TestSupport::ReadFile(path), expected);
    ASSERT_EQ(s_lines.size(), 1u);
    EXPECT_EQ(s_lines[0], (Line{10, Coded(37650, ProgramPath(u"kx005.txt").c_str())}));
    std::filesystem::remove_all(DumpFolder());
}

// A first dump where the user data folder does not exist yet: the folders are made and the
// dump written (it was lost without a word).
TEST_F(ChatLogTest, AFirstDumpMakesTheUserDataFolder) {
    std::filesystem::remove_all(UserDataFolder());
    s_lines.clear();
    ChatDumpWrite(nullptr, u"hi");
    EXPECT_EQ(TestSupport::ReadFile(DumpFolder() + "/kx001.txt"), std::string("h\0i\0\0\0", 6));
    ASSERT_EQ(s_lines.size(), 1u);
    EXPECT_EQ(s_lines[0], (Line{10, Coded(37650, ProgramPath(u"kx001.txt").c_str())}));
    std::filesystem::remove_all(DumpFolder());
}

TEST(ChatCopyName, StopsBeforeANoteAndAtTheCapacity) {
    struct Row {
        std::u16string source;
        u32 capacity;
        std::u16string expected;
    };
    const Row rows[] = {
        {u"Ann Smith", 20, u"Ann Smith"},
        {u"Ann Smith (Leader)", 20, u"Ann Smith"},
        {u"Ann [away]", 20, u"Ann"},
        {u"  Ann\t Bo [x] Cy", 20, u"  Ann\t Bo"},
        {u"Ann(x) Bo", 20, u"Ann(x) Bo"},
        {u"(note)", 20, u""},
        {u"Abcdefgh", 5, u"Abcd"},
        {u"", 5, u""},
    };
    for (const Row& r : rows) {
        char16_t out[32];
        ChatCopyName(out, r.source.c_str(), r.capacity);
        EXPECT_EQ(Utf8(out), Utf8(r.expected)) << Utf8(r.source);
    }
    EXPECT_FALSE(ChatLanguageIsValid(7));
    EXPECT_TRUE(ChatLanguageIsValid(0));
    EXPECT_TRUE(ChatLanguageIsValid(17));
}
