// The file client on real loopback sockets against thv-sandbox's file servers in a child
// process: five servers in three regions (127.0.0.1, .4 in region 0; .2, .10 in region 1; .3
// in region 2) on a free port pair, names resolved through the lookup test table.
#include <gtest/gtest.h>

#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

#include "Base/Rtl/Exe/FileMgr.h"
#include "Net/FileCli/FcDeploy.h"
#include "Net/FileCli/FileCli.h"
#include "Tests/Support/TestArchive.h"
#include "Tests/Tools/Sandbox/SbFileClient.h"
#include "Tools/ContentBuilder/CbFileSet.h"
#include "Tools/Sandbox/SbProcess.h"

namespace SbFileLoopbackTests {

namespace {

using namespace SbFileClient;

// The sandbox's "stats" line.
struct Stats {
    u32 requested = 0, again = 0, started = 0, deltas = 0, completed = 0, twice = 0, cancels = 0;
};

class SbFileLoopbackTest : public ::testing::Test {
protected:
    static constexpr u32 HOSTS[5] = {1, 2, 3, 4, 10};  // name n resolves to 127.0.0.n

    // Control lines (each answered by a line starting with its first word) go to the sandbox
    // before the client starts.
    void Start(const CbFileSetParams& params, const std::vector<std::string>& controls = {}) {
        ASSERT_TRUE(m_archive.Ok());
        char bytes[32];
        snprintf(bytes, sizeof(bytes), "%u,%u", params.minBytes, params.maxBytes);
        std::vector<std::string> args = {"--files", std::to_string(params.count), "--files-only",
                                         "--file-seed", std::to_string(params.seed), "--file-bytes", bytes,
                                         "--file-older-every", std::to_string(params.olderEvery),
                                         "--file-hosts", "1,2,3,4,10", "--file-ports", "0,0"};
        if (params.spread)
            args.push_back("--file-spread");
        ASSERT_TRUE(m_sandbox.Start(THV_SANDBOX_PROGRAM, args));
        CbBuildFileSet(params, &m_set);  // while the sandbox builds its store
        u32 ports[2] = {};
        std::string line = m_sandbox.ReadLine(300000);  // it builds and compresses the set first
        ASSERT_EQ(2, sscanf(line.c_str(), "files %u %u", &ports[0], &ports[1])) << line;
        FcDeploy deploy = *FcDeployGet();
        deploy.ports[0] = (u16)ports[0];
        deploy.ports[1] = (u16)ports[1];
        FcDeploySet(&deploy);
        m_fm = (FileMgrArchive*)FileGetSource(m_archive.Handle());
        CbWriteStartingArchive(m_fm, m_set, ports[0]);
        m_archive.WaitIdle();
        for (const std::string& c : controls)
            m_sandbox.Ask(c, c.substr(0, c.find(' ')));
        m_client.Start(m_fm, {std::begin(HOSTS), std::end(HOSTS)});
    }

    void TearDown() override {
        m_client.Shutdown();
        EXPECT_EQ(0, m_sandbox.Finish());
        m_client.End();
        FcDeploySet(nullptr);
    }

    u32 RequestAll() { return SbFileClient::RequestAll(m_set); }

    Stats GetStats() {
        Stats s;
        std::string line = m_sandbox.Ask("stats", "stats ");
        EXPECT_EQ(7, sscanf(line.c_str(), "stats requested %u again %u started %u deltas %u completed %u twice %u cancels %u",
                            &s.requested, &s.again, &s.started, &s.deltas, &s.completed, &s.twice, &s.cancels))
            << line;
        return s;
    }

