// Screenshots of the download windows' texts with the fonts on: each window's longest embedded
// texts, in each language the embedded texts have (English where the plain windows' font lacks
// the language's letters), stay inside their boxes, off the buttons and off each other
// (Tests/Support/TextFit.h).
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>

#include "Kx/Const/ConstTxtEmb.h"
#include "Kx/Download/DnSplash.h"
#include "Net/FileCli/FileCli.h"
#include "Tests/Kx/Download/DnWindowFixture.h"
#include "Tests/Support/TextFit.h"

namespace {

using TestSupport::ExpectTextsFit;

class DnTextFitTest : public DnWindowFixture {
protected:
    void SetUp() override {
        DnWindowFixture::SetUp();
        SdlTestSetFontsEnabled(true);
    }
};

// Each screen in each language the embedded texts have; true when the language's own texts show.
template <class F>
void EachLanguage(F&& check) {
    for (const TestSupport::TextLocale& l : TestSupport::TEXT_LOCALES) {
        TestSupport::Locale language(l.locale);
        const bool english = std::string(l.locale, 2) == "en" || !l.ownTexts;
        EXPECT_EQ(english, std::string(ConstTxtEmbGet(9)) == ConstTxtEmbGetVariant(9, 0)) << l.locale;
        check(std::string(l.locale, 5));
    }
}

}  // namespace

// The install splash's failure panel: no server (8) and no installation (9), with and without
// the corner picture.
TEST_F(DnTextFitTest, InstallFailurePanel) {
    EachLanguage([](const std::string& locale) {
        for (u32 text : {8u, 9u})
            for (bool corner : {false, true}) {
                CDnSplashInstall dlg;
                dlg.ShowFailure(text, corner);
                ExpectTextsFit(&dlg, std::string("DnInstallFailure") + std::to_string(text) + (corner ? "Corner" : "") +
                                         "." + locale);
            }
    });
}

// The update splash's panel when no file server answers.
TEST_F(DnTextFitTest, UpdateFailurePanel) {
    EachLanguage([](const std::string& locale) {
        CDnSplashUpdate dlg;
        FcProgress progress{};
        dlg.Update(FILECLI_STATE_CONNECTING, progress);
        dlg.Update(FILECLI_STATE_CONNECT_FAILURE, progress);
        ExpectTextsFit(&dlg, "DnUpdateFailure." + locale);
    });
}

// The update splash's two progress lines, sharing one row: each line text with the widest
// numbers it takes, beside the longest count of files left.
TEST_F(DnTextFitTest, UpdateProgressLines) {
    EachLanguage([](const std::string& locale) {
        CDnSplashUpdate dlg;
        FcProgress progress{};
        dlg.Update(FILECLI_STATE_CONNECTING, progress);
        CAlertCtlText* lines[2] = {};
        for (CAlertCtl* c : dlg.m_controls)
            if (auto* text = dynamic_cast<CAlertCtlText*>(c))
                lines[(text->m_textFlags & TEXT_FLAG_RIGHT) ? 1 : 0] = text;
        ASSERT_TRUE(lines[0] && lines[1]);
        char left[256], right[256];
        std::snprintf(right, sizeof(right), ConstTxtEmbGet(23), 99999u);
        for (u32 text : {14u, 17u, 18u, 19u, 20u, 21u}) {
            if (text == 18)
                std::snprintf(left, sizeof(left), ConstTxtEmbGet(text), 999u, 99999u);
            else
                std::snprintf(left, sizeof(left), ConstTxtEmbGet(text), 4095u, 9u, 99999u);
            lines[0]->SetData(left, (u32)strlen(left) + 1);
            lines[1]->SetData(right, (u32)strlen(right) + 1);
            ExpectTextsFit(&dlg, "DnUpdateLine" + std::to_string(text) + "." + locale);
        }
    });
}

