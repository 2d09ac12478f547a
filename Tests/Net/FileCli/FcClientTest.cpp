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
#include "Tests/Support/ScriptSocket.h"
#include "Tests/Support/TestArchive.h"

namespace {

using TestSupport::ScriptSockets;

// Real time plus a jump the test controls.
std::atomic<u32> s_jump{0};
u32 TestClock() {
    static const auto start = std::chrono::steady_clock::now();
    auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start);
    return 0x7FFF0000u + (u32)ms.count() + s_jump.load();
}

std::mutex s_doneLock;
std::vector<u32> s_done;
void* ContextGet() {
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

Served Pack(u32 fileId, const std::string& data) {
    Served s{data, std::string(data.size(), '\0'), 0};
    u32 packed = 0;
    CmpCompress(&s.packed[0], &packed, data.data(), (u32)data.size(), nullptr, 0, 0);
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
        m_names.resize(FC_DEPLOY_NAMES);
        std::vector<ExeAddrTestEntry>& table = m_table;
        for (u32 i = 0; i < FC_DEPLOY_NAMES; ++i) {
            char16_t name[128];
            const FcDeploy* d = FcDeployGet();
            DnsNameBuild(d->dnsBase, d->dnsPrefix, i + 1, d->dnsInstance, 128, name, d->dnsFlags);
            m_names[i] = name;
            ExeAddrTestEntry e{m_names[i].c_str(), 0, 0, {}};
            if (i < 3) {  // names 1, 2, 3 are regions 0, 1, 2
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
    EXPECT_EQ(3u, p.totalFileCount);
    EXPECT_EQ(3u, p.downloadIndex);
    EXPECT_EQ(3u, p.bloatIndex);
    // Every data byte was acknowledged once the last file was complete.
    EXPECT_GE(Read(id).Count(FC_REC_ACK), 1u);
}

}  // namespace
