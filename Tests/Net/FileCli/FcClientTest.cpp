// The file client end to end on scripted sockets: lookups from the test table, one scripted
// file server per region, the writer on a real archive.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "Base/Compress/CmpApi.h"
#include "Base/Os/Linux/Exe/ExeAddr.h"
#include "Base/Os/Linux/Exe/ExeTime.h"
#include "Base/Os/Linux/OsTls.h"
#include "Base/Rtl/ByteOrder.h"
#include "Base/Rtl/Crc.h"
#include "Base/Rtl/Exe/FileMgr.h"
#include "Base/Rtl/Prop.h"
#include "Base/Services/Url.h"
#include "Net/FileCli/FcDeploy.h"
#include "Net/FileCli/FcInternal.h"
#include "Net/FileCli/FcProto.h"
#include "Net/FileCli/FileCli.h"
#include "Tests/Support/FileServerNames.h"
#include "Tests/Support/ScriptSocket.h"
#include "Tests/Support/TestArchive.h"

namespace {

using TestSupport::ScriptSockets;

// Real time plus a jump the test controls, or a time the test holds (when s_held is set).
std::atomic<u32> s_jump{0};
std::atomic<u32> s_held{0};
u32 RealClock() {
    static const auto start = std::chrono::steady_clock::now();
    auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start);
    return 0x7FFF0000u + (u32)ms.count() + s_jump.load();
}
u32 TestClock() {
    u32 held = s_held.load();
    return held ? held : RealClock();
}
// Lets the clock run again from the held time on, never backwards.
void ReleaseClock() {
    u32 held = s_held.load();
    if (!held)
        return;
    i32 behind = (i32)(held - RealClock());
    if (behind > 0)
        s_jump += (u32)behind;
    s_held = 0;
}

std::mutex s_doneLock;
std::vector<u32> s_done;
// While set, a task made on any thread stops in ContextGet, with the task lock held, until the
// test opens the gate.
struct ContextGate {
    std::atomic<bool> entered{false};
    std::atomic<bool> open{false};
};
std::atomic<ContextGate*> s_contextGate{nullptr};
void* ContextGet() {
    if (ContextGate* gate = s_contextGate.load()) {
        gate->entered = true;
        while (!gate->open)
            usleep(1000);
    }
    return (void*)&s_done;
}
void SignalCompletion(void*, u32 sequence) {
    std::lock_guard<std::mutex> lock(s_doneLock);
    s_done.push_back(sequence);
}

bool WaitFor(const std::function<bool()>& cond, int ms = 5000) {
    for (int i = 0; i < ms; ++i) {
        if (cond())
            return true;
        usleep(1000);
    }
    return cond();
}

std::string Le32(u32 v) {
    std::string s(4, '\0');
    StoreLe32(&s[0], v);
    return s;
}

std::string Rec(u8 seq, u8 type, const std::string& payload) {
    TArray<u8> out;
    FcProtoPutRecord(&out, seq, type, payload.data(), (u32)payload.size());
    return std::string(out.begin(), out.end());
}

// A served file: its compressed stream and CRC.
struct Served {
    std::string data;
    std::string packed;
    u32 crc;
};

Served Pack(u32 fileId, const std::string& data, const std::string* old = nullptr) {
    Served s{data, std::string(data.size(), '\0'), 0};
    u32 packed = 0;
    CmpCompress(&s.packed[0], &packed, data.data(), (u32)data.size(), old ? old->data() : nullptr,
                old ? (u32)old->size() : 0, 0);
    s.packed.resize(packed);
    s.crc = CrcCompute(CrcCompute(0, data.data(), (u32)data.size()), Le32(fileId).data(), 4);
    return s;
}

// The client's records as a server reads them.
struct ClientRecords : IFcRecordSink {
    CFcRecvParser parser{17};
    std::vector<std::string> records;
    std::string held;
    bool opened = false;
    std::string openBlock;
    void OnRound(u8) override {}
    bool OnRecord(u8, const u8* rec, u32 length) override {
        records.emplace_back((const char*)rec, length);
        return true;
    }
    void Add(const std::string& bytes) {
        held += bytes;
        if (!opened) {
            if (held.size() < FC_OPEN_BLOCK_BYTES)
                return;
            openBlock = held.substr(0, FC_OPEN_BLOCK_BYTES);
            held.erase(0, FC_OPEN_BLOCK_BYTES);
            opened = true;
        }
        u32 used = parser.Feed((const u8*)held.data(), (u32)held.size(), this);
        held.erase(0, used);
    }
    // fileIds asked for in type-3 records so far.
    std::vector<std::pair<u32, u32>> Requested() const {
        std::vector<std::pair<u32, u32>> out;
        for (const std::string& r : records)
            if (r[1] == FC_REC_REQUEST)
                for (size_t i = 4; i + 8 <= r.size(); i += 8)
                    out.emplace_back(LoadLe32(&r[i]), LoadLe32(&r[i + 4]));
        return out;
    }
    u32 Count(u8 type) const {
        u32 n = 0;
        for (const std::string& r : records)
            n += (u8)r[1] == type;
        return n;
    }
};

