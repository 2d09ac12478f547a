/*
 * Makes child processes fail in many ways and checks what the error reporter leaves behind.
 * RunCrashing points the child's log folder at a temporary directory and runs the failing code;
 * the parent then looks at how the child ended, reads the text report with CrashLog and parses the
 * minidump with Dump. An assertion ends the child with exit code 1, a fatal signal with that
 * signal. Each child gets a folder of its own, so an empty log proves that no report was written.
 */
#include <gtest/gtest.h>

#include <signal.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "Base/Os/Linux/Exe/ErrDump/Err.h"
#include "Base/Rtl/Assert.h"
#include "Tests/Support/TestSupport.h"

using TestSupport::ChildResult;
using TestSupport::Has;
using TestSupport::ReadFile;
using TestSupport::RunChild;
using TestSupport::TempDir;

namespace {

// Runs body in a child whose log folder is <dir>/Thornvale.
ChildResult RunCrashing(const TempDir& dir, const std::function<void()>& body) {
    return RunChild([&] {
        setenv("XDG_STATE_HOME", dir.Path().c_str(), 1);
        body();
    });
}

std::string CrashLog(const TempDir& dir) {
    return ReadFile(dir.Path() + "/Thornvale/Halverd.log");
}

// Little-endian reads with bounds checks; a read past the end fails the test.
struct Dump {
    std::string bytes;
    bool ok = true;
    // Adds up the bytes lowest first: 4D 44 4D 50 gives 0x504D444D. A read past the end returns 0
    // and clears ok for good, so a test can do many reads and check ok once at the end.
    u64 Get(u64 at, int size) {
        if (at + (u64)size > bytes.size()) {
            ok = false;
            return 0;
        }
        u64 v = 0;
        for (int i = 0; i < size; ++i)
            v |= (u64)(u8)bytes[at + i] << (8 * i);
        return v;
    }
    u32 U32(u64 at) { return (u32)Get(at, 4); }
    u64 U64(u64 at) { return Get(at, 8); }
    u16 U16(u64 at) { return (u16)Get(at, 2); }
    // Location of a stream, or 0 when the dump has none of that type.
    u32 Stream(u32 type, u32* size) {
        // The minidump header holds the stream count at offset 8 and the directory's offset at 12.
        // Each directory entry is 12 bytes: type, size, location. When no entry matches, *size
        // keeps its old value.
        const u32 count = U32(8), dir = U32(12);
        for (u32 i = 0; i < count && ok; ++i) {
            if (U32(dir + i * 12) == type) {
                *size = U32(dir + i * 12 + 4);
                return U32(dir + i * 12 + 8);
            }
        }
        return 0;
    }
    std::string Name(u32 at) {  // a length-prefixed UTF-16 text, ASCII part
        std::string s;
        // The length counts bytes, not characters, hence the halving; the text starts after the
        // 4-byte length.
        const u32 len = U32(at);
        for (u32 i = 0; i < len / 2 && ok; ++i)
            s += (char)U16(at + 4 + 2 * i);
        return s;
    }
};

// Reads the hex value after the first "name=" in the log, so for the crashing thread "rip=" gives
// its program counter. Returns 0 when the register is not listed.
u64 RegisterFromLog(const std::string& log, const char* name) {
    const size_t at = log.find(std::string(name) + "=");
    if (at == std::string::npos)
        return 0;
    return std::strtoull(log.c_str() + at + std::strlen(name) + 1, nullptr, 16);
}

// The pointer itself is volatile, so the compiler cannot know that it is null and replace the
// write with a trap or drop it.
int* volatile s_null = nullptr;

// A plain null write (not intercepted by the undefined-behaviour checks).
__attribute__((noinline, no_sanitize("null"))) void WriteNull() {
    *s_null = 1;
}

// Volatile, so the compiler cannot tell where the recursion ends. 1 << 30 levels of at least 512
// bytes would need 512 GiB, so the stack runs out long before.
volatile int s_depthLimit = 1 << 30;

__attribute__((noinline)) int Recurse(int depth) {
    volatile char pad[512];
    pad[0] = (char)depth;
    if (depth >= s_depthLimit)
        return 0;
    // Adding pad[0] after the call keeps this from being a tail call, which could be turned into a
    // loop that uses no stack.
    return Recurse(depth + 1) + pad[0];
}

}  // namespace

