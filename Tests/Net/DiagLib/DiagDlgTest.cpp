// The network diagnostic tool's dialog on a plain window (SDL's offscreen driver): its rows
// and button, the statuses as the run reports them, Cancel during the first test, "View
// results" and the close box, with harmless commands and hosts that do not resolve.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <chrono>
#include <cstring>
#include <string>
#include <thread>

#include "Base/Os/Linux/Exe/ExeAddr.h"
#include "Net/DiagLib/DiagDlg.h"
#include "Tests/Support/TestSupport.h"
#include "Tests/Support/WindowFixture.h"

namespace DiagDlgTests {

namespace {

const char* const QUICK[] = {"echo", "settings", nullptr};
const char* const STUCK[] = {"sleep", "30", nullptr};

const char* const TITLES[DIAG_TESTS] = {
    "Gathering adapter settings",   "Detecting network connections", "Discovering external address",
    "Checking server connectivity", "Tracing network paths",         "Running DirectX diagnostic",
};

class DiagDlgTest : public WindowFixture {
protected:
    void SetUp() override {
        WindowFixture::SetUp();
        static const ExeAddrTestEntry table[] = {{u"nohost.test", 0, 0, {}}};
        ExeAddrSetTestTable(table, 1);
        setenv("THV_DIAG_WAIT_MS", "300", 1);
        const std::string path = m_dir.Path() + "/NetworkDiag.log";
        m_logPath.assign(path.begin(), path.end());
        m_config = DiagConfig{};
        m_config.logPath = m_logPath.c_str();
        m_config.echoHost = "nohost.test";
        m_config.echoPort = 80;
        m_config.traceHost = "nohost.test";
        m_config.adapterCommand = QUICK;
        m_config.connectionCommand = QUICK;
        m_config.traceCommand = "echo";
    }
    void TearDown() override {
        ExeAddrSetTestTable(nullptr, 0);
        unsetenv("THV_DIAG_WAIT_MS");
        WindowFixture::TearDown();
    }
    // Pumps the window and looks in on the run (as its timer does) until the test holds.
    template <typename Done>
    static bool Until(CDiagDlg& dlg, Done done, double seconds = 20) {
        const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
        while (!done() && std::chrono::steady_clock::now() < end) {
            Drain();
            dlg.Update();
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return done();
    }
    static void Click(CDiagDlg& dlg, int id) {
        const OsCtl* c = dlg.Find(id);
        ASSERT_TRUE(c);
        void* hwnd = OsWindowGetHandle(&dlg);
        const int x = (c->rect.left + c->rect.right) / 2, y = (c->rect.top + c->rect.bottom) / 2;
        SdlTestMouseButton(hwnd, 1, true, x, y);
        SdlTestMouseButton(hwnd, 1, false, x, y);
        Drain();
    }
    std::string Log() const { return TestSupport::ReadFile(m_dir.Path() + "/NetworkDiag.log"); }

    TestSupport::TempDir m_dir;
    std::u16string m_logPath;
    DiagConfig m_config{};
};

}  // namespace

// The dialog as laid out: 190 x 100 dialog units, a title and an empty status per test in rows
// ten units apart, and the default button under them; a complete run marks every row and
// turns the button into "View results", whose press ends the dialog with the log to open.
TEST_F(DiagDlgTest, AWholeRunMarksEveryRowAndOffersTheResults) {
    CDiagDlg dlg;
    ASSERT_TRUE(dlg.Start(m_config));
    u32 w = 0, h = 0;
    ASSERT_TRUE(OsWindowGetSize(&dlg, &w, &h));
    EXPECT_EQ(w, 288u);  // 190 units of 6 / 4 pixels (285), rounded up to a multiple of 4
    EXPECT_EQ(h, 188u);  // 100 units of 15 / 8 pixels (187), rounded up
    for (u32 i = 0; i < DIAG_TESTS; ++i) {
        const OsCtl* title = dlg.Find(DIAG_DLG_TITLE_FIRST + (int)i);
        const OsCtl* status = dlg.Find(DIAG_DLG_STATUS_FIRST + (int)i);
        ASSERT_TRUE(title && status) << i;
        EXPECT_STREQ(title->text.Ptr(), TITLES[i]);
        EXPECT_EQ(title->rect.left, OsDluX(10));
        EXPECT_EQ(title->rect.top, OsDluY(10 + 10 * (i32)i));
        EXPECT_EQ(status->rect.left, OsDluX(140));
        EXPECT_EQ(status->rect.top, title->rect.top);
    }
    const OsCtl* button = dlg.Find(DIAG_DLG_BUTTON);
    ASSERT_TRUE(button);
    EXPECT_EQ(button->rect.left, OsDluX(70));
    EXPECT_EQ(button->rect.top, OsDluY(80));
    EXPECT_EQ(button->rect.right, OsDluX(120));
    EXPECT_EQ(button->rect.bottom, OsDluY(92));
    EXPECT_STREQ(dlg.GetText(DIAG_DLG_BUTTON), "&Cancel");
    EXPECT_TRUE(dlg.HasFlag(DIAG_DLG_BUTTON, OSCTL_DEFAULT));

    ASSERT_TRUE(Until(dlg, [&] { return dlg.RunEnded(); }));
    for (u32 i = 0; i < DIAG_TESTS; ++i)
        EXPECT_STREQ(dlg.GetText(DIAG_DLG_STATUS_FIRST + (int)i), "Complete") << i;
    EXPECT_STREQ(dlg.GetText(DIAG_DLG_BUTTON), "&View results");
    EXPECT_FALSE(dlg.HasFlag(DIAG_DLG_BUTTON, OSCTL_DISABLED));
    EXPECT_EQ(dlg.End(), DIAG_DLG_OPEN) << "a complete run waits for the player";
    EXPECT_TRUE(OsWindowExists(&dlg));
    EXPECT_NE(Log().find("Test complete\r\n<EOF>\r\n"), std::string::npos) << Log();
    Click(dlg, DIAG_DLG_BUTTON);
    EXPECT_EQ(dlg.End(), DIAG_DLG_VIEW_RESULTS);
    EXPECT_FALSE(OsWindowExists(&dlg));
}

// Cancel during the first test ends its command: the button reads "Canceling" and is disabled
// until the run ends, and then the dialog closes with nothing to offer; the log says so.
TEST_F(DiagDlgTest, CancelDuringTheFirstTestClosesWithoutTheResults) {
    m_config.adapterCommand = STUCK;
    CDiagDlg dlg;
    ASSERT_TRUE(dlg.Start(m_config));
    ASSERT_TRUE(Until(dlg, [&] { return !strcmp(dlg.GetText(DIAG_DLG_STATUS_FIRST), "Testing..."); }));
    EXPECT_STREQ(dlg.GetText(DIAG_DLG_STATUS_FIRST + 1), "");
    const auto start = std::chrono::steady_clock::now();
    Click(dlg, DIAG_DLG_BUTTON);
    EXPECT_STREQ(dlg.GetText(DIAG_DLG_BUTTON), "Canceling");
    EXPECT_TRUE(dlg.HasFlag(DIAG_DLG_BUTTON, OSCTL_DISABLED));
    Click(dlg, DIAG_DLG_BUTTON);  // disabled: nothing
    ASSERT_TRUE(Until(dlg, [&] { return dlg.End() != DIAG_DLG_OPEN; }));
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5)) << "the stuck command was ended";
    EXPECT_EQ(dlg.End(), DIAG_DLG_CANCELED);
    EXPECT_TRUE(dlg.RunCanceled());
    EXPECT_FALSE(OsWindowExists(&dlg));
    const std::string log = Log();
    EXPECT_NE(log.find("Test canceled\r\n<EOF>\r\n"), std::string::npos) << log;
    EXPECT_EQ(log.find("= Detecting network connections"), std::string::npos) << log;
}

