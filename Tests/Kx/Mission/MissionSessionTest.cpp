// The mission client against the sandbox's servers over loopback: a join by map through the
// authentication server, the game connection it names with its connect hooks, the instance and
// the map's manifest from the game server, the map load and the redirect record, the close with
// the disconnect hooks in order; and the server messages whose values the client refuses, sent
// raw, each leaving the state as it was.
#include "Base/Rtl/ByteOrder.h"
#include "Base/Rtl/Crc.h"
#include "Kx/Net/Cli/GcRows.h"
#include "Tests/Kx/Mission/MissionFixture.h"
#include "Tests/Kx/Net/Cli/GcFixture.h"
#include "Tools/Sandbox/SbGameScript.h"

namespace {

using MissionTest::s_fakes;
using MissionTest::s_heard;

// Map 6 has region kind 11 (no special map); map 16 region kind 2 (special).
constexpr u32 MAP_FILE = 0x2345;
const std::vector<std::string> DISCONNECT_HOOKS = {
    "AccountCliReset", "CinematicCliReset", "CommCliReset",     "PartyCliReset",
    "CharCliMapReset", "ItemCliReset",      "GuildCliMapReset", "TradeCliReset",
};

class MissionSession : public GcTest::Fixture {
public:
    FrameId m_frame = 0;
    MissionSession() {
        u32 count = 0;
        const ProtoHandler* handlers = MissionCliGetHandlers(&count);
        GcRowsSetHandlers(GC_ROWS_MISSION, handlers, count);
        s_fakes = {};
        s_heard.clear();
        MissionTest::s_mapLoadAnswer = 1;
        PrefLoad();
        MissionTest::InstallFakes();
        m_frame = FrameCreate(0, 0, 0, MissionTest::RecorderProc, 0, nullptr);
        for (u32 msg : MissionTest::HEARD_IDS)
            FrameRegisterBroadcast(m_frame, msg);
        MissionCliStartup();
        const u8 key[16] = {0xCC, 2};
        MissionCliSetCharKey(key);
        MissionCliSetCharName(u"Rowan Ash");
    }
    ~MissionSession() override {
        Stop();
        GcRowsSetHandlers(GC_ROWS_MISSION, nullptr, 0);
        if (m_context) {
            Run();
            MissionCliShutdown();
            MissionCliManifestReset();
            MissionCliReset();
            FrameDestroy(m_frame);
            FrameResetGlobals();
            PrefUnload();
        }
        MissionSetModuleProcs(nullptr);
    }
    // The game server's session plays the script once the connection is keyed.
    void GameScript(const std::string& text) {
        SbGameScript script;
        std::string fault;
        ASSERT_TRUE(SbGameScriptParse(text, &script, &fault)) << fault;
        m_sandbox.SetGameScript(script, true);
    }
    // Greeted, then joined by map: the sandbox answers map 6, game type 5, value 8 on its game
    // server; with a map given, that map and game type 6.
    void Join(u32 answerMap = 0) {
        if (answerMap) {
            m_script.onRequest = [answerMap, address = m_script.gameAddress](CSbGcConn& conn, const SbGcRequest& q) {
                if (q.channel != 3 || q.id != 41)
                    return false;
                const uintptr_t slots[] = {9, q.Word(4), 6, answerMap, (uintptr_t)&address, 8};
                conn.SendFields(slots, 6);
                return true;
            };
        }
        StartGreeted();
        MissionCliRequestJoinByMap(5, answerMap ? answerMap : 6, -3, 0, -1);
        ASSERT_TRUE(Pump([] { return MissionCliGetPlayerFlag1() == 1; }));
    }
    static u32 CountHeard(u32 msg) {
        u32 n = 0;
        for (const MissionTest::Heard& h : s_heard)
            n += h.msg == msg;
        return n;
    }
    static const MissionTest::Heard* FindHeard(u32 msg) {
        for (const MissionTest::Heard& h : s_heard) {
            if (h.msg == msg)
                return &h;
        }
        return nullptr;
    }
    // The game requests the sandbox took, in order.
    std::vector<u32> GameRequests() {
        std::vector<u32> out;
        for (const SbGcRequest& r : m_sandbox.Requests()) {
            if (r.channel == 0 && r.id >= 0x87 && r.id <= 0x95)
                out.push_back(r.id);
        }
        return out;
    }
};

std::string Arrival(u32 mapId, u32 kind) {
    const std::string files = SbManifest({0x100, 0x101, 0x200});
    std::string bytes;
    for (unsigned char c : files)
        bytes += " " + std::to_string(c);
    return "0x198 5 " + std::to_string(mapId) + " " + std::to_string(kind) +
           " 1 0 0\n"
           "0x16d 0\n"
           "0x197 0\n0x195 []\n0x197 1\n0x195 [" +
           bytes +
           "]\n"
           "0x196 0 " +
           std::to_string(mapId) +
           " 0\n"
           "on 0x87 send 0x194 " +
           std::to_string(MAP_FILE) +
           " 100.5 -20 0 128 1 [0 0 0 0 0 0 0 0]\n"
           "on 0x8f send 0x18d\n";
}

// The whole road in: the load screen, the connect hooks, the instance, the language report, the
// manifest's files (the item composites' first in an outpost), the map load with the spawn, and
// the server's word that the player is in.
TEST_F(MissionSession, JoinConnectManifestAndMapLoad) {
    GameScript(Arrival(6, 0));
    s_fakes.allComposites = {0x900};
    Join();
    EXPECT_EQ(s_fakes.calls, (std::vector<std::string>{"AccountCliOnConnect", "GuildCliClearOwnGuild"}));
    const MissionTest::Heard* loading = FindHeard(UI_MSG_START_LOADING);
    ASSERT_NE(loading, nullptr);
    EXPECT_EQ(loading->words, (std::vector<uintptr_t>{6, 0, 1}));
    ASSERT_TRUE(Pump([] { return !s_fakes.callbacks.empty(); }));
    EXPECT_EQ(MissionCliGetMapId(), 6u);
    EXPECT_EQ(MissionCliGetMap(), 0u);
    ASSERT_EQ(s_fakes.requested.size(), 1u);
    EXPECT_EQ(s_fakes.requested[0].first, (std::vector<u32>{0x900, 0x100, 0x101, 0x200}));
    EXPECT_EQ(s_fakes.requested[0].second, 0x3u);
    const MissionTest::Heard* joined = FindHeard(UI_MSG_GAME_JOIN_RESULT);
    ASSERT_NE(joined, nullptr);
    EXPECT_EQ(joined->words[0], 0u);
    // The downloads end: ready (0x87), the spawn, the map load, loaded (0x8f), the player is in.
    s_fakes.callbacks.back().first();
    ASSERT_TRUE(Pump([&] { return Requests(0x91, 0) == 1; }));
    EXPECT_EQ(GameRequests(), (std::vector<u32>{0x90, 0x87, 0x8f, 0x91}));
    ASSERT_EQ(CountHeard(UI_MSG_MAP_LOAD), 1u);
    char16_t path[FILE_ID_MAX_PATH];
    FilePathFromId(MAP_FILE, path);
    EXPECT_EQ(MissionTest::s_mapPath, std::u16string(path));
    EXPECT_EQ(MissionTest::s_mapLoad.mapId, 6u);
    EXPECT_EQ(MissionTest::s_mapLoad.x, 100.5f);
    EXPECT_EQ(MissionTest::s_mapLoad.y, -20.0f);
    EXPECT_FLOAT_EQ(MissionTest::s_mapLoad.facing, (f32)(256.0 * M_PI / 255.0));
    EXPECT_EQ(MissionTest::s_mapLoad.connectFlags, 1u);
    // The machine id goes with 0x8f.
    u8 machine[16];
    GcGetMachineId(machine);
    const std::vector<SbGcRequest> loaded = RequestsOf(0x8f, 0);
    ASSERT_EQ(loaded.size(), 1u);
    EXPECT_EQ(loaded[0].msg.substr(4), std::string((const char*)machine, 16));
    // Not a special map: no redirect record.
    EXPECT_EQ(m_archive.Get(11), "<missing>");
}

// A map no frame built: its file goes from the archive and the server hears 0x8b.
TEST_F(MissionSession, UnbuiltMapIsDeletedAndReported) {
    GameScript(Arrival(6, 0));
    MissionTest::s_mapLoadAnswer = 0;
    m_archive.Put(MAP_FILE, "map");
    Join();
    ASSERT_TRUE(Pump([] { return !s_fakes.callbacks.empty(); }));
    s_fakes.callbacks.back().first();
    ASSERT_TRUE(Pump([&] { return Requests(0x8b, 0) == 1; }));
    EXPECT_EQ(Requests(0x8f, 0), 0u);
    EXPECT_EQ(m_archive.Get(MAP_FILE), "<missing>");
}

// In a special map the record is written once the player is in; a lost session keeps it, and
// the close runs every disconnect hook once, in order, and empties the instance.
TEST_F(MissionSession, RedirectRecordAndDisconnectHooks) {
    GameScript(Arrival(16, 0));
    Join(16);
    ASSERT_TRUE(Pump([] { return !s_fakes.callbacks.empty(); }));
    s_fakes.callbacks.back().first();
    ASSERT_TRUE(Pump([&] { return m_archive.Get(11) != "<missing>"; }));
    const std::string record = m_archive.Get(11);
    ASSERT_EQ(record.size(), 73u);
    const u8* p = (const u8*)record.data();
    EXPECT_EQ(p[0], 1);
    EXPECT_EQ(LoadLe32(p + 1), ProgramGetBuild());
    EXPECT_EQ(LoadLe32(p + 5), 6u);   // the answer's game type
    EXPECT_EQ(LoadLe32(p + 9), 16u);  // and map
    EXPECT_EQ(LoadLe32(p + 13), 1u);  // map 16 is special
    EXPECT_EQ(std::string(record, 17, 8), std::string((const char*)&m_script.gameAddress, 8));
    EXPECT_EQ(LoadLe32(p + 41), 8u);  // the answer's value
    EXPECT_EQ(LoadLe32(p + 45), 0u);  // no flag
    EXPECT_EQ(LoadLe32(p + 65), TimeGetMinutes());
    EXPECT_EQ(p[49], 0xCC);
    EXPECT_EQ(LoadLe32(p + 69), CrcCompute(0, p, 69));
    s_fakes.calls.clear();
    m_sandbox.Drop(0);
    ASSERT_TRUE(Pump([] { return CountHeard(UI_MSG_GAME_DISCONNECTED) == 1; }));
    EXPECT_EQ(s_fakes.calls, DISCONNECT_HOOKS);
    EXPECT_EQ(FindHeard(UI_MSG_GAME_DISCONNECTED)->words, (std::vector<uintptr_t>{7}));
    EXPECT_EQ(m_archive.Get(11).size(), 73u);
    EXPECT_EQ(MissionCliGetMapId(), 877u);
    EXPECT_EQ(MissionCliGetPlayerFlag1(), 0u);
    Settle();
    EXPECT_EQ(s_fakes.calls, DISCONNECT_HOOKS);
    // Quitting deletes the record.
    MissionCliShutdown();
    EXPECT_EQ(m_archive.Get(11), "<missing>");
    MissionCliStartup();
}

// Server values the client cannot hold, sent raw: each is logged and left, the connection stays
// and the state is as it was.
TEST_F(MissionSession, RefusedServerValues) {
    GameScript("0x198 5 6 0 1 0 0\n");
    Join();
    // The language report goes once the instance and the connection's answer are both there.
    ASSERT_TRUE(Pump([&] { return MissionCliGetMapId() == 6 && Requests(0x90, 0) == 1; }));
    struct Case {
        const char* what;
        std::string wire;  // the id as a u16, then the fields as on the wire
        const char* logged;
    };
    auto w = [](std::initializer_list<u32> bytes) {
        std::string s;
        for (u32 b : bytes)
            s += (char)(u8)b;
        return s;
    };
    const Case cases[] = {
        {"a manifest phase past 1", w({0x97, 0x01, 2}), "manifest phase 2 ignored"},
        {"manifest data with no phase", w({0x95, 0x01, 2, 0, 1, 2}), "without a phase"},
        {"a manifest type past 3", w({0x96, 0x01, 4, 6, 0, 0, 0, 0, 0}), "manifest of type 4"},
        {"a one-byte id stream", w({0x97, 0x01, 1}) + w({0x95, 0x01, 1, 0, 9}) + w({0x96, 0x01, 0, 6, 0, 0, 0, 0, 0}),
         "id stream is not valid"},
        {"progress of mission 877", w({0x9e, 0x01, 1, 0x6d, 0x03, 0, 0, 0, 0}), "mission 877 is past the tables"},
        {"an error redirect to a map without a game type", w({0x90, 0x01, 0x84, 0x03}), "OnErrorRedirect: ms900 mp0"},
        {"a spawn in map file 0", w({0x94, 0x01, 0, 0, 0, 0}) + std::string(8, '\0') + w({0, 0, 0, 0}) +
                                      std::string(8, '\0'),
         "map file 0 cannot be named"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const u32 before = (u32)m_sandbox.Requests().size();
        s_fakes.requested.clear();
        ASSERT_GE(m_sandbox.PushPlain(0, c.wire.data(), (u32)c.wire.size()), 1u);
        ASSERT_TRUE(Pump([&] { return Logged(c.logged); }));
        u32 type, mission, value;
        MissionCliGetManifest(&type, &mission, &value);
        EXPECT_EQ(type, 4u);
        EXPECT_TRUE(s_fakes.requested.empty());
        EXPECT_EQ(MissionCliGetMapId(), 6u);
        EXPECT_FALSE(MissionCliGetProgressBit(0));
        EXPECT_EQ(MissionCliGetPlayerFlag1(), 1u);
        // Nothing went to the authentication server (no redirect), and only 0x8b for the spawn.
        const std::vector<SbGcRequest> requests = m_sandbox.Requests();
        for (size_t i = before; i < requests.size(); ++i) {
            const SbGcRequest& r = requests[i];
            EXPECT_TRUE(r.channel == 0 && r.id == 0x8b) << r.channel << " " << std::hex << r.id;
        }
    }
}

// Map orders while a change runs: the first starts at once, a later one waits for the
// connection's answer, and of several waiting only the last is carried out.
TEST_F(MissionSession, OnlyTheLastWaitingMapOrderIsCarriedOut) {
    GameScript("0x198 5 6 0 1 0 0\n");
    Join();
    ASSERT_TRUE(Pump([&] { return Requests(0x90, 0) == 1; }));
    s_heard.clear();
    const NetAddress address = m_script.gameAddress;
    for (u32 map : {10u, 21u, 22u})
        PushGame({0x1a4, (uintptr_t)&address, 5, (uintptr_t)-3, map, 0, 0});
    ASSERT_TRUE(Pump([] { return MissionCliGetGameFlags() & 0x10; }));
    // The server lets the player go: the first change connects, then the last order's runs.
    m_sandbox.Drop(0);
    ASSERT_TRUE(Pump([] { return CountHeard(UI_MSG_START_LOADING) == 2 && MissionCliGetPlayerFlag1() == 1; }));
    std::vector<uintptr_t> maps;
    for (const MissionTest::Heard& h : s_heard) {
        if (h.msg == UI_MSG_START_LOADING)
            maps.push_back(h.words[0]);
    }
    EXPECT_EQ(maps, (std::vector<uintptr_t>{10, 22}));
}

}  // namespace