TEST(Err, FailedAssertionWritesTheReportAndExitsOne) {
    TempDir dir;
    // The ASSERT stands four lines below this one. Adding or removing a line between them means
    // changing the 4.
    constexpr int line = __LINE__ + 4;
    auto r = RunCrashing(dir, [&] {
        ErrReportSection("Open files", "archive.dat");
        // Volatile keeps the comparison from being decided at compile time.
        volatile int value = 3;
        ASSERT(value == 7);
    });
    EXPECT_EQ(r.exitCode, 1);
    const std::string log = CrashLog(dir);
    EXPECT_TRUE(Has(
        log, "*--> Crash <--*\r\nAssertion: value == 7\r\n" __FILE__ "(" + std::to_string(line) + ")\r\n"))
        << log;
    const char* sections[] = {"*--> Crash <--*",
                              "App: ",
                              "ProgramId: 1\r\n",
                              "*--> System <--*",
                              "Processors: ",
                              "Thread 0x",
                              "rip=",
                              "*--> Code <--*",
                              "*--> Trace <--*",
                              "Pc:",
                              "*--> Stack <--*",
                              "*--> Error Logs <--*",
                              "*--> Open files <--*\r\narchive.dat\r\n"};
    // Each search starts where the last text was found, so the list checks the order of the
    // sections as well as their presence.
    size_t at = 0;
    for (const char* s : sections) {
        const size_t found = log.find(s, at);
        ASSERT_NE(found, std::string::npos) << s << "\n" << log;
        at = found;
    }
    // The same report went to standard error.
    EXPECT_TRUE(Has(r.output, "Assertion: value == 7")) << r.output;
    // An assertion leaves a dump without an exception stream.
    Dump dump{ReadFile(dir.Path() + "/Thornvale/Crash.dmp")};
    u32 size = 0;
    EXPECT_EQ(dump.U32(0), 0x504D444Du);
    EXPECT_NE(dump.Stream(3, &size), 0u);
    // Stream 3 is the thread list and 6 the exception; no signal was raised here, so the second
    // must be missing.
    EXPECT_EQ(dump.Stream(6, &size), 0u);
    EXPECT_TRUE(dump.ok);
}

TEST(Err, AssertionTextsAreExactAndLineFeedsBecomeBlanks) {
    struct Case {
        std::function<void()> body;
        std::string expected;
    };
    int x = 5;
    const Case cases[] = {
        {[&] {
             switch (x) {
                 case 0:
                     break;
                 default:
                     ASSERT_SWITCH(x);
             }
         },
         "Assertion: No valid case for switch variable 'x'\r\n"},
        {[] { ErrAssert("first\nsecond\r\nthird", "File.cpp", 12); },
         "Assertion: first second\r\nthird\r\nFile.cpp(12)\r\n"},
        {[] { ExeFatalf("fatal %d", 42); }, "Assertion: fatal 42\r\n"},
        {[] { ErrAssert("no file", nullptr, 0); }, "ExeErr.cpp(0)\r\n"},
    };
    for (const Case& c : cases) {
        TempDir dir;
        auto r = RunCrashing(dir, c.body);
        EXPECT_EQ(r.exitCode, 1);
        EXPECT_TRUE(Has(CrashLog(dir), c.expected)) << c.expected << "\n" << CrashLog(dir);
    }
}

