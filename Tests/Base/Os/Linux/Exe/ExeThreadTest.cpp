/*
 * Checks thread names, handles and events, and what shutdown and the watchdog do with running
 * threads. The thread procedures pass their findings back through file-level variables, so a test
 * waits for the thread before it reads them. Shutdown and watchdog checks come in two halves: a
 * parent test uses RunSelf to start this program again for a single ExeThreadChild test, then
 * judges that process by its exit code, its output and the crash log.
 */
#include <gtest/gtest.h>
#include <pthread.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <string>

#include "Base/Os/Linux/Exe/ExeEvent.h"
#include "Base/Os/Linux/Exe/ExeIo.h"
#include "Base/Os/Linux/Exe/ExeThread.h"
#include "Base/Rtl/Log.h"
#include "Tests/Base/Os/Linux/OsTestLog.h"
#include "Tests/Support/TestSupport.h"

namespace {

char s_name[32];
char16_t s_recName[16];
// Records both the name the system holds and the one in the thread's record, since each is
// shortened separately. All 16 units are copied, terminator included.
u32 NameProc(ThreadRec* rec) {
    pthread_getname_np(pthread_self(), s_name, sizeof(s_name));
    for (int i = 0; i < 16; ++i)
        s_recName[i] = rec->name[i];
    return (u32)(uintptr_t)rec->data;
}

// Not owned here. The event must outlive any StuckProc thread that waits on it.
CEvent* s_never;
u32 StuckProc(ThreadRec*) {
    s_never->Wait(EXE_WAIT_INFINITE);
    return 0;
}

// Runs this test program again with only the given test, in a process of its own.
TestSupport::ChildResult RunSelf(const std::string& test) {
    return TestSupport::RunChild([&] {
        std::string filter = "--gtest_filter=" + test;
        // Set before execl, which hands the environment on to the new program image; IsChild looks
        // for it there.
        setenv("THV_CHILD_TEST", "1", 1);
        execl("/proc/self/exe", "child", filter.c_str(), (char*)nullptr);
        // Reached only if execl fails. The code 127 makes the parent's exit code check fail, and
        // _exit skips the exit handlers copied from the parent.
        _exit(127);
    });
}

bool IsChild() {
    return getenv("THV_CHILD_TEST") != nullptr;
}


}  // namespace

TEST(ExeThread, NamesAndCounters) {
    i32 started = ExeIoGetCounter(EXE_IOPERF_THREADS_STARTED);
    // The name has 21 letters. Linux allows 16 bytes with the terminator, so 15 letters, A to O,
    // remain.
    HThread thread = ThreadCreate(NameProc, (void*)42, u"ABCDEFGHIJKLMNOPQRSTU");
    ThreadWaitAndClose(thread);
    EXPECT_STREQ(s_name, "ABCDEFGHIJKLMNO");
    EXPECT_EQ(std::u16string(s_recName), u"ABCDEFGHIJKLMNO");
    EXPECT_GE(ExeIoGetCounter(EXE_IOPERF_THREADS_STARTED), started + 1);

    // A handle outlives its thread, and a wait with a time-out reports a running thread.
    CEvent never(true);
    // This event lives on the stack, so the thread has to be released and waited for before the
    // test returns.
    s_never = &never;
    thread = ThreadCreate(StuckProc, nullptr, u"Stuck");
    EXPECT_FALSE(ThreadWait(thread, 20));
    never.Set();
    EXPECT_TRUE(ThreadWait(thread, 5000));
    ThreadClose(thread);
}

TEST(ExeThread, EventsWaitOnSeveral) {
    CEvent manual(true), autoReset(false);
    CEvent* both[2] = {&manual, &autoReset};
    EXPECT_EQ(EventWaitAny(both, 2, 0), EXE_WAIT_TIMEOUT);
    EXPECT_EQ(EventWaitAny(both, 2, 10), EXE_WAIT_TIMEOUT);
    autoReset.Set();
    // The answer is the index of the event in the array: autoReset is at 1, manual at 0.
    EXPECT_EQ(EventWaitAny(both, 2, 0), 1);
    EXPECT_EQ(EventWaitAny(both, 2, 0), EXE_WAIT_TIMEOUT);  // it reset itself
    manual.Set();
    EXPECT_EQ(EventWaitAny(both, 2, 0), 0);
    EXPECT_TRUE(manual.Wait(0));  // stays set
    manual.Reset();
    std::atomic<int> woke{-2};
    // A lambda without captures converts to a plain function pointer, so both pointers travel in a
    // heap-allocated pair that the thread deletes.
    HThread waiter = ThreadCreate(
        [](ThreadRec* rec) -> u32 {
            auto* args = (std::pair<CEvent**, std::atomic<int>*>*)rec->data;
            args->second->store(EventWaitAny(args->first, 2, EXE_WAIT_INFINITE));
            delete args;
            return 0;
        },
        new std::pair<CEvent**, std::atomic<int>*>(both, &woke), u"Waiter");
    // Gives the waiter time to block first. If it comes late the result is the same, because the
    // event stays set until a wait consumes it.
    usleep(20000);
    autoReset.Set();
    ASSERT_TRUE(ThreadWait(waiter, 5000));
    ThreadClose(waiter);
    EXPECT_EQ(woke.load(), 1);
}

