// The crash dialog with a fake mail, driven by injected events and the test clock; and a
// real assertion whose report reaches a dialog-mode copy of this program.
#include <SDL2/SDL.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "Base/Os/Linux/Exe/ErrDump/Err.h"
#include "Base/Os/Linux/Exe/ErrDump/ErrDialogDlg.h"
#include "Base/Os/Linux/Exe/ExeTime.h"
#include "Base/Os/Linux/OsMessageBox.h"
#include "Base/Rtl/Assert.h"
#include "Platform/Sdl/Sdl.h"
#include "Platform/Sdl/SdlTest.h"
#include "Tests/Support/MessageBoxCapture.h"
#include "Tests/Support/TestSupport.h"
#include "Tests/Support/WindowFixture.h"

namespace {

// A send that ends when the test says so.
struct FakeMail {
    // Tests read these counters to see how many sends were begun and abandoned.
    int started = 0, stopped = 0;
    bool done = false;
    u32 result = 0;
    std::string notes;
    bool includeAddress = false;
};
// The procs below are lambdas without captures, as plain function pointers require, so this global
// is their only way to the running test's mail. It must be set whenever the fake procs are
// installed.
FakeMail* s_mail = nullptr;

// In order: start a send, poll it, stop it. Poll and stop ignore the pointer they are given and
// use s_mail.
const ErrMailProcs s_fakeProcs = {
    [](const ErrMailRequest& r) -> void* {
        ++s_mail->started;
        s_mail->notes = r.notes;
        s_mail->includeAddress = r.includeAddress;
        return s_mail;
    },
    [](void*, u32* result) {
        *result = s_mail->result;
        // The result is written on every poll, finished or not, so a test has to set both `done`
        // and `result` before it pumps again.
        return s_mail->done;
    },
    [](void*) { ++s_mail->stopped; },
};

class CrashDialogTest : public WindowFixture {
protected:
    void SetUp() override {
        WindowFixture::SetUp();
        s_mail = &mail;
        // Installed after s_mail is set, because the procs dereference it without a check.
        ErrSetMailProcs(&s_fakeProcs);
    }
    void TearDown() override {
        // The reverse of SetUp: the fake procs are withdrawn before the pointer they use is
        // cleared.
        ErrSetMailProcs(nullptr);
        s_mail = nullptr;
        WindowFixture::TearDown();
    }
    // Clicks the control's centre.
    static void Click(CErrCrashDlg& dlg, int id) {
        const OsCtl* c = dlg.Find(id);
        // A failed ASSERT leaves only this helper, not the test that called it, so later
        // expectations may fail as well.
        ASSERT_TRUE(c);
        void* hwnd = OsWindowGetHandle(&dlg);
        const int x = (c->rect.left + c->rect.right) / 2, y = (c->rect.top + c->rect.bottom) / 2;
        // Press and release are both queued before the pump runs, and the closing Drain delivers
        // them, so the command's effects can be checked as soon as Click returns.
        SdlTestMouseButton(hwnd, 1, true, x, y);
        SdlTestMouseButton(hwnd, 1, false, x, y);
        Drain();
    }
    FakeMail mail;
    CMessageBoxCapture capture;
    // Bound to a member of `capture`, so it has to be declared after it: members are initialised
    // in declaration order.
    std::vector<CMessageBoxCapture::Box>& boxes = capture.boxes;
};

TEST_F(CrashDialogTest, LayoutAndDetailsGrowOnce) {
    CErrCrashDlg dlg("Thornvale", "Assertion", "x.cpp", 7, ERR_REPORT_CHARS, "the report");
    ASSERT_TRUE(dlg.Open());
    u32 w = 0, h = 0;
    OsWindowGetSize(&dlg, &w, &h);
    EXPECT_EQ(w, 632u);  // 630 rounded up to a multiple of 4
    EXPECT_EQ(h, 228u);  // 122 dialog units of 15 / 8 pixels
    EXPECT_TRUE(dlg.HasFlag(ERRDLG_DETAILS, OSCTL_HIDDEN));
    Click(dlg, ERRDLG_SHOW_DETAILS);
    u32 w2 = 0, h2 = 0;
    OsWindowGetSize(&dlg, &w2, &h2);
    // 130 units of 15 / 8 pixels are 243 after truncation; 228 + 243 = 471, which rounds up to
    // 472, the next multiple of 4.
    EXPECT_EQ(h2, (228u + (u32)OsDluY(130) + 3) & ~3u);
    EXPECT_TRUE(dlg.HasFlag(ERRDLG_SHOW_DETAILS, OSCTL_HIDDEN));
    EXPECT_FALSE(dlg.HasFlag(ERRDLG_DETAILS, OSCTL_HIDDEN));
    // The button is hidden by now and cannot be clicked, so the command is sent directly. A second
    // one must not add the height again.
    dlg.OnCommand(ERRDLG_SHOW_DETAILS);
    u32 w3 = 0, h3 = 0;
    OsWindowGetSize(&dlg, &w3, &h3);
    EXPECT_EQ(h3, h2);
}

TEST_F(CrashDialogTest, NotesHaveALimit) {
    CErrCrashDlg dlg("Thornvale", "Assertion", "x.cpp", 7, ERR_REPORT_CHARS, "r");
    ASSERT_TRUE(dlg.Open());
    void* hwnd = OsWindowGetHandle(&dlg);
    const std::string chunk(100, 'n');
    for (int i = 0; i < 6; ++i) {
        // An SDL text event holds 32 bytes with its terminator, so the 100 characters go in as 30
        // + 30 + 30 + 10.
        for (size_t k = 0; k < chunk.size(); k += 30)
            SdlTestText(hwnd, chunk.substr(k, 30).c_str());
        Drain();
    }
    // 600 characters were typed in all, so the equality also requires the limit to be no more than
    // 600.
    EXPECT_EQ(strlen(dlg.GetText(ERRDLG_NOTES)), ERR_NOTES_CHARS);
}

TEST_F(CrashDialogTest, SendCountsDownAndEndsOnSuccess) {
    CErrCrashDlg dlg("Thornvale", "Assertion", "x.cpp", 7, ERR_REPORT_CHARS, "r");
    ASSERT_TRUE(dlg.Open());
    // No control is clicked first: the typed text must reach the notes of a freshly opened dialog
    // by itself.
    SdlTestText(OsWindowGetHandle(&dlg), "my notes");
    Drain();
    Click(dlg, ERRDLG_OK);
    EXPECT_EQ(mail.started, 1);
    EXPECT_EQ(mail.notes, "my notes");
    // The check box was never touched, so this is its initial state.
    EXPECT_TRUE(mail.includeAddress);
    // While a send runs, the OK button turns into the cancel button and carries the seconds left.
    EXPECT_STREQ(dlg.GetText(ERRDLG_OK), "Cancel send:60");
    EXPECT_TRUE(dlg.HasFlag(ERRDLG_CANCEL, OSCTL_HIDDEN));
    EXPECT_TRUE(dlg.HasFlag(ERRDLG_CHECK, OSCTL_HIDDEN));
    // The odd millisecond shows that the seconds are truncated: after exactly 1,000 the label
    // would be 59, after 1,001 it is 58.
    Now() += 1001;
    Drain();
    EXPECT_STREQ(dlg.GetText(ERRDLG_OK), "Cancel send:58");  // (60,000 - 1,001) / 1,000
    mail.done = true;
    mail.result = 0;
    // The dialog learns of the finished send by polling, so the clock has to move before the pump
    // can bring the news.
    Now() += 50;
    Drain();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].text, ErrDialogText(6));
    EXPECT_TRUE(dlg.m_ended);
    // Ending must not have started a second send.
    EXPECT_EQ(mail.started, 1);
}