class FcClientTest : public ::testing::Test {
protected:
    static constexpr u32 PROGRAM_FILE = 0x2001;
    static constexpr u32 TABLE_FILE = 0x3001;

    void SetUp() override {
        ExeTimeSetTestSource(TestClock);
        ASSERT_TRUE(m_archive.Ok());
        m_names = TestSupport::FileServerNames();
        std::vector<ExeAddrTestEntry>& table = m_table;
        for (u32 i = 0; i < FC_DEPLOY_NAMES; ++i) {
            ExeAddrTestEntry e{m_names[i].c_str(), 0, 0, {}};
            if (i < m_regions) {  // names 1, 2, 3 are regions 0, 1, 2
                e.count = 1;
                e.addrs[0] = 0x7F000001 + i;
            }
            table.push_back(e);
        }
        ExeAddrSetTestTable(table.data(), (u32)table.size());
        {
            std::lock_guard<std::mutex> lock(s_doneLock);
            s_done.clear();
        }
        FcHostProcs procs{};
        procs.contextGet = ContextGet;
        procs.signalCompletion = SignalCompletion;
        m_context = PropContextCreate(PROP_CONTEXT_INTERACTIVE);
        PropContextSet(m_context);
        FcInitialize((FileMgrArchive*)FileGetSource(m_archive.Handle()), 0, &procs);
    }

    void TearDown() override {
        ReleaseClock();
        Shutdown();
        PropContextSet(nullptr);
        PropContextDestroy(m_context);
        ExeAddrSetTestTable(nullptr, 0);
        ExeTimeSetTestSource(nullptr);
        FcDeploySet(nullptr);
        s_jump = 0;
    }

    // Accepts the connection to 127.0.0.(1 + region) and says hello on it.
    u32 Connect(u32 region) {
        u32 id = 0;
        EXPECT_TRUE(WaitFor([&] { return (id = m_sockets.FindOpen(0x7F000001 + region)) != 0; }));
        m_sockets.Accept(id);
        Read(id);
        std::string hello = Le32(0) + Le32(TABLE_FILE) + Le32(PROGRAM_FILE) + std::string(12, '\0') + Le32(0);
        m_sockets.Feed(id, Rec(Seq(id), FC_REC_HELLO, hello));
        return id;
    }

    ClientRecords& Read(u32 id) {
        ClientRecords& c = m_client[id];
        c.Add(m_sockets.TakeSent(id));
        return c;
    }
    u8 Seq(u32 id) { return m_client[id].parser.Sequence(); }

    void Serve(u32 id, u32 fileId, const Served& s, u32 corruptCrc = 0) {
        std::string start = Le32(fileId) + Le32((u32)s.data.size()) + Le32((u32)s.packed.size()) + Le32(s.crc ^ corruptCrc);
        std::string bytes = Rec(Seq(id), FC_REC_FILE_START, start);
        for (size_t at = 0; at < s.packed.size(); at += 3000)
            bytes += Rec(Seq(id), FC_REC_FILE_DATA, s.packed.substr(at, 3000));
        m_sockets.Feed(id, bytes);
    }

    // Waits until the client has asked for fileId on the connection.
    bool WaitRequested(u32 id, u32 fileId, u32 times = 1) {
        return WaitFor([&] {
            u32 n = 0;
            for (auto& [f, d] : Read(id).Requested())
                n += f == fileId;
            return n >= times;
        });
    }

    bool Done(u32 sequence) {
        std::lock_guard<std::mutex> lock(s_doneLock);
        for (u32 s : s_done)
            if (s == sequence)
                return true;
        return false;
    }

    std::string Table(std::initializer_list<std::vector<u32>> entries) {
        std::string t = Le32(0);
        for (const auto& e : entries) {
            for (u32 w : e)
                t += Le32(w);
            t += Le32(0);
        }
        return t;
    }

