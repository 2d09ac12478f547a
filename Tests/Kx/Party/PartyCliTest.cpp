// The party client's state from its server messages: the own party and its getters, members
// in their order and by lookup, building bursts, the player-value stack, attached agents, the
// battle table against the mission client's tournaments, the membership lock and the mode,
// invitations, the listing and the notices.
#include "Kx/Const/ConstMission.h"
#include "Kx/Party/PartyTextTable.h"
#include "Tests/Kx/Party/PartyFixture.h"
#include "Tools/ContentBuilder/CbConstText.h"
#include "Tools/ContentBuilder/CbItemText.h"
#include "Tools/ContentBuilder/CbStringFile.h"

using namespace PartyTest;
using PartyClient::Member;

namespace {

using H = std::vector<Heard>;
using Members = std::vector<std::pair<u32, u32>>;  // {kind, id}

Members MembersOf(u32 party) {
    Members out;
    for (u32 i = 0; const Member* m = PartyCliGetMember(party, i); ++i) {
        EXPECT_EQ(m->index, i);
        out.emplace_back(m->kind, m->id);
    }
    return out;
}

class PartyCli : public Fixture {};

}  // namespace

TEST_F(PartyCli, WithoutAnOwnPartyEveryGetterAnswersNothing) {
    EXPECT_EQ(PartyCliGetPartyId(), 0u);
    EXPECT_EQ(PartyCliGetPlayerCount(0), 0u);
    EXPECT_EQ(PartyCliGetPlayer(0, 0), nullptr);
    u32 index = 99;
    EXPECT_FALSE(PartyCliFindPlayer(0, 3, &index));
    EXPECT_EQ(PartyCliGetHenchmanCount(0), 0u);
    EXPECT_EQ(PartyCliGetHenchman(0, 0), nullptr);
    EXPECT_EQ(PartyCliGetHeroCount(0), 0u);
    EXPECT_EQ(PartyCliGetHero(0, 0), nullptr);
    EXPECT_EQ(PartyCliGetAttachedCount(0), 0u);
    EXPECT_EQ(PartyCliGetAttached(0, 0), nullptr);
    EXPECT_EQ(PartyCliGetMember(0, 0), nullptr);
    EXPECT_EQ(PartyCliFindMemberByAgent(0, 1), nullptr);
    EXPECT_EQ(PartyCliFindMemberByPlayer(0, 1), nullptr);
    EXPECT_EQ(PartyCliGetPartyValue(0), 0u);
    EXPECT_EQ(PartyCliGetPlayerFlag1(0, 3), 1u);  // no party: 1
    EXPECT_EQ(PartyCliGetRecentPlayer(0), nullptr);
    EXPECT_EQ(PartyCliGetPlayerCount(40000), 0u);  // an id past the array
    u32 position = 0;
    EXPECT_EQ(PartyCliEnumBattles(&position), nullptr);
    EXPECT_EQ(PartyCliGetListing(), nullptr);
    // A player value without an own party changes nothing and says nothing.
    PartyCliSetPlayerValue(3, 9);
    EXPECT_TRUE(s_heard.empty());
}

