// The crash dialog's window (controls and their handling), for the dialog-mode copy and
// the tests.
#pragma once

#include "Base/Os/Linux/Exe/ErrDump/ErrDialog.h"
#include "Base/Os/Linux/OsCtl.h"

const ErrMailProcs* ErrGetMailProcs();
const char* ErrGetMailEndpoint();
// The text of a slot: the one set with ErrSetText, else the built-in one.
const char* ErrDialogText(u32 slot);

enum : int {
    ERRDLG_OK = 1,
    ERRDLG_CANCEL = 2,
    ERRDLG_TEXT1 = 1000,
    ERRDLG_TEXT2 = 1001,
    ERRDLG_NOTES_LABEL = 1002,
    ERRDLG_DETAILS = 1003,
    ERRDLG_NOTES = 1004,
    ERRDLG_CHECK = 1005,
    ERRDLG_SHOW_DETAILS = 1006,
};

constexpr u32 ERRDLG_TIMER_MS = 50;

class CErrCrashDlg : public COsDialog {
public:
    CErrCrashDlg(const char* programName, const char* kind, const char* file, u32 line, u32 capacity,
                 const char* report);
    ~CErrCrashDlg() override;
    bool Open();
    void OnCommand(int id) override;
    void OnTimer() override;

    u32 m_attempts = 0;
    void* m_mail = nullptr;
    bool m_mailDone = false;
    u32 m_deadline = 0;
    u32 m_secondsShown = 0xFFFFFFFFu;
    const char* m_programName;
    const char* m_kind;
    const char* m_file;
    u32 m_line;
    u32 m_capacity;
    const char* m_report;

private:
    void StartSend();
    void ShowSeconds(u32 seconds);
    void Finish(bool sent);
};
