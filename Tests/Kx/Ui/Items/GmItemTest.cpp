// The shared item actions through the landed item and character clients, each request as the
// sandbox decoded it (cells: the id, then one cell a field).
#include <functional>

#include "Kx/Item/ItemCli.h"
#include "Kx/Ui/Items/GmItem.h"
#include "Tests/Kx/Ui/Items/ItemUiTestEnv.h"

namespace GmItemTests {

using namespace ItemUiTest;

// Runs the shared item actions and compares what they return or send. SentBy performs an action
// and gives back the requests it caused, while s_sounds keeps growing across actions. Play comes
// first in each test, since it describes the items and agents that the numbers refer to.
class GmItemAction : public Fixture {};

TEST_F(GmItemAction, InventoriesAndTheirAgents) {
    Play(ROAD_THINGS);
    EXPECT_EQ(GmItemGetInventoryAgent(1), PLAYER_AGENT);
    EXPECT_EQ(GmItemGetInventoryAgent(2), HERO_AGENT);
    // An unknown inventory, like an unknown agent further down, answers 0.
    EXPECT_EQ(GmItemGetInventoryAgent(3), 0u);
    EXPECT_EQ(GmItemGetAgentInventory(PLAYER_AGENT), 1u);
    EXPECT_EQ(GmItemGetAgentInventory(HERO_AGENT), 2u);
    EXPECT_EQ(GmItemGetAgentInventory(55), 0u);
    EXPECT_TRUE(GmItemEquipMaskHasWeapon(0x2));
    EXPECT_FALSE(GmItemEquipMaskHasWeapon(0x1FC));
    EXPECT_TRUE(GmItemEquipMaskHasArmor(0x100));
    EXPECT_FALSE(GmItemEquipMaskHasArmor(0x3));
}

TEST_F(GmItemAction, EachMoveAsTheSandboxRecordedIt) {
    Play(ROAD_THINGS);
    // The bag slot goes out as a bag id (0 as 11, 1 as 12) and ITEM_SLOT_ANY as 255. Moving 20 of
    // 20 sends 0x71 without a quantity; 5 of 20 sends 0x74 with the 5. The bag request counts
    // slots from one, so slot 3 goes out as 4.
    const struct {
        const char* name;
        u32 item, quantity, bagSlot, slot;
        std::vector<Cells> sent;
        std::vector<u32> sounds;
    } rows[] = {
        {"a placed bag that holds items", 100, 1, 1, 0, {}, {}},
        {"a placed bag, empty: the bag request", 101, 1, 0, 3, {{0x7c, 101, 11, 4}}, {}},
        {"the whole stack", 10, 20, 1, 1, {{0x71, 10, 12, 1}}, {}},
        {"part of the stack", 10, 5, 1, ITEM_SLOT_ANY, {{0x74, 10, 5, 12, 255}}, {}},
        {"a hero's armour: the hero's unequip",
         31,
         1,
         0,
         ITEM_SLOT_ANY,
         {{0x4f, HERO_AGENT, 2, 11, 255}},
         {91625}},
        {"the player's armour: the player's unequip", 30, 1, 1, 2, {{0x4e, 2, 12, 2}}, {91625}},
        {"armour of an inventory nobody known wears", 32, 1, 0, 0, {}, {}},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        // Cleared for each row, or a row would also see the sounds of those before it.
        s_sounds.clear();
        EXPECT_EQ(SentBy([&] { GmItemMoveItem(row.item, row.quantity, row.bagSlot, row.slot); }), row.sent);
        EXPECT_EQ(s_sounds, row.sounds);
    }
    EXPECT_TRUE(Logged("belongs to no known agent"));
}

TEST_F(GmItemAction, EquippingGoesToThePlayerOrTheHero) {
    Play(ROAD_THINGS);
    EXPECT_EQ(SentBy([] { GmItemEquipOnAgent(12, PLAYER_AGENT); }), (std::vector<Cells>{{0x2f, 12}}));
    // The hero's request names the agent ahead of the item; the player's carries the item alone.
    EXPECT_EQ(SentBy([] { GmItemEquipOnAgent(12, HERO_AGENT); }),
              (std::vector<Cells>{{0x30, HERO_AGENT, 12}}));
    EXPECT_EQ(s_sounds, (std::vector<u32>{91608, 91608}));
}

}  // namespace GmItemTests