// The own party from a building burst and 0x1b1; every change of a player, henchman and hero
// with its broadcast (the own party reported as 0) and the refreshes of the agent views.
TEST_F(PartyCli, OwnPartyChangesAndTheirBroadcasts) {
    Msg(0x1d1, {5u});
    Msg(0x1ca, {5u, 3u, 7u});  // the state keeps bits 0 and 1
    Msg(0x1d2, {5u});
    Msg(0x1b1, {5u, 1u});
    EXPECT_EQ(PartyCliGetPartyId(), 5u);
    EXPECT_TRUE(PartyCliIsFlag7());
    EXPECT_EQ(PartyCliGetPlayer(0, 0)->state, 3u);
    EXPECT_EQ(PartyCliGetPlayer(5, 0), PartyCliGetPlayer(0, 0));
    EXPECT_EQ(s_heard, (H{{UI_MSG_PARTY_OWN_PARTY, {5, 1}, u""}, {UI_MSG_PARTY_LEADER, {}, u""}}));
    EXPECT_EQ(s_fakes.calls, (std::vector<std::string>{"all", "all"}));
    Clear();

    Msg(0x1ca, {0u, 7u, 4u});
    Msg(0x1cc, {5u, 7u});
    Msg(0x1cd, {0u, 7u});
    Msg(0x1d0, {0u, 7u, 1u});
    Msg(0x1cb, {0u, 7u});
    Msg(0x1ce, {0u, 7u});
    EXPECT_EQ(PartyCliGetPlayerFlag1(0, 7), 1u);
    EXPECT_EQ(PartyCliGetPlayer(0, 1)->state, PARTY_PLAYER_BIT1);
    Msg(0x1be, {0u, 50u, std::u16string(u"Mhenlo"), 1u, 2u});
    Msg(0x1be, {0u, 50u, std::u16string(u"Again"), 1u, 2u});  // already there
    EXPECT_EQ(std::u16string(PartyCliGetHenchman(0, 0)->name), u"Mhenlo");
    Msg(0x1c1, {0u, 3u, 60u, 9u, 4u});
    u32 owner = 0;
    ASSERT_TRUE(PartyCliFindHero(0, 60, &owner));
    EXPECT_EQ(owner, 3u);
    const PartyClient::Hero* hero = PartyCliGetHero(0, 0);
    EXPECT_EQ(std::vector<u32>(
                  {hero->agentId, hero->ownerId, hero->valueA, hero->zero[0], hero->zero[1], hero->valueB}),
              std::vector<u32>({60, 3, 9, 0, 0, 4}));
    Msg(0x1c2, {0u, 3u, 60u});
    Msg(0x1bf, {0u, 50u});
    Msg(0x1bf, {0u, 50u});  // not there: nothing
    Msg(0x1cf, {0u, 7u});
    Msg(0x1d9, {5u, 6u});
    EXPECT_EQ(PartyCliGetPartyValue(0), 6u);
    EXPECT_EQ(s_heard, (H{
                           {UI_MSG_PARTY_PLAYER_ADDED, {0, 7}, u""},
                           {UI_MSG_PARTY_PLAYER_BIT2_SET, {0, 7}, u""},
                           {UI_MSG_PARTY_PLAYER_BIT0_SET, {0, 7}, u""},
                           {UI_MSG_PARTY_PLAYER_BIT1, {0, 7}, u""},
                           {UI_MSG_PARTY_PLAYER_BIT2_CLEARED, {0, 7}, u""},
                           {UI_MSG_PARTY_PLAYER_BIT0_CLEARED, {0, 7}, u""},
                           {UI_MSG_PARTY_HENCHMAN_ADDED, {0, 50}, u""},
                           {UI_MSG_PARTY_HERO_ADDED, {0, 60}, u""},
                           {UI_MSG_PARTY_HERO_REMOVED, {0, 60, 3, 9}, u""},
                           {UI_MSG_PARTY_HENCHMAN_REMOVED, {0, 50}, u""},
                           {UI_MSG_PARTY_PLAYER_REMOVED, {0, 7}, u""},
                           {UI_MSG_PARTY_VALUE, {0, 6}, u""},
                       }));
    EXPECT_EQ(s_fakes.calls,
              (std::vector<std::string>{"agent 50", "agent 60", "agent 60", "agent 50", "agent 1007"}));
    // A hero whose first value is 0 leaves without a word; clearing the henchmen refreshes all.
    Clear();
    Msg(0x1c1, {0u, 3u, 61u, 0u, 4u});
    Msg(0x1c2, {0u, 3u, 61u});
    Msg(0x1c0, {0u});
    EXPECT_EQ(Ids(), (std::vector<u32>{UI_MSG_PARTY_HERO_ADDED, UI_MSG_PARTY_HENCHMEN_CLEARED}));
    EXPECT_EQ(s_fakes.calls.back(), "all");
}

