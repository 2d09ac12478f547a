// Server messages the item client must refuse: each is logged, and the state and the
// broadcasts stay as they were; the connection stays. Also ids far apart, which must not make
// the item table large.
#include "Tests/Kx/Item/ItemTestEnv.h"

namespace ItemBadInputTests {

using namespace ItemTest;
using namespace ItemClient;

namespace {

// Inventory 1 gets bag 11 with 20 slots; item 10 lies in its slot 0, item 20 exists but lies in no
// bag, and inventory 3 stands beside with nothing in it. The cases below lean on these facts: 20
// is the item that cannot be swapped or taken out, slot 0 is the occupied one, and bag 11 belongs
// to 1 and not to 3.
const char* const SETUP =
    "0x143 1 0\n"
    "0x13e 1 1 0 11 20 0\n"
    "0x15d 10 1 11 0 0 0 0 0 0\n"
    "0x15d 20 1 11 0 0 0 0 0 0\n"
    "0x13d 1 10 11 0\n"
    "0x143 3 1\n";

// Every item, bag and inventory as the client holds them.
std::string Dump() {
    std::string s;
    // The walk passes its second argument through to the lambda, which captures nothing, so the
    // output string travels as p. An item in no bag is written as bag 0.
    ForEachItem(
        [](CItem* item, void* p) {
            std::string& out = *(std::string*)p;
            out += "item " + std::to_string(item->id) + " bag " +
                   std::to_string(item->containerBag ? item->containerBag->bagId : 0) + ":" +
                   std::to_string(item->slot) + " flags " + std::to_string(item->internalFlags) + " q " +
                   std::to_string(item->quantity) + " mask " + std::to_string(item->setMask) + "\n";
        },
        &s);
    for (CBag* bag : Ctx()->bags) {
        // Entries of the bag array may be null, so they are skipped here.
        if (bag)
            s += "bag " + std::to_string(bag->bagId) + " slot " + std::to_string(bag->bagSlot) + " size " +
                 std::to_string(bag->slots.size()) + " count " + std::to_string(bag->count) + "\n";
    }
    for (CInventory* inv = Ctx()->inventories.Head(); inv; inv = Ctx()->inventories.Next(inv))
        s += "inventory " + std::to_string(inv->id) + " gold " + std::to_string(inv->gold) + " active " +
             std::to_string(inv->activeSet) + "\n";
    // Of the book pages only the number is compared, and of each market list only whether it
    // exists; a change inside one of them would not show in the text.
    s += "books " + std::to_string(Ctx()->bookPages.size());
    for (u32 i = 0; i < ITEM_MARKET_LISTS; ++i)
        s += Ctx()->markets[i] ? " m" : " -";
    return s;
}

class ItemBadInput : public Fixture {};

}  // namespace

TEST_F(ItemBadInput, RefusedAndLeftAsTheyWere) {
    // Each row is meant to break one rule with ids that are otherwise known. In the first, item 20
    // is free to be placed and bag 11 exists, but slot 25 lies past its 20 slots.
    const struct {
        const char* name;
        const char* lines;
    } cases[] = {
        {"a slot past the bag", "0x13d 1 20 11 25\n"},
        {"an occupied target slot", "0x13d 1 20 11 0\n"},
        {"a move to a slot past the bag", "0x14a 1 10 11 20\n"},
        {"an inventory twice", "0x143 1 0\n"},
        {"weapon set 4", "0x146 1 4 10 0\n"},
        {"active set 4", "0x147 1 4\n"},
        {"one item in both hands", "0x146 1 0 10 10\n"},
        {"market list 6", "0x157 6 1\n"},
        {"book 40", "0x137 40 0 \"\" \"\" \"\" \"\"\n"},
        {"gold of an unknown inventory", "0x13f 9 5\n"},
        {"a move to an unknown bag", "0x14a 1 10 99 0\n"},
        {"an item swapped with itself", "0x151 1 10 10\n"},
        {"a swap with an item in no bag", "0x151 1 10 20\n"},
        {"a bag slot swap past the basic slots", "0x14b 1 0 7\n"},
        {"a take-out of an item in no bag", "0x14c 1 20\n"},
        {"a detach of an unknown bag", "0x14d 1 99\n"},
        {"a detach from another inventory", "0x14d 3 11\n"},
        {"a quantity without the detail part", "0x138 20 5\n"},
        {"a basic bag from an item in no bag", "0x145 1 2 22 3 20\n"},
        {"a basic bag in slot 21", "0x145 1 21 22 3 10\n"},
        {"a bag item with no basic bag taken off", "0x152 1 10 11 5\n"},
        {"a resize of an unknown bag", "0x148 1 99 3\n"},
        {"a bag for an unknown inventory", "0x13e 9 1 0 30 5 0\n"},
        {"an assignment of an item without detail", "0x134 10 1 nan\n"},
        {"a value of an unknown item", "0x154 77 5\n"},
        {"a destroy of an unknown item", "0x15c 0 77\n"},
    };
    // Set up once for all rows: a refused message changes nothing, so each row meets the same
    // state. A row that did change it would also disturb the rows after it.
    Play(SETUP);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string before = Dump();
        const size_t heard = s_heard.size();
        const size_t logs = GcTest::s_logs.size();
        More(c.lines);
        EXPECT_EQ(s_heard.size(), heard) << Show(s_heard);
        bool refused = false;
        // Only log lines added by this row are searched, so a refusal logged by an earlier row
        // cannot satisfy it.
        for (size_t i = logs; i < GcTest::s_logs.size(); ++i)
            refused |= GcTest::s_logs[i].find("refused") != std::string::npos;
        EXPECT_TRUE(refused);
        EXPECT_EQ(Dump(), before);
        ExpectConsistent();
        // An ASSERT, unlike the checks above, because the remaining rows mean nothing once the
        // connection is gone.
        ASSERT_TRUE(GcGetGameConnection());
    }
}

// Ids anywhere in 32 bits: the item table stays small and every id is found again.
TEST_F(ItemBadInput, FarIdsKeepTheTableSmall) {
    Play("0x15d 0xFFFFFFF0 1 11 0 0 0 0 0 0\n"
         "0x15d 0x100000 1 11 0 0 0 0 0 0\n"
         "0x15d 7 1 11 0 0 0 0 0 0\n"
         "0x143 1 0\n"
         "0x13e 1 1 0 11 20 0\n"
         "0x13d 1 0xFFFFFFF0 11 3\n");
    // Three items with ids up to 0xFFFFFFF0 must fit in 8 entries, which a table indexed directly
    // by id could not do.
    EXPECT_LE(Ctx()->itemArray.size(), 8u);
    EXPECT_TRUE(ItemCliValidate(0xFFFFFFF0));
    EXPECT_TRUE(ItemCliValidate(0x100000));
    EXPECT_TRUE(ItemCliValidate(7));
    EXPECT_FALSE(ItemCliValidate(0xFFFFFFF1));
    EXPECT_FALSE(ItemCliValidate(0x7FFFFFFF));
    EXPECT_EQ(ItemCliGetSlot(0xFFFFFFF0), 3u);
    More("0x15c 0 0xFFFFFFF0\n");
    EXPECT_FALSE(ItemCliValidate(0xFFFFFFF0));
    // Destroying the item must also empty slot 3 of the bag that held it, not just remove the id
    // from the table.
    EXPECT_EQ(ItemCliGetBagItemCount(0), 0u);
    ExpectConsistent();
}

}  // namespace ItemBadInputTests
