// The server client against the sandbox's servers on loopback: a test archive, an event
// context that the test pumps as the game thread on a test clock, the lookup table that
// resolves the authentication server's name, and a record of the application messages.
#pragma once

#include <arpa/inet.h>
#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "Base/Compress/CmpApi.h"
#include "Base/Os/Linux/Exe/ExeAddr.h"
#include "Base/Os/Linux/Exe/W9x/W9xSock.h"
#include "Base/Rtl/ByteOrder.h"
#include "Base/Rtl/Crc.h"
#include "Base/Rtl/Log.h"
#include "Base/Rtl/Time.h"
#include "Base/Services/Deploy.h"
#include "Engine/Event/Evt.h"
#include "Engine/Event/EvtInternal.h"
#include "Kx/Net/Cli/GcCli.h"
#include "Net/Msg/MsgConn.h"
#include "Tests/Support/TestArchive.h"
#include "Tools/Sandbox/SbGc.h"

namespace GcTest {

struct AppMessage {
    u32 kind;
    u64 source;
    std::string data;
    u32 Word(u32 offset) const {
        u32 v = 0;
        if (offset + 4 <= data.size())
            memcpy(&v, data.data() + offset, 4);
        return v;
    }
    template <class T>
    T As() const {
        T t{};
        memcpy(&t, data.data(), data.size() < sizeof(T) ? data.size() : sizeof(T));
        return t;
    }
};

inline std::vector<AppMessage> s_messages;
inline std::vector<std::string> s_logs;

inline void RecordMessage(const EvtHeader*, const void* payload) {
    const auto* m = (const EvtAppMessage*)payload;
    if (m->kind >= GC_APP_CONNECT_FAILED && m->kind <= GC_APP_RUN_TRANSACTIONS)
        return;
    s_messages.push_back({m->kind, EvtJoin(m->tokenLo, m->tokenHi), std::string((const char*)(m + 1), m->bytes)});
}

inline void LogSink(u32, const char16_t* text) {
    std::string s;
    for (const char16_t* p = text; *p; ++p)
        s += (char)*p;
    s_logs.push_back(s);
}

inline void NoIdle(u32 (*)(u32, u32)) {}
inline bool s_contextStarted;
inline void NoStart(const EvtHeader*, const void*) {
    s_contextStarted = true;
}
inline void NoExit() {}

inline NetAddress Loopback(u32 host, u16 port) {
    NetAddress a{};
    a.family = NET_ADDRESS_FAMILY_IPV4;
    a.port = htons(port);
    a.addr = htonl(host);
    return a;
}

constexpr u32 LOOPBACK = 0x7F000001;

// ---- Chat-filter downloads as the server sends them ----

inline std::string Compressed(const std::string& data) {
    std::string out(data.size() + 16, '\0');
    u32 n = 0;
    CmpCompress(out.data(), &n, data.data(), (u32)data.size(), nullptr, 0, 0);
    out.resize(n);
    return out;
}
// u32 decompressed size, u32 CRC.
inline std::string FilterHead(u32 size, u32 crc) {
    std::string h(8, '\0');
    StoreLe32(h.data(), size);
    StoreLe32(h.data() + 4, crc);
    return h;
}
// The bytes in chunks of at most 4,096 bytes, then (when end) an empty one.
inline std::vector<std::string> Chunks(const std::string& whole, bool end = true) {
    std::vector<std::string> chunks;
    for (size_t at = 0; at < whole.size(); at += 4096)
        chunks.push_back(whole.substr(at, 4096));
    if (end)
        chunks.push_back("");
    return chunks;
}
// A sound download of the data.
inline std::vector<std::string> FilterChunks(const std::string& data) {
    return Chunks(FilterHead((u32)data.size(), CrcCompute(0, data.data(), (u32)data.size())) + Compressed(data));
}
// Word-like text of the size.
inline std::string FilterText(u32 bytes) {
    std::string s;
    for (u32 i = 0; s.size() < bytes; ++i)
        s += "w" + std::to_string(i * 31 % 977) + " ";
    s.resize(bytes);
    return s;
}

inline u32 FixedSeed() {
    return 1;
}

class Fixture : public ::testing::Test {
public:
    // Addresses the lookup gives for the server's name (host order; none = unknown name).
    std::vector<u32> m_lookup = {LOOPBACK};
    u32 m_lookupDelayMs = 0;
    bool m_fqdn = true;  // the name looked up ends in a dot (no nofqdn option)
    bool m_started = false;
    EvtContext* m_context = nullptr;
    u32 m_now = TimeGetMsSystem();
    TestSupport::TestArchive m_archive;
    CSbGcServer m_sandbox;
    u32 m_serverPort = 0;  // the authentication server's port when not m_sandbox's (a child's)
    SbGcScript m_script;

    Fixture() {
        s_messages.clear();
        s_logs.clear();
        LogSinkAdd(LogSink);
        static const EvtDriver driver = {NoIdle, NoIdle, NoExit, NoExit};
        EvtSetDriver(&driver);
        EvtSetMaxFps(0);
        s_contextStarted = false;
        m_context = EvtContextCreate(NoStart, 0, nullptr, nullptr);
        // The context starts on the game thread's runs; a count of runs is no bound on a loaded
        // machine, where a thousand of them have passed before it started.
        RunUntil([] { return s_contextStarted; }, [this] {
            Run();
            m_now += 1;
        });
        EvtRegisterHandler(EVENT_APP_MESSAGE, RecordMessage, 0);
        m_sandbox.Start(0);
        m_script.gameAddress = Loopback(LOOPBACK, 1);
        m_sandbox.SetScript(m_script);
        GcConnSetSeedHook(FixedSeed);
        GcGameSetFrameRateSource(nullptr);
        GcGameResetDescription();
        GcGameResetStatus();
        GcForgetMachineId();
    }
    ~Fixture() override {
        Stop();
        EvtUnregisterHandler(EVENT_APP_MESSAGE, RecordMessage);
        PropContextSet(nullptr);
        EvtQuit();
        RunUntil([] { return !EvtContextCount(); }, [this] { EvtThreadRun(m_now += 16, 1); });
        EvtSetDriver(nullptr);
        ExeAddrSetTestTable(nullptr, 0);
        ExeSocketSetTestHook(nullptr, nullptr);
        m_sandbox.Stop();
        LogSinkRemove(LogSink);
    }

