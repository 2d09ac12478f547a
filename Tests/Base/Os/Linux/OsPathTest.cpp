/*
 * Checks the path helpers in two groups: those that work on the text alone, such as splitting,
 * joining and normalising, and those that touch the disk or the environment. Results use '/' even
 * where the input had '\\', except for PathSplit, which hands back the pieces as written. The disk
 * test builds one small tree and uses it step by step, so its order matters. The folder test
 * changes environment variables of the test process itself and has to undo that.
 */
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <string>

#include "Base/Os/Linux/OsPath.h"
#include "Tests/Base/Os/Linux/OsTestLog.h"
#include "Tests/Support/TestSupport.h"
#include "Tests/Support/WideText.h"

using TestSupport::Wide;

namespace {

// Turns a buffer into a string so that EXPECT_EQ compares the text and not two addresses.
std::u16string Str(const char16_t* s) {
    return std::u16string(s);
}

}  // namespace

TEST(OsPath, SplitAndMake) {
    // The four expected pieces, put together in order, give the path again. A share such as
    // \\srv\share counts as the drive, and the extension starts at the last dot of the last part,
    // so "a.b.c" has ".c" and ".hidden" is all extension with an empty name.
    struct Case {
        const char16_t* path;
        const char16_t* drive;
        const char16_t* dir;
        const char16_t* name;
        const char16_t* ext;
    };
    const Case cases[] = {
        {u"\\\\srv\\share\\dir\\a.b.c", u"\\\\srv\\share", u"\\dir\\", u"a.b", u".c"},
        {u"C:name", u"C:", u"", u"name", u""},
        {u"C:\\x.y\\z", u"C:", u"\\x.y\\", u"z", u""},
        {u"/usr/lib/file.so", u"", u"/usr/lib/", u"file", u".so"},
        {u"plain", u"", u"", u"plain", u""},
        {u"dir/.hidden", u"", u"dir/", u"", u".hidden"},
    };
    for (const Case& c : cases) {
        char16_t drive[OS_MAX_PATH], dir[OS_MAX_PATH], name[OS_MAX_PATH], ext[OS_MAX_PATH];
        PathSplit(c.path, drive, dir, name, ext);
        EXPECT_EQ(Str(drive), Str(c.drive));
        EXPECT_EQ(Str(dir), Str(c.dir));
        EXPECT_EQ(Str(name), Str(c.name));
        EXPECT_EQ(Str(ext), Str(c.ext));
    }
    char16_t out[OS_MAX_PATH];
    // A name that brings its own separator does not get a second one.
    PathMake(out, OS_MAX_PATH, nullptr, u"a", u"\\b", nullptr);
    EXPECT_EQ(Str(out), u"a/b");
    // The dot missing from "txt" is added.
    PathMake(out, OS_MAX_PATH, nullptr, u"/base\\dir/", u"file", u"txt");
    EXPECT_EQ(Str(out), u"/base/dir/file.txt");
    // Six units hold "/base" and the terminator. Unlike PathFromString, which refuses a result
    // that is too long, PathMake cuts it.
    PathMake(out, 6, nullptr, u"/base", u"file", u".txt");
    EXPECT_EQ(Str(out), u"/base");  // cut to the buffer, terminated

    EXPECT_EQ(Str(PathFindName(u"/a/b\\c.txt")), u"c.txt");
    // The dot belongs to a folder name, so there is no extension.
    EXPECT_EQ(Str(PathFindExtension(u"/a.d/b")), u"");
    EXPECT_EQ(Str(PathFindExtension(u"/a/b.tar.gz")), u".gz");
    EXPECT_TRUE(PathIsRelative(u""));
    EXPECT_TRUE(PathIsRelative(u"a/b"));
    EXPECT_FALSE(PathIsRelative(u"/a"));
    EXPECT_FALSE(PathIsRelative(u"\\a"));
}

