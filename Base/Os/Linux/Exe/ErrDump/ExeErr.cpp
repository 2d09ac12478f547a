// The crash report: written by ErrAssert and by the fatal-signal handler.
#include <dlfcn.h>
#include <execinfo.h>
#include <fcntl.h>
#include <ifaddrs.h>
#include <link.h>
#include <netinet/in.h>
#include <pthread.h>
#include <sys/mman.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <arpa/inet.h>
#include <atomic>
#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <iterator>

#include "Base/Os/Linux/Exe/ErrDump/Err.h"
#include "Base/Os/Linux/Exe/ErrDump/ErrDialog.h"
#include "Base/Os/Linux/Exe/ErrDump/ErrInternal.h"
#include "Base/Os/Linux/Exe/ExeFolder.h"
#include "Base/Os/Linux/Exe/ExeIo.h"
#include "Base/Os/Linux/OsStr.h"
#include "Base/Os/Linux/OsSysInfo.h"
#include "Base/Rtl/Assert.h"
#include "Base/Rtl/Log.h"
#include "Base/Rtl/Mem.h"
#include "Base/Rtl/Prop.h"

using namespace ErrInternal;

namespace {

// One report. The text has one more byte that always stays 0.
struct ReportBuffer {
    // Characters in text so far, not above ERR_REPORT_CHARS. Every writer checks the room before
    // raising it, because the unsigned subtraction ERR_REPORT_CHARS - used would otherwise wrap.
    u32 used;
    char16_t logPath[EXE_MAX_PATH];
    char text[ERR_REPORT_CHARS + 1];
};

constexpr size_t MAPS_TEXT_BYTES = 1 << 20;
constexpr u32 MAPS_ENTRIES = 16384;
constexpr size_t DUMP_SCRATCH_BYTES = 2 << 20;
// One mapping holds, in this order, the ReportBuffer, the maps text, the maps entries and the dump
// scratch. The sum is rounded up to a multiple of 4096, so 4097 would become 8192. Report and
// ErrCheckDeadlock work out their pointers from the same sizes, so a change of layout must be made
// in all three places.
constexpr size_t RESERVE_BYTES =
    ((sizeof(ReportBuffer) + MAPS_TEXT_BYTES + MAPS_ENTRIES * sizeof(Mapping) + DUMP_SCRATCH_BYTES) + 4095) &
    ~4095ul;
constexpr u32 MAX_FRAMES = 100;
constexpr size_t ALT_STACK_BYTES = 256 * 1024;
constexpr size_t MIN_ALT_STACK_BYTES = 32 * 1024;

// Signals that go to OnSignal; s_previous uses the same indices. SIGTRAP is listed although
// OnSignal returns from it at once, because its default action would end the process.
const int s_signals[] = {SIGSEGV, SIGBUS, SIGILL, SIGFPE, SIGABRT, SIGTRAP};

// The page-allocator area for the report, reserved at start-up so that the signal path does
// not allocate.
u8* s_reserve;
std::atomic<long> s_reporter{0};  // thread id of the thread writing a report

// Facts gathered at start-up, for the signal path.
char s_programName[256] = "Thornvale";
void* s_baseAddr;
char s_ipAtStart[256];
// Seconds to add to UTC for local time. It is fixed at start-up, so a later daylight-saving change
// is not followed.
long s_gmtOffset;
u32 s_build;

// Pointers as handed to ErrSetText, not copies; the strings must outlive their use.
const char* s_texts[ERR_TEXT_SLOTS];

// Extra sections, appended to every report.
pthread_mutex_t s_extraLock = PTHREAD_MUTEX_INITIALIZER;
char* s_extra;
size_t s_extraLen;
size_t s_extraCap;
std::atomic<ErrSectionProc> s_sectionProc{nullptr};

enum class Kind { Assertion, Signal };

// expr, file and line belong to an assertion, info and uc to a signal. The other group is null or
// 0, so kind must be tested before either is used.
struct Failure {
    Kind kind;
    const char* expr;
    const char* file;
    int line;
    const siginfo_t* info;
    const ucontext_t* uc;
};

long ThreadId() {
    return syscall(SYS_gettid);
}

// Anonymous pages start out zeroed, and ErrCheckDeadlock relies on that for used == 0. Physical
// memory is taken only for pages that are touched, so keeping the whole area from start-up costs
// little. Gives null on failure.
u8* Reserve() {
    void* p = mmap(nullptr, RESERVE_BYTES, PROT_READ | PROT_WRITE,
                   MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
    return p == MAP_FAILED ? nullptr : (u8*)p;
}

void Printf(ReportBuffer* r, const char* format, ...) __attribute__((format(printf, 2, 3)));
// Appends formatted text and silently cuts it when the report is full. After a cut, used is
// ERR_REPORT_CHARS - 1, room is 1 and later calls return at once, so callers need no checks of
// their own.
void Printf(ReportBuffer* r, const char* format, ...) {
    const u32 room = ERR_REPORT_CHARS - r->used;
    if (room <= 1)
        return;
    va_list args;
    va_start(args, format);
    int n = std::vsnprintf(r->text + r->used, room, format, args);
    va_end(args);
    if (n <= 0)
        return;
    // vsnprintf returns the length it wanted, not the length it wrote; the last byte of room holds
    // the terminator.
    if ((u32)n >= room)
        n = (int)room - 1;
    // A line feed that does not follow a carriage return shows as a blank.
    for (u32 i = r->used; i < r->used + (u32)n; ++i) {
        // The check looks back across calls, so a '\r' that ended the previous text still counts.
        // This keeps a line feed inside a message or path from starting a false line in the
        // report.
        if (r->text[i] == '\n' && (i == 0 || r->text[i - 1] != '\r'))
            r->text[i] = ' ';
    }
    r->used += (u32)n;
}

void Heading(ReportBuffer* r, const char* title) {
    Printf(r, "*--> %s <--*\r\n", title);
}

// The character column of a 16-byte row; written only while the text has room.
void CharColumn(ReportBuffer* r, const u8* bytes) {
    // Adds no terminator itself; the Printf that follows at each call writes one.
    if (r->used + 16 >= ERR_REPORT_CHARS)
        return;
    for (int i = 0; i < 16; ++i)
        r->text[r->used++] = bytes[i] >= 32 && bytes[i] <= 126 ? (char)bytes[i] : '.';
}

const char* SignalName(int sig) {
    switch (sig) {
        case SIGSEGV:
            return "SIGSEGV";
        case SIGBUS:
            return "SIGBUS";
        case SIGILL:
            return "SIGILL";
        case SIGFPE:
            return "SIGFPE";
        case SIGABRT:
            return "SIGABRT";
        case SIGTRAP:
            return "SIGTRAP";
        default:
            return "";
    }
}

// A fault just beyond the stack pointer, in memory that cannot be read: the stack ran out.
bool IsStackOverflow(const Failure& f, const Context& ctx, const Maps& maps) {
    // The kind test comes first because info is null for an assertion.
    if (f.kind != Kind::Signal || f.info->si_signo != SIGSEGV)
        return false;
    const u64 addr = FaultAddress(f.info);  // 0 for a signal sent by a process
    // Measured in both directions, since the faulting access can lie on either side of rsp. With
    // rsp 0x7ffc1000 and a fault at 0x7ffc0ff8 the distance is 8, so the result depends on whether
    // that address is readable.
    const u64 distance = addr > ctx.rsp ? addr - ctx.rsp : ctx.rsp - addr;
    if (distance > 65536)
        return false;
    const Mapping* m = MapsFind(maps, addr);
    return !m || !m->readable;
}

// Writes the IPv4 addresses of the non-loopback interfaces, separated by blanks; out is an empty
// string when there are none or the lookup fails. getifaddrs allocates, which is why signal
// reports use the copy made at start-up.
void LocalIpAddresses(char* out, size_t cap) {
    out[0] = 0;
    ifaddrs* list = nullptr;
    if (getifaddrs(&list) != 0)
        return;
    size_t used = 0;
    for (ifaddrs* a = list; a; a = a->ifa_next) {
        if (!a->ifa_addr || a->ifa_addr->sa_family != AF_INET || (a->ifa_flags & 0x8 /* loopback */))
            continue;
        char dotted[INET_ADDRSTRLEN];
        if (!inet_ntop(AF_INET, &((sockaddr_in*)a->ifa_addr)->sin_addr, dotted, sizeof(dotted)))
            continue;
        size_t len = std::strlen(dotted);
        // The 2 covers the separating blank and the terminator. An address that does not fit whole
        // is dropped along with the rest of the list.
        if (used + len + 2 > cap)
            break;
        if (used)
            out[used++] = ' ';
        std::memcpy(out + used, dotted, len + 1);
        used += len;
    }
    freeifaddrs(list);
}

// Names the file that holds pc and gives the distance from its base, which stays the same wherever
// the module is loaded. For memory without a path the name is empty and offset is pc itself. The
// name points into maps.text.
const char* ModuleOf(const Maps& maps, u64 pc, u64* offset) {
    *offset = pc;
    const Mapping* m = MapsFind(maps, pc);
    if (!m || !m->pathOffset)
        return "";
    // The module's base: the first mapping of the same file.
    const char* path = maps.text + m->pathOffset;
    // Fallback when no mapping with file offset 0 is found: a mapping at 0x401000 with offset
    // 0x1000 gives base 0x400000, so pc 0x401234 becomes 0x1234.
    u64 base = m->start - m->offset;
    for (u32 i = 0; i < maps.count; ++i) {
        const Mapping& e = maps.entries[i];
        if (e.pathOffset && e.offset == 0 && std::strcmp(maps.text + e.pathOffset, path) == 0 &&
            e.start <= pc) {
            // Entries ascend by address, so the last match is the nearest start at or below pc.
            // This keeps two loaded copies of one file apart.
            base = e.start;
        }
    }
    *offset = pc - base;
    const char* slash = std::strrchr(path, '/');
    return slash ? slash + 1 : path;
}

// Shows six rows of 16 bytes around a register's value, with the value, rounded down to a multiple
// of 4, at the start of row +0. Unreadable rows are left out, so a register that holds no address
// usually prints nothing.
void WriteRows(ReportBuffer* r, const char* name, u64 value) {
    const u64 base = value & ~3ull;
    for (int delta = -32; delta <= 48; delta += 16) {
        u32 words[4];
        // The cast through i64 extends the sign, so a delta of -32 really subtracts under 64-bit
        // wrap-around.
        const u64 at = base + (u64)(i64)delta;
        if (!SafeRead(words, at, sizeof(words)))
            continue;
        Printf(r, "%s%+3d %p  %08x %08x %08x %08x \r\n", name, delta, (void*)at, words[0], words[1], words[2],
               words[3]);
    }
}

struct ErrorLogWriter {
    ReportBuffer* r;
    // Pointers, not copies: the log texts must stay in place for the whole walk.
    const char16_t* recent[4];  // the last four texts written, filled in turn
    u32 next;
};

// Called once per log message. Texts are compared by content, and a skipped one does not enter the
// ring: A, B, A, C prints A, B, C. Severity takes no part in the comparison.
void WriteErrorLogLine(void* context, u32 severity, const char16_t* text) {
    ErrorLogWriter* w = (ErrorLogWriter*)context;
    for (const char16_t* seen : w->recent) {
        if (!seen)
            continue;
        u32 i = 0;
        while (seen[i] && seen[i] == text[i])
            ++i;
        if (seen[i] == text[i])
            return;
    }
    w->recent[w->next] = text;
    w->next = (w->next + 1) % 4;
    char narrow[LOG_MSG_CHARS * 3];
    OsStrToNarrow(narrow, text, sizeof(narrow));
    Printf(w->r, "(%u) %s\r\n", severity, narrow);
}

void WriteErrorLogs(ReportBuffer* r) {
    ErrorLogWriter writer = {r, {}, 0};
    // A false result means the log could not be walked; the report says so and goes on.
    if (!LogForEachHeld(WriteErrorLogLine, &writer))
        Printf(r, "(log busy)\r\n");
}

// 1. The kind of failure.
void WriteKind(ReportBuffer* r, const Failure& f, const Context& ctx, const Maps& maps) {
    Heading(r, "Crash");
    if (f.kind == Kind::Assertion) {
        Printf(r, "%s: %s\r\n%s(%d)\r\n", "Assertion", f.expr ? f.expr : "", f.file, f.line);
    } else {
        const int sig = f.info->si_signo;
        const bool overflow = IsStackOverflow(f, ctx, maps);
        // The signal number is printed in hex, so SIGSEGV (11) shows as 0000000b.
        Printf(r, "%s: %08x %s%s\r\n", "Exception", (u32)sig, SignalName(sig),
               overflow ? " (stack overflow)" : "");
        // A positive si_code marks a fault raised by the kernel. A signal sent with kill or tgkill
        // has a code of 0 or below and no fault address to show.
        if ((sig == SIGSEGV || sig == SIGBUS) && f.info->si_code > 0) {
            // The page-fault error code's bit 1 tells a write from a read.
            const bool write = (f.uc->uc_mcontext.gregs[REG_ERR] & 2) != 0;
            Printf(r, "Memory at address %08llx could not be %s\r\n",
                   (unsigned long long)FaultAddress(f.info), write ? "written" : "read");
        }
    }
}

// 2 and 3: the App block and the System section. The local addresses are looked up again
// only when lookUp is set (not from a signal handler).
void WriteAppAndSystem(ReportBuffer* r, bool lookUp) {
    // Adding the offset first lets gmtime_r give local time without the time zone data and lock
    // that localtime_r would use.
    time_t now = std::time(nullptr) + s_gmtOffset;
    tm when{};
    gmtime_r(&now, &when);
    Printf(r,
           "App: %s\r\nBaseAddr: %p\r\nProgramId: %u\r\nBuild: %u\r\nWhen: %d/%d/%d %02d:%02d:%02d\r\nFlags: "
           "%#x\r\n\r\n",
           s_programName, s_baseAddr, ProgramGetId(), s_build, when.tm_mon + 1, when.tm_mday,
           when.tm_year + 1900, when.tm_hour, when.tm_min, when.tm_sec, 0u);

    // 3. System.
    char host[129] = "";
    // The array starts zeroed and its last byte is not offered to gethostname, so a cut name is
    // still terminated.
    if (gethostname(host, sizeof(host) - 1) != 0 || !host[0])
        std::strcpy(host, "*unknown*");
    char ip[256];
    if (lookUp)
        LocalIpAddresses(ip, sizeof(ip));
    else
        std::memcpy(ip, s_ipAtStart, sizeof(ip));
    OsSystemInfo sys;
    OsGetSystemInfoQuick(&sys);
    Heading(r, "System");
    // The vendor is limited to 12 characters. The signature prints as three 4-bit fields from bits
    // 8, 4 and 0: 0x6a2 shows as 6:10:2.
    Printf(r, "Name: %s\r\nIpAddr: %s\r\nProcessors: %u [%.*s:%d:%d:%d]\r\nOSVersion: %d.%d (%s bit)\r\n\r\n",
           host, ip, sys.processorCount, 12, sys.processorVendor, (sys.processorSignature >> 8) & 0xF,
           (sys.processorSignature >> 4) & 0xF, sys.processorSignature & 0xF, sys.osMajor, sys.osMinor, "64");
}

// 4 to 8: one thread's registers, the memory they point at (unless registerMemory is off),
// code, trace (frames from the one equal to traceFrom, or all) and stack.
void WriteThread(ReportBuffer* r, const char* name, long tid, const Context& ctx, const Maps& maps,
                 bool registerMemory, void* const* frames, int count, u64 traceFrom) {
    Printf(r, "*--> %sThread %#lx <--*\r\n", name, tid);
    Printf(r,
           "rax=%016llx rbx=%016llx rcx=%016llx rdx=%016llx\r\n"
           "rsi=%016llx rdi=%016llx r8=%016llx r9=%016llx\r\n"
           "r10=%016llx r11=%016llx r12=%016llx r13=%016llx\r\n"
           "r14=%016llx r15=%016llx\r\n"
           "rip=%016llx rsp=%016llx rbp=%016llx\r\n"
           "cs=%04x ss=%04x ds=%04x es=%04x fs=%04x gs=%04x efl=%08x\r\n\r\n",
           (unsigned long long)ctx.rax, (unsigned long long)ctx.rbx, (unsigned long long)ctx.rcx,
           (unsigned long long)ctx.rdx, (unsigned long long)ctx.rsi, (unsigned long long)ctx.rdi,
           (unsigned long long)ctx.r8, (unsigned long long)ctx.r9, (unsigned long long)ctx.r10,
           (unsigned long long)ctx.r11, (unsigned long long)ctx.r12, (unsigned long long)ctx.r13,
           (unsigned long long)ctx.r14, (unsigned long long)ctx.r15, (unsigned long long)ctx.rip,
           (unsigned long long)ctx.rsp, (unsigned long long)ctx.rbp, ctx.cs, ctx.ss, ctx.ds, ctx.es, ctx.fs,
           ctx.gs, ctx.eflags);

    // 5. Memory around the registers (not after a stack overflow).
    if (registerMemory) {
        const struct {
            const char* name;
            u64 value;
        } regs[] = {{"rax", ctx.rax}, {"rbx", ctx.rbx}, {"rcx", ctx.rcx},
                    {"rdx", ctx.rdx}, {"rsi", ctx.rsi}, {"rdi", ctx.rdi}};
        for (const auto& reg : regs)
            WriteRows(r, reg.name, reg.value);
    }
    Printf(r, "\r\n");

    // 6. Code.
    Heading(r, "Code");
    for (int row = 0; row < 6; ++row) {
        u8 b[16];
        // Six rows cover 96 bytes from 32 before rip, so the failing instruction starts the third
        // row. Unreadable rows are skipped rather than ending the loop, since rip may lie just
        // after the start of a mapping.
        const u64 at = ctx.rip - 32 + (u64)row * 16;
        if (!SafeRead(b, at, sizeof(b)))
            continue;
        Printf(r, "%p  %02x%02x%02x%02x %02x%02x%02x%02x %02x%02x%02x%02x %02x%02x%02x%02x ", (void*)at, b[0],
               b[1], b[2], b[3], b[4], b[5], b[6], b[7], b[8], b[9], b[10], b[11], b[12], b[13], b[14],
               b[15]);
        CharColumn(r, b);
        Printf(r, "\r\n");
    }
    Printf(r, "\r\n");

    // 7. Trace: from the failing frame outward.
    Heading(r, "Trace");
    // Frames before traceFrom belong to the reporter or the signal handler. If none is equal to
    // it, first stays 0 and the whole trace is printed, so nothing is lost.
    int first = 0;
    for (int i = 0; i < count; ++i) {
        if ((u64)frames[i] == traceFrom) {
            first = i;
            break;
        }
    }
    for (int i = first, written = 0; i < count && written < (int)MAX_FRAMES; ++i, ++written) {
        u64 offset;
        const char* module = ModuleOf(maps, (u64)frames[i], &offset);
        Printf(r, "Pc:%016llx %s+%#llx\r\n", (unsigned long long)(u64)frames[i], module,
               (unsigned long long)offset);
    }
    Printf(r, "\r\n");

    // 8. Stack.
    Heading(r, "Stack");
    for (int row = 0; row < 64; ++row) {
        u8 b[16];
        const u64 at = ctx.rsp + (u64)row * 16;
        // Unlike the code rows this stops at the first failure: the rows climb towards the stack's
        // base, and beyond its end there is nothing more to show. The limit is 64 rows, or 1024
        // bytes.
        if (!SafeRead(b, at, sizeof(b)))
            break;
        u32 w[4];
        std::memcpy(w, b, sizeof(w));
        Printf(r, "%p  %08x %08x %08x %08x ", (void*)at, w[0], w[1], w[2], w[3]);
        CharColumn(r, b);
        Printf(r, "\r\n");
    }
    Printf(r, "\r\n");
}

// 9 and 10: the error log and the extra sections.
void WriteErrorLogsAndExtra(ReportBuffer* r) {
    // 9. Error log: every message the in-memory log still holds, oldest first; a text equal to
    // one of the last four written is left out.
    Heading(r, "Error Logs");
    WriteErrorLogs(r);
    Printf(r, "\r\n");

    // 10. Extra sections, cut to the room left.
    if (s_extra && s_extraLen) {
        size_t room = ERR_REPORT_CHARS - r->used;
        // Copied directly rather than through Printf, so the line feeds inside a section stay as
        // they are.
        size_t n = s_extraLen < room ? s_extraLen : room;
        std::memcpy(r->text + r->used, s_extra, n);
        r->used += (u32)n;
    }
    // 11. The section that the failing thread's state gives at report time.
    if (ErrSectionProc proc = s_sectionProc.load(std::memory_order_acquire)) {
        char section[1024];
        u32 n = proc(section, sizeof(section));
        // A returned length at or above the buffer size is cut to 1023, so the copy stays inside
        // section.
        if (n >= sizeof(section))
            n = sizeof(section) - 1;
        const u32 room = ERR_REPORT_CHARS - r->used;
        if (n > room)
            n = room;
        std::memcpy(r->text + r->used, section, n);
        r->used += n;
    }
    // used may equal ERR_REPORT_CHARS here; the terminator then lands in the extra last byte of
    // text.
    r->text[r->used] = 0;
}

void WriteReport(ReportBuffer* r, const Failure& f, const Context& ctx, const Maps& maps, u64 traceFrom) {
    WriteKind(r, f, ctx, maps);
    WriteAppAndSystem(r, f.kind == Kind::Assertion);
    // The 16 extra entries make room for the reporter's own frames, which WriteThread skips, so
    // they do not eat into the MAX_FRAMES printed.
    void* frames[MAX_FRAMES + 16];
    const int count = backtrace(frames, (int)arrsize(frames));
    WriteThread(r, "", ThreadId(), ctx, maps, !IsStackOverflow(f, ctx, maps), frames, count, traceFrom);
    WriteErrorLogsAndExtra(r);
}

// folder must already end in a separator, because the file name is joined straight onto it, and
// must not be empty, or the file would land in the current directory. Failures are silent; the
// report still goes elsewhere.
void AppendToLog(const char* folder, const ReportBuffer* r) {
    char path[EXE_MAX_PATH * 3 + 16];
    size_t len = std::strlen(folder);
    // sizeof counts the terminator too, so 12 bytes are needed after the folder.
    if (len + sizeof("Halverd.log") > sizeof(path))
        return;
    std::memcpy(path, folder, len);
    std::memcpy(path + len, "Halverd.log", sizeof("Halverd.log"));
    // O_APPEND adds to earlier reports instead of replacing them, and O_NOFOLLOW makes the open
    // fail if the log name is a symbolic link.
    int fd = (int)syscall(SYS_openat, AT_FDCWD, path, O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC | O_NOFOLLOW, 0644);
    if (fd < 0)
        return;
    RawWrite(fd, r->text, r->used);
    syscall(SYS_close, fd);
}

// Writes the whole report. Gives false when this thread may not report (another thread
// is reporting; this call then never returns).
void Report(const Failure& f, const Context& ctx, u64 traceFrom) {
    const long self = ThreadId();
    long expected = 0;
    // On failure the exchange puts the current holder into expected, which tells a nested failure
    // in this thread from a second thread failing meanwhile. The value is never set back to 0, so
    // a process writes at most one report this way.
    if (!s_reporter.compare_exchange_strong(expected, self)) {
        if (expected == self) {
            // A failure inside the reporter itself: end at once.
            static const char text[] = "\r\nNested failure while writing the crash report\r\n";
            RawWrite(2, text, sizeof(text) - 1);
            _exit(1);
        }
        // pause returns whenever a handled signal arrives, hence the loop.
        for (;;)
            pause();  // the reporting thread ends the process
    }

    // The reserve is still null if a failure comes before Startup has run, or if its mapping
    // failed; a last attempt is then made here.
    u8* area = s_reserve ? s_reserve : Reserve();
    if (!area) {
        static const char text[] = "Fatal error: no memory for the crash report\r\n";
        RawWrite(2, text, sizeof(text) - 1);
        if (f.kind == Kind::Assertion && f.expr)
            RawWrite(2, f.expr, std::strlen(f.expr));
        return;
    }
    ReportBuffer* r = (ReportBuffer*)area;
    // Clears the fields and the first text byte only. The rest is written before it is read, and
    // clearing it would touch every page.
    std::memset(r, 0, offsetof(ReportBuffer, text) + 1);
    Maps maps;
    maps.text = (char*)(area + sizeof(ReportBuffer));
    maps.textCap = MAPS_TEXT_BYTES;
    maps.entries = (Mapping*)(area + sizeof(ReportBuffer) + MAPS_TEXT_BYTES);
    maps.entryCap = MAPS_ENTRIES;
    MapsRead(&maps);
    u8* scratch = area + sizeof(ReportBuffer) + MAPS_TEXT_BYTES + MAPS_ENTRIES * sizeof(Mapping);

    char folder[EXE_MAX_PATH * 3];
    ExeGetLogFolderNarrow(sizeof(folder), folder);
    char logPath[EXE_MAX_PATH * 3 + 16];
    std::snprintf(logPath, sizeof(logPath), "%sHalverd.log", folder);
    OsStrToWide(r->logPath, logPath, EXE_MAX_PATH);

    WriteReport(r, f, ctx, maps, traceFrom);
    // The text goes to the log and to standard error before the dump and the dialog are tried. A
    // fault in a later step ends the process at once as a nested failure, and by then the report
    // is already out.
    if (folder[0])
        AppendToLog(folder, r);
    RawWrite(2, r->text, r->used);
    if (folder[0])
        WriteMinidump(folder, ctx, f.kind == Kind::Signal ? f.info : nullptr, maps, scratch,
                      DUMP_SCRATCH_BYTES);
    // The dialog runs in a fresh copy of the program (nothing here may show a window). After an
    // assertion a full-screen window of ours is first taken out of its way; a signal may have
    // stopped the window layer itself, so after one the windows are left alone.
    if (f.kind == Kind::Assertion) {
        ExeHideTopmostWindow();
        ErrCrashDialogLaunch(r->text, r->used, "Assertion", f.file, (u32)f.line);
    }
    else
        ErrCrashDialogLaunch(r->text, r->used, SignalName(f.info->si_signo), "", 0);
}

// Reports the failure, then lets the process die of the same signal. The trace starts at the
// interrupted rip, past this handler's own frames.
void OnSignal(int sig, siginfo_t* info, void* ucv) {
    if (sig == SIGTRAP)
        return;  // a breakpoint without a debugger: go on after it
    const ucontext_t* uc = (const ucontext_t*)ucv;
    Context ctx;
    ContextFromSignal(&ctx, uc);
    Failure f = {Kind::Signal, nullptr, nullptr, 0, info, uc};
    Report(f, ctx, ctx.rip);
    MemDisableLeakReport();
    // End with the signal's own default action, so the parent sees the signal.
    struct sigaction dfl {};
    // The default action must be in place before the signal is raised again; otherwise it would
    // come back to OnSignal and count as a nested failure.
    dfl.sa_handler = SIG_DFL;
    sigemptyset(&dfl.sa_mask);
    sigaction(sig, &dfl, nullptr);
    // The signal is blocked while its handler runs, so this only makes it pending; the unblock
    // below delivers it and ends the process. The exit code 128 + sig is a fallback in case that
    // does not happen.
    syscall(SYS_tgkill, getpid(), ThreadId(), sig);
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, sig);
    pthread_sigmask(SIG_UNBLOCK, &set, nullptr);
    _exit(128 + sig);
}

// Thread dumps: each listed thread is sent the capture signal; its handler stores the
// thread's registers and call trace in its slot and waits there until the dump is written.
constexpr u32 MAX_DUMP_THREADS = 64;
constexpr int CAPTURE_SIGNAL_OFFSET = 7;  // from SIGRTMIN

// The dumper moves a slot from IDLE to REQUESTED and from CAPTURED to RELEASED; the handler moves
// it from REQUESTED through CAPTURING to CAPTURED, and from RELEASED to LEFT. Each side waits for
// the other's step, so a new state needs a clear owner.
enum : u32 { SLOT_IDLE, SLOT_REQUESTED, SLOT_CAPTURING, SLOT_CAPTURED, SLOT_RELEASED, SLOT_LEFT };

// ctx, frames and frameCount are plain data guarded by state: the handler writes them during
// CAPTURING, and the dumper reads them only after it has seen CAPTURED.
struct CaptureSlot {
    std::atomic<long> tid;
    std::atomic<u32> state;
    Context ctx;
    void* frames[MAX_FRAMES + 16];
    int frameCount;
};
CaptureSlot s_capture[MAX_DUMP_THREADS];
// Allows one dump at a time, since all dumps share s_capture.
pthread_mutex_t s_dumpLock = PTHREAD_MUTEX_INITIALIZER;

// ms must be below 1000, because nanosleep refuses a nanosecond part of a full second. An
// interrupted sleep just ends early, which the polling loops tolerate.
void SleepMs(long ms) {
    timespec t = {0, ms * 1000000};
    nanosleep(&t, nullptr);
}

void OnCapture(int, siginfo_t*, void* ucv) {
    // backtrace and nanosleep may change errno, and the interrupted code may be about to read its
    // own.
    const int savedErrno = errno;
    const long self = ThreadId();
    for (CaptureSlot& slot : s_capture) {
        u32 expected = SLOT_REQUESTED;
        // The exchange claims the request. If the dumper has already withdrawn it, the state is no
        // longer REQUESTED and the handler returns without touching the slot.
        if (slot.tid.load() != self || !slot.state.compare_exchange_strong(expected, SLOT_CAPTURING))
            continue;
        ContextFromSignal(&slot.ctx, (const ucontext_t*)ucv);
        slot.frameCount = backtrace(slot.frames, (int)arrsize(slot.frames));
        slot.state.store(SLOT_CAPTURED);
        // Staying here keeps the thread's stack unchanged while the dumper reads it.
        while (slot.state.load() != SLOT_RELEASED)
            SleepMs(1);
        slot.state.store(SLOT_LEFT);
        break;
    }
    errno = savedErrno;
}

// The alternate signal stack of a thread, released when the thread ends.
struct AltStack {
    void* stack = nullptr;
    ~AltStack() {
        if (!stack)
            return;
        stack_t current{};
        // The stack is switched off only if it is still the current one, and before it is
        // unmapped, so that no later signal on this thread runs on freed memory.
        if (sigaltstack(nullptr, &current) == 0 && current.ss_sp == stack) {
            stack_t off{};
            off.ss_flags = SS_DISABLE;
            sigaltstack(&off, nullptr);
        }
        munmap(stack, ALT_STACK_BYTES);
    }
};
thread_local AltStack t_altStack;

struct Startup {
    // Handlers are installed last, so the first signal finds the reserve, the alternate stack, the
    // loaded unwinder and the gathered facts ready.
    Startup() {
        s_reserve = Reserve();
        ErrThreadInit();
        // Load the unwinder now: its first use would allocate.
        void* frames[2];
        backtrace(frames, 2);
        char exe[4096];
        ssize_t n = readlink("/proc/self/exe", exe, sizeof(exe) - 1);
        if (n > 0) {
            exe[n] = 0;
            const char* slash = std::strrchr(exe, '/');
            const char* name = slash ? slash + 1 : exe;
            size_t len = std::strlen(name);
            // A name that does not fit leaves the default in place rather than being cut.
            if (len < sizeof(s_programName))
                std::memcpy(s_programName, name, len + 1);
        }
        dl_iterate_phdr(FindProgramBase, nullptr);
        LocalIpAddresses(s_ipAtStart, sizeof(s_ipAtStart));
        time_t now = std::time(nullptr);
        tm local{};
        localtime_r(&now, &local);
        s_gmtOffset = local.tm_gmtoff;
        ErrInstallHandlers();
    }
    // The first object listed is the program itself.
    static int FindProgramBase(dl_phdr_info* info, size_t, void*) {
        for (int i = 0; i < info->dlpi_phnum; ++i) {
            if (info->dlpi_phdr[i].p_type == PT_LOAD) {
                // The load address plus the segment's own address, rounded down to a page. A
                // program linked at a fixed address has load address 0, so a segment at 0x400000
                // gives 0x400000.
                s_baseAddr = (void*)((info->dlpi_addr + info->dlpi_phdr[i].p_vaddr) & ~4095ull);
                break;
            }
        }
        // A nonzero result ends the walk after this first object.
        return 1;
    }
};

// The low priority number runs this before static objects of default priority, so failures in
// their constructors are reported too.
[[gnu::init_priority(102)]] Startup s_startup;

// The registers at the caller of ErrAssert: its instruction, stack and frame pointers, and
// the general registers as they are on entry.
__attribute__((noinline)) void CaptureCaller(Context* ctx, void* frame, void* returnAddress) {
    std::memset(ctx, 0, sizeof(*ctx));
    u64 regs[14];
    asm volatile(
        "mov %%rax, 0(%0)\n\tmov %%rbx, 8(%0)\n\tmov %%rcx, 16(%0)\n\tmov %%rdx, 24(%0)\n\t"
        "mov %%rsi, 32(%0)\n\tmov %%rdi, 40(%0)\n\tmov %%r8, 48(%0)\n\tmov %%r9, 56(%0)\n\t"
        "mov %%r10, 64(%0)\n\tmov %%r11, 72(%0)\n\tmov %%r12, 80(%0)\n\tmov %%r13, 88(%0)\n\t"
        "mov %%r14, 96(%0)\n\tmov %%r15, 104(%0)"
        :
        : "r"(regs)
        : "memory");
    ctx->rax = regs[0], ctx->rbx = regs[1], ctx->rcx = regs[2], ctx->rdx = regs[3];
    ctx->rsi = regs[4], ctx->rdi = regs[5], ctx->r8 = regs[6], ctx->r9 = regs[7];
    ctx->r10 = regs[8], ctx->r11 = regs[9], ctx->r12 = regs[10], ctx->r13 = regs[11];
    ctx->r14 = regs[12], ctx->r15 = regs[13];
    ctx->rip = (u64)returnAddress;
    // frame holds the saved rbp and frame + 8 the return address, so a frame at 0x7ffe0100 gives
    // 0x7ffe0110, the caller's rsp after the return. The caller's rbp is then read from the saved
    // slot.
    ctx->rsp = (u64)frame + 16;  // above the saved frame pointer and the return address
    SafeRead(&ctx->rbp, (u64)frame, 8);
    u64 flags;
    asm volatile("pushfq\n\tpop %0" : "=r"(flags));
    ctx->eflags = (u32)flags;
    u16 seg;
    asm volatile("mov %%cs, %0" : "=r"(seg));
    ctx->cs = seg;
    asm volatile("mov %%ss, %0" : "=r"(seg));
    ctx->ss = seg;
    asm volatile("mov %%ds, %0" : "=r"(seg));
    ctx->ds = seg;
    asm volatile("mov %%es, %0" : "=r"(seg));
    ctx->es = seg;
    asm volatile("mov %%fs, %0" : "=r"(seg));
    ctx->fs = seg;
    asm volatile("mov %%gs, %0" : "=r"(seg));
    ctx->gs = seg;
    u32 mxcsr;
    asm volatile("stmxcsr %0" : "=m"(mxcsr));
    // hasFloat stays false from the memset: of the floating-point state, just this control word is
    // recorded.
    ctx->mxcsr = mxcsr;
}

}  // namespace

