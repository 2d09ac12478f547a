// The party requests' local rules (each refusal with its code, chat line and UI message; what
// goes out and which pending bit it sets), and the server messages the client refuses: each
// logged and left with the state as it was and nothing said.
#include <functional>
#include <sstream>

#include "Tests/Kx/Party/PartyFixture.h"

using namespace PartyTest;

namespace {

using H = std::vector<Heard>;

// Our texts of the refusal codes.
constexpr u32 TEXT_BUSY = 2600, TEXT_NOT_NOW = 2599, TEXT_LEADER_ONLY = 2603;

// The rows of the three tables below run in a single fixture object per test, so each pass builds
// its state with Setup, makes one request or delivers one message, checks the outcome and calls
// PartyCliReset. State is reached through the real handlers and requests, not by writing the
// client's tables, so a row can start just from what those can produce.
class PartyRequest : public Fixture {
public:
    // The own party 5 (players 3 and 7), led or not; battle slot 3 in the table; then the
    // state the row asks for.
    void Setup(bool leader, const std::vector<std::function<void(PartyRequest&)>>& steps) {
        // OwnParty comes first because the steps build on party 5. It finishes that party's
        // building with 0x1d2, which leaves a step free to begin another with 0x1d1.
        OwnParty(leader);
        // The join rows depend on this: slot 3 is the one that can be joined, slot 4 the empty
        // one. It also fixes the table's end for the 0x1b6 row, where slot 4 is already past it.
        Msg(0x1b2, {3u, 1u, std::u16string(u"Arena"), 0u, 0u, 0u});
        for (const auto& step : steps)
            step(*this);
        // Forgets what the steps broadcast, refreshed and sent, but not the client state they
        // left. Without it a first request made by a step would be counted as the row's own.
        Clear();
    }
    // Everything the getters can tell, as one text.
    static std::string Snapshot() {
        std::ostringstream o;
        o << "own " << PartyCliGetPartyId() << " flags " << PartyCliGetFlags() << " locked "
          << PartyCliIsMembershipLocked() << " mode " << PartyCliHasMode() << PartyCliIsModeBusy();
        // The range takes in the party ids the rows use (0, 5 to 8, 20 and 33) except 65535, so a
        // party wrongly created or altered by a refused message shows up. A row with an id of 40
        // or more needs a larger bound to be covered.
        for (u32 party = 0; party < 40; ++party) {
            o << " |" << party << ":";
            // The loop ends at the first index that gives null. State and value are printed with
            // the id, so a changed player is noticed even when the list keeps its length.
            for (u32 i = 0; const PartyClient::Player* p = PartyCliGetPlayer(party, i); ++i)
                o << " p" << p->playerId << "/" << p->state << "/" << p->value;
            for (u32 i = 0; const PartyClient::Henchman* h = PartyCliGetHenchman(party, i); ++i)
                o << " h" << h->agentId;
            for (u32 i = 0; const PartyClient::Hero* h = PartyCliGetHero(party, i); ++i)
                o << " e" << h->agentId;
            for (u32 i = 0; const PartyClient::Member* m = PartyCliGetMember(party, i); ++i)
                o << " m" << m->id;
            o << " v" << PartyCliGetPartyValue(party);
        }
        // One character per slot, telling presence and not content: with slot 3 taken the fourth
        // character is B. A battle whose fields change in place would go unnoticed here.
        for (u32 slot = 0; slot < 32; ++slot)
            o << (PartyCliGetBattle(slot) ? "B" : ".");
        std::vector<u32> in, out;
        PartyCliGetIncomingInvites(&in);
        PartyCliGetOutgoingInvites(&out);
        // The two lists get different prefixes, so a party moved from one to the other changes the
        // text from in20 to out20 although the number of entries is the same.
        for (u32 id : in)
            o << " in" << id;
        for (u32 id : out)
            o << " out" << id;
        o << " search " << PartyCliSearchGetOwnIndex();
        // The call moves the cursor itself, which is why the loop has no step of its own; it must
        // start at 0.
        for (u32 position = 0; const PartyClient::SearchEntry* e = PartyCliSearchEnum(&position);)
            o << " s" << e->index;
        return o.str();
    }
};

// Makes a step that delivers the message later, when Setup runs it. The id and fields are captured
// by value because the step outlives this call and, like entered, may be copied into several rows.
auto M(u32 id, std::vector<Arg> args = {}) {
    return [id, args](PartyRequest& t) { t.Msg(id, args); };
}
// Makes a step from a request without parameters. Its result is dropped: what the row needs is the
// pending bit it leaves behind.
auto Call(u32 (*request)()) {
    return [request](PartyRequest&) { request(); };
}

}  // namespace

