// The log: diagnostic messages from every module, formatted to wide text and handed to up to
// four sinks. The sink the program installs keeps every message in one process-wide list in
// memory, read through log queues: the main body keeps one queue open from start-up so that
// everything logged stays held, and the crash report reads them all through a second one.
//
// Messages that carry a source location are de-duplicated: the same text from the same place
// within 10,000 ms is dropped.
#pragma once

#include <cstdarg>

#include "Base/Rtl/Types.h"

constexpr u32 LOG_NUM_LOGTYPES = 4;  // severities 0 to 3
constexpr u32 LOG_NUM_SINKS = 4;
constexpr u32 LOG_MSG_CHARS = 1024;  // the longest message, terminator included
constexpr u32 LOG_DUP_WINDOW_MS = 10000;
constexpr u32 LOG_SEVERITY_NONE = 4;  // what a read gives when no message is left

enum : u32 {
    LOG_QUEUE_FLAG_HEAD = 1,  // read every message still held, not only those logged from now on
};

using LogSinkProc = void (*)(u32 severity, const char16_t* text);

void LogMsg(int severity, const char* format, ...);
void LogMsgW(int severity, const char16_t* format, ...);
void LogMsgV(int severity, const char16_t* format, va_list args);
// Located messages, de-duplicated and delivered at severity 1 (the given severity is checked).
void LogMsgAt(int severity, const char* file, int line, const char* format, ...);
void LogMsgAtW(int severity, const char* file, int line, const char16_t* format, ...);

#define LOG_AT(severity, ...) LogMsgAt((severity), __FILE__, __LINE__, __VA_ARGS__)

// Installs a sink in the first free entry; false when all four are taken.
bool LogSinkAdd(LogSinkProc sink);
void LogSinkRemove(LogSinkProc sink);

struct LogQueue;
LogQueue* LogQueueOpen(u32 flags);
// The next message's text, valid until the next read or the close of this queue; null (and
// severity LOG_SEVERITY_NONE) when there is none.
const char16_t* LogQueueRead(LogQueue* logQ, u32* severity);
void LogQueueClose(LogQueue* logQ);

// Calls proc with every message still held, oldest first: what a queue opened at the head
// would read. For the crash report: it allocates nothing and gives up (false) when another
// thread keeps the log locked for a second.
using LogHeldProc = void (*)(void* context, u32 severity, const char16_t* text);
bool LogForEachHeld(LogHeldProc proc, void* context);
