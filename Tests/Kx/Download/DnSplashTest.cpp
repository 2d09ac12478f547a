#include <sys/stat.h>

#include <cstdlib>

#include "Base/Crypt/CryptSign.h"
#include "Base/Os/Linux/Install/InFolder.h"
#include "Base/Os/Linux/OsInstance.h"
#include "Kx/Const/ConstExeId.h"
#include "Kx/Const/ConstTxtEmb.h"
#include "Kx/Download/DnApi.h"
#include "Kx/Download/DnSplash.h"
#include "Kx/Download/DnStart.h"
#include "Tests/Kx/Download/DnWindowFixture.h"
#include "Tests/Support/InstallTexts.h"
#include "Tests/Support/TestArchive.h"
#include "Tools/ContentBuilder/CbSign.h"

namespace {

constexpr u32 NEW_PROGRAM_ID = 0x2A006;
constexpr u32 PROGRAM_TASK = 1;
constexpr u32 MANIFEST_TASK = 2;

// The file client as the splash sees it, scripted by the test.
struct FakeFileClient {
    u32 programState = FILECLI_STATE_DONE;
    u32 programFileId = 0;
    std::vector<u32> programTask{FILECLI_STATE_DONE};  // states of successive polls (the last repeats)
    std::vector<u32> manifestTask{FILECLI_STATE_DONE};
    u32 progressState = FILECLI_STATE_CONNECTED;
    u32 programRequests = 0;
    std::vector<std::pair<u32, u32>> manifestRequests;  // count, flags
    size_t programPolls = 0, manifestPolls = 0;
};
FakeFileClient* s_fc = nullptr;

u32 Next(const std::vector<u32>& states, size_t* polls) {
    const u32 state = states[*polls < states.size() ? *polls : states.size() - 1];
    ++*polls;
    return state;
}

const DnFileProcs s_fakeProcs = {
    [] { return 0u; },
    [](u32* fileId) {
        *fileId = s_fc->programFileId;
        return s_fc->programState;
    },
    [](FcProgress* p) {
        *p = FcProgress{};
        return s_fc->progressState;
    },
    [] {
        ++s_fc->programRequests;
        return PROGRAM_TASK;
    },
    [](const u32*, u32 count, u32 flags) {
        s_fc->manifestRequests.push_back({count, flags});
        return MANIFEST_TASK;
    },
    [](u32 task) {
        return task == PROGRAM_TASK ? Next(s_fc->programTask, &s_fc->programPolls)
                                    : Next(s_fc->manifestTask, &s_fc->manifestPolls);
    },
};

// What the self-patcher and installer were handed.
struct Handed {
    std::string image;
    std::u16string target;
    u32 calls = 0;
};
Handed s_patched, s_installed;

class DnSplashTest : public DnWindowFixture {
protected:
    void SetUp() override {
        DnWindowFixture::SetUp();
        // The installer's texts, as start-up gives them before the splash runs.
        InResetForTest();
        InInitialize(TestSupport::InstallTexts(), nullptr);
        s_fc = &m_fc;
        s_patched = Handed{};
        s_installed = Handed{};
        DnSetFileProcs(&s_fakeProcs);
        DnInstallProcs& procs = m_procs;
        procs.patchRun = [](const void* bytes, u32 size, const char16_t* target) {
            s_patched.image.assign((const char*)bytes, size);
            s_patched.target = target;
            ++s_patched.calls;
        };
        procs.installAndPatch = [](const void* bytes, u32 size, const char16_t* target) {
            s_installed.image.assign((const char*)bytes, size);
            s_installed.target = target;
            ++s_installed.calls;
            return true;
        };
        DnSetInstallProcs(&procs);
    }
    void TearDown() override {
        DnSplashDestroy();
        s_fc = nullptr;
        DnWindowFixture::TearDown();
    }
    // A program image served as fileId: signed as signedAs (0: not signed), with one byte
    // flipped when asked.
    void ServeProgram(const std::string& image, u32 signedAs, bool flip = false) {
        TArray<u8> file;
        file.Add((const u8*)image.data(), (u32)image.size());
        if (signedAs) {
            ASSERT_TRUE(CbSignFile(&file, signedAs));
        }
        if (flip)
            file[3] ^= 0x20;
        m_archive.Put(NEW_PROGRAM_ID, std::string((const char*)file.Ptr(), file.Count()));
        m_fc.programFileId = NEW_PROGRAM_ID;
    }
    static CAlertCtl* Focused(CAlertDlg* dlg) { return AlertDlgFindByFlags(dlg, CTL_FLAG_FOCUS); }

