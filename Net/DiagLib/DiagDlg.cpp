// The network diagnostic tool's dialog.
#include "Net/DiagLib/DiagDlg.h"

#include "Base/Os/Linux/Exe/ExeIo.h"
#include "Base/Os/Linux/OsPath.h"
#include "Base/Rtl/Assert.h"
#include "Base/Rtl/Log.h"
#include "Base/Rtl/Str.h"
#include "Base/Services/Url.h"

namespace {

// The dialog's layout in dialog units: 190 x 100, six rows ten units apart, the button under
// them.
constexpr i32 DLG_W = 190, DLG_H = 100;
constexpr i32 ROW_TOP = 10, ROW_STEP = 10, ROW_H = 8;
constexpr i32 TITLE_X = 10, TITLE_W = 130, STATUS_X = 140, STATUS_W = 45;
constexpr i32 BUTTON_X = 70, BUTTON_Y = 80, BUTTON_W = 50, BUTTON_H = 12;

const char* const TITLES[DIAG_TESTS] = {
    "Gathering adapter settings",   "Detecting network connections", "Discovering external address",
    "Checking server connectivity", "Tracing network paths",         "Running DirectX diagnostic",
};

}  // namespace

CDiagDlg::~CDiagDlg() {
    Stop();
}

bool CDiagDlg::Start(const DiagConfig& config) {
    if (m_started)
        return false;
    m_owner = OsWindowGetKeyboardFocus();
    if (Create("Thornvale", DLG_W, DLG_H)) {
        for (u32 i = 0; i < DIAG_TESTS; ++i) {
            const i32 y = ROW_TOP + ROW_STEP * (i32)i;
            Add(DIAG_DLG_TITLE_FIRST + (int)i, OSCTL_STATIC, TITLE_X, y, TITLE_W, ROW_H, 0, TITLES[i]);
            Add(DIAG_DLG_STATUS_FIRST + (int)i, OSCTL_STATIC, STATUS_X, y, STATUS_W, ROW_H, 0, "");
        }
        Add(DIAG_DLG_BUTTON, OSCTL_BUTTON, BUTTON_X, BUTTON_Y, BUTTON_W, BUTTON_H, OSCTL_DEFAULT | OSCTL_TABSTOP,
            "&Cancel");
        OsWindowSetTimer(this, DIAG_DLG_POLL_MS);
        m_hadWindow = true;
    } else {
        LogMsg(2, "Network diagnostics: no window for the dialog; the run goes on without one");
    }
    DiagFront front{};
    front.context = this;
    front.testState = TestState;
    front.runState = RunState;
    front.ended = Ended;
    m_run = DiagStart(config, front);
    if (!m_run) {
        LogMsg(2, "Network diagnostics: a run is going already");
        OsWindowClose(this);
        return false;
    }
    m_started = true;
    Update();
    return true;
}

void CDiagDlg::TestState(void* context, u32 test, u32 done) {
    auto* dlg = static_cast<CDiagDlg*>(context);
    std::lock_guard<std::mutex> l(dlg->m_lock);
    if (test < DIAG_TESTS)
        dlg->m_tests[test] = done ? 2 : 1;
}

void CDiagDlg::RunState(void* context, u32 state) {
    auto* dlg = static_cast<CDiagDlg*>(context);
    std::lock_guard<std::mutex> l(dlg->m_lock);
    dlg->m_reportedState = state;
}

void CDiagDlg::Ended(void* context, bool canceled) {
    auto* dlg = static_cast<CDiagDlg*>(context);
    std::lock_guard<std::mutex> l(dlg->m_lock);
    dlg->m_reportedEnd = true;
    dlg->m_reportedCanceled = canceled;
}

void CDiagDlg::ShowState(u32 state) {
    m_state = state;
    switch (state) {
        case DIAG_STATE_RUNNING:
            SetText(DIAG_DLG_BUTTON, "&Cancel");
            SetFlag(DIAG_DLG_BUTTON, OSCTL_DISABLED, false);
            Focus(DIAG_DLG_BUTTON);
            break;
        case DIAG_STATE_CANCELING:
            SetText(DIAG_DLG_BUTTON, "Canceling");
            SetFlag(DIAG_DLG_BUTTON, OSCTL_DISABLED, true);
            break;
        case DIAG_STATE_DONE:
            SetText(DIAG_DLG_BUTTON, "&View results");
            SetFlag(DIAG_DLG_BUTTON, OSCTL_DISABLED, false);
            Focus(DIAG_DLG_BUTTON);
            break;
        default:
            ASSERT_SWITCH(state);
            break;
    }
}