TEST(Err, NullWriteLeavesRegistersTraceAndMinidump) {
    TempDir dir;
    auto r = RunCrashing(dir, [] { WriteNull(); });
    // The child dies of the signal itself and not with an exit code, so its parent still sees the
    // real cause after the report is written.
    EXPECT_EQ(r.signal, SIGSEGV) << r.output;
    const std::string log = CrashLog(dir);
    EXPECT_TRUE(Has(log, "Exception: 0000000b SIGSEGV\r\n")) << log;
    EXPECT_TRUE(Has(log, "Memory at address 00000000 could not be written\r\n")) << log;
    for (const char* reg : {"rax=", "r15=", "rip=", "rsp=", "rbp=", "efl="})
        EXPECT_TRUE(Has(log, reg)) << reg;
    const size_t trace = log.find("*--> Trace <--*");
    ASSERT_NE(trace, std::string::npos);
    // The first frame is the faulting instruction, in this test program.
    const u64 rip = RegisterFromLog(log, "rip");
    char first[64];
    // The address is padded to 16 digits and followed by the module name, which starts with
    // "Tests_" for this program. Comparing positions proves that the line comes directly after the
    // heading.
    std::snprintf(first, sizeof(first), "Pc:%016llx Tests_", (unsigned long long)rip);
    EXPECT_EQ(log.find(first), trace + std::strlen("*--> Trace <--*\r\n")) << log.substr(trace, 400);

    Dump dump{ReadFile(dir.Path() + "/Thornvale/Crash.dmp")};
    // The header alone takes 32 bytes, so a file of that size or less holds no streams.
    ASSERT_GT(dump.bytes.size(), 32u);
    EXPECT_EQ(dump.U32(0), 0x504D444Du);  // "MDMP"
    // Just the low half of this field is the format version; the high half is left to the writer.
    EXPECT_EQ(dump.U32(4) & 0xFFFF, 0xA793u);
    u32 size = 0;
    // System information: AMD64, Linux.
    const u32 sys = dump.Stream(7, &size);
    ASSERT_NE(sys, 0u);
    EXPECT_EQ(size, 56u);
    EXPECT_EQ(dump.U16(sys), 9u);
    EXPECT_EQ(dump.U32(sys + 20), 0x8201u);
    // Thread list: one thread, its context holds the faulting rip and rsp; its stack
    // memory starts at or below rsp.
    const u32 threads = dump.Stream(3, &size);
    ASSERT_NE(threads, 0u);
    EXPECT_EQ(dump.U32(threads), 1u);
    // The entry follows the 4-byte thread count. Within it the stack's start address is at 24, its
    // size at 32 and its place in the file at 36; the context's size and place are at 40 and 44.
    const u32 thread = threads + 4;
    const u64 stackStart = dump.U64(thread + 24);
    const u32 stackSize = dump.U32(thread + 32);
    const u32 stackRva = dump.U32(thread + 36);
    const u32 contextSize = dump.U32(thread + 40);
    const u32 context = dump.U32(thread + 44);
    EXPECT_EQ(contextSize, 1232u);
    // In the 1232-byte AMD64 context rip lies at offset 0xF8 and rsp at 0x98. Both must equal the
    // values in the text report, so the two files describe the same moment.
    EXPECT_EQ(dump.U64(context + 0xF8), rip);
    const u64 rsp = dump.U64(context + 0x98);
    EXPECT_EQ(rsp, RegisterFromLog(log, "rsp"));
    EXPECT_LE(stackStart, rsp);
    EXPECT_GT(stackStart + stackSize, rsp);
    // The saved stack bytes must lie wholly inside the file. The cast makes the sum 64-bit, so it
    // cannot wrap.
    EXPECT_LE((u64)stackRva + stackSize, dump.bytes.size());
    // Exception: signal 11 at address 0, with the same context.
    const u32 exc = dump.Stream(6, &size);
    ASSERT_NE(exc, 0u);
    EXPECT_EQ(size, 168u);
    EXPECT_EQ(dump.U32(exc + 8), 11u);
    EXPECT_EQ(dump.U64(exc + 24), 0u);
    // The exception stream points to the thread's own context instead of holding a second copy.
    EXPECT_EQ(dump.U32(exc + 164), context);
    // Modules: this program is listed with its name.
    const u32 modules = dump.Stream(4, &size);
    ASSERT_NE(modules, 0u);
    const u32 count = dump.U32(modules);
    // A 4-byte count and then 108 bytes for each module; the location of the name is at offset 20
    // of an entry.
    EXPECT_EQ(size, 4 + 108 * count);
    bool self = false;
    for (u32 i = 0; i < count && dump.ok; ++i) {
        const std::string name = dump.Name(dump.U32(modules + 4 + 108 * i + 20));
        self |= name.find("Tests_Base_Os_Linux_Exe_ErrDump") != std::string::npos;
    }
    EXPECT_TRUE(self);
    // Memory list: the stack.
    const u32 memory = dump.Stream(5, &size);
    ASSERT_NE(memory, 0u);
    EXPECT_EQ(dump.U32(memory), 1u);
    EXPECT_EQ(dump.U64(memory + 4), stackStart);
    EXPECT_TRUE(dump.ok);
}

