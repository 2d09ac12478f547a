// The archive through the file manager and the real file back end: many files, power loss
// and processes killed at random moments.
#include <errno.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>

#include <random>

#include "Tests/Base/Rtl/Exe/ArcModel.h"
#include "Tests/Base/Rtl/Exe/FileMgrHelpers.h"
#include "Tests/Support/TestSupport.h"

using TestSupport::TempDir;

namespace {

void RunTransaction(FileMgrArchive* arc, u32 k) {
    FileMgrSetAutoFlush(arc, false);
    for (const ArcModel::Op& op : ArcModel::Transaction(k))
        ApplyOp(arc, op);
    FileMgrSetAutoFlush(arc, true);
    WaitIdle(arc);
}

// Every number and stream of the model, and no other number.
std::string Compare(FileMgrArchive* arc, const ArcModel& model) {
    return CompareToModel(arc, model, 60);
}

bool IsKillDriver() {
    return getenv("THV_ARC_KILL_DIR") != nullptr;
}

}  // namespace

// 20,000 compressed files with links and deletes: close, reopen, every checksum good, every
// byte equal.
TEST(ArcDurability, TwentyThousandCompressedFiles) {
    TempDir dir;
    std::u16string path = Wide(dir.File("Kx.dat"));
    u32 result;
    FileMgrArchive* arc = FileMgrOpenArchive(path.c_str(), FILE_OPEN_WRITE, &result, nullptr);
    ASSERT_TRUE(arc);
    std::mt19937 rng(7);
    std::map<u32, u32> ids;  // number -> content key
    std::map<u32, std::string> contents;
    auto text = [](u32 key) {
        std::string s = "content " + std::to_string(key) + ": ";
        while (s.size() < 60 + key % 300)
            s += std::to_string(key * 7919u % 1000) + " ";
        return s;
    };
    FileMgrSetAutoFlush(arc, false);
    for (u32 i = 1; i <= 20000; ++i) {
        WriteString(arc, i, text(i));
        ids[i] = i;
        contents[i] = text(i);
        if (i % 7 == 0) {
            u32 target = (u32)(rng() % i) + 1;
            if (ids.count(target)) {
                FileMgrLink(arc, 100000 + i, target);
                ids[100000 + i] = ids[target];
            }
        }
        if (i % 11 == 0) {
            u32 victim = (u32)(rng() % i) + 1;
            FileMgrDelete(arc, victim);
            ids.erase(victim);
        }
        if (i % 2000 == 0) {
            FileMgrSetAutoFlush(arc, true);
            FileMgrSetAutoFlush(arc, false);
        }
    }
    FileMgrSetAutoFlush(arc, true);
    WaitIdle(arc);
    FileMgrReleaseArchive(arc);

    arc = OpenArchive(dir.File("Kx.dat"), 0, &result);
    ASSERT_TRUE(arc);
    u32 checked = 0;
    for (u32 id = 1; id <= 120000; ++id) {
        auto it = ids.find(id);
        if (it == ids.end()) {
            if (id <= 20000) {
                EXPECT_FALSE(FileMgrStreamExists(arc, id, 0)) << id;
            }
            continue;
        }
        ASSERT_EQ(LockString(arc, id), contents[it->second]) << id;
        ++checked;
    }
    EXPECT_GT(checked, 19000u);
    std::vector<FileMgrCopyRecord> records;
    FileMgrEnumerate(arc, &records);
    u64 stored = 0;
    for (const FileMgrCopyRecord& r : records)
        stored += r.bytes;
    u64 raw = 0;
    for (auto& [key, s] : contents)
        raw += s.size();
    EXPECT_LT(stored, raw);  // compressed
    FileMgrReleaseArchive(arc);
}

// Power is lost at 100 random moments (every write after the last completed flush is dropped).
// The reopened archive holds the last transaction whose commit completed, or the one in flight,
// and exactly its files.
TEST(ArcDurability, PowerLossAtRandomMoments) {
    TempDir dir;
    std::string path = dir.File("Kx.dat");
    std::mt19937 rng(2024);
    u32 committed = 0;
    u32 landedInFlight = 0;
    for (u32 round = 0; round < 100; ++round) {
        SCOPED_TRACE(round);
        PowerLossHook hook(path);
        u32 result;
        FileMgrArchive* arc = OpenArchive(path, FILE_OPEN_WRITE, &result);
        ASSERT_TRUE(arc) << result;
        WaitIdle(arc);
        u32 found = FoundTransaction(arc);
        ASSERT_TRUE(found == committed || found == committed + 1) << found << " vs " << committed;
        landedInFlight += found == committed + 1;
        ArcModel model;
        model.Play(found);
        ASSERT_EQ(Compare(arc, model), "");
        committed = found;
        hook.CutAfter((u32)(rng() % 40) + 1);
        for (u32 k = found + 1; !hook.Dead(); ++k) {
            RunTransaction(arc, k);
            if (!hook.Dead())
                committed = k;
        }
        WaitIdle(arc);
        FileMgrReleaseArchive(arc);
        hook.Restore();
    }
    EXPECT_GT(committed, 50u);
    printf("%u transactions committed, %u found though in flight\n", committed, landedInFlight);
}