void CDiagDlg::Update() {
    u32 tests[DIAG_TESTS];
    u32 state;
    bool ended, canceled;
    {
        std::lock_guard<std::mutex> l(m_lock);
        for (u32 i = 0; i < DIAG_TESTS; ++i)
            tests[i] = m_tests[i];
        state = m_reportedState;
        ended = m_reportedEnd;
        canceled = m_reportedCanceled;
    }
    for (u32 i = 0; i < DIAG_TESTS; ++i)
        if (tests[i]) {
            const char* text = tests[i] == 2 ? "Complete" : "Testing...";
            if (StrCmpA(GetText(DIAG_DLG_STATUS_FIRST + (int)i), text))
                SetText(DIAG_DLG_STATUS_FIRST + (int)i, text);
        }
    if (state != m_state)
        ShowState(state);
    if (ended && m_run) {
        // The thread has told its end: the wait is for its last return only.
        m_canceled = DiagFinish(m_run) || canceled;
        m_run = nullptr;
        LogMsg(1, "Network diagnostics: %s", m_canceled ? "cancelled" : "complete, written to NetworkDiag.log");
        // A cancelled run closes the dialog with nothing to offer; a complete one waits for
        // "View results".
        if (m_canceled)
            Close(DIAG_DLG_CANCELED);
    }
    // The close box took the window away: it asks what the button would have asked.
    if (m_hadWindow && m_end == DIAG_DLG_OPEN && !OsWindowExists(this)) {
        if (!m_closeSeen)
            OsWindowFocus(m_owner);
        m_closeSeen = true;
        if (m_run && m_state == DIAG_STATE_RUNNING)
            DiagCancel(m_run);
        else if (!m_run && !m_canceled)
            m_end = DIAG_DLG_VIEW_RESULTS;
    }
    if (m_dirty && OsWindowExists(this)) {
        m_dirty = false;
        OsWindowRepaint(this);
    }
}

void CDiagDlg::OnCommand(int id) {
    if (id != DIAG_DLG_BUTTON)
        return;
    switch (m_state) {
        case DIAG_STATE_RUNNING:
            if (m_run)
                DiagCancel(m_run);
            Update();
            break;
        case DIAG_STATE_DONE:
            Close(DIAG_DLG_VIEW_RESULTS);
            break;
        default:
            break;  // canceling: the run's end closes the dialog
    }
}

void CDiagDlg::OnInput(const OsInputEvent& event) {
    COsDialog::OnInput(event);
    // An owner that pumps the window without idle passes (the login screen's loop) still sees
    // a press drawn.
    if (m_dirty && OsWindowExists(this)) {
        m_dirty = false;
        OsWindowRepaint(this);
    }
}

void CDiagDlg::Close(DiagDlgEnd end) {
    if (m_end == DIAG_DLG_OPEN)
        m_end = end;
    if (OsWindowExists(this)) {
        OsWindowKillTimer(this);
        EndDialog(m_end);
        // The keyboard goes back to the window the dialog came up over.
        OsWindowFocus(m_owner);
    }
}

void CDiagDlg::Stop() {
    if (m_run) {
        DiagCancel(m_run);
        DiagFinish(m_run);
        m_run = nullptr;
        m_canceled = true;
        LogMsg(1, "Network diagnostics: cancelled");
    }
    Close(DIAG_DLG_CANCELED);
}

bool DiagRunDialog(const char16_t* logPath) {
    DiagConfig config;
    DiagDefaultConfig(&config, logPath);
    CDiagDlg dlg;
    if (!dlg.Start(config))
        return false;
    LogMsg(1, "Network diagnostics: the dialog runs");
    // The window's close box asks what Cancel asks while the run goes, and what "View results"
    // does once it is over; the window itself is gone at once, so the run's end is waited for
    // here.
    while (dlg.End() == DIAG_DLG_OPEN) {
        if (OsWindowExists(&dlg)) {
            // A pump that ends while the window stands means the program is asked to quit.
            if (!OsWindowPump(true) && OsWindowExists(&dlg)) {
                dlg.Stop();
                break;
            }
            continue;
        }
        dlg.Update();
        if (dlg.End() != DIAG_DLG_OPEN || dlg.RunEnded())
            break;  // closed, or no window was made and the run is over
        ExeSleep(DIAG_DLG_POLL_MS);
    }
    const bool complete = dlg.RunEnded() && !dlg.RunCanceled();
    if (dlg.End() == DIAG_DLG_VIEW_RESULTS) {
        char path[4096];
        OsPathToNarrow(path, sizeof(path), logPath);
        LogMsg(1, "Network diagnostics: opening the log");
        UrlOpenFile(path);
    }
    return complete;
}
