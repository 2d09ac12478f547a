// The party search: entries mirrored from the server, the own entry, the two ask sets and
// their broadcasts, and the search requests' local checks.
#include "Tests/Kx/Party/PartyFixture.h"

using namespace PartyTest;

namespace {

using H = std::vector<Heard>;

class PartySearch : public Fixture {
public:
    // An entry: f1 index, f2, f3..f7, f8 and f9 names, f10..f12, f13.
    void Entry(u32 index, u32 base = 10) {
        Msg(0x1dc, {index, base + 2, base + 3, base + 4, base + 5, base + 6, base + 7,
                    std::u16string(u"Party of Ash"), std::u16string(u"Ash"), base + 10, base + 11, base + 12,
                    0x80000000u + base});
    }
};

}  // namespace

TEST_F(PartySearch, EntriesStoredInTheirFieldOrder) {
    Entry(4);
    const PartyClient::SearchEntry* e = PartyCliSearchGet(4);
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(std::vector<u32>(
                  {e->index, e->f2, e->f3, e->f4, e->f5, e->f6, e->f7, e->f10, e->f11, e->f12, e->f13}),
              std::vector<u32>({4, 12, 13, 14, 15, 16, 17, 20, 21, 22, 0x8000000Au}));
    EXPECT_EQ(std::u16string(e->name1), u"Party of Ash");
    EXPECT_EQ(std::u16string(e->name2), u"Ash");
    EXPECT_EQ(PartyCliSearchGet(3), nullptr);
    EXPECT_EQ(PartyCliSearchGet(70000), nullptr);
    Entry(4, 30);  // the same index again: changed, mask 0
    Entry(1);
    std::vector<u32> found;
    for (u32 position = 0; const PartyClient::SearchEntry* s = PartyCliSearchEnum(&position);)
        found.push_back(s->index);
    EXPECT_EQ(found, (std::vector<u32>{1, 4}));
    // 0x1df moves f4 and f5; 0x1e0 changes f6 (mask 4) and f7 (mask 2) where they differ.
    Msg(0x1df, {4u, 1u, 2u});
    Msg(0x1e0, {4u, 36u, 37u});  // as stored: nothing
    Msg(0x1e0, {4u, 36u, 9u});
    Msg(0x1e0, {4u, 8u, 9u});
    Msg(0x1e0, {4u, 1u, 2u});
    Msg(0x1df, {9u, 1u, 2u});  // no entry: nothing
    Msg(0x1e0, {9u, 1u, 2u});
    e = PartyCliSearchGet(4);
    EXPECT_EQ(std::vector<u32>({e->f4, e->f5, e->f6, e->f7}), std::vector<u32>({1, 2, 1, 2}));
    EXPECT_EQ(s_heard, (H{
                           {UI_MSG_PARTY_SEARCH_ADDED, {4}, u""},
                           {UI_MSG_PARTY_SEARCH_CHANGED, {4, 0}, u""},
                           {UI_MSG_PARTY_SEARCH_ADDED, {1}, u""},
                           {UI_MSG_PARTY_SEARCH_CHANGED, {4, 1}, u""},
                           {UI_MSG_PARTY_SEARCH_CHANGED, {4, 2}, u""},
                           {UI_MSG_PARTY_SEARCH_CHANGED, {4, 4}, u""},
                           {UI_MSG_PARTY_SEARCH_CHANGED, {4, 6}, u""},
                       }));
}

