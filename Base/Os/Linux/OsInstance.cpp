#include "Base/Os/Linux/OsInstance.h"

#include <errno.h>
#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <atomic>
#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "Base/Os/Linux/OsPath.h"
#include "Base/Rtl/Assert.h"
#include "Base/Rtl/Log.h"

namespace {

// A request is the title and a line end; the answer one character and a line end.
constexpr u32 INSTANCE_TITLE_BYTES = 256;
// How long either side waits for the other's bytes. The running instance answers within
// this even when its window thread is busy (it then says "no window", and is asked again).
constexpr int INSTANCE_IO_MS = 800;
constexpr char INSTANCE_RAISED = '1';
constexpr char INSTANCE_NO_WINDOW = '0';

std::atomic<OsInstanceActivateProc> s_activateProc{nullptr};
std::atomic<OsInstanceRaiseProc> s_raiseProc{nullptr};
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

// The runtime folder (narrow) and the name shared by the lock and the socket; false when
// there is no usable runtime folder.
bool InstancePlace(const char* title, char* folder, u32 folderBytes, char* name, u32 nameBytes) {
    // A title too long for the name is cut; every instance cuts it alike.
    if (snprintf(name, nameBytes, "HV-Mutex-Window-%s", title) < 0)
        return false;
    // The title becomes part of a file name: no separators, no control characters.
    for (char* s = name; *s; ++s)
        if (*s == '/' || (unsigned char)*s < 0x20)
            *s = '_';
    char16_t runtime[OS_MAX_PATH];
    OsGetRuntimeDir(runtime, OS_MAX_PATH);
    return runtime[0] && OsPathToNarrow(folder, folderBytes, runtime);
}

// The socket's address beside the lock. A path too long for an address goes through the
// folder's descriptor (*folderFd, closed by the caller after bind or connect).
bool SocketAddress(const char* folder, const char* name, sockaddr_un* addr, int* folderFd) {
    *folderFd = -1;
    memset(addr, 0, sizeof(*addr));
    addr->sun_family = AF_UNIX;
    int n = snprintf(addr->sun_path, sizeof(addr->sun_path), "%s/%s.sock", folder, name);
    if (n > 0 && (size_t)n < sizeof(addr->sun_path))
        return true;
    *folderFd = open(folder, O_PATH | O_DIRECTORY | O_CLOEXEC);
    if (*folderFd < 0)
        return false;
    n = snprintf(addr->sun_path, sizeof(addr->sun_path), "/proc/self/fd/%d/%s.sock", *folderFd, name);
    return n > 0 && (size_t)n < sizeof(addr->sun_path);
}

// The peer's user is ours.
bool SameUser(int fd) {
    ucred cred{};
    socklen_t len = sizeof(cred);
    return getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &cred, &len) == 0 && len == sizeof(cred) &&
           cred.uid == getuid();
}

// Reads up to a line end within INSTANCE_IO_MS; the line without its end, or false.
bool ReadLine(int fd, char* line, u32 bytes) {
    u32 got = 0;
    for (;;) {
        pollfd p{fd, POLLIN, 0};
        if (poll(&p, 1, INSTANCE_IO_MS) <= 0)
            return false;
        const ssize_t n = read(fd, line + got, bytes - 1 - got);
        if (n <= 0)
            return false;
        got += (u32)n;
        line[got] = 0;
        if (char* end = (char*)memchr(line, '\n', got)) {
            *end = 0;
            return true;
        }
        if (got == bytes - 1)
            return false;
    }
}

bool WriteAll(int fd, const char* text, size_t bytes) {
    while (bytes) {
        const ssize_t n = send(fd, text, bytes, MSG_NOSIGNAL);
        if (n <= 0)
            return false;
        text += n;
        bytes -= (size_t)n;
    }
    return true;
}

// One request of another instance: its title, answered with whether the window was raised.
void Serve(int fd) {
    if (!SameUser(fd)) {
        LogMsg(2, "Instance: a request from another user's process refused");
        return;
    }
    char title[INSTANCE_TITLE_BYTES + 2];
    if (!ReadLine(fd, title, sizeof(title))) {
        LogMsg(2, "Instance: a request without a title refused");
        return;
    }
    OsInstanceRaiseProc raise = s_raiseProc.load(std::memory_order_acquire);
    const bool raised = raise && raise(title);
    LogMsg(1, "Instance: another instance asked for the window \"%s\": %s", title,
           raised ? "raised" : "no window");
    const char answer[2] = {raised ? INSTANCE_RAISED : INSTANCE_NO_WINDOW, '\n'};
    WriteAll(fd, answer, sizeof(answer));
}