    void Restart(u32 mode, void (*takeFile)(u32, u32, u32, u32, TArray<u8>*) = nullptr) {
        Shutdown();
        FcHostProcs procs{};
        procs.contextGet = ContextGet;
        procs.signalCompletion = SignalCompletion;
        procs.takeFile = takeFile;
        m_client.clear();
        FcInitialize((FileMgrArchive*)FileGetSource(m_archive.Handle()), 0, &procs);
        FcSetMode(mode);
    }

    void Shutdown() {
        std::atomic<bool> stop{false};
        std::thread pump([&] {
            while (!stop) {
                m_sockets.Pump();
                usleep(1000);
            }
        });
        FcShutdown();
        stop = true;
        pump.join();
    }

    // Serves a file in data records of `chunk` bytes, each stamped with the sequence the client
    // sent last (a server echoes rounds as they come).
    void ServeStepwise(u32 id, u32 fileId, const Served& s, u32 chunk) {
        Read(id);
        std::string start = Le32(fileId) + Le32((u32)s.data.size()) + Le32((u32)s.packed.size()) + Le32(s.crc);
        m_sockets.Feed(id, Rec(Seq(id), FC_REC_FILE_START, start));
        for (size_t at = 0; at < s.packed.size(); at += chunk) {
            Read(id);
            m_sockets.Feed(id, Rec(Seq(id), FC_REC_FILE_DATA, s.packed.substr(at, chunk)));
        }
        Read(id);
    }

    // Loads the table through the archive: it is stored before the first hello.
    void StoreTable(const std::string& table) { m_archive.Put(TABLE_FILE, table); }

    u32 m_regions = 3;
    TestSupport::TestArchive m_archive;
    ScriptSockets m_sockets;
    std::vector<std::u16string> m_names;
    std::vector<ExeAddrTestEntry> m_table;  // the lookup keeps a pointer to it
    std::map<u32, ClientRecords> m_client;
    PropContext* m_context = nullptr;
};

TEST_F(FcClientTest, FetchesTheTableThenTheFilesInDependencyOrder) {
    FcProgress before{};
    EXPECT_NE(FILECLI_STATE_DONE, FcGetProgress(&before));  // no hello yet
    u32 id = Connect(0);
    EXPECT_EQ(std::string("\x01\0\0\0\0\xF1\0\x10\0\x01\0\0\0\0\0\0\0\0\0\0\0", 21), m_client[id].openBlock);
    // Records go out at once: an acknowledgement behind a request must not wait for the
    // server's delayed acknowledgement.
    EXPECT_EQ(0u, m_sockets.Get(id).nagle);
    u32 pid = 0;
    EXPECT_TRUE(WaitFor([&] { return FcGetProgramFileId(&pid) == FILECLI_STATE_DONE; }));
    EXPECT_EQ(PROGRAM_FILE, pid);

    // Base 0x5001 (file 0x6001) needs 0x5002 (file 0x6002).
    u32 base = 0x5001;
    u32 seq = FcRequestFiles(&base, 1, 1);
    ASSERT_TRUE(WaitRequested(id, TABLE_FILE));
    Serve(id, TABLE_FILE, Pack(TABLE_FILE, Table({{0x6001, 0x5001, 0x5002}, {0x6002, 0x5002}})));
    ASSERT_TRUE(WaitRequested(id, 0x6002));
    ASSERT_TRUE(WaitRequested(id, 0x6001));
    auto req = Read(id).Requested();
    ASSERT_EQ(3u, req.size());
    EXPECT_EQ(0x6002u, req[1].first);  // the dependency first
    EXPECT_EQ(0x6001u, req[2].first);
    Served a = Pack(0x6001, std::string(5000, 'a') + "tail");
    Served b = Pack(0x6002, "small file b");
    Serve(id, 0x6002, b);
    Serve(id, 0x6001, a);
    ASSERT_TRUE(WaitFor([&] { return FcGetTaskState(seq) == FILECLI_STATE_DONE; }));
    EXPECT_TRUE(Done(seq));
    m_archive.WaitIdle();
    EXPECT_EQ(a.data, m_archive.Get(0x5001));
    EXPECT_EQ(b.data, m_archive.Get(0x6002));
    FcProgress p{};
    EXPECT_TRUE(WaitFor([&] { return FcGetProgress(&p) == FILECLI_STATE_DONE; }));
    // The counters run for the life of the process.
    EXPECT_EQ(3u, p.totalFileCount - before.totalFileCount);
    EXPECT_EQ(3u, p.downloadIndex - before.downloadIndex);
    EXPECT_EQ(3u, p.bloatIndex - before.bloatIndex);
    // Every data byte was acknowledged once the last file was complete.
    EXPECT_GE(Read(id).Count(FC_REC_ACK), 1u);
}