// Each player is followed by its heroes, then come the henchmen and the attached agents; the
// lookups find members whatever order they arrived in.
TEST_F(PartyCli, MembersInOrderAndByLookup) {
    OwnParty(true, {9, 3});
    Msg(0x1be, {0u, 80u, std::u16string(u"Alesia"), 0u, 0u});
    Msg(0x1c1, {0u, 3u, 70u, 1u, 0u});
    Msg(0x1c1, {0u, 9u, 20u, 1u, 0u});
    Msg(0x1c1, {0u, 3u, 10u, 1u, 0u});
    PartyCliAttachAgent(0, 40);
    EXPECT_EQ(MembersOf(0), (Members{{0, 9}, {1, 20}, {0, 3}, {1, 70}, {1, 10}, {1, 80}, {1, 40}}));
    for (auto [agent, index] :
         std::vector<std::pair<u32, u32>>{{20, 1}, {70, 3}, {10, 4}, {80, 5}, {40, 6}}) {
        const Member* m = PartyCliFindMemberByAgent(0, agent);
        ASSERT_NE(m, nullptr) << agent;
        EXPECT_EQ(m->index, index) << agent;
    }
    EXPECT_EQ(PartyCliFindMemberByPlayer(0, 3)->index, 2u);
    EXPECT_EQ(PartyCliFindMemberByPlayer(0, 9)->index, 0u);
    EXPECT_EQ(PartyCliFindMemberByPlayer(0, 4), nullptr);
    EXPECT_EQ(PartyCliFindMemberByAgent(0, 0xFFFFFFFF), nullptr);
    // A new player, heard after the others, takes its place after the players before it.
    Msg(0x1ca, {0u, 1u, 0u});
    EXPECT_EQ(PartyCliFindMemberByPlayer(0, 1)->index, 5u);
    EXPECT_EQ(PartyCliFindMemberByAgent(0, 80)->index, 6u);
}

// Player, henchman and hero messages between 0x1d1 and 0x1d2 build a party quietly; at 0x1d2
// its lists replace the live party's, which keeps its attached agents and value.
TEST_F(PartyCli, BuildingBurstReplacesThePartyAtItsEnd) {
    OwnParty(false);
    PartyCliAttachAgent(0, 44);
    Msg(0x1d9, {0u, 2u});
    Clear();
    Msg(0x1d1, {5u});
    Msg(0x1ca, {5u, 8u, 0u});
    Msg(0x1be, {5u, 51u, std::u16string(u"Orion"), 0u, 0u});
    Msg(0x1c1, {5u, 8u, 61u, 0u, 0u});
    Msg(0x1cd, {5u, 8u});
    EXPECT_TRUE(s_heard.empty());
    EXPECT_EQ(MembersOf(0), (Members{{0, 3}, {0, 7}, {1, 44}}));  // the live party as it was
    Msg(0x1d2, {5u});
    EXPECT_TRUE(s_heard.empty());
    EXPECT_EQ(MembersOf(0), (Members{{0, 8}, {1, 61}, {1, 51}, {1, 44}}));
    EXPECT_EQ(PartyCliGetPlayer(0, 0)->state, PARTY_PLAYER_BIT0);
    EXPECT_EQ(PartyCliGetPartyValue(0), 2u);
    // Another party, unknown before, is stored under its id.
    Msg(0x1d1, {12u});
    Msg(0x1ca, {12u, 30u, 0u});
    Msg(0x1d2, {12u});
    EXPECT_EQ(MembersOf(12), (Members{{0, 30}}));
    EXPECT_TRUE(s_heard.empty());
}

