// Records that go while others still point at them: a bag released under its items and its
// bag item, an inventory destroyed with its equipment bag, items destroyed or re-created while
// they lie in a slot, provide a bag or belong to a weapon set or the hands. Afterwards every
// link is checked and the getters read what is left (AddressSanitizer sees any freed record).
#include <functional>

#include "Tests/Kx/Item/ItemTestEnv.h"

namespace ItemDanglingTests {

using namespace ItemTest;

namespace {

const char* const SETUP =
    "0x143 1 0\n"
    "0x15d 100 1 3 0 0 0 0 0 0\n"
    "0x15d 10 1 2 0 0 0 0 0 0\n"
    "0x15d 20 1 12 0 0 0 0 0 0\n"
    "0x15d 30 1 6 0 0 0 0 0 0\n"
    "0x15d 40 1 11 0 0 0 0 0 0\n"
    "0x13e 1 1 0 11 10 100\n"
    "0x13e 1 2 0 16 9 0\n"
    "0x13d 1 10 16 0\n"
    "0x13d 1 20 16 1\n"
    "0x13d 1 30 11 0\n"
    "0x146 1 1 10 20\n"
    "0x146 1 2 10 40\n"
    "0x150 1 30\n";

struct Case {
    const char* name;
    const char* lines;
    std::function<void()> check;
};

const Case s_cases[] = {
        {"a bag re-created under its items and bag item", "0x13e 1 1 0 11 5 0\n",
         [] {
             EXPECT_EQ(ItemCliGetBagItem(0), 0u);
             EXPECT_EQ(ItemCliGetContainerBagSlot(30), ITEM_BAG_SLOT_NONE);
             u32 slot, count;
             ItemCliGetProvidedBag(100, &slot, &count);
             EXPECT_EQ(slot, ITEM_BAG_SLOT_NONE);
         }},
        {"the bag item destroyed", "0x15c 0 100\n0x14d 1 11\n",
         [] {
             EXPECT_EQ(ItemCliGetBagItem(0), 0u);
             EXPECT_EQ(ItemCliGetBagId(0), 0u);
         }},
        {"the inventory destroyed with its equipment", "0x144 1\n0x15c 0 10\n0x15c 0 20\n",
         [] {
             EXPECT_FALSE(ItemCliHasInventory());
             EXPECT_EQ(ItemCliGetContainerBagSlot(30), ITEM_BAG_SLOT_NONE);
         }},
        {"an equipped item re-created", "0x15e 10 1 2 0 0 0 0 0 0\n",
         [] {
             u32 weapon, offHand, active;
             ItemCliGetWeaponSet(1, &weapon, &offHand);
             EXPECT_EQ(weapon, 0u);
             EXPECT_EQ(offHand, 20u);
             EXPECT_EQ(ItemCliGetEquipped(1, 0, &active), 0u);
             EXPECT_FALSE(ItemCliIsInInventory(10));
         }},
        {"the held bundle and a set's off-hand re-created with their detail",
         "0x161 30 1 6 0 0 0 0 0 0 7 1 \"\"\n0x161 20 1 12 0 0 0 0 0 0 7 1 \"\"\n",
         [] {
             EXPECT_EQ(ItemCliGetBundle(1), 0u);
             u32 weapon, offHand;
             ItemCliGetWeaponSet(1, &weapon, &offHand);
             EXPECT_EQ(offHand, 0u);
         }},
        {"an item of no hand's class held in a set, destroyed", "0x15c 0 40\n",
         [] {
             u32 weapon, offHand;
             ItemCliGetWeaponSet(2, &weapon, &offHand);
             EXPECT_EQ(weapon, 10u);
             EXPECT_EQ(offHand, 0u);
         }},
        {"everything at once", "0x15c 0 10\n0x15c 0 100\n0x144 1\n0x15c 0 30\n", [] {}},
};

class ItemDangling : public Fixture, public ::testing::WithParamInterface<size_t> {};

}  // namespace

TEST_P(ItemDangling, LinksClearedFromBothEnds) {
    const Case& c = s_cases[GetParam()];
    SCOPED_TRACE(c.name);
    Play(SETUP);
    More(c.lines);
    c.check();
    ExpectConsistent();
    // Whatever is left goes with a reset.
    ItemCliReset();
    ExpectConsistent();
}

INSTANTIATE_TEST_SUITE_P(Cases, ItemDangling, ::testing::Range<size_t>(0, std::size(s_cases)));

}  // namespace ItemDanglingTests
