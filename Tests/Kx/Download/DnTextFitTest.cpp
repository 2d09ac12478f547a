// Screenshots of the download windows' wrapped texts with the fonts on: each window's longest
// embedded text, in each language the plain windows' font can show, stays inside its box and off
// the buttons (Tests/Support/TextFit.h).
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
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

// The user's language, by the locale the embedded texts follow; restored at the end.
class Locale {
public:
    explicit Locale(const char* name) {
        const char* old = getenv("LC_ALL");
        m_had = old != nullptr;
        m_old = old ? old : "";
        setenv("LC_ALL", name, 1);
    }
    ~Locale() {
        if (m_had)
            setenv("LC_ALL", m_old.c_str(), 1);
        else
            unsetenv("LC_ALL");
    }

private:
    bool m_had;
    std::string m_old;
};

// The languages whose letters the plain windows' font has.
const char* const LOCALES[] = {"en_US.UTF-8", "fr_FR.UTF-8", "de_DE.UTF-8", "it_IT.UTF-8",
                               "es_ES.UTF-8", "pl_PL.UTF-8", "ru_RU.UTF-8"};

}  // namespace

// The install splash's failure panel: no server (8) and no installation (9), with and without
// the corner picture.
TEST_F(DnTextFitTest, InstallFailurePanel) {
    for (const char* locale : LOCALES) {
        Locale language(locale);
        EXPECT_EQ(std::string(locale, 2) == "en", std::string(ConstTxtEmbGet(9)) == ConstTxtEmbGetVariant(9, 0))
            << locale;
        for (u32 text : {8u, 9u})
            for (bool corner : {false, true}) {
                CDnSplashInstall dlg;
                dlg.ShowFailure(text, corner);
                ExpectTextsFit(&dlg, std::string("DnInstallFailure") + std::to_string(text) + (corner ? "Corner" : "") +
                                         "." + std::string(locale, 5));
            }
    }
}

// The update splash's panel when no file server answers.
TEST_F(DnTextFitTest, UpdateFailurePanel) {
    for (const char* locale : LOCALES) {
        Locale language(locale);
        CDnSplashUpdate dlg;
        FcProgress progress{};
        dlg.Update(FILECLI_STATE_CONNECTING, progress);
        dlg.Update(FILECLI_STATE_CONNECT_FAILURE, progress);
        ExpectTextsFit(&dlg, std::string("DnUpdateFailure.") + std::string(locale, 5));
    }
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