// Does not return. The return address serves both as the reported rip and as the start of the
// trace, so the report begins at the code that asserted.
void ErrAssert(const char* expr, const char* file, int line) {
    Context ctx;
    void* returnAddress = __builtin_return_address(0);
    CaptureCaller(&ctx, __builtin_frame_address(0), returnAddress);
    // Both the report and the dialog take file as a string, so a null is replaced here.
    Failure f = {Kind::Assertion, expr, file ? file : __FILE__, line, nullptr, nullptr};
    Report(f, ctx, (u64)returnAddress);
    MemDisableLeakReport();
    _exit(1);
}

// The message is cut to 255 characters. It can live on this stack because ErrAssert ends the
// process.
void ExeFatalf(const char* format, ...) {
    char text[256];
    va_list args;
    va_start(args, format);
    std::vsnprintf(text, sizeof(text), format, args);
    va_end(args);
    ErrAssert(text, nullptr, 0);
}

// Adds a titled section to later reports. Title and text are copied, so the caller may free them;
// a null in either is ignored. Sections add up: the same title twice gives two sections.
void ErrReportSection(const char* title, const char* text) {
    if (!title || !text)
        return;
    // The fixed parts of the format and the terminator take 15 bytes, so 32 is enough and the
    // snprintf below cannot be cut.
    const size_t need = std::strlen(title) + std::strlen(text) + 32;
    pthread_mutex_lock(&s_extraLock);
    if (s_extraLen + need > s_extraCap) {
        // Doubles from 4096: a first section with a 5-character title and 5000 characters of text
        // needs 5037 bytes and gets 8192.
        size_t cap = s_extraCap ? s_extraCap * 2 : 4096;
        while (cap < s_extraLen + need)
            cap *= 2;
        s_extra = (char*)MEMREALLOC(s_extra, cap, 0);
        s_extraCap = cap;
    }
    s_extraLen += (size_t)std::snprintf(s_extra + s_extraLen, s_extraCap - s_extraLen,
                                        "*--> %s <--*\r\n%s\r\n", title, text);
    pthread_mutex_unlock(&s_extraLock);
}