TEST(OsPath, FullPathAndRelative) {
    char16_t out[OS_MAX_PATH];
    // The doubled separator and "." disappear and ".." removes "c", leaving a, b, d and e.
    ASSERT_TRUE(PathFromString(out, u"/a/./b//c/../d\\e", OS_MAX_PATH));
    EXPECT_EQ(Str(out), u"/a/b/d/e");
    ASSERT_TRUE(PathFromString(out, u"/a/b/", OS_MAX_PATH));
    EXPECT_EQ(Str(out), u"/a/b/");
    // There is nothing above the root, so extra ".." parts are dropped.
    ASSERT_TRUE(PathFromString(out, u"/../..", OS_MAX_PATH));
    EXPECT_EQ(Str(out), u"/");
    EXPECT_FALSE(PathFromString(out, u"/abcdefgh", 5));
    // After a failure the output is empty, not a partial path.
    EXPECT_EQ(Str(out), u"");
    ASSERT_TRUE(PathFromString(out, u"rel", OS_MAX_PATH));
    char cwd[1024];
    ASSERT_TRUE(getcwd(cwd, sizeof(cwd)));
    EXPECT_EQ(Str(out), Wide(std::string(cwd) + "/rel"));
    // The input may be the output.
    ASSERT_TRUE(PathFromString(out, out, OS_MAX_PATH));
    EXPECT_EQ(Str(out), Wide(std::string(cwd) + "/rel"));

    // With PATH_REL_DIR the starting path is a folder, so the way leads up from "b" once. Without
    // the flag, as in the next call, its last part is taken as a file and dropped first, which
    // gives the same answer from "/a/b/file".
    ASSERT_TRUE(PathMakeRelative(out, u"/a/b", u"/a/c/d.txt", OS_MAX_PATH, PATH_REL_DIR, 0));
    EXPECT_EQ(Str(out), u"../c/d.txt");
    ASSERT_TRUE(PathMakeRelative(out, u"/a/b/file", u"/a/c/d.txt", OS_MAX_PATH, 0, 0));
    EXPECT_EQ(Str(out), u"../c/d.txt");
    // Parts are compared without regard to case, so "/a/B" and "/A/b" count as the same folder.
    ASSERT_TRUE(PathMakeRelative(out, u"/a/B/", u"/A/b/x", OS_MAX_PATH, PATH_REL_DIR, 0));
    EXPECT_EQ(Str(out), u"./x");
    // Two paths with no common start have no relative form.
    EXPECT_FALSE(PathMakeRelative(out, u"x/b", u"y/c", OS_MAX_PATH, PATH_REL_DIR, 0));

    TestSupport::TempDir dir;
    std::u16string base = Wide(dir.Path());
    // "sub" does not exist: ".." is resolved in the text. The base folder, however, must exist, or
    // the call fails and empties the output.
    ASSERT_TRUE(GetDir(out, base.c_str(), u"sub/../f", OS_MAX_PATH));
    EXPECT_EQ(Str(out), base + u"/f");
    EXPECT_FALSE(GetDir(out, (base + u"/missing").c_str(), u"f", OS_MAX_PATH));
    EXPECT_EQ(Str(out), u"");
}

