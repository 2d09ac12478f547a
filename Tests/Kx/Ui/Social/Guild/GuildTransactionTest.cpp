// The guild transaction manager over the guild client and the sandbox's game server: the
// outcome texts of every type and code, the rank checks that answer at once, the requests as
// the server receives them, and the answers the server sends back (a chat line or an error box,
// once per id, whichever record they name).
#include <cstring>
#include <tuple>

#include "Tests/Kx/Ui/Social/Guild/GuildFixture.h"

namespace GuildTransactionTests {

namespace {

using namespace GuildUiTest;

constexpr u32 LIT1 = TEXT_PARAM_LITERAL1, LIT2 = TEXT_PARAM_LITERAL1 + 1, SEG1 = TEXT_PARAM_SEGMENT1;
constexpr u32 NUM1 = TEXT_PARAM_NUM1;

Coded WithName(u32 text, const char16_t* name) {
    return C(TextEncode(text, LIT1, name, 0u));
}

class GuildTransactionTest : public Fixture {
public:
    // The own guild Alpha (index 3) joined at the rank.
    void Join(u32 rank, const std::string& more = "") {
        Play(std::string(GUILD_RECORDS) + "0x117 3 [1] " + std::to_string(rank) + "\n0x11b\n" + more);
    }
};

}  // namespace

// Every pair of the error table, error 11 and other codes, and the success lines.
TEST_F(GuildTransactionTest, OutcomeTextsFollowTheTablesOfEachType) {
    struct Row {
        std::vector<u32> types;
        std::vector<std::pair<u32, u32>> codes;  // {code, text}
    };
    const std::vector<Row> errors = {
        {{1}, {{25, 619}, {26, 620}, {29, 621}}},
        {{2}, {{25, 622}, {26, 623}}},
        {{3}, {{10, 1852}, {19, 643}, {11, 641}, {25, 641}, {99, 641}}},
        {{4, 7}, {{3, 34372}, {17, 642}}},
        {{5, 8}, {{17, 1835}}},
        {{6},
         {{3, 1842}, {4, 32230}, {5, 1843}, {6, 32926}, {7, 28236}, {13, 28234}, {15, 28235}, {22, 31698}, {23, 28237},
          {25, 632}}},
        {{9, 10}, {{12, 629}, {14, 625}, {15, 626}, {16, 628}, {18, 627}, {21, 630}, {23, 631}, {25, 632}, {26, 633}}},
        {{11, 13}, {{19, 643}, {25, 634}, {26, 635}}},
        {{12}, {{13, 28239}, {25, 28238}}},
        {{14}, {{20, 28240}}},
        {{15}, {{19, 643}, {20, 28241}}},
        {{16}, {{25, 637}, {26, 638}, {29, 639}}},
        {{17}, {{17, 1838}, {25, 1839}}},
        {{18}, {{17, 27928}, {25, 27929}}},
    };
    for (const Row& row : errors)
        for (u32 type : row.types)
            for (auto [code, text] : row.codes)
                EXPECT_EQ(C(GuildTransactionErrorText(type, code, u"Ann")), WithName(text, u"Ann"))
                    << "type " << type << " code " << code;

    // Pairs outside the table: error 11 times out, any other code names the type and the code.
    const u32 typeNames[] = {0,   595, 596, 605, 593, 592, 599, 594, 607, 598, 600,
                             602, 603, 604, 610, 624, 606, 27532, 27533, 100298};
    for (u32 type = 1; type < GUILD_TRANSACTIONS; ++type) {
        if (type == GUILD_TRANSACTION_DISBAND)
            continue;
        EXPECT_EQ(C(GuildTransactionErrorText(type, 11, u"Ann")), WithName(71292, u"Ann")) << type;
        EXPECT_EQ(C(GuildTransactionErrorText(type, 99, u"Ann")),
                  C(TextEncode(617, SEG1, TextEncodeId(typeNames[type]), LIT2, u"Ann", NUM1, 99u, 0u)))
            << type;
    }

    const u32 success[] = {0,    1836, 1837, 27934, 1846,  1845,  27935, 27932, 27933, 1840,
                           1841, 1847, 1848, 1849,  27936, 27937, 1851,  27938, 27939};
    for (u32 type = 1; type <= 18; ++type) {
        EXPECT_EQ(C(GuildTransactionSuccessText(type, u"Ann")), WithName(success[type], u"Ann")) << type;
        EXPECT_EQ(C(GuildTransactionSuccessText(type, u"")), C(TextEncodeId(success[type]))) << type;
    }
    // The message of the day shows itself when the server echoes it: no line of its own.
    EXPECT_EQ(GuildTransactionSuccessText(GUILD_TRANSACTION_ANNOUNCEMENT, u"Ann"), nullptr);
}

// Each type with a rank check, at ranks 3, 4 and 5: refused at once (id 0, the box of error 25)
// below its rank, sent at or above it.
TEST_F(GuildTransactionTest, RankChecksAnswerAtOnceWithTheirBoxes) {
    struct Guard {
        u32 type;
        u32 minRank;
        uintptr_t operand;
        u32 request;
    };
    const Guard guards[] = {
        {1, 5, (uintptr_t)u"Ann", 0xb2},  {2, 5, (uintptr_t)u"Ann", 0xb3},  {6, 5, (uintptr_t)u"Beta", 0xb4},
        {9, 4, (uintptr_t)u"Ann", 0xb4},  {10, 4, (uintptr_t)u"Ann", 0xb4}, {11, 4, (uintptr_t)u"Ann", 0xb7},
        {12, 5, 4, 0xb8},                 {13, 4, (uintptr_t)u"Ann", 0xb9}, {16, 4, (uintptr_t)u"Ann", 0xbc},
        {17, 4, (uintptr_t)u"Beta", 0xbe}, {18, 4, (uintptr_t)u"Ann", 0xbe}, {19, 4, (uintptr_t)u"Hello", 0xbd},
    };
    for (u32 rank : {3u, 4u, 5u}) {
        if (rank == 3)
            Join(3);
        else
            Play("0x11c " + std::to_string(rank) + "\n");
        for (const Guard& g : guards) {
            s_seen.boxes.clear();
            const u32 id = GuildTransactionStart(g.type, g.operand, u"Nm");
            if (rank < g.minRank) {
                EXPECT_EQ(id, 0u) << "type " << g.type << " rank " << rank;
                EXPECT_EQ(s_seen.boxes, std::vector<Coded>{C(GuildTransactionErrorText(g.type, 25, u"Nm"))});
            } else {
                EXPECT_NE(id, 0u) << "type " << g.type << " rank " << rank;
                EXPECT_TRUE(GuildTransactionIsPending(id));
                EXPECT_TRUE(s_seen.boxes.empty());
            }
        }
    }
    // The case the players meet most: a guest invitation at rank 3 shows 632 with the name.
    Play("0x11c 3\n");
    s_seen.boxes.clear();
    EXPECT_EQ(GuildTransactionStart(GUILD_TRANSACTION_GUEST_INVITE, (uintptr_t)u"Ann", u"Ann"), 0u);
    EXPECT_EQ(s_seen.boxes, std::vector<Coded>{WithName(632, u"Ann")});
    // The message of the day refused below rank 4 shows its box too (the generic text).
    s_seen.boxes.clear();
    EXPECT_EQ(GuildTransactionStart(GUILD_TRANSACTION_ANNOUNCEMENT, (uintptr_t)u"Hi", nullptr), 0u);
    EXPECT_EQ(s_seen.boxes,
              std::vector<Coded>{C(TextEncode(617, SEG1, TextEncodeId(100298), LIT2, u"", NUM1, 25u, 0u))});
    // An invitation the guild client does not hold answers 17.
    s_seen.boxes.clear();
    EXPECT_EQ(GuildTransactionStart(GUILD_TRANSACTION_JOIN_ACCEPT, 9, u"Delta"), 0u);
    EXPECT_EQ(s_seen.boxes, std::vector<Coded>{WithName(1835, u"Delta")});
}

// Requests as the server receives them, against records written out from the message layouts.
TEST_F(GuildTransactionTest, RequestsReachTheServerFieldByField) {
    Join(5, "0x122 [7 7] \"Delta\" \"DEL\" \"Cyd\" 1 2 2\n");
    const u32 invite = GuildTransactionStart(GUILD_TRANSACTION_MEMBER_INVITE, (uintptr_t)u"Ann", u"Ann");
    const u32 kick = GuildTransactionStart(GUILD_TRANSACTION_KICK, (uintptr_t)u"Bo", u"Bo");
    const u32 remove = GuildTransactionStart(GUILD_TRANSACTION_ALLIANCE_REMOVE, 4, u"Beta");
    const u32 join = GuildTransactionStart(GUILD_TRANSACTION_JOIN_ACCEPT, 1, u"Delta");
    const u32 leave = GuildTransactionStart(GUILD_TRANSACTION_DISBAND, 0, u"Alpha");
    EXPECT_EQ(std::vector<u32>({invite, kick, remove, join, leave}), std::vector<u32>({1, 2, 3, 4, 5}));
    ASSERT_TRUE(WaitRequests(0xba, 1, 0));

    auto le32 = [](std::string* out, u32 v) {
        for (int i = 0; i < 4; ++i)
            out->push_back((char)(v >> (8 * i)));
    };
    auto name = [](std::string* out, const std::u16string& s, u32 units) {
        for (u32 i = 0; i < units; ++i) {
            const char16_t c = i < s.size() ? s[i] : 0;
            out->push_back((char)(c & 0xFF));
            out->push_back((char)(c >> 8));
        }
    };
    std::string b4, b9, b8, b5, ba;
    le32(&b4, 0xb4), le32(&b4, invite), name(&b4, u"Ann", 32), b4.push_back(2);
    le32(&b9, 0xb9), le32(&b9, kick), name(&b9, u"Bo", 20);
    le32(&b8, 0xb8), le32(&b8, remove), b8 += std::string("\x04\x00", 2);
    le32(&b5, 0xb5), le32(&b5, join), b5 += std::string("\x07\x07", 2) + std::string(14, '\0'), b5.push_back(2);
    le32(&ba, 0xba), le32(&ba, leave);
    // A name travels as its characters; the server's record holds nothing past the terminator
    // that means anything, so those bytes are cleared before comparing.
    auto received = [this](u32 id, u32 nameUnits) {
        const std::vector<SbGcRequest> sent = Sent(id);
        if (sent.size() != 1)
            return std::string("sent " + std::to_string(sent.size()) + " times");
        std::string msg = sent[0].msg;
        bool ended = false;
        for (u32 i = 0; i < nameUnits && 8 + 2 * i + 1 < msg.size(); ++i) {
            if (ended)
                msg[8 + 2 * i] = msg[8 + 2 * i + 1] = 0;
            ended |= !msg[8 + 2 * i] && !msg[8 + 2 * i + 1];
        }
        return msg;
    };
    for (const auto& [id, units, bytes] : std::vector<std::tuple<u32, u32, std::string>>{
             {0xb4, 32, b4}, {0xb9, 20, b9}, {0xb8, 0, b8}, {0xb5, 0, b5}, {0xba, 0, ba}}) {
        const std::string msg = received(id, units);
        ASSERT_GE(msg.size(), bytes.size()) << std::hex << id << " " << msg;
        EXPECT_EQ(msg.substr(0, bytes.size()), bytes) << std::hex << id;
    }
    EXPECT_EQ(GuildTransactionPendingCount(), 5u);
}

// The server's answers: a success posts its line (and the joining sound), a refusal shows its
// box, a second answer of the same id finds nothing, and other records stay findable whichever
// one goes first.
TEST_F(GuildTransactionTest, AnswersShowTheirOutcomeOnceAndLeaveTheOthersPending) {
    Join(5, "0x122 [7 7] \"Delta\" \"DEL\" \"Cyd\" 1 2 2\n");
    // Transaction 1 is answered twice with success, 2 refused by the server.
    Play("on 0xb4 send 0x131 1 0\n"
         "on 0xb4 send 0x131 1 0\n"
         "on 0xb9 send 0x131 2 26\n"
         "on 0xb5 send 0x131 3 0\n");
    EXPECT_EQ(GuildTransactionStart(GUILD_TRANSACTION_MEMBER_INVITE, (uintptr_t)u"Ann", u"Ann"), 1u);
    EXPECT_EQ(GuildTransactionStart(GUILD_TRANSACTION_KICK, (uintptr_t)u"Bo", u"Bo"), 2u);
    EXPECT_EQ(GuildTransactionStart(GUILD_TRANSACTION_JOIN_ACCEPT, 1, u"Delta"), 3u);
    ASSERT_TRUE(ChatTest::Fixture::Pump([] { return GuildTransactionPendingCount() == 0; }));
    Settle();
    EXPECT_EQ(s_seen.lines, (std::vector<std::pair<u32, Coded>>{{10, WithName(1841, u"Ann")},
                                                                 {10, WithName(1845, u"Delta")}}));
    EXPECT_EQ(s_seen.sounds, std::vector<u32>{134892});
    EXPECT_EQ(s_seen.boxes, std::vector<Coded>{WithName(635, u"Bo")});

    // Three awaited; the middle one answered first, then the others by id.
    s_seen = {};
    const u32 a = GuildTransactionStart(GUILD_TRANSACTION_PROMOTE, (uintptr_t)u"A", u"A");
    const u32 b = GuildTransactionStart(GUILD_TRANSACTION_PROMOTE, (uintptr_t)u"B", u"B");
    const u32 c = GuildTransactionStart(GUILD_TRANSACTION_PROMOTE, (uintptr_t)u"C", u"C");
    ASSERT_EQ(GuildTransactionPendingCount(), 3u);
    GuildTransactionComplete(b, 0);
    EXPECT_TRUE(GuildTransactionIsPending(a));
    EXPECT_TRUE(GuildTransactionIsPending(c));
    EXPECT_FALSE(GuildTransactionIsPending(b));
    GuildTransactionComplete(c, 0);
    GuildTransactionComplete(a, 0);
    GuildTransactionComplete(a, 0);
    EXPECT_EQ(s_seen.lines, (std::vector<std::pair<u32, Coded>>{
                                {10, WithName(1851, u"B")}, {10, WithName(1851, u"C")}, {10, WithName(1851, u"A")}}));
    // A leave without a name posts the bare line.
    GuildTransactionComplete(GuildTransactionStart(GUILD_TRANSACTION_LEAVE, 0, nullptr), 0);
    EXPECT_EQ(s_seen.lines.back().second, C(TextEncodeId(27937)));
}

// The manager lives with the guild context: an answer that comes while no guild window is open
// still shows; a reset of the context forgets the window's memories but not the transactions.
TEST_F(GuildTransactionTest, AnswersOutliveTheWindowAndTheContextsReset) {
    Join(4);
    GuildContextGet()->m_page = 2;
    Play("on 0xb7 send 0x131 1 25\n");
    EXPECT_EQ(GuildTransactionStart(GUILD_TRANSACTION_GUEST_REMOVE, (uintptr_t)u"Gus", u"Gus"), 1u);
    GuildContextReset();
    EXPECT_EQ(GuildContextGet()->m_page, 0u);
    ASSERT_TRUE(ChatTest::Fixture::Pump([] { return !s_seen.boxes.empty(); }));
    EXPECT_EQ(s_seen.boxes, std::vector<Coded>{WithName(634, u"Gus")});
}

}  // namespace GuildTransactionTests
