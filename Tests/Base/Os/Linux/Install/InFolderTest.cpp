// The install-folder choice: default folders, the creation test and the free-space check.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <string>
#include <vector>

#include "Base/Os/Linux/Install/InFolder.h"
#include "Base/Os/Linux/Install/InStr.h"
#include "Base/Os/Linux/OsMessageBox.h"
#include "Base/Os/Linux/OsPath.h"
#include "Base/Os/Linux/OsStr.h"
#include "Tests/Base/Os/Linux/Install/InTestTexts.h"
#include "Tests/Support/MessageBoxCapture.h"
#include "Tests/Support/TestSupport.h"

namespace {

// Checks which folder an installer would propose and whether it accepts one, against real folders
// in a temporary directory. The fixture loads the installer's texts before each test and records
// message boxes, so a refusal is judged by its return value and by the box it raised. The folder
// checks create and remove real folders, so the tests also look at what is left on disk
// afterwards. Initialization and the free-space source outlive a single test, which is why both
// are reset between tests.
const char* const* const s_texts = IN_TEST_TEXTS;

class InFolderFixture : public ::testing::Test {
protected:
    void SetUp() override {
        // The reset has to come first, because InInitialize on an already initialized installer
        // ends the process, as the last line of the Texts test shows.
        InResetForTest();
        InInitialize(s_texts, nullptr);
    }
    void TearDown() override {
        InSetFreeSpaceProc(nullptr);
        InResetForTest();
    }
    static std::u16string W(const std::string& s) {
        char16_t out[OS_MAX_PATH];
        OsStrToWide(out, s.c_str(), OS_MAX_PATH);
        return out;
    }
    static std::string N(const char16_t* s) {
        // UTF-8 needs at most three bytes per UTF-16 unit; a surrogate pair takes four bytes for
        // two units.
        char out[OS_MAX_PATH * 3];
        OsStrToNarrow(out, s, sizeof(out));
        return out;
    }
    CMessageBoxCapture capture;
    // This refers to the capture's own list, so boxes.clear() empties the capture itself.
    std::vector<CMessageBoxCapture::Box>& boxes = capture.boxes;
    TestSupport::TempDir dir;
};

TEST_F(InFolderFixture, DefaultFolderTable) {
    const std::u16string root = W(dir.Path());
    const std::u16string programs = root + u"/programs", documents = root + u"/docs", home = root + u"/home";
    const std::u16string blocked = root + u"/blocked";  // a file: nothing can be created below it
    TestSupport::WriteFile(dir.File("blocked"), "x");
    struct Case {
        const char* name;
        // The rows walk down the order of choice: the stored path's folder, the running program's
        // folder, and for a setup program the programs folder, then documents, then home. A stored
        // "/games/tv/Thornvale" loses its last part and gives "/games/tv", whatever the other
        // fields hold.
        std::u16string stored, program, programsFolder, documentsFolder;
        std::u16string want;
    } cases[] = {
        {"stored installation", u"/games/tv/Thornvale", u"/opt/x/KxSetup", programs, documents, u"/games/tv"},
        {"running program", u"", u"/opt/tv/Thornvale", programs, documents, u"/opt/tv"},
        {"setup program", u"", u"/tmp/KxSetup", programs, documents, programs + u"/Thornvale"},
        {"full setup, programs blocked", u"", u"/tmp/KxSetupFull", blocked, documents, documents + u"/Thornvale"},
        {"everything blocked", u"", u"/tmp/KxSetup", blocked, blocked, home + u"/Thornvale"},
        {"case differs: not the setup", u"", u"/tmp/kxsetup", programs, documents, u"/tmp"},
        {"an extension: not the setup", u"", u"/tmp/KxSetup.exe", programs, documents, u"/tmp"},
    };
    for (const Case& k : cases) {
        char16_t out[OS_MAX_PATH];
        InGetDefaultInstallDirFrom({k.stored.c_str(), k.program.c_str(), k.programsFolder.c_str(),
                                    k.documentsFolder.c_str(), home.c_str()},
                                   OS_MAX_PATH, out);
        EXPECT_EQ(std::u16string(out), k.want) << k.name;
    }
    // The creation tests left nothing behind.
    struct stat st;
    // The third row chose a folder below "programs", yet "programs" itself must not exist now.
    EXPECT_NE(stat((dir.Path() + "/programs").c_str(), &st), 0);
}

TEST_F(InFolderFixture, EmptyNameIsInvalid) {
    char16_t folder[OS_MAX_PATH] = {};
    EXPECT_FALSE(InCheckInstallDir(nullptr, OS_MAX_PATH, folder));
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].caption, "Invalid folder name");
    EXPECT_EQ(boxes[0].text.rfind("Invalid folder name ", 0), 0u) << boxes[0].text;
    EXPECT_NE(boxes[0].text.find("(3)"), std::string::npos) << boxes[0].text;
}