// Builds the copy under the lock, since another thread could otherwise move the buffer by growing
// it. Empty before the first section is added.
std::string ErrReportSectionsText() {
    pthread_mutex_lock(&s_extraLock);
    std::string text = s_extra ? std::string(s_extra, s_extraLen) : std::string();
    pthread_mutex_unlock(&s_extraLock);
    return text;
}

// One procedure at a time: a new one replaces the old, and null switches the section off. It runs
// on the failing thread, possibly inside a signal handler, so it must neither allocate nor lock.
void ErrSetSectionProc(ErrSectionProc proc) {
    s_sectionProc.store(proc, std::memory_order_release);
}

// Keeps the pointer only. An index out of range is ignored here and gives null in ErrGetText, the
// same as a slot that was not set.
void ErrSetText(u32 index, const char* text) {
    if (index < ERR_TEXT_SLOTS)
        s_texts[index] = text;
}

const char* ErrGetText(u32 index) {
    return index < ERR_TEXT_SLOTS ? s_texts[index] : nullptr;
}

void ErrSetProgramBuild(u32 build) {
    s_build = build;
}

// An alternate stack belongs to one thread, so each thread must call this itself to have a stack
// overflow reported: the handler cannot run on the exhausted stack. A repeated call finds the 256
// KiB stack and does nothing, while an existing one below 32 KiB is replaced.
void ErrThreadInit() {
    stack_t current{};
    if (sigaltstack(nullptr, &current) == 0 && !(current.ss_flags & SS_DISABLE) &&
        current.ss_size >= MIN_ALT_STACK_BYTES)
        return;  // this thread already has one (ours or a sanitizer's)
    void* stack = mmap(nullptr, ALT_STACK_BYTES, PROT_READ | PROT_WRITE,
                       MAP_PRIVATE | MAP_ANONYMOUS | MAP_STACK, -1, 0);
    if (stack == MAP_FAILED)
        return;
    stack_t alt{};
    alt.ss_sp = stack;
    alt.ss_size = ALT_STACK_BYTES;
    if (sigaltstack(&alt, nullptr) != 0) {
        munmap(stack, ALT_STACK_BYTES);
        return;
    }
    t_altStack.stack = stack;
}

