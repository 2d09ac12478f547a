// Services that the platform layer takes from the runtime library and the core platform
// modules: the millisecond clock, the log, the thread's property context and text
// conversion. Kept here until those modules are in the tree; callers include this header
// only, so switching over touches no caller.
#pragma once

#include "Base/Rtl/Types.h"

// The process millisecond clock; values are compared by signed difference only.
u32 ExeTimeGetMs();
// Replaces the clock for tests (null restores the real clock).
void ExeTimeSetTestClock(u32 (*clock)());

// Severities 0..3; the text goes to every installed sink.
void LogMsg(int severity, const char* format, ...) __attribute__((format(printf, 2, 3)));
using LogSinkProc = void (*)(int severity, const char* text);
void LogSetSink(LogSinkProc sink);

class PropContext;
PropContext* PropContextGet();
void PropContextSet(PropContext* context);

// UTF-8 <-> UTF-16. Both convert the whole source with its terminator and give the
// characters written without it; a source that does not fit gives capacity - 1 and a
// terminated destination.
u32 OsStrToWide(char16_t* dest, const char* src, u32 destChars);
u32 OsStrToNarrow(char* dest, const char16_t* src, u32 destBytes);
