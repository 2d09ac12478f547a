// The login dialog's network diagnostics and support link. A diagnostic run takes its time (a
// slow command here); the dialog starts it and goes on at once, the frame timers keep running
// while it runs, and the button comes back when the log is written. Closing the dialog in the
// middle cancels the run. The support link opens the help centre's address.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "Base/Os/Linux/Exe/ExeAddr.h"
#include "Base/Os/Linux/Install/InInstall.h"
#include "Base/Os/Linux/OsAnsi.h"
#include "Base/Rtl/Log.h"
#include "Base/Rtl/Prop.h"
#include "Base/Rtl/Time.h"
#include "Base/Services/Url.h"
#include "Engine/Controls/CtlText.h"
#include "Engine/Frame/FrameInt.h"
#include "Engine/Text/Text.h"
#include "Kx/Param/Param.h"
#include "Kx/Pref/Pref.h"
#include "Kx/Ui/Account/ActLogin.h"
#include "Kx/Ui/Account/ActNetDiag.h"
#include "Kx/Ui/Shell/Ui.h"
#include "Kx/Ui/Shell/UiModules.h"
#include "Net/DiagLib/Diag.h"
#include "Tests/Base/Os/Linux/Install/InTestTexts.h"
#include "Tests/Support/TestSupport.h"
#include "Tests/Support/UiWindowFixture.h"

namespace ActNetDiagTests {

namespace {

using Clock = std::chrono::steady_clock;

const char* const SLOW[] = {"sleep", "1", nullptr};
const char* const QUICK[] = {"echo", "connections", nullptr};
const char* const STUCK[] = {"sleep", "30", nullptr};
const char* const* s_adapterCommand = SLOW;

// Nothing leaves the machine: no host resolves, the commands are harmless.
void LoopbackConfig(DiagConfig* config) {
    config->echoHost = "nohost.test";
    for (const char*& host : config->serverHosts)
        host = nullptr;
    config->traceHost = "nohost.test";
    config->adapterCommand = s_adapterCommand;
    config->connectionCommand = QUICK;
    config->traceCommand = "echo";
}

std::vector<std::string> s_urls;

i32 RootProc(const FrameMsgHeader& hdr, uintptr_t wparam, uintptr_t lparam) {
    if (hdr.msgId == FRAME_MSG_CREATE)
        FrameRegisterBroadcast(hdr.frameId, UI_MSG_OPEN_URL);
    if (hdr.msgId == UI_MSG_OPEN_URL) {
        s_urls.push_back(reinterpret_cast<const char*>(wparam));
        return 1;
    }
    return FrameDefProc(hdr, wparam, lparam);
}

class ActNetDiagTest : public UiWindowFixture {
protected:
    void SetUp() override {
        s_urls.clear();
        s_adapterCommand = SLOW;
        SetRootProc(RootProc);
        UiWindowFixture::SetUp();
        InResetForTest();
        InInitialize(IN_TEST_TEXTS, nullptr);
        PrefUnload();
        ParamParseText(u"-prefresetlocal");
        PrefLoad();
        static const ExeAddrTestEntry table[] = {{u"nohost.test", 0, 0, {}}};
        ExeAddrSetTestTable(table, 1);
        setenv("THV_DIAG_WAIT_MS", "300", 1);
        ActNetDiagSetConfigProc(LoopbackConfig);
        m_dialog = FrameCreate(Root(), 0, 11, ActDlgLoginProc, 0, u"Login");
        ASSERT_TRUE(m_dialog);
    }
    void TearDown() override {
        DestroyRoot();
        ActNetDiagSetConfigProc(nullptr);
        ExeAddrSetTestTable(nullptr, 0);
        unsetenv("THV_DIAG_WAIT_MS");
        PrefUnload();
        InResetForTest();
        UiWindowFixture::TearDown();
    }

    FrameId Button() const { return FrameGetChild(m_dialog, ACT_DLG_LOGIN_CHILD_BTN_NET_DIAG); }
    static std::string LogFile() {
        char16_t path[OS_MAX_PATH];
        ActNetDiagLogPath(path, OS_MAX_PATH);
        char narrow[4096];
        OsPathToNarrow(narrow, sizeof(narrow), path);
        return TestSupport::ReadFile(narrow);
    }
    // Render passes of the event loop, each advancing the frame timers, until the button is back.
    u32 RunUntilButtonBack(double seconds) {
        u32 passes = 0;
        const auto end = Clock::now() + std::chrono::duration<double>(seconds);
        while (!FrameIsEnabled(Button()) && Clock::now() < end) {
            FrameTimersAdvance(0.05f);
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
            ++passes;
        }
        return passes;
    }

    FrameId m_dialog = 0;
};

TEST_F(ActNetDiagTest, TheScreenKeepsRunningWhileTheDiagnosticsRun) {
    ASSERT_TRUE(Button());
    ASSERT_TRUE(FrameIsEnabled(Button()));
    const auto start = Clock::now();
    FrameSendMessage(Button(), CTLTEXTBTN_MSG_CLICK, 0, 0);
    const double clickSeconds = std::chrono::duration<double>(Clock::now() - start).count();
    EXPECT_LT(clickSeconds, 0.5) << "the click waits for no part of the run (its first command alone takes 1 s)";
    EXPECT_FALSE(FrameIsEnabled(Button())) << "one run at a time";

    const u32 passes = RunUntilButtonBack(20);
    const double runSeconds = std::chrono::duration<double>(Clock::now() - start).count();
    ASSERT_TRUE(FrameIsEnabled(Button())) << "the run ended within 20 s";
    EXPECT_GE(runSeconds, 1.0);
    EXPECT_GE(passes, 10u) << "the event loop ran its passes while the diagnostics ran";
    const std::string log = LogFile();
    EXPECT_NE(log.find("= Gathering adapter settings"), std::string::npos);
    EXPECT_NE(log.find("Test complete"), std::string::npos) << log;

    // Again, once the first run is done.
    FrameSendMessage(Button(), CTLTEXTBTN_MSG_CLICK, 0, 0);
    EXPECT_FALSE(FrameIsEnabled(Button()));
    RunUntilButtonBack(20);
    EXPECT_TRUE(FrameIsEnabled(Button()));
}

// Closing the dialog while a command hangs ends the run promptly and still writes the log.
TEST_F(ActNetDiagTest, ClosingTheDialogCancelsTheRun) {
    s_adapterCommand = STUCK;
    FrameSendMessage(Button(), CTLTEXTBTN_MSG_CLICK, 0, 0);
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    const auto start = Clock::now();
    FrameDestroy(m_dialog);
    EXPECT_LT(std::chrono::duration<double>(Clock::now() - start).count(), 5.0);
    EXPECT_NE(LogFile().find("Test canceled"), std::string::npos);
}

TEST_F(ActNetDiagTest, TheSupportLinkOpensTheHelpCentre) {
    const FrameId link = FrameGetChild(m_dialog, ACT_DLG_LOGIN_CHILD_SUPPORT);
    ASSERT_TRUE(link);
    FrameSendMessage(link, CTLTEXTBTN_MSG_CLICK, 0, 0);
    char url[256] = {};
    UrlBuildDefault(URL_ID_HELP_HOME, sizeof(url), url);
    EXPECT_EQ(s_urls, std::vector<std::string>{url});
}

}  // namespace

}  // namespace ActNetDiagTests