// Computed on each call because the C library settles SIGRTMIN at run time.
int ErrCaptureSignal() {
    return SIGRTMIN + CAPTURE_SIGNAL_OFFSET;
}

// Writes a report on the listed threads to the log while the process carries on. Entries beyond 64
// are ignored. Each listed thread is stopped in OnCapture, read, then released.
void ErrCheckDeadlock(const ErrDumpThread* threads, u32 count) {
    if (count > MAX_DUMP_THREADS)
        count = MAX_DUMP_THREADS;
    pthread_mutex_lock(&s_dumpLock);
    // A separate area, so the start-up reserve stays free for a crash during the dump.
    u8* area = Reserve();
    if (!area) {
        pthread_mutex_unlock(&s_dumpLock);
        return;
    }
    ReportBuffer* r = (ReportBuffer*)area;
    Maps maps;
    maps.text = (char*)(area + sizeof(ReportBuffer));
    maps.textCap = MAPS_TEXT_BYTES;
    maps.entries = (Mapping*)(area + sizeof(ReportBuffer) + MAPS_TEXT_BYTES);
    maps.entryCap = MAPS_ENTRIES;

    Heading(r, "Crash");
    Printf(r, "%s\r\n", "Check Deadlock");
    // Done before any thread is stopped: the address lookup allocates, and a stopped thread could
    // be holding the heap's lock.
    WriteAppAndSystem(r, true);

    // Hold every thread, then read them.
    const long self = ThreadId();
    for (u32 i = 0; i < count; ++i) {
        CaptureSlot& slot = s_capture[i];
        slot.state.store(SLOT_IDLE);
        slot.tid.store(threads[i].tid);
        // The caller cannot capture itself: it would wait in the handler for a release that only
        // it can give. Its slot stays IDLE and is listed with no answer.
        if (threads[i].tid == self)
            continue;
        // Set after tid and before the signal is sent, so the handler finds a complete request. If
        // sending fails, IDLE keeps the wait below from spending time on the slot.
        slot.state.store(SLOT_REQUESTED);
        if (syscall(SYS_tgkill, getpid(), threads[i].tid, ErrCaptureSignal()) != 0)
            slot.state.store(SLOT_IDLE);
    }
    for (u32 i = 0; i < count; ++i) {
        // Gives each thread about a second to answer; one that blocks the signal is then passed
        // over.
        for (int waited = 0; waited < 1000; ++waited) {
            const u32 state = s_capture[i].state.load();
            if (state != SLOT_REQUESTED && state != SLOT_CAPTURING)
                break;
            SleepMs(1);
        }
    }
    // Read while the threads are held, so that the modules match the captured traces.
    MapsRead(&maps);
    for (u32 i = 0; i < count; ++i) {
        CaptureSlot& slot = s_capture[i];
        char name[256];
        OsStrToNarrow(name, threads[i].name ? threads[i].name : u"", sizeof(name));
        if (slot.state.load() != SLOT_CAPTURED) {
            Printf(r, "*--> %sThread %#lx <--*\r\n(no answer)\r\n\r\n", name, threads[i].tid);
            continue;
        }
        // The trace starts at the interrupted instruction, past the capture handler's frames.
        WriteThread(r, name, threads[i].tid, slot.ctx, maps, true, slot.frames, slot.frameCount,
                    slot.ctx.rip);
    }
    r->text[r->used] = 0;

    // Let them go; a thread that answers late finds its request withdrawn.
    for (u32 i = 0; i < count; ++i) {
        CaptureSlot& slot = s_capture[i];
        u32 expected = SLOT_REQUESTED;
        // A successful exchange withdraws an unanswered request; a failed one means the handler
        // has claimed it, and the thread must be released below.
        if (slot.state.compare_exchange_strong(expected, SLOT_IDLE))
            continue;
        while (slot.state.load() == SLOT_CAPTURING)
            SleepMs(1);
        if (slot.state.load() == SLOT_CAPTURED) {
            slot.state.store(SLOT_RELEASED);
            // Waits for the thread to finish with the slot before a later dump can use it again.
            for (int waited = 0; waited < 1000 && slot.state.load() != SLOT_LEFT; ++waited)
                SleepMs(1);
        }
        slot.tid.store(0);
    }

    // The folder lookup and the file write come after the release, so they cannot block on
    // something a held thread owns.
    char folder[EXE_MAX_PATH * 3];
    if (ExeGetLogFolderNarrow(sizeof(folder), folder))
        AppendToLog(folder, r);
    munmap(area, RESERVE_BYTES);
    pthread_mutex_unlock(&s_dumpLock);
}