// The player-value stack: each non-zero value pushes its player, a cleared one takes it out;
// the broadcast names the player, the newest remaining one, or nobody.
TEST_F(PartyCli, PlayerValueStack) {
    OwnParty(false, {3, 7, 9});
    struct Step {
        u32 player, value;
        std::vector<uintptr_t> heard;
        std::vector<u32> newestFirst;
    };
    const Step steps[] = {
        {3, 100, {3, 100}, {3}},    {7, 200, {7, 200}, {7, 3}},
        {3, 101, {3, 101}, {3, 7}},                       // a new value moves the player to the top
        {3, 0, {7, 200}, {7}},                            // the newest cleared: the next newest is named
        {9, 300, {9, 300}, {9, 7}}, {7, 0, {0, 0}, {9}},  // not the newest: nobody
        {9, 0, {0, 0}, {}},         {4, 5, {}, {}},       // not in the party: nothing at all
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(testing::Message() << s.player << "=" << s.value);
        Clear();
        PartyCliSetPlayerValue(s.player, s.value);
        if (s.heard.empty())
            EXPECT_TRUE(s_heard.empty());
        else
            EXPECT_EQ(s_heard, (H{{UI_MSG_PARTY_PLAYER_VALUE, s.heard, u""}}));
        std::vector<u32> stack;
        for (u32 n = 0; const PartyClient::Player* p = PartyCliGetRecentPlayer(n); ++n)
            stack.push_back(p->playerId);
        EXPECT_EQ(stack, s.newestFirst);
    }
    // A player who leaves the party leaves the stack: the others keep their place.
    PartyCliSetPlayerValue(3, 1);
    PartyCliSetPlayerValue(7, 2);
    PartyCliSetPlayerValue(9, 3);
    Msg(0x1cf, {0u, 7u});
    EXPECT_EQ(PartyCliGetRecentPlayer(0)->playerId, 9u);
    EXPECT_EQ(PartyCliGetRecentPlayer(1)->playerId, 3u);
    EXPECT_EQ(PartyCliGetRecentPlayer(2), nullptr);
}

TEST_F(PartyCli, AttachedAgents) {
    PartyCliAttachAgent(0, 5);  // no own party: nothing
    EXPECT_TRUE(s_heard.empty());
    PartyCliAttachAgent(31, 77);  // an unknown party is made under its id
    PartyCliAttachAgent(31, 77);
    EXPECT_EQ(PartyCliGetAttachedCount(31), 1u);
    EXPECT_EQ(*PartyCliGetAttached(31, 0), 77u);
    PartyCliDetachAgent(31, 78);  // not there: only the refresh
    PartyCliDetachAgent(31, 77);
    PartyCliAttachAgent(PARTY_MAX_ID + 1, 1);  // past the ids: refused
    EXPECT_TRUE(m_log.Contains("past the party ids"));
    EXPECT_EQ(s_heard, (H{{UI_MSG_PARTY_ATTACHED_ADDED, {31, 77}, u""},
                          {UI_MSG_PARTY_ATTACHED_REMOVED, {31, 77}, u""}}));
    EXPECT_EQ(s_fakes.calls, (std::vector<std::string>{"agent 77", "agent 78", "agent 77"}));
}

