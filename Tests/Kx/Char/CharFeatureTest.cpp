// Skills, the skill bar, the skill inventory, buffs, attributes, professions, heroes, pets,
// morale and the messages handed straight to the windows, over loopback:
// the sandbox's game server plays the server's messages and answers the client's requests, the
// controlled character is an agent of the engine, and the event context's clock moves only when
// the test advances it. Expected payloads and requests are written from what each message means.
#include <cmath>
#include <cstdlib>
#include <deque>
#include <fstream>
#include <sstream>
#include <string>
#include <functional>
#include <iterator>

#include <gtest/gtest.h>

#include "Base/Rtl/Time.h"
#include "Engine/Agent/Agent.h"
#include "Engine/Text/Text.h"
#include "Kx/Const/ConstAttrib.h"
#include "Kx/Const/ConstSkill.h"
#include "Tests/Engine/Agent/AgFixture.h"
#include "Tests/Kx/Char/CharTestEnv.h"

namespace CharFeatureTests {

using namespace CharTest;

namespace {

constexpr u32 ME = 100;     // the controlled character's agent
constexpr u32 HERO = 101;   // a companion with a bar of its own
constexpr u32 PLAYER = 1;   // the controlled player's id

uintptr_t F(f32 v) {
    u32 bits;
    memcpy(&bits, &v, 4);
    return bits;
}

std::string N(u32 v) {
    return std::to_string(v);
}

// A float carried in a u32 field, as the script's number.
std::string Bits(f32 v) {
    char buf[16];
    snprintf(buf, sizeof(buf), "%#x", (u32)F(v));
    return buf;
}

// A skill of the table with the wanted properties (the table is the constant module's).
u32 FindSkill(const std::function<bool(const ConstSkill&)>& want, u32 after = 0) {
    for (u32 s = after + 1; s < SKILLS; ++s)
        if (want(*ConstSkillGet(s)))
            return s;
    ADD_FAILURE() << "no such skill";
    return 1;
}

bool Usable(const ConstSkill& s) {
    return s.type != 0 && s.type != 17 && s.type != 14 && !ConstSkillTypeIsRestricted(s.type) &&
           !(s.flags & SKILL_FLAG_NO_STOP);
}

// Ordinary skills without adrenaline (A, B), one with an adrenaline cost of 100 (R), and one of
// the type that has its own request (T).
const u32 A = FindSkill([](const ConstSkill& s) { return Usable(s) && !s.adrenaline; });
const u32 B = FindSkill([](const ConstSkill& s) { return Usable(s) && !s.adrenaline; }, A);
const u32 R = FindSkill([](const ConstSkill& s) { return Usable(s) && s.adrenaline == 100; });
const u32 T = FindSkill([](const ConstSkill& s) { return s.type == 14; });

class SkillFixture : public Fixture {
public:
    static inline u32 s_map = MISSION_MAP_GAME;
    static inline bool s_hold = false;
    static inline std::deque<void (*)()> s_deferred;

    static u32 Map() { return s_map; }
    static void RunDeferred(void (*proc)()) {
        if (s_hold)
            s_deferred.push_back(proc);
        else
            proc();
    }

    SkillFixture() {
        s_map = MISSION_MAP_GAME;
        s_hold = false;
        s_deferred.clear();
        CharCliProcs procs{};
        procs.requestFiles = RequestFiles;
        procs.missionGetMap = Map;
        procs.runDeferred = RunDeferred;
        CharCliSetProcs(&procs);
    }
    ~SkillFixture() override {
        AgentClearAll(1);
    }

    // Runs what the agent views held back.
    void Release() {
        while (!s_deferred.empty()) {
            void (*proc)() = s_deferred.front();
            s_deferred.pop_front();
            proc();
        }
    }

    // The controlled character and a companion, as the agent engine's messages make them.
    void Arrive(u32 status = 0) {
        ASSERT_TRUE(AgentSetWorldDims(0, 0, 32768, 32768));
        AgTest::Add me;
        me.id = ME;
        me.defData = CHAR_CLASS_PLAYER_BASE + PLAYER;
        ASSERT_EQ(AgTest::Deliver(me.Build()), 1u);
        AgTest::Add hero;
        hero.id = HERO;
        hero.defData = CHAR_CLASS_MONSTER_BASE + 4;
        hero.x = 1200;
        ASSERT_EQ(AgTest::Deliver(hero.Build()), 1u);
        ASSERT_EQ(AgTest::Deliver(AgTest::Msg(0x22).U(ME).U(1)), 1u);
        ASSERT_EQ(CharCliGetControlledAgent(), ME);
        if (status)
            More("0xef " + N(ME) + " " + N(status) + "\n");
    }

