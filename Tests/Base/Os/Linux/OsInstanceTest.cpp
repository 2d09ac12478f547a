#include <gtest/gtest.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <string>

#include "Base/Os/Linux/OsInstance.h"
#include "Tests/Support/TestSupport.h"

namespace {

int Attempt() {
    auto child = TestSupport::RunChild([] {
        OsInstanceSetWaitMs(300);
        u32 busy = 7;
        u32 result = OsInstanceAcquire("Thornvale", &busy);
        _exit((int)(result * 10 + busy));
    });
    return child.exitCode;
}

// Starts a first instance that holds the lock until killed; its pid, or -1 when it could not
// take the lock.
pid_t StartFirst() {
    int ready[2];
    if (pipe(ready) != 0)
        return -1;
    pid_t first = fork();
    if (first == 0) {
        u32 busy;
        char answer = OsInstanceAcquire("Thornvale", &busy) == 0 ? 'y' : 'n';
        (void)!write(ready[1], &answer, 1);
        pause();
        _exit(0);
    }
    char answer = 0;
    bool ok = read(ready[0], &answer, 1) == 1 && answer == 'y';
    close(ready[0]);
    close(ready[1]);
    if (!ok) {
        kill(first, SIGKILL);
        waitpid(first, nullptr, 0);
        return -1;
    }
    return first;
}

bool s_activated;
bool Activate(const char* title) {
    s_activated = std::string(title) == "Thornvale";
    return true;
}

}  // namespace

// A second instance ends while the first runs; when the first is killed, the lock goes with
// it and a new instance runs.
TEST(OsInstance, SecondInstanceAndCrashedFirst) {
    TestSupport::TempDir runtime;
    setenv("XDG_RUNTIME_DIR", runtime.Path().c_str(), 1);

    pid_t first = StartFirst();
    ASSERT_GT(first, 0);

    EXPECT_EQ(Attempt(), 11);  // must end; nothing to bring to the front
    auto shown = TestSupport::RunChild([] {
        OsInstanceSetActivateProc(Activate);
        u32 busy = 7;
        u32 result = OsInstanceAcquire("Thornvale", &busy);
        _exit(s_activated ? (int)(result * 10 + busy) : 99);
    });
    EXPECT_EQ(shown.exitCode, 10);  // the first one was shown

    kill(first, SIGKILL);
    waitpid(first, nullptr, 0);
    EXPECT_EQ(Attempt(), 0);
    unsetenv("XDG_RUNTIME_DIR");
}

// Without a usable runtime folder the private one is made under the temporary folder.
TEST(OsInstance, PrivateRuntimeFolder) {
    TestSupport::TempDir temp;
    setenv("TMPDIR", temp.Path().c_str(), 1);
    unsetenv("XDG_RUNTIME_DIR");
    EXPECT_EQ(Attempt(), 0);
    struct stat st;
    std::string folder = temp.Path() + "/thornvale-" + std::to_string(getuid());
    ASSERT_EQ(stat(folder.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 077, 0u);
    unsetenv("TMPDIR");
}

// When the lock file cannot be made, the start ends at once, saying which file and why, and
// not that another instance runs.
TEST(OsInstance, LockThatCannotBeMade) {
    TestSupport::TempDir runtime;
    setenv("XDG_RUNTIME_DIR", runtime.Path().c_str(), 1);
    const std::string lock = runtime.Path() + "/HV-Mutex-Window-Thornvale.lock";
    ASSERT_EQ(symlink("/nonexistent/elsewhere", lock.c_str()), 0);  // never followed
    auto child = TestSupport::RunChild([] {
        OsInstanceSetWaitMs(60000);
        u32 busy = 7;
        u32 result = OsInstanceAcquire("Thornvale", &busy);
        _exit((int)(result * 10 + busy));
    });
    EXPECT_EQ(child.exitCode, 10 + (int)OS_INSTANCE_NO_LOCK);
    EXPECT_NE(child.output.find("cannot make the instance lock " + lock + ": " + strerror(ELOOP)),
              std::string::npos)
        << child.output;
    EXPECT_EQ(child.output.find("another instance"), std::string::npos) << child.output;

    // No runtime folder at all: a file stands where the private folder would be made.
    unsetenv("XDG_RUNTIME_DIR");
    setenv("TMPDIR", runtime.Path().c_str(), 1);
    TestSupport::WriteFile(runtime.Path() + "/thornvale-" + std::to_string(getuid()), "");
    child = TestSupport::RunChild([] {
        u32 busy = 7;
        _exit((int)(OsInstanceAcquire("Thornvale", &busy) * 10 + busy));
    });
    EXPECT_EQ(child.exitCode, 10 + (int)OS_INSTANCE_NO_LOCK);
    EXPECT_NE(child.output.find("no usable runtime folder"), std::string::npos) << child.output;
    unsetenv("TMPDIR");
}

// A second instance says at once that another one runs, before it waits for that one.
TEST(OsInstance, SecondInstanceSaysSoBeforeWaiting) {
    TestSupport::TempDir runtime;
    setenv("XDG_RUNTIME_DIR", runtime.Path().c_str(), 1);
    pid_t first = StartFirst();
    ASSERT_GT(first, 0);
    int err[2];
    ASSERT_EQ(pipe(err), 0);
    pid_t second = fork();
    if (second == 0) {
        u32 busy;
        dup2(err[1], 2);
        OsInstanceSetWaitMs(60000);
        OsInstanceAcquire("Thornvale", &busy);
        _exit(0);
    }
    close(err[1]);
    std::string text;
    auto start = std::chrono::steady_clock::now();
    while (text.find('\n') == std::string::npos &&
           std::chrono::steady_clock::now() - start < std::chrono::seconds(10)) {
        pollfd p{err[0], POLLIN, 0};
        if (poll(&p, 1, 100) <= 0)
            continue;
        char buffer[256];
        ssize_t got = read(err[0], buffer, sizeof(buffer));
        if (got <= 0)
            break;
        text.append(buffer, (size_t)got);
    }
    EXPECT_NE(text.find("Thornvale: another instance is running; waiting up to 60 s"), std::string::npos)
        << text;
    for (pid_t pid : {second, first}) {
        kill(pid, SIGKILL);
        waitpid(pid, nullptr, 0);
    }
    close(err[0]);
    unsetenv("XDG_RUNTIME_DIR");
}
