// The friend list through the sandbox's answers to friend requests: records by the server's
// categories, client-only records, ids reused last freed first, and what each change tells the
// friend window.
#include "Tests/Kx/Chat/ChatFixture.h"

using namespace ChatTest;

namespace {

class FriendList : public Fixture {
public:
    FriendList() { FriendStart(); }
    ~FriendList() override { FriendStop(); }
    std::vector<std::vector<uintptr_t>> Heard(u32 msg) {
        std::vector<std::vector<uintptr_t>> out;
        for (const ChatTest::Heard& h : s_heard) {
            if (h.msg == msg)
                out.push_back(h.words);
        }
        return out;
    }
    void ExpectConsistent() {
        std::string fault;
        EXPECT_TRUE(FriendCheckInvariants(&fault)) << fault;
    }
};

u32 IdOf(const char16_t* name) {
    const FriendRecord* r = FriendFindByFriendName(name);
    return r ? r->id : 0;
}

}  // namespace

TEST_F(FriendList, ServerCategoriesGoThroughTheServer) {
    StartGreeted();
    FriendAdd(u"Cato", u"Dara", 1);
    EXPECT_EQ(FriendFindByFriendName(u"Dara"), nullptr);  // until the answer
    ASSERT_TRUE(WaitMessage(GC_APP_FRIEND_REQUEST, 1));
    Run();
    const FriendRecord* dara = FriendFindByFriendName(u"Dara");
    ASSERT_NE(dara, nullptr);
    EXPECT_EQ(dara->category, 1u);
    EXPECT_EQ(dara->status, FRIEND_STATUS_UNKNOWN);
    EXPECT_EQ(Utf8(dara->characterName), "Cato");
    EXPECT_EQ(Heard(UI_MSG_FRIEND_ADDED), (std::vector<std::vector<uintptr_t>>{{dara->id}}));
    EXPECT_EQ(RequestsOf(26)[0].Word(8), 1u);
    // A category the server does not know goes as 3; its answer for a name without a record
    // is logged and left out.
    FriendAdd(u"Eli", u"Eli", 7);
    ASSERT_TRUE(WaitMessage(GC_APP_FRIEND_REQUEST, 2));
    Run();
    EXPECT_EQ(RequestsOf(26)[1].Word(8), 3u);
    EXPECT_EQ(FriendFindByFriendName(u"Eli"), nullptr);
    EXPECT_EQ(FriendGetCategoryCount(1), 1u);

    // Removing a server friend asks the server; the record stays until its answer.
    const u32 id = dara->id;
    FriendRemove(id);
    EXPECT_NE(FriendGet(id), nullptr);
    ASSERT_TRUE(WaitMessage(GC_APP_FRIEND_REQUEST, 3));
    Run();
    EXPECT_EQ(RequestsOf(12)[0].Word(8), 0u);
    EXPECT_EQ(FriendGet(id), nullptr);
    EXPECT_EQ(Heard(UI_MSG_FRIEND_REMOVED), (std::vector<std::vector<uintptr_t>>{{id}}));

    // A refused request: its result text on channel 7 and the failure message.
    m_script.result = 36;
    SetScript();
    FriendAdd(u"Fay", u"Fay", 1);
    ASSERT_TRUE(WaitMessage(GC_APP_FRIEND_REQUEST, 4));
    Run();
    EXPECT_EQ(LinesOf(7), (std::vector<std::u16string>{Coded(499, u"Fay")}));
    EXPECT_EQ(Heard(UI_MSG_FRIEND_ADD_FAILED).size(), 1u);
    EXPECT_EQ(FriendFindByFriendName(u"Fay"), nullptr);
    ExpectConsistent();
}

TEST_F(FriendList, ClientOnlyRecordsReuseTheLastFreedId) {
    for (const char16_t* name : {u"A", u"B", u"C", u"D", u"E"})
        FriendAdd(name, name, 3);
    FriendAdd(u"A", u"A", 4);  // the friend name is there already
    EXPECT_EQ(FriendGetCategoryCount(3), 5u);
    FriendRemove(IdOf(u"C"));
    FriendRemove(IdOf(u"E"));
    FriendAdd(u"F", u"F", 3);
    FriendAdd(u"G", u"G", 4);
    EXPECT_EQ(IdOf(u"F"), 5u);
    EXPECT_EQ(IdOf(u"G"), 3u);
    EXPECT_EQ(FriendGetCategoryCount(4), 1u);
    const FriendRecord* g = FriendFindByFriendName(u"G");
    EXPECT_EQ(g->status, 1u);
    u32 index = 0, count = 0;
    while (FriendEnum(&index))
        ++count;
    EXPECT_EQ(count, 5u);
    ExpectConsistent();
}

