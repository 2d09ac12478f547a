/*
 * Checks that joining, splitting and changing extensions of UTF-16 paths give the expected text,
 * with backslashes in the result even where the input had slashes, and that output stops at the
 * given capacity. The tests of path text write into 260-unit buffers and compare the result as a
 * string, while the folding test compares pairs of paths directly.
 */
#include <gtest/gtest.h>

#include <string>

#include "Base/Rtl/Path.h"

namespace {

// Runs one of the functions that share the (out, path, chars) signature and returns its text. The
// buffer stays at 260 units, so chars may be smaller to force truncation but must not exceed 260.
std::u16string Call(void (*fn)(char16_t*, const char16_t*, u32), const char16_t* path, u32 chars = 260) {
    char16_t out[260];
    fn(out, path, chars);
    return out;
}

}  // namespace

TEST(Path, Combine) {
    char16_t out[260];
    PathCombine(out, u"a/b", u"c.txt", 260);
    EXPECT_EQ(std::u16string(out), u"a\\b\\c.txt");
    // Separators on both sides of the joint give a single one in the result.
    PathCombine(out, u"a\\", u"\\c", 260);
    EXPECT_EQ(std::u16string(out), u"a\\c");
    PathCombine(out, u"", u"c", 260);
    EXPECT_EQ(std::u16string(out), u"c");
    // The destination may be an input.
    char16_t same[260] = u"dir";
    PathCombine(same, same, u"name", 260);
    EXPECT_EQ(std::u16string(same), u"dir\\name");
    // Truncated at the capacity, terminated.
    PathCombine(out, u"abc", u"def", 6);
    EXPECT_EQ(std::u16string(out), u"abc\\d");
}

TEST(Path, PartsOfAPath) {
    EXPECT_EQ(Call(PathGetDirectory, u"C:\\x.y\\z"), u"C:\\x.y\\");
    EXPECT_EQ(Call(PathGetDirectory, u"name.txt"), u"");
    EXPECT_EQ(Call(PathGetDirectory, u"\\\\srv\\share\\dir\\a.b.c"), u"\\\\srv\\share\\dir\\");
    EXPECT_EQ(Call(PathGetDirectory, u"/home/u/a.txt"), u"\\home\\u\\");
    EXPECT_EQ(Call(PathRemoveExtension, u"d/a.b.c"), u"d\\a.b");
    // The only dot lies in a directory name, so there is no extension to remove.
    EXPECT_EQ(Call(PathRemoveExtension, u"C:\\x.y\\z"), u"C:\\x.y\\z");
    EXPECT_EQ(Call(PathGetFileName, u"\\\\srv\\share\\dir\\a.b.c"), u"a.b.c");
    EXPECT_EQ(Call(PathGetFileName, u"C:name"), u"name");
    // Four units hold three characters and the terminator.
    EXPECT_EQ(Call(PathGetFileName, u"abcdef", 4), u"abc");
}

TEST(Path, Extensions) {
    char16_t a[260], b[260];
    PathSetExtension(a, u"dir/file.txt", u"dat", 260);
    PathSetExtension(b, u"dir/file.txt", u".dat", 260);
    EXPECT_EQ(std::u16string(a), u"dir\\file.dat");
    EXPECT_EQ(std::u16string(a), std::u16string(b));
    PathSetDefaultExtension(a, u"file.txt", u"dat", 260);
    EXPECT_EQ(std::u16string(a), u"file.txt");
    PathSetDefaultExtension(a, u"file", u"dat", 260);
    EXPECT_EQ(std::u16string(a), u"file.dat");
}

TEST(Path, ProgramDirEndsInSeparator) {
    char16_t dir[260];
    PathGetProgramDir(dir, 260);
    std::u16string s = dir;
    ASSERT_FALSE(s.empty());
    EXPECT_EQ(s.front(), u'\\');
    EXPECT_EQ(s.back(), u'\\');
    EXPECT_NE(s.find(u"Tests\\"), std::u16string::npos);
}

TEST(Path, FoldingIgnoresAsciiCaseAndSeparatorKind) {
    struct Case {
        const char16_t* a;
        const char16_t* b;
        bool same;
    } cases[] = {
        {u"Data\\Art.DAT", u"data/art.dat", true},
        {u"", u"", true},
        {u"a\\", u"A/", true},
        {u"a", u"a/", false},
        {u"\u00C9", u"\u00E9", false},  // only ASCII letters fold
        {u"[", u"{", false},             // nor the characters beside them
        {u"@", u"`", false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(PathEqualFolded(c.a, c.b), c.same);
        // The swapped call checks that the order of the arguments does not matter.
        EXPECT_EQ(PathEqualFolded(c.b, c.a), c.same);
    }
    EXPECT_EQ(PathFoldChar(u'Z'), u'z');
    // Folding goes to the slash, while the path functions above write backslashes.
    EXPECT_EQ(PathFoldChar(u'\\'), u'/');
}
