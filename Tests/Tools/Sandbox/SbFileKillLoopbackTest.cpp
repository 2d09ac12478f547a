// The file client over loopback against thv-sandbox's file server, killed with SIGKILL 20 times
// at random points of its download: each run is this test program started afresh (only the child
// test runs in it) against the same sandbox, and re-opens the archive the last run left. Whatever
// that archive had committed when a run died is never served again, by the sandbox's counters
// per file.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <map>
#include <random>
#include <set>
#include <sstream>
#include <string>

#include "Base/Rtl/Exe/FileMgr.h"
#include "Base/Rtl/File.h"
#include "Net/FileCli/FcDeploy.h"
#include "Net/FileCli/FileCli.h"
#include "Tests/Support/TestSupport.h"
#include "Tests/Tools/Sandbox/SbFileClient.h"
#include "Tools/ContentBuilder/CbFileSet.h"
#include "Tools/Sandbox/SbProcess.h"

namespace SbFileKillLoopbackTests {

namespace {

const char* const ENV_ARCHIVE = "THV_SB_KILL_LOOPBACK_ARCHIVE";
const char* const ENV_PORTS = "THV_SB_KILL_LOOPBACK_PORTS";

CbFileSetParams Params() {
    CbFileSetParams p;
    p.seed = 19;
    p.count = 500;
    p.minBytes = 1024;
    p.maxBytes = 24 * 1024;
    p.olderEvery = 0;
    return p;
}

// The child: the client against the sandbox's server on 127.0.0.1, asking for every file.
void RunChild(const std::string& archivePath, u16 port0, u16 port1) {
    CbFileSet set;
    CbBuildFileSet(Params(), &set);
    HArchive archive = SbFileClient::OpenRunArchive(archivePath, set, port0);
    ASSERT_TRUE(archive);
    auto* fm = (FileMgrArchive*)FileGetSource(archive);
    FcDeploy deploy = *FcDeployGet();
    deploy.ports[0] = port0;
    deploy.ports[1] = port1;
    FcDeploySet(&deploy);
    SbFileClient::CClient client;
    client.Start(fm, {1});
    u32 t = SbFileClient::RequestAll(set);
    EXPECT_TRUE(SbFileClient::WaitFor([&] { return FcGetTaskState(t) == FILECLI_STATE_DONE; }, 60000));
    client.End();
    FcDeploySet(nullptr);
    SbFileClient::CloseRunArchive(archive);
}

// The sandbox's "counts" line: times each file was started, over every server.
std::map<u32, u32> Started(CSbProcess* sandbox) {
    std::istringstream in(sandbox->Ask("counts", "counts"));
    std::string word;
    in >> word;
    std::map<u32, u32> started;
    u32 f, requested, starts, completed;
    while (in >> word && sscanf(word.c_str(), "%u:%u:%u:%u", &f, &requested, &starts, &completed) == 4)
        started[f] = starts;
    return started;
}

u32 StartedTotal(CSbProcess* sandbox) {
    u32 v[7] = {};
    sscanf(sandbox->Ask("stats", "stats ").c_str(),
           "stats requested %u again %u started %u deltas %u completed %u twice %u cancels %u", &v[0], &v[1], &v[2],
           &v[3], &v[4], &v[5], &v[6]);
    return v[2];
}

// How a child ended, for a failure message.
std::string Ending(int status) {
    if (WIFSIGNALED(status))
        return "signal " + std::to_string(WTERMSIG(status));
    return WIFEXITED(status) ? "exit code " + std::to_string(WEXITSTATUS(status)) : "unknown";
}

// What the archive at path holds of each file of the set that is not committed.
std::string NotCommitted(const std::string& path, const CbFileSet& set, const std::set<u32>& committed) {
    std::string text;
    HArchive archive = ArchiveOpen(std::u16string(path.begin(), path.end()).c_str(), FILE_OPEN_READ);
    auto* fm = archive ? (FileMgrArchive*)FileGetSource(archive) : nullptr;
    for (const CbFile& f : set.files) {
        if (committed.count(f.fileId))
            continue;
        u32 lo = 0, hi = 0;
        bool stored = fm && FileMgrStreamExists(fm, f.fileId, 0);
        bool linked = stored && FileMgrGetIdRange(fm, f.fileId, &lo, &hi) && lo == f.baseId && hi == f.fileId;
        char line[96];
        snprintf(line, sizeof(line), "\n  file %#x (base %#x): %s", f.fileId, f.baseId,
                 !stored ? "absent" : linked ? "other bytes" : "stored, not linked to its base");
        text += line;
    }
    if (archive)
        SbFileClient::CloseRunArchive(archive);
    return text;
}

THV_CHILD_TEST(SbFileKillLoopback, Child, getenv(ENV_ARCHIVE) && getenv(ENV_PORTS)) {
    const char* archive = getenv(ENV_ARCHIVE);
    const char* ports = getenv(ENV_PORTS);
    u32 p0 = 0, p1 = 0;
    ASSERT_EQ(sscanf(ports, "%u,%u", &p0, &p1), 2) << ports;
    RunChild(archive, (u16)p0, (u16)p1);
}

TEST(SbFileKillLoopback, NothingCommittedIsServedAgain) {
    TestSupport::TempDir dir;
    std::string archivePath = dir.File("Kx.dat");
    CbFileSetParams params = Params();
    CSbProcess sandbox;
    ASSERT_TRUE(sandbox.Start(THV_SANDBOX_PROGRAM,
                              {"--files", std::to_string(params.count), "--files-only", "--file-seed",
                               std::to_string(params.seed), "--file-bytes",
                               std::to_string(params.minBytes) + "," + std::to_string(params.maxBytes),
                               "--file-older-every", "0", "--file-hosts", "1", "--file-ports", "0,0"}));
    CbFileSet set;
    CbBuildFileSet(params, &set);
    u32 ports[2] = {};
    std::string line = sandbox.ReadLine(120000);
    ASSERT_EQ(2, sscanf(line.c_str(), "files %u %u", &ports[0], &ports[1])) << line;
    std::string portsEnv = std::string(ENV_PORTS) + "=" + std::to_string(ports[0]) + "," + std::to_string(ports[1]);

    std::mt19937 random(2027);
    std::set<u32> committed;
    u32 kills = 0, partial = 0;
    for (u32 round = 0; round <= 20; ++round) {
        std::map<u32, u32> before = Started(&sandbox);
        pid_t pid = SbFileClient::SpawnSelf("SbFileKillLoopback.Child",
                                            {std::string(ENV_ARCHIVE) + "=" + archivePath, portsEnv});
        ASSERT_GT(pid, 0);
        int status = 0;
        if (round < 20) {
            // Killed once the server has started up to 30 more files (0: before or while it
            // connects), a random moment later.
            u32 want = StartedTotal(&sandbox) + (u32)(random() % 31);
            bool exited = false;
            for (int i = 0; i < 20000 && !exited && StartedTotal(&sandbox) < want; ++i) {
                exited = waitpid(pid, &status, WNOHANG) == pid;
                usleep(500);
            }
            if (!exited) {
                usleep((u32)(random() % 4000));
                kill(pid, SIGKILL);
                waitpid(pid, &status, 0);
            }
            kills += WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL;
        } else {
            waitpid(pid, &status, 0);
            EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "the last run ended by " << Ending(status);
        }
        std::map<u32, u32> after = Started(&sandbox);
        for (u32 f : committed)
            EXPECT_EQ(before[f], after[f]) << "file " << f << " served again in round " << round;
        std::set<u32> now = SbFileClient::CommittedFiles(archivePath, set);
        for (u32 f : committed)
            EXPECT_EQ(1u, now.count(f)) << "file " << f << " lost in round " << round;
        committed = now;
        partial += round < 20 && !committed.empty() && committed.size() < set.files.size() - 1;
    }
    printf("%u of 20 runs killed, %u with part of the files committed\n", kills, partial);
    // Most rounds must end by the kill, and some with part of the files committed, for the
    // test to mean something; a loaded machine may let a child finish first.
    EXPECT_GE(kills, 10u);
    EXPECT_GE(partial, 5u);
    EXPECT_EQ(set.files.size() - 1, committed.size())  // all but the program file
        << "not committed:" << NotCommitted(archivePath, set, committed);
    EXPECT_EQ(0, sandbox.Finish());
}

}  // namespace

}  // namespace SbFileKillLoopbackTests