// Every local refusal: its code, the chat line of type 10 and UI_MSG_PARTY_RESULT, or for the
// join requests UI_MSG_PARTY_BATTLE_RESULT {code, 8, text} with their pending bit clear; and
// nothing sent. Busy beats the other reasons, and a state that does not allow the request
// beats the leader's right.
TEST_F(PartyRequest, RefusalTable) {
    struct Row {
        const char* name;
        bool leader;
        std::vector<std::function<void(PartyRequest&)>> steps;
        // Holds plain functions such as PartyCliBattleEnter as well as lambdas that bind
        // arguments.
        std::function<u32()> request;
        u32 code;
        // Chooses which of the two message shapes is expected, and whether the join's pending bit
        // must be clear afterwards.
        bool join;
    };
    const auto entered = M(0x1b8);
    // A nonzero first number starts a mode; the same message with 0 there ends it, as a row of
    // RefusedServerMessages does.
    const auto mode = M(0x1d8, {2u, 0u, std::u16string(u"")});
    // Rows with two reasons pin their order: after a 0xa2 from a player who does not lead,
    // entering gives 2 and not 56. PartyCliSendA2 itself answers a pending request with 43, not 2.
    // Map 877 is the one the fake missionGetMapId returns, which makes PartyCliJoinOther act as
    // the special join and be refused in a mode.
    const Row rows[] = {
        {"enter, not leading", false, {}, PartyCliBattleEnter, 56, false},
        {"enter, entered", true, {entered}, PartyCliBattleEnter, 43, false},
        {"enter, pending", true, {Call(PartyCliBattleEnter)}, PartyCliBattleEnter, 2, false},
        {"enter, pending, not leading", false, {Call(PartyCliSendA2)}, PartyCliBattleEnter, 2, false},
        {"leave, not entered", true, {}, PartyCliBattleLeave, 43, false},
        {"leave, entered, not leading", false, {entered}, PartyCliBattleLeave, 56, false},
        {"0xa2, pending", true, {Call(PartyCliSendA2)}, PartyCliSendA2, 43, false},
        {"0xa2, join pending",
         true,
         {entered, [](PartyRequest&) { PartyCliJoinBattle(3, u""); }},
         PartyCliSendA2,
         43,
         false},
        {"join, not leading", false, {entered}, [] { return PartyCliJoinBattle(3, u"x"); }, 56, true},
        {"join, slot 0", true, {entered}, [] { return PartyCliJoinBattle(0, u"x"); }, 43, true},
        {"join, empty slot", true, {entered}, [] { return PartyCliJoinBattle(4, u"x"); }, 43, true},
        {"join, slot past the table",
         true,
         {entered},
         [] { return PartyCliJoinBattle(300, u"x"); },
         43,
         true},
        {"join, not entered", true, {}, [] { return PartyCliJoinBattle(3, u"x"); }, 43, true},
        {"join, a mode", true, {entered, mode}, [] { return PartyCliJoinBattle(3, u"x"); }, 43, true},
        {"join, battle pending",
         true,
         {Call(PartyCliBattleEnter)},
         [] { return PartyCliJoinBattle(3, u"x"); },
         2,
         true},
        {"join by event, none shown", true, {entered}, [] { return PartyCliJoinBattleByEvent(9); }, 43, true},
        {"special, not leading", false, {}, [] { return PartyCliJoinSpecial(1); }, 56, true},
        {"special, a mode", true, {mode}, [] { return PartyCliJoinSpecial(1); }, 43, true},
        {"special, pending", true, {Call(PartyCliSendA2)}, [] { return PartyCliJoinSpecial(1); }, 2, true},
        {"other, not leading", false, {}, [] { return PartyCliJoinOther(4, 5, 6); }, 56, true},
        {"other as special, a mode", true, {mode}, [] { return PartyCliJoinOther(877, 5, 6); }, 43, true},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        Setup(r.leader, r.steps);
        // Read after Setup, since the steps may already have set pending bits.
        const u32 flagsBefore = PartyCliGetFlags();
        EXPECT_EQ(r.request(), r.code);
        // Every code other than 2 and 43 falls to the leader text, which fits while 56 is the only
        // other one in the table. A row with a new code needs its own case here.
        const u32 textId = r.code == 2 ? TEXT_BUSY : r.code == 43 ? TEXT_NOT_NOW : TEXT_LEADER_ONLY;
        if (r.join) {
            // The whole list is compared, so an additional chat line would fail the row. The last
            // word is 0 because the recorder moves the text out of it into Heard's text.
            EXPECT_EQ(s_heard, (H{{UI_MSG_PARTY_BATTLE_RESULT, {r.code, 8, 0}, Coded(textId)}}));
            // Other bits must survive: in "join, battle pending" the bit set by the earlier enter
            // is still there after the refused join.
            EXPECT_EQ(PartyCliGetFlags(), flagsBefore & ~PARTY_FLAG_JOIN_PENDING);
        } else {
            // The order counts too: the chat line is heard before the result message.
            EXPECT_EQ(s_heard, (H{{UI_MSG_CHAT_TEXT, {10, 0}, Coded(textId)},
                                  {UI_MSG_PARTY_RESULT, {r.code, 0}, Coded(textId)}}));
            // A refused repeat must not disturb the first request: in "enter, pending" the battle
            // bit stays set.
            EXPECT_EQ(PartyCliGetFlags(), flagsBefore);
        }
        EXPECT_TRUE(Sent().empty());
        // The next row builds party 5 again and needs empty tables for it.
        PartyCliReset();
    }
}