// The install splash's other screens: connecting, the folder to install to, downloading; and
// the choice offered to a program started outside its installed place, in both forms.
TEST_F(DnTextFitTest, InstallScreensAndTheChoice) {
    EachLanguage([](const std::string& locale) {
        {
            CDnSplashInstall dlg;
            dlg.ShowConnect();
            ExpectTextsFit(&dlg, "DnInstallConnect." + locale);
            dlg.ShowChooseFolder();
            ExpectTextsFit(&dlg, "DnInstallFolder." + locale);
            dlg.ShowDownloading();
            ExpectTextsFit(&dlg, "DnInstallDownloading." + locale);
        }
        for (bool uninstall : {false, true}) {
            CDnInstallChoiceDlg dlg(u"/home/player/.local/share/Thornvale", uninstall);
            ExpectTextsFit(&dlg, std::string("DnInstallChoice") + (uninstall ? "Uninstall." : ".") + locale);
        }
    });
}

// The archive's windows: the repair window (looked at when the repair reports its end, before
// it goes), and the copy window with the prompt for a disc that is not there.
TEST_F(DnTextFitTest, RepairAndDiscWindows) {
    std::map<u32, std::string> files;
    for (u32 id = 1; id <= 30; ++id)
        files[id] = std::string(20000 + id, (char)id);
    TestSupport::TempDir drive;
    static std::string s_drive;
    s_drive = drive.File("KxSetup");
    DnInstallProcs procs{};
    procs.getCdPath = [](u32 chars, char16_t* out) { CopyPath(s_drive, chars, out); };
    EachLanguage([&](const std::string& locale) {
        static std::string s_locale;
        static u32 s_repairs;
        s_locale = locale;
        s_repairs = 0;
        MakeArchive(m_dir.File("Kx.dat"), files);
        MarkDamaged(m_dir.File("Kx.dat"));
        const auto repairDone = [](u32, const char16_t* text) {
            if (std::u16string(text).find(u"Archive repair done") != std::u16string::npos && DnArchiveCurrentWindow()) {
                ExpectTextsFit(DnArchiveCurrentWindow(), "DnRepair." + s_locale);
                ++s_repairs;
            }
        };
        LogSinkAdd(repairDone);
        ASSERT_TRUE(DnArchiveAcquire(true));
        LogSinkRemove(repairDone);
        EXPECT_EQ(s_repairs, 1u);

        DnSetInstallProcs(&procs);
        u32 prompts = 0;
        m_hook = [&](u32 ms) {
            CAlertDlg* window = DnArchiveCurrentWindow();
            if (ms != 10 || !Ready(window))
                return;
            ++prompts;
            ExpectTextsFit(window, "DnDiscPrompt." + locale);
            SdlTestClose(OsWindowGetHandle(window));
        };
        EXPECT_FALSE(DnInstallFromDiscs());
        m_hook = nullptr;
        DnSetInstallProcs(nullptr);
        EXPECT_EQ(prompts, 1u);
        while (!FileMgrIsArchiveIdle(DnArchiveGetInterface()))
            usleep(100);
        DnArchiveRelease();
        unlink(m_dir.File("Kx.dat").c_str());
    });
}

// The error window: the archive that cannot be opened, with the longest path the layer takes
// (which has no blank to break at), and the other errors it shows.
TEST_F(DnTextFitTest, ErrorWindow) {
    std::string path(DN_PATH_CHARS - 1, 'x');
    for (size_t i = 0; i < path.size(); i += 24)
        path[i] = '/';
    char archive[1024];
    std::snprintf(archive, sizeof(archive), "Unable to open the game data file \"%s\". Please make sure the disk is "
                                            "not full and that no other program is using the file.",
                  path.c_str());
    ASSERT_NE(std::string(ConstTxtEmbGet(10)).find("Unable to open the game data file"), std::string::npos);
    for (const std::string& text : {std::string(archive), std::string(ConstTxtEmbGet(11)),
                                    std::string(ConstTxtEmbGet(21))}) {
        bool seen = false;
        m_hook = [&](u32 ms) {
            CAlertDlg* window = DnArchiveCurrentWindow();
            if (ms != 10 || !Ready(window) || seen)
                return;
            seen = true;
            ExpectTextsFit(window, "DnErrorWindow" + std::to_string(text.size()));
            PressEnter(window);
        };
        DnShowError(text.c_str());
        EXPECT_TRUE(seen);
    }
}
