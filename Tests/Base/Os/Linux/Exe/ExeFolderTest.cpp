/*
 * Checks which log folder the environment or an explicit setter yields, and that the folder is
 * really created. Each case passes a setup lambda to FolderInChild, which runs it in a child
 * process, prints the resulting path there and cuts it out of the captured output. The parent then
 * checks the disk, because folders made by the child outlive it while its environment changes do
 * not.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>

#include "Base/Os/Linux/Exe/ExeFolder.h"
#include "Base/Os/Linux/OsStr.h"
#include "Tests/Support/TestSupport.h"

namespace {

// The folder is chosen once per process: each case runs in its own child.
std::string FolderInChild(const std::function<void()>& setup) {
    auto r = TestSupport::RunChild([&] {
        setup();
        char16_t wide[EXE_MAX_PATH];
        ExeGetLogFolder(EXE_MAX_PATH, wide);
        // A UTF-16 unit takes at most three bytes in UTF-8.
        char narrow[EXE_MAX_PATH * 3];
        OsStrToNarrow(narrow, wide, sizeof(narrow));
        std::printf("FOLDER=[%s]\n", narrow);
    });
    const size_t at = r.output.find("FOLDER=[");
    if (at == std::string::npos)
        return "?";
    // The 8 is the length of the marker: in "FOLDER=[/tmp/x/]" the bracket is at 15, so 15 - 0 - 8
    // = 7 characters are kept.
    return r.output.substr(at + 8, r.output.find(']', at) - at - 8);
}

bool IsDir(const std::string& path) {
    struct stat st;
    return stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

}  // namespace

TEST(ExeFolder, StateFolderIsChosenAndCreated) {
    TestSupport::TempDir dir;
    EXPECT_EQ(FolderInChild([&] { setenv("XDG_STATE_HOME", (dir.Path() + "/state").c_str(), 1); }),
              dir.Path() + "/state/Thornvale/");
    EXPECT_TRUE(IsDir(dir.Path() + "/state/Thornvale"));
    // Without XDG_STATE_HOME (or with a relative one) the folder is under HOME.
    EXPECT_EQ(FolderInChild([&] {
                  setenv("XDG_STATE_HOME", "relative", 1);
                  setenv("HOME", dir.Path().c_str(), 1);
              }),
              dir.Path() + "/.local/state/Thornvale/");
    EXPECT_TRUE(IsDir(dir.Path() + "/.local/state/Thornvale"));
}

TEST(ExeFolder, FirstSetterWins) {
    TestSupport::TempDir dir;
    const std::string first = dir.Path() + "/first";
    EXPECT_EQ(FolderInChild([&] {
                  char16_t wide[EXE_MAX_PATH];
                  // The backslash must come back as a forward slash, with a closing slash added.
                  OsStrToWide(wide, (dir.Path() + "\\first").c_str(), EXE_MAX_PATH);
                  ExeSetLogFolder(wide);
                  OsStrToWide(wide, (dir.Path() + "/second").c_str(), EXE_MAX_PATH);
                  ExeSetLogFolder(wide);
              }),
              first + "/");
    EXPECT_TRUE(IsDir(first));
    EXPECT_FALSE(IsDir(dir.Path() + "/second"));
}
