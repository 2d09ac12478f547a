#include "Base/Rtl/Log.h"

#include <pthread.h>
#include <time.h>

#include <new>

#include "Base/Os/Linux/OsLock.h"
#include "Base/Os/Linux/OsStr.h"
#include "Base/Rtl/Assert.h"
#include "Base/Rtl/List.h"
#include "Base/Rtl/Mem.h"
#include "Base/Rtl/Str.h"
#include "Base/Rtl/Time.h"

// A node of the queue list: a message (kind = its severity) or a reader (a log queue).
struct LogQueue {
    TLink link;
    u32 kind;
    u32 returned;  // readers: the message right after the reader was handed out by the last read
    char16_t* Text() { return reinterpret_cast<char16_t*>(this + 1); }
};

namespace {

constexpr u32 LOG_KIND_READER = LOG_SEVERITY_NONE;

struct DupEntry {
    TLink link;
    const char* file;
    u32 line;
    u32 timeMs;
    char16_t* Text() { return reinterpret_cast<char16_t*>(this + 1); }
};

// Process-wide state; it lives in storage that is never destroyed so that static
// initialisers and destructors anywhere may log.
struct LogState {
    CCritSect lock;
    LogSinkProc sinks[LOG_NUM_SINKS] = {};
    TList<LogQueue> queueList{LINK_OFFSET(LogQueue, link)};
    u32 queueCount = 0;
    TList<DupEntry> dupList{LINK_OFFSET(DupEntry, link)};
};

LogState& State() {
    alignas(LogState) static u8 storage[sizeof(LogState)];
    static LogState* state = new (storage) LogState;
    return *state;
}

[[maybe_unused]] LogState& s_state = State();

void CheckSeverity(int severity) {
    ASSERTMSG(severity >= 0 && severity < (int)LOG_NUM_LOGTYPES,
              "severity >= 0 && severity < LOG_NUM_LOGTYPES");
}

void Deliver(u32 severity, const char16_t* text) {
    LogState& s = State();
    LogSinkProc sinks[LOG_NUM_SINKS];
    {
        CCritSectScope scope(&s.lock);
        MemCopy(sinks, s.sinks, sizeof(sinks));
    }
    for (LogSinkProc sink : sinks) {
        if (sink)
            sink(severity, text);
    }
}

void FreeNode(LogQueue* node) {
    node->~LogQueue();
    MemFree(node);
}

void QueueSink(u32 severity, const char16_t* text) {
    const u32 chars = StrLen(text) + 1;
    LogQueue* node = new (MEMALLOC(sizeof(LogQueue) + 2 * chars, 0)) LogQueue;
    node->kind = severity;
    node->returned = 0;
    MemCopy(node->Text(), text, 2 * chars);
    LogState& s = State();
    CCritSectScope scope(&s.lock);
    if (!s.queueCount) {
        // The last queue closed after this message was handed to the sinks: nobody reads it.
        FreeNode(node);
        return;
    }
    s.queueList.LinkTail(node);
}

// Frees the messages that no reader precedes (under the lock).
void FreeUnread(LogState& s) {
    while (LogQueue* head = s.queueList.Head()) {
        if (head->kind == LOG_KIND_READER)
            break;
        s.queueList.Unlink(head);
        FreeNode(head);
    }
}

// De-duplicates and delivers a finished located text.
void DeliverAt(const char* file, int line, const char16_t* text) {
    LogState& s = State();
    {
        CCritSectScope scope(&s.lock);
        const u32 now = TimeGetMs();
        while (DupEntry* oldest = s.dupList.Head()) {
            if (now - oldest->timeMs < LOG_DUP_WINDOW_MS)
                break;
            s.dupList.Unlink(oldest);
            oldest->~DupEntry();
            MemFree(oldest);
        }
        for (DupEntry* e = s.dupList.Head(); e; e = s.dupList.Next(e)) {
            if (e->file == file && e->line == (u32)line && !StrCmp(e->Text(), text))
                return;
        }
        const u32 chars = StrLen(text) + 1;
        DupEntry* entry = new (MEMALLOC(sizeof(DupEntry) + 2 * chars, 0)) DupEntry;
        entry->file = file;
        entry->line = (u32)line;
        entry->timeMs = now;
        MemCopy(entry->Text(), text, 2 * chars);
        s.dupList.LinkTail(entry);
    }
    Deliver(1, text);
}

// The checks of every formatting entry.
void CheckEntry(int severity, const void* format) {
    ASSERT(format);
    CheckSeverity(severity);
}

// Formats a narrow message into LOG_MSG_CHARS characters and widens it.
void FormatNarrow(char16_t* wide, const char* format, va_list args) {
    char narrow[LOG_MSG_CHARS];
    StrVPrintfA(narrow, LOG_MSG_CHARS, format, args);
    OsStrToWide(wide, narrow, LOG_MSG_CHARS);
}

// Formats a wide message into LOG_MSG_CHARS characters; a result that filled the buffer is
// cut to LOG_MSG_CHARS - 1.
void FormatWide(char16_t* wide, const char16_t* format, va_list args) {
    StrVPrintf(wide, LOG_MSG_CHARS, format, args);
    wide[LOG_MSG_CHARS - 1] = 0;
}

// Formats and delivers one message, narrow or wide: located messages are de-duplicated first.
template <class Char>
void LogFormatV(int severity, bool located, const char* file, int line, const Char* format, va_list args) {
    CheckEntry(severity, format);
    char16_t text[LOG_MSG_CHARS];
    if constexpr (sizeof(Char) == 1)
        FormatNarrow(text, format, args);
    else
        FormatWide(text, format, args);
    if (located)
        DeliverAt(file, line, text);
    else
        Deliver((u32)severity, text);
}

}  // namespace