// Battles: type 6 is added without a word, 20 slots take no more, and the guide shows an entry
// only as the mission client's tournaments allow.
TEST_F(PartyCli, BattleTableAndItsEnumeration) {
    s_fakes.tournaments = {{10, false}, {11, true}};
    struct Row {
        u32 slot, type, eventId;
    };
    const Row rows[] = {{1, 1, 0},  {2, 1, 9},  {3, 6, 10}, {4, 6, 11},
                        {5, 7, 11}, {6, 8, 10}, {7, 6, 0},  {9, 8, 11}};
    for (const Row& r : rows)
        Msg(0x1b2, {r.slot, r.type, std::u16string(u"Arena"), 4u, 5u, r.eventId});
    EXPECT_EQ(HeardOf(UI_MSG_PARTY_BATTLES).size(), 5u);  // not for the three of type 6
    std::vector<u32> shown;
    for (u32 position = 0; const PartyClient::Battle* b = PartyCliEnumBattles(&position);)
        shown.push_back(b->slot);
    EXPECT_EQ(shown, (std::vector<u32>{1, 3, 5, 9}));
    const PartyClient::Battle* b = PartyCliGetBattle(3);
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(std::vector<u32>({b->slot, b->type, b->value, b->value8, b->eventId}),
              std::vector<u32>({3, 6, 4, 5, 10}));
    EXPECT_EQ(std::u16string(b->name), u"Arena");
    EXPECT_EQ(PartyCliGetBattle(8), nullptr);
    // Replaced in place; deleted; a quiet add; the table's limit.
    Clear();
    Msg(0x1b4, {1u, 2u, std::u16string(u"Hall"), 0u, 0u, 0u});
    EXPECT_EQ(PartyCliGetBattle(1)->type, 2u);
    Msg(0x1b6, {1u});
    EXPECT_EQ(PartyCliGetBattle(1), nullptr);
    Msg(0x1b2, {19u, 1u, std::u16string(u"Last"), 0u, 0u, 0u});
    Msg(0x1b2, {12u, 1u, std::u16string(u"Full"), 0u, 0u, 0u});
    EXPECT_EQ(PartyCliGetBattle(12), nullptr);
    Msg(0x1b5);
    Msg(0x1b3);
    EXPECT_EQ(PartyCliGetBattle(3), nullptr);
    EXPECT_EQ(Ids(), std::vector<u32>(4, UI_MSG_PARTY_BATTLES));
}

// The battle requests' round trip: enter (the lock taken), the answer, leave (the lock freed).
TEST_F(PartyCli, BattleEnteredAndLeftWithTheLock) {
    OwnParty(true);
    ASSERT_EQ(PartyCliBattleEnter(), PARTY_RESULT_SENT);
    EXPECT_EQ(PartyCliGetFlags() & PARTY_FLAGS_PENDING, PARTY_FLAG_BATTLE_PENDING);
    Msg(0x1b8);
    EXPECT_TRUE(PartyCliIsFlag6());
    EXPECT_TRUE(PartyCliIsMembershipLocked());
    EXPECT_EQ(PartyCliGetFlags() & PARTY_FLAGS_PENDING, 0u);
    Msg(0x1b2, {1u, 1u, std::u16string(u"A"), 0u, 0u, 0u});
    ASSERT_EQ(PartyCliBattleLeave(), PARTY_RESULT_SENT);
    Msg(0x1b9);
    EXPECT_FALSE(PartyCliIsFlag6());
    EXPECT_FALSE(PartyCliIsMembershipLocked());
    EXPECT_EQ(PartyCliGetBattle(1), nullptr);
    EXPECT_EQ(Sent(), (std::vector<u32>{0x97, 0x98}));
    EXPECT_EQ(Ids(), (std::vector<u32>{UI_MSG_PARTY_MEMBERSHIP_LOCK, UI_MSG_PARTY_BATTLE_ENTERED,
                                       UI_MSG_PARTY_BATTLES, UI_MSG_PARTY_BATTLES,
                                       UI_MSG_PARTY_MEMBERSHIP_LOCK, UI_MSG_PARTY_BATTLE_ENTERED}));
    EXPECT_EQ(HeardOf(UI_MSG_PARTY_BATTLE_ENTERED)[1].words, (std::vector<uintptr_t>{0}));
    // A battle answer clears the pending bit and is said in the chat.
    ASSERT_EQ(PartyCliBattleEnter(), PARTY_RESULT_SENT);
    Clear();
    Msg(0x1b7, {56u});
    EXPECT_EQ(PartyCliGetFlags() & PARTY_FLAG_BATTLE_PENDING, 0u);
    const std::u16string text = PartyCliResultText(56);
    EXPECT_EQ(s_heard, (H{{UI_MSG_CHAT_TEXT, {10, 0}, text}, {UI_MSG_PARTY_BATTLE_ANSWER, {56, 0}, text}}));
}