// Serves the listening socket (the argument) until the process ends.
void* ListenerMain(void* param) {
    const int listenFd = (int)(intptr_t)param;
    for (;;) {
        const int fd = accept4(listenFd, nullptr, nullptr, SOCK_CLOEXEC);
        if (fd < 0) {
            if (errno == EINTR || errno == ECONNABORTED)
                continue;
            LogMsg(2, "Instance: the socket stopped answering (%s)", strerror(errno));
            return nullptr;
        }
        Serve(fd);
        close(fd);
    }
}

// Listens beside the lock this instance has just taken (a socket left there by an instance
// that ended is replaced). The listener runs until the process ends; signals go to the other
// threads. A failure only means that no other instance can raise this one's window.
void Listen(const char* folder, const char* name) {
    sockaddr_un addr;
    int folderFd = -1;
    const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    bool ok = fd >= 0 && SocketAddress(folder, name, &addr, &folderFd);
    if (ok) {
        // The runtime folder is the user's own; the peer's user is checked on every request.
        unlink(addr.sun_path);
        ok = bind(fd, (const sockaddr*)&addr, sizeof(addr)) == 0 && listen(fd, 4) == 0;
    }
    const int error = errno;
    if (folderFd >= 0)
        close(folderFd);
    if (!ok) {
        LogMsg(2, "Instance: cannot listen beside the lock in %s (%s)", folder, strerror(error));
        if (fd >= 0)
            close(fd);
        return;
    }
    sigset_t all, previous;
    sigfillset(&all);
    pthread_sigmask(SIG_BLOCK, &all, &previous);
    pthread_attr_t attr;
    pthread_attr_init(&attr);
    pthread_attr_setdetachstate(&attr, PTHREAD_CREATE_DETACHED);
    pthread_t thread;
    const int started = pthread_create(&thread, &attr, ListenerMain, (void*)(intptr_t)fd);
    pthread_attr_destroy(&attr);
    pthread_sigmask(SIG_SETMASK, &previous, nullptr);
    if (started != 0) {
        LogMsg(2, "Instance: cannot start the listener (%s)", strerror(started));
        close(fd);
    }
}

}  // namespace

u32 OsInstanceAcquire(const char* title, u32* busy) {
    ASSERT(title);
    ASSERT(busy);
    *busy = 0;
    char name[256];
    char folder[OS_ANSI_PATH_BYTES];
    char path[OS_ANSI_PATH_BYTES + 300];
    int fd = -1;
    if (InstancePlace(title, folder, sizeof(folder), name, sizeof(name))) {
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
        Listen(folder, name);
        return 0;
    }

    // Another instance holds it: show that one, or take over once it has gone.
    u32 waitMs = s_waitMs.load();
    Fail("%s: another instance is running; waiting up to %u s for it to show or end", title,
         (waitMs + 999) / 1000);
    for (u32 waited = 0; waited < waitMs;) {
        OsInstanceActivateProc activate = s_activateProc.load(std::memory_order_acquire);
        if (!activate)
            activate = OsInstanceAskFirst;
        if (activate(title)) {
            close(fd);
            return 1;
        }
        for (u32 step = 0; step < 250 && waited < waitMs; step += 10, waited += 10) {
            if (flock(fd, LOCK_EX | LOCK_NB) == 0) {
                s_instanceFd = fd;
                Listen(folder, name);
                return 0;
            }
            usleep(10000);
        }
    }
    close(fd);
    *busy = OS_INSTANCE_NO_ANSWER;
    return 1;
}

bool OsInstanceAskFirst(const char* title) {
    char name[256];
    char folder[OS_ANSI_PATH_BYTES];
    if (strlen(title) > INSTANCE_TITLE_BYTES || strchr(title, '\n') ||
        !InstancePlace(title, folder, sizeof(folder), name, sizeof(name)))
        return false;
    sockaddr_un addr;
    int folderFd = -1;
    const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    bool ok = fd >= 0 && SocketAddress(folder, name, &addr, &folderFd) &&
              connect(fd, (const sockaddr*)&addr, sizeof(addr)) == 0;
    if (folderFd >= 0)
        close(folderFd);
    if (ok && !SameUser(fd)) {
        LogMsg(2, "Instance: the socket %s belongs to another user's process", addr.sun_path);
        ok = false;
    }
    char answer[4] = {};
    ok = ok && WriteAll(fd, title, strlen(title)) && WriteAll(fd, "\n", 1) && ReadLine(fd, answer, sizeof(answer));
    if (fd >= 0)
        close(fd);
    const bool raised = ok && answer[0] == INSTANCE_RAISED && !answer[1];
    if (raised)
        LogMsg(1, "Instance: the running instance raised its window \"%s\"", title);
    return raised;
}

void OsInstanceSetActivateProc(OsInstanceActivateProc proc) {
    s_activateProc.store(proc, std::memory_order_release);
}

void OsInstanceSetRaiseProc(OsInstanceRaiseProc proc) {
    s_raiseProc.store(proc, std::memory_order_release);
}

void OsInstanceSetWaitMs(u32 ms) {
    s_waitMs.store(ms);
}