TEST_F(InFolderFixture, FreeSpaceInWholeMegabytes) {
    struct Case {
        u64 bytes;
        bool accepted;
        const char* available;
    } cases[] = {{3'599'999'999ull, false, "Available: 3599 MB"}, {3'600'000'000ull, true, nullptr}, {0, false, "Available: 0 MB"}};
    for (const Case& k : cases) {
        // Static storage lets the lambda read the value without capturing it, so it can still
        // convert to a plain function pointer.
        static u64 s_bytes;
        s_bytes = k.bytes;
        InSetFreeSpaceProc([](const char16_t*) { return s_bytes; });
        // Boxes of earlier cases must go, or the count of one below would be wrong.
        boxes.clear();
        std::u16string path = W(dir.Path() + "/a");
        char16_t folder[OS_MAX_PATH];
        // The extra element copies the terminating zero into the otherwise uninitialized buffer.
        std::copy(path.c_str(), path.c_str() + path.size() + 1, folder);
        EXPECT_EQ(InCheckInstallDir(nullptr, OS_MAX_PATH, folder), k.accepted) << k.bytes;
        if (!k.accepted) {
            ASSERT_EQ(boxes.size(), 1u);
            EXPECT_NE(boxes[0].text.find(k.available), std::string::npos) << boxes[0].text;
            EXPECT_NE(boxes[0].text.find("Required:  3600 MB"), std::string::npos) << boxes[0].text;
        }
    }
}

TEST_F(InFolderFixture, NothingLeftAfterThreeCreatedLevels) {
    const std::string deep = dir.Path() + "/one/two/three";
    std::u16string path = W(deep);
    char16_t folder[OS_MAX_PATH];
    std::copy(path.c_str(), path.c_str() + path.size() + 1, folder);
    EXPECT_EQ(::InFolderTest(OS_MAX_PATH, folder), 0u);
    EXPECT_EQ(N(folder), deep);
    struct stat st;
    // If the topmost created level is gone, the two below it are gone as well.
    EXPECT_NE(stat((dir.Path() + "/one").c_str(), &st), 0);
    // An existing empty parent stays.
    mkdir((dir.Path() + "/kept").c_str(), 0755);
    path = W(dir.Path() + "/kept/new");
    std::copy(path.c_str(), path.c_str() + path.size() + 1, folder);
    EXPECT_EQ(::InFolderTest(OS_MAX_PATH, folder), 0u);
    EXPECT_EQ(stat((dir.Path() + "/kept").c_str(), &st), 0);
    EXPECT_NE(stat((dir.Path() + "/kept/new").c_str(), &st), 0);
    // Below a file nothing can be made.
    TestSupport::WriteFile(dir.File("file"), "x");
    path = W(dir.Path() + "/file/sub");
    std::copy(path.c_str(), path.c_str() + path.size() + 1, folder);
    EXPECT_NE(::InFolderTest(OS_MAX_PATH, folder), 0u);
}

TEST_F(InFolderFixture, Texts) {
    EXPECT_STREQ(InStrGet(3), "Select installation folder");
    char16_t wide[32];
    EXPECT_EQ(std::u16string(InStrGetWide(1, 32, wide)), u"&Location");
    EXPECT_EQ(std::u16string(IInStrGetLocalizedGameName()), u"Thornvale");
    EXPECT_STREQ(InGetRegistryFolder(), "Software\\Halverd\\Thornvale");
    // The fifteen texts have the indexes 0 to 14, so 15 is the first one out of range. The death
    // tests run in a child process, so the installer state of this process survives them.
    EXPECT_DEATH(InStrGet(15), "");
    EXPECT_DEATH(InInitialize(s_texts, nullptr), "");
}

}  // namespace