// The child halves of the shutdown checks run in fresh processes (see RunSelf).
THV_CHILD_TEST(ExeThreadChild, StuckThread, IsChild()) {
    LogSinkAdd(TestSupport::PrintLogLine);
    ThreadSetShutdownWaitMs(200);
    // Never set and never deleted: the thread is still waiting on it when the process ends.
    s_never = new CEvent(true);
    HThread thread = ThreadCreate(StuckProc, nullptr, u"StuckForEver");
    // Closing the handle does not end the thread, so shutdown still finds it running.
    ThreadClose(thread);
    ThreadShutdown(1000);
    // _exit does not flush stdio, so without this the parent could miss buffered output.
    fflush(stdout);
    _exit(0);
}

// Prints a "watchdog" line only when a check fails. The parent searches for that word, so a
// message containing it on success would break the test.
THV_CHILD_TEST(ExeThreadChild, NothingLeft, IsChild()) {
    LogSinkAdd(TestSupport::PrintLogLine);
    ThreadWaitAndClose(ThreadCreate(NameProc, nullptr, u"Quick"));
    // The first argument holds the flags to set, the second those to clear.
    WatchdogSetFlags(0, WATCHDOG_FLAG_KEYS);
    if (WatchdogIsRunning())
        printf("watchdog started by a clear\n");
    WatchdogSetFlags(WATCHDOG_FLAG_KEYS, 0);
    WatchdogSetFlags(WATCHDOG_FLAG_KEYS, 0);
    if (!WatchdogIsRunning())
        printf("watchdog not started\n");
    ThreadShutdown(1000);
    if (WatchdogIsRunning())
        printf("watchdog still running\n");
    fflush(stdout);
    _exit(0);
}

std::atomic<u32> s_dumps;
std::atomic<bool> s_chordHeld;
THV_CHILD_TEST(ExeThreadChild, WatchdogChord, IsChild()) {
    ThreadSetDumpProc([](ThreadRec*) { ++s_dumps; });
    WatchdogSetKeysProc([] { return s_chordHeld.load(); });
    WatchdogSetPeriodMs(10);
    s_chordHeld = true;
    WatchdogSetFlags(0, WATCHDOG_FLAG_KEYS);  // starts nothing
    usleep(100000);
    WatchdogSetFlags(WATCHDOG_FLAG_KEYS, 0);
    // Waiting for three dumps shows that they repeat while the chord stays held.
    while (s_dumps.load() < 3)
        usleep(1000);
    printf("dumps with the chord allowed\n");
    WatchdogSetFlags(0, WATCHDOG_FLAG_KEYS);  // the chord no longer counts
    usleep(300000);                           // a dump under way on a loaded machine lands
    // Counted after the pause, so a late dump is not held against the cleared flag. The 100 ms
    // that follow cover ten watchdog periods of 10 ms.
    u32 before = s_dumps.load();
    usleep(100000);
    printf("dumps after clearing: %u\n", s_dumps.load() - before);
    fflush(stdout);
    _exit(0);
}

TEST(ExeThread, WatchdogDumpsOnTheChord) {
    auto child = RunSelf("ExeThreadChild.WatchdogChord");
    EXPECT_EQ(child.exitCode, 0) << child.output;
    EXPECT_NE(child.output.find("dumps with the chord allowed"), std::string::npos) << child.output;
    EXPECT_NE(child.output.find("dumps after clearing: 0"), std::string::npos) << child.output;
}

// A thread still running when the wait for the listed threads ends is reported with a dump;
// with none left nothing is written.
TEST(ExeThread, ShutdownReportsThreadsLeftOver) {
    TestSupport::TempDir state;
    // Set in the parent because RunSelf's processes inherit it; it is removed at the end so that
    // later tests do not see it.
    setenv("XDG_STATE_HOME", state.Path().c_str(), 1);  // where the crash log goes
    auto stuck = RunSelf("ExeThreadChild.StuckThread");
    EXPECT_EQ(stuck.exitCode, 0) << stuck.output;
    EXPECT_NE(stuck.output.find("log: Deadlock on shutdown"), std::string::npos) << stuck.output;
    std::string crashLog = TestSupport::ReadFile(state.Path() + "/Thornvale/Halverd.log");
    EXPECT_NE(crashLog.find("StuckForEver"), std::string::npos) << crashLog;

    auto clean = RunSelf("ExeThreadChild.NothingLeft");
    EXPECT_EQ(clean.exitCode, 0) << clean.output;
    // The log sink's lines carry this prefix, so its absence means that nothing was logged.
    EXPECT_EQ(clean.output.find("log:"), std::string::npos) << clean.output;
    EXPECT_EQ(clean.output.find("watchdog"), std::string::npos) << clean.output;
    unsetenv("XDG_STATE_HOME");
}