    FakeFileClient m_fc;
    DnInstallProcs m_procs{};
    TestSupport::TestArchive m_archive;
};

// The running program is current: no program download; manifest 0 (4,703 base numbers) is
// asked for and the splash shows its progress screen until the game's interface closes it.
TEST_F(DnSplashTest, CurrentProgramFetchesTheManifestOnly) {
    m_fc.programFileId = ConstGetExeFileId();
    m_fc.programState = FILECLI_STATE_CONNECTED;
    m_fc.manifestTask = {FILECLI_STATE_CONNECTED, FILECLI_STATE_CONNECTED, FILECLI_STATE_DONE};
    u32 rounds = 0;
    m_hook = [&](u32 ms) {
        rounds += ms == 10;
        if (rounds == 2)
            m_fc.programState = FILECLI_STATE_DONE;
    };
    EXPECT_TRUE(DnSplashRun(false, false, false));
    EXPECT_EQ(m_fc.programRequests, 0u);
    ASSERT_EQ(m_fc.manifestRequests.size(), 1u);
    EXPECT_EQ(m_fc.manifestRequests[0], std::make_pair(4704u, DN_MANIFEST_FLAGS));
    ASSERT_TRUE(DnSplashGet());
    EXPECT_TRUE(OsWindowExists(DnSplashGet()));
    EXPECT_TRUE(Logged("running 0x1006: current"));
    EXPECT_TRUE(Logged("manifest 0 complete"));
    OsWindowRepaint(DnSplashGet());
    const std::string want = "ae2941118930cdfb0b0ede32a672dd6244a66bc01390a3e525dbb612a8a4d419";
    EXPECT_EQ(Digest(DnSplashGet(), "DnSplashProgress", want), want);
    DnCloseSplash();
    EXPECT_FALSE(DnSplashGet());

    // With the option "image" the whole table is asked for and the program ends after it.
    m_fc.manifestRequests.clear();
    m_fc.manifestPolls = 0;
    EXPECT_FALSE(DnSplashRun(false, true, false));
    ASSERT_EQ(m_fc.manifestRequests.size(), 1u);
    EXPECT_EQ(m_fc.manifestRequests[0].second, DN_MANIFEST_IMAGE_FLAGS);
}

// No file server: the failure panel over the progress screen, its OK focused; OK ends the run.
TEST_F(DnSplashTest, NoServerShowsTheFailurePanel) {
    m_fc.programState = FILECLI_STATE_CONNECT_FAILURE;
    std::string digest;
    int focused = -1;
    m_hook = [&](u32 ms) {
        CDnSplash* dlg = DnSplashGet();
        if (ms != 10 || !Ready(dlg) || !digest.empty())
            return;
        OsWindowRepaint(dlg);
        digest = Digest(dlg, "DnSplashNoServer", "-");
        focused = Focused(dlg) ? Focused(dlg)->m_id : -1;
        PressEnter(dlg);
    };
    EXPECT_FALSE(DnSplashRun(false, false, false));
    EXPECT_EQ(focused, 6);
    const std::string want = "0c7302582252723d9c1bc25adfd77624f864a05a401acd7cde4ec0beb6127ed1";
    EXPECT_EQ(digest, want);
    EXPECT_FALSE(DnSplashGet());
}

// A newer program whose publisher signature checks is handed to the self-patcher as its
// payload, aimed at "Kx" beside the program; the run ends so that the new one can start.
TEST_F(DnSplashTest, SignedNewerProgramIsPatched) {
    const std::string image =
        "\x7f"
        "ELF new program image" +
        std::string(3000, 'p');
    ServeProgram(image, NEW_PROGRAM_ID);
    EXPECT_FALSE(DnSplashRun(false, false, false));
    EXPECT_EQ(m_fc.programRequests, 1u);
    ASSERT_EQ(s_patched.calls, 1u);
    EXPECT_EQ(s_patched.image, image);
    EXPECT_EQ(SystemPath(s_patched.target), TestSupport::Wide(m_dir.File("Kx")));
    struct stat st;
    EXPECT_EQ(stat(m_dir.File("Kx.tmp").c_str(), &st), 0);  // the write probe
    EXPECT_TRUE(Logged("signature good"));
}

// A program file that is damaged, signed for another file id or missing runs nothing: the
// file is deleted from the archive and the error window says text 21.
TEST_F(DnSplashTest, UntrustedProgramRunsNothing) {
    struct Case {
        const char* name;
        u32 signedAs;  // 0: served as it is
        bool flip;
        const char* image;  // null: not served
        const char* logged;
    } cases[] = {
        {"flipped byte", NEW_PROGRAM_ID, true, "program image", "bad signature"},
        {"other file id", 0x1006, false, "program image", "signature of another file"},
        {"missing", NEW_PROGRAM_ID, false, nullptr, "not in the archive"},
        {"shorter than a trailer", 0, false, "program image", "too short for a signature"},
        {"unsigned", 0, false,
         "\x7f"
         "ELF......................................................................."
         "..........................................................................."
         "..........................................................................."
         "...........................................................................",
         "no signature trailer"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Log().clear();
        m_fc = FakeFileClient{};
        if (c.image)
            ServeProgram(c.image, c.signedAs, c.flip);
        m_fc.programFileId = NEW_PROGRAM_ID;
        ErrorSeen seen;
        AnswerErrorWindows(&seen);
        const std::vector<std::string>& shown = seen.texts;
        EXPECT_FALSE(DnSplashRun(false, false, false));
        EXPECT_EQ(s_patched.calls, 0u);
        EXPECT_EQ(m_archive.Get(NEW_PROGRAM_ID), "<missing>");
        ASSERT_EQ(shown.size(), 1u);
        EXPECT_EQ(shown[0], ConstTxtEmbGet(21));
        EXPECT_TRUE(Logged(c.logged)) << c.logged;
        EXPECT_TRUE(Logged("nothing written or run"));
        DnSplashDestroy();
    }
}

// The connect screen's bar: quick at first, ever slower, full from 45,169 ms on.
TEST(DnSplashBar, PseudoProgressCurve) {
    const std::pair<u32, u32> cases[] = {{0, 0},        {1, 33},       {1000, 920},
                                         {10000, 2668}, {45169, 4096}, {60000, 4096}};
    for (const auto& [t, v] : cases)
        EXPECT_EQ(DnSplashPseudoBar(t), v) << t;
    EXPECT_LT(DnSplashPseudoBar(45168), 4096u);
}

// Install mode: connect screen, glint, then (with an installation stored) the downloading
// screen; the checked image goes to the installer; a bad one gives the install-failed screen.
TEST_F(DnSplashTest, InstallModeHandsTheImageToTheInstaller) {
    static std::string s_stored;
    s_stored = m_dir.File("Installed/Kx");
    ASSERT_EQ(mkdir(m_dir.File("Installed").c_str(), 0755), 0);
    InSetStoredPathProc([](u32 chars, char16_t* out) {
        CopyPath(s_stored, chars, out);
        return true;
    });
    InSetFreeSpaceProc([](const char16_t*) { return (u64)1 << 40; });
    DnInstallProcs& procs = m_procs;
    procs.getInstallPath = [](u32 chars, char16_t* out) {
        CopyPath(s_stored, chars, out);
        return true;
    };
    DnSetInstallProcs(&procs);
    const std::string image = "installable image";
    ServeProgram(image, NEW_PROGRAM_ID);
    m_fc.programState = FILECLI_STATE_DONE;
    m_fc.programFileId = NEW_PROGRAM_ID;
    std::vector<std::string> screens;
    m_hook = [&](u32 ms) {
        CDnSplash* dlg = DnSplashGet();
        if (ms != 10 || !dlg)
            return;
        if (screens.empty() || screens.back() != std::to_string(dlg->m_state))
            screens.push_back(std::to_string(dlg->m_state));
    };
    EXPECT_FALSE(DnSplashRun(true, false, false));
    ASSERT_EQ(s_installed.calls, 1u);
    EXPECT_EQ(s_installed.image, image);
    EXPECT_EQ(SystemPath(s_installed.target), TestSupport::Wide(m_dir.File("Installed/Kx")));
    EXPECT_EQ(screens, (std::vector<std::string>{"1", "3"}));
    DnSplashDestroy();

    // A bad signature: the install-failed screen, whose OK ends the run.
    ServeProgram(image, NEW_PROGRAM_ID, true);
    m_fc.programPolls = 0;
    s_installed.calls = 0;
    std::string digest;
    m_hook = [&](u32 ms) {
        CDnSplash* dlg = DnSplashGet();
        if (ms != 10 || !Ready(dlg) || dlg->m_state != 6)
            return;
        OsWindowRepaint(dlg);
        digest = Digest(dlg, "DnInstallFailed", "-");
        SdlTestMouseButton(OsWindowGetHandle(dlg), 1, true, 420, 270);
        SdlTestMouseButton(OsWindowGetHandle(dlg), 1, false, 420, 270);
    };
    EXPECT_FALSE(DnSplashRun(true, false, false));
    EXPECT_EQ(s_installed.calls, 0u);
    const std::string want = "d18f16793b78d2a254440e6fc5f96f595690d6d3b7950e230486797846f33749";
    EXPECT_EQ(digest, want);
    InSetStoredPathProc(nullptr);
    InSetFreeSpaceProc(nullptr);
}

// The install choice: each line answers its choice, closing the window answers 3; the run
// line is left out with the uninstall option.
TEST_F(DnSplashTest, InstallChoice) {
    const std::u16string path = TestSupport::Wide(m_dir.File("Installed/Kx"));
    {
        CDnInstallChoiceDlg dlg(path.c_str(), false);
        OsWindowRepaint(&dlg);
        const std::string want = "579b1a4e85ea0d3f7e64e798aac08c656b5be0e95849ef189d8d14ac74e4ba91";
        EXPECT_EQ(Digest(&dlg, "DnChoice", want), want);
        CDnInstallChoiceDlg without(path.c_str(), true);
        OsWindowRepaint(&without);
        // With text off the two layouts differ only in their texts.
        const std::string wantUninstall = want;
        EXPECT_EQ(Digest(&without, "DnChoiceUninstall", wantUninstall), wantUninstall);
    }
    struct Case {
        int y;
        u32 result;
    } cases[] = {{270, DN_CHOICE_RUN_HERE},
                 {300, DN_CHOICE_REINSTALL},
                 {320, DN_CHOICE_UNINSTALL},
                 {-1, DN_CHOICE_CLOSED}};
    for (const Case& c : cases) {
        static int s_y;
        s_y = c.y;
        SdlTestSetWaitHook(
            [](void*) {
                void* hwnd = OsWindowGetLast();
                if (s_y < 0) {
                    SdlTestClose(hwnd);
                } else {
                    SdlTestMouseButton(hwnd, 1, true, 100, s_y);
                    SdlTestMouseButton(hwnd, 1, false, 100, s_y);
                }
                SdlTestSetWaitHook(nullptr, nullptr);
            },
            nullptr);
        EXPECT_EQ(DnInstallChoiceRun(path.c_str(), false), c.result) << c.y;
    }
}

}  // namespace

namespace {

// The progress lines: kilobytes below 1,024,000 bytes, megabytes (of 1,024,000 bytes) with a
// tenth from there on, the files left; new text at most every 200 ms.
TEST_F(DnSplashTest, ProgressLinesAndTheirThrottle) {
    CDnSplashUpdate dlg;
    auto line = [&](int id) {
        for (CAlertCtl* c : dlg.m_controls)
            if (c->m_id == id)
                return std::string(c->Text());
        return std::string("<none>");
    };
    FcProgress p{};
    p.downloadIndex = 1;
    p.totalFileCount = 5;
    p.bloatIndex = 1;
    p.totalBytes = 1023999;
    ASSERT_TRUE(dlg.Update(FILECLI_STATE_CONNECTED, p));
    EXPECT_EQ(line(3).substr(0, 18), "Downloading 999KB ");
    EXPECT_EQ(line(4), "4 files remaining");
    p.totalBytes = 1536000;
    p.bloatIndex = 4;
    dlg.Update(FILECLI_STATE_CONNECTED, p);
    EXPECT_EQ(line(3).substr(0, 18), "Downloading 999KB ");  // within 200 ms: unchanged
    Advance(200);
    dlg.Update(FILECLI_STATE_CONNECTED, p);
    EXPECT_EQ(line(3).substr(0, 18), "Downloading 1.5MB ");
    EXPECT_EQ(line(4), "1 file remaining");
}

}  // namespace

namespace {

// Start and end: a newer copy started by the self-patcher takes a reference without opening
// the archive; the only instance opens it; shutdown releases it.
TEST_F(DnSplashTest, InitializeAndShutdown) {
    DnSplashDestroy();
    m_procs.patchCheck = [] { return false; };
    DnSetInstallProcs(&m_procs);
    EXPECT_FALSE(DnInitialize());
    EXPECT_EQ(DnArchiveRefCount(), 1u);
    EXPECT_FALSE(DnArchiveGetInterface());
    DnShutdown();
    EXPECT_EQ(DnArchiveRefCount(), 0u);

    // The only instance opens the archive. The lock stays with this process, whose own second
    // look at it is then refused as another process's would be (a lock belongs to its open
    // file): another instance that does not answer gives text 11 and opens nothing.
    m_procs.patchCheck = nullptr;
    DnSetInstallProcs(&m_procs);
    TestSupport::TempDir runtime;
    const char* saved = std::getenv("XDG_RUNTIME_DIR");
    const std::string savedRuntime = saved ? saved : "";
    setenv("XDG_RUNTIME_DIR", runtime.Path().c_str(), 1);
    EXPECT_TRUE(DnInitialize());
    EXPECT_TRUE(DnArchiveGetInterface());
    DnShutdown();
    EXPECT_EQ(DnArchiveRefCount(), 0u);

    ErrorSeen seen;
    AnswerErrorWindows(&seen);
    const std::vector<std::string>& shown = seen.texts;
    OsInstanceSetWaitMs(100);
    EXPECT_FALSE(DnInitialize());
    EXPECT_EQ(DnArchiveRefCount(), 1u);
    EXPECT_FALSE(DnArchiveGetInterface());
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0], ConstTxtEmbGet(11));
    DnShutdown();
    OsInstanceSetWaitMs(60000);
    if (saved)
        setenv("XDG_RUNTIME_DIR", savedRuntime.c_str(), 1);
    else
        unsetenv("XDG_RUNTIME_DIR");
}

}  // namespace