    TestSupport::TestArchive m_archive;
    CSbProcess m_sandbox;
    CbFileSet m_set;
    FileMgrArchive* m_fm = nullptr;
    CClient m_client;
};

TEST_F(SbFileLoopbackTest, TwoThousandFilesArriveWholeWithDeltasSentAsDeltas) {
    CbFileSetParams params;
    params.seed = 3;
    params.count = 2000;
    params.minBytes = 100;
    params.maxBytes = 256 * 1024;
    params.spread = true;
    Start(params);
    TrackedFetch fetch = FetchAllTracked(m_set, 120000);
    ASSERT_TRUE(fetch.done);
    EXPECT_TRUE(fetch.monotonic);
    u64 bytes = 0;
    EXPECT_EQ(0u, ArchiveMismatches(m_archive, m_set, &bytes));
    Stats s = GetStats();
    EXPECT_EQ(m_set.older.size(), s.deltas);
    EXPECT_EQ(0u, s.twice);
    EXPECT_EQ(0u, s.again);
    printf("%zu files, %.1f MB, in %.2f s over loopback\n", m_set.files.size(), bytes / 1e6, fetch.seconds);
    RecordProperty("seconds", std::to_string(fetch.seconds));
}

TEST_F(SbFileLoopbackTest, KillingTheCurrentServerMidFileResumesElsewhere) {
    CbFileSetParams params;
    params.seed = 5;
    params.count = 300;
    params.minBytes = 4096;
    params.maxBytes = 64 * 1024;
    Start(params);
    u32 t = RequestAll();
    u32 victim = 0;
    ASSERT_TRUE(WaitFor(
        [&] {
            std::string busy = m_sandbox.Ask("busy", "busy ");
            return sscanf(busy.c_str(), "busy %u", &victim) == 1 && victim != 0;
        },
        20000));
    m_sandbox.Ask("kill " + std::to_string(victim), "killed ");
    // The other servers were let go when the victim became current; they are tried again
    // once their last attempts are 10 s old.
    s_jump += 10001;
    ASSERT_TRUE(WaitFor([&] { return FcGetTaskState(t) == FILECLI_STATE_DONE; }, 60000));
    EXPECT_EQ(0u, ArchiveMismatches(m_archive, m_set));
    // Asked again: the partial file and the in-flight ones the client had not received whole
    // (at most 32 in flight). What the victim sent but had not got out of its queue when it
    // died counts as sent there, so its files may be sent twice.
    Stats s = GetStats();
    EXPECT_GE(s.again, 1u);
    EXPECT_LE(s.again, 33u);
    EXPECT_LE(s.twice, s.again);
}

CbFileSetParams SmallSet(u32 seed) {
    CbFileSetParams params;
    params.seed = seed;
    params.count = 200;
    params.minBytes = 2048;
    params.maxBytes = 48 * 1024;
    return params;
}

TEST_F(SbFileLoopbackTest, ACancelTrimsTheInFlightList) {
    Start(SmallSet(9));
    u32 t = RequestAll();
    u32 busy = 0;
    ASSERT_TRUE(WaitFor(
        [&] { return sscanf(m_sandbox.Ask("busy", "busy ").c_str(), "busy %u", &busy) == 1 && busy != 0; }, 20000));
    FcCancelTask(t);
    // The answer names the file in progress: it and those before it still arrive, the rest of
    // the in-flight list is dropped; the connection stays and nothing is asked again.
    Stats s;
    ASSERT_TRUE(WaitFor(
        [&] {
            s = GetStats();
            return s.cancels == 1 && m_sandbox.Ask("busy", "busy ") == "busy 0";
        },
        20000));
    EXPECT_LT(s.completed, s.requested);
    EXPECT_EQ(0u, s.again);
    EXPECT_EQ(FILECLI_STATE_CONNECTED, FcSrvGetState());
    EXPECT_EQ(FILECLI_STATE_DONE, FcGetTaskState(0));
    usleep(200000);
    Stats after = GetStats();
    EXPECT_EQ(s.requested, after.requested);
    EXPECT_EQ(1u, after.cancels);
}

// The sandbox's counters of one file at server 127.0.0.host ("file" line): requested, started,
// sent whole.
struct FileCounts {
    u32 requested = 0, started = 0, completed = 0;
};
FileCounts CountsAt(CSbProcess* sandbox, u32 fileId, u32 host) {
    std::string line = sandbox->Ask("file " + std::to_string(fileId), "file ");
    FileCounts c;
    std::string key = " " + std::to_string(host) + ":";
    size_t at = line.find(key);
    if (at != std::string::npos)
        sscanf(line.c_str() + at + key.size(), "%u:%u:%u", &c.requested, &c.started, &c.completed);
    return c;
}

TEST_F(SbFileLoopbackTest, TwoCrcFailuresDropAServerAndAnothersCopyIsGood) {
    // Only 127.0.0.3 answers at first (the one server of its region: tried at once), and it
    // sends one file's CRC wrong twice.
    CbFileSetParams params = SmallSet(13);
    CbBuildFileSet(params, &m_set);
    const u32 victimFile = m_set.files[7].fileId;
    Start(params, {"refuse 1 1", "refuse 2 1", "refuse 4 1", "refuse 10 1",
                   "crc 3 " + std::to_string(victimFile) + " 2"});
    u32 t = RequestAll();
    ASSERT_TRUE(WaitFor(
        [&] {
            return CountsAt(&m_sandbox, victimFile, 3).started >= 2 && FcSrvGetState() != FILECLI_STATE_CONNECTED;
        },
        40000));
    // The dropped server now refuses and the others answer; they are tried again once their
    // last attempts are 10 s old.
    for (const char* c : {"refuse 3 1", "refuse 1 0", "refuse 2 0", "refuse 4 0", "refuse 10 0"})
        m_sandbox.Ask(c, "refuse");
    s_jump += 10001;
    ASSERT_TRUE(WaitFor([&] { return FcGetTaskState(t) == FILECLI_STATE_DONE; }, 60000));
    EXPECT_EQ(0u, ArchiveMismatches(m_archive, m_set));
    EXPECT_EQ(2u, CountsAt(&m_sandbox, victimFile, 3).started);
    u32 elsewhere = 0;
    for (u32 host : {1u, 2u, 4u, 10u})
        elsewhere += CountsAt(&m_sandbox, victimFile, host).completed;
    EXPECT_EQ(1u, elsewhere);
}

TEST_F(SbFileLoopbackTest, AStopAtThresholdTwoKeepsFilesForAfterTheRestart) {
    Start(SmallSet(11));
    FcSetMode(2);  // priority-1 files wait in stream 255
    u32 t = RequestAll();
    const u32 content = (u32)m_set.files.size() - 1;  // all but the program
    ASSERT_TRUE(WaitFor([&] { return GetStats().completed == content; }, 60000));
    ASSERT_TRUE(FinishAfterThresholdStop(&m_client, m_fm, m_set, t));
    EXPECT_EQ(0u, ArchiveMismatches(m_archive, m_set));
    Stats s = GetStats();
    EXPECT_EQ(content, s.completed);  // nothing served again
    EXPECT_EQ(0u, s.again);
}

}  // namespace

}  // namespace SbFileLoopbackTests
