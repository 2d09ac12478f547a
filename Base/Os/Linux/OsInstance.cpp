#include "Base/Os/Linux/OsInstance.h"

#include <errno.h>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <atomic>
#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "Base/Os/Linux/OsPath.h"
#include "Base/Rtl/Assert.h"
#include "Base/Rtl/Log.h"

namespace {

std::atomic<OsInstanceActivateProc> s_activateProc{nullptr};
std::atomic<u32> s_waitMs{60000};
int s_instanceFd = -1;  // held until the process ends

// Says what stops or delays the start, on stderr (the user may see no window yet) and in the log.
[[gnu::format(printf, 1, 2)]] void Fail(const char* format, ...) {
    char text[1024];
    va_list args;
    va_start(args, format);
    vsnprintf(text, sizeof(text), format, args);
    va_end(args);
    fprintf(stderr, "%s\n", text);
    LogMsg(2, "%s", text);
}

}  // namespace

u32 OsInstanceAcquire(const char* title, u32* busy) {
    ASSERT(title);
    ASSERT(busy);
    *busy = 0;
    char name[256];
    snprintf(name, sizeof(name), "HV-Mutex-Window-%s", title);
    // The title becomes part of a file name: no separators, no control characters.
    for (char* s = name; *s; ++s)
        if (*s == '/' || (unsigned char)*s < 0x20)
            *s = '_';

    char16_t runtime[OS_MAX_PATH];
    OsGetRuntimeDir(runtime, OS_MAX_PATH);
    char folder[OS_ANSI_PATH_BYTES];
    char path[OS_ANSI_PATH_BYTES + 300];
    int fd = -1;
    if (runtime[0] && OsPathToNarrow(folder, sizeof(folder), runtime)) {
        int n = snprintf(path, sizeof(path), "%s/%s.lock", folder, name);
        fd = (n <= 0 || (size_t)n >= sizeof(path))
                 ? (errno = ENAMETOOLONG, -1)
                 : open(path, O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0644);
        if (fd < 0) {
            int createError = errno;
            LogMsg(2, "CreateMutexA() failed with GetLastError() %x", (u32)createError);
            fd = open(path, O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
            if (fd < 0) {
                LogMsg(2, "OpenMutexA() failed with GetLastError() %x", (u32)errno);
                Fail("%s: cannot make the instance lock %s: %s", title, path, strerror(createError));
                *busy = OS_INSTANCE_NO_LOCK;
                return 1;
            }
        }
    } else {
        LogMsg(2, "CreateMutexA() failed with GetLastError() %x", (u32)ENOENT);
        LogMsg(2, "OpenMutexA() failed with GetLastError() %x", (u32)ENOENT);
        Fail("%s: cannot make the instance lock: no usable runtime folder (XDG_RUNTIME_DIR, or a "
             "private folder under the temporary folder)",
             title);
        *busy = OS_INSTANCE_NO_LOCK;
        return 1;
    }
    if (flock(fd, LOCK_EX | LOCK_NB) == 0) {
        s_instanceFd = fd;
        return 0;
    }

    // Another instance holds it: show that one, or take over once it has gone.
    u32 waitMs = s_waitMs.load();
    Fail("%s: another instance is running; waiting up to %u s for it to show or end", title,
         (waitMs + 999) / 1000);
    for (u32 waited = 0; waited < waitMs;) {
        OsInstanceActivateProc activate = s_activateProc.load(std::memory_order_acquire);
        if (activate && activate(title)) {
            close(fd);
            return 1;
        }
        for (u32 step = 0; step < 250 && waited < waitMs; step += 10, waited += 10) {
            if (flock(fd, LOCK_EX | LOCK_NB) == 0) {
                s_instanceFd = fd;
                return 0;
            }
            usleep(10000);
        }
    }
    close(fd);
    *busy = OS_INSTANCE_NO_ANSWER;
    return 1;
}

void OsInstanceSetActivateProc(OsInstanceActivateProc proc) {
    s_activateProc.store(proc, std::memory_order_release);
}

void OsInstanceSetWaitMs(u32 ms) {
    s_waitMs.store(ms);
}
