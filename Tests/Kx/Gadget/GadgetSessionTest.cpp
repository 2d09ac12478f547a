// The gadget client against the sandbox's game server: gadget agents and the server's gadget
// messages as a game script plays them, each message's effect recorded as the views, the map's
// props, the mission client and the windows receive it.
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "Engine/Agent/Agent.h"
#include "Engine/Frame/Frame.h"
#include "Engine/Frame/FrameInt.h"
#include "Kx/Gadget/Gadget.h"
#include "Kx/Net/Cli/GcRows.h"
#include "Kx/UiMsg/UiMsg.h"
#include "Tests/Kx/Net/Cli/GcFixture.h"
#include "Tools/Sandbox/SbGameScript.h"

namespace GadgetSessionTests {

namespace {

constexpr u32 TEAM = 0x41524941;  // the one team token the mission fake accepts

// Filled by the recording procs and by HearProc alike, so the order between view, prop and window
// effects is compared as well as their content.
std::vector<std::string> s_calls;
// The client's own handlers by message id. Counted looks them up with [], which would insert and
// then call a null handler for an id the constructor did not register.
std::map<u32, MsgHandler> s_real;
u32 s_taken = 0;

// Stands in for every gadget handler. The message's first four bytes are its id, which picks the
// real handler; s_taken rises only after that handler returns, so a wait on the count ends with
// the handler's effects already recorded.
u32 Counted(const void* msg, void* owner) {
    u32 id;
    memcpy(&id, msg, 4);
    const u32 r = s_real[id](msg, owner);
    ++s_taken;
    return r;
}

std::string Hex(u32 v) {
    std::ostringstream s;
    s << "0x" << std::hex << v;
    return s.str();
}

// Each unit past ASCII becomes one '?', so a coded text of a single unit reads "?". The quotes
// keep an empty text apart from a null pointer, which gives the bare word null.
std::string Utf8(const char16_t* text) {
    if (!text)
        return "null";
    std::string s;
    for (const char16_t* p = text; *p; ++p)
        s += *p < 0x80 ? (char)*p : '?';
    return "\"" + s + "\"";
}

void Call(std::initializer_list<std::string> parts) {
    std::string line;
    for (const std::string& p : parts)
        line += (line.empty() ? "" : " ") + p;
    s_calls.push_back(line);
}

std::string N(u32 v) {
    return std::to_string(v);
}

// The windows' messages as lines: the message's name, its words, its text.
i32 HearProc(const FrameMsgHeader& hdr, uintptr_t wparam, uintptr_t lparam) {
    // wparam points to the message's words and lparam holds their number. A message with another
    // number of words records nothing, so a step that expects its line fails instead of reading
    // past the words.
    const uintptr_t* w = (const uintptr_t*)wparam;
    switch (hdr.msgId) {
        case UI_MSG_GADGET_TEXT:
            if (lparam == 2)
                Call({"text", N((u32)w[0]), Utf8((const char16_t*)w[1])});
            return 0;
        case UI_MSG_NOTICE_TEXT:
            if (lparam == 3)
                Call({"notice", N((u32)w[0]), N((u32)w[1]), Utf8((const char16_t*)w[2])});
            return 0;
        case UI_MSG_SERVER_NOTICE_TEXT:
            if (lparam == 4)
                Call({"dialog", N((u32)w[0]), Utf8((const char16_t*)w[1]), N((u32)w[2]), N((u32)w[3])});
            return 0;
        default: return FrameDefProc(hdr, wparam, lparam);
    }
}

GadgetCliProcs RecordingProcs() {
    GadgetCliProcs p{};
    p.viewCreate = [](u32 agent, u32 type) { Call({"create", N(agent), N(type)}); };
    p.viewDestroy = [](u32 agent) { Call({"destroy", N(agent)}); };
    p.viewActivate = [](u32 agent, u32 state) { Call({"activate", N(agent), Hex(state)}); };
    p.viewSetIdle = [](u32 agent, u32 state) { Call({"idle", N(agent), Hex(state)}); };
    p.viewSetDisabled = [](u32 agent, bool on) { Call({"disabled", N(agent), N(on)}); };
    p.viewSetPartyColor = [](u32 agent, u32 token) { Call({"party", N(agent), Hex(token)}); };
    p.viewSetTeamColor = [](u32 agent, u32 colour) { Call({"team", N(agent), N(colour)}); };
    p.propPlaySequence = [](u32 prop, u32 key, u32 mode) { Call({"sequence", N(prop), Hex(key), N(mode)}); };
    // Only the fact that a tint was set is recorded, not its components.
    p.propSetColor = [](u32 prop, const f32*) { Call({"color", N(prop)}); };
    p.propResetBlitTexture = [](u32 prop, u32 slot) { Call({"reset", N(prop), N(slot)}); };
    p.propSetTextureCallback = [](u32 prop, u32 user, void (*cb)(HGrTexture, u32, u32)) {
        // The callback is told by its address, so the lines distinguish the client's team
        // callback, a foreign one and none.
        Call({"texture", N(prop), Hex(user), cb == GadgetTeamTextureCallback ? "team" : cb ? "other" : "none"});
    };
    p.propSetPathing = [](u32 prop, u32 layer, bool passable) { Call({"pathing", N(prop), N(layer), N(passable)}); };
    p.propSetSightState = [](u32 prop, u32 state) { Call({"sight", N(prop), N(state)}); };
    p.missionValidateTeam = [](u32 token) { return token == TEAM; };
    // Answers 4 for any arguments, and missionTeamGetColor gives 3 for party 4 alone, so a colour
    // of 3 shows that the party found here was passed on.
    p.missionFindGame = [](u32, u32) { return 4u; };
    p.missionTeamGetColor = [](u32 party) { return party == 4 ? 3u : 0u; };
    p.missionTeamGetEmblem = [](u32) -> const u32* {
        // Static because the pointer is used after the lambda returns.
        static const u32 emblem[7] = {1, 2, 3, 4, 5, 6, 7};
        return emblem;
    };
    p.blitEmblem = [](HGrTexture, const u32* emblem, u32 colour) { Call({"emblem", N(emblem[0]), N(colour)}); };
    return p;
}

class GadgetSession : public GcTest::Fixture {
public:
    FrameId m_frame = 0;
    // The arrays and procs handed to the client are members, so they outlive their registration:
    // the destructor's body withdraws them before members are destroyed.
    std::vector<ProtoHandler> m_wrapped;
    GadgetCliProcs m_procs = RecordingProcs();