// The current server drops while the client shuts down. Its loss reaches the task layer with
// the server lock let go, and shutdown, which then finds no server busy, frees the servers
// meanwhile: the disconnect must not touch the server once the task layer returns.
TEST_F(FcClientTest, AServerLostDuringShutdownIsNotTouchedOnceFreed) {
    u32 id = Connect(0);
    ASSERT_TRUE(WaitFor([] { return FcSrvGetState() == FILECLI_STATE_CONNECTED; }));

    ContextGate gate;
    s_contextGate = &gate;
    std::thread requester([] {
        u32 base = 0x5001;
        FcRequestFiles(&base, 1, 0);
    });
    ASSERT_TRUE(WaitFor([&] { return gate.entered.load(); }));
    // The loss waits for the task lock, which the requester holds.
    std::thread dropper([&] { m_sockets.Drop(id); });
    ASSERT_TRUE(WaitFor([] { return FcSrvGetState() != FILECLI_STATE_CONNECTED; }));

    std::atomic<bool> stop{false};
    std::thread pump([&] {
        while (!stop) {
            m_sockets.Pump();
            usleep(1000);
        }
    });
    std::thread stopper([] { FcShutdown(); });
    // Every server is gone once shutdown has no attempt left to wait for.
    EXPECT_TRUE(WaitFor([] { return FcSrvGetState() == FILECLI_STATE_CONNECT_FAILURE; }));
    gate.open = true;
    requester.join();
    dropper.join();
    stopper.join();
    stop = true;
    pump.join();
    s_contextGate = nullptr;

    FcHostProcs procs{};
    procs.contextGet = ContextGet;
    procs.signalCompletion = SignalCompletion;
    FcInitialize((FileMgrArchive*)FileGetSource(m_archive.Handle()), 0, &procs);
}

TEST_F(FcClientTest, TasksRunByPriorityAndShareRequests) {
    // Base 0x10 + n is file 0x100 + n; 0x17 needs 0x16.
    StoreTable(Table({{0x111, 0x11}, {0x112, 0x12}, {0x113, 0x13}, {0x114, 0x14}, {0x116, 0x16}, {0x117, 0x17, 0x16}}));
    u32 low1[] = {0x11, 0x16};
    u32 low2[] = {0x12, 0x16};
    u32 high[] = {0x13};
    u32 unknown[] = {0x99};
    u32 t1 = FcRequestFiles(low1, 2, 1);
    u32 t2 = FcRequestFiles(low2, 2, 1);
    u32 t3 = FcRequestFiles(high, 1, 2);
    u32 id = Connect(0);
    ASSERT_TRUE(WaitRequested(id, 0x112));
    auto req = Read(id).Requested();
    std::vector<u32> order;
    for (auto& [f, d] : req)
        order.push_back(f);
    EXPECT_EQ((std::vector<u32>{0x113, 0x111, 0x116, 0x112}), order);  // 0x116 asked once for both
    EXPECT_EQ(1u, Read(id).Count(FC_REC_REQUEST));  // one record of four
    // A base the table lacks completes at once.
    u32 t4 = FcRequestFiles(unknown, 1, 1);
    EXPECT_EQ(FILECLI_STATE_DONE, FcGetTaskState(t4));
    // Cancelling one of two tasks that share a file keeps it in flight for the other: no
    // cancel record, and its arrival completes the other.
    FcCancelTask(t1);
    EXPECT_EQ(0u, Read(id).Count(FC_REC_CANCEL));
    Serve(id, 0x113, Pack(0x113, "high"));
    Serve(id, 0x112, Pack(0x112, "two"));
    Serve(id, 0x116, Pack(0x116, "shared"));
    EXPECT_FALSE(m_sockets.Get(id).shutdown);
    ASSERT_TRUE(WaitFor([&] { return FcGetTaskState(t2) == FILECLI_STATE_DONE; }));
    ASSERT_TRUE(WaitFor([&] { return FcGetTaskState(t3) == FILECLI_STATE_DONE; }));
    m_archive.WaitIdle();
    EXPECT_EQ("shared", m_archive.Get(0x16));
    // The cancelled task's own file was still in flight and is taken when it comes.
    Serve(id, 0x111, Pack(0x111, "one"));
    EXPECT_FALSE(m_sockets.Get(id).shutdown);
}