void LogMsg(int severity, const char* format, ...) {
    va_list args;
    va_start(args, format);
    LogFormatV(severity, false, nullptr, 0, format, args);
    va_end(args);
}

void LogMsgW(int severity, const char16_t* format, ...) {
    va_list args;
    va_start(args, format);
    LogFormatV(severity, false, nullptr, 0, format, args);
    va_end(args);
}

void LogMsgV(int severity, const char16_t* format, va_list args) {
    LogFormatV(severity, false, nullptr, 0, format, args);
}

void LogMsgAt(int severity, const char* file, int line, const char* format, ...) {
    va_list args;
    va_start(args, format);
    LogFormatV(severity, true, file, line, format, args);
    va_end(args);
}

void LogMsgAtW(int severity, const char* file, int line, const char16_t* format, ...) {
    va_list args;
    va_start(args, format);
    LogFormatV(severity, true, file, line, format, args);
    va_end(args);
}

bool LogSinkAdd(LogSinkProc sink) {
    ASSERT(sink);
    LogState& s = State();
    CCritSectScope scope(&s.lock);
    for (LogSinkProc& entry : s.sinks) {
        if (!entry) {
            entry = sink;
            return true;
        }
    }
    return false;
}

void LogSinkRemove(LogSinkProc sink) {
    LogState& s = State();
    CCritSectScope scope(&s.lock);
    for (LogSinkProc& entry : s.sinks) {
        if (entry == sink) {
            entry = nullptr;
            return;
        }
    }
}

LogQueue* LogQueueOpen(u32 flags) {
    LogQueue* reader = new (MEMALLOC(sizeof(LogQueue) + sizeof(char16_t), 0)) LogQueue;
    reader->kind = LOG_KIND_READER;
    reader->returned = 0;
    reader->Text()[0] = 0;
    LogState& s = State();
    CCritSectScope scope(&s.lock);
    if (flags & LOG_QUEUE_FLAG_HEAD)
        s.queueList.LinkHead(reader);
    else
        s.queueList.LinkTail(reader);
    if (!s.queueCount++) {
        for (LogSinkProc& entry : s.sinks) {
            if (!entry) {
                entry = QueueSink;
                break;
            }
        }
    }
    return reader;
}

const char16_t* LogQueueRead(LogQueue* logQ, u32* severity) {
    ASSERT(logQ);
    LogState& s = State();
    CCritSectScope scope(&s.lock);
    LogQueue* answer = nullptr;
    for (LogQueue* node = s.queueList.Next(logQ); node; node = s.queueList.Next(node)) {
        if (node->kind == LOG_KIND_READER)
            continue;
        if (logQ->returned) {
            logQ->returned = 0;  // handed out by the previous read
            continue;
        }
        answer = node;
        break;
    }
    // Park the reader just before the answer, which stays held until the next read.
    if (answer)
        s.queueList.Link(logQ, LIST_LINK_BEFORE, answer);
    else
        s.queueList.LinkTail(logQ);
    FreeUnread(s);
    if (!answer) {
        logQ->returned = 0;
        *severity = LOG_SEVERITY_NONE;
        return nullptr;
    }
    logQ->returned = 1;
    *severity = answer->kind;
    return answer->Text();
}

void LogQueueClose(LogQueue* logQ) {
    ASSERT(logQ);
    LogState& s = State();
    CCritSectScope scope(&s.lock);
    s.queueList.Unlink(logQ);
    FreeNode(logQ);
    FreeUnread(s);
    if (!--s.queueCount) {
        for (LogSinkProc& entry : s.sinks) {
            if (entry == QueueSink) {
                entry = nullptr;
                break;
            }
        }
    }
}

bool LogForEachHeld(LogHeldProc proc, void* context) {
    LogState& s = State();
    // The failing thread may hold the lock already (it is re-entrant); another thread that
    // stopped while holding it must not hang the report.
    pthread_mutex_t* mutex = &s.lock.Get()->mutex;
    bool locked = false;
    for (int tries = 0; tries < 100 && !locked; ++tries) {
        locked = pthread_mutex_trylock(mutex) == 0;
        if (!locked) {
            timespec pause = {0, 10 * 1000 * 1000};
            nanosleep(&pause, nullptr);
        }
    }
    if (!locked)
        return false;
    for (LogQueue* node = s.queueList.Head(); node; node = s.queueList.Next(node)) {
        if (node->kind != LOG_KIND_READER)
            proc(context, node->kind, node->Text());
    }
    pthread_mutex_unlock(mutex);
    return true;
}
