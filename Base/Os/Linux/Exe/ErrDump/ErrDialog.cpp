// The crash dialog and its start in a fresh copy of the program.
#include "Base/Os/Linux/Exe/ErrDump/ErrDialog.h"

#include <sys/mman.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "Base/Os/Linux/Exe/ErrDump/Err.h"
#include "Base/Os/Linux/Exe/ErrDump/ErrDialogDlg.h"
#include "Base/Rtl/Array.h"

extern char** environ;

namespace {

// Kept by pointer, so the procedure table must outlive every dialog that uses it.
const ErrMailProcs* s_mail = nullptr;
const char* s_endpoint = "";
std::atomic<bool> s_enabled{false};
ErrWindowStartProc s_windowStart = nullptr;

// Environment of the copy, built without allocating.
constexpr u32 ENV_MAX = 512;
// Static because the launch may run in a signal handler, where allocating is not allowed; the two
// extra places hold the dialog variable and the closing null.
char* s_envp[ENV_MAX + 2];
char s_fdVar[64];

bool StartsWith(const char* s, const char* prefix) {
    while (*prefix)
        if (*s++ != *prefix++)
            return false;
    return true;
}

void PutNumber(char* out, u32 v) {
    char digits[16];
    int n = 0;
    // A do loop, so that 0 still gives one digit.
    do {
        digits[n++] = (char)('0' + v % 10);
        v /= 10;
    } while (v);
    while (n)
        *out++ = digits[--n];
    *out = 0;
}

// Goes on after a partial write and gives up silently on an error, as a crashing process has
// nowhere to report it.
void WriteAll(int fd, const char* data, size_t bytes) {
    while (bytes) {
        const ssize_t n = write(fd, data, bytes);
        if (n <= 0)
            return;
        data += n;
        bytes -= (size_t)n;
    }
}

}  // namespace

void ErrSetMailProcs(const ErrMailProcs* procs) {
    s_mail = procs;
}

void ErrSetMailEndpoint(const char* endpoint) {
    s_endpoint = endpoint ? endpoint : "";
}

const ErrMailProcs* ErrGetMailProcs() {
    return s_mail;
}

const char* ErrGetMailEndpoint() {
    return s_endpoint;
}

void ErrEnableCrashDialog(bool enable) {
    s_enabled = enable;
}

void ErrSetDialogWindowStart(ErrWindowStartProc start) {
    s_windowStart = start;
}

void ErrCrashDialogLaunch(const char* report, u32 bytes, const char* kind, const char* file, u32 line) {
    if (!s_enabled || !s_windowStart)
        return;
    // Only async-signal-safe calls from here to the copy's start.
    const int fd = (int)syscall(SYS_memfd_create, "crash-report", 0);
    if (fd < 0)
        return;
    char number[16];
    PutNumber(number, line);
    WriteAll(fd, kind ? kind : "", strlen(kind ? kind : ""));
    WriteAll(fd, "\n", 1);
    WriteAll(fd, file ? file : "", strlen(file ? file : ""));
    WriteAll(fd, "\n", 1);
    WriteAll(fd, number, strlen(number));
    WriteAll(fd, "\n", 1);
    WriteAll(fd, report, bytes);
    // The copy inherits this descriptor together with its offset, so without the rewind its first
    // read would find the end of the file. The memory file is created without a close-on-exec
    // flag, which lets it survive execve.
    lseek(fd, 0, SEEK_SET);

    u32 n = 0;
    // Drops an inherited dialog variable, so that the copy sees only the new one. The test for '='
    // keeps longer names that share the prefix, such as ERR_DIALOG_ANSWER_ENV. Entries past
    // ENV_MAX are left out.
    for (char** e = environ; e && *e && n < ENV_MAX; ++e)
        if (!StartsWith(*e, ERR_DIALOG_ENV) || (*e)[sizeof(ERR_DIALOG_ENV) - 1] != '=')
            s_envp[n++] = *e;
    // The name has 16 characters, so '=' goes to index 16 and the number to 17; descriptor 5 gives
    // "THV_CRASH_DIALOG=5".
    memcpy(s_fdVar, ERR_DIALOG_ENV, sizeof(ERR_DIALOG_ENV) - 1);
    s_fdVar[sizeof(ERR_DIALOG_ENV) - 1] = '=';
    PutNumber(s_fdVar + sizeof(ERR_DIALOG_ENV), (u32)fd);
    s_envp[n++] = s_fdVar;
    s_envp[n] = nullptr;

    // The raw system call skips the C library's fork handlers, which might take locks that the
    // crashed thread holds.
    const long pid = syscall(SYS_fork);
    if (pid == 0) {
        static char self[] = "/proc/self/exe";
        char* argv[] = {self, nullptr};
        execve(self, argv, s_envp);
        // Reached only when execve fails; _exit runs no exit handlers and flushes no stdio buffers
        // inherited from the parent.
        _exit(127);
    }
    if (pid > 0) {
        int status;
        // Waits until the dialog closes; a signal that interrupts the wait only restarts it.
        while (waitpid((pid_t)pid, &status, 0) < 0 && errno == EINTR) {
        }
    }
    close(fd);
}

bool ErrCrashDialogMain() {
    const char* value = getenv(ERR_DIALOG_ENV);
    if (!value || !*value)
        return false;
    const int fd = atoi(value);
    // Removed so that processes started from this copy do not take themselves for dialog copies
    // with a stale descriptor.
    unsetenv(ERR_DIALOG_ENV);
    TArray<char> data;
    char buffer[65536];
    for (;;) {
        const ssize_t n = read(fd, buffer, sizeof(buffer));
        if (n <= 0)
            break;
        data.Add(buffer, (u32)n);
        // Bounds the input: the largest report plus 4096 bytes for the three header lines. The
        // check follows the Add, so the total may pass the limit by up to one buffer.
        if (data.Count() > ERR_REPORT_CHARS + 4096)
            break;
    }
    close(fd);
    data.Add('\0');
    // kind \n file \n line \n report
    char* parts[3] = {};
    char* p = data.Ptr();
    // Cuts the text in place: "kind\nfile\n42\nreport" gives three terminated parts and leaves p
    // at the report, whose own newlines stay.
    for (char*& part : parts) {
        part = p;
        char* nl = strchr(p, '\n');
        if (!nl)
            return true;  // a damaged hand-over: no dialog
        *nl = 0;
        p = nl + 1;
    }
    // The copy is a new image with fresh statics, so ErrSetDialogWindowStart must have been called
    // in it before this point.
    if (!s_windowStart || !s_windowStart())
        return true;  // no display: no dialog
    char self[4096];
    const ssize_t len = readlink("/proc/self/exe", self, sizeof(self) - 1);
    self[len > 0 ? len : 0] = 0;
    const char* name = strrchr(self, '/');
    ErrRunCrashDialog(name ? name + 1 : self, parts[0], parts[1], (u32)strtoul(parts[2], nullptr, 10), ERR_REPORT_CHARS,
                      p);
    return true;
}

void ErrRunCrashDialog(const char* programName, const char* kind, const char* file, u32 line, u32 capacity,
                       const char* report) {
    CErrCrashDlg dlg(programName, kind, file, line, capacity, report);
    if (!dlg.Open())
        return;
    const char* answer = getenv(ERR_DIALOG_ANSWER_ENV);
    // The scripted answer is given before the modal loop starts; any value other than "send"
    // counts as declining.
    if (answer) {
        std::fprintf(stderr, "Crash dialog: %s\n", kind);
        dlg.OnCommand(!strcmp(answer, "send") ? 1 : 2);
    }
    dlg.RunModal();
}
