// The crash and assertion handler.
//
// ErrAssert and ExeFatalf (Base/Rtl/Assert.h) and the fatal signals (SIGSEGV, SIGBUS,
// SIGILL, SIGFPE, SIGABRT) write one crash report: the kind of failure, the program, the
// machine, the failing thread's registers, code, call trace and stack, the recent error log
// and the extra sections registered below. The report is appended to "Halverd.log" in the
// log folder (ExeGetLogFolder) and written to standard error; for a signal "Crash.dmp", a
// minidump of the failing thread, is written beside it. Then the process ends: exit code 1
// for an assertion, the signal's default action for a signal. A breakpoint trap (SIGTRAP)
// without a debugger is skipped and execution continues.
//
// The handlers are installed by a static initialiser. Signals run on an alternate stack so
// that a stack overflow is reported too; a thread that the platform starts must call
// ErrThreadInit once to get its own alternate stack.
#pragma once

#include <string>

#include "Base/Rtl/Types.h"

constexpr u32 ERR_REPORT_CHARS = 0x80000;  // the report text's capacity
constexpr u32 ERR_TEXT_SLOTS = 10;

// Appends "*--> title <--*" and the text to the extra sections that every crash report
// carries ("Open files", "Game Context", ...).
void ErrReportSection(const char* title, const char* text);
// The extra sections as a report would write them (for diagnostics and tests).
std::string ErrReportSectionsText();

// A section written while a report is made, on the failing thread, possibly inside a signal
// handler: it may not allocate or take locks. It writes "*--> title <--*" and its text into
// the buffer (at most `bytes` - 1 characters and a terminator) and gives the length; 0 for
// nothing. One procedure; the last one set holds.
using ErrSectionProc = u32 (*)(char* buffer, u32 bytes);
void ErrSetSectionProc(ErrSectionProc proc);

// Report text slot index (0 to 9) for the crash dialog; the text is kept by pointer.
// Indexes of 10 or more are ignored.
void ErrSetText(u32 index, const char* text);
const char* ErrGetText(u32 index);

// The build number written in the report's App block.
void ErrSetProgramBuild(u32 build);

// Gives the calling thread an alternate signal stack (idempotent); released when the
// thread ends.
void ErrThreadInit();

// Installs the signal handlers again, after a library (a sanitizer, a test framework)
// replaced them. The static initialiser has already done this once.
void ErrInstallHandlers();

// Puts back the fatal-signal actions that were in place before the first ErrInstallHandlers
// (a sanitizer's, or the defaults), for a host that reports crashes itself, such as a fuzzing
// engine that keeps the input of each crash. The capture signal keeps its handler.
void ErrRestoreHandlers();

// One thread of a thread dump: its kernel thread id and its name (may be null).
struct ErrDumpThread {
    long tid;
    const char16_t* name;
};

// Appends a "Check Deadlock" report to the crash log: the App block, the System section and,
// for each listed thread, its registers, code, trace and stack, read while the thread is held
// in a handler of ERR_CAPTURE_SIGNAL. The process goes on. A thread that does not answer
// within a second is listed without registers. The caller (the watchdog) is not listed.
void ErrCheckDeadlock(const ErrDumpThread* threads, u32 count);

// The signal that holds a thread while it is dumped (a real-time signal the C library
// leaves free).
int ErrCaptureSignal();