TEST(Err, StackOverflowIsReportedWithoutRegisterMemory) {
    TempDir dir;
    auto r = RunCrashing(dir, [] { Recurse(0); });
    EXPECT_EQ(r.signal, SIGSEGV) << r.output;
    const std::string log = CrashLog(dir);
    EXPECT_TRUE(Has(log, "SIGSEGV (stack overflow)")) << log.substr(0, 2000);
    // Lines such as "rax-32 " show the memory around a register; this report must go without them.
    EXPECT_FALSE(Has(log, "\r\nrax-32 ")) << log.substr(0, 3000);
    EXPECT_TRUE(Has(log, "*--> Stack <--*"));
}

TEST(Err, StackOverflowOnAnotherThreadIsReported) {
    TempDir dir;
    auto r = RunCrashing(dir, [] {
        std::thread([] {
            // An alternate signal stack belongs to a single thread, and a handler cannot run on a
            // stack that is used up, so a new thread has to prepare itself before it can report
            // its own overflow.
            ErrThreadInit();
            Recurse(0);
        }).join();
    });
    EXPECT_EQ(r.signal, SIGSEGV) << r.output;
    EXPECT_TRUE(Has(CrashLog(dir), "SIGSEGV (stack overflow)"));
}

TEST(Err, OtherSignalsAreReported) {
    for (int sig : {SIGABRT, SIGILL, SIGBUS, SIGFPE}) {
        TempDir dir;
        auto r = RunCrashing(dir, [sig] { raise(sig); });
        EXPECT_EQ(r.signal, sig);
        char kind[64];
        // The signal number appears as eight hex digits: SIGABRT, 6, gives "Exception: 00000006
        // SIG".
        std::snprintf(kind, sizeof(kind), "Exception: %08x SIG", sig);
        EXPECT_TRUE(Has(CrashLog(dir), kind)) << kind;
    }
}

// A host that reports crashes itself (a fuzzing engine) gets back the actions that were there
// before ours; installing ours again brings the report back.
TEST(Err, RestoredHandlersLeaveCrashesToTheirHost) {
    TempDir restored;
    auto r = RunCrashing(restored, [] {
        // The child starts with the handlers installed, so restoring alone is enough to leave the
        // signal to its earlier action.
        ErrRestoreHandlers();
        raise(SIGABRT);
    });
    EXPECT_EQ(r.signal, SIGABRT);
    EXPECT_EQ(CrashLog(restored), "");

    TempDir again;
    r = RunCrashing(again, [] {
        ErrRestoreHandlers();
        ErrInstallHandlers();
        ErrInstallHandlers();  // a second installation keeps the first one's saved actions
        ErrRestoreHandlers();
        ErrInstallHandlers();
        raise(SIGABRT);
    });
    EXPECT_EQ(r.signal, SIGABRT);
    EXPECT_TRUE(Has(CrashLog(again), "Exception: 00000006 SIG"));

    TempDir twice;
    r = RunCrashing(twice, [] {
        // Installs over handlers that are already there. If that saved our own actions as the
        // earlier ones, the restore would put them back and a report would appear.
        ErrInstallHandlers();
        ErrRestoreHandlers();
        raise(SIGABRT);
    });
    EXPECT_EQ(r.signal, SIGABRT);
    EXPECT_EQ(CrashLog(twice), "");
}

