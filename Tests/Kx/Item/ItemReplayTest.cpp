// Item messages played by the sandbox's game server over loopback: what the item client
// broadcasts, in order, and what its getters answer afterwards. The expected lists are worked
// out from the rules of inventories, bags, equipment and weapon sets by hand.
#include <functional>

#include "Tests/Kx/Item/ItemTestEnv.h"

namespace ItemReplayTests {

using namespace ItemTest;

namespace {

// Message numbers as the tables below write them.
constexpr u32 BAG_ADDED = UI_MSG_ITEM_BAG_ADDED, COMPACTED = UI_MSG_ITEM_BAG_COMPACTED,
              SWAPPED = UI_MSG_ITEM_BAGS_SWAPPED, BAG_REMOVED = UI_MSG_ITEM_BAG_REMOVED,
              RESIZED = UI_MSG_ITEM_BAG_RESIZED, ACTIVE = UI_MSG_ITEM_WEAPON_SET_ACTIVE,
              SET_CHANGED = UI_MSG_ITEM_WEAPON_SET_CHANGED, GOLD = UI_MSG_ITEM_GOLD,
              STORED = UI_MSG_ITEM_STORAGE_GOLD, ADDED = UI_MSG_ITEM_ADDED, EQUIPPED = UI_MSG_ITEM_EQUIPPED,
              MASK = UI_MSG_ITEM_SET_MASK, REMOVED = UI_MSG_ITEM_REMOVED, UNEQUIPPED = UI_MSG_ITEM_UNEQUIPPED,
              MARKET = UI_MSG_ITEM_MARKET_LIST, REPLACED = UI_MSG_ITEM_REPLACED,
              DESTROYED = UI_MSG_ITEM_DESTROYED, KEPT = UI_MSG_ITEM_KEPT, CHANGED = UI_MSG_ITEM_CHANGED,
              SPEC = UI_MSG_ITEM_EQUIP_SPEC;

// One run of the replay. The script is played line by line by the sandbox server, expected is
// compared with the recorded broadcasts, and check reads the getters while the client still holds
// the final state.
struct Scenario {
    const char* name;
    const char* script;
    // Compared whole: message number, payload words and their count, and order. One extra, missing
    // or misplaced broadcast fails the scenario, so a line that should stay silent is tested
    // simply by having no entry here.
    std::vector<Heard> expected;
    std::function<void()> check;
};

// An item of a type: general part only (file 1, no formula, no flags unless given).
#define ITEM(id, type) "0x15d " #id " 1 " #type " 0 0 0 0 0 0\n"
// The arguments are stringized as spelled, so 0x200000 reaches the script as that text. Pass
// literals: the name of a constant would land in the script as a name.
#define ITEM_FLAGS(id, type, flags) "0x15d " #id " 1 " #type " 0 0 0 0 " #flags " 0\n"

// Each entry starts from an empty client and builds its own inventories. A 0x13e line reads
// inventory, bag type, slot, bag id, size, providing item: "1 1 0 11 20 100" is bag 11 of type 1
// in slot 0 with 20 places, provided by item 100. In the first entry only the bags of type 1
// broadcast BAG_ADDED; those of types 2 to 5 are taken silently and show up only through the
// getters.
const Scenario s_scenarios[] = {
    {"player and hero inventories with every kind of bag",
     "0x143 1 0\n"
     "0x143 2 1\n" ITEM(100, 3)
     "0x13e 1 1 0 11 20 100\n"
     "0x13e 1 1 1 12 5 0\n"
     "0x13e 1 1 2 13 5 0\n"
     "0x13e 1 1 3 14 5 0\n"
     "0x13e 1 1 4 15 5 0\n"
     "0x13e 1 2 9 16 9 0\n"
     "0x13e 1 4 8 17 20 0\n"
     "0x13e 1 3 0 18 4 0\n"
     "0x13e 1 5 0 19 4 0\n"
     "0x13e 2 1 0 21 10 0\n",
     {{BAG_ADDED, {1, 0, 100}},
      {BAG_ADDED, {1, 1, 0}},
      {BAG_ADDED, {1, 2, 0}},
      {BAG_ADDED, {1, 3, 0}},
      {BAG_ADDED, {1, 4, 0}},
      {BAG_ADDED, {2, 0, 0}}},
     [] {
         // Inventory 2 was created later, yet the getter must still name inventory 1.
         EXPECT_EQ(ItemCliGetInventoryId(), 1u);
         EXPECT_EQ(ItemCliGetBagId(0), 11u);
         EXPECT_EQ(ItemCliGetBagItem(0), 100u);
         EXPECT_EQ(ItemCliGetBagSize(0), 20u);
         EXPECT_EQ(ItemCliGetBagId(6), 18u);  // type 3 lands in bag slot 6
         EXPECT_EQ(ItemCliGetBagId(5), 19u);  // type 5 in bag slot 5
         EXPECT_EQ(ItemCliGetBagId(8), 17u);
         // Only the bag of type 4 (id 17, slot 8) counts as storage.
         EXPECT_EQ(ItemCliGetStorageBagCount(), 1u);
         u32 slot, count;
         // Item 100 was never placed by a 0x13d line. Its bag slot and owner follow from being
         // named as the providing item of bag 11.
         ItemCliGetProvidedBag(100, &slot, &count);
         EXPECT_EQ(slot, 0u);
         EXPECT_EQ(ItemCliGetOwnerInventory(100), 1u);
         EXPECT_TRUE(ItemCliIsInInventory(100));
         EXPECT_TRUE(ItemCliInventoryExists(2));
     }},
    {"items put, moved, swapped, compacted and resized",
     "0x143 1 0\n"
     "0x13e 1 1 0 11 20 0\n"
     "0x13e 1 1 1 12 5 0\n" ITEM(10, 11) ITEM(20, 11) ITEM(30, 11) ITEM(40, 11)
     "0x13d 1 10 11 0\n"
     "0x13d 1 20 11 2\n"
     "0x13d 1 30 11 15\n"
     "0x14a 1 10 12 3\n"
     "0x151 1 10 20\n"
     "0x142 1 11\n"
     "0x148 1 11 10\n"
     "0x13d 1 40 11 8\n"
     "0x148 1 11 5\n",
     {{BAG_ADDED, {1, 0, 0}},
      {BAG_ADDED, {1, 1, 0}},
      {ADDED, {1, 10, 0, 0}},
      {ADDED, {1, 20, 0, 2}},
      {ADDED, {1, 30, 0, 15}},
      {REMOVED, {1, 10, 0, 0}},
      {ADDED, {1, 10, 1, 3}},
      {REMOVED, {1, 10, 1, 3}},
      {REMOVED, {1, 20, 0, 2}},
      {ADDED, {1, 10, 0, 2}},
      {ADDED, {1, 20, 1, 3}},
      {COMPACTED, {1, 0}},
      {RESIZED, {1, 0, 10}},
      {ADDED, {1, 40, 0, 8}},
      {REMOVED, {1, 40, 0, 8}},
      {RESIZED, {1, 0, 5}}},
     [] {
         // After the swap, bag 11 holds item 10 in slot 2 and item 30 in slot 15. Compacting
         // closes the gaps in slot order, giving 10 slot 0 and 30 slot 1, and is told by a single
         // COMPACTED with no message per item.
         EXPECT_EQ(ItemCliGetSlot(10), 0u);
         EXPECT_EQ(ItemCliGetSlot(30), 1u);
         EXPECT_EQ(ItemCliGetContainerBagSlot(20), 1u);
         EXPECT_EQ(ItemCliGetSlot(20), 3u);
         // Item 40 sat in slot 8 when the bag shrank from 10 to 5. It is taken out with its own
         // REMOVED before RESIZED goes out; items 10 and 30, in slots 0 and 1, stay.
         EXPECT_EQ(ItemCliGetContainerBagSlot(40), ITEM_BAG_SLOT_NONE);
         EXPECT_FALSE(ItemCliIsInInventory(40));
         EXPECT_EQ(ItemCliGetBagItemCount(0), 2u);
         EXPECT_EQ(ItemCliGetBagSize(0), 5u);
         u32 ids[8];
         // The answer is the bag's size of 5, not its 2 items: the list is indexed by slot and an
         // empty slot reads 0.
         ASSERT_EQ(ItemCliGetBagItems(0, ids, 8), 5u);
         EXPECT_EQ(ids[0], 10u);
         EXPECT_EQ(ids[1], 30u);
         EXPECT_EQ(ids[2], 0u);
     }},
    {"a two-handed weapon beside an off-hand, and a bundle held and released",
     "0x143 1 0\n"
     "0x13e 1 2 9 16 9 0\n" ITEM(50, 12) ITEM_FLAGS(60, 2, 0x200000) ITEM(70, 6)
     "0x13d 1 50 16 1\n"
     "0x13d 1 60 16 0\n"
     "0x150 1 70\n"
     "0x150 1 0\n",
     {{EQUIPPED, {1, 50, 1, 1}},
      {MASK, {1, 50, 1}},
      {SET_CHANGED, {1, 0}},
      {EQUIPPED, {1, 60, 0, 1}},
      {EQUIPPED, {1, 50, 1, 0}},
      {MASK, {1, 60, 1}},
      {SET_CHANGED, {1, 0}},
      {EQUIPPED, {1, 60, 0, 0}},
      {EQUIPPED, {1, 70, 0, 1}},
      {EQUIPPED, {1, 50, 1, 0}},
      {EQUIPPED, {1, 60, 0, 1}},
      {EQUIPPED, {1, 50, 1, 0}}},
     [] {
         // The last word of EQUIPPED tells whether the item is in use. Item 50 is in use when put
         // on, goes to 0 once the two-handed item 60 arrives, and stays at 0 through the bundle
         // and its release. Item 60 drops to 0 while bundle 70 is held and returns to 1
         // afterwards.
         u32 weapon, offHand, active;
         ItemCliGetWeaponSet(0, &weapon, &offHand);
         EXPECT_EQ(weapon, 60u);
         EXPECT_EQ(offHand, 0u);  // beside a two-handed weapon
         // Being equipped and being in use are separate answers: item 50 keeps equip slot 1
         // although it is inactive.
         EXPECT_EQ(ItemCliGetEquipped(1, 1, &active), 50u);
         EXPECT_EQ(active, 0u);
         EXPECT_EQ(ItemCliGetEquipped(1, 0, &active), 60u);
         EXPECT_EQ(active, 1u);
         EXPECT_EQ(ItemCliGetEquipSlot(60), 0u);
         EXPECT_EQ(ItemCliGetBundle(1), 0u);
     }},
    {"an off-hand leaves sets 0 and 2 lowest first; a storage move; gold; a hero ignores sets",
     "0x143 1 0\n"
     "0x143 2 1\n"
     "0x13e 1 1 0 11 10 0\n"
     "0x13e 1 4 8 17 10 0\n" ITEM(50, 12) ITEM(60, 2)
     "0x13d 1 50 11 0\n"
     "0x13d 1 60 11 1\n"
     "0x146 1 0 60 50\n"
     "0x146 1 2 60 50\n"
     "0x146 1 2 60 50\n"
     "0x14c 1 50\n"
     "0x14a 1 60 17 0\n"
     "0x13f 1 1000\n"
     "0x14e 1 300\n"
     "0x140 1 50\n"
     "0x14f 1 60\n"
     "0x146 2 0 60 50\n"
     "0x147 2 1\n"
     "0x147 1 1\n"
     "0x147 1 1\n",
     {{BAG_ADDED, {1, 0, 0}},
      {ADDED, {1, 50, 0, 0}},
      {ADDED, {1, 60, 0, 1}},
      {MASK, {1, 60, 1}},
      {MASK, {1, 50, 1}},
      {SET_CHANGED, {1, 0}},
      {MASK, {1, 60, 5}},
      {MASK, {1, 50, 5}},
      {SET_CHANGED, {1, 2}},
      {SET_CHANGED, {1, 2}},
      {REMOVED, {1, 50, 0, 0}},
      {MASK, {1, 50, 4}},
      {SET_CHANGED, {1, 0}},
      {MASK, {1, 50, 0}},
      {SET_CHANGED, {1, 2}},
      {REMOVED, {1, 60, 0, 1}},
      {ADDED, {1, 60, 8, 0}},
      {MASK, {1, 60, 4}},
      {SET_CHANGED, {1, 0}},
      {MASK, {1, 60, 0}},
      {SET_CHANGED, {1, 2}},
      {GOLD, {1, 1000}},
      {GOLD, {1, 700}},
      {STORED, {1, 50}},
      {STORED, {1, 0xFFFFFFF6}},
      {ACTIVE, {1, 1}}},
     [] {
         // 1000 set by 0x13f, less 300 by 0x14e.
         EXPECT_EQ(ItemCliGetGold(), 700u);
         // 50 less 60 wraps in 32 bits to 0xFFFFFFF6. The broadcast carries the same value without
         // sign extension, although payload words are pointer-sized.
         EXPECT_EQ(ItemCliGetStorageGold(), 0xFFFFFFF6u);
         // The second "0x147 1 1" names the set already active and adds no broadcast; the line for
         // inventory 2 adds none either.
         EXPECT_EQ(ItemCliGetActiveWeaponSet(), 1u);
         // The mask has one bit a set: sets 0 and 2 give 1 + 4 = 5. Leaving the inventory or
         // moving to storage clears the lowest set first, 5 to 4 to 0, with a SET_CHANGED after
         // each step. Repeating the same assignment to set 2 changes no mask, so only SET_CHANGED
         // is heard.
         EXPECT_EQ(ItemCliGetWeaponSetMask(60), 0u);
         EXPECT_EQ(ItemCliGetContainerBagSlot(60), 8u);
     }},
    {"a bag item becomes a basic bag, is swapped, and goes back into a bag",
     "0x143 1 0\n"
     "0x13e 1 1 0 11 10 0\n" ITEM(100, 3) ITEM(10, 11)
     "0x13d 1 100 11 4\n"
     "0x145 1 2 22 3 100\n"
     "0x13d 1 10 22 1\n"
     "0x14b 1 2 3\n"
     "0x152 1 100 11 0\n",
     {{BAG_ADDED, {1, 0, 0}},
      {ADDED, {1, 100, 0, 4}},
      {REMOVED, {1, 100, 0, 4}},
      {BAG_ADDED, {1, 2, 100}},
      {ADDED, {1, 10, 2, 1}},
      {SWAPPED, {1, 2, 3}},
      {REMOVED, {1, 10, 3, 1}},
      {BAG_REMOVED, {1, 3}},
      {ADDED, {1, 100, 0, 0}}},
     [] {
         // Bag 22 was made in slot 2 and swapped to slot 3 before item 100 was put back, so both
         // slots must be empty now. Its content leaves first: REMOVED for item 10 names slot 3,
         // then BAG_REMOVED, then ADDED for item 100.
         EXPECT_EQ(ItemCliGetBagId(3), 0u);
         EXPECT_EQ(ItemCliGetBagId(2), 0u);
         EXPECT_EQ(ItemCliGetSlot(100), 0u);
         u32 slot, count;
         ItemCliGetProvidedBag(100, &slot, &count);
         EXPECT_EQ(slot, ITEM_BAG_SLOT_NONE);
         EXPECT_FALSE(ItemCliIsInInventory(10));  // left with its detached bag
     }},
    {"destroy, keep and replace",
     "0x143 1 0\n"
     "0x13e 1 1 0 11 10 0\n" ITEM(10, 11) ITEM(20, 11)
     "0x13d 1 10 11 0\n"
     "0x15c 0 10\n"
     "0x15c 20 20\n"
     "0x15c 30 20\n"
     "0x15c 30 0\n" ITEM(30, 11) ITEM(30, 11),
     {{BAG_ADDED, {1, 0, 0}},
      {ADDED, {1, 10, 0, 0}},
      {REMOVED, {1, 10, 0, 0}},
      {DESTROYED, {10}},
      {KEPT, {20}},
      {DESTROYED, {20}},
      {REPLACED, {30}},
      {REPLACED, {30}},
      {CHANGED, {30}}},
     [] {
         // A 0x15c line reads new item, old item. "0 10" destroys 10, which is first taken from
         // its bag; "20 20" keeps 20; "30 20" destroys 20 and announces 30; "30 0" only announces
         // 30. The two 0x15d lines that follow give a single CHANGED.
         EXPECT_FALSE(ItemCliValidate(10));
         EXPECT_FALSE(ItemCliValidate(20));
         EXPECT_TRUE(ItemCliValidate(30));
         EXPECT_EQ(ItemCliGetBagItemCount(0), 0u);
     }},
    {"two market commits",
     "0x156 10 1 2 0\n"
     "0x156 11 3 4 0\n"
     "0x157 2 7\n"
     "0x157 2 8\n",
     {{MARKET, {2}}, {MARKET, {2}}},
     [] {
         ItemMarketQuote q[4];
         u32 value;
         // The 0x156 lines broadcast nothing until 0x157 commits them. No quotes precede the
         // second commit, so it replaces the list with an empty one and the value 7 with 8.
         EXPECT_EQ(ItemCliGetMarketList(2, q, 4, &value), 0u);
         EXPECT_EQ(value, 8u);
     }},
};

// The parameter is an index into s_scenarios, not the scenario itself, so a run is named by its
// position in the table.
class ItemReplay : public Fixture, public ::testing::WithParamInterface<size_t> {};

}  // namespace

TEST_P(ItemReplay, BroadcastsAndGetters) {
    const Scenario& s = s_scenarios[GetParam()];
    SCOPED_TRACE(s.name);
    // Returns once as many item messages as the script holds have been handled. The counter moves
    // after the handler has run, so s_heard is complete here.
    Play(s.script);
    EXPECT_EQ(s_heard, s.expected) << "heard:\n" << Show(s_heard) << "expected:\n" << Show(s.expected);
    // Must come before the reset below, which drops the state these getters read.
    s.check();
    ExpectConsistent();
    // The emptied client has to pass the same consistency check as the filled one.
    ItemCliReset();
    ExpectConsistent();
}

// The range follows the table's size, so a new entry is run without further changes; inserting one
// in the middle renumbers those after it.
INSTANTIATE_TEST_SUITE_P(Scenarios, ItemReplay, ::testing::Range<size_t>(0, std::size(s_scenarios)));

}  // namespace ItemReplayTests
