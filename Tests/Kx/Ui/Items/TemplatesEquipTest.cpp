// Equipment templates applied through the landed item and character clients: who may take them
// where, and the PvP item requests as the sandbox decoded them (cells: the id, then one cell a
// field; the upgrades as 16-bit ids packed two to a cell, as many as the count gives).
#include "Kx/Account/Account.h"
#include "Kx/Const/ConstItem.h"
#include "Kx/Const/Programmer/ConstChar.h"
#include "Kx/Mission/MissionMap.h"
#include "Kx/Ui/Skills/Templates.h"
#include "Tests/Kx/Ui/Items/ItemUiTestEnv.h"

namespace TemplatesEquipTests {

using namespace ItemUiTest;

namespace {

// The road's things, and a PvP item (flag 0x10000000) worn by the hero in slot 4.
const std::string PVP_WORN = std::string(ROAD_THINGS) +
                             "0x160 33 1 7 0 0 0 0 268435456 0 7 1 \"Duel\"\n"
                             "0x13d 2 33 14 4\n";

bool s_observer = false, s_pvpOnly = false;
u32 s_mapKind = MISSION_MAP_OUTPOST;

// The PvP items the requests name are worn by any profession (the content's), so that every
// template here fits the hero and the character.
constexpr u32 ANY_WEARER_ITEMS[] = {2, 8, 9, 17, 30};
void ExpectWornByAny() {
    for (u32 item : ANY_WEARER_ITEMS)
        ASSERT_EQ(ConstItemPvpGet(item)->profession, CHAR_PROFESSIONS) << item;
}

AccountTemplateItem Entry(u32 slot, u32 pvpItem, std::vector<u32> unlocks, u32 dye) {
    AccountTemplateItem e{slot, pvpItem, (u32)unlocks.size(), {}, dye};
    for (size_t i = 0; i < unlocks.size(); ++i)
        e.unlock[i] = unlocks[i];
    return e;
}

// The requests with only the upgrade ids the count gives: the cells past them carry no field.
std::vector<Cells> Upgraded(std::vector<Cells> sent) {
    for (Cells& c : sent) {
        if (c.size() < 6 || c[0] != 0x85)
            continue;
        const u32 count = c[3];
        c[4] = count >= 2 ? c[4] : count == 1 ? c[4] & 0xFFFF : 0;
        c[5] = count >= 3 ? c[5] & 0xFFFF : 0;
    }
    return sent;
}

class TemplatesEquip : public Fixture {
protected:
    TemplatesEquip() {
        s_observer = s_pvpOnly = false;
        s_mapKind = MISSION_MAP_OUTPOST;
        m_procs.missionIsObserver = [] { return s_observer; };
        m_procs.charIsPvpOnly = [] { return s_pvpOnly; };
        m_procs.missionGetMapKind = [] { return s_mapKind; };
        UseProcs();
    }
};

}  // namespace

// An observer is refused for its location before anything else (the profession out kept); the
// controlled character only as a PvP-only character; a hero anywhere but away from an outpost.
TEST_F(TemplatesEquip, WhoMayTakeATemplateWhere) {
    Play(ROAD_THINGS);
    AccountTemplateDataEquip data{};
    data.itemCount = 1;
    data.items[0] = Entry(3, 17, {}, 0);
    const struct {
        const char* name;
        bool observer, pvpOnly;
        u32 mapKind, target;
        bool canApply;
        u32 errors, profession;
    } rows[] = {
        {"observer", true, true, MISSION_MAP_OUTPOST, HERO_AGENT, false, TEMPLATES_ERROR_LOCATION, 99},
        {"character", false, false, MISSION_MAP_OUTPOST, PLAYER_AGENT, false, 0, 99},
        {"PvP-only character", false, true, MISSION_MAP_OUTPOST, PLAYER_AGENT, true, 0, 11},
        {"hero", false, false, MISSION_MAP_OUTPOST, HERO_AGENT, true, 0, 11},
        {"hero on a game map", false, false, MISSION_MAP_GAME, HERO_AGENT, false, TEMPLATES_ERROR_LOCATION, 11},
    };
    for (const auto& r : rows) {
        s_observer = r.observer;
        s_pvpOnly = r.pvpOnly;
        s_mapKind = r.mapKind;
        u32 errors = 77, profession = 99;
        EXPECT_EQ(TemplatesEquipmentCanApply(r.target, data, &errors, &profession), r.canApply) << r.name;
        EXPECT_EQ(errors, r.errors) << r.name;
        EXPECT_EQ(profession, r.profession) << r.name;
    }
}

// Onto a hero: one request 133 per entry in order, the slot's non-PvP item skipping its entry, an
// entry without an item sent with index 0 over a PvP item.
TEST_F(TemplatesEquip, AHeroGetsARequestPerEntryButOverNonPvpItems) {
    ExpectWornByAny();
    Play(PVP_WORN);
    AccountTemplateDataEquip data{};
    data.itemCount = 4;
    data.items[0] = Entry(2, 2, {}, 0);  // item 31 worn there is no PvP item
    data.items[1] = Entry(3, 17, {5, 9}, 3);
    data.items[2] = Entry(4, 0, {}, 0);  // over the worn PvP item 33
    data.items[3] = Entry(7, 30, {7}, 1);
    EXPECT_EQ(Upgraded(SentBy([&] { TemplatesEquipmentApply(HERO_AGENT, data); })),
              (std::vector<Cells>{{0x85, 2, 17, 2, 5 | (9u << 16), 0, 3, 3, 255},
                                  {0x85, 2, 0, 0, 0, 0, 0, 4, 255},
                                  {0x85, 2, 30, 1, 7, 0, 1, 7, 255}}));
}

// Onto the PvP-only character: an entry without an item over an empty slot sends nothing.
TEST_F(TemplatesEquip, TheCharacterSkipsAnEmptySlotWithoutAnItem) {
    ExpectWornByAny();
    Play(ROAD_THINGS);
    s_pvpOnly = true;
    AccountTemplateDataEquip data{};
    data.itemCount = 3;
    data.items[0] = Entry(2, 8, {}, 0);  // item 30 worn there is no PvP item
    data.items[1] = Entry(3, 0, {}, 0);  // nothing worn, nothing given
    data.items[2] = Entry(6, 9, {}, 2);
    EXPECT_EQ(Upgraded(SentBy([&] { TemplatesEquipmentApply(PLAYER_AGENT, data); })),
              (std::vector<Cells>{{0x85, 1, 9, 0, 0, 0, 2, 6, 255}}));
}

}  // namespace TemplatesEquipTests