    GadgetSession() {
        s_calls.clear();
        s_taken = 0;
        u32 count = 0;
        const ProtoHandler* handlers = GadgetCliGetHandlers(&count);
        for (u32 i = 0; i < count; ++i) {
            s_real[handlers[i].id] = handlers[i].handler;
            m_wrapped.push_back({handlers[i].id, Counted});
        }
        GcRowsSetHandlers(GC_ROWS_GADGET, m_wrapped.data(), count);
        GadgetCliSetProcs(&m_procs);
        m_frame = FrameCreate(0, 0, 0, HearProc, 0, nullptr);
        for (u32 msg : {UI_MSG_GADGET_TEXT, UI_MSG_NOTICE_TEXT, UI_MSG_SERVER_NOTICE_TEXT})
            FrameRegisterBroadcast(m_frame, msg);
    }
    ~GadgetSession() override {
        // The session stops first, while the counting handlers and recording procs are still
        // installed.
        Stop();
        GcRowsSetHandlers(GC_ROWS_GADGET, nullptr, 0);
        GadgetCliSetProcs(nullptr);
        FrameDestroy(m_frame);
        FrameResetGlobals();
    }
    // Joins the game with an empty script, so the test's own lines all go through More and its
    // count. An ASSERT in this helper leaves only the helper, not the test that called it.
    void Begin() {
        SbGameScript script;
        std::string fault;
        ASSERT_TRUE(SbGameScriptParse("", &script, &fault)) << fault;
        m_sandbox.SetGameScript(script, true);
        StartGameReady();
        ASSERT_TRUE(AgentSetWorldDims(0, 0, 32768, 32768));
    }
    // Plays the lines on the open session; gadgets lines are counted by the client's handlers.
    void More(const std::string& text, u32 gadgetMessages) {
        SbGameScript script;
        std::string fault;
        ASSERT_TRUE(SbGameScriptParse(text, &script, &fault)) << fault;
        // s_taken runs on through the whole test, so each call waits for an increase over this
        // value. Agent messages (0x20, 0x21) are not counted: a script that ends with one could
        // return before it is handled, which is why such steps close with a gadget message such as
        // 0x10c.
        const u32 before = s_taken;
        m_sandbox.SetGameScript(script, false);
        ASSERT_GE(m_sandbox.PlayGameScript(), 1u);
        ASSERT_TRUE(Pump([&] { return s_taken >= before + gadgetMessages; }));
    }
    // The agent message of a standing agent of the definition (its data: the gadget's type).
    static std::string Agent(u32 id, u32 def, u32 type) {
        // The script line takes the type before the definition, the reverse of this function's
        // parameters.
        return "0x20 " + N(id) + " " + N(type) + " " + N(def) + " 1 1000 1000 0 1 0 1 100 1 10 0 0" +
               " 0 0 0 0 0 0 0 0 0 0 0 0 0\n";
    }
    static size_t Logged(const std::string& part) {
        size_t n = 0;
        // Counts lines, not occurrences: a line holding the part twice adds one.
        for (const std::string& line : GcTest::s_logs)
            n += line.find(part) != std::string::npos;
        return n;
    }
};

// "ą" and "Ć" are the coded texts of text ids 5 and 6 (one value word each).
TEST_F(GadgetSession, EachMessageAsTheViewsMapAndWindowsHearIt) {
    Begin();
    struct Step {
        const char* what;
        std::string script;
        u32 gadgetMessages;
        std::vector<std::string> calls;
    };
    // The steps share one session and build on each other: type 10 comes from the first, agents
    // 200 to 203 from the second, so their order matters. In the blocker step bit 0 is set, giving
    // layer 0 impassable and sight 2; bit 2 is clear, giving layer 2 passable and sight 1; bit 1
    // is outside the mask and makes no call. In the activation step bit 0x20 is reported only when
    // it changes: 0x21 disables, 0x20 keeps that silently, and 0 enables again.
    const std::vector<Step> steps = {
        {"a type defined at index 10 of an empty table", "0x106 10 5001 0x40000000 150 \"ą\"\n", 1, {}},
        {"a hidden type's agent gets no view; gadgets of a shown type get theirs",
         "0x107 4\n" + Agent(200, 2, 4) + Agent(201, 2, 10) + Agent(202, 2, 10) + Agent(203, 3, 0) + "0x10c 200\n",
         2, {"create 201 10", "create 202 10"}},
        {"states of a gadget without a view only reach its record", "0x114 200 0x21\n", 1, {}},
        {"long texts joined, then none", "0x10a \"Hello \"\n0x10a \"world\"\n0x10b 9\n0x10b 9\n", 4,
         {"notice 0 9 \"Hello world\"", "notice 0 9 null"}},
        {"blockers of mask 0b101 with bits 0b001", "0x110 7 1 5\n", 1,
         {"pathing 7 0 0", "sight 7 2", "pathing 7 2 1", "sight 7 1"}},
        {"a gadget renamed", "0x112 201 \"Ć\"\n0x112 202 \"\"\n", 2, {}},
        {"activation with the disabled bit, then idle", "0x114 201 0x21\n0x114 201 0x20\n0x114 201 0\n", 3,
         {"activate 201 0x21", "disabled 201 1", "idle 201 0x20", "idle 201 0x0", "disabled 201 0"}},
        {"a reset is the idle state", "0x10c 201\n", 1, {"idle 201 0x0"}},
        {"prop animations: modes by flags, an index past the table ignored",
         "0x10d 7 1 3\n0x10d 7 25 1\n0x10d 7 26 0\n", 3, {"sequence 7 0x35e6ae29 7", "sequence 7 0x4312f307 3"}},
        {"prop colours: a tint, or both blit textures reset", "0x10e 7 2\n0x10e 7 0\n", 2,
         {"color 7", "reset 7 1", "reset 7 2"}},
        {"prop team textures", "0x10f 7 0x41524941\n0x10f 7 0\n", 2,
         {"texture 7 0x41524941 team", "texture 7 0x0 none"}},
        {"a gadget's team colour and party; a refused token changes nothing",
         "0x111 201 3\n0x113 201 0x41524941\n0x113 201 0x1234\n", 3, {"team 201 3", "party 201 0x41524941"}},
        {"texts and dialogs for the windows", "0x108 3 \"ą\"\n0x109 1 \"Ć\" 5 6\n", 2,
         {"text 3 \"?\"", "dialog 1 \"?\" 5 6"}},
        {"agents that are no gadgets, and a type index past the limit",
         "0x114 999 1\n0x114 203 1\n0x111 203 1\n0x106 4096 1 0 100 \"ą\"\n", 4, {}},
        {"a gadget leaves", "0x21 202\n0x10c 201\n", 1, {"destroy 202", "idle 201 0x0"}},
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(s.what);
        s_calls.clear();
        More(s.script, s.gadgetMessages);
        EXPECT_EQ(s_calls, s.calls);
    }
    // The table covers index 10; the entries before it are zero.
    EXPECT_EQ(GadgetCliTypeCount(), 11u);
    // Entry 4 is not among these because the hidden-type message 0x107 has written to it.
    for (u32 i : {0u, 3u, 9u}) {
        const GadgetCliType* t = GadgetCliGetEntry(i);
        ASSERT_TRUE(t);
        // The OR is zero only if all three fields are zero.
        EXPECT_EQ(t->modelFileId | t->value | t->percentage, 0u) << i;
        EXPECT_EQ(t->name, nullptr) << i;
    }
    const GadgetCliType* door = GadgetCliGetEntry(10);
    ASSERT_TRUE(door);
    EXPECT_EQ(door->modelFileId, 5001u);
    EXPECT_EQ(door->value, 0x40000000u);
    EXPECT_EQ(door->percentage, 150u);
    EXPECT_EQ(GadgetCliGetEntry(4)->value, GADGET_FLAG_NO_VIEW);
    // One past the last entry gives null. The refused definition at 4096 has not grown the table.
    EXPECT_EQ(GadgetCliGetEntry(11), nullptr);
    // The hidden gadget's record kept its state; a reset reached no view.
    EXPECT_EQ(GadgetCliGetState(200), 0x21u);
    // The renamed gadget answers its own name; one of the same type its type's (an empty rename
    // keeps it).
    EXPECT_EQ(std::u16string(GadgetCliGetName(201)), u"\u0106");
    // Agent 200's type was given no name and 203 is no gadget; both must answer an empty text,
    // since building a string from null is undefined.
    EXPECT_EQ(std::u16string(GadgetCliGetName(200)), u"");
    EXPECT_EQ(std::u16string(GadgetCliGetName(203)), u"");
    EXPECT_EQ(Logged("animation 26 past the table"), 1u);
    EXPECT_EQ(Logged("team token 0x1234 refused"), 1u);
    EXPECT_EQ(Logged("agent 999 is no gadget"), 1u);
    // Two messages named agent 203, 0x114 and 0x111, and each logs its own line.
    EXPECT_EQ(Logged("agent 203 is no gadget"), 2u);
    EXPECT_EQ(Logged("type index 4096 at or past 4096"), 1u);
}

// The long text stops at its cap whatever the server sends; the next one starts empty.
TEST_F(GadgetSession, LongTextStopsAtItsCap) {
    Begin();
    // 40 parts of 121 units make 4840, more than the cap, and the cap falls inside a part: at 4096
    // units with one kept for the terminator, 33 parts fill 3993 and the next is cut after 102.
    const std::string part(121, 'x');
    std::string script;
    for (u32 i = 0; i < 40; ++i)
        script += "0x10a \"" + part + "\"\n";
    // The first 0x10b delivers the capped text; the lone "y" after it would show any remainder
    // left in the buffer.
    script += "0x10b 1\n0x10a \"y\"\n0x10b 2\n";
    s_calls.clear();
    // 40 parts, two ends and the "y" part make 43 messages.
    More(script, 43);
    ASSERT_EQ(s_calls.size(), 2u);
    EXPECT_EQ(s_calls[0], "notice 0 1 \"" + std::string(GADGET_LONG_TEXT_UNITS - 1, 'x') + "\"");
    EXPECT_EQ(s_calls[1], "notice 0 2 \"y\"");
    // At least one, because parts arriving after the cap may log the cut again.
    EXPECT_GE(Logged("long text is cut at 4096 units"), 1u);
}

}  // namespace

}  // namespace GadgetSessionTests