TEST_F(FcClientTest, CancelAnswerNamingTheThirdOfFiveDropsTwo) {
    StoreTable(Table({{0x121, 0x21}, {0x122, 0x22}, {0x123, 0x23}, {0x124, 0x24}, {0x125, 0x25}}));
    u32 id = Connect(0);
    u32 bases[] = {0x21, 0x22, 0x23, 0x24, 0x25};
    u32 t = FcRequestFiles(bases, 5, 1);
    ASSERT_TRUE(WaitRequested(id, 0x125));
    FcCancelTask(t);
    EXPECT_EQ(1u, Read(id).Count(FC_REC_CANCEL));
    m_sockets.Feed(id, Rec(Seq(id), FC_REC_CANCEL, Le32(0x123)));
    // The first three are still wanted by the in-flight list ...
    Serve(id, 0x121, Pack(0x121, "1"));
    Serve(id, 0x122, Pack(0x122, "2"));
    Serve(id, 0x123, Pack(0x123, "3"));
    EXPECT_FALSE(m_sockets.Get(id).shutdown);
    // ... the fourth was dropped: a server sending it anyway is refused.
    Serve(id, 0x124, Pack(0x124, "4"));
    EXPECT_TRUE(m_sockets.Get(id).shutdown);
    EXPECT_EQ(FILECLI_STATE_DONE, FcGetTaskState(0));
}

TEST_F(FcClientTest, FilesArrivingOutOfOrderKeepTheTaskCursorOnItsRequests) {
    // All three are sent; the first and the last arrive before the middle one, so the task's
    // sent part loses requests around one that stays, and the task still ends with the last.
    StoreTable(Table({{0x131, 0x31}, {0x132, 0x32}, {0x133, 0x33}}));
    u32 id = Connect(0);
    u32 bases[] = {0x31, 0x32, 0x33};
    u32 t = FcRequestFiles(bases, 3, 1);
    ASSERT_TRUE(WaitRequested(id, 0x133));
    Serve(id, 0x131, Pack(0x131, "1"));
    Serve(id, 0x133, Pack(0x133, "3"));
    m_archive.WaitIdle();
    for (int i = 0; i < 5; ++i)
        EXPECT_NE(FILECLI_STATE_DONE, FcGetTaskState(t));
    Serve(id, 0x132, Pack(0x132, "2"));
    ASSERT_TRUE(WaitFor([&] { return FcGetTaskState(t) == FILECLI_STATE_DONE; }));
    m_archive.WaitIdle();
    EXPECT_EQ("1", m_archive.Get(0x31));
    EXPECT_EQ("2", m_archive.Get(0x32));
    EXPECT_EQ("3", m_archive.Get(0x33));
    EXPECT_FALSE(m_sockets.Get(id).shutdown);
}

TEST_F(FcClientTest, ProgressIsDoneOnlyAfterTheFirstHello) {
    FcProgress p{};
    EXPECT_NE(FILECLI_STATE_DONE, FcGetProgress(&p));
    EXPECT_EQ(1u, p.resolving);
    Connect(0);
    EXPECT_EQ(FILECLI_STATE_DONE, FcGetProgress(&p));
    EXPECT_EQ(0u, p.resolving);
}

TEST_F(FcClientTest, TwoCrcFailuresDropTheServerAndAnotherServesTheFile) {
    StoreTable(Table({{0x131, 0x31}}));
    // Every region's first attempt is under way before the first server says hello: once a
    // server is current, no further attempt starts.
    u32 others[2] = {};
    for (u32 region : {1u, 2u})
        ASSERT_TRUE(WaitFor([&] { return (others[region - 1] = m_sockets.FindOpen(0x7F000001 + region)) != 0; }));
    u32 a = Connect(0);
    // The other regions' first attempts fail: their next ones go to the other port.
    for (u32 other : others) {
        EXPECT_EQ(6112u, ntohs(m_sockets.Get(other).address.port));
        m_sockets.Refuse(other);
    }
    u32 base = 0x31;
    u32 t = FcRequestFiles(&base, 1, 1);
    ASSERT_TRUE(WaitRequested(a, 0x131));
    Served good = Pack(0x131, std::string(3000, 'x'));
    Serve(a, 0x131, good, 1);  // bad CRC: asked again, whole
    ASSERT_TRUE(WaitRequested(a, 0x131, 2));
    EXPECT_EQ(0u, Read(a).Requested().back().second);
    Serve(a, 0x131, good, 1);  // bad again: the server is dropped
    ASSERT_TRUE(WaitFor([&] { return m_sockets.Get(a).shutdown; }));
    // The other servers were shut down when the first became current; they are tried again
    // once their last attempt is 10 s old.
    s_jump += 10001;
    FcSrvTimerRun();
    u32 b = 0;
    ASSERT_TRUE(WaitFor([&] {
        m_sockets.Pump();
        FcSrvTimerRun();
        return (b = m_sockets.FindOpen(0x7F000002)) != 0 && !m_sockets.Get(b).connected;
    }));
    EXPECT_EQ(80u, ntohs(m_sockets.Get(b).address.port));
    m_sockets.Accept(b);
    Read(b);
    m_sockets.Feed(b, Rec(Seq(b), FC_REC_HELLO, Le32(0) + Le32(TABLE_FILE) + Le32(PROGRAM_FILE) + std::string(16, '\0')));
    ASSERT_TRUE(WaitRequested(b, 0x131));
    Serve(b, 0x131, good);
    ASSERT_TRUE(WaitFor([&] { return FcGetTaskState(t) == FILECLI_STATE_DONE; }));
    m_archive.WaitIdle();
    EXPECT_EQ(good.data, m_archive.Get(0x31));
}