namespace TemplatesEquipTests {

// A hero's PvP equipment as a template: asked for while it has not arrived, then its entries in
// order without those of slots 7 and 8 and without one whose PvP item is past the table.
TEST_F(TemplatesEquip, AHerosEquipmentReadsAsATemplateOnceItArrives) {
    Play(ROAD_THINGS);
    SbGameScript script;
    std::string fault;
    // One description of four entries of seven fields: slot, PvP item, upgrade count, three
    // upgrade ids, colour.
    ASSERT_TRUE(SbGameScriptParse("on 0x84 send 0x15b 2 3 17 2 5 9 0 3 7 30 0 0 0 0 1 5 340 0 0 0 0 0 6 20 1 7 0 0 2\n",
                                  &script, &fault))
        << fault;
    m_sandbox.SetGameScript(script, false);
    AccountTemplateDataEquip data{};
    const std::vector<Cells> asked = SentBy([&] { EXPECT_FALSE(TemplatesEquipDataFromAgent(HERO_AGENT, &data)); });
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_EQ(asked[0][0], 0x84u);
    ASSERT_TRUE(Pump([] { return ItemCliHasEquipSpec(2) != 0; }));
    ASSERT_TRUE(TemplatesEquipDataFromAgent(HERO_AGENT, &data));
    ASSERT_EQ(data.itemCount, 2u);
    const AccountTemplateItem first = data.items[0], second = data.items[1];
    EXPECT_EQ((std::vector<u32>{first.slot, first.pvpItem, first.upgradeCount, first.unlock[0], first.unlock[1],
                                first.unlock[2], first.dye}),
              (std::vector<u32>{3, 17, 2, 5, 9, 0, 3}));
    EXPECT_EQ((std::vector<u32>{second.slot, second.pvpItem, second.upgradeCount, second.unlock[0], second.dye}),
              (std::vector<u32>{6, 20, 1, 7, 2}));
}

}  // namespace TemplatesEquipTests
