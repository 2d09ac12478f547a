// The crash dialog's window.
#include "Base/Os/Linux/Exe/ErrDump/ErrDialogDlg.h"

#include <cstdio>
#include <cstring>

#include "Base/Os/Linux/Exe/ExeTime.h"
#include "Base/Os/Linux/OsMessageBox.h"
#include "Base/Os/Linux/OsStr.h"
#include "Base/Os/Linux/Exe/ErrDump/Err.h"

namespace {

// The order is the slot numbering shared with ErrSetText: Open uses slots 0 to 5 and 9, Finish
// uses 6 and 7, and FormatSeconds uses 8.
const char* const s_builtIn[ERR_TEXT_SLOTS] = {
    "&Send report to Halverd",
    "Don't send",
    ("A serious error has occurred that prevents the program from continuing to run; however, your help can help "
     "prevent this error from occurring in the future by reporting the error to Halverd. Please press the send "
     "button to report this error."),
    ("Your assistance in tracking this error is greatly appreciated, and your email address will not be used for "
     "any purpose other than in relation to this error report."),
    "&Please enter any notes you think might be helpful to solving this problem.",
    "&Include email reply address",
    "Your error log has been sent to Halverd. Your help is appreciated!",
    "An error prevented your email from being sent to Halverd!",
    "Cancel send:%u",
    "Sho&w details >>",
};

constexpr i32 DLG_W = 420, DLG_H = 122;
// The details box's bottom edge less the notes box's, in dialog units.
constexpr i32 DETAILS_GROWTH = (121 + 126) - (84 + 33);

// A text for the countdown: the slot's format when it takes exactly one number.
void FormatSeconds(char* out, size_t bytes, u32 seconds) {
    const char* format = ErrDialogText(8);
    const char* at = strstr(format, "%u");
    // A set text may lack the number or hold other conversions, so they are counted, with "%%"
    // skipped as a literal. For 30 seconds "Cancel send:%u" gives "Cancel send:30", while a plain
    // "Stop" falls back to "Stop 30".
    u32 conversions = 0;
    for (const char* p = format; *p; ++p)
        if (*p == '%')
            conversions += p[1] == '%' ? (++p, 0) : 1;
    if (at && conversions == 1)
        std::snprintf(out, bytes, format, seconds);
    else
        std::snprintf(out, bytes, "%s %u", format, seconds);
}

}  // namespace

// A text set through ErrSetText wins over the built-in one. A slot beyond the table with no set
// text gives an empty string, so callers need no null check.
const char* ErrDialogText(u32 slot) {
    const char* text = ErrGetText(slot);
    return text ? text : (slot < ERR_TEXT_SLOTS ? s_builtIn[slot] : "");
}

CErrCrashDlg::CErrCrashDlg(const char* programName, const char* kind, const char* file, u32 line, u32 capacity,
                           const char* report)
    : m_programName(programName ? programName : ""),
      m_kind(kind ? kind : ""),
      m_file(file ? file : ""),
      m_line(line),
      m_capacity(capacity),
      m_report(report ? report : "") {}

CErrCrashDlg::~CErrCrashDlg() {
    // A send that still runs ends with the dialog.
    const ErrMailProcs* mail = ErrGetMailProcs();
    // Also needed after a finished send, because stop is what frees the handle that start gave.
    if (m_mail && mail && mail->stop)
        mail->stop(m_mail);
    m_mail = nullptr;
}

bool CErrCrashDlg::Open() {
    const bool ok = Create(m_programName, DLG_W, DLG_H);
    Add(ERRDLG_TEXT1, OSCTL_STATIC, 10, 3, 399, 24, 0, ErrDialogText(2));
    Add(ERRDLG_TEXT2, OSCTL_STATIC, 10, 30, 399, 16, 0, ErrDialogText(3));
    Add(ERRDLG_SHOW_DETAILS, OSCTL_BUTTON, 10, 49, 100, 14, OSCTL_TABSTOP, ErrDialogText(9));
    Add(ERRDLG_OK, OSCTL_BUTTON, 212, 49, 120, 14, OSCTL_TABSTOP | OSCTL_DEFAULT, ErrDialogText(0));
    Add(ERRDLG_CANCEL, OSCTL_BUTTON, 339, 49, 70, 14, OSCTL_TABSTOP, ErrDialogText(1));
    Add(ERRDLG_CHECK, OSCTL_CHECK, 180, 64, 229, 10, OSCTL_TABSTOP | OSCTL_CHECKED, ErrDialogText(5));
    Add(ERRDLG_NOTES_LABEL, OSCTL_STATIC, 10, 73, 399, 8, 0, ErrDialogText(4));
    Add(ERRDLG_NOTES, OSCTL_EDIT, 10, 84, 399, 33, OSCTL_TABSTOP | OSCTL_WANTRETURN, "", ERR_NOTES_CHARS);
    // Starts hidden below the notes box, which ends at 84 + 33 = 117; the window is only 122 high
    // until the details are asked for.
    Add(ERRDLG_DETAILS, OSCTL_SCROLL, 10, 121, 399, 126, OSCTL_HIDDEN, m_report);
    Focus(ERRDLG_NOTES);
    // The crashed program's window (full screen, perhaps) stays where it was: the crashed
    // process may make no window call from where its report is finished. The dialog comes up
    // in front of it with the keyboard instead.
    if (ok)
        OsWindowFocus(OsWindowGetHandle(this));
    return ok;
}

