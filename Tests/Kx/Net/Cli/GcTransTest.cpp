// Transactions against the sandbox: each kind's request, replies and completion record.
#include "Base/Rtl/ByteOrder.h"
#include "Base/Rtl/Prop.h"
#include "Kx/Net/Cli/GcInternal.h"
#include "Tests/Kx/Net/Cli/GcFixture.h"

namespace GcTransTests {

using namespace GcTest;

namespace {

// Stops at the first zero or after `units` characters, so a fixed-size name field that is full and
// has no terminator is never read past its end.
std::u16string Text(const char16_t* p, u32 units) {
    std::u16string s;
    for (u32 i = 0; i < units && p[i]; ++i)
        s += p[i];
    return s;
}

}  // namespace

using GcTrans = Fixture;

TEST_F(GcTrans, DeleteCharacter) {
    StartGreeted();
    // Making the character current first gives the deletion something to clear: the current name
    // is read back as empty further down.
    GcSetCurrentCharacter(u"Aria", nullptr);
    GcDeleteCharacter(u"Aria");
    ASSERT_TRUE(WaitMessage(GC_APP_DELETE_CHARACTER));
    const auto rec = Find(GC_APP_DELETE_CHARACTER)->As<GcDeleteRecord>();
    EXPECT_EQ(rec.result, 0u);
    EXPECT_EQ(Text(rec.name, 20), u"Aria");
    GcCharacterEntry e;
    // The deleted name still answers with an entry, now with status 3600.
    GcGetCharacterEntry(u"Aria", &e);
    EXPECT_EQ(e.status, 3600u);
    char16_t current[20];
    GcGetCharacterName(current);
    EXPECT_EQ(current[0], 0);
    EXPECT_GE(CountOf(GC_APP_SESSION_STATE), 1u);
    EXPECT_EQ(GcPendingTransactionCount(), 0u);
    // The request named the character.
    const SbGcRequest q = RequestsOf(7)[0];
    char16_t name[20];
    // The name is a fixed field of 20 characters at offset 8 of the request. It is copied out
    // because nothing guarantees the alignment a char16_t pointer into the raw message would need.
    memcpy(name, q.msg.data() + 8, sizeof(name));
    EXPECT_EQ(Text(name, 20), u"Aria");
}

TEST_F(GcTrans, PlayCharacter) {
    // The bytes run from 0xA0 to 0xAF and no two are equal, so an id that arrives shifted or cut
    // short fails the comparisons below.
    for (u32 i = 0; i < 16; ++i)
        m_script.characterId[i] = (u8)(0xA0 + i);
    // The script is filled in before the start; a test that changes it later calls SetScript()
    // afterwards.
    m_script.gameAddress = Loopback(0x7F000005, 9000);
    StartGreeted();
    GcPlayCharacter(u"Brin");
    ASSERT_TRUE(WaitMessage(GC_APP_PLAY_CHARACTER));
    const auto rec = Find(GC_APP_PLAY_CHARACTER)->As<GcPlayRecord>();
    EXPECT_EQ(rec.result, 0u);
    EXPECT_EQ(Text(rec.name, 20), u"Brin");
    EXPECT_EQ(memcmp(rec.id, m_script.characterId, 16), 0);
    EXPECT_EQ(memcmp(&rec.address, &m_script.gameAddress, sizeof(NetAddress)), 0);
    EXPECT_EQ(rec.value, 77u);
    // The call passed only a name. The id in the reply also becomes the session's current
    // character id, not just a field of the record.
    u8 id[16];
    GcGetCharacterId(id);
    EXPECT_EQ(memcmp(id, m_script.characterId, 16), 0);
}

// The game type picks the request: 2 and 34 go out as message 37, 3 and -30 as message 41. Both 34
// and -30 share their low five bits with 2, yet only 34 takes the same form, so the sign matters.
TEST_F(GcTrans, TravelByGameType) {
    StartGreeted();
    const u8 key[16] = {1, 2, 3};
    const u8 charId[16] = {9};
    struct Case {
        i32 gameType;
        u32 message;
    };
    const Case cases[] = {{2, 37}, {34, 37}, {3, 41}, {-30, 41}};
    u32 n37 = 0, n41 = 0;
    for (const Case& c : cases) {
        // The wait counts records since the start of the test, so each round waits for one more
        // than it found; a plain wait would return at once from the second round on.
        const u32 before = CountOf(GC_APP_TRAVEL);
        GcRequestTravel(c.gameType, 4, 5, 6, u"Cato", charId, key, 8);
        ASSERT_TRUE(WaitMessage(GC_APP_TRAVEL, before + 1));
        (c.message == 37 ? n37 : n41)++;
        // Both totals are checked in every round, which catches a request sent in the wrong form
        // as well as one sent in both. After the third case they must be 2 and 1.
        EXPECT_EQ(Requests(37), n37) << c.gameType;
        EXPECT_EQ(Requests(41), n41) << c.gameType;
    }
    const auto rec = Find(GC_APP_TRAVEL)->As<GcTravelRecord>();
    EXPECT_EQ(rec.result, 0u);
    EXPECT_EQ(rec.r1, 5u);  // replaced by the reply
    EXPECT_EQ(rec.r2, 6u);
    // p3, territory and p5 hold the call's third, fourth and last arguments: 5, 6 and 8.
    EXPECT_EQ(rec.p3, 5u);
    EXPECT_EQ(rec.territory, 6u);
    EXPECT_EQ(rec.p5, 8u);
    EXPECT_EQ(rec.r3, 8u);
    EXPECT_EQ(GcGetTerritory(), 6u);
    EXPECT_EQ(RequestsOf(37)[0].Word(4 + 4 * 4), 6u);  // territory of the keyed form
}

// An older travel ends with 1; reply 9 is taken while the request is not yet waiting.
TEST_F(GcTrans, NewerTravelCancelsOlder) {
    // With the server silent no reply can end either travel, so the first completion can only come
    // from the second request.
    m_script.silent = true;
    StartGreeted();
    const u8 zero[16] = {};
    GcRequestTravel(3, 0, 0, 1, u"Cato", zero, zero, 0);
    GcRequestTravel(3, 0, 0, 2, u"Cato", zero, zero, 0);
    ASSERT_TRUE(WaitMessage(GC_APP_TRAVEL));
    EXPECT_EQ(Find(GC_APP_TRAVEL)->Word(0), 1u);
    // Both requests reach the server even though the first was cancelled. The last one belongs to
    // the newer travel, and its transaction id at Word(4) is what the reply has to carry to find
    // it.
    ASSERT_TRUE(WaitRequests(41, 2));
    const SbGcRequest q = RequestsOf(41).back();
    const NetAddress a = Loopback(0x7F000001, 1);
    // The address travels as a pointer in a word, so `a` stays in scope until the record has
    // arrived. The 3 after the id comes back as r1.
    PushAuth({9, q.Word(4), 3, 4, (uintptr_t)&a, 5});
    ASSERT_TRUE(WaitMessage(GC_APP_TRAVEL, 2));
    const auto rec = Find(GC_APP_TRAVEL, 1)->As<GcTravelRecord>();
    EXPECT_EQ(rec.result, 0u);
    EXPECT_EQ(rec.territory, 2u);
    EXPECT_EQ(rec.r1, 3u);
}

TEST_F(GcTrans, DistrictCountsKind11InTotalOnly) {
    // Each pair is a kind and its count. The total adds all four, 5 + 7 + 100 + 9 = 121, but a
    // kind given twice keeps only its later count, so counts[3] is 9 and not 16. Kind 11 has no
    // slot of its own, and counts[10] staying 0 shows that it does not spill into a neighbour.
    m_script.districts = {{0, 5}, {3, 7}, {11, 100}, {3, 9}};
    StartGreeted();
    GcRequestDistrictCounts(1, 2, 3);
    ASSERT_TRUE(WaitMessage(GC_APP_DISTRICT_COUNTS));
    const auto rec = Find(GC_APP_DISTRICT_COUNTS)->As<GcDistrictRecord>();
    EXPECT_EQ(rec.result, 0u);
    EXPECT_EQ(rec.p1, 1u);
    EXPECT_EQ(rec.p3, 3u);
    EXPECT_EQ(rec.total, 121u);
    EXPECT_EQ(rec.counts[0], 5u);
    EXPECT_EQ(rec.counts[3], 9u);
    EXPECT_EQ(rec.counts[10], 0u);
}

TEST_F(GcTrans, FriendRequestsAndRenameTakeTextReplies) {
    m_script.text = u"Dara";
    StartGreeted();
    // The request says "dara" and the reply "Dara"; the record must show the spelling from the
    // reply.
    GcFriendRequestByName(u"Cato", u"dara", 4);
    ASSERT_TRUE(WaitMessage(GC_APP_FRIEND_REQUEST));
    auto rec = Find(GC_APP_FRIEND_REQUEST)->As<GcFriendRecord>();
    EXPECT_EQ(rec.result, 0u);
    EXPECT_EQ(rec.value, 4u);
    EXPECT_EQ(Text(rec.characterName, 20), u"Cato");
    EXPECT_EQ(Text(rec.friendName, 20), u"Dara");
    const u8 id[16] = {7, 7};
    m_script.text = u"";
    // The server is already running, so the changed script is handed over before the next request
    // is made.
    SetScript();
    GcFriendRequestById(id, u"Eli", 2);
    ASSERT_TRUE(WaitMessage(GC_APP_FRIEND_REQUEST, 2));
    rec = Find(GC_APP_FRIEND_REQUEST, 1)->As<GcFriendRecord>();
    EXPECT_EQ(Text(rec.friendName, 20), u"Eli");  // an empty text keeps the name
    EXPECT_EQ(rec.id[0], 7);
    m_script.text = u"Fenn";
    SetScript();
    GcFriendRename(id, u"Old");
    ASSERT_TRUE(WaitMessage(GC_APP_FRIEND_RENAME));
    const auto ren = Find(GC_APP_FRIEND_RENAME)->As<GcFriendRenameRecord>();
    EXPECT_EQ(Text(ren.name, 20), u"Fenn");
    // Rename of a character, both forms.
    GcRenameCharacter(u"Old", u"New");
    // This rename starts from the name the first one produced. Only its record is waited for, so
    // the lookup of the first record below relies on the two completing in call order.
    GcRenameCharacterAlt(u"New", u"Newer");
    ASSERT_TRUE(WaitMessage(GC_APP_RENAME_ALT));
    const auto r1 = Find(GC_APP_RENAME)->As<GcRenameRecord>();
    EXPECT_EQ(Text(r1.newName, 20), u"New");
    EXPECT_EQ(Text(r1.oldName, 20), u"Old");
    GcCharacterEntry e;
    // The chain Old, New, Newer leaves a single entry: index 0 carries the last name and index 1
    // finds nothing.
    EXPECT_TRUE(GcGetCharacterByIndex(0, &e));
    EXPECT_EQ(Text(e.name, 20), u"Newer");
    EXPECT_FALSE(GcGetCharacterByIndex(1, &e));
    EXPECT_EQ(e.status, 0u);
}

// Back to back while the connection is being set up: both stay pending; the second is
// stepped after the first has left.
TEST_F(GcTrans, BackToBackTransactions) {
    // The delay keeps the connection in setup while both calls are made. Without it the first
    // transaction could finish early and the pending count of 2 would depend on timing.
    m_lookupDelayMs = 50;
    Start();
    GcDeleteCharacter(u"A");
    GcDeleteCharacter(u"B");
    EXPECT_EQ(GcPendingTransactionCount(), 2u);
    ASSERT_TRUE(WaitMessage(GC_APP_DELETE_CHARACTER, 2));
    EXPECT_EQ(Find(GC_APP_DELETE_CHARACTER, 0)->Word(0), 0u);
    EXPECT_EQ(Find(GC_APP_DELETE_CHARACTER, 1)->Word(0), 0u);
    const std::vector<SbGcRequest> reqs = RequestsOf(7);
    ASSERT_EQ(reqs.size(), 2u);
    // Ids are handed out in rising order, so this also proves that the first call was sent first.
    EXPECT_LT(reqs[0].Word(4), reqs[1].Word(4));
}

TEST_F(GcTrans, CancelMasks) {
    m_script.silent = true;
    StartGreeted();
    const u8 zero[16] = {};
    GcRequestDistrictCounts(0, 0, 0);
    GcDeleteCharacter(u"A");
    // The district request has to be out before the cancel, so that a transaction already waiting
    // for its reply is the one cancelled.
    ASSERT_TRUE(WaitRequests(11, 1));
    GcCancelMatching(0x40000000);
    // The cancel by mask is followed by a pass over the transactions before its completion record
    // is awaited.
    GcRunTransactions();
    ASSERT_TRUE(WaitMessage(GC_APP_DISTRICT_COUNTS));
    EXPECT_EQ(Find(GC_APP_DISTRICT_COUNTS)->Word(0), 1u);
    EXPECT_EQ(GcPendingTransactionCount(), 1u);  // the delete is not in the travel group
    GcCancel(GC_KIND_DELETE_CHARACTER);
    ASSERT_TRUE(WaitMessage(GC_APP_DELETE_CHARACTER));
    EXPECT_EQ(Find(GC_APP_DELETE_CHARACTER)->Word(0), 1u);
    // 0x60000000 also leaves the game server (status 1).
    GcRequestTravel(3, 0, 0, 0, u"C", zero, zero, 0);
    GcCancelMatching(0x60000000);
    GcRunTransactions();
    ASSERT_TRUE(WaitMessage(GC_APP_TRAVEL));
    EXPECT_EQ(Find(GC_APP_TRAVEL)->Word(0), 1u);
    EXPECT_EQ(GcGetGameStatus(), 1u);
}

TEST_F(GcTrans, NoticesAndStoredMessages) {
    m_script.silent = true;
    StartGreeted();
    const u8 id[16] = {5};
    // Server messages are pushed in directly, with ids and texts passed as pointers in words.
    // Message 16 is announced at once by a record of its own, while 18 is followed by a 19 with
    // value 0 that reports the batch. A 19 with another value, 44 here, arrives as a text pair
    // instead.
    PushAuth({11, 3, (uintptr_t)id, (uintptr_t)u"Ann", (uintptr_t)u"Bea"});
    PushAuth({12, 4, (uintptr_t)u"Cal", (uintptr_t)u"hello"});
    PushAuth({13, 5, 6, (uintptr_t)u"one", (uintptr_t)u"two"});
    PushAuth({32, 9, 0x1234, 1, 2, (uintptr_t)u"Dee"});
    PushAuth({33, 9, 0x1234, 1, 2, (uintptr_t)u"Dee"});
    PushAuth({19, 0});  // an empty batch posts nothing
    PushAuth({16, 1, 0x00010002, (uintptr_t)id, (uintptr_t)u"N1", (uintptr_t)u"N2", (uintptr_t)u"text"});
    const u8 id2[16] = {6};
    PushAuth({18, 2, 0x00010002, (uintptr_t)id2, (uintptr_t)u"N3", (uintptr_t)u"N4", (uintptr_t)u"t2"});
    PushAuth({19, 0});
    PushAuth({19, 44});
    // The second text pair comes from the last message pushed, so once it is there the earlier
    // ones have been handled and the counts below are final.
    ASSERT_TRUE(WaitMessage(GC_APP_TEXT_PAIR, 2));
    const auto fn = Find(GC_APP_FRIEND_NOTICE)->As<GcFriendNoticeRecord>();
    EXPECT_EQ(fn.value, 3u);
    EXPECT_EQ(Text(fn.name2, 20), u"Bea");
    const AppMessage* tn = Find(GC_APP_TEXT_NOTICE);
    ASSERT_TRUE(tn);
    // The record is only as long as its text: 4 bytes of value, 40 for the 20-character name and
    // 12 for "hello" with its terminator.
    EXPECT_EQ(tn->data.size(), 4u + 40u + 12u);
    const auto tp = Find(GC_APP_TEXT_PAIR)->As<GcTextPairRecord>();
    EXPECT_EQ(Text(tp.text2, 512), u"two");
    const auto na = Find(GC_APP_NOTICE_A)->As<GcNoticeRecord>();
    EXPECT_EQ(na.half, 0x1234u);
    EXPECT_EQ(na.byte2, 2u);
    EXPECT_EQ(Text(na.name, 20), u"Dee");
    EXPECT_EQ(CountOf(GC_APP_NOTICE_B), 1u);
    EXPECT_EQ(CountOf(GC_APP_STORED_MESSAGE), 1u);
    EXPECT_EQ(CountOf(GC_APP_STORED_BATCH), 1u);
    EXPECT_EQ(Find(GC_APP_STORED_BATCH)->Word(0), 2u);
    EXPECT_EQ(Find(GC_APP_TEXT_PAIR, 1)->Word(0), 44u);
    GcStoredMessage e;
    ASSERT_TRUE(GcGetStoredMessage(id2, &e));
    EXPECT_EQ(Text(e.text, 256), u"t2");
    // A reset also drops the stored messages, so the id that was just found no longer answers.
    GcResetSession();
    EXPECT_FALSE(GcGetStoredMessage(id2, &e));
}

namespace {

// A transaction that neither sends nor reports anything, so that ids and states can be tested
// without a connection.
class CProbe : public CGcTransaction {
public:
    CProbe() : CGcTransaction(GC_TYPE_ACCOUNT | 40, GC_PROTOCOL_AUTH) {}
    void SendRequest() override {}
    void Complete() override {}
};

}  // namespace

// Ids run on past 0xFFFFFFFF to 1; a result for an id not pending or not waiting does nothing.
TEST(GcTransIds, WrapSkipsZeroAndStrayResults) {
    // The number set here counts as the last one used. The constructors each take the next, in
    // order of declaration: a gets 0xFFFFFFFF, b would get 0 and skips to 1, c gets 2.
    GcSetNextTransactionId(0xFFFFFFFEu);
    CProbe a, b, c;
    EXPECT_EQ(a.m_transId, 0xFFFFFFFFu);
    EXPECT_EQ(b.m_transId, 1u);
    EXPECT_EQ(c.m_transId, 2u);
    // Id 7 belongs to no probe, and id 1 is b, which is still in state 0. Both results are refused
    // and b keeps its state.
    EXPECT_FALSE(GcCompleteTransaction(7, 0));
    EXPECT_FALSE(GcCompleteTransaction(1, 0));
    EXPECT_EQ(b.m_state, 0u);
    // Set by hand, because no request is sent that would bring the probe into the waiting state.
    c.m_state = GC_STATE_WAITING;
    EXPECT_TRUE(GcCompleteTransaction(2, 0));
    EXPECT_EQ(c.m_state, 1u);
}

// Session rules that need no server: a language above 10 is ignored, territory -3 keeps the
// current one, a reset forgets the character.
TEST(GcSession, LanguageTerritoryAndReset) {
    // The current language is read first, so the test holds whatever was set before it.
    const u32 language = GcGetLanguage();
    GcSetLanguage(11);
    EXPECT_EQ(GcGetLanguage(), language);
    GcSetTerritory(5);
    GcSetTerritory((u32)-3);
    EXPECT_EQ(GcGetTerritory(), 5u);
    const u8 id[16] = {4};
    GcSetCurrentCharacter(u"Gale", id);
    GcResetSession();
    char16_t name[20];
    u8 now[16];
    GcGetCharacterName(name);
    GcGetCharacterId(now);
    EXPECT_EQ(name[0], 0);
    EXPECT_EQ(now[0], 0);
    GcCharacterEntry e;
    EXPECT_FALSE(GcGetCharacterByIndex(0, &e));
}


// The session is a record of the thread's property context: a context of its own starts empty and
// keeps what it is given apart from the default context's, whose record is made on first use.
TEST(GcSession, EachPropertyContextKeepsASessionOfItsOwn) {
    GcSetLoginTerritory(3);
    GcSetCurrentCharacter(u"Gale", nullptr);
    // An item word packs the item number in its low half and the count in its high half:
    // 0x00020007 is item 7, twice.
    const u32 item = 7 | (2u << 16);
    GcSetAccountItems(&item, 1);

    PropContext* context = PropContextCreate(PROP_CONTEXT_INTERACTIVE);
    PropContextSet(context);
    EXPECT_EQ(GcGetLoginTerritory(), 0u);
    char16_t name[20];
    GcGetCharacterName(name);
    EXPECT_EQ(name[0], 0);
    EXPECT_EQ(GcGetAccountItemCount(7), 0u);
    EXPECT_EQ(GcGetContext(), nullptr);
    GcSetLoginTerritory(9);
    GcSetAccountItems(&item, 1);  // freed with the context
    // The thread goes back to the default context before the other one is destroyed, so it is
    // never left on a context that is gone.
    PropContextSet(nullptr);
    PropContextDestroy(context);

    EXPECT_EQ(GcGetLoginTerritory(), 3u);
    GcGetCharacterName(name);
    EXPECT_EQ(std::u16string(name), u"Gale");
    EXPECT_EQ(GcGetAccountItemCount(7), 2u);
    // The default context outlives this test, so its session is put back for those that follow.
    GcResetSession();
    GcSetLoginTerritory(0);
}

}  // namespace GcTransTests