// What a benchmark's dropping writer sees: every file but the table, none of them written.
std::map<u32, u32> s_taken;  // fileId -> compressed bytes
void TakeFile(u32 fileId, u32, u32, u32 compressedBytes, TArray<u8>* data) {
    std::lock_guard<std::mutex> lock(s_doneLock);
    s_taken[fileId] = data->Count() == compressedBytes ? compressedBytes : 0;
}

TEST_F(FcClientTest, AFileTakerGetsEveryFileButTheTableInPlaceOfTheWriter) {
    Restart(1, TakeFile);
    u32 id = Connect(0);
    u32 base = 0x5001;
    u32 seq = FcRequestFiles(&base, 1, 1);
    ASSERT_TRUE(WaitRequested(id, TABLE_FILE));
    std::string table = Table({{0x6001, 0x5001, 0x5002}, {0x6002, 0x5002}});
    Serve(id, TABLE_FILE, Pack(TABLE_FILE, table));
    ASSERT_TRUE(WaitRequested(id, 0x6001));
    Served a = Pack(0x6001, std::string(5000, 'a'));
    Served b = Pack(0x6002, "small file b");
    Serve(id, 0x6002, b);
    Serve(id, 0x6001, a);
    ASSERT_TRUE(WaitFor([&] { return Done(seq); }));
    {
        std::lock_guard<std::mutex> lock(s_doneLock);
        EXPECT_EQ((std::map<u32, u32>{{0x6001, (u32)a.packed.size()}, {0x6002, (u32)b.packed.size()}}), s_taken);
        s_taken.clear();
    }
    m_archive.WaitIdle();
    EXPECT_EQ(table, m_archive.Get(TABLE_FILE));
    EXPECT_EQ("<missing>", m_archive.Get(0x5001));
    // Taken files count as present until the client stops.
    seq = FcRequestFiles(&base, 1, 1);
    EXPECT_EQ(FILECLI_STATE_DONE, FcGetTaskState(seq));
    EXPECT_EQ(3u, Read(id).Requested().size());
}

TEST_F(FcClientTest, FilesBelowTheThresholdWaitInStream255AcrossARestart) {
    StoreTable(Table({{0x141, 0x41}, {0x142, 0x42}}));
    FcSetMode(2);
    u32 id = Connect(0);
    u32 bases[] = {0x41, 0x42};
    FcRequestFiles(bases, 2, 1);
    ASSERT_TRUE(WaitRequested(id, 0x142));
    Served f1 = Pack(0x141, std::string(2000, 'p'));
    Served f2 = Pack(0x142, "second");
    Serve(id, 0x141, f1);
    Serve(id, 0x142, f2);
    ASSERT_TRUE(WaitFor([&] { return m_archive.Get(0x142, 255) != "<missing>"; }));
    EXPECT_EQ("<missing>", m_archive.Get(0x141));
    Restart(1);
    id = Connect(0);
    u32 t = FcRequestFiles(bases, 2, 1);
    ASSERT_TRUE(WaitFor([&] { return FcGetTaskState(t) == FILECLI_STATE_DONE; }));
    EXPECT_EQ(0u, Read(id).Count(FC_REC_REQUEST));  // nothing served again
    m_archive.WaitIdle();
    EXPECT_EQ(f1.data, m_archive.Get(0x41));
    EXPECT_EQ(f2.data, m_archive.Get(0x42));
    EXPECT_EQ("<missing>", m_archive.Get(0x141, 255));
}

