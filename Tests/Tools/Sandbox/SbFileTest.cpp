// The file client against the sandbox file servers, in process: the servers' sessions sit on
// the far side of the scripted socket back end, pumped by a bridge thread that plays both the
// network and the socket thread.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <thread>

#include "Base/Os/Linux/Exe/ExeAddr.h"
#include "Base/Os/Linux/Exe/ExeTime.h"
#include "Base/Os/Linux/OsTls.h"
#include "Base/Rtl/Exe/FileMgr.h"
#include "Base/Rtl/Prop.h"
#include "Base/Services/Url.h"
#include "Kx/Download/DnApi.h"
#include "Net/FileCli/FcDep.h"
#include "Net/FileCli/FcDeploy.h"
#include "Net/FileCli/FcInternal.h"
#include "Net/FileCli/FileCli.h"
#include "Tests/Support/ScriptSocket.h"
#include "Tests/Support/TestArchive.h"
#include "Tests/Tools/Sandbox/SbFileClient.h"
#include "Tools/ContentBuilder/CbFileSet.h"
#include "Tools/Sandbox/SbFile.h"

namespace SbFileTests {

namespace {

using namespace SbFileClient;

struct Server {
    SbFileControls controls;
    SbFileCounters counters;
    bool dead = false;
};

// Carries bytes between the client's scripted sockets and the server sessions.
class Bridge {
public:
    Bridge(TestSupport::ScriptSockets* sockets, const CbFileStore* store) : m_sockets(sockets), m_store(store) {}
    ~Bridge() { Stop(); }

    Server* Add(u32 hostAddr) {
        std::lock_guard<std::mutex> lock(m_lock);
        auto& s = m_servers[hostAddr];
        s = std::make_unique<Server>();
        return s.get();
    }
    void Start() {
        m_thread = std::thread([this] {
            while (!m_stop) {
                Step();
                usleep(200);
            }
        });
    }
    void Stop() {
        m_stop = true;
        if (m_thread.joinable())
            m_thread.join();
    }
    // Kills a server: its connections drop and new ones are refused.
    void Kill(u32 hostAddr) {
        std::lock_guard<std::mutex> lock(m_lock);
        m_servers[hostAddr]->dead = true;
    }
    template <class F>
    void WithServers(F&& f) {
        std::lock_guard<std::mutex> lock(m_lock);
        f(m_servers);
    }
    // The server whose session is sending a file now, or 0.
    u32 ServerInFileProgress() {
        std::lock_guard<std::mutex> lock(m_lock);
        for (auto& [id, s] : m_sessions)
            if (s.session && s.session->FileInProgress())
                return s.host;
        return 0;
    }

private:
    struct Conn {
        u32 host = 0;
        std::unique_ptr<CSbFileSession> session;
        std::string held;
        bool done = false;
    };

    void Step() {
        m_sockets->Pump();
        std::lock_guard<std::mutex> lock(m_lock);
        u32 now = ExeTimeGetMs();
        for (u32 id = 1; id <= m_sockets->Count(); ++id) {
            Conn& c = m_sessions[id];
            if (c.done)
                continue;
            TestSupport::ScriptSockets::Conn info = m_sockets->Get(id);
            if (info.closed) {
                c.done = true;
                continue;
            }
            u32 host = ntohl(info.address.addr);
            auto srv = m_servers.find(host);
            if (!info.connected) {
                if (srv == m_servers.end() || srv->second->dead || srv->second->controls.refuse) {
                    m_sockets->Refuse(id);
                    c.done = true;
                } else {
                    c.host = host;
                    c.session = std::make_unique<CSbFileSession>(m_store, &srv->second->controls,
                                                                 &srv->second->counters, now);
                    m_sockets->Accept(id);
                }
                continue;
            }
            if (!c.session)
                continue;
            if (srv->second->dead || c.session->Closed()) {
                m_sockets->Drop(id);
                c.done = true;
                continue;
            }
            c.held += m_sockets->TakeSent(id);
            u32 used = c.session->Receive((const u8*)c.held.data(), (u32)c.held.size(), now);
            c.held.erase(0, used);
            c.session->Pump(now);
            std::string out = c.session->TakeOutput();
            if (!out.empty())
                m_sockets->Feed(id, out);
            if (c.session->Closed()) {
                m_sockets->Drop(id);
                c.done = true;
            }
        }
    }