// Mode 2 after mode 0 takes the lock once (with the notice when there is a text); another
// mode 2 changes only the flag bits; mode 0 frees the lock.
TEST_F(PartyCli, ModeTakesTheLockOnce) {
    OwnParty(true);
    Msg(0x1d8, {2u, 1u, std::u16string(u"")});
    EXPECT_EQ(Ids(), (std::vector<u32>{UI_MSG_PARTY_MEMBERSHIP_LOCK, UI_MSG_PARTY_MODE}));
    EXPECT_TRUE(PartyCliHasMode());
    EXPECT_EQ(PartyCliGetFlags() & PARTY_FLAG_3, PARTY_FLAG_3);
    Clear();
    Msg(0x1d8, {2u, 0u, std::u16string(u"")});
    EXPECT_TRUE(s_heard.empty());
    EXPECT_EQ(PartyCliGetFlags() & PARTY_FLAG_3, 0u);
    EXPECT_TRUE(PartyCliIsMembershipLocked());
    EXPECT_EQ(s_fakes.calls, (std::vector<std::string>{"tournaments"}));
    Msg(0x1d8, {0u, 0u, std::u16string(u"")});
    EXPECT_FALSE(PartyCliIsMembershipLocked());
    EXPECT_EQ(Ids(), (std::vector<u32>{UI_MSG_PARTY_MODE, UI_MSG_PARTY_MEMBERSHIP_LOCK}));
    EXPECT_EQ(HeardOf(UI_MSG_PARTY_MODE)[0].words, (std::vector<uintptr_t>{0}));
    // Mode 3 is busy; so is bit 0 of 0x1bc's value.
    Clear();
    const std::u16string notice = Coded(2603);
    Msg(0x1d8, {3u, 1u, notice});
    EXPECT_TRUE(PartyCliIsModeBusy());
    EXPECT_EQ(HeardOf(UI_MSG_PARTY_NOTICE), (H{{UI_MSG_PARTY_NOTICE, {0, 1, 0}, notice}}));
    Msg(0x1d8, {1u, 1u, std::u16string(u"")});
    EXPECT_FALSE(PartyCliIsModeBusy());
    Msg(0x1bc, {1u});
    EXPECT_TRUE(PartyCliIsModeBusy());
}

// Invitations: linked and unlinked with their broadcasts; only the leader answers one, and
// only one that is in its list.
TEST_F(PartyCli, Invitations) {
    OwnParty(true);
    for (u32 id : {20u, 21u, 22u}) {
        Msg(0x1d1, {id});
        Msg(0x1ca, {id, id + 100, 0u});
        Msg(0x1d2, {id});
    }
    Msg(0x1c4, {20u});
    Msg(0x1c4, {22u});
    Msg(0x1c3, {21u});
    std::vector<u32> in, out;
    PartyCliGetIncomingInvites(&in);
    PartyCliGetOutgoingInvites(&out);
    EXPECT_EQ(in, (std::vector<u32>{20, 22}));
    EXPECT_EQ(out, (std::vector<u32>{21}));
    EXPECT_TRUE(PartyCliIsInvitedPlayer(121));
    EXPECT_FALSE(PartyCliIsInvitedPlayer(120));
    EXPECT_EQ(PartyCliAcceptInvite(21), PARTY_RESULT_NONE);  // not incoming
    EXPECT_EQ(PartyCliAcceptInvite(20), PARTY_RESULT_SENT);
    EXPECT_EQ(PartyCliDeclineInvite(22), PARTY_RESULT_SENT);
    EXPECT_EQ(PartyCliCancelInvite(21), PARTY_RESULT_SENT);
    EXPECT_EQ(PartyCliCancelInvite(20), PARTY_RESULT_NONE);  // not outgoing
    EXPECT_EQ(Sent(), (std::vector<u32>{0x9b, 0x9d, 0x9c}));
    Msg(0x1c6, {20u});
    Msg(0x1c7, {22u});
    Msg(0x1c5, {21u});
    Msg(0x1c3, {20u});
    Msg(0x1c8, {20u});
    EXPECT_EQ(s_heard, (H{
                           {UI_MSG_PARTY_INVITE_IN, {20}, u""},
                           {UI_MSG_PARTY_INVITE_IN, {22}, u""},
                           {UI_MSG_PARTY_INVITE_OUT, {21}, u""},
                           {UI_MSG_PARTY_INVITE_REMOVED, {20, 0}, u""},
                           {UI_MSG_PARTY_INVITE_REMOVED, {22, 2}, u""},
                           {UI_MSG_PARTY_INVITE_REMOVED, {21, 1}, u""},
                           {UI_MSG_PARTY_INVITE_OUT, {20}, u""},
                           {UI_MSG_PARTY_INVITE_REMOVED, {20, 3}, u""},
                       }));
    // A player who does not lead answers nothing.
    Msg(0x1c4, {20u});
    Msg(0x1c9, {0u});
    Clear();
    EXPECT_EQ(PartyCliAcceptInvite(20), PARTY_RESULT_NONE);
    EXPECT_EQ(PartyCliInvitePlayer(4), PARTY_RESULT_NONE);
    EXPECT_EQ(PartyCliKickPlayer(7), PARTY_RESULT_NONE);
    EXPECT_TRUE(Sent().empty());
}