    void SetScript() { m_sandbox.SetScript(m_script); }

    // One tick of the game thread; the test's own calls then run in the context too.
    void Run() {
        EvtThreadRun(m_now, 1);
        PropContextSet(m_context->property);
    }

    void Start() {
        static std::u16string s_name;
        s_name = m_fqdn ? u"Auth1.thornvale.example." : u"Auth1.thornvale.example";
        static ExeAddrTestEntry s_entry;
        s_entry = {s_name.c_str(), m_lookupDelayMs, (u32)m_lookup.size(), {}};
        for (u32 i = 0; i < m_lookup.size() && i < 4; ++i)
            s_entry.addrs[i] = m_lookup[i];
        ExeAddrSetTestTable(&s_entry, 1);
        SetScript();
        ASSERT_TRUE(GcStart(m_serverPort ? m_serverPort : m_sandbox.Port()));
        m_started = true;
    }
    void Stop() {
        if (!m_started)
            return;
        m_started = false;
        GcShutdown();
        GcResetSession();
        GcClearCharacters();
        GcSetAccountMasks(0, 0);
        GcSetEmailStatus(0);
        GcSetAccountEmail(u"");
    }

    // Takes steps until done holds, for up to a minute of real time.
    static void RunUntil(const std::function<bool()>& done, const std::function<void()>& step) {
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        while (!done() && std::chrono::steady_clock::now() < end) {
            step();
            if (!done())
                std::this_thread::sleep_for(std::chrono::microseconds(200));
        }
    }

    // Runs the game thread until pred holds (real time passes; the test clock stands).
    bool Pump(const std::function<bool()>& pred, u32 timeoutMs = 10000) {
        auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
        for (;;) {
            Run();
            Flush();
            if (pred())
                return true;
            if (std::chrono::steady_clock::now() >= end)
                return false;
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    }
    // Runs for a while and lets whatever is under way arrive.
    void Settle(u32 ms = 100) {
        Pump([] { return false; }, ms);
    }
    void Advance(u32 ms) {
        m_now += ms;
        Run();
        Flush();
    }
    void Flush() {
        if (GcGetSendQueue())
            MsgQueueFlush(GcGetSendQueue());
    }
    // Pumps until the sandbox has taken count requests of the id.
    bool WaitRequests(u32 id, u32 count, u32 channel = 3) {
        return Pump([&] { return m_sandbox.Count(channel, id) >= count; });
    }

    const AppMessage* Find(u32 kind, u32 nth = 0) {
        for (const AppMessage& m : s_messages) {
            if (m.kind == kind && nth-- == 0)
                return &m;
        }
        return nullptr;
    }
    u32 CountOf(u32 kind) {
        u32 n = 0;
        for (const AppMessage& m : s_messages)
            n += m.kind == kind;
        return n;
    }
    bool WaitMessage(u32 kind, u32 count = 1) {
        return Pump([&] { return CountOf(kind) >= count; });
    }
    bool Logged(const std::string& fragment) {
        for (const std::string& s : s_logs) {
            if (s.find(fragment) != std::string::npos)
                return true;
        }
        return false;
    }
    u32 LogCount(const std::string& fragment) {
        u32 n = 0;
        for (const std::string& s : s_logs)
            n += s.find(fragment) != std::string::npos;
        return n;
    }
    // Starts and waits for the greeting.
    void StartGreeted() {
        Start();
        ASSERT_TRUE(WaitMessage(GC_APP_GREETING));
        ASSERT_EQ(GcCheckSession(), 0);
    }
    // Greeted, then joined to the sandbox's game server until the connection is ready.
    void StartGameReady() {
        StartGreeted();
        const u8 account[16] = {0xAA, 1};
        const u8 character[16] = {0xCC, 2};
        GcSetAccountId(account);
        GcSetCurrentCharacter(u"Cato", character);
        NetAddress a = Loopback(LOOPBACK, 1);  // the configured port replaces 1
        GcConnectGameServer(11, 12, &a, 13, 14, 15);
        ASSERT_TRUE(WaitMessage(GC_APP_GAME_CONNECT));
        ASSERT_EQ(Find(GC_APP_GAME_CONNECT)->Word(0), 0u);
    }
    u32 Requests(u32 id, u32 channel = 3) { return m_sandbox.Count(channel, id); }
    std::vector<SbGcRequest> RequestsOf(u32 id, u32 channel = 3) {
        std::vector<SbGcRequest> out;
        for (const SbGcRequest& r : m_sandbox.Requests()) {
            if (r.id == id && r.channel == channel)
                out.push_back(r);
        }
        return out;
    }
    // Pushes a server message to the authentication sessions.
    void PushAuth(std::initializer_list<uintptr_t> slots) {
        ASSERT_GE(m_sandbox.Push(3, slots.begin(), (u32)slots.size()), 1u);
    }
    void PushGame(std::initializer_list<uintptr_t> slots) {
        ASSERT_GE(m_sandbox.Push(0, slots.begin(), (u32)slots.size()), 1u);
    }
};

}  // namespace GcTest
