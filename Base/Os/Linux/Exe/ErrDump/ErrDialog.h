// The crash dialog. A crash report is finished in a signal handler or an assertion, where no
// window may run; when the program has enabled the dialog, the crashed process hands the
// report (in a memory file) to a fresh copy of its own image started in dialog mode, waits
// for it and then ends as it would have. The copy shows the report's explanation, the report
// on request, takes notes and mails the report through the mail procedures.
#pragma once

#include "Base/Os/Linux/Exe/ErrDump/ErrMail.h"
#include "Base/Rtl/Types.h"

// The environment variable that starts a copy of the program in dialog mode (its value is
// the memory file's descriptor), and the one that answers the dialog by itself ("send" or
// "dontsend"; for tests).
constexpr char ERR_DIALOG_ENV[] = "THV_CRASH_DIALOG";
constexpr char ERR_DIALOG_ANSWER_ENV[] = "THV_CRASH_DIALOG_ANSWER";

constexpr u32 ERR_NOTES_CHARS = 512;

struct ErrMailRequest {
    const char* programName;
    const char* endpoint;
    const char* kind;
    const char* file;
    u32 line;
    const char* notes;  // UTF-8
    u32 capacity;
    const char* report;
    bool includeAddress;
};

// The mail of the report. start gives a handle (null: failed at once); finished answers
// whether the send has ended and with which result (0 = sent); stop ends a send that still
// runs and frees the handle (also called after it finished).
struct ErrMailProcs {
    void* (*start)(const ErrMailRequest& request);
    bool (*finished)(void* handle, u32* result);
    void (*stop)(void* handle);
};
void ErrSetMailProcs(const ErrMailProcs* procs);
void ErrSetMailEndpoint(const char* endpoint);

// Lets a crash start the dialog (the program does, at start, once it can show windows).
// The window system must be installable in the copy: see ErrSetDialogWindowStart.
void ErrEnableCrashDialog(bool enable);
// The procedure that brings the window system up in the dialog-mode copy (false: no display).
using ErrWindowStartProc = bool (*)();
void ErrSetDialogWindowStart(ErrWindowStartProc start);

// Called by the crash reporter after the report is written; async-signal-safe up to the
// copy's start. Does nothing unless the dialog is enabled.
void ErrCrashDialogLaunch(const char* report, u32 bytes, const char* kind, const char* file, u32 line);

// In a copy started in dialog mode: reads the report, runs the dialog and gives true (the
// caller then ends the process). False when this is no dialog-mode copy.
bool ErrCrashDialogMain();

// Shows the dialog in this process and returns when it closes.
void ErrRunCrashDialog(const char* programName, const char* kind, const char* file, u32 line, u32 capacity,
                       const char* report);