TEST(OsPath, DirectoriesAndListing) {
    TestSupport::TempDir dir;
    std::u16string base = Wide(dir.Path());
    std::u16string chain = base + u"/x/y/z";
    // The result is a code, with 0 for success: 1 means missing parents, 3 a file in the way, and
    // 4 an existing folder when PATH_CREATE_EXIST_ERROR asks for that to count as an error.
    // Without that flag an existing folder is a success.
    EXPECT_EQ(PathCreateDirectory(chain.c_str(), 0), 1u);  // parents missing
    EXPECT_EQ(PathCreateDirectory(chain.c_str(), PATH_CREATE_CHAIN), 0u);
    EXPECT_EQ(PathCreateDirectory(chain.c_str(), PATH_CREATE_CHAIN), 0u);
    EXPECT_EQ(PathCreateDirectory(chain.c_str(), PATH_CREATE_CHAIN | PATH_CREATE_EXIST_ERROR), 4u);
    // PATH_IS_FILE says the last part names a file, so only the folders before it are ensured.
    // Nothing called file.txt is made, or the removal of "z" further down would fail.
    EXPECT_EQ(PathCreateDirectory((base + u"/x/y/z/file.txt").c_str(), PATH_IS_FILE), 0u);
    struct stat st;
    ASSERT_EQ(stat((dir.Path() + "/x/y/z").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0022, 0u);  // never writable by others
    TestSupport::WriteFile(dir.Path() + "/x/file.dat", "12345");
    TestSupport::WriteFile(dir.Path() + "/x/y/deep.dat", "1");
    TestSupport::WriteFile(dir.Path() + "/x/.hidden.dat", "1");
    EXPECT_EQ(PathCreateDirectory((base + u"/x/file.dat").c_str(), 0), 3u);
    EXPECT_TRUE(PathIsFile((base + u"/x/file.dat").c_str()));
    EXPECT_FALSE(PathIsFile((base + u"/x").c_str()));

    std::vector<PathFoundFile> found;
    // One '*' stays in the folder and hidden files need their own flag, so deep.dat and
    // .hidden.dat are left out.
    PathFindFiles(&found, (base + u"/x/*.dat").c_str(), PATH_FOUND_FILE);
    ASSERT_EQ(found.size(), 1u);
    EXPECT_EQ(Str(found[0].path), base + u"/x/file.dat");
    EXPECT_EQ(found[0].size, 5u);
    EXPECT_EQ(found[0].kind, (u32)PATH_FOUND_FILE);
    EXPECT_GT(found[0].lastWriteTime, 116444736000000000ull);
    found.clear();
    // "**" also looks into subfolders; with the hidden flag all three .dat files are found.
    PathFindFiles(&found, (base + u"/x/**.dat").c_str(), PATH_FOUND_FILE | PATH_FOUND_HIDDEN);
    EXPECT_EQ(found.size(), 3u);
    found.clear();
    PathFindFiles(&found, (base + u"/x/*").c_str(), PATH_FOUND_DIR);
    // Only "y" is listed: neither "." and ".." nor the deeper "z" appear.
    ASSERT_EQ(found.size(), 1u);
    EXPECT_EQ(Str(found[0].path), base + u"/x/y");
    // Listing a missing folder is an ordinary empty result and must not write to the log.
    CLogCapture log;
    found.clear();
    PathFindFiles(&found, (base + u"/nowhere/*").c_str(), PATH_FOUND_FILE);
    EXPECT_TRUE(found.empty());
    EXPECT_TRUE(log.Take().empty());

    // This also empties "y" apart from "z", which the removal of the chain below relies on.
    EXPECT_TRUE(PathDeleteFile((base + u"/x/y/deep.dat").c_str()));
    EXPECT_FALSE(PathDeleteFile((base + u"/x/y/deep.dat").c_str()));
    // Removes "z", then "y", and stops at "x", which still holds two files.
    PathRemoveDirectory(chain.c_str(), PATH_REMOVE_PARENTS);
    EXPECT_NE(stat((dir.Path() + "/x/y").c_str(), &st), 0);
    EXPECT_EQ(stat((dir.Path() + "/x").c_str(), &st), 0);  // not empty: kept
}

TEST(OsPath, Folders) {
    char16_t out[OS_MAX_PATH];
    OsGetProgramPath(out, OS_MAX_PATH);
    EXPECT_NE(Str(out).find(u"Tests_Base_Os_Linux"), std::u16string::npos);

    TestSupport::TempDir temp;
    setenv("TMPDIR", temp.Path().c_str(), 1);
    PathGetTempDir(out, OS_MAX_PATH);
    // The separator is added although TMPDIR was set without one.
    EXPECT_EQ(Str(out), Wide(temp.Path() + "/"));
    unsetenv("TMPDIR");
    PathGetTempDir(out, OS_MAX_PATH);
    EXPECT_EQ(Str(out), u"/tmp/");

    setenv("XDG_DOCUMENTS_DIR", (temp.Path() + "/Docs").c_str(), 1);
    GetPersonalDir(out, OS_MAX_PATH);
    EXPECT_EQ(Str(out), Wide(temp.Path() + "/Docs"));
    // Nothing made "Docs" beforehand, so the query itself creates the folder.
    EXPECT_TRUE(PathIsDirectory(out));
    unsetenv("XDG_DOCUMENTS_DIR");

    // Kept to be put back at the end, because later tests run in this same process and would
    // otherwise see a temporary folder as HOME.
    std::string oldHome = getenv("HOME") ? getenv("HOME") : "";
    setenv("HOME", temp.Path().c_str(), 1);
    unsetenv("XDG_CONFIG_HOME");
    OsGetUserConfigDir(out, OS_MAX_PATH);
    EXPECT_EQ(Str(out), Wide(temp.Path() + "/.config"));
    setenv("HOME", oldHome.c_str(), 1);
}