// A child process writes and commits in a loop and is killed with SIGKILL at 100 random moments.
// The driver runs in a process of its own so that it forks before any file thread exists.
TEST(ArcDurability, KilledAtRandomMoments) {
    if (IsKillDriver())
        GTEST_SKIP();
    TempDir dir;
    TestSupport::ChildResult r = TestSupport::RunChild([&] {
        setenv("THV_ARC_KILL_DIR", dir.Path().c_str(), 1);
        execl("/proc/self/exe", "driver", "--gtest_filter=ArcKillDriver.Run", (char*)nullptr);
        _exit(127);
    });
    EXPECT_EQ(r.exitCode, 0) << r.output;
    EXPECT_NE(r.output.find("100 kills"), std::string::npos) << r.output;
}

THV_CHILD_TEST(ArcKillDriver, Run, IsKillDriver()) {
    std::string dir = getenv("THV_ARC_KILL_DIR");
    std::string path = dir + "/Kx.dat";
    std::string progressPath = dir + "/progress";
    int progress = open(progressPath.c_str(), O_CREAT | O_RDWR | O_TRUNC, 0600);
    ASSERT_GE(progress, 0);
    u32 zero = 0;
    ASSERT_EQ(pwrite(progress, &zero, 4, 0), 4);
    std::mt19937 rng(77);
    u32 inFlightLanded = 0;
    u32 last = 0;
    for (u32 round = 0; round < 100; ++round) {
        pid_t worker = fork();
        if (worker == 0) {
            u32 result;
            FileMgrArchive* arc = FileMgrOpenArchive(Wide(path).c_str(), FILE_OPEN_WRITE, &result, nullptr);
            if (!arc)
                _exit(3);
            WaitIdle(arc);
            // What the archive holds is committed, also a transaction that was in flight when
            // the last worker died and landed: record it before building on it.
            const u32 start = FoundTransaction(arc);
            if (pwrite(progress, &start, 4, 0) != 4)
                _exit(4);
            for (u32 k = start + 1;; ++k) {
                RunTransaction(arc, k);
                if (pwrite(progress, &k, 4, 0) != 4)
                    _exit(4);
            }
        }
        usleep((useconds_t)(rng() % 40000 + 2000));
        kill(worker, SIGKILL);
        int status;
        waitpid(worker, &status, 0);
        ASSERT_TRUE(WIFSIGNALED(status)) << "worker ended by itself: " << status;
        u32 committed;
        ASSERT_EQ(pread(progress, &committed, 4, 0), 4);

        // Check in a process of its own, so that this one stays free of file threads.
        pid_t checker = fork();
        if (checker == 0) {
            u32 result;
            FileMgrArchive* arc = FileMgrOpenArchive(Wide(path).c_str(), 0, &result, nullptr);
            if (!arc && committed == 0)
                _exit(0);  // killed before the archive was made
            if (!arc)
                _exit(10);
            u32 found = FoundTransaction(arc);
            if (found != committed && found != committed + 1) {
                printf("round %u: found %u, committed %u\n", round, found, committed);
                fflush(stdout);
                _exit(11);
            }
            ArcModel model;
            model.Play(found);
            std::string diff = Compare(arc, model);
            if (!diff.empty()) {
                printf("round %u: %s\n", round, diff.c_str());
                fflush(stdout);
                _exit(12);
            }
            fflush(stdout);
            _exit(found == committed ? 0 : 1);
        }
        waitpid(checker, &status, 0);
        ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) <= 1)
            << "round " << round << " status " << status;
        inFlightLanded += WEXITSTATUS(status);
        last = committed;
    }
    close(progress);
    printf("100 kills, %u transactions committed, %u found though in flight\n", last, inFlightLanded);
}

// Writes that fail on the disk: the commit in flight, and every later one, keeps the header on
// the last commit whose writes all landed.
TEST(ArcDurability, FailedWritesKeepTheOldHeader) {
    TempDir dir;
    std::string path = dir.File("Kx.dat");
    u32 result;
    FileMgrArchive* arc = OpenArchive(path, FILE_OPEN_WRITE, &result);
    ASSERT_TRUE(arc);
    WriteString(arc, 1, "kept");
    WaitIdle(arc);
    struct Fail {
        std::string path;
        static void Hook(void* context, const ExeIoHookCall& call, ExeIoHookFault* fault) {
            if (call.op == EXE_HOOK_WRITE && call.path && static_cast<Fail*>(context)->path == call.path)
                fault->error = EIO;
        }
    } fail{path};
    ExeFileSetTestHook(Fail::Hook, &fail);
    WriteString(arc, 1, "lost");
    WriteString(arc, 2, "lost too");
    WaitIdle(arc);
    ExeFileSetTestHook(nullptr, nullptr);
    WriteString(arc, 3, "after the failure");
    WaitIdle(arc);
    FileMgrReleaseArchive(arc);

    arc = OpenArchive(path, 0, &result);
    ASSERT_TRUE(arc);
    EXPECT_EQ(LockString(arc, 1), "kept");
    EXPECT_EQ(LockString(arc, 2), "<missing>");
    EXPECT_EQ(LockString(arc, 3), "<missing>");
    FileMgrReleaseArchive(arc);
}