// What each request that passes its checks sends and which pending bit it sets; those that
// do not apply send nothing and say nothing.
TEST_F(PartyRequest, SentRequestsAndTheirPendingBits) {
    struct Row {
        const char* name;
        bool leader;
        std::vector<std::function<void(PartyRequest&)>> steps;
        std::function<u32()> request;
        // 81 when the request went out, 0 when it did not apply and was dropped silently.
        u32 result;
        std::vector<u32> sent;
        u32 flagsSet;  // its pending bit (flag 4 for its own request)
    };
    const auto entered = M(0x1b8);
    // The row's lambda captures this by reference, so it must live as long as the rows do.
    const u8 key[16] = {1, 2, 3};
    // PartyCliSendA6 needs 0x1d7 received, the lead and no mode; the three rows after its
    // successful one each take away one of these. PartyCliJoinOther sends 0xa5 for map 4 but 0xa4
    // for 877, the fake's current map.
    const Row rows[] = {
        {"enter", true, {}, PartyCliBattleEnter, 81, {0x97}, PARTY_FLAG_BATTLE_PENDING},
        {"leave", true, {entered}, PartyCliBattleLeave, 81, {0x98}, PARTY_FLAG_BATTLE_PENDING},
        {"0xa2", false, {}, PartyCliSendA2, 81, {0xa2}, PARTY_FLAG_A2_PENDING},
        {"join",
         true,
         {entered},
         [] { return PartyCliJoinBattle(3, u"go"); },
         81,
         {0xa3},
         PARTY_FLAG_JOIN_PENDING},
        {"join by event",
         true,
         {entered, M(0x1b2, {6u, 1u, std::u16string(u"E"), 0u, 0u, 0u})},
         [] { return PartyCliJoinBattleByEvent(0); },
         81,
         {0xa3},
         PARTY_FLAG_JOIN_PENDING},
        {"special", true, {}, [] { return PartyCliJoinSpecial(1); }, 81, {0xa4}, PARTY_FLAG_JOIN_PENDING},
        {"other", true, {}, [] { return PartyCliJoinOther(4, 5, 6); }, 81, {0xa5}, PARTY_FLAG_JOIN_PENDING},
        {"other as special",
         true,
         {},
         [] { return PartyCliJoinOther(877, 5, 6); },
         81,
         {0xa4},
         PARTY_FLAG_JOIN_PENDING},
        {"0xa6", true, {M(0x1d7)}, PartyCliSendA6, 81, {0xa6}, PARTY_FLAG_JOIN_PENDING},
        {"0xa6 without flag 5", true, {}, PartyCliSendA6, 0, {}, 0},
        {"0xa6 not leading", false, {M(0x1d7)}, PartyCliSendA6, 0, {}, 0},
        {"0xa6 in a mode",
         true,
         {M(0x1d7), M(0x1d8, {1u, 0u, std::u16string(u"")})},
         PartyCliSendA6,
         0,
         {},
         0},
        {"leave the party", false, {}, PartyCliLeave, 81, {0xa1}, 0},
        {"flag 4", false, {}, [] { return PartyCliSetFlag4(1); }, 81, {0x9a}, PARTY_FLAG_4},
        {"invite agent", true, {}, [] { return PartyCliInviteAgent(9); }, 81, {0x9e}, 0},
        {"invite player", true, {}, [] { return PartyCliInvitePlayer(9); }, 81, {0x9f}, 0},
        {"invite by name", true, {}, [] { return PartyCliInviteByName(u"Rurik"); }, 81, {0xa0}, 0},
        {"kick henchman", true, {}, [] { return PartyCliKickHenchman(9); }, 81, {0xa7}, 0},
        {"kick player", true, {}, [] { return PartyCliKickPlayer(7); }, 81, {0xa8}, 0},
        {"invite, not leading", false, {}, [] { return PartyCliInviteByName(u"Rurik"); }, 0, {}, 0},
        {"0xae", false, {}, [] { return PartyCliSendAE(3); }, 81, {0xae}, 0},
        {"travel by key", false, {}, [&key] { return PartyCliTravelByKey(key, 1); }, 81, {0xaf}, 0},
        {"travel", false, {}, [] { return PartyCliTravel(100, 1, 2, 3, 4); }, 81, {0xb0}, 0},
        {"travel kind 2", false, {}, [] { return PartyCliTravelKind2(1); }, 81, {0xb1}, 0},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        Setup(r.leader, r.steps);
        const u32 before = PartyCliGetFlags();
        EXPECT_EQ(r.request(), r.result);
        EXPECT_EQ(Sent(), r.sent);
        // Bits from the steps must remain, and a row with flagsSet 0 must leave the flags exactly
        // as they were.
        EXPECT_EQ(PartyCliGetFlags(), before | r.flagsSet);
        EXPECT_TRUE(s_heard.empty());
        PartyCliReset();
    }
    // Leaving needs someone else in the party: a henchman or hero counts.
    OwnParty(true, {3});
    EXPECT_EQ(PartyCliLeave(), PARTY_RESULT_NONE);
    EXPECT_TRUE(Sent().empty() && s_heard.empty());
    // No second player joins: this message alone turns the answer from PARTY_RESULT_NONE into
    // PARTY_RESULT_SENT.
    Msg(0x1c1, {0u, 3u, 60u, 0u, 0u});
    Clear();
    EXPECT_EQ(PartyCliLeave(), PARTY_RESULT_SENT);
    EXPECT_EQ(Sent(), (std::vector<u32>{0xa1}));
}