TEST_F(CrashDialogTest, FailureOrDeadlineKeepsItOpen) {
    for (bool deadline : {false, true}) {
        // Both rounds share one fixture, so the first round's finished mail and its message box
        // are cleared; otherwise the deadline round would see a send that is already done.
        mail = FakeMail{};
        boxes.clear();
        CErrCrashDlg dlg("Thornvale", "Assertion", "x.cpp", 7, ERR_REPORT_CHARS, "r");
        ASSERT_TRUE(dlg.Open());
        Click(dlg, ERRDLG_OK);
        if (deadline) {
            // One millisecond short of the 60,000 allowed: the send is still pending and no
            // message may appear.
            Now() += 59999;
            Drain();
            EXPECT_TRUE(boxes.empty());
            Now() += ERRDLG_TIMER_MS;  // the next poll after the deadline
        } else {
            mail.done = true;
            mail.result = 5;
            Now() += 50;
        }
        Drain();
        ASSERT_EQ(boxes.size(), 1u) << deadline;
        EXPECT_EQ(boxes[0].text, ErrDialogText(7));
        // Unlike success, a failure leaves the dialog up after its message, with OK hidden so that
        // the send cannot be started again from it.
        EXPECT_FALSE(dlg.m_ended);
        EXPECT_TRUE(OsWindowExists(&dlg));
        EXPECT_TRUE(dlg.HasFlag(ERRDLG_OK, OSCTL_HIDDEN));
        // Only the close request is left: it ends the dialog.
        SdlTestClose(OsWindowGetHandle(&dlg));
        Drain();
        EXPECT_FALSE(OsWindowExists(&dlg));
    }
}

TEST_F(CrashDialogTest, SecondOkWhileSendingCloses) {
    // Allocated on the heap so that the test can destroy the dialog before it looks at the mail's
    // stop count; `mail` belongs to the fixture and outlives it.
    CErrCrashDlg* dlg = new CErrCrashDlg("Thornvale", "Assertion", "x.cpp", 7, ERR_REPORT_CHARS, "r");
    ASSERT_TRUE(dlg->Open());
    Click(*dlg, ERRDLG_OK);
    // The same control, now labelled as the cancel button. The fake is never marked done, so the
    // dialog ends here with its send still pending.
    Click(*dlg, ERRDLG_OK);
    EXPECT_TRUE(dlg->m_ended);
    delete dlg;  // the send still running is stopped
    EXPECT_EQ(mail.stopped, 1);
}

TEST(CrashDialogDeathTest, AssertionReachesTheDialogCopy) {
    TestSupport::TempDir dir;
    // The assertion ends the process it fires in, so it runs in a child, whose exit code and
    // output are checked here. The environment changes stay in the child too.
    const TestSupport::ChildResult r = TestSupport::RunChild([&] {
        // Puts the log under the temporary directory, where the test reads it back below.
        setenv("XDG_STATE_HOME", dir.Path().c_str(), 1);
        // Answers the dialog in advance, so that nobody has to click and no report is sent.
        setenv(ERR_DIALOG_ANSWER_ENV, "dontsend", 1);
        ErrEnableCrashDialog(true);
        ErrAssert("crash dialog check", "CrashDialogTest.cpp", 42);
    });
    EXPECT_EQ(r.exitCode, 1);
    // On failure only the first 2,000 characters of the child's output are printed.
    EXPECT_NE(r.output.find("Crash dialog: Assertion"), std::string::npos) << r.output.substr(0, 2000);
    const std::string log = TestSupport::ReadFile(dir.Path() + "/Thornvale/Halverd.log");
    EXPECT_NE(log.find("crash dialog check"), std::string::npos);
}

}  // namespace
