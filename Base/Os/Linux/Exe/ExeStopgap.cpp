/*
 * Supplies a millisecond clock, a log with one replaceable sink, a per-thread context pointer and
 * conversion between UTF-8 and UTF-16. The clock and the sink are atomic pointers that may be
 * swapped while other threads use them; with no test clock set, time comes from the system's
 * monotonic clock. The converters keep no state and replace malformed input instead of failing.
 */
#include "Base/Os/Linux/Exe/ExeStopgap.h"

#include <time.h>

#include <atomic>
#include <cstdarg>
#include <cstdio>

#include "Base/Rtl/Assert.h"

namespace {

std::atomic<u32 (*)()> s_testClock{nullptr};
std::atomic<LogSinkProc> s_logSink{nullptr};
thread_local PropContext* s_context = nullptr;

u32 RealClock() {
    timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    // The offset is fixed by the first call and added to every later reading. If the first reading
    // is 5000 ms, the offset is 0xFFFEEC79 and the clock starts at 0xFFFF0001, so it wraps to 0
    // about 65 seconds later.
    u64 ms = (u64)ts.tv_sec * 1000 + (u64)ts.tv_nsec / 1000000;
    // Start close below the 32-bit wrap so that every user meets it early.
    static const u32 s_offset = (u32)(0xFFFF0000u - (u32)ms) | 1;
    return (u32)ms + s_offset;
}

}  // namespace

u32 ExeTimeGetMs() {
    u32 (*clock)() = s_testClock.load(std::memory_order_acquire);
    return clock ? clock() : RealClock();
}

void ExeTimeSetTestClock(u32 (*clock)()) {
    s_testClock.store(clock, std::memory_order_release);
}

void LogMsg(int severity, const char* format, ...) {
    ASSERT(format);
    ASSERT(severity >= 0 && severity < 4);
    char text[1024];
    va_list args;
    va_start(args, format);
    // Longer text is cut to 1023 characters and a terminator. The buffer is on the stack, so a
    // sink that keeps the text must copy it.
    std::vsnprintf(text, sizeof(text), format, args);
    va_end(args);
    if (LogSinkProc sink = s_logSink.load(std::memory_order_acquire))
        sink(severity, text);
}

void LogSetSink(LogSinkProc sink) {
    s_logSink.store(sink, std::memory_order_release);
}

PropContext* PropContextGet() {
    return s_context;
}

void PropContextSet(PropContext* context) {
    s_context = context;
}

u32 OsStrToWide(char16_t* dest, const char* src, u32 destChars) {
    ASSERT(destChars != (u32)-1);
    ASSERT(dest != nullptr);
    if (!destChars)
        return 0;
    const u8* s = (const u8*)src;
    u32 out = 0;
    for (;;) {
        u32 c = *s++;
        if (!c)
            break;
        // Each test stops at the first byte that is not a continuation, so a sequence cut off by
        // the terminator is not read past. The bytes E2 82 AC give 0x20AC.
        if (c >= 0xC0 && c < 0xE0 && (s[0] & 0xC0) == 0x80) {
            c = ((c & 0x1F) << 6) | (s[0] & 0x3F);
            s += 1;
        } else if (c >= 0xE0 && c < 0xF0 && (s[0] & 0xC0) == 0x80 && (s[1] & 0xC0) == 0x80) {
            c = ((c & 0x0F) << 12) | ((s[0] & 0x3F) << 6) | (s[1] & 0x3F);
            s += 2;
        } else if (c >= 0xF0 && c < 0xF8 && (s[0] & 0xC0) == 0x80 && (s[1] & 0xC0) == 0x80 &&
                   (s[2] & 0xC0) == 0x80) {
            c = ((c & 0x07) << 18) | ((s[0] & 0x3F) << 12) | ((s[1] & 0x3F) << 6) | (s[2] & 0x3F);
            s += 3;
        } else if (c >= 0x80) {
            // Only the one bad byte is consumed; the bytes after it are decoded afresh.
            c = 0xFFFD;
        }
        u32 need = c >= 0x10000 ? 2 : 1;
        // Leaves room for the terminator and never writes half a surrogate pair. A source that
        // fits exactly also returns destChars - 1, so that value alone does not prove truncation.
        if (out + need >= destChars) {
            dest[destChars - 1] = 0;
            return destChars - 1;
        }
        if (need == 2) {
            // 0x1F600 becomes 0xF600 here and is written as D83D DE00.
            c -= 0x10000;
            dest[out++] = (char16_t)(0xD800 | (c >> 10));
            dest[out++] = (char16_t)(0xDC00 | (c & 0x3FF));
        } else {
            dest[out++] = (char16_t)c;
        }
    }
    dest[out] = 0;
    return out;
}

u32 OsStrToNarrow(char* dest, const char16_t* src, u32 destBytes) {
    ASSERT(destBytes != (u32)-1);
    ASSERT(dest != nullptr);
    if (!destBytes)
        return 0;
    u32 out = 0;
    for (;;) {
        u32 c = *src++;
        if (!c)
            break;
        if (c >= 0xD800 && c < 0xDC00 && src[0] >= 0xDC00 && src[0] < 0xE000) {
            c = 0x10000 + ((c - 0xD800) << 10) + (src[0] - 0xDC00);
            ++src;
        } else if (c >= 0xD800 && c < 0xE000) {
            // A surrogate without its partner becomes the replacement character, which takes three
            // bytes.
            c = 0xFFFD;
        }
        u8 bytes[4];
        u32 n;
        if (c < 0x80) {
            bytes[0] = (u8)c;
            n = 1;
        } else if (c < 0x800) {
            bytes[0] = (u8)(0xC0 | (c >> 6));
            bytes[1] = (u8)(0x80 | (c & 0x3F));
            n = 2;
        } else if (c < 0x10000) {
            bytes[0] = (u8)(0xE0 | (c >> 12));
            bytes[1] = (u8)(0x80 | ((c >> 6) & 0x3F));
            bytes[2] = (u8)(0x80 | (c & 0x3F));
            n = 3;
        } else {
            bytes[0] = (u8)(0xF0 | (c >> 18));
            bytes[1] = (u8)(0x80 | ((c >> 12) & 0x3F));
            bytes[2] = (u8)(0x80 | ((c >> 6) & 0x3F));
            bytes[3] = (u8)(0x80 | (c & 0x3F));
            n = 4;
        }
        // The whole sequence is built before this test, so a character is written complete or not
        // at all.
        if (out + n >= destBytes) {
            dest[destBytes - 1] = 0;
            return destBytes - 1;
        }
        for (u32 i = 0; i < n; ++i)
            dest[out++] = (char)bytes[i];
    }
    dest[out] = 0;
    return out;
}