TEST_F(FriendList, NoticesChangeStatusNamesAndGuid) {
    StartGreeted();
    GcFriendRecord rec{};
    rec.value = 1;
    StrCopy(rec.friendName, u"Hal", 20);  // no character name: the friend name stands for it
    PostRecord(GC_APP_FRIEND_REQUEST, rec);
    const FriendRecord* hal = FriendFindByCharacterName(u"Hal");
    ASSERT_NE(hal, nullptr);
    const u8 zero[16] = {};
    EXPECT_EQ(FriendFindByGuid(zero), nullptr);
    GcFriendNoticeRecord notice{};
    notice.value = 7;  // no status: unknown
    notice.id[0] = 9;
    StrCopy(notice.name1, u"Hal", 20);
    StrCopy(notice.name2, u"Hallow", 20);
    s_heard.clear();
    PostRecord(GC_APP_FRIEND_NOTICE, notice);
    EXPECT_EQ(hal->status, FRIEND_STATUS_UNKNOWN);
    EXPECT_EQ(FriendFindByCharacterName(u"Hallow"), hal);
    EXPECT_EQ(FriendFindByGuid(notice.id), hal);
    notice.value = 2;
    PostRecord(GC_APP_FRIEND_NOTICE, notice);
    // Each change carries the category and status from before it.
    EXPECT_EQ(Heard(UI_MSG_FRIEND_CHANGED), (std::vector<std::vector<uintptr_t>>{{(uintptr_t)hal, 1, 4}, {(uintptr_t)hal, 1, 4}}));
    EXPECT_EQ(hal->status, 2u);

    // 40 sets a value; a move to category 2 asks the server and clears it at once.
    GcNoticeRecord value{};
    StrCopy(value.name, u"Hal", 20);
    value.value = 55;
    PostRecord(GC_APP_NOTICE_A, value);
    EXPECT_EQ(hal->value, 55u);
    // The record posted above was heard as one friend answer already: wait for the server's.
    const u32 answers = CountOf(GC_APP_FRIEND_REQUEST);
    FriendSetCategory(hal->id, 2);
    EXPECT_EQ(hal->value, 0u);
    ASSERT_TRUE(WaitRequests(12, 1));
    EXPECT_EQ(RequestsOf(12)[0].Word(8), 2u);
    ASSERT_TRUE(WaitMessage(GC_APP_FRIEND_REQUEST, answers + 1));
    Run();
    EXPECT_EQ(hal->category, 2u);
    EXPECT_TRUE(FriendIsIgnored(u"Hallow"));

    // Rename: only categories 1 and 2 ask; the answer renames by guid.
    m_script.text = u"Hank";
    SetScript();
    FriendRename(hal->id, u"Hank");
    ASSERT_TRUE(WaitMessage(GC_APP_FRIEND_RENAME));
    Run();
    EXPECT_EQ(Utf8(hal->friendName), "Hank");
    const auto renamed = Heard(UI_MSG_FRIEND_RENAMED);
    ASSERT_EQ(renamed.size(), 1u);
    EXPECT_EQ(renamed[0][1], 0u);
    FriendAdd(u"Ivo", u"Ivo", 3);
    FriendRename(IdOf(u"Ivo"), u"Ike");
    Settle(50);
    EXPECT_EQ(Requests(27), 1u);

    // A client-only record moved to a server category is offered to the server and leaves.
    const u32 ivo = IdOf(u"Ivo");
    FriendSetCategory(ivo, 1);
    EXPECT_EQ(FriendGet(ivo), nullptr);
    ASSERT_TRUE(WaitRequests(26, 1));
    ExpectConsistent();

    // The own status goes to the server; stopping sends 0 and empties the table.
    FriendSetStatus(2);
    EXPECT_EQ(FriendGetOwnStatus(), 2u);
    FriendStop();
    EXPECT_EQ(FriendGetOwnStatus(), FRIEND_STATUS_UNKNOWN);
    u32 index = 0;
    EXPECT_EQ(FriendEnum(&index), nullptr);
    ASSERT_TRUE(WaitRequests(14, 2));
    EXPECT_EQ(RequestsOf(14)[0].Word(4), 2u);
    EXPECT_EQ(RequestsOf(14)[1].Word(4), 0u);
    FriendStart();
}