// Server messages that contradict the state: each is logged and left; the state stays as it
// was and nothing is broadcast.
TEST_F(PartyRequest, RefusedServerMessages) {
    struct Row {
        const char* name;
        std::vector<std::function<void(PartyRequest&)>> steps;
        u32 id;
        std::vector<Arg> args;
        const char* logged;
    };
    // Begins and ends the building, so party 20 is known and a later 0x1d1 is not blocked. No
    // 0x1b1 names it, so the own party stays 5.
    const auto party20 = [](PartyRequest& t) {
        t.Msg(0x1d1, {20u});
        t.Msg(0x1d2, {20u});
    };
    // Each message differs from an acceptable one by its id or by the state before it. For "mode
    // ended without the lock", 0x1b9 comes between the mode's start and its end, so the end
    // arrives with no lock held.
    const Row rows[] = {
        {"own party unknown", {}, 0x1b1, {33u, 1u}, "party 33 is not known"},
        {"own party past the ids", {}, 0x1b1, {0xFFFFu, 0u}, "party 65535 is not known"},
        {"player added to no party", {}, 0x1ca, {33u, 1u, 0u}, "party 33 is not known"},
        {"bit 2 cleared, no player", {}, 0x1cb, {5u, 99u}, "player 99 is not in party 5"},
        {"bit 2 set, no party", {}, 0x1cc, {33u, 3u}, "party 33 is not known"},
        {"bit 0 set, no player", {}, 0x1cd, {0u, 99u}, "player 99 is not in party 0"},
        {"bit 0 cleared, no player", {}, 0x1ce, {5u, 99u}, "player 99 is not in party 5"},
        {"bit 1, no player", {}, 0x1d0, {5u, 99u, 1u}, "player 99 is not in party 5"},
        {"removed, no player", {}, 0x1cf, {5u, 99u}, "player 99 is not in party 5"},
        {"building twice", {M(0x1d1, {6u})}, 0x1d1, {7u}, "while party 6 is being built"},
        {"building ends for another", {M(0x1d1, {6u})}, 0x1d2, {8u}, "party 8, which is not being built"},
        {"building ends unbegun", {}, 0x1d2, {6u}, "party 6, which is not being built"},
        {"invitation, no party", {}, 0x1c3, {33u}, "party 33 is not known"},
        {"invitation, linked", {party20, M(0x1c3, {20u})}, 0x1c4, {20u}, "already in an invitation list"},
        {"invitation end, unlinked", {party20}, 0x1c5, {20u}, "not in that invitation list"},
        {"invitation end, other list",
         {party20, M(0x1c3, {20u})},
         0x1c6,
         {20u},
         "not in that invitation list"},
        {"left without the lock", {}, 0x1b9, {}, "0x1b9 without the membership lock"},
        {"mode ended without the lock",
         {M(0x1d8, {2u, 0u, std::u16string(u"")}), M(0x1b9)},
         0x1d8,
         {0u, 0u, std::u16string(u"")},
         "without the membership lock"},
        {"battle slot past the table", {}, 0x1b6, {4u}, "slot 4 past the battle table"},
        {"join notice 8", {}, 0x1e3, {8u}, "notice 8 has no text"},
        {"battle notice 200", {}, 0x1e4, {200u}, "notice 200 has no text"},
        {"search entry unknown", {}, 0x1de, {40u}, "no entry 40"},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        Setup(true, r.steps);
        // Taken after the steps, because their changes are part of the state that must be kept.
        const std::string before = Snapshot();
        // The log lasts for the whole test and several rows expect the same text, such as "party
        // 33 is not known", so the check is on the increase by one and not on the total.
        const size_t logged = m_log.Count(r.logged);
        // Msg also expects the handler to return 1 and the invariants to hold, so a refused
        // message is still reported as handled.
        Msg(r.id, r.args);
        EXPECT_EQ(m_log.Count(r.logged), logged + 1);
        EXPECT_EQ(Snapshot(), before);
        EXPECT_TRUE(s_heard.empty());
        EXPECT_TRUE(s_fakes.calls.empty());
        // Also drops a half-built party: after "building twice" party 6 is still open and would
        // block the 0x1d1 of the next Setup.
        PartyCliReset();
    }
}
