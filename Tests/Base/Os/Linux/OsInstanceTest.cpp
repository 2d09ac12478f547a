#include <gtest/gtest.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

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

    int ready[2];
    ASSERT_EQ(pipe(ready), 0);
    pid_t first = fork();
    if (first == 0) {
        u32 busy;
        char answer = OsInstanceAcquire("Thornvale", &busy) == 0 ? 'y' : 'n';
        (void)!write(ready[1], &answer, 1);
        pause();
        _exit(0);
    }
    char answer = 0;
    ASSERT_EQ(read(ready[0], &answer, 1), 1);
    EXPECT_EQ(answer, 'y');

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
    close(ready[0]);
    close(ready[1]);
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
