// The game's requests on the character channel and their checks, over loopback: what a dead
// controlled character, an outpost and the map's edge hold back, which requests stop the
// character first, and the choice between the two trade requests.
#include <functional>
#include <string>

#include <gtest/gtest.h>

#include "Tests/Kx/Char/CharAgentEnv.h"

namespace CharRequestTests {

using namespace CharTest;

namespace {

struct Row {
    u32 id;
    bool alive;  // held back for a dead character
    bool stops;  // stops the character first
    std::function<void()> call;
};

const u32 ITEMS[2] = {31, 32};
const u32 TABARD[7] = {1, 2, 3, 4, 5, 6, 7};

std::vector<Row> Rows() {
    return {
        {0x20, false, false, [] { CharCliSend20(5, 6); }},
        {0x22, false, false, [] { CharCliSendAgentAction(0x1FF, 5); }},
        {0x27, true, false, [] { CharCliSend27(); }},
        {0x32, true, true, [] { CharCliWorldAction1(5); }},
        {0x33, true, false, [] { CharCliGuildAddService(1, 2, 2, ITEMS); }},
        {0x35, true, false, [] { CharCliGuildRegister(1, u"a name longer than the thirty-one units the field holds", u"tagged"); }},
        {0x37, true, false, [] { CharCliGuildTabard(5, TABARD); }},
        {0x38, true, true, [] { CharCliWorldAction2(5, 1); }},
        {0x3a, true, false, [] { CharCliSendDialog(3); }},
        {0x3e, true, true, [] { CharCliWorldAction3(5, 1); }},
        {0x48, true, true, [] { CharCliSend48(5); }},
        {0x4a, true, false, [] { CharCliSend4a(2); }},
        {0x4b, true, false, [] { CharCliTrade(1, 0, 7, 2, ITEMS, 8, 0, nullptr); }},
        {0x50, true, true, [] { CharCliWorldAction5(5, 0); }},
        {0x51, true, true, [] { CharCliSend51(5, 9); }},
        {0x5f, false, false, [] { CharCliSend5f(1, 2); }},
        {0xbf, false, false, [] { CharCliVote(u"me", 5); }},
    };
}

class RequestFixture : public CharAgentFixture {
public:
    static inline u32 s_map = MISSION_MAP_GAME;
    RequestFixture() {
        s_map = MISSION_MAP_GAME;
        m_procs.missionGetMap = [] { return s_map; };
        // An item's own 16-bit value is its id plus 100.
        m_procs.itemGetQuantity = [](u32 item) { return item + 100; };
        CharCliSetProcs(&m_procs);
    }
    u32 Stops() {
        u32 n = 0;
        for (const Heard& h : s_heard)
            n += h.msg == UI_MSG_CHAR_STOPPED;
        return n;
    }
};

// Every request goes with a live controlled character; those that begin an action stop it.
TEST_F(RequestFixture, AliveSendsAndStops) {
    Arrive();
    for (const Row& row : Rows()) {
        SCOPED_TRACE(row.id);
        s_heard.clear();
        const u32 before = Requests(row.id, 0);
        row.call();
        EXPECT_TRUE(WaitRequests(row.id, before + 1, 0));
        EXPECT_EQ(Stops(), row.stops ? 1u : 0u);
    }
    const SbGcRequest guild = RequestsOf(0x35, 0)[0];
    std::u16string name;
    for (u32 i = 0; i < 32; ++i) {
        const char16_t c = (char16_t)(guild.msg[8 + 2 * i] | guild.msg[9 + 2 * i] << 8);
        if (!c)
            break;
        name.push_back(c);
    }
    EXPECT_EQ(name, std::u16string(u"a name longer than the thirty-one units the field holds").substr(0, 31));
    EXPECT_EQ(RequestsOf(0x22, 0)[0].Word(4), 0xFFu);  // the 8-bit value
}

// A dead controlled character holds back every request that needs it alive, and is not stopped.
TEST_F(RequestFixture, DeadSendsNothingAndStopsNothing) {
    Arrive();
    More("0xef " + std::to_string(ME) + " " + std::to_string(CHAR_STATUS_DEAD) + "\n");
    s_heard.clear();
    for (const Row& row : Rows())
        row.call();
    const CharCliLocation inside{10, 10, 0, 0};
    CharCliSend47(inside);
    Flush();
    Settle(50);
    for (const Row& row : Rows())
        EXPECT_EQ(Requests(row.id, 0), row.alive ? 0u : 1u) << std::hex << row.id;
    EXPECT_EQ(Requests(0x47, 0), 0u);
    EXPECT_EQ(Stops(), 0u);
}

// The outpost holds back the world action; the map's rectangle takes its lower edge, not its
// upper one.
TEST_F(RequestFixture, GameMapAndMapEdges) {
    Arrive();
    s_map = MISSION_MAP_OUTPOST;
    CharCliWorldAction0(5, 1);
    CharCliItemAction(31);
    s_map = MISSION_MAP_GAME;
    CharCliSend47({32768, 10, 0, 0});
    CharCliSend47({10, 32768, 0, 0});
    CharCliSend47({0, 0, 0, 0});
    CharCliWorldAction0(5, 1);
    CharCliItemAction(31);
    ASSERT_TRUE(WaitRequests(0x2b, 1, 0));
    Settle(50);
    EXPECT_EQ(Requests(0x25, 0), 1u);
    EXPECT_EQ(Requests(0x47, 0), 1u);
    EXPECT_EQ(FloatAt(RequestsOf(0x47, 0)[0], 4), 0.0f);
    EXPECT_EQ(RequestsOf(0x2b, 0)[0].Word(8), 1u);  // the one-argument form's flag
}

// Counts that all equal the items' own values are left out: 0x49 when the second list has none
// either; one differing count, or counts on the second list, send 0x4c.
TEST_F(RequestFixture, TransactChoosesItsRequest) {
    Arrive();
    const u32 own[2] = {131, 132}, other[2] = {131, 7};
    CharCliTransact(1, 2, 2, ITEMS, own, 3, 0, nullptr, nullptr);
    CharCliTransact(1, 2, 0, nullptr, nullptr, 3, 2, ITEMS, nullptr);
    ASSERT_TRUE(WaitRequests(0x49, 2, 0));
    CharCliTransact(1, 2, 2, ITEMS, other, 3, 0, nullptr, nullptr);
    CharCliTransact(1, 2, 2, ITEMS, own, 3, 2, ITEMS, own);
    ASSERT_TRUE(WaitRequests(0x4c, 2, 0));
    const std::vector<SbGcRequest> sent = RequestsOf(0x4c, 0);
    // kind, value, the first items (a count and room for 16), then the first counts.
    EXPECT_EQ(sent[0].Word(12), 2u);
    EXPECT_EQ(sent[0].Word(80), 2u);
    EXPECT_EQ((u8)sent[0].msg[85], 7u);
    EXPECT_EQ(sent[1].Word(80), 0u);  // the first list's own values are left out
    Settle(50);
    EXPECT_EQ(Requests(0x49, 0), 2u);
}

}  // namespace

}  // namespace CharRequestTests