void CErrCrashDlg::ShowSeconds(u32 seconds) {
    // Timer ticks that fall within the same second leave the button's text alone.
    if (seconds == m_secondsShown)
        return;
    m_secondsShown = seconds;
    char text[128];
    FormatSeconds(text, sizeof(text), seconds);
    SetText(ERRDLG_OK, text);
}

void CErrCrashDlg::StartSend() {
    // From here on the OK button cancels the send instead of starting one, and OnTimer begins to
    // act.
    m_attempts = 1;
    OsWindowSetTimer(this, ERRDLG_TIMER_MS);
    SetFlag(ERRDLG_CHECK, OSCTL_HIDDEN, true);
    SetFlag(ERRDLG_CANCEL, OSCTL_HIDDEN, true);
    // Hiding the check box does not clear its checked flag, so the user's choice can still be read
    // here.
    const bool includeAddress = HasFlag(ERRDLG_CHECK, OSCTL_CHECKED);
    SetFlag(ERRDLG_CHECK, OSCTL_DISABLED, true);
    // The notes: at most 512 characters, passed on as UTF-8.
    char16_t wide[ERR_NOTES_CHARS + 1];
    OsStrToWide(wide, GetText(ERRDLG_NOTES), ERR_NOTES_CHARS + 1);
    // Each UTF-16 unit needs at most three bytes of UTF-8 (a surrogate pair takes four for its two
    // units), so 512 units fit in 1536 bytes plus the terminator.
    char notes[ERR_NOTES_CHARS * 3 + 1];
    OsStrToNarrow(notes, wide, sizeof(notes));
    SetFlag(ERRDLG_NOTES, OSCTL_DISABLED, true);
    const ErrMailProcs* mail = ErrGetMailProcs();
    const ErrMailRequest request = {m_programName, ErrGetMailEndpoint(), m_kind, m_file, m_line,
                                    notes, m_capacity, m_report, includeAddress};
    // The request and the notes live on this stack frame, so start must copy whatever the send
    // still needs after it returns.
    m_mail = mail && mail->start ? mail->start(request) : nullptr;
    m_mailDone = !m_mail;
    m_deadline = ExeTimeGetMs() + ERR_MAIL_TIMEOUT_MS;
    ShowSeconds(ERR_MAIL_TIMEOUT_MS / 1000);
}

void CErrCrashDlg::Finish(bool sent) {
    // Stopped first, so that no tick arrives while the message box is open.
    OsWindowKillTimer(this);
    SetFlag(ERRDLG_OK, OSCTL_HIDDEN, true);
    OsMessageBox(OsWindowGetHandle(this), ErrDialogText(sent ? 6 : 7), m_programName, OS_MB_OK);
    // Only a successful send closes the dialog from here.
    if (sent)
        EndDialog(ERRDLG_OK);
}

// Besides the window's own buttons, ErrRunCrashDialog calls this directly to play a scripted
// answer.
void CErrCrashDlg::OnCommand(int id) {
    switch (id) {
        case ERRDLG_SHOW_DETAILS: {
            if (HasFlag(ERRDLG_SHOW_DETAILS, OSCTL_HIDDEN))
                return;
            u32 w = 0, h = 0;
            OsWindowGetSize(this, &w, &h);
            // DETAILS_GROWTH is 247 - 117 = 130 dialog units, which makes room for the details
            // box, whose lower edge is at 247. The button is hidden afterwards and the check above
            // ignores a repeat, so the window grows once.
            OsWindowSetSize(this, w, h + (u32)OsDluY(DETAILS_GROWTH));
            SetFlag(ERRDLG_SHOW_DETAILS, OSCTL_HIDDEN, true);
            SetFlag(ERRDLG_DETAILS, OSCTL_HIDDEN, false);
            return;
        }
        case ERRDLG_OK:
            // The first press starts the send. A press while it runs ends the dialog, and the
            // destructor then stops the mail; once the send is over, a press does nothing.
            if (!m_attempts)
                StartSend();
            else if (m_mail && !m_mailDone)
                EndDialog(ERRDLG_CANCEL);
            return;
        case ERRDLG_CANCEL:
            EndDialog(ERRDLG_CANCEL);
            return;
        default:
            return;
    }
}

void CErrCrashDlg::OnTimer() {
    if (!m_attempts || m_mailDone)
        return;
    // The difference is signed, so it turns negative when the deadline has passed instead of
    // becoming a huge count.
    const i32 left = (i32)(m_deadline - ExeTimeGetMs());
    // Whole seconds, rounded down: 29999 ms shows 29, and the last 999 ms show 0 while the send
    // may still succeed.
    ShowSeconds(left > 0 ? (u32)left / 1000 : 0);
    const ErrMailProcs* mail = ErrGetMailProcs();
    // Anything but 0 means failure, so the send counts as failed unless finished stores a 0.
    u32 result = 1;
    // Asked before the deadline is tested, so a send that completes on the last tick still counts
    // as sent.
    if (m_mail && mail && mail->finished && mail->finished(m_mail, &result)) {
        m_mailDone = true;
        Finish(result == 0);
        return;
    }
    if (left <= 0) {
        // Set before Finish opens its message box, so that a late tick or button press finds the
        // send already over. The handle itself stays until the destructor stops it.
        m_mailDone = true;
        Finish(false);
    }
}