namespace {

// The install-mode screens, text off.
TEST_F(DnSplashTest, InstallScreens) {
    CDnSplashInstall dlg;
    struct Screen {
        const char* name;
        void (*show)(CDnSplashInstall*);
        const char* want;
    } screens[] = {
        {"DnInstallConnect", [](CDnSplashInstall* d) { d->ShowConnect(); },
         "e39b238f09e9cf851f5ed6895f1c1abcdf163a2cc0cc23c592391da83592f473"},
        {"DnInstallFolder", [](CDnSplashInstall* d) { d->ShowChooseFolder(); },
         "437f1b1afdb024903b664d746d4ffa378cbe575260c6828910269174b0a73ad4"},
        {"DnInstallDownloading", [](CDnSplashInstall* d) { d->ShowDownloading(); },
         "f22c8df635715775c9599a10e571f577ebbb2439d97c3d5bf23a15e8017a3c08"},
        {"DnInstallConnectFailed", [](CDnSplashInstall* d) { d->ShowFailure(8, false); },
         "77ffddc86ee7fc3b883da069515941de07433e917ec680e6aa6185019dcaeb52"},
    };
    for (const Screen& s : screens) {
        s.show(&dlg);
        OsWindowRepaint(&dlg);
        EXPECT_EQ(Digest(&dlg, s.name, s.want), s.want) << s.name;
    }
    // (The connect-failure screen has the error window's layout, and its digest.)
    // The folder screen's OK, added before "Change...", takes the first focus.
    dlg.ShowChooseFolder();
    ASSERT_TRUE(Focused(&dlg));
    EXPECT_EQ(Focused(&dlg)->m_id, 3);
}

}  // namespace