// A fault signal sent by a process carries the sender's pid and uid where a fault would have its
// address: neither the report nor the dump shows them as an address.
TEST(Err, SentSignalsHaveNoFaultAddress) {
    for (int sig : {SIGSEGV, SIGBUS}) {
        TempDir dir;
        // kill gives the signal a sender instead of a fault address, unlike the bad memory access
        // in the tests above.
        auto r = RunCrashing(dir, [sig] { kill(getpid(), sig); });
        EXPECT_EQ(r.signal, sig);
        const std::string log = CrashLog(dir);
        EXPECT_TRUE(Has(log, "Exception: ")) << log.substr(0, 400);
        EXPECT_FALSE(Has(log, "Memory at address")) << log.substr(0, 400);
        EXPECT_FALSE(Has(log, "(stack overflow)"));
        Dump dump{ReadFile(dir.Path() + "/Thornvale/Crash.dmp")};
        u32 size = 0;
        const u32 exc = dump.Stream(6, &size);
        ASSERT_NE(exc, 0u);
        EXPECT_EQ(dump.U32(exc + 8), (u32)sig);
        // The address field stays 0, so the sender's pid and uid do not turn up there either.
        EXPECT_EQ(dump.U64(exc + 24), 0u);
        EXPECT_TRUE(dump.ok);
    }
}

// The crash files are never written through a link planted in their place.
TEST(Err, CrashFilesDoNotFollowLinks) {
    TempDir dir;
    const std::string folder = dir.Path() + "/Thornvale";
    // The folder has to exist before the child runs, so that the links can take the places of both
    // crash files. The targets exist and are empty: a write through a link would succeed and show
    // as content.
    ASSERT_EQ(mkdir(folder.c_str(), 0700), 0);
    TestSupport::WriteFile(dir.File("target.log"), "");
    TestSupport::WriteFile(dir.File("target.dmp"), "");
    ASSERT_EQ(symlink(dir.File("target.log").c_str(), (folder + "/Halverd.log").c_str()), 0);
    ASSERT_EQ(symlink(dir.File("target.dmp").c_str(), (folder + "/Crash.dmp").c_str()), 0);
    auto r = RunCrashing(dir, [] { WriteNull(); });
    EXPECT_EQ(r.signal, SIGSEGV);
    EXPECT_EQ(ReadFile(dir.File("target.log")), "");
    EXPECT_EQ(ReadFile(dir.File("target.dmp")), "");
}

TEST(Err, BreakpointWithoutDebuggerContinues) {
    TempDir dir;
    auto r = RunCrashing(dir, [] {
        // int3 raises SIGTRAP with the program counter already past the instruction, so returning
        // from the handler carries on with the next line.
        asm volatile("int3");
        std::printf("after the breakpoint\n");
    });
    EXPECT_EQ(r.exitCode, 0);
    EXPECT_TRUE(Has(r.output, "after the breakpoint"));
    EXPECT_EQ(CrashLog(dir), "");
}

TEST(Err, LongReportIsCutAtItsCapacity) {
    TempDir dir;
    auto r = RunCrashing(dir, [] {
        // This section alone is as long as the whole report may be, so with the headings and other
        // sections the limit is certain to be passed. The log must then have exactly that size.
        std::string big(ERR_REPORT_CHARS, 'x');
        ErrReportSection("Big", big.c_str());
        ErrAssert("cut", "File.cpp", 1);
    });
    EXPECT_EQ(r.exitCode, 1);
    const std::string log = CrashLog(dir);
    EXPECT_EQ(log.size(), ERR_REPORT_CHARS);
    EXPECT_TRUE(Has(log, "*--> Big <--*\r\nxxxx"));
}

