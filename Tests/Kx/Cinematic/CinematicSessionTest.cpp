// The cinematic client against the sandbox's game server: a script in chunks, its characters,
// its start, a track, the skip votes and the end request as a game script plays them, then the
// game camera's frame updates up to the end; the order of the client's faults and ends (a new
// script over a running one, votes before the start, a map change, the skip vote's request).
#include <map>
#include <string>
#include <vector>

#include "Engine/Agent/Agent.h"
#include "Kx/Cinematic/CineMsgTables.h"
#include "Kx/Net/Cli/GcRows.h"
#include "Tests/Kx/Cinematic/CineTestEnv.h"
#include "Tests/Kx/Net/Cli/GcFixture.h"
#include "Tools/Sandbox/SbGameScript.h"

namespace CinematicSessionTests {

namespace {

using namespace CineTest;

constexpr u32 GAME_CHANNEL = 0;  // the sandbox's number of the game channel

std::map<u32, MsgHandler> s_real;
u32 s_taken = 0;

u32 Counted(const void* msg, void* owner) {
    u32 id;
    memcpy(&id, msg, 4);
    const u32 r = s_real[id](msg, owner);
    ++s_taken;
    return r;
}

// The chunks of a script as game-script lines, at most `bytes` a chunk, and the empty one.
std::string Chunks(const Bytes& script, u32 bytes = CINE_MSG_CHUNK_BYTES) {
    std::string text;
    const std::vector<u8>& data = script.Data();
    for (size_t at = 0; at < data.size(); at += bytes) {
        text += "0x103 [";
        for (size_t i = at; i < data.size() && i < at + bytes; ++i)
            text += (i == at ? "" : " ") + std::to_string(data[i]);
        text += "]\n";
    }
    return text + "0x103 []\n";
}

class CinematicSession : public GcTest::Fixture {
public:
    std::vector<ProtoHandler> m_wrapped;
    std::unique_ptr<Recording> m_recording;