// The listing comes from the server once; after that the request answers it locally.
TEST_F(PartyCli, ListingAnsweredLocallyOnceItArrived) {
    EXPECT_EQ(PartyCliRequestListing(), PARTY_RESULT_SENT);
    Msg(0x1d6, {std::vector<u32>{1, 0xFFFF, 3}, std::vector<u32>{7, 8, 9, 10, 11, 0xFFFFFFFF}});
    const PartyClient::Listing* l = PartyCliGetListing();
    ASSERT_NE(l, nullptr);
    EXPECT_EQ(std::vector<u32>(l->values, l->values + l->valueCount), (std::vector<u32>{1, 0xFFFF, 3}));
    ASSERT_EQ(l->recordCount, 2u);
    EXPECT_EQ(std::vector<u32>(&l->records[0][0], &l->records[0][0] + 6),
              (std::vector<u32>{7, 8, 9, 10, 11, 0xFFFFFFFF}));
    EXPECT_EQ(PartyCliRequestListing(), PARTY_RESULT_NONE);
    EXPECT_EQ(Sent(), (std::vector<u32>{0x99}));
    EXPECT_EQ(HeardOf(UI_MSG_PARTY_LISTING),
              (H{{UI_MSG_PARTY_LISTING, {3}, u""}, {UI_MSG_PARTY_LISTING, {3}, u""}}));
}

// The flags the server sets, its notices and texts, and the join answers.
TEST_F(PartyCli, FlagsNoticesAndJoinAnswers) {
    const std::u16string text = Coded(2600);
    Msg(0x1bd, {1u});
    Msg(0x1d4);
    Msg(0x1d7);
    Msg(0x1ba, {300u, 1u, text});
    Msg(0x1d3, {text});
    EXPECT_TRUE(PartyCliIsFlag4());
    EXPECT_TRUE(PartyCliIsFlag8());
    EXPECT_EQ(PartyCliGetFlags() & (PARTY_FLAG_3 | PARTY_FLAG_5), PARTY_FLAG_3 | PARTY_FLAG_5);
    Msg(0x1e2, {text});
    Msg(0x1e3, {2u});
    Msg(0x1e4, {7u});
    Msg(0x1e1, {43u});
    Msg(0x1bb, {2u});
    Msg(0x1d5, {56u});
    EXPECT_EQ(s_heard, (H{
                           {UI_MSG_PARTY_FLAG4, {1}, u""},
                           {UI_MSG_PARTY_FLAG8, {}, u""},
                           {UI_MSG_PARTY_FLAG5, {}, u""},
                           {UI_MSG_PARTY_NOTICE, {0, 1, 300}, text},
                           {UI_MSG_MISSION_19B, {0}, text},
                           {UI_MSG_PARTY_BATTLE_RESULT, {81, 8, 0}, text},
                           {UI_MSG_PARTY_BATTLE_RESULT, {81, 2, 0}, Coded(2612)},
                           {UI_MSG_PARTY_BATTLE_NOTICE, {7, 0}, Coded(2617)},
                           {UI_MSG_PARTY_BATTLE_RESULT, {43, 8, 0}, Coded(2599)},
                           {UI_MSG_CHAT_TEXT, {10, 0}, Coded(2600)},
                           {UI_MSG_PARTY_RESULT, {2, 0}, Coded(2600)},
                           {UI_MSG_CHAT_TEXT, {10, 0}, Coded(2603)},
                           {UI_MSG_PARTY_A2_ANSWER, {56, 0}, Coded(2603)},
                       }));
}