TEST(Err, TextSlots) {
    ErrSetText(3, "three");
    // Slot 10 lies outside the range: the text is dropped, and reading the slot gives null.
    ErrSetText(10, "ignored");
    EXPECT_STREQ(ErrGetText(3), "three");
    EXPECT_EQ(ErrGetText(10), nullptr);
    // The slots belong to the whole process, so slot 3 is emptied again for whatever runs after
    // this test.
    ErrSetText(3, nullptr);
}

TEST(Err, ThreadDumpListsEveryThreadAndTheProcessGoesOn) {
    TempDir dir;
    auto r = RunCrashing(dir, [] {
        std::atomic<bool> stop{false};
        std::atomic<long> tid{0};
        std::thread worker([&] {
            // The worker publishes its kernel thread id, by which the dump finds it. 0 means not
            // started yet, and the main thread waits until that changes.
            tid = syscall(SYS_gettid);
            while (!stop)
                usleep(1000);
        });
        while (!tid)
            usleep(1000);
        // 999999 is 0xf423f, the number expected in the log. It stands for a thread that does not
        // answer; the dump must note that and go on rather than wait for good.
        const ErrDumpThread threads[] = {{tid, u"Worker"}, {999999, u"Gone"}};
        ErrCheckDeadlock(threads, 2);
        stop = true;
        worker.join();
        std::printf("still running\n");
    });
    EXPECT_EQ(r.exitCode, 0);
    EXPECT_TRUE(Has(r.output, "still running"));
    const std::string log = CrashLog(dir);
    EXPECT_TRUE(Has(log, "*--> Crash <--*\r\nCheck Deadlock\r\n")) << log.substr(0, 500);
    EXPECT_TRUE(Has(log, "*--> System <--*"));
    EXPECT_TRUE(Has(log, "*--> WorkerThread 0x"));
    EXPECT_TRUE(Has(log, "*--> GoneThread 0xf423f <--*\r\n(no answer)\r\n"));
    // The searches below start here, so that registers, trace and stack are found in the worker's
    // section or after it, not in an earlier one.
    const size_t worker = log.find("WorkerThread");
    EXPECT_NE(log.find("rip=", worker), std::string::npos);
    EXPECT_NE(log.find("*--> Trace <--*\r\nPc:", worker), std::string::npos);
    EXPECT_NE(log.find("*--> Stack <--*", worker), std::string::npos);
    EXPECT_FALSE(Has(log, "Error Logs"));
}

TEST(Err, ConcurrentFailuresWriteOneReport) {
    TempDir dir;
    auto r = RunCrashing(dir, [] {
        // The threads spin on this flag so that they fail at nearly the same moment.
        std::atomic<bool> go{false};
        std::vector<std::thread> threads;
        for (int i = 0; i < 4; ++i) {
            threads.emplace_back([&go, i] {
                while (!go)
                    ;
                // Threads 1 and 3 fail an assertion, 0 and 2 write to null. Whichever gets in
                // first decides how the child ends, so exit code 1 and SIGSEGV are both accepted
                // below.
                if (i % 2)
                    ErrAssert("racing assertion", "Race.cpp", i);
                WriteNull();
            });
        }
        go = true;
        for (auto& t : threads)
            t.join();
    });
    EXPECT_TRUE(r.exitCode == 1 || r.signal == SIGSEGV) << r.exitCode << " " << r.signal;
    const std::string log = CrashLog(dir);
    // Counts the report headings; two threads writing at once would leave more than one.
    size_t reports = 0;
    for (size_t at = log.find("*--> Crash <--*"); at != std::string::npos;
         at = log.find("*--> Crash <--*", at + 1))
        ++reports;
    EXPECT_EQ(reports, 1u) << log.substr(0, 300);
}