    CinematicSession() {
        s_taken = 0;
        u32 count = 0;
        const ProtoHandler* handlers = CinematicCliGetHandlers(&count);
        for (u32 i = 0; i < count; ++i) {
            s_real[handlers[i].id] = handlers[i].handler;
            m_wrapped.push_back({handlers[i].id, Counted});
        }
        GcRowsSetHandlers(GC_ROWS_CINEMATIC, m_wrapped.data(), count);
        m_recording = std::make_unique<Recording>();
        s_agents[70] = {{1, 2, 3}, 10};
        s_agents[71] = {{4, 5, 6}, 10};
    }
    ~CinematicSession() override {
        Stop();
        GcRowsSetHandlers(GC_ROWS_CINEMATIC, nullptr, 0);
        CinematicCliReset();
        m_recording.reset();
    }
    void Begin() {
        SbGameScript script;
        std::string fault;
        ASSERT_TRUE(SbGameScriptParse("", &script, &fault)) << fault;
        m_sandbox.SetGameScript(script, true);
        StartGameReady();
    }
    // Plays the lines on the open session and waits for the client to take its messages.
    void More(const std::string& text, u32 messages) {
        SbGameScript script;
        std::string fault;
        ASSERT_TRUE(SbGameScriptParse(text, &script, &fault)) << fault;
        const u32 before = s_taken;
        m_sandbox.SetGameScript(script, false);
        ASSERT_GE(m_sandbox.PlayGameScript(), 1u);
        ASSERT_TRUE(Pump([&] { return s_taken >= before + messages; }));
    }
    // The game camera's frame steps of `seconds` until the cinematic ends; the steps taken. The
    // last step still gives the camera, with the ended flag; after it there is none.
    static u32 UpdateToEnd(f32 seconds, u32 most = 100) {
        f32 eye[3], target[3], fov;
        u32 flags = 0;
        for (u32 step = 1; step <= most; ++step) {
            EXPECT_TRUE(CinematicCliUpdate(seconds, eye, target, &fov, &flags)) << step;
            EXPECT_FALSE(flags & ~(CINEMATIC_UPDATE_ENDED | CINEMATIC_UPDATE_MOVING)) << step;
            if (flags & CINEMATIC_UPDATE_ENDED) {
                EXPECT_FALSE(CinematicCliUpdate(seconds, eye, target, &fov, &flags));
                EXPECT_EQ(flags, 0u);
                return step;
            }
        }
        return 0;
    }
};

Bytes Script() {
    Bytes b;
    b.S(10, 1, 0).U16(500);
    b.S(34, 1, 200).Text(u"\u0105").U8(2);
    b.S(37, 1, 300).U32(1).U8(40).U16(0);
    b.S(1, 1, 500).U32(0);  // keeps the cinematic open until 0.5 s
    return b;
}

TEST_F(CinematicSession, AScriptFromChunksToItsEnd) {
    Begin();
    // Without a script, the messages that need one are logged and dropped.
    More("0xff 1\n0x101 1 70 \"Ć\"\n0x102\n0x104\n", 4);
    EXPECT_EQ(CineTest::Logged("without a script, dropped"), 4u);
    EXPECT_TRUE(s_calls.empty());
    EXPECT_FALSE(CinematicCliIsRunning());
    CinematicCliRequestSkip();

    More(Chunks(Script(), 7), (Script().Size() + 6) / 7 + 1);
    EXPECT_TRUE(CinematicCliIsRunning());
    More("0xfe 1 5\n0x101 1 70 \"Ć\"\n0x101 2 71 \"ć\"\n0x102\n0xff 1\n0xfe 2 5\n0x104\n", 7);
    EXPECT_EQ(s_calls, (std::vector<std::string>{"views begin", "start 1", "downloads suspended 1",
                                                 "skip count 2 5"}));
    CinematicCliRequestSkip();
    ASSERT_TRUE(WaitRequests(0x62, 1, GAME_CHANNEL));

    // The game camera's updates run the actions; the end comes with the last.
    s_calls.clear();
    EXPECT_EQ(UpdateToEnd(0.125f), 4u);
    EXPECT_EQ(s_calls,
              (std::vector<std::string>{"fade in 0.5", "subtitle [0105] 2000", "value 70 0.4 0", "views end",
                                        "value 70 1 0", "value 71 1 0", "end", "downloads suspended 0"}));
    EXPECT_FALSE(CinematicCliIsRunning());
    CinematicCliRequestSkip();
    Settle();
    EXPECT_EQ(Requests(0x62, GAME_CHANNEL), 1u);
}

TEST_F(CinematicSession, ANewScriptEndsTheOldOneFirst) {
    Begin();
    More(Chunks(Script()) + "0x101 1 70 \"\"\n0xfe 1 5\n0x102\n", 5);
    EXPECT_EQ(s_calls, (std::vector<std::string>{"views begin", "start 1", "downloads suspended 1"}));
    s_calls.clear();
    s_logs.clear();
    Bytes other;
    other.S(10, 1, 0).U16(100);
    More(Chunks(other), 2);
    EXPECT_EQ(s_calls,
              (std::vector<std::string>{"views end", "value 70 1 0", "end", "downloads suspended 0"}));
    EXPECT_EQ(CineTest::Logged("Cinematic already running (map #0)"), 1u);
    // The new one exists but has not begun: no votes, no start yet.
    EXPECT_TRUE(CinematicCliIsRunning());
    s_calls.clear();
    More("0xfe 1 5\n0x100 1\n", 2);
    // A cinematic without script ends the one built (which had taken nothing yet), then starts
    // with value 0 and no skip.
    EXPECT_EQ(s_calls, (std::vector<std::string>{"end", "views begin", "start 0", "downloads suspended 1",
                                                 "no skip"}));
    EXPECT_EQ(CineTest::Logged("Invalid cinematic script received"), 1u);
    // A second start takes nothing again; the end gives back what the first took, once.
    s_calls.clear();
    More("0x102\n", 1);
    EXPECT_EQ(s_calls, std::vector<std::string>{"start 1"});
    s_calls.clear();
    CinematicCliReset();
    EXPECT_EQ(s_calls, (std::vector<std::string>{"views end", "downloads suspended 0"}));
}

TEST_F(CinematicSession, AMapChangeEndsQuietlyAndDropsTheChunks) {
    Begin();
    More(Chunks(Script()) + "0x102\n0xff 1\n", 4);
    s_calls.clear();
    CinematicCliReset();
    EXPECT_EQ(s_calls, (std::vector<std::string>{"views end", "downloads suspended 0"}));
    EXPECT_FALSE(CinematicCliIsRunning());
    // Chunks collected before a map change are gone: the empty chunk after it builds a script
    // without statements.
    std::string chunks = Chunks(Script());
    chunks.resize(chunks.find("0x103 []"));
    More(chunks, 1);
    CinematicCliReset();
    s_logs.clear();
    More("0x103 []\n", 1);
    EXPECT_EQ(CineTest::Logged("Invalid cinematic script received"), 1u);
    EXPECT_TRUE(CinematicCliIsRunning());
    CinematicCliReset();
    CinematicCliRequestSkip();
    Settle();
    EXPECT_EQ(Requests(0x62, GAME_CHANNEL), 0u);
}

// The road's cut scene: a game script whose cinematic line sends the text form's script in
// chunks, then starts it, plays track 1, votes and asks for the end.
TEST_F(CinematicSession, TheRoadsCutScene) {
    const char* root = getenv("THV_SOURCE_DIR");
    ASSERT_TRUE(root);
    SbGameScript script;
    std::string fault;
    ASSERT_TRUE(
        SbGameScriptLoad((std::string(root) + "/Tools/Sandbox/Road/Cinematic.txt").c_str(), &script, &fault))
        << fault;
    ASSERT_EQ(script.messages.size(), 6u);  // one chunk and the empty one, then four messages
    EXPECT_EQ(script.messages[1].fields[0].value, 0u);
    Begin();
    m_sandbox.SetGameScript(script, false);
    ASSERT_GE(m_sandbox.PlayGameScript(), 1u);
    ASSERT_TRUE(Pump([&] { return s_taken >= 6; }));
    EXPECT_EQ(s_calls, (std::vector<std::string>{"views begin", "start 1", "downloads suspended 1",
                                                 "skip count 0 1"}));
    s_calls.clear();
    EXPECT_EQ(UpdateToEnd(0.125f), 68u);
    EXPECT_EQ(s_calls,
              (std::vector<std::string>{"fade out 0 FF000000 7", "fade in 1.5", "fade out 1 FF000000 7",
                                        "fade in 0.8", "views end", "end", "downloads suspended 0"}));
    EXPECT_EQ(CineTest::Logged("Invalid cinematic script received"), 0u);
}

// The cinematic agent: one the client makes is kept until it leaves; one the server makes with
// data of its own is logged and ignored.
TEST_F(CinematicSession, TheCinematicAgent) {
    Begin();
    ASSERT_TRUE(AgentSetWorldDims(0, 0, 32768, 32768));
    auto agent = [](u32 id, u32 data) {
        return "0x20 " + std::to_string(id) + " " + std::to_string(data) +
               " 5 1 1000 1000 0 1 0 1 100 1 10 0 0" + " 0 0 0 0 0 0 0 0 0 0 0 0 0\n";
    };
    m_sandbox.SetGameScript(
        [&] {
            SbGameScript script;
            std::string fault;
            EXPECT_TRUE(SbGameScriptParse(agent(200, 7) + agent(201, 0), &script, &fault)) << fault;
            return script;
        }(),
        false);
    ASSERT_GE(m_sandbox.PlayGameScript(), 1u);
    ASSERT_TRUE(Pump([] { return CinematicCliGetAgent() == 201; }));
    EXPECT_EQ(CineTest::Logged("Cinematic agent 200 made with server data 0x7, ignored"), 1u);
    SbGameScript leave;
    std::string fault;
    ASSERT_TRUE(SbGameScriptParse("0x21 200\n0x21 201\n", &leave, &fault)) << fault;
    m_sandbox.SetGameScript(leave, false);
    ASSERT_GE(m_sandbox.PlayGameScript(), 1u);
    ASSERT_TRUE(Pump([] { return CinematicCliGetAgent() == 0; }));
}

// The collected bytes stop at the limit: the script is dropped, up to its empty chunk.
TEST_F(CinematicSession, AScriptPastItsLimitIsDropped) {
    Begin();
    std::string line = "0x103 [";
    for (u32 i = 0; i < CINE_MSG_CHUNK_BYTES; ++i)
        line += i ? " 1" : "0";
    line += "]\n";
    std::string text;
    for (u32 i = 0; i < 1025; ++i)
        text += line;
    More(text, 1025);
    EXPECT_EQ(CineTest::Logged("Cinematic script past 1048576 bytes, dropped"), 1u);
    More("0x103 []\n", 1);
    EXPECT_FALSE(CinematicCliIsRunning());
    More(Chunks(Script()), 2);
    EXPECT_TRUE(CinematicCliIsRunning());
}

}  // namespace

}  // namespace CinematicSessionTests