// Asks between entries: only those that name the own entry count, and both entries must exist.
TEST_F(PartySearch, AskSetsOfTheOwnEntry) {
    for (u32 i : {2u, 5u, 9u, 40u})
        Entry(i);
    Msg(0x1da, {2u, 9u});  // no own entry yet: nothing
    Msg(0x1dd, {5u});
    EXPECT_EQ(PartyCliSearchGetOwnIndex(), 5u);
    Clear();
    Msg(0x1da, {5u, 40u});  // asked by the own entry
    Msg(0x1da, {9u, 5u});   // the own entry is asked
    Msg(0x1da, {2u, 9u});   // neither is the own entry
    Msg(0x1da, {5u, 33u});  // no entry 33
    Msg(0x1db, {2u, 9u});
    EXPECT_TRUE(PartyCliSearchHasOutgoing(40));
    EXPECT_TRUE(PartyCliSearchHasIncoming(9));
    EXPECT_FALSE(PartyCliSearchHasIncoming(40));
    EXPECT_FALSE(PartyCliSearchHasOutgoing(33));
    EXPECT_FALSE(PartyCliSearchHasOutgoing(100000));  // beyond the stored words
    EXPECT_EQ(Ids(), (std::vector<u32>{UI_MSG_PARTY_SEARCH_ASKED_OUT, UI_MSG_PARTY_SEARCH_ASKED_IN}));
    EXPECT_EQ(s_heard[0].words, (std::vector<uintptr_t>{40}));
    EXPECT_EQ(s_heard[1].words, (std::vector<uintptr_t>{9}));
    Clear();
    Msg(0x1db, {9u, 5u});
    EXPECT_FALSE(PartyCliSearchHasIncoming(9));
    // An entry removed leaves both sets, with one word when it was in either.
    Msg(0x1de, {40u});
    Msg(0x1de, {2u});
    EXPECT_FALSE(PartyCliSearchHasOutgoing(40));
    EXPECT_EQ(PartyCliSearchGet(40), nullptr);
    EXPECT_EQ(s_heard, (H{
                           {UI_MSG_PARTY_SEARCH_ASK_ENDED, {9}, u""},
                           {UI_MSG_PARTY_SEARCH_ASK_ENDED, {40}, u""},
                           {UI_MSG_PARTY_SEARCH_REMOVED, {40}, u""},
                           {UI_MSG_PARTY_SEARCH_REMOVED, {2}, u""},
                       }));
    // A new own entry empties both sets.
    Msg(0x1da, {9u, 5u});
    Msg(0x1dd, {9u});
    EXPECT_FALSE(PartyCliSearchHasIncoming(9));
    // A reset releases the entries but keeps the own index and the sets.
    Msg(0x1da, {9u, 5u});
    EXPECT_TRUE(PartyCliSearchHasOutgoing(5));
    PartyCliReset();
    EXPECT_EQ(PartyCliSearchGet(5), nullptr);
    EXPECT_EQ(PartyCliSearchGetOwnIndex(), 9u);
    EXPECT_TRUE(PartyCliSearchHasOutgoing(5));
}

TEST_F(PartySearch, RequestsTheirChecks) {
    Entry(3);
    EXPECT_EQ(PartyCliSearchPost(1, u"LF healer", 3), PARTY_RESULT_NONE);  // not the leader
    EXPECT_EQ(PartyCliSearchSendAA(), PARTY_RESULT_NONE);
    EXPECT_EQ(PartyCliSearchSendAB(4), PARTY_RESULT_NONE);  // no entry
    EXPECT_EQ(PartyCliSearchSendAC(4), PARTY_RESULT_NONE);
    EXPECT_EQ(PartyCliSearchSendAD(1), PARTY_RESULT_NONE);  // no own entry
    EXPECT_TRUE(Sent().empty());
    Msg(0x1c9, {1u});
    Msg(0x1dd, {3u});
    EXPECT_EQ(PartyCliSearchPost(1, u"LF healer", 3), PARTY_RESULT_SENT);
    EXPECT_EQ(PartyCliSearchSendAA(), PARTY_RESULT_SENT);
    EXPECT_EQ(PartyCliSearchSendAB(3), PARTY_RESULT_SENT);
    EXPECT_EQ(PartyCliSearchSendAC(3), PARTY_RESULT_SENT);
    EXPECT_EQ(PartyCliSearchSendAD(1), PARTY_RESULT_SENT);
    EXPECT_EQ(Sent(), (std::vector<u32>{0xa9, 0xaa, 0xab, 0xac, 0xad}));
}