// A stop between the writer's write of the table and its link leaves the table in the archive
// under its file number alone: the client loads it from there, serves the task without asking
// for it again, and links it to its base number as the writer would have.
TEST_F(FcClientTest, ATableLeftUnlinkedIsLinkedWhenLoaded) {
    const std::string table = Table({{0x171, 0x71}});
    StoreTable(table);
    ASSERT_EQ("<missing>", m_archive.Get(FC_BASE_DEPENDENCY_TABLE));
    u32 id = Connect(0);
    u32 base = 0x71;
    u32 t = FcRequestFiles(&base, 1, 1);
    ASSERT_TRUE(WaitRequested(id, 0x171));
    Served f = Pack(0x171, "content");
    Serve(id, 0x171, f);
    ASSERT_TRUE(WaitFor([&] { return FcGetTaskState(t) == FILECLI_STATE_DONE; }));
    for (const auto& [fileId, delta] : Read(id).Requested())
        EXPECT_NE(TABLE_FILE, fileId);
    m_archive.WaitIdle();
    EXPECT_EQ(table, m_archive.Get(FC_BASE_DEPENDENCY_TABLE));
    EXPECT_EQ(f.data, m_archive.Get(0x71));
}

TEST_F(FcClientTest, FourFastRoundsDoubleTheWindowOnce) {
    StoreTable(Table({{0x151, 0x51}}));
    FcSetMode(0x80000001u);  // rate index 1: window 512, rounds of 500 ms
    u32 id = Connect(0);
    auto windows = [&] {
        std::vector<u32> w;
        for (const std::string& r : Read(id).records)
            if (r[1] == FC_REC_WINDOW)
                w.push_back(LoadLe32(&r[8]));
        return w;
    };
    EXPECT_EQ((std::vector<u32>{512}), windows());
    u32 base = 0x51;
    u32 t = FcRequestFiles(&base, 1, 1);
    ASSERT_TRUE(WaitRequested(id, 0x151));
    std::string data(6000, '\0');
    u32 x = 12345;
    for (char& c : data) {
        x = x * 1103515245 + 12345;
        c = (char)(x >> 24);
    }
    ServeStepwise(id, 0x151, Pack(0x151, data), 600);
    ASSERT_TRUE(WaitFor([&] { return FcGetTaskState(t) == FILECLI_STATE_DONE; }));
    EXPECT_EQ((std::vector<u32>{512, 1024}), windows());
}

TEST_F(FcClientTest, ReceiveSilenceDropsTheServerOnlyWithRequestsInFlight) {
    StoreTable(Table({{0x161, 0x61}}));
    u32 id = Connect(0);
    s_jump += 31000;
    FcSrvTimerRun();
    EXPECT_FALSE(m_sockets.Get(id).shutdown);  // idle: 360 s allowed
    u32 base = 0x61;
    FcRequestFiles(&base, 1, 1);
    ASSERT_TRUE(WaitRequested(id, 0x161));
    s_jump += 29000;
    FcSrvTimerRun();
    EXPECT_FALSE(m_sockets.Get(id).shutdown);
    s_jump += 1000;
    FcSrvTimerRun();
    EXPECT_TRUE(m_sockets.Get(id).shutdown);
}

TEST_F(FcClientTest, ANewTableArrivesAsADeltaAndRetiresWhatItDropped) {
    // The archive holds table version 0x3000 with bases 0x5001 (file 0x6001) and 0x5002
    // (file 0x6002); the server's table 0x5001 (TABLE_FILE) moves 0x5001 to file 0x6101 and
    // drops 0x5002.
    const u32 oldTable = 0x3000;
    std::string before = Table({{0x6001, 0x5001}, {0x6002, 0x5002}, {oldTable, 0x1001}});
    std::string after = Table({{0x6101, 0x5001}, {TABLE_FILE, 0x1001}});
    FileMgrArchive* fm = (FileMgrArchive*)FileGetSource(m_archive.Handle());
    m_archive.Put(oldTable, before);
    m_archive.Put(0x6001, "A1");
    m_archive.Put(0x6002, "B1");
    ASSERT_TRUE(FileMgrLink(fm, 0x1001, oldTable));
    ASSERT_TRUE(FileMgrLink(fm, 0x5001, 0x6001));
    ASSERT_TRUE(FileMgrLink(fm, 0x5002, 0x6002));
    u32 id = Connect(0);
    u32 base = 0x5001;
    u32 t = FcRequestFiles(&base, 1, 1);
    ASSERT_TRUE(WaitRequested(id, TABLE_FILE));
    EXPECT_EQ(oldTable, Read(id).Requested()[0].second);  // asked as a delta against the old one
    Serve(id, TABLE_FILE, Pack(TABLE_FILE, after, &before));
    // The new version of 0x5001 is asked against the old one kept as previous version.
    ASSERT_TRUE(WaitRequested(id, 0x6101));
    EXPECT_EQ(0x6001u, Read(id).Requested().back().second);
    const std::string a1 = "A1";
    Serve(id, 0x6101, Pack(0x6101, "A2 is the new version of A1", &a1));
    ASSERT_TRUE(WaitFor([&] { return FcGetTaskState(t) == FILECLI_STATE_DONE; }));
    m_archive.WaitIdle();
    EXPECT_EQ(after, m_archive.Get(0x1001));
    EXPECT_EQ("A2 is the new version of A1", m_archive.Get(0x5001));
    // The dropped base is gone with its file; no previous version is kept behind.
    EXPECT_EQ("<missing>", m_archive.Get(0x5002));
    EXPECT_EQ("<missing>", m_archive.Get(0x6002));
    EXPECT_EQ("<missing>", m_archive.Get(0x6001 | FILE_ID_RESERVED_BIT));
    EXPECT_EQ("<missing>", m_archive.Get(oldTable | FILE_ID_RESERVED_BIT));
}