// Result texts: the codes with a text of their own, the others as code 43, and the parameters
// of codes 47, 48 and 69 from the current map's record (0 without a map or past the table).
TEST_F(PartyCli, ResultTextsAndTheirParameters) {
    EXPECT_EQ(std::u16string(PartyCliResultText(2)), Coded(2600));
    EXPECT_EQ(std::u16string(PartyCliResultText(56)), Coded(2603));
    for (u32 code : {0u, 1u, 42u, 43u, 80u, 81u, 255u})
        EXPECT_EQ(std::u16string(PartyCliResultText(code)), Coded(2599)) << code;
    EXPECT_EQ(std::u16string(PartyCliResultText(71)),
              std::u16string(TextEncode(2605, TEXT_PARAM_SEGMENT1, TextEncodeId(82779), 0u)));
    struct Row {
        u32 map;
        u32 w7, w8, w12, w13;
    };
    const u32* record = ConstMissionGet(5);
    const Row rows[] = {
        {5, record[7], record[8], record[12], record[13]}, {877, 0, 0, 0, 0}, {5000, 0, 0, 0, 0}};
    for (const Row& r : rows) {
        SCOPED_TRACE(r.map);
        s_fakes.mapId = r.map;
        for (u32 code : {47u, 48u}) {
            EXPECT_EQ(std::u16string(PartyCliResultText(code)),
                      std::u16string(TextEncode(code == 47 ? 2601 : 2602, TEXT_PARAM_NUM1, r.w12,
                                                TEXT_PARAM_NUM1 + 1, r.w13, 0u)));
        }
        EXPECT_EQ(std::u16string(PartyCliResultText(69)),
                  std::u16string(TextEncode(2604, TEXT_PARAM_NUM1, r.w7 - r.w8, 0u)));
    }
}

// Every text the party client says is worded in the string files, and no other wording there
// takes its id.
TEST(PartyTexts, WordedOnceInTheStringFiles) {
    std::vector<u32> ids = {PARTY_TEXT_GUILD_HALL};
    for (u32 code = 0; code < PARTY_RESULT_CODES; ++code)
        ids.push_back(PartyTextOfResult(code).textId);
    for (u32 notice = 0; notice < PARTY_NOTICES; ++notice)
        ids.push_back(PartyTextOfNotice(notice));
    EXPECT_EQ(PartyTextOfResult(43).textId, 2599u);
    EXPECT_EQ(PartyTextOfNotice(PARTY_NOTICES), 0u);
    for (u32 id : ids) {
        SCOPED_TRACE(id);
        const char16_t* word = PartyTextWord(0, id);
        ASSERT_NE(word, nullptr);
        EXPECT_EQ(CbStringFileText(nullptr, 0, id), word);
        EXPECT_EQ(CbItemTextWord(0, id), nullptr);
        EXPECT_EQ(CbConstTextWord(0, id), nullptr);
    }
}
