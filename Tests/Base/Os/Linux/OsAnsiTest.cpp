/*
 * Exercises the Windows-style file calls on a real Linux file system, taking UTF-16 paths and
 * checking the outcome through plain POSIX calls or narrow text. Wide and Narrow carry strings
 * between the two encodings, so a temporary folder's UTF-8 path can go into a call and its answer
 * can be compared. The file test is one long sequence on a single folder: later steps depend on
 * the files and names left by earlier ones. Queries are compared with what the process itself
 * sees, and the documents folder is checked in a child with its own environment.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <set>
#include <string>

#include "Base/Os/Linux/OsAnsi.h"
#include "Base/Os/Linux/OsStr.h"
#include "Tests/Support/TestSupport.h"

namespace OsAnsiTests {

namespace {

// The capacity is counted in UTF-16 units, so it matches the array length and not its size in
// bytes.
std::u16string Wide(const std::string& s) {
    char16_t buf[1024];
    OsStrToWide(buf, s.c_str(), 1024);
    return buf;
}

std::string Narrow(const char16_t* s) {
    char buf[2048];
    OsStrToNarrow(buf, s, sizeof(buf));
    return buf;
}

}  // namespace

TEST(OsAnsi, PathsUseEitherSeparator) {
    EXPECT_FALSE(OsIs9xFamily());
    char out[OS_ANSI_PATH_BYTES];
    // Both separators come out as '/', and the one unit U+00E9 becomes the two UTF-8 bytes C3 A9.
    ASSERT_TRUE(OsPathToNarrow(out, sizeof(out), u"a\\b/c\u00E9"));
    EXPECT_STREQ(out, "a/b/c\xC3\xA9");
    // A path that does not fit is refused, not cut.
    EXPECT_FALSE(OsPathToNarrow(out, 4, u"abcd"));
    // Four characters need five bytes with the terminator. The refused call also clears the
    // buffer, so the earlier result cannot be mistaken for a new one.
    EXPECT_STREQ(out, "");
}

TEST(OsAnsi, FilesAndFolders) {
    TestSupport::TempDir dir;
    const std::u16string base = Wide(dir.Path());
    const std::u16string sub = base + u"\\sub";
    ASSERT_TRUE(OsCreateDirectory(sub.c_str()));
    // An existing folder is a failure here, not a silent success.
    EXPECT_FALSE(OsCreateDirectory(sub.c_str()));
    EXPECT_EQ(OsGetFileAttributes(sub.c_str()), (u32)OS_FILE_ATTRIBUTE_DIRECTORY);

    const std::u16string file = sub + u"\\f\u00E9.txt";
    int fd = OsCreateFile(file.c_str(), OS_ACCESS_WRITE, OS_CREATE_NEW);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(write(fd, "hello", 5), 5);
    close(fd);
    // OS_CREATE_NEW refuses a name that exists, so the five bytes just written survive for the
    // read below.
    EXPECT_LT(OsCreateFile(file.c_str(), OS_ACCESS_WRITE, OS_CREATE_NEW), 0);
    EXPECT_EQ(TestSupport::ReadFile(dir.Path() + "/sub/f\xC3\xA9.txt"), "hello");
    EXPECT_EQ(OsGetFileAttributes(file.c_str()), (u32)OS_FILE_ATTRIBUTE_NORMAL);
    EXPECT_TRUE(OsSetFileAttributes(file.c_str(), OS_FILE_ATTRIBUTE_READONLY));
    EXPECT_EQ(OsGetFileAttributes(file.c_str()), (u32)OS_FILE_ATTRIBUTE_READONLY);
    // Zero clears the read-only state again.
    EXPECT_TRUE(OsSetFileAttributes(file.c_str(), 0));
    EXPECT_EQ(OsGetFileAttributes((base + u"/missing").c_str()), (u32)OS_INVALID_FILE_ATTRIBUTES);

    // Listing with a pattern.
    TestSupport::WriteFile(dir.Path() + "/sub/.hidden", "");
    TestSupport::WriteFile(dir.Path() + "/sub/other.dat", "1234");
    OsFindData data;
    std::set<std::string> names;
    // The first match is already in data when the handle comes back, hence the do/while loops: a
    // plain while on OsFindNextFile would skip it.
    OsFind* find = OsFindFirstFile((sub + u"/*.txt").c_str(), &data);
    ASSERT_NE(find, nullptr);
    do {
        names.insert(Narrow(data.fileName));
        EXPECT_EQ(data.size, 5u);
        EXPECT_GT(data.lastWriteTime, 0u);
    } while (OsFindNextFile(find, &data));
    OsFindClose(find);
    EXPECT_EQ(names, (std::set<std::string>{"f\xC3\xA9.txt"}));
    names.clear();
    find = OsFindFirstFile((sub + u"\\*.*").c_str(), &data);
    ASSERT_NE(find, nullptr);
    do {
        names.insert(Narrow(data.fileName));
        // The file was written like the others, so the hidden attribute can only come from the
        // leading dot in its name.
        if (Narrow(data.fileName) == ".hidden") {
            EXPECT_TRUE(data.attributes & OS_FILE_ATTRIBUTE_HIDDEN);
        }
    } while (OsFindNextFile(find, &data));
    OsFindClose(find);
    EXPECT_TRUE(names.count(".hidden") && names.count("other.dat") && names.count("."));
    EXPECT_EQ(OsFindFirstFile((base + u"/nowhere/*").c_str(), &data), nullptr);
    // Only '*' and '?' are wildcards: brackets in a name stand for themselves.
    TestSupport::WriteFile(dir.Path() + "/sub/a[1].b", "");
    // Read as a character set, "a[1].?" would look for "a1.b" and miss this file.
    find = OsFindFirstFile((sub + u"/a[1].?").c_str(), &data);
    ASSERT_NE(find, nullptr);
    EXPECT_EQ(Narrow(data.fileName), "a[1].b");
    EXPECT_FALSE(OsFindNextFile(find, &data));
    OsFindClose(find);
    EXPECT_EQ(OsFindFirstFile((sub + u"/a1.*").c_str(), &data), nullptr);
    // Must go before the end of the test, since a file left in the folder would make the last
    // OsRemoveDirectory fail.
    EXPECT_TRUE(OsDeleteFile((sub + u"/a[1].b").c_str()));

    // Moving never replaces; deleting and removing.
    const std::u16string moved = sub + u"/moved.txt";
    EXPECT_TRUE(OsMoveFile(file.c_str(), moved.c_str()));
    EXPECT_FALSE(OsMoveFile((sub + u"/other.dat").c_str(), moved.c_str()));
    // Refused while moved.txt, other.dat and .hidden are still inside; the same call succeeds once
    // they are deleted.
    EXPECT_FALSE(OsRemoveDirectory(sub.c_str()));
    EXPECT_TRUE(OsDeleteFile(moved.c_str()));
    EXPECT_TRUE(OsDeleteFile((sub + u"/other.dat").c_str()));
    EXPECT_TRUE(OsDeleteFile((sub + u"/.hidden").c_str()));
    EXPECT_TRUE(OsRemoveDirectory(sub.c_str()));
}

TEST(OsAnsi, QueriesAndCapacities) {
    char16_t out[OS_ANSI_PATH_CHARS];
    // On success the result leaves out the terminator, which is why the call with too little room
    // answers len + 1.
    const u32 len = OsGetCurrentDirectory(OS_ANSI_PATH_CHARS, out);
    ASSERT_GT(len, 0u);
    char cwd[4096];
    ASSERT_NE(getcwd(cwd, sizeof(cwd)), nullptr);
    EXPECT_EQ(Narrow(out), cwd);
    // Too small: the units needed with the terminator.
    EXPECT_EQ(OsGetCurrentDirectory(2, out), len + 1);

    char16_t* part = nullptr;
    // The ".." removes "b" and the "." vanishes. The last argument receives a pointer to the final
    // name, "d.txt".
    OsGetFullPathName(u"/a/b/../c/./d.txt", OS_ANSI_PATH_CHARS, out, &part);
    EXPECT_EQ(std::u16string(out), u"/a/c/d.txt");
    ASSERT_NE(part, nullptr);
    EXPECT_EQ(std::u16string(part), u"d.txt");
    // The first ".." cancels "x", the second has nothing left to climb and stays at the root, and
    // the trailing separator is kept: "/y/".
    OsGetFullPathName(u"\\x\\..\\..\\y\\", OS_ANSI_PATH_CHARS, out, nullptr);
    EXPECT_EQ(std::u16string(out), u"/y/");
    OsGetFullPathName(u"rel", OS_ANSI_PATH_CHARS, out, nullptr);
    EXPECT_EQ(Narrow(out), std::string(cwd) + "/rel");

    EXPECT_GT(OsGetModuleFileName(out, OS_ANSI_PATH_CHARS), 0u);
    EXPECT_NE(Narrow(out).find("Tests_Base_Os_Linux"), std::string::npos);
    ASSERT_GT(OsGetTempPath(OS_ANSI_PATH_CHARS, out), 0u);
    EXPECT_EQ(std::u16string(out).back(), u'/');

    TestSupport::TempDir dir;
    EXPECT_GT(OsGetDiskFreeSpace(Wide(dir.Path()).c_str()), 0u);
    // With or without the trailing separator: the same file system (other tests write to it
    // meanwhile, so the two answers may differ a little).
    const u64 without = OsGetDiskFreeSpace(Wide(dir.Path()).c_str());
    const u64 with = OsGetDiskFreeSpace(Wide(dir.Path() + "/").c_str());
    // The values are unsigned, so the smaller is taken from the larger; the wrong order would wrap
    // round to a huge number.
    EXPECT_LT(without > with ? without - with : with - without, 256ull << 20);
    EXPECT_EQ(OsGetDiskFreeSpace(u"/no/such/place"), 0u);

    OsGetSystemErrorText(2, out, OS_ANSI_PATH_CHARS);
    EXPECT_EQ(Narrow(out), "No such file or directory");
}

TEST(OsAnsi, DocumentsFolderIsCreated) {
    TestSupport::TempDir dir;
    // The environment is changed in the child only, and the answer comes back as printed text
    // because the child's variables are out of reach here.
    auto r = TestSupport::RunChild([&] {
        unsetenv("XDG_DOCUMENTS_DIR");
        setenv("HOME", dir.Path().c_str(), 1);
        char16_t out[OS_ANSI_PATH_CHARS];
        const u32 len = OsGetDocumentsFolder(out, OS_ANSI_PATH_CHARS);
        std::printf("DOCS=%u %s\n", len, Narrow(out).c_str());
    });
    // The 10 is the length of "/Documents", so the returned length excludes the terminator.
    EXPECT_NE(
        r.output.find("DOCS=" + std::to_string(dir.Path().size() + 10) + " " + dir.Path() + "/Documents"),
        std::string::npos)
        << r.output;
    struct stat st;
    EXPECT_EQ(stat((dir.Path() + "/Documents").c_str(), &st), 0);
}

}  // namespace OsAnsiTests
