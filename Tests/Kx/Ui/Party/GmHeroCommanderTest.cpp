// The hero commander slots over the own party's heroes: slots taken lowest first and kept while
// a hero stays, places among the player's own heroes renumbered on a leave with a broadcast for
// each moved hero, the open requests of a party change for visible slots only, and the server's
// orders that the slots refuse instead of asserting.
#include "Kx/Pref/Pref.h"
#include "Kx/Ui/Game/GmContext.h"
#include "Kx/Ui/Party/GmHeroCommander.h"
#include "Tests/Kx/Pref/PrefTestEnv.h"
#include "Tests/Kx/Ui/Party/PtTestEnv.h"

namespace GmHeroCommanderTestNs {

using namespace PtTest;

// The broadcasts heard: "open 11" (a hero id), "renumbered 102" (an agent).
std::vector<std::string> s_heard;

i32 RecorderProc(const FrameMsgHeader& hdr, uintptr_t wparam, uintptr_t lparam) {
    if (hdr.msgId == UI_MSG_HERO_COMMANDER_OPEN || hdr.msgId == UI_MSG_AGENT_COMMANDER_RENUMBERED) {
        s_heard.push_back(std::string(hdr.msgId == UI_MSG_HERO_COMMANDER_OPEN ? "open " : "renumbered ") +
                          std::to_string(reinterpret_cast<const uintptr_t*>(wparam)[0]));
        return 0;
    }
    return FrameDefProc(hdr, wparam, lparam);
}

class GmHeroCommanderTest : public Fixture {
protected:
    void SetUp() override {
        Fixture::SetUp();
        PrefTest::Reload();
        // A hero's agent is its id + 90 (hero 11 is agent 101); hero 99 is not in the world.
        procs.charHeroGetAgent = [](u32 heroId) { return heroId == 99 ? 0u : heroId + 90; };
        GmSetUiProcs(&procs);
        GmContextCreate();
        const FrameId recorder = FrameCreate(Root(), 0, 1, RecorderProc, 0, nullptr);
        FrameRegisterBroadcast(recorder, UI_MSG_HERO_COMMANDER_OPEN);
        FrameRegisterBroadcast(recorder, UI_MSG_AGENT_COMMANDER_RENUMBERED);
        s_heard.clear();
        OwnParty();
    }
    void TearDown() override {
        GmContextDestroy();
        PrefUnload();
        Fixture::TearDown();
    }
    // A hero of the player joins and the game view takes its record.
    void Join(u32 heroId) {
        Hero(ME, heroId + 90, heroId);
        GmHeroCommanderGet(heroId);
    }
    // {slot, place} of each record in slot order.
    static std::vector<std::vector<i32>> Slots() {
        std::vector<std::vector<i32>> out;
        u32 index = 0;
        while (const GmHeroCommanderRecord* c = GmHeroCommanderEnum(&index))
            out.push_back({(i32)c->heroId, (i32)c->slotIndex, c->rosterIndex});
        return out;
    }
};

TEST_F(GmHeroCommanderTest, SlotsStayAndPlacesMoveUp) {
    for (u32 hero : {11u, 12u, 13u})
        Join(hero);
    EXPECT_EQ(Slots(), (std::vector<std::vector<i32>>{{11, 0, 0}, {12, 1, 1}, {13, 2, 2}}));
    HeroLeaves(ME, 101);
    GmHeroCommanderRemove(11);
    EXPECT_EQ(Slots(), (std::vector<std::vector<i32>>{{12, 1, 0}, {13, 2, 1}}));
    EXPECT_EQ(s_heard, (std::vector<std::string>{"renumbered 102", "renumbered 103"}));
    EXPECT_FALSE(GmHeroCommanderGetBySlot(0));
    EXPECT_EQ(GmHeroCommanderGetBySlot(2)->heroId, 13u);
    EXPECT_FALSE(GmHeroCommanderGetBySlot(7));
    // The next hero takes the freed slot; its place follows the party's order.
    Join(14);
    EXPECT_EQ(Slots(), (std::vector<std::vector<i32>>{{14, 0, 2}, {12, 1, 0}, {13, 2, 1}}));
    GmHeroCommanderRemove(77);  // a hero without a record: nothing
    EXPECT_EQ(Slots().size(), 3u);
}

// A party change keeps the slots of heroes that stay, frees the others', gives none to other
// players' heroes, and asks to open only the heroes whose slot's window was visible.
TEST_F(GmHeroCommanderTest, SyncReopensVisibleSlotsOnly) {
    for (u32 pref = 51; pref <= 53; ++pref)
        PrefSetWindowVisible(pref, pref == 51);
    for (u32 pref = 94; pref <= 97; ++pref)
        PrefSetWindowVisible(pref, pref == 94);
    for (u32 hero : {11u, 12u, 13u, 14u})
        Hero(ME, hero + 90, hero);
    Hero(OTHER_PLAYER, 201, 21);
    GmHeroCommanderSync();
    EXPECT_EQ(Slots(), (std::vector<std::vector<i32>>{{11, 0, 0}, {12, 1, 1}, {13, 2, 2}, {14, 3, 3}}));
    EXPECT_EQ(s_heard, (std::vector<std::string>{"open 11", "open 14"}));
    s_heard.clear();
    HeroLeaves(ME, 102);
    GmHeroCommanderSync();
    EXPECT_EQ(Slots(), (std::vector<std::vector<i32>>{{11, 0, 0}, {13, 2, 1}, {14, 3, 2}}));
    EXPECT_EQ(s_heard, (std::vector<std::string>{"open 11", "open 14"}));
}

// More own heroes than slots keep the first seven; a renumbered hero not in the world is not
// told; a hero missing from the party keeps an unknown place that never moves.
TEST_F(GmHeroCommanderTest, ServerOrdersBeyondTheSlotsAreRefused) {
    for (u32 hero = 11; hero <= 18; ++hero)
        Hero(ME, hero + 90, hero);
    GmHeroCommanderSync();
    EXPECT_EQ(Slots().size(), 7u);
    EXPECT_FALSE(GmHeroCommanderFind(18));
    EXPECT_TRUE(log.Contains("hero 18 is past the seven slots"));
    EXPECT_EQ(GmHeroCommanderGet(18), nullptr);
    EXPECT_TRUE(log.Contains("no free slot for hero 18"));

    procs.charHeroGetAgent = [](u32 heroId) { return heroId == 13 ? 0u : heroId + 90; };
    GmSetUiProcs(&procs);
    s_heard.clear();
    HeroLeaves(ME, 101);
    GmHeroCommanderRemove(11);
    EXPECT_EQ(s_heard, (std::vector<std::string>{"renumbered 102", "renumbered 104", "renumbered 105",
                                                 "renumbered 106", "renumbered 107"}));
    EXPECT_TRUE(log.Contains("hero 13 has no agent"));
    EXPECT_EQ(GmHeroCommanderFind(13)->rosterIndex, 1);

    GmHeroCommanderGet(55);  // not in the party: a slot, no place
    EXPECT_EQ(GmHeroCommanderFind(55)->rosterIndex, -1);
    EXPECT_TRUE(log.Contains("hero 55 is not among the player's heroes"));
    GmHeroCommanderRemove(12);
    EXPECT_EQ(GmHeroCommanderFind(55)->rosterIndex, -1) << "an unknown place never moves";
}

}  // namespace GmHeroCommanderTestNs