class FcChoiceTest : public FcClientTest {
protected:
    FcChoiceTest() { m_regions = 2; }  // the third region has no servers
};

TEST_F(FcChoiceTest, ASlowServerWaitsUntilTheOtherRegionsSettle) {
    u32 a = 0;
    ASSERT_TRUE(WaitFor([&] { return (a = m_sockets.FindOpen(0x7F000001)) != 0; }));
    ASSERT_TRUE(WaitFor([&] { return m_sockets.FindOpen(0x7F000002) != 0; }));
    m_sockets.Accept(a);
    Read(a);
    s_jump += 250;
    m_sockets.Feed(a, Rec(Seq(a), FC_REC_HELLO, Le32(0) + Le32(TABLE_FILE) + Le32(PROGRAM_FILE) + std::string(16, '\0')));
    EXPECT_EQ(FILECLI_STATE_CONNECTING, FcSrvGetState());
    // Region 1's attempt is not yet 3 s old: it may still answer faster.
    FcSrvTimerRun();
    EXPECT_EQ(FILECLI_STATE_CONNECTING, FcSrvGetState());
    s_jump += 3000;
    FcSrvTimerRun();
    EXPECT_EQ(FILECLI_STATE_CONNECTED, FcSrvGetState());
}

class FcSwitchTest : public FcClientTest {
protected:
    // The three regions' servers are attempted together at a time the test holds; the clock
    // is then set for each hello to give it the latency wanted.
    FcSwitchTest() {
        m_start = RealClock();
        s_held = m_start;
    }

    u32 Attempt(u32 region) {
        u32 id = 0;
        EXPECT_TRUE(WaitFor([&] { return (id = m_sockets.FindOpen(0x7F000001 + region)) != 0; }));
        return id;
    }
    // Accepts the attempt and says hello `latency` ms after it began.
    void HelloAfter(u32 id, u32 latency) {
        s_held = m_start + latency;
        m_sockets.Accept(id);
        Read(id);
        std::string hello = Le32(0) + Le32(TABLE_FILE) + Le32(PROGRAM_FILE) + std::string(12, '\0') + Le32(0);
        m_sockets.Feed(id, Rec(Seq(id), FC_REC_HELLO, hello));
        m_sockets.Pump();
    }
    bool ShutDown(u32 id) {
        ScriptSockets::Conn c = m_sockets.Get(id);
        return c.shutdown || c.closed;
    }

    u32 m_start;
};

TEST_F(FcSwitchTest, TheCurrentServerGivesWayOnlyToOneFiftyMsFaster) {
    u32 x = Attempt(0), y = Attempt(1), z = Attempt(2);
    ASSERT_TRUE(x && y && z);
    HelloAfter(x, 120);  // fast enough to be taken at once
    ASSERT_EQ(FILECLI_STATE_CONNECTED, FcSrvGetState());
    HelloAfter(y, 80);  // 120 < 80 + 50: the current server stays
    EXPECT_FALSE(ShutDown(x));
    EXPECT_FALSE(ShutDown(y));
    HelloAfter(z, 60);  // 120 >= 60 + 50: the client switches and lets the others go
    EXPECT_EQ(FILECLI_STATE_CONNECTED, FcSrvGetState());
    EXPECT_TRUE(ShutDown(x));
    EXPECT_TRUE(ShutDown(y));
    EXPECT_FALSE(ShutDown(z));
}

}  // namespace