// The close box asks what the button asks: during the run it cancels (the run's end is still
// waited for), once the results are offered it ends the dialog as "View results" does.
TEST_F(DiagDlgTest, TheCloseBoxCancelsARunOrTakesTheResults) {
    {
        m_config.adapterCommand = STUCK;
        CDiagDlg dlg;
        ASSERT_TRUE(dlg.Start(m_config));
        SdlTestClose(OsWindowGetHandle(&dlg));
        Drain();
        EXPECT_FALSE(OsWindowExists(&dlg));
        ASSERT_TRUE(Until(dlg, [&] { return dlg.End() != DIAG_DLG_OPEN; }, 5));
        EXPECT_EQ(dlg.End(), DIAG_DLG_CANCELED);
        EXPECT_NE(Log().find("Test canceled"), std::string::npos);
    }
    m_config.adapterCommand = QUICK;
    CDiagDlg dlg;
    ASSERT_TRUE(dlg.Start(m_config));
    ASSERT_TRUE(Until(dlg, [&] { return dlg.RunEnded(); }));
    SdlTestClose(OsWindowGetHandle(&dlg));
    Drain();
    dlg.Update();
    EXPECT_EQ(dlg.End(), DIAG_DLG_VIEW_RESULTS);
    EXPECT_NE(Log().find("Test complete"), std::string::npos);
}

// One run at a time: a second dialog while one runs is refused and shows no window.
TEST_F(DiagDlgTest, OneRunAtATime) {
    m_config.adapterCommand = STUCK;
    CDiagDlg first;
    ASSERT_TRUE(first.Start(m_config));
    CDiagDlg second;
    EXPECT_FALSE(second.Start(m_config));
    EXPECT_FALSE(OsWindowExists(&second));
    first.Stop();
    EXPECT_TRUE(first.RunEnded());
    EXPECT_EQ(first.End(), DIAG_DLG_CANCELED);
}

}  // namespace DiagDlgTests
