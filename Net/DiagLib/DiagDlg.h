// The network diagnostic tool's dialog: a plain window with the six tests' titles, a status
// beside each ("Testing...", then "Complete") and one button that cancels the run while it
// goes and offers the log once it is written. The run itself is the tool's (Diag.h), on its
// own thread; the dialog takes what it reports on the thread that pumps the windows, from its
// window timer.
//
// The program's -diag option runs the dialog modally (DiagRunDialog); the login screen keeps
// one open beside itself while its frames go on (CDiagDlg driven by the screen's timer). Where
// no window can be made the run goes on without one and ends as it would with the dialog.
#pragma once

#include <mutex>

#include "Base/Os/Linux/OsCtl.h"
#include "Net/DiagLib/Diag.h"

// Control ids: the button is Cancel's; the titles and the statuses are numbered by test.
constexpr int DIAG_DLG_BUTTON = 2;
constexpr int DIAG_DLG_TITLE_FIRST = 2000;
constexpr int DIAG_DLG_STATUS_FIRST = 3000;
// How often the dialog looks at what the run reported.
constexpr u32 DIAG_DLG_POLL_MS = 100;

// How a dialog ended: still open, closed after a cancelled run (nothing to offer), or closed
// by "View results" (the log to be opened).
enum DiagDlgEnd : int {
    DIAG_DLG_OPEN = -1,
    DIAG_DLG_CANCELED = 0,
    DIAG_DLG_VIEW_RESULTS = 1,
};

class CDiagDlg : public COsDialog {
public:
    CDiagDlg() = default;
    ~CDiagDlg() override;
    CDiagDlg(const CDiagDlg&) = delete;
    CDiagDlg& operator=(const CDiagDlg&) = delete;

    // Starts the run and opens the window (the window failing leaves the run going unseen);
    // false when another run is going.
    bool Start(const DiagConfig& config);
    // Takes what the run reported into the controls and repaints; called from the window
    // timer, and by an owner that pumps no plain windows of its own.
    void Update();
    // True once the run has ended and its log is written (the thread is gone).
    bool RunEnded() const { return m_run == nullptr && m_started; }
    bool RunCanceled() const { return m_canceled; }
    DiagDlgEnd End() const { return m_end; }
    // Asks the run to stop (the button's Cancel), waits for its end and closes the window.
    void Stop();
    u32 State() const { return m_state; }

    void OnCommand(int id) override;
    void OnTimer() override { Update(); }
    void OnInput(const OsInputEvent& event) override;

private:
    static void TestState(void* context, u32 test, u32 done);
    static void RunState(void* context, u32 state);
    static void Ended(void* context, bool canceled);
    void ShowState(u32 state);
    void Close(DiagDlgEnd end);

    DiagRun* m_run = nullptr;
    void* m_owner = nullptr;  // the window that had the keyboard when the dialog came up
    bool m_started = false;
    bool m_hadWindow = false;
    bool m_closeSeen = false;  // the close box took the window away
    bool m_canceled = false;
    u32 m_state = DIAG_STATE_RUNNING;
    DiagDlgEnd m_end = DIAG_DLG_OPEN;

    // What the Diag thread reported, taken by Update.
    std::mutex m_lock;
    u32 m_tests[DIAG_TESTS] = {};  // 0 not started, 1 testing, 2 complete
    u32 m_reportedState = DIAG_STATE_RUNNING;
    bool m_reportedEnd = false;
    bool m_reportedCanceled = false;
};

// The -diag option: runs the dialog modally with the deployment's targets, writing the log at
// the path. When the player asks to view the results, the log is opened with the desktop's
// opener. True when the run completed.
bool DiagRunDialog(const char16_t* logPath);
