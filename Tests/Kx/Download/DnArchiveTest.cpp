#include <unistd.h>

#include <cstdio>
#include <map>

#include "Base/Rtl/Exe/FileMgr.h"
#include "Base/Rtl/File.h"
#include "Kx/Const/ConstTxtEmb.h"
#include "Tests/Kx/Download/DnWindowFixture.h"

namespace {

class DnArchiveTest : public DnWindowFixture {
protected:
    static std::string Read(u32 fileId) {
        HFile f = FileOpenArchiveFile(fileId, FILE_OPEN_READ);
        if (!f)
            return "<missing>";
        u32 bytes = 0;
        const void* p = FileLock(f, &bytes);
        std::string s((const char*)p, bytes);
        FileUnlock(f, p);
        HandleClose(f);
        return s;
    }
    void Release() {
        TestSupport::WaitIdle(DnArchiveGetInterface());
        DnArchiveRelease();
    }
};

TEST_F(DnArchiveTest, ReferencesKeepTheArchiveOpenUntilTheLastRelease) {
    ASSERT_TRUE(DnArchiveAcquire(true));
    FileMgrArchive* archive = DnArchiveGetInterface();
    ASSERT_TRUE(archive);
    ASSERT_TRUE(DnArchiveAcquire(true));
    EXPECT_EQ(DnArchiveGetInterface(), archive);
    // The default archive: file numbers name its files.
    HFile f = FileOpenArchiveFile(77, FILE_OPEN_WRITE);
    ASSERT_TRUE(f);
    FileWrite(f, "seventy-seven", 13);
    HandleClose(f);
    DnArchiveRelease();
    EXPECT_EQ(DnArchiveGetInterface(), archive);
    Release();
    EXPECT_EQ(DnArchiveRefCount(), 0u);
    // Closed and flushed: a fresh open finds the file; a reference without opening opens nothing.
    ASSERT_TRUE(DnArchiveAcquire(false));
    EXPECT_FALSE(DnArchiveGetInterface());
    DnArchiveRelease();
    ASSERT_TRUE(DnArchiveAcquire(true));
    EXPECT_EQ(Read(77), "seventy-seven");
    Release();
    EXPECT_TRUE(Logged("Kx.dat\" open"));
}

// An archive that another user of the file holds: ten attempts 500 ms apart, then the error
// window with text 10 naming the path; without administrator rights the first failure ends
// the attempt silently.
TEST_F(DnArchiveTest, ArchiveLockedElsewhereRetriesThenShowsTheError) {
    const std::string path = m_dir.File("Kx.dat");
    HFile holder = FileOpen(TestSupport::Wide(path).c_str(), FILE_OPEN_WRITE);
    ASSERT_TRUE(holder);

    ErrorSeen seen;
    AnswerErrorWindows(&seen);
    const std::vector<std::string>& shown = seen.texts;
    EXPECT_FALSE(DnArchiveAcquire(true));
    DnArchiveRelease();
    EXPECT_EQ(std::vector<u32>(m_sleeps.begin(), m_sleeps.begin() + 9),
              std::vector<u32>(9, DN_ARCHIVE_RETRY_MS));
    u32 opens = 0;
    for (const std::string& line : Log())
        opens += line.find("open attempt") != std::string::npos;
    EXPECT_EQ(opens, DN_ARCHIVE_OPEN_TRIES);
    ASSERT_EQ(shown.size(), 1u);
    char want[600];
    std::snprintf(want, sizeof(want), ConstTxtEmbGet(10), "");
    EXPECT_NE(shown[0].find(path), std::string::npos) << shown[0];
    EXPECT_EQ(shown[0].substr(0, 20), std::string(want).substr(0, 20));
    const std::string errorScreen = "77ffddc86ee7fc3b883da069515941de07433e917ec680e6aa6185019dcaeb52";
    EXPECT_EQ(seen.digest, errorScreen);

    m_sleeps.clear();
    seen.texts.clear();
    DnInstallProcs procs{};
    procs.isAdministrator = [] { return false; };
    DnSetInstallProcs(&procs);
    EXPECT_FALSE(DnArchiveAcquire(true));
    DnArchiveRelease();
    EXPECT_TRUE(m_sleeps.empty());
    EXPECT_TRUE(shown.empty());
    HandleClose(holder);
}

// A damaged archive repairs itself at open behind the repair window, whose bar moves; a repair
// that is done at its first report shows no window.
TEST_F(DnArchiveTest, RepairShowsAMovingBar) {
    std::map<u32, std::string> files;
    for (u32 id = 1; id <= 30; ++id)
        files[id] = std::string(20000 + id, (char)id);
    MakeArchive(m_dir.File("Kx.dat"), files);
    MarkDamaged(m_dir.File("Kx.dat"));
    ASSERT_TRUE(DnArchiveAcquire(true));
    for (u32 id = 1; id <= 30; ++id)
        EXPECT_EQ(Read(id), files[id]) << id;
    Release();
    u32 values = 0;
    for (const std::string& line : Log())
        if (std::sscanf(line.c_str(), "Archive repair done: the bar showed %u values", &values) == 1)
            break;
    EXPECT_GT(values, 1u);
    EXPECT_FALSE(DnArchiveCurrentWindow());
}

// Three discs in one drive folder: the user changes discs at each prompt. The wrong disc, a
// disc of another chapter, and a description whose series has no bytes are all refused with
// a prompt for the disc wanted.
TEST_F(DnArchiveTest, DiscsCopyInOrderAndPromptForTheRightOne) {
    TestSupport::TempDir drive;
    static std::string s_source;
    s_source = drive.File("KxSetup");
    static u32 s_chapter;
    s_chapter = 0;
    DnInstallProcs procs{};
    procs.getCdPath = [](u32 chars, char16_t* out) { CopyPath(s_source, chars, out); };
    procs.setChapter = [](u32 chapter) { s_chapter = chapter; };
    DnSetInstallProcs(&procs);
    MakeArchive(drive.File("Kx.dat"), {{101, "one"}, {102, "one-two"}});
    MakeArchive(drive.File("Kx2.dat"), {{201, "two"}});
    MakeArchive(drive.File("Kx3.dat"), {{301, "three"}, {302, std::string(50000, 'x')}});
    const std::string ini = drive.File("CDROM.ini");
    auto disc = [&](u32 n, u32 chapter, u32 series) {
        char text[200];
        std::snprintf(text, sizeof(text), "[CDROM]\r\nBytes = 1000, %u\r\nDisc = %u, 3\r\nChapter = %u\r\n",
                      series, n, chapter);
        WriteProfile(ini, text);
    };
    disc(1, 3, 0);  // a series of no bytes: refused

    // What the user puts in at each prompt.
    const std::vector<std::function<void()>> answers = {
        [&] { disc(1, 3, 3000); },  // disc 1 again, described properly
        [&] { disc(3, 3, 3000); },  // disc 3 when 2 is wanted
        [&] { disc(2, 4, 3000); },  // disc 2 of another chapter
        [&] { disc(2, 3, 3000); }, [&] { disc(3, 3, 3000); },
    };
    std::vector<std::string> prompts;
    std::string promptDigest;
    m_hook = [&](u32 ms) {
        CAlertDlg* window = DnArchiveCurrentWindow();
        if (ms != 10 || !Ready(window))
            return;
        if (CountLogged("Disc prompt") == prompts.size())
            return;  // this prompt is answered already
        const std::vector<std::string> texts = Texts(window);
        prompts.push_back(texts.back());
        if (prompts.size() > answers.size()) {
            SdlTestClose(OsWindowGetHandle(window));
            return;
        }
        if (promptDigest.empty())
            promptDigest = Digest(window, "DnDiscPrompt", "-");
        if (prompts.size() <= answers.size())
            answers[prompts.size() - 1]();
        PressEnter(window);
    };
    ASSERT_TRUE(DnArchiveAcquire(true));
    EXPECT_TRUE(DnInstallFromDiscs());
    const std::vector<std::string> want = {"disc 1", "disc 2", "disc 2", "disc 2", "disc 3"};
    ASSERT_EQ(prompts.size(), want.size());
    for (size_t i = 0; i < want.size(); ++i)
        EXPECT_NE(prompts[i].find(want[i]), std::string::npos) << i << ": " << prompts[i];
    EXPECT_EQ(s_chapter, 3u);
    const std::string promptScreen = "f78a2862d7856af8d03320e4f0a120cc91ee882ac585b7e4c67a01e74e428be0";
    EXPECT_EQ(promptDigest, promptScreen);
    EXPECT_EQ(Read(101), "one");
    EXPECT_EQ(Read(102), "one-two");
    EXPECT_EQ(Read(201), "two");
    EXPECT_EQ(Read(301), "three");
    EXPECT_EQ(Read(302), std::string(50000, 'x'));
    EXPECT_TRUE(Logged("Disc 1: refused, its series holds no bytes"));
    EXPECT_TRUE(Logged("found disc 2 of chapter 4, chapter 3 wanted"));

    // Giving up: closing the window at the prompt cancels and records no chapter.
    s_chapter = 0;
    disc(2, 3, 3000);
    m_hook = [&](u32 ms) {
        if (CAlertDlg* window = DnArchiveCurrentWindow(); ms == 10 && Ready(window))
            SdlTestClose(OsWindowGetHandle(window));
    };
    EXPECT_FALSE(DnInstallFromDiscs());
    EXPECT_EQ(s_chapter, 0u);
    Release();
}

// A disc set whose first disc claims the whole series leaves nothing for disc 2: the next
// disc is refused instead of counting past the series.
TEST_F(DnArchiveTest, DiscsBeyondTheSeriesAreRefused) {
    TestSupport::TempDir drive;
    static std::string s_source;
    s_source = drive.File("KxSetup");
    DnInstallProcs procs{};
    procs.getCdPath = [](u32 chars, char16_t* out) { CopyPath(s_source, chars, out); };
    DnSetInstallProcs(&procs);
    MakeArchive(drive.File("Kx.dat"), {{101, "one"}});
    MakeArchive(drive.File("Kx2.dat"), {{201, "two"}});
    WriteProfile(drive.File("CDROM.ini"), "[CDROM]\r\nBytes = 3000, 3000\r\nDisc = 1, 2\r\n");
    u32 prompts = 0;
    m_hook = [&](u32 ms) {
        CAlertDlg* window = DnArchiveCurrentWindow();
        if (ms != 10 || !Ready(window) || prompts == 2 || CountLogged("Disc prompt") == prompts)
            return;
        if (++prompts == 1)
            WriteProfile(drive.File("CDROM.ini"), "[CDROM]\r\nBytes = 10, 3000\r\nDisc = 2, 2\r\n");
        if (prompts == 2)
            SdlTestClose(OsWindowGetHandle(window));
        else
            PressEnter(window);
    };
    ASSERT_TRUE(DnArchiveAcquire(true));
    EXPECT_FALSE(DnInstallFromDiscs());
    EXPECT_EQ(prompts, 2u);
    EXPECT_TRUE(Logged("already hold the 3000 bytes of the series"));
    EXPECT_EQ(Read(101), "one");
    EXPECT_EQ(Read(201), "<missing>");
    Release();
}

}  // namespace
