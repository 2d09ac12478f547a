// Every allocation of a real operation failing, one at a time: an archive is opened and two
// of its files (one stored compressed, one raw) are read. The operation runs once in a child
// to count its allocations, then in a child per failure point with that allocation failing.
// Each child must end in success or in the fatal out-of-memory report naming the caller's
// place, never in a signal, a sanitizer report or a hang.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <string>

#include "Base/Rtl/Exe/FileMgr.h"
#include "Base/Rtl/File.h"
#include "Base/Rtl/Handle.h"
#include "Base/Rtl/Mem.h"
#include "Tests/Support/TestArchive.h"
#include "Tests/Support/WideText.h"

using TestSupport::TempDir;

namespace {

// Every failure point up to this many is tried; beyond it every k-th point, k the smallest
// step that keeps the runs at this many (each child's fatal report takes about 0.3 s under
// the sanitizers, and the operation makes about 60 allocations).
constexpr u64 SWEEP_POINTS = 24;

std::string SweepContent(u32 seed, u32 bytes) {
    std::string s;
    for (u32 i = 0; i < bytes; ++i)
        s += (char)("abcdefgh"[(i * seed / 7) % 8] + (i % 97 == 0));
    return s;
}

bool ReadsBack(HArchive archive, u32 fileId, const std::string& expected) {
    HFile f = FileOpenFromArchive(archive, fileId, 0, FILE_OPEN_READ);
    if (!f)
        return false;
    u32 bytes = 0;
    const void* p = FileLock(f, &bytes);
    const bool same = p && bytes == expected.size() && !memcmp(p, expected.data(), bytes);
    if (p)
        FileUnlock(f, p);
    HandleClose(f);
    return same;
}

// The operation under test; prints the allocations it made and whether it read back.
void OpenAndRead(const std::string& path, u64 failAt) {
    alarm(20);  // a hang ends the child by a signal, which fails the test
    MemTestFailAllocation(failAt);
    HArchive archive = ArchiveOpen(TestSupport::Wide(path).c_str(), FILE_OPEN_READ);
    const bool ok = archive && ReadsBack(archive, 100, SweepContent(3, 20000)) && ReadsBack(archive, 101, "raw bytes");
    if (archive)
        HandleClose(archive);
    std::printf("ALLOCATIONS=%llu READ=%d\n", (unsigned long long)MemTestAllocationCount(), ok);
    std::fflush(stdout);
}

}  // namespace

TEST(ArcAllocSweep, EveryAllocationFailingEndsInSuccessOrTheOutOfMemoryReport) {
    TempDir dir;
    const std::string path = dir.File("Sweep.dat");
    // Made in a child, so that this process starts no file threads before it forks.
    auto r = TestSupport::RunChild([&] {
        HArchive archive = ArchiveOpen(TestSupport::Wide(path).c_str(), FILE_OPEN_READ | FILE_OPEN_WRITE);
        if (!archive)
            _exit(2);
        HFile f = FileOpenFromArchive(archive, 100, 0, FILE_OPEN_WRITE);
        const std::string compressed = SweepContent(3, 20000);
        FileWrite(f, compressed.data(), (u32)compressed.size());
        HandleClose(f);
        f = FileOpenFromArchive(archive, 101, 0, FILE_OPEN_WRITE);
        FileWrite(f, "raw bytes", 9);  // too short to gain from compression: stored raw
        HandleClose(f);
        TestSupport::WaitIdle(archive);
        HandleClose(archive);
    });
    ASSERT_EQ(r.exitCode, 0) << r.output;

    // The count, with nothing failing.
    r = TestSupport::RunChild([&] { OpenAndRead(path, 0); });
    unsigned long long total = 0;
    int read = 0;
    ASSERT_EQ(std::sscanf(r.output.c_str() + r.output.find("ALLOCATIONS="), "ALLOCATIONS=%llu READ=%d", &total, &read),
              2)
        << r.output;
    ASSERT_EQ(read, 1) << r.output;
    ASSERT_GT(total, 0u);

    const u64 step = total <= SWEEP_POINTS ? 1 : (total + SWEEP_POINTS - 1) / SWEEP_POINTS;
    u32 tried = 0, failed = 0;
    for (u64 n = 1; n <= total; n += step) {
        SCOPED_TRACE("allocation " + std::to_string(n) + " of " + std::to_string(total));
        TempDir logs;
        r = TestSupport::RunChild([&] {
            setenv("XDG_STATE_HOME", logs.Path().c_str(), 1);
            OpenAndRead(path, n);
        });
        ++tried;
        ASSERT_EQ(r.signal, 0) << r.output;
        if (r.exitCode == 0) {
            // Threads allocate in varying order: the point was past the last allocation.
            EXPECT_NE(r.output.find("READ=1"), std::string::npos) << r.output;
            continue;
        }
        ++failed;
        EXPECT_EQ(r.exitCode, 1) << r.output;
        const std::string log = TestSupport::ReadFile(logs.Path() + "/Thornvale/Halverd.log");
        const size_t at = log.find("Assertion: Out of memory\r\n");
        ASSERT_NE(at, std::string::npos) << r.output << log;
        // The next line names the caller's source file and line.
        const std::string place = log.substr(at + 26, log.find("\r\n", at + 26) - at - 26);
        EXPECT_NE(place.find(".cpp("), std::string::npos) << place;
    }
    std::printf("%llu allocations, %u failure points tried, %u ended in the out-of-memory report\n", total, tried,
                failed);
    EXPECT_GT(failed, 0u);
}
