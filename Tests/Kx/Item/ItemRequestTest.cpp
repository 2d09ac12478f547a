// The item requests as the sandbox's game server decodes them (u32 id, then one 32-bit cell a
// field, an array as its count and its elements), field by field as the request table lays
// them out; and the requests refused here, which answer 0 and send nothing.
#include <functional>

#include "Tests/Kx/Item/ItemTestEnv.h"

namespace ItemRequestTests {

using namespace ItemTest;

namespace {

// Looked for in the expected words, not in the received ones, so whatever the request holds in
// such a cell is accepted.
constexpr u32 ANY = 0xDEADBEEF;  // a cell the check skips (the unused room of an array)

// Leaves the state both tables rely on. Bag 11 in slot 0 has two places, with item 10 (a stack of
// 3) in the first and the second free. Item 20 exists but lies in no bag. Bag item 100 already
// provides bag 11 while 101 provides none, and bag 18 of type 3 takes slot 6. Changing a line here
// shifts which senders are accepted or refused.
const char* const SETUP =
    "0x143 1 0\n"
    "0x143 2 1\n"
    "0x15d 100 1 3 0 0 0 0 0 0\n"
    "0x15d 101 1 3 0 0 0 0 0 0\n"
    "0x13e 1 1 0 11 2 100\n"
    "0x13e 1 3 0 18 4 0\n"
    "0x160 10 1 11 0 0 0 0 0 0 7 3 \"\"\n"
    "0x15d 20 1 11 0 0 0 0 0 0\n"
    "0x13d 1 10 11 0\n";

struct Sent {
    const char* name;
    // Answers 1 when the request was sent and 0 when it was refused.
    std::function<u32()> send;
    // The first word is the request id, which also selects the request to wait for; the others
    // follow in cell order.
    std::vector<u32> words;  // the decoded request
};

class ItemRequest : public Fixture {};

}  // namespace

// The arguments differ from the cells where the sender converts them. Bag slots become bag ids
// (slot 0 to 11, slot 6 to 18), and bag slot -1 for a page becomes 0. A move to -1 picks bag 11,
// which has a free place. Byte fields keep their low eight bits: 0x1FF goes out as 0xFF, 0x1234 as
// 0x34 and 0x101 as 1. The target slot of a bag item is sent counted from one, so 2 goes out as 3.
TEST_F(ItemRequest, EachSenderAsDecoded) {
    Play(SETUP);
    // The request has room for four dyes: the count 2, the two ids, then two cells left unchecked.
    const u32 dyes[] = {20, 10};
    // These ids go out as 16-bit values packed two to a cell, low half first: 389 and 5 share one
    // cell as 389 | (5 << 16).
    const u32 unlocks[] = {389, 5};
    const Sent sent[] = {
        {"action", [] { return ItemCliSendItemAction(10); }, {0x64, 10}},
        {"item on item", [] { return ItemCliSendItemOnItem(10, 20, 0x1FF); }, {0x65, 10, 20, 0xFF}},
        {"page to bag", [] { return ItemCliSendPageToBag(10, 3, 0, 1); }, {0x66, 10, 3, 11, 1}},
        {"page to no bag", [] { return ItemCliSendPageToBag(10, 17, -1, 1); }, {0x66, 10, 17, 0, 1}},
        {"destroy", [] { return ItemCliSendDestroy(20); }, {0x68, 20}},
        {"dye", [&] { return ItemCliSendDye(10, 2, dyes); }, {0x69, 10, 2, 20, 10, ANY, ANY}},
        {"use bag", [] { return ItemCliSendUseBag(101, 2); }, {0x6a, 101, 3}},
        {"combine", [] { return ItemCliSendCombine(10, 20); }, {0x6b, 10, 20}},
        {"tome", [] { return ItemCliSendUseTome(10, 999); }, {0x6c, 10, 999}},
        {"6f", [] { return ItemCliSendItem6F(10); }, {0x6f, 10}},
        {"move to the first bag with room", [] { return ItemCliSendMove(20, -1, 1); }, {0x71, 20, 11, 1}},
        {"aux bag", [] { return ItemCliSendAuxBag(6); }, {0x72, 18}},
        {"bag order", [] { return ItemCliSendBagOrder(0, 5); }, {0x73, 0, 5}},
        {"split", [] { return ItemCliSendSplit(10, 2, 0, 1); }, {0x74, 10, 2, 11, 1}},
        {"transfer", [] { return ItemCliSendTransfer(2, 10, 20); }, {0x76, 2, 10, 20}},
        {"77", [] { return ItemCliSend77(); }, {0x77}},
        {"78", [] { return ItemCliSend78(); }, {0x78}},
        {"79", [] { return ItemCliSend79(); }, {0x79}},
        {"7a", [] { return ItemCliSend7A(0x1234); }, {0x7a, 0x34}},
        {"gold", [] { return ItemCliSendGoldTransfer(5, 6); }, {0x7b, 5, 6}},
        {"move bag", [] { return ItemCliSendMoveBag(100, 6, 0); }, {0x7c, 100, 18, 1}},
        {"7d", [] { return ItemCliSend7D(10); }, {0x7d, 10}},
        {"7e", [] { return ItemCliSend7E(3, 10); }, {0x7e, 3, 10}},
        {"7f", [] { return ItemCliSend7F(2, 10); }, {0x7f, 2, 10}},
        {"80", [] { return ItemCliSend80(); }, {0x80}},
        {"81", [] { return ItemCliSend81(); }, {0x81}},
        {"dye slot", [] { return ItemCliSendDyeSlot(8, 13); }, {0x83, 8, 13}},
        {"equip spec", [] { return ItemCliRequestEquipSpec(1); }, {0x84, 1}},
        {"pvp unlock", [&] { return ItemCliSendPvpItemUnlock(1, 339, 2, unlocks, 7, 9, 0x101); },
         {0x85, 1, 339, 2, 389 | (5u << 16), ANY, 7, 9, 1}},
    };
    for (const Sent& s : sent) {
        SCOPED_TRACE(s.name);
        // An id can occur twice in the table, as 0x66 does. The count taken before sending is
        // therefore also the index of the new request.
        const u32 before = Requests(s.words[0], 0);
        ASSERT_EQ(s.send(), 1u);
        Flush();
        ASSERT_TRUE(WaitRequests(s.words[0], before + 1, 0));
        const SbGcRequest r = RequestsOf(s.words[0], 0)[before];
        for (u32 i = 0; i < s.words.size(); ++i) {
            // Word takes a byte offset, so cell i starts at 4 * i and cell 0 is the id.
            if (s.words[i] != ANY) {
                EXPECT_EQ(r.Word(4 * i), s.words[i]) << "cell " << i;
            }
        }
    }
}

// Several cases sit one past a value accepted in the test above: dye slot 9 after 8, colour 14
// after 13, item 340 after 339, page 18 after 17. The others fail on the state: a split larger
// than the stack, a move onto the item's own place, a slot or inventory that does not exist.
TEST_F(ItemRequest, RefusedRequestsSendNothing) {
    Play(SETUP);
    // Only four elements, while the case of five dyes passes a count of 5: the count has to be
    // refused before the elements are read.
    const u32 four[] = {1, 2, 3, 4};
    const struct {
        const char* name;
        std::function<u32()> send;
    } refused[] = {
        {"split 5 of 3", [] { return ItemCliSendSplit(10, 5, 0, 1); }},
        {"move to the own place", [] { return ItemCliSendMove(10, 0, 0); }},
        {"move to a slot without bag", [] { return ItemCliSendMove(20, 3, 0); }},
        {"unknown item", [] { return ItemCliSendItemAction(77); }},
        {"a bag item that has its bag", [] { return ItemCliSendUseBag(100, 1); }},
        {"a bag item without one", [] { return ItemCliSendMoveBag(101, 1, 0); }},
        {"dye slot 9", [] { return ItemCliSendDyeSlot(9, 0); }},
        {"colour 14", [] { return ItemCliSendDyeSlot(0, 14); }},
        {"five dyes", [&] { return ItemCliSendDye(10, 5, four); }},
        {"four unlocks", [&] { return ItemCliSendPvpItemUnlock(1, 1, 4, four, 0, 0, 0); }},
        {"pvp item 340", [&] { return ItemCliSendPvpItemUnlock(1, 340, 0, four, 0, 0, 0); }},
        {"transfer to no inventory", [] { return ItemCliSendTransfer(3, 10, 20); }},
        {"aux bag of slot 5", [] { return ItemCliSendAuxBag(5); }},
        {"page 18", [] { return ItemCliSendPageToBag(10, 18, 0, 0); }},
    };
    for (const auto& r : refused)
        EXPECT_EQ(r.send(), 0u) << r.name;
    // A bag full: no basic bag has room for a move to "any".
    More("0x13d 1 20 11 1\n");
    // Items 10 and 20 now fill both places of bag 11. Bag 18 is empty, but it is of type 3 and is
    // not considered for "any".
    EXPECT_EQ(ItemCliSendMove(20, -1, 1), 0u);
    EXPECT_EQ(ItemCliSendSplit(10, 1, -1, 1), 0u);
    ItemCliSend80();  // a marker: everything before it was refused
    Flush();
    ASSERT_TRUE(WaitRequests(0x80, 1, 0));
    u32 item = 0;
    // Each match adds 1. The range takes in the marker's own id 0x80, so the total expected is 1,
    // not 0.
    for (const SbGcRequest& r : m_sandbox.Requests())
        item += r.channel == 0 && r.id >= 0x64 && r.id <= 0x86;
    EXPECT_EQ(item, 1u);
}

// The equipment spec: asked for, filled; a second answer with one unlock keeps the entry's
// second and third unlock ids; an inventory never asked for takes none.
TEST_F(ItemRequest, EquipSpecFilledAndKept) {
    Play(std::string(SETUP) + "0x15b 1 0 5 3 7 8 9 2\n");
    EXPECT_FALSE(ItemCliHasEquipSpec(1));  // not asked for: the message was left
    SbGameScript script;
    std::string fault;
    // The "on 0x84" line is held as the answer to that request; the two lines after it wait for
    // PlayGameScript.
    ASSERT_TRUE(SbGameScriptParse("on 0x84 send 0x15b 1 0 5 3 7 8 9 2\n"
                                  "0x15b 1 4 6 1 11 0 0 3\n"
                                  "0x15b 2 4 6 1 11 0 0 3\n",
                                  &script, &fault))
        << fault;
    m_sandbox.SetGameScript(script, false);
    // Drops the broadcasts of the setup, so that the final comparison sees the spec messages
    // alone.
    s_heard.clear();
    ASSERT_EQ(ItemCliRequestEquipSpec(1), 1u);
    Flush();
    ASSERT_TRUE(Pump([] { return ItemCliHasEquipSpec(1) != 0; }));
    ItemEquipSpec spec;
    ASSERT_EQ(ItemCliGetEquipSpec(1, &spec), 1u);
    EXPECT_EQ(spec.count, 1u);
    const u32 first[7] = {0, 5, 3, 7, 8, 9, 2};
    EXPECT_EQ(memcmp(spec.entries[0], first, sizeof(first)), 0);
    // Taken before playing, so the wait covers both lines. The one for inventory 2 broadcasts
    // nothing, and checking that it was ignored means something only once it has been handled.
    const u32 before = Taken();
    ASSERT_EQ(m_sandbox.PlayGameScript(), 1u);
    ASSERT_TRUE(Drain(before + 2));
    ASSERT_EQ(ItemCliGetEquipSpec(1, &spec), 1u);
    // The entry's third word is the number of unlocks. The second answer gives 1, so 11 replaces 7
    // while 8 and 9 stay from the first answer; the zeros sent in their places are not stored.
    const u32 second[7] = {4, 6, 1, 11, 8, 9, 3};
    EXPECT_EQ(memcmp(spec.entries[0], second, sizeof(second)), 0);
    EXPECT_FALSE(ItemCliHasEquipSpec(2));
    // One message for each of the two answers to inventory 1.
    const std::vector<Heard> expected = {{UI_MSG_ITEM_EQUIP_SPEC, {1}}, {UI_MSG_ITEM_EQUIP_SPEC, {1}}};
    EXPECT_EQ(s_heard, expected) << Show(s_heard);
}

}  // namespace ItemRequestTests