    TestSupport::ScriptSockets* m_sockets;
    const CbFileStore* m_store;
    std::mutex m_lock;
    std::map<u32, std::unique_ptr<Server>> m_servers;
    std::map<u32, Conn> m_sessions;
    std::thread m_thread;
    std::atomic<bool> m_stop{false};
};

class SbFileTest : public ::testing::Test {
protected:
    // Five servers: names 1 and 4 in region 0, 2 and 10 in region 1, 3 in region 2.
    static constexpr u32 NAMES[5] = {1, 2, 3, 4, 10};

    void SetUp() override {
        ASSERT_TRUE(m_archive.Ok());
        CbFileSetParams params;
        params.count = 150;
        CbBuildFileSet(params, &m_set);
        CbBuildStore(m_set, &m_store);
        m_fm = (FileMgrArchive*)FileGetSource(m_archive.Handle());
        CbWriteStartingArchive(m_fm, m_set, 6112);
        m_archive.WaitIdle();
        for (u32 n : NAMES) {
            Server* s = m_bridge.Add(0x7F000000 + n);
            s->controls.dependencyTableFileId = m_set.tableFileId;
            s->controls.programFileId = m_set.programFileId;
        }
        m_bridge.Start();
        m_client.Start(m_fm, {std::begin(NAMES), std::end(NAMES)});
    }

    void TearDown() override {
        m_client.Shutdown();
        m_bridge.Stop();
        m_client.End();
    }

    u32 RequestAll() { return SbFileClient::RequestAll(m_set); }
    // Every server holds the largest file sent whole part-way, so that a file is in progress
    // for as long as the test needs, however fast the rest goes.
    void HoldAFile() {
        u32 held = 0;
        size_t bytes = 0;
        for (auto& [id, f] : m_store)
            if (f.deltas.empty() && f.whole.size() > bytes)
                held = id, bytes = f.whole.size();
        ASSERT_GT(bytes, 4000u);  // more than the largest record
        m_bridge.WithServers([&](auto& servers) {
            for (auto& [host, s] : servers)
                s->controls.holdFileId = held;
        });
    }
    void LetTheFileGo() {
        m_bridge.WithServers([&](auto& servers) {
            for (auto& [host, s] : servers)
                s->controls.holdFileId = 0;
        });
    }
    void ExpectArchiveMatches() { EXPECT_EQ(0u, ArchiveMismatches(m_archive, m_set)); }