namespace {

// The actions our first installation replaced, one per fatal signal.
struct sigaction s_previous[std::size(s_signals)];
// Guards s_previous: a second installation would otherwise save OnSignal as the previous action,
// and a restore would bring back our own handler.
bool s_previousSaved = false;

}  // namespace

void ErrInstallHandlers() {
    struct sigaction action {};
    action.sa_sigaction = OnSignal;
    // SA_ONSTACK runs the handler on the stack set up by ErrThreadInit, without which a stack
    // overflow could not be reported.
    action.sa_flags = SA_SIGINFO | SA_ONSTACK;
    sigemptyset(&action.sa_mask);
    for (size_t i = 0; i < std::size(s_signals); ++i)
        sigaction(s_signals[i], &action, s_previousSaved ? nullptr : &s_previous[i]);
    s_previousSaved = true;
    struct sigaction capture {};
    capture.sa_sigaction = OnCapture;
    // SA_RESTART lets many system calls interrupted by a dump resume instead of failing with EINTR
    // in code that does not expect it.
    capture.sa_flags = SA_SIGINFO | SA_RESTART;
    sigemptyset(&capture.sa_mask);
    sigaction(ErrCaptureSignal(), &capture, nullptr);
}

// Puts back the actions found by the first installation, and does nothing before one. The saved
// set is kept, so handlers can be installed and restored again; the capture handler stays in
// place.
void ErrRestoreHandlers() {
    if (!s_previousSaved)
        return;
    for (size_t i = 0; i < std::size(s_signals); ++i)
        sigaction(s_signals[i], &s_previous[i], nullptr);
}
