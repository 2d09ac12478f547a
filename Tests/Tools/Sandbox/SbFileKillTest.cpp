// A downloading client killed with SIGKILL again and again: whatever the archive had committed
// when a run died is never served again to the next run. Each run is this test program started
// afresh (only the child test runs in it), so no state survives but the archive.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <thread>

#include "Base/Os/Linux/Exe/ExeAddr.h"
#include "Base/Os/Linux/Exe/ExeTime.h"
#include "Base/Os/Linux/OsTls.h"
#include "Base/Rtl/Exe/FileMgr.h"
#include "Base/Rtl/File.h"
#include "Base/Rtl/Prop.h"
#include "Base/Services/Url.h"
#include "Net/FileCli/FcDep.h"
#include "Net/FileCli/FcDeploy.h"
#include "Net/FileCli/FileCli.h"
#include "Tests/Support/ScriptSocket.h"
#include "Tests/Support/TestSupport.h"
#include "Tests/Tools/Sandbox/SbFileClient.h"
#include "Tools/ContentBuilder/CbFileSet.h"
#include "Tools/Sandbox/SbFile.h"
#include "Tools/Sandbox/SbFileLookup.h"

namespace SbFileKillTests {

namespace {

const char* const ENV_ARCHIVE = "THV_SB_KILL_ARCHIVE";
const char* const ENV_LOG = "THV_SB_KILL_LOG";
const size_t FEED_BYTES_PER_PASS = 256;

CbFileSetParams Params() {
    CbFileSetParams p;
    p.seed = 7;
    p.count = 240;
    p.maxBytes = 1024;
    p.olderEvery = 0;
    return p;
}

// The child: one server on the far side of the scripted sockets; every file the server has
// sent whole is appended to the log at once.
void RunChild(const std::string& archivePath, const std::string& logPath) {
    CbFileSet set;
    CbBuildFileSet(Params(), &set);
    CbFileStore store;
    CbBuildStore(set, &store);
    HArchive archive = SbFileClient::OpenRunArchive(archivePath, set, 6112);
    ASSERT_TRUE(archive);
    auto* fm = (FileMgrArchive*)FileGetSource(archive);
    int log = open(logPath.c_str(), O_WRONLY | O_APPEND | O_CREAT, 0600);
    ASSERT_GE(log, 0);

    CSbFileLookup lookup({1});
    lookup.Install();

    TestSupport::ScriptSockets sockets;
    SbFileControls controls;
    controls.dependencyTableFileId = set.tableFileId;
    controls.programFileId = set.programFileId;
    SbFileCounters counters;
    std::atomic<bool> stop{false};
    std::thread bridge([&] {
        std::map<u32, std::unique_ptr<CSbFileSession>> sessions;
        std::map<u32, std::string> held;
        std::map<u32, u32> logged;
        std::map<u32, std::string> outbox;
        while (!stop) {
            sockets.Pump();
            u32 now = ExeTimeGetMs();
            for (u32 id = 1; id <= sockets.Count(); ++id) {
                TestSupport::ScriptSockets::Conn c = sockets.Get(id);
                if (c.closed)
                    continue;
                if (!c.connected) {
                    sessions[id] = std::make_unique<CSbFileSession>(&store, &controls, &counters, now);
                    sockets.Accept(id);
                    continue;
                }
                CSbFileSession* s = sessions[id].get();
                held[id] += sockets.TakeSent(id);
                u32 used = s->Receive((const u8*)held[id].data(), (u32)held[id].size(), now);
                held[id].erase(0, used);
                s->Pump(now);
                for (auto& [f, n] : counters.completed)
                    for (; logged[f] < n; ++logged[f]) {
                        std::string line = std::to_string(f) + "\n";
                        ssize_t w = write(log, line.data(), line.size());
                        (void)w;
                    }
                // The client receives at a modest pace, so that the parent's kill lands in the
                // middle of a download however fast the machine is: unpaced, the whole set went
                // out before the parent had read its log.
                outbox[id] += s->TakeOutput();
                if (!outbox[id].empty()) {
                    size_t n = std::min(outbox[id].size(), FEED_BYTES_PER_PASS);
                    sockets.Feed(id, outbox[id].substr(0, n));
                    outbox[id].erase(0, n);
                }
            }
            usleep(1000);
        }
    });
    PropContext* context = PropContextCreate(PROP_CONTEXT_INTERACTIVE);
    PropContextSet(context);
    const FcHostProcs procs = SbFileClient::HostProcs();
    FcInitialize(fm, 0, &procs);
    std::vector<u32> bases;
    for (const CbFile& f : set.files)
        if (f.baseId != FC_BASE_PROGRAM)
            bases.push_back(f.baseId);
    u32 t = FcRequestFiles(bases.data(), (u32)bases.size(), 1);
    for (int i = 0; i < 30000 && FcGetTaskState(t) != FILECLI_STATE_DONE; ++i) {
        FcArchiveUpdate();
        usleep(1000);
    }
    EXPECT_EQ(FILECLI_STATE_DONE, FcGetTaskState(t));
    FcShutdown();
    stop = true;
    bridge.join();
    PropContextSet(nullptr);
    PropContextDestroy(context);
    HandleClose(archive);
    close(log);
}

std::vector<u32> ReadLog(const std::string& path) {
    std::istringstream in(TestSupport::ReadFile(path));
    std::vector<u32> ids;
    u32 id;
    while (in >> id)
        ids.push_back(id);
    return ids;
}

THV_CHILD_TEST(SbFileKill, Child, getenv(ENV_ARCHIVE) && getenv(ENV_LOG)) {
    const char* archive = getenv(ENV_ARCHIVE);
    const char* log = getenv(ENV_LOG);
    RunChild(archive, log);
}

TEST(SbFileKill, NothingCommittedIsServedAgain) {
    TestSupport::TempDir dir;
    std::string archivePath = dir.File("Kx.dat");
    CbFileSet set;
    CbBuildFileSet(Params(), &set);
    std::set<u32> committed;
    u32 kills = 0, partial = 0;
    for (u32 round = 0; round <= 20; ++round) {
        std::string logPath = dir.File("served" + std::to_string(round) + ".log");
        pid_t pid = SbFileClient::SpawnSelf(
            "SbFileKill.Child", {std::string(ENV_ARCHIVE) + "=" + archivePath, std::string(ENV_LOG) + "=" + logPath});
        ASSERT_GT(pid, 0);
        int status = 0;
        if (round < 20) {
            // Killed mid-download: once the server has sent a few more files whole.
            size_t want = 2 + round % 6;
            for (int i = 0; i < 20000 && ReadLog(logPath).size() < want; ++i)
                usleep(500);
            usleep(40000 * (round % 3));  // sometimes after the archive has committed some
            kill(pid, SIGKILL);
            waitpid(pid, &status, 0);
            kills += WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL;
        } else {
            waitpid(pid, &status, 0);
            EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
        }
        for (u32 f : ReadLog(logPath))
            EXPECT_EQ(0u, committed.count(f)) << "file " << f << " served again in round " << round;
        std::set<u32> now = SbFileClient::CommittedFiles(archivePath, set);
        for (u32 f : committed)
            EXPECT_EQ(1u, now.count(f)) << "file " << f << " lost in round " << round;
        committed = now;
        partial += round < 20 && !committed.empty() && committed.size() < set.files.size() - 1;
    }
    // Some runs died with part of the files committed (how many depends on the disk).
    EXPECT_GE(partial, 1u);
    // A child that finishes before its kill lands (a slow or loaded machine) still checks the
    // rest; a quarter of the rounds must end by the kill for the test to mean something (8 of
    // 20 did on a machine running three builds beside the tests).
    EXPECT_GE(kills, 5u);
    EXPECT_EQ(set.files.size() - 1, committed.size());  // all but the program file
}

}  // namespace

}  // namespace SbFileKillTests