    // Uses the skill and lets the request and its answers arrive.
    void Use(u32 hotKey, u32 target = 7, u32 flag = 0) {
        CharCliSkillUse(ME, hotKey, target, flag);
        Flush();
    }
    std::vector<SbGcRequest> Sent(u32 id) { return RequestsOf(id, 0); }
};

std::string Bar(u32 agent, std::initializer_list<u32> skills, std::initializer_list<u32> copies, u32 reset) {
    std::string s = "0xd9 " + N(agent) + " [";
    for (u32 v : skills)
        s += " " + N(v);
    s += "] [";
    for (u32 v : copies)
        s += " " + N(v);
    return s + "] " + N(reset) + "\n";
}

// The road of a skill use: the request with its fields, the pending mark, the server's answers
// (pending done, a recharge of 5 s, adrenaline 10), and the gained adrenaline shown once the
// agent views run the deferred show.
TEST_F(SkillFixture, SkillRoadOverLoopback) {
    Play(Bar(ME, {R, 0, A}, {0, 0, 0}, 1) + "on 0x45 send 0xe1 " + N(ME) + " " + N(A) +
         " 0\n"
         "on 0x45 send 0xe4 " + N(ME) + " " + N(A) + " 0 5\n"
         "on 0x45 send 0xce " + N(ME) + " 10\n");
    Arrive();
    s_heard.clear();
    s_hold = true;
    const u32 taken = s_taken;
    Use(2, 7, 0x81);
    ASSERT_TRUE(WaitRequests(0x45, 1, 0));
    ASSERT_TRUE(Pump([&] { return s_taken >= taken + 3; }));
    const SbGcRequest use = Sent(0x45)[0];
    EXPECT_EQ(use.Word(4), A);
    EXPECT_EQ(use.Word(8), 0u);
    EXPECT_EQ(use.Word(12), 7u);
    EXPECT_EQ(use.Word(16), 0x81u);  // the flag byte passes through
    const std::vector<Heard> answered = {
        {UI_MSG_CHAR_STOPPED, {}},
        {UI_MSG_SKILL_PENDING, {ME, A, 0, 1}},
        {UI_MSG_SKILL_PENDING, {ME, A, 0, 0}},
        {UI_MSG_SKILL_RECHARGE, {ME, A, 0, F(5.0f), F(5.0f)}},
        {UI_MSG_SKILL_ADRENALINE_GAIN, {ME, F(25.0f)}},
    };
    EXPECT_EQ(s_heard, answered) << Show(s_heard);
    EXPECT_EQ(CharCliSkillBarGetAdrenaline(ME, 0), 0u);  // not shown before the views run it
    Release();
    EXPECT_EQ(s_heard.back(), (Heard{UI_MSG_SKILL_ADRENALINE, {ME}}));
    EXPECT_EQ(CharCliSkillBarGetAdrenaline(ME, 0), 10u);
    EXPECT_EQ(CharCliSkillBarGetRecharge(ME, 2), 5000u);
}

// The checked-in arrival script brings the controlled character with its bar, skills,
// attributes, professions, hero, pet and titles with their tiers; a use of hot key 2 goes out
// with its fields and the script's answers mark it done and recharging.
TEST_F(SkillFixture, ArrivalScriptSkillRoad) {
    const char* root = getenv("THV_SOURCE_DIR");
    ASSERT_TRUE(root);
    std::ifstream in(std::string(root) + "/Tools/Sandbox/CharArrival.txt");
    std::stringstream text;
    text << in.rdbuf();
    SbGameScript script;
    std::string fault;
    ASSERT_TRUE(SbGameScriptParse(text.str(), &script, &fault)) << fault;
    ASSERT_TRUE(AgentSetWorldDims(0, 0, 32768, 32768));
    m_sandbox.SetGameScript(script, true);
    StartGameReady();
    CharCliPet pet{};
    ASSERT_TRUE(Pump([&] { return CharCliPetGet(102, &pet); }));
    EXPECT_EQ(pet.owner, ME);
    EXPECT_EQ(CharCliGetControlledAgent(), ME);
    EXPECT_NE(CharCliHeroFindByAgent(HERO), nullptr);
    EXPECT_EQ(CharCliGetProfessionPrimary(ME), 1u);
    EXPECT_EQ(CharCliAttribGetPointsAvail(ME), 10);
    EXPECT_EQ(CharCliSkillGetLearned(4), 1u);
    u32 skill = 0, copy = 9;
    CharCliSkillBarGet(ME, 2, &skill, &copy);
    EXPECT_EQ(skill, 2u);
    // The character's titles and their tiers (the tagged texts).
    u32 cursor = 0;
    EXPECT_EQ(CharCliTitleEnum(&cursor), 1);
    EXPECT_EQ(CharCliTitleEnum(&cursor), 2);
    CharCliTitleRecord title{};
    ASSERT_TRUE(CharCliTitleGet(1, &title));
    EXPECT_EQ(title.tier, 3u);
    EXPECT_EQ(title.nextTierPoints, 300u);
    u32 tierFlags = 9, rank = 0;
    ASSERT_TRUE(CharCliTaggedTextGetText(3, &tierFlags, &rank));
    EXPECT_EQ(rank, 2u);
    EXPECT_TRUE(TextValidateCoded(CharCliTaggedTextGetText(3, &tierFlags, &rank)));
    s_heard.clear();
    const u32 taken = s_taken;
    Use(2, 7, 0);
    ASSERT_TRUE(WaitRequests(0x45, 1, 0));
    ASSERT_TRUE(Pump([&] { return s_taken >= taken + 3; }));
    const SbGcRequest use = Sent(0x45)[0];
    EXPECT_EQ(use.Word(4), 2u);
    EXPECT_EQ(use.Word(8), 0u);
    EXPECT_EQ(use.Word(12), 7u);
    EXPECT_EQ(s_heard[1], (Heard{UI_MSG_SKILL_PENDING, {ME, 2, 0, 1}})) << Show(s_heard);
    EXPECT_EQ(s_heard[2], (Heard{UI_MSG_SKILL_PENDING, {ME, 2, 0, 0}})) << Show(s_heard);
    EXPECT_EQ(CharCliSkillBarGetRecharge(ME, 2), 5000u);
}

// A recharge blocks use until the server clears it, however long it runs past its end, also
// when the clock wraps past 2^32 meanwhile.
TEST_F(SkillFixture, RechargeBlocksUntilCleared) {
    Play(Bar(ME, {A}, {0}, 1));
    Arrive();
    // The wrap is reached by moving the context's clock alone, and left by moving it on by the
    // rest of a whole turn of 2^32, so that the event thread's clock and it agree again.
    u32 jump = 0;
    for (const bool wrap : {false, true}) {
        SCOPED_TRACE(wrap);
        if (wrap) {
            jump = 0xFFFFF000u - TimeGetMs();
            TimeAdvance(jump);
        }
        More("0xe4 " + N(ME) + " " + N(A) + " 0 5\n");
        const u32 before = Requests(0x45, 0);
        EXPECT_EQ(CharCliSkillBarGetRecharge(ME, 0), 5000u);
        Use(0);
        Advance(4999);
        EXPECT_EQ(CharCliSkillBarGetRecharge(ME, 0), 1u);
        Use(0);
        Advance(10000);
        EXPECT_EQ(CharCliSkillBarGetRecharge(ME, 0), 1u);  // ended, not cleared
        Use(0);
        Settle(50);
        EXPECT_EQ(Requests(0x45, 0), before);
        More("0xe5 " + N(ME) + " " + N(A) + " 0\n");
        EXPECT_EQ(CharCliSkillBarGetRecharge(ME, 0), 0u);
        Use(0);
        ASSERT_TRUE(WaitRequests(0x45, before + 1, 0));
        More("0xe1 " + N(ME) + " " + N(A) + " 0\n");
    }
    TimeAdvance(0u - jump);
}

// Where skill use stops before sending: outpost, dead, an empty hot key; the type with its own
// request; two uses before the answer share one pending mark.
TEST_F(SkillFixture, SkillUseChecks) {
    Play(Bar(ME, {A, 0, T}, {0, 0, 0}, 1));
    Arrive();
    s_heard.clear();
    s_map = MISSION_MAP_OUTPOST;
    Use(0);
    s_map = MISSION_MAP_GAME;
    Use(1);  // empty
    More("0xef " + N(ME) + " " + N(CHAR_STATUS_DEAD) + "\n");
    Use(0);
    More("0xef " + N(ME) + " 0\n");
    Settle(50);
    EXPECT_EQ(Requests(0x45, 0) + Requests(0x26, 0), 0u);
    EXPECT_TRUE(s_heard.empty()) << Show(s_heard);

    Use(2);
    ASSERT_TRUE(WaitRequests(0x26, 1, 0));
    EXPECT_EQ(Sent(0x26)[0].Word(4), T);
    s_heard.clear();
    Use(0);
    Use(0);
    ASSERT_TRUE(WaitRequests(0x45, 2, 0));
    EXPECT_EQ(CharCliSkillBarIsPending(ME, 0), 1u);
    const std::string done = "0xe1 " + N(ME) + " " + N(A) + " 0\n";
    More(done);
    EXPECT_EQ(CharCliSkillBarIsPending(ME, 0), 1u);
    More(done);
    EXPECT_EQ(CharCliSkillBarIsPending(ME, 0), 0u);
    const std::vector<Heard> heard = {{UI_MSG_CHAR_STOPPED, {}},
                                      {UI_MSG_SKILL_PENDING, {ME, A, 0, 1}},
                                      {UI_MSG_CHAR_STOPPED, {}},
                                      {UI_MSG_SKILL_PENDING, {ME, A, 0, 0}}};
    EXPECT_EQ(s_heard, heard) << Show(s_heard);
}

// Setting the whole bar counts each skill's copies in bar order, empties the hot keys past the
// list and the disabled mask, and sends the list as given.
TEST_F(SkillFixture, SetAllCountsCopies) {
    Play(Bar(ME, {B, B, B, B, B, B}, {0, 1, 2, 3, 4, 5}, 1) + "0x64 " + N(ME) + " 0xff\n");
    Arrive();
    s_map = MISSION_MAP_OUTPOST;
    s_heard.clear();
    const u32 skills[4] = {A, B, A, A};
    CharCliSkillBarSetAll(ME, 4, skills);
    Flush();
    ASSERT_TRUE(WaitRequests(0x5c, 1, 0));
    const SbGcRequest sent = Sent(0x5c)[0];
    EXPECT_EQ(sent.Word(4), ME);
    EXPECT_EQ(sent.Word(8), 4u);
    for (u32 i = 0; i < 4; ++i)
        EXPECT_EQ(sent.Word(12 + 4 * i), skills[i]) << i;
    const u32 want[8][2] = {{A, 0}, {B, 0}, {A, 1}, {A, 2}, {0, 0}, {0, 0}, {0, 0}, {0, 0}};
    for (u32 k = 0; k < 8; ++k) {
        u32 skill = 99, copy = 99;
        CharCliSkillBarGet(ME, k, &skill, &copy);
        EXPECT_EQ(skill, want[k][0]) << k;
        EXPECT_EQ(copy, want[k][1]) << k;
        EXPECT_EQ(CharCliSkillBarIsDisabled(ME, k), 0u) << k;
    }
    EXPECT_EQ(s_heard, (std::vector<Heard>{{UI_MSG_SKILL_BAR, {ME}}})) << Show(s_heard);
}

// Gains while the agent views hold their queue are heard at once and shown later, one deferred
// show per gain in the order of the gains: each shows what its agent holds by then.
TEST_F(SkillFixture, AdrenalineShowsKeepGainOrder) {
    Play(Bar(ME, {R}, {0}, 1) + Bar(HERO, {R}, {0}, 1));
    Arrive();
    s_heard.clear();
    s_hold = true;
    More("0xce " + N(ME) + " 10\n0xce " + N(HERO) + " 20\n0xce " + N(ME) + " 5\n");
    EXPECT_EQ(s_heard, (std::vector<Heard>{{UI_MSG_SKILL_ADRENALINE_GAIN, {ME, F(25.0f)}},
                                           {UI_MSG_SKILL_ADRENALINE_GAIN, {HERO, F(25.0f)}},
                                           {UI_MSG_SKILL_ADRENALINE_GAIN, {ME, F(25.0f)}}}))
        << Show(s_heard);
    ASSERT_EQ(s_deferred.size(), 3u);
    EXPECT_EQ(CharCliSkillBarGetAdrenaline(ME, 0), 0u);
    EXPECT_EQ(CharCliSkillBarGetAdrenaline(HERO, 0), 0u);
    const u32 shown[3][2] = {{15, 0}, {15, 20}, {15, 20}};  // ME, HERO after each show
    const u32 agents[3] = {ME, HERO, ME};
    for (u32 i = 0; i < 3; ++i) {
        s_heard.clear();
        void (*proc)() = s_deferred.front();
        s_deferred.pop_front();
        proc();
        EXPECT_EQ(s_heard, (std::vector<Heard>{{UI_MSG_SKILL_ADRENALINE, {agents[i]}}})) << i << Show(s_heard);
        EXPECT_EQ(CharCliSkillBarGetAdrenaline(ME, 0), shown[i][0]) << i;
        EXPECT_EQ(CharCliSkillBarGetAdrenaline(HERO, 0), shown[i][1]) << i;
    }
}

struct Scenario {
    const char* name;
    bool arrive;  // the controlled character first
    std::function<std::string()> script;
    std::vector<Heard> expected;
    u32 drops;
    std::function<void()> check;
};

const Scenario s_scenarios[] = {
    {"bar load without reset keeps adrenaline and recharge with the copy wherever it moves",
     false,
     [] {
         return Bar(ME, {R, A, B}, {0, 0, 0}, 1) + "0xd0 " + N(ME) + " " + N(R) + " 0 40\n" + "0xe4 " + N(ME) +
                " " + N(A) + " 0 3\n" + "0x64 " + N(ME) + " 5\n" + "0x67 " + N(ME) + " " + N(B) + " 0\n" +
                Bar(ME, {B, A, R}, {0, 0, 0}, 0);
     },
     {{UI_MSG_SKILL_BAR, {ME}},
      {UI_MSG_SKILL_ADRENALINE, {ME}},
      {UI_MSG_SKILL_RECHARGE, {ME, A, 0, F(3.0f), F(3.0f)}},
      {UI_MSG_SKILL_DISABLED, {ME, 0, 1}},
      {UI_MSG_SKILL_DISABLED, {ME, 2, 1}},
      {UI_MSG_SKILL_ACTIVE, {ME, B, 0, 1}},
      {UI_MSG_SKILL_BAR, {ME}}},
     0,
     [] {
         EXPECT_EQ(CharCliSkillBarGetAdrenaline(ME, 2), 40u);
         EXPECT_EQ(CharCliSkillBarGetRecharge(ME, 1), 3000u);
         EXPECT_EQ(CharCliSkillBarIsDisabled(ME, 0), 0u);
         EXPECT_EQ(CharCliSkillBarIsActive(ME, 0), 0u);
     }},
    {"bar load with reset clears what was kept; without reset and state nothing is made",
     false,
     [] {
         return Bar(ME, {R}, {0}, 1) + "0xd0 " + N(ME) + " " + N(R) + " 0 40\n" + Bar(ME, {R}, {0}, 1) +
                Bar(HERO, {A}, {0}, 0);
     },
     {{UI_MSG_SKILL_BAR, {ME}}, {UI_MSG_SKILL_ADRENALINE, {ME}}, {UI_MSG_SKILL_BAR, {ME}}},
     0,
     [] {
         EXPECT_EQ(CharCliSkillBarGetAdrenaline(ME, 0), 0u);
         u32 skill = 9, copy = 9;
         CharCliSkillBarGet(HERO, 0, &skill, &copy);
         EXPECT_EQ(skill, 0u);
     }},
    {"adrenaline: a spend takes 25 from the others and all of the used one; a gain stops at the cost",
     false,
     [] {
         return Bar(ME, {R, R, R, A}, {0, 1, 2, 0}, 1) + "0xd0 " + N(ME) + " " + N(R) + " 0 30\n" + "0xd0 " +
                N(ME) + " " + N(R) + " 1 20\n" + "0xd0 " + N(ME) + " " + N(R) + " 2 95\n" + "0xd1 " + N(ME) + " " +
                N(R) + " 2\n" + "0xd0 " + N(ME) + " " + N(R) + " 2 95\n" + "0xce " + N(ME) + " 10\n";
     },
     {{UI_MSG_SKILL_BAR, {ME}},
      {UI_MSG_SKILL_ADRENALINE, {ME}},
      {UI_MSG_SKILL_ADRENALINE, {ME}},
      {UI_MSG_SKILL_ADRENALINE, {ME}},
      {UI_MSG_SKILL_ADRENALINE, {ME}},
      {UI_MSG_SKILL_ADRENALINE, {ME}},
      {UI_MSG_SKILL_ADRENALINE_GAIN, {ME, F(25.0f)}},
      {UI_MSG_SKILL_ADRENALINE, {ME}}},
     0,
     [] {
         EXPECT_EQ(CharCliSkillBarGetAdrenaline(ME, 0), 15u);   // 30 - 25 + 10
         EXPECT_EQ(CharCliSkillBarGetAdrenaline(ME, 1), 10u);   // 20 - 25 stops at 0, + 10
         EXPECT_EQ(CharCliSkillBarGetAdrenaline(ME, 2), 100u);  // 95 + 10 stops at the cost
         EXPECT_EQ(CharCliSkillBarGetAdrenaline(ME, 3), 0u);    // no cost, no gain
     }},
    {"recharge: 2.5 s remaining, 0 clears and is still heard, forever",
     false,
     [] {
         return Bar(ME, {A, B}, {0, 0}, 1) + "0xe7 " + N(ME) + " " + N(A) + " 0 10 " + Bits(2.5f) + "\n" + "0xe7 " + N(ME) + " " +
                N(B) + " 0 10 " + Bits(2.5f) + "\n" + "0xe7 " + N(ME) + " " + N(B) + " 0 10 0\n" + "0xe6 " + N(ME) + " " + N(B) +
                " 0\n";
     },
     {{UI_MSG_SKILL_BAR, {ME}},
      {UI_MSG_SKILL_RECHARGE, {ME, A, 0, F(2.5f), F(10.0f)}},
      {UI_MSG_SKILL_RECHARGE, {ME, B, 0, F(2.5f), F(10.0f)}},
      {UI_MSG_SKILL_RECHARGE, {ME, B, 0, F(0.0f), F(10.0f)}},
      {UI_MSG_SKILL_RECHARGE, {ME, B, 0, F(INFINITY), F(INFINITY)}}},
     0,
     [] {
         EXPECT_EQ(CharCliSkillBarGetRecharge(ME, 0), 2500u);
         EXPECT_EQ(CharCliSkillBarGetRecharge(ME, 1), 0x7FFFFFFFu);
     }},
    {"a companion's pending comes from the server; the controlled character's does not",
     true,
     [] {
         return Bar(ME, {A}, {0}, 1) + Bar(HERO, {A}, {0}, 1) + "0xe3 " + N(ME) + " " + N(A) + " 0\n" + "0xe3 " +
                N(HERO) + " " + N(A) + " 0\n" + "0xe3 " + N(HERO) + " " + N(A) + " 0\n" + "0xe2 " + N(HERO) + " " +
                N(A) + " 0\n" + "0xe1 " + N(ME) + " " + N(A) + " 0\n";
     },
     {{UI_MSG_SKILL_BAR, {ME}}, {UI_MSG_SKILL_BAR, {HERO}}, {UI_MSG_SKILL_PENDING, {HERO, A, 0, 1}}},
     0,
     [] {
         EXPECT_EQ(CharCliSkillBarIsPending(ME, 0), 0u);
         EXPECT_EQ(CharCliSkillBarIsPending(HERO, 0), 1u);
     }},
    {"inventory: copies, a replace on the bar, a remove of every copy",
     true,
     [] {
         const std::string s = N(B), t = N(A);
         return Bar(ME, {B, B, B}, {0, 1, 2}, 1) + "0xdb " + s + " 3\n" + "0xd5 " + t + " " + s + " 1\n" +
                "0xdd " + s + "\n";
     },
     {{UI_MSG_SKILL_BAR, {ME}},
      {UI_MSG_SKILL_INVENTORY_ADD, {B, 2, 0xFFFFFFFF}},
      {UI_MSG_SKILL_INVENTORY_ADD, {A, 0, 0xFFFFFFFF}},
      {UI_MSG_SKILL_INVENTORY_REMOVE, {B, 1}},
      {UI_MSG_SKILL_BAR, {ME}},
      {UI_MSG_SKILL_REPLACED, {A}},
      {UI_MSG_SKILL_INVENTORY_REMOVE, {B, 1}},
      {UI_MSG_SKILL_INVENTORY_REMOVE, {B, 0}}},
     0,
     [] {
         u32 skill, copy;
         const u32 want[3][2] = {{B, 0}, {A, 0}, {B, 1}};
         for (u32 k = 0; k < 3; ++k) {
             CharCliSkillBarGet(ME, k, &skill, &copy);
             EXPECT_EQ(skill, want[k][0]) << k;
             EXPECT_EQ(copy, want[k][1]) << k;
         }
         EXPECT_EQ(CharCliSkillGetLearned(B), 0u);
         EXPECT_EQ(CharCliSkillGetLearned(A), 1u);
         u32 cursor = 0, copies = 0;
         ASSERT_EQ(CharCliSkillInventoryEnum(&cursor, &skill, &copies), 1u);
         EXPECT_EQ(skill, A);
         EXPECT_EQ(CharCliSkillInventoryEnum(&cursor, &skill, &copies), 0u);
     }},
    {"buffs: a duplicate is logged and kept out, an extend replaces the duration, entries in id order",
     false,
     [] {
         return "0x41 5 1 2 9 " + Bits(4) + "\n" +
                "0x41 5 1 2 7 " + Bits(4) + "\n" + "0x41 5 3 4 7 " + Bits(8) + "\n" + "0x40 5 6 11 12 8\n" +
                "0x42 5 13 7 " + Bits(6.5f) + "\n" + "0x3e 5 6 21 22 1\n"
                "0x3f 6 1\n"
                "0x3f 6 2\n"
                "0x43 5 8\n"
                "0x43 9 8\n";
     },
     {{UI_MSG_BUFF_TARGET_ADD, {5, ANY}},
      {UI_MSG_BUFF_TARGET_ADD, {5, ANY}},
      {UI_MSG_BUFF_TARGET_ADD, {5, ANY}},
      {UI_MSG_BUFF_TARGET_EXTEND, {7, 13, F(6.5f)}},
      {UI_MSG_BUFF_SOURCE_ADD, {6, ANY}},
      {UI_MSG_BUFF_SOURCE_REMOVE, {6, 1}},
      {UI_MSG_BUFF_TARGET_REMOVE, {8}}},
     0,
     [] {
         CharCliBuffTarget t;
         u32 index = 0;
         std::vector<u32> ids;
         while (CharCliBuffTargetEnum(5, &index, &t))
             ids.push_back(t.buffId);
         EXPECT_EQ(ids, (std::vector<u32>{7, 9}));
         index = 0;
         ASSERT_TRUE(CharCliBuffTargetEnum(5, &index, &t));
         EXPECT_EQ(t.skill, 1u);  // the first add holds
         EXPECT_EQ(t.duration, 6.5f);
         EXPECT_EQ(t.startTime, TimeGetMs());
         index = 0;
         CharCliBuffSource src;
         EXPECT_FALSE(CharCliBuffSourceEnum(6, &index, &src));  // emptied, the state stays
     }},
    {"professions: bits before an entry are dropped; an agent without entry has profession 11",
     false,
     [] { return "0x37 9 10 20\n0xb5 9 4\n0xb6 9 1 2 0\n0xb5 9 4\n"; },
     {{UI_MSG_PROFESSIONS, {9, 1, 2}}, {UI_MSG_PROFESSION_BITS, {9, 4}}},
     0,
     [] {
         EXPECT_EQ(CharCliGetProfessionPrimary(9), 1u);
         EXPECT_EQ(CharCliGetProfessionBits(9), 4u);
         EXPECT_EQ(CharCliGetProfessionPrimary(8), 11u);
         EXPECT_EQ(CharCliHasProfession(8, 11), 0u);
     }},
};

const Scenario s_more[] = {
    {"heroes: pool, activation twice, mode, target, an unknown hero for the fourth value, deactivation",
     false,
     [] {
         return "0x72 5 10 1 2 3 4 5 0\n"
                "0x71 5 100 7 1\n"
                "0x71 5 100 7 1\n"
                "0x61 100 2\n"
                "0x62 100 55\n"
                "0x78 9 4\n"
                "0x76 5\n"
                "0x74 100\n"
                "0x74 100\n";
     },
     {{UI_MSG_HERO_DATA_ADD, {ANY}},
      {UI_MSG_HERO_ACTIVATE, {ANY}},
      {UI_MSG_HERO_AI_MODE, {ANY}},
      {UI_MSG_HERO_TARGET, {ANY}},
      {UI_MSG_HERO_ENABLE, {ANY}},
      {UI_MSG_HERO_DEACTIVATE, {ANY}}},
     0,
     [] {
         EXPECT_EQ(GcTest::s_logs.size() > 0, true);
         u32 already = 0, enable = 0, notActive = 0;
         for (const std::string& l : GcTest::s_logs) {
             already += l.find("HeroActivate (hero 5, agent 100, inventoryId 7, aiMode 1): Hero already activated") != std::string::npos;
             enable += l.find("HeroEnable (hero 9): Hero not in hero pool") != std::string::npos;
             notActive += l.find("HeroDeactivate (agent 100): Hero not activated") != std::string::npos;
         }
         EXPECT_EQ(already, 1u);
         EXPECT_EQ(enable, 1u);
         EXPECT_EQ(notActive, 1u);
         const CharCliHeroData* d = CharCliHeroFind(5);
         ASSERT_NE(d, nullptr);
         EXPECT_EQ(d->agent, 0u);
         EXPECT_EQ(d->level, 10u);
         EXPECT_EQ(d->data[3], 4u);
         EXPECT_EQ(CharCliHeroIsDisabled(5), 0u);
         EXPECT_EQ(CharCliHeroGetCount(), 0u);
     }},
    {"heroes enumerate by agent and the pool by hero, active and inactive alike, whatever order they came in",
     false,
     [] {
         return "0x72 9 20 0 0 0 0 0 1\n"  // disabled
                "0x72 3 12 0 0 0 0 0 0\n"
                "0x72 5 15 0 0 0 0 0 0\n"
                "0x71 5 130 1 0\n"
                "0x71 3 120 2 0\n";
     },
     {{UI_MSG_HERO_DATA_ADD, {ANY}},
      {UI_MSG_HERO_DATA_ADD, {ANY}},
      {UI_MSG_HERO_DATA_ADD, {ANY}},
      {UI_MSG_HERO_ACTIVATE, {ANY}},
      {UI_MSG_HERO_ACTIVATE, {ANY}}},
     0,
     [] {
         // {hero, agent, level, disabled} in pool order; {hero, agent} in active order.
         const u32 pool[][4] = {{3, 120, 12, 0}, {5, 130, 15, 0}, {9, 0, 20, 1}};
         const u32 active[][2] = {{3, 120}, {5, 130}};
         EXPECT_EQ(CharCliHeroPoolGetCount(), 3u);
         EXPECT_EQ(CharCliHeroGetCount(), 2u);
         u32 index = 0;
         for (const auto& want : pool) {
             const CharCliHeroData* d = CharCliHeroPoolEnum(&index);
             ASSERT_NE(d, nullptr);
             EXPECT_EQ(d->hero, want[0]);
             EXPECT_EQ(d->agent, want[1]);
             EXPECT_EQ(d->level, want[2]);
             EXPECT_EQ(d->flags & CHAR_HERO_FLAG_DISABLED, want[3]);
             EXPECT_EQ(CharCliHeroFind(want[0]), d);
         }
         EXPECT_EQ(CharCliHeroPoolEnum(&index), nullptr);
         EXPECT_EQ(index, 3u);
         index = 0;
         for (const auto& want : active) {
             const CharCliHeroActive* a = CharCliHeroEnum(&index);
             ASSERT_NE(a, nullptr);
             EXPECT_EQ(a->hero, want[0]);
             EXPECT_EQ(a->agent, want[1]);
             EXPECT_EQ(CharCliHeroFindByAgent(want[1]), a);
         }
         EXPECT_EQ(CharCliHeroEnum(&index), nullptr);
         EXPECT_EQ(CharCliHeroFind(4), nullptr);
         EXPECT_EQ(CharCliHeroFindByAgent(9), nullptr);
         EXPECT_EQ(CharCliHeroIsDisabled(9), 1u);
         EXPECT_EQ(CharCliHeroIsDisabled(4), 0u);
     }},
    {"pets enumerate by agent with their owners; a removed pet leaves the enumeration",
     false,
     [] {
         return "0xb1 30 100 \"Cat\" 0 0 1\n"
                "0xb1 10 101 \"Dog\" 0 0 2\n"
                "0xb1 20 100 \"Owl\" 0 0 0\n"
                "0xb2 20\n";
     },
     {{UI_MSG_PET_ADD, {30, 1}}, {UI_MSG_PET_ADD, {10, 2}}, {UI_MSG_PET_ADD, {20, 0}}, {UI_MSG_PET_REMOVE, {20}}},
     0,
     [] {
         struct Want {
             u32 agent, owner;
             std::u16string name;
         };
         const Want want[] = {{10, 101, u"Dog"}, {30, 100, u"Cat"}};
         u32 index = 0;
         CharCliPet p{};
         for (const Want& w : want) {
             ASSERT_TRUE(CharCliPetEnum(&index, &p));
             EXPECT_EQ(p.agent, w.agent);
             EXPECT_EQ(p.owner, w.owner);
             EXPECT_EQ(std::u16string(p.name), w.name);
         }
         EXPECT_FALSE(CharCliPetEnum(&index, &p));
         index = 0;
         EXPECT_EQ(CharCliPetEnumAgent(&index), 10u);
         EXPECT_EQ(CharCliPetEnumAgent(&index), 30u);
         EXPECT_EQ(CharCliPetEnumAgent(&index), 0u);
         EXPECT_EQ(index, 2u);
     }},
    {"pets: a duplicate keeps the first, a rename and a removal name the agent in place of a payload",
     false,
     [] {
         return "0xb1 7 100 \"Rex\" 1 2 3\n"
                "0xb1 7 101 \"Max\" 4 5 6\n"
                "0x61 7 4\n"
                "0xb3 7 \"Fang\"\n"
                "0xb3 8 \"Nope\"\n"
                "0xb1 9 100 \"Tom\" 0 0 0\n"
                "0xb2 9\n";
     },
     {{UI_MSG_PET_ADD, {7, 3}},
      {UI_MSG_PET_AI_MODE, {7, 4}},
      {UI_MSG_PET_RENAME, {7}},
      {UI_MSG_PET_ADD, {9, 0}},
      {UI_MSG_PET_REMOVE, {9}}},
     0,
     [] {
         CharCliPet p{};
         ASSERT_TRUE(CharCliPetGet(7, &p));
         EXPECT_EQ(p.owner, 100u);
         EXPECT_EQ(std::u16string(p.name), u"Fang");
         EXPECT_FALSE(CharCliPetGet(9, &p));
     }},
    {"morale: an agent never reported answers 0, a 0 reported too",
     false,
     [] { return "0x9b 5 0\n0x9b 6 12\n"; },
     {{UI_MSG_MORALE, {5, 0}}, {UI_MSG_MORALE, {6, 12}}},
     0,
     [] {
         EXPECT_EQ(CharCliMoraleGet(5), 0u);
         EXPECT_EQ(CharCliMoraleGet(6), 12u);
         EXPECT_EQ(CharCliMoraleGet(4), 0u);
     }},
    {"handed to the windows: a knot of low half 1 and high half 0xFFFF is (1, -1); shakes; fifths",
     false,
     [] {
         return "0x90 3 4 [0xFFFF0001 0x00020003]\n0x91 0xFFFE0005 9\n0x44 " + Bits(1.5f) + " " + Bits(2) +
                "\n0x6a 3 8\n0xf6 1 2\n0xd4\n0xcd 6 7\n";
     },
     {{UI_MSG_MAP_DRAWING, {3, 4, 2, ANY}},
      {UI_MSG_MAP_PING, {5, (uintptr_t)(intptr_t)-2, 9}},
      {UI_MSG_CAMERA_SHAKE_ALL, {F(1.5f), F(2.0f)}},
      {UI_MSG_SERVER_FRACTION, {8, F(0.6f)}},
      {UI_MSG_SERVER_PAIR, {1, 2}},
      {UI_MSG_SERVER_SIGNAL, {}},
      {UI_MSG_INTERACT_OPEN_LIST, {15, 6, 7}}},
     0,
     nullptr},
};

class SkillScenarios : public SkillFixture, public ::testing::WithParamInterface<Scenario> {};

TEST_P(SkillScenarios, Heard) {
    const Scenario& s = GetParam();
    const std::string script = s.script();
    SbGameScript parsed;
    std::string fault;
    ASSERT_TRUE(SbGameScriptParse(script, &parsed, &fault)) << fault;
    if (s.arrive)
        Arrive();
    s_heard.clear();
    Play(script);
    std::vector<Heard> heard;
    for (const Heard& h : s_heard)
        if (h.msg != UI_MSG_ATTRIB_POINTS && h.msg != UI_MSG_ATTRIB_CHANGED)
            heard.push_back(h);
    EXPECT_EQ(heard, s.expected) << Show(heard);
    EXPECT_EQ(s_drops.size(), s.drops) << ::testing::PrintToString(s_drops);
    if (s.check)
        s.check();
}

INSTANTIATE_TEST_SUITE_P(Table, SkillScenarios, ::testing::ValuesIn(s_scenarios));
INSTANTIATE_TEST_SUITE_P(More, SkillScenarios, ::testing::ValuesIn(s_more));

// Extending a timed buff restarts its clock.
TEST_F(SkillFixture, BuffExtendRestartsClock) {
    Play("0x41 5 1 2 7 " + Bits(4) + "\n");
    Advance(1500);
    More("0x42 5 3 7 " + Bits(6) + "\n");
    u32 index = 0;
    CharCliBuffTarget t{};
    ASSERT_TRUE(CharCliBuffTargetEnum(5, &index, &t));
    EXPECT_EQ(t.startTime, TimeGetMs());
    EXPECT_EQ(t.duration, 6.0f);
}

// An attribute of profession 1 that is not its primary one.
u32 Attrib() {
    u32 cursor = 0;
    for (u32 a = ConstAttribEnumProfession(1, &cursor); a < CHAR_ATTRIBS; a = ConstAttribEnumProfession(1, &cursor))
        if (!ConstAttribIsPrimary(a))
            return a;
    ADD_FAILURE() << "no attribute";
    return 0;
}

// Predicted raises: each applied at once and sent numbered, applied again over the server's
// values until acknowledged; a returned number is taken again; the server's points keep the
// predictions' costs; a full load cancels every prediction.
TEST_F(SkillFixture, AttributePredictions) {
    const u32 X = Attrib();
    const std::string me = N(ME) + " ";
    Play("0x37 " + me + "10 30\n0xb6 " + me + "1 0 0\n0x3b " + me + N(X) + " 3 3\n");
    ASSERT_TRUE(CharCliAttribHasState(ME));
    ASSERT_EQ(CharCliGetAttrib(ME, X)->pointsNext, 4u);  // rank 4 costs 4, rank 5 costs 5
    CharCliAttribRaise(ME, X);
    CharCliAttribRaise(ME, X);
    Flush();
    ASSERT_TRUE(WaitRequests(0x0e, 2, 0));
    const auto raises = Sent(0x0e);
    EXPECT_EQ(raises[0].Word(4), ME);
    EXPECT_EQ(raises[0].Word(8), 0u);
    EXPECT_EQ(raises[0].Word(12), X);
    EXPECT_EQ(raises[1].Word(8), 1u);
    EXPECT_EQ(CharCliGetAttrib(ME, X)->baseValue, 5u);
    EXPECT_EQ(CharCliAttribGetPointsAvail(ME), 1);
    More("0x3b " + me + N(X) + " 3 3\n");
    EXPECT_EQ(CharCliGetAttrib(ME, X)->baseValue, 5u);  // the predictions stand over it

    More("0x36 " + me + "0\n0x3b " + me + N(X) + " 4 4\n");
    EXPECT_EQ(CharCliGetAttrib(ME, X)->baseValue, 5u);
    More("0x38 " + me + "20\n");
    EXPECT_EQ(CharCliAttribGetPointsAvail(ME), 15);  // 20 less the cost still predicted
    CharCliAttribRaise(ME, X);
    Flush();
    ASSERT_TRUE(WaitRequests(0x0e, 3, 0));
    EXPECT_EQ(Sent(0x0e)[2].Word(8), 0u);  // the acknowledged number again
    EXPECT_EQ(CharCliAttribGetPointsAvail(ME), 9);

    More("0x3a " + me + "[" + N(X) + " 4 4]\n");  // a full load
    EXPECT_EQ(CharCliGetAttrib(ME, X)->baseValue, 4u);
    EXPECT_EQ(CharCliAttribGetPointsAvail(ME), 20);
}

// The server's points under a pending raise that costs more: the cost is clamped, the UI hears
// the server's value.
TEST_F(SkillFixture, AttributePointsUnderPendingRaise) {
    const u32 X = Attrib();
    const std::string me = N(ME) + " ";
    Play("0x37 " + me + "10 30\n0xb6 " + me + "1 0 0\n0x3b " + me + N(X) + " 3 3\n");
    CharCliAttribRaise(ME, X);
    s_heard.clear();
    More("0x38 " + me + "2\n");
    EXPECT_EQ(CharCliAttribGetPointsAvail(ME), 0);
    EXPECT_EQ(s_heard, (std::vector<Heard>{{UI_MSG_ATTRIB_POINTS, {ME, 2}}})) << Show(s_heard);
    // A raise at the last rank, and of an attribute of a profession the agent lacks, do nothing.
    More("0x36 " + me + "0\n0x38 " + me + "200\n0x3b " + me + N(X) + " 12 12\n");
    const u32 before = Requests(0x0e, 0);
    CharCliAttribRaise(ME, X);
    u32 other = 0;
    for (u32 a = 0; a < CHAR_ATTRIBS; ++a)
        if (ConstAttribGetProfession(a) != 1 && ConstAttribGetProfession(a) != 0 && ConstAttribGetProfession(a) < 11)
            other = a;
    CharCliAttribRaise(ME, other);
    Settle(50);
    EXPECT_EQ(Requests(0x0e, 0), before);
}

// Every guarded server value: the message is logged and dropped, the connection keeps going
// (the last message is still taken).
TEST_F(SkillFixture, FaultsAreDroppedAndLogged) {
    const std::string me = N(ME) + " ";
    const std::string rows[] = {
        "0x63 " + me + "8 1\n",                                   // hot key past the bar
        "0xd8 " + me + "8 " + N(A) + " 0\n",                      // hot key past the bar
        "0xd0 " + me + "0 0 5\n",                                 // no skill
        "0xd1 " + me + "0 0\n",                                   // no skill
        "0xd8 " + me + "0 " + N(SKILLS) + " 0\n",                 // past the skill table
        "0xd9 " + me + "[" + N(SKILLS) + "] [0] 1\n",             // past the skill table
        "0xd5 " + N(SKILLS) + " " + N(A) + " 0\n",                // past the skill table
        "0xdb " + N(A) + " 0\n",                                  // no copies
        "0xd5 " + N(A) + " " + N(A) + " 0\n",                     // equal skills
        "0xd5 " + N(B) + " " + N(A) + " 1\n",                     // source copy past its copies
        "0xdb " + N(B) + " 2\n0xd5 " + N(B) + " " + N(A) + " 0\n",  // the target has a count
        "0x37 " + me + "1 1\n0x37 " + me + "1 1\n",              // a second state
        "0x3b " + me + "51 1 1\n",                                // attribute past the table
        "0x3b " + me + "0 13 13\n",                               // base past the last rank
        "0x3a " + me + "[51 1 1]\n",                              // attribute past the table
        "0x38 77 1\n",                                            // no state
        "0x39 77 1\n",
        "0x3a 77 [1 1 1]\n",
        "0x3b 77 1 1 1\n",
        "0xb6 77 1 2 0\n",
        "0x36 " + me + "9\n",                                     // an unknown sequence
        "0x41 5 1 2 7 " + Bits(NAN) + "\n",                      // not a number
        "0x41 5 1 2 8 " + Bits(4) + "\n0x40 5 6 1 2 9\n0x42 5 1 9 " + Bits(2) + "\n",  // untimed
        "0x42 5 1 8 " + Bits(INFINITY) + "\n",
        "0xe7 " + me + N(A) + " 0 5 " + Bits(NAN) + "\n",
        "0x3e 5 99999 1 2 3\n",                                   // agent past the limit
        "0x40 99999 5 1 2 3\n",
        "0xef 99999 16\n",
        "0x71 6 100 7 1\n",                                       // a hero not in the pool
        "0x72 0 1 0 0 0 0 0 0\n",                                 // hero ids are 1..38
        "0x72 39 1 0 0 0 0 0 0\n",
        "0x44 " + Bits(NAN) + " 1\n",                             // not a number
        "0x46 1 1 inf 0 0\n",                                     // a location that is no point
        "0x65 100 nan 0 0\n",
        "0x66 nan 0 0\n",
        "0x48 1 -inf 0 0 0 0 \"a\" \"b\" \"c\" 0\n",
        "0x86 64 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0\n",          // mannequin past the last
        "0x87 64\n",
        "0x88 64 0 0 0 0 0\n",
        "0x88 1 nan 0 0 0 0\n",                                  // not a number
        "0xa3 " + me + "0 0 0 0 0 0 0\n",                       // no such agent
        "0xa6 " + me + "0 0\n",
        "0x35 5 " + Bits(NAN) + " 0\n",                          // not a number
        "0x9c 5 " + Bits(INFINITY) + " 0\n",
        "0xa1 33 5 " + Bits(NAN) + "\n",
        "0xa2 34 5 6 " + Bits(2) + "\n",                         // a fraction past full
        "0x9e 41 5 0\n",                                         // a pool maximum of 0
        "0x9f 14 5 5 1\n",                                       // equipment slot past the last
        "0x9f 15 5 99999 1\n",                                   // source past the limit
        "0xad " + me + "1\n",                                    // no character object
        "0x6c " + me + "1 2\n",
        "0x6e " + me + "0 1\n",
        "0xc4 1 \"t\"\n",                                         // a window without its list
        "0xab 99999 0\n",                                        // agent past the limit
        "0xc3 99999\n",
        "0xa7 nan 0 0 5\n",                                      // a location that is no point
        "0xa0 inf 0 0 1 2 3 4\n",
    };
    std::string script;
    for (const std::string& r : rows)
        script += r;
    script += "0xe9 7\n";
    Play(script);
    EXPECT_EQ(s_drops.size(), std::size(rows)) << ::testing::PrintToString(s_drops);
    ASSERT_FALSE(s_heard.empty());
    EXPECT_EQ(s_heard.back(), (Heard{UI_MSG_CHAR_COUNTER_A, {}}));
    EXPECT_EQ(CharCliGetCounterA(), 7u);
}

}  // namespace

}  // namespace CharFeatureTests