    TestSupport::TestArchive m_archive;
    TestSupport::ScriptSockets m_sockets;
    CbFileSet m_set;
    CbFileStore m_store;
    Bridge m_bridge{&m_sockets, &m_store};
    FileMgrArchive* m_fm = nullptr;
    CClient m_client;
};

TEST_F(SbFileTest, AManifestCompletesWithDeltasSentAsDeltas) {
    // The progress value, sampled as a loading screen does, only rises, up to complete.
    TrackedFetch fetch = FetchAllTracked(m_set, 60000);
    ASSERT_TRUE(fetch.done);
    EXPECT_TRUE(fetch.monotonic);
    EXPECT_GT(fetch.samples, 10u);
    ExpectArchiveMatches();
    u32 deltas = 0, twice = 0;
    m_bridge.WithServers([&](auto& servers) {
        for (auto& [host, s] : servers) {
            for (auto& [f, n] : s->counters.deltas)
                deltas += n;
            for (auto& [f, n] : s->counters.completed)
                twice += n > 1;
        }
    });
    EXPECT_EQ(m_set.older.size(), deltas);
    EXPECT_EQ(0u, twice);
}

TEST_F(SbFileTest, KillingTheCurrentServerMidFileResumesElsewhere) {
    HoldAFile();
    u32 t = RequestAll();
    u32 victim = 0;
    ASSERT_TRUE(WaitFor([&] { return (victim = m_bridge.ServerInFileProgress()) != 0; }, 20000));
    m_bridge.Kill(victim);
    LetTheFileGo();
    // The other servers were let go when the victim became current; they are tried again
    // once their last attempts are 10 s old.
    s_jump += 10001;
    ASSERT_TRUE(WaitFor([&] { return FcGetTaskState(t) == FILECLI_STATE_DONE; }, 60000));
    ExpectArchiveMatches();
    // Nothing that arrived whole was asked for again: every file was sent whole once.
    std::map<u32, u32> completed, requested;
    m_bridge.WithServers([&](auto& servers) {
        for (auto& [host, s] : servers) {
            for (auto& [f, n] : s->counters.completed)
                completed[f] += n;
            for (auto& [f, n] : s->counters.requested)
                requested[f] += n;
        }
    });
    u32 again = 0;
    for (auto& [f, n] : requested) {
        EXPECT_LE(n, 2u) << f;
        again += n > 1;
    }
    for (auto& [f, n] : completed)
        EXPECT_LE(n, 2u) << f;  // at most the victim's partial send reached its end too late
    EXPECT_GE(again, 1u);   // the partial file at least
    EXPECT_LE(again, 33u);  // the partial file and the unstarted in-flight ones
}

TEST_F(SbFileTest, TwoCrcFailuresDropAServerAndAnothersCopyIsGood) {
    // One server answers at first, and it corrupts one file's CRC twice.
    const CbFile& victimFile = m_set.files[7];
    const u32 victim = 0x7F000003;  // the only server of its region: tried at once
    m_bridge.WithServers([&](auto& servers) {
        for (auto& [host, s] : servers)
            s->controls.refuse = host != victim;
        servers[victim]->controls.corruptCrc[victimFile.fileId] = 2;
    });
    u32 t = RequestAll();
    ASSERT_TRUE(WaitFor(
        [&] {
            bool dropped = false;
            m_bridge.WithServers([&](auto& servers) {
                dropped = servers[victim]->counters.started[victimFile.fileId] >= 2;
            });
            return dropped && FcSrvGetState() != FILECLI_STATE_CONNECTED;
        },
        40000));
    // The others answer now; they are tried again once their last attempts are 10 s old.
    m_bridge.WithServers([&](auto& servers) {
        for (auto& [host, s] : servers)
            s->controls.refuse = false;
    });
    s_jump += 10001;
    ASSERT_TRUE(WaitFor([&] { return FcGetTaskState(t) == FILECLI_STATE_DONE; }, 60000));
    ExpectArchiveMatches();
    u32 servedBy = 0;
    m_bridge.WithServers([&](auto& servers) {
        for (auto& [host, s] : servers)
            if (s->counters.completed[victimFile.fileId] && host != victim)
                servedBy = host;
    });
    EXPECT_NE(0u, servedBy);
}

TEST_F(SbFileTest, AStopAtThresholdTwoKeepsFilesForAfterTheRestart) {
    FcSetMode(2);  // priority-1 files wait in stream 255
    u32 t = RequestAll();
    auto served = [&] {
        u32 n = 0;
        m_bridge.WithServers([&](auto& servers) {
            for (auto& [host, s] : servers)
                for (auto& [f, c] : s->counters.completed)
                    n += c;
        });
        return n;
    };
    ASSERT_TRUE(WaitFor([&] { return served() == m_set.files.size() - 1; }, 60000));  // all but the program
    ASSERT_TRUE(FinishAfterThresholdStop(&m_client, m_fm, m_set, t));
    EXPECT_EQ(m_set.files.size() - 1, served());  // nothing served again
    ExpectArchiveMatches();
}

TEST_F(SbFileTest, ACancelTrimsTheInFlightList) {
    HoldAFile();
    u32 t = RequestAll();
    u32 host = 0;
    ASSERT_TRUE(WaitFor([&] { return (host = m_bridge.ServerInFileProgress()) != 0; }, 20000));
    FcCancelTask(t);
    // The answer names the file in progress: it and those before it still arrive and are taken,
    // the rest of the in-flight list is dropped; the connection stays.
    u32 completed = 0, requested = 0, cancels = 0;
    auto count = [&] {
        completed = requested = cancels = 0;
        m_bridge.WithServers([&](auto& servers) {
            for (auto& [h, s] : servers) {
                for (auto& [f, n] : s->counters.completed)
                    completed += n;
                for (auto& [f, n] : s->counters.requested)
                    requested += n;
                cancels += s->counters.cancels;
            }
        });
    };
    ASSERT_TRUE(WaitFor(
        [&] {
            count();
            return cancels == 1;
        },
        20000));
    LetTheFileGo();  // the held file's rest comes after the cancel's answer
    ASSERT_TRUE(WaitFor([&] { return m_bridge.ServerInFileProgress() == 0; }, 20000));
    usleep(100000);
    count();
    EXPECT_EQ(1u, cancels);
    EXPECT_LT(completed, requested);  // some requested files were never sent
    EXPECT_EQ(FILECLI_STATE_CONNECTED, FcSrvGetState());
    EXPECT_EQ(FILECLI_STATE_DONE, FcGetTaskState(0));
    u32 requestedAfter = requested;
    usleep(100000);
    count();
    EXPECT_EQ(requestedAfter, requested);  // nothing is asked again
}

}  // namespace

}  // namespace SbFileTests
