/*
 * Checks the start menu's rules directly, without its bar or popup: which items a map shows and
 * allows, which keys lead to them, and how an icon's place is stored and read back. Each test
 * describes the game through the fixture's world and procs, then asks the StartMenu functions. A
 * change to procs is followed by InstallProcs, while a change to world is made without it. The
 * icon test goes through the window preferences instead, so its steps depend on the record the
 * step before left.
 */
#include <gtest/gtest.h>

#include <vector>

#include "Engine/Frame/Frame.h"
#include "Kx/Pref/Pref.h"
#include "Kx/Ui/Game/GmStartMenuBase.h"
#include "Kx/Ui/Game/GmView.h"
#include "Tests/Support/GmViewFixture.h"

namespace GmStartMenuTest {

class GmStartMenuTest : public TestSupport::GmViewFixture {
protected:
    void SetUp() override {
        GmViewFixture::SetUp();
        procs.hudStartMenuIconProc = IconOfItsSize;
        InstallProcs();
    }
    // An icon that measures 24 x 24, as the start menu's do.
    static i32 IconOfItsSize(const FrameMsgHeader& hdr, uintptr_t wparam, uintptr_t lparam) {
        // The message is const but its answer is a pointer, so the size can be written through it;
        // returning here keeps the default procedure from handling the measure.
        if (hdr.msgId == FRAME_MSG_MEASURE) {
            const FrameMsgMeasure& m = *reinterpret_cast<const FrameMsgMeasure*>(wparam);
            m.answer[0] = m.answer[1] = 24;
            return 0;
        }
        return FrameDefProc(hdr, wparam, lparam);
    }
    // Items are tried in ascending number, so the expected lists must be ascending too.
    std::vector<u32> Items(bool (*rule)(u32)) const {
        std::vector<u32> out;
        for (u32 item = 0; item < START_MENU_ITEMS; ++item)
            if (rule(item))
                out.push_back(item);
        return out;
    }
};

TEST_F(GmStartMenuTest, ItemsAreShownAndEnabledByMapObservingAndRights) {
    struct Case {
        const char* what;
        u32 mapKind, mapType;
        bool observing, party, score;
        std::vector<u32> shown, available;
    };
    // Neighbouring rows isolate a condition: a party and a score add 14 and 16 to the plain
    // outpost's available items, and type 0x40000 alone adds 16 in a game map. Type 0x80000 keeps
    // 14 greyed although there is a party.
    const Case cases[] = {
        {"outpost", 0, 0, false, false, false,
         {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 12, 14, 15, 16}, {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 12, 15}},
        {"outpost with a party and a score", 0, 0, false, true, true,
         {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 12, 14, 15, 16}, {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 12, 14, 15, 16}},
        {"outpost of type 0x80000 with a party", 0, 0x80000, false, true, false,
         {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 12, 14, 15, 16}, {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 12, 15}},
        {"game map", 1, 0, false, false, false,
         {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 12, 13, 15, 16}, {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 12, 13, 15}},
        {"game map of type 0x40000", 1, 0x40000, false, false, false,
         {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 12, 13, 15, 16}, {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 12, 13, 15, 16}},
        {"observing a game", 1, 0, true, false, false,
         {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 11, 12, 13, 15, 16}, {3, 4, 5, 6, 8, 9, 11, 12, 13}},
    };
    for (const Case& c : cases) {
        world.mapKind = c.mapKind;
        world.mapType = c.mapType;
        world.observing = c.observing;
        world.scoreEntry = c.score;
        // The plus makes the lambda a plain function pointer; the null arm also clears the party a
        // previous row installed.
        procs.partyGetId = c.party ? +[] { return 3u; } : nullptr;
        InstallProcs();
        EXPECT_EQ(Items(StartMenuIsShown), c.shown) << c.what;
        EXPECT_EQ(Items(StartMenuIsAvailable), c.available) << c.what;
    }
    // Item 10 is shown in a game map but greyed.
    world.mapKind = 1;
    // The last row left observing set, and an observer is shown 11 in place of 10.
    world.observing = false;
    EXPECT_TRUE(StartMenuIsShown(10));
    EXPECT_FALSE(StartMenuIsEnabled(10));
}

TEST_F(GmStartMenuTest, ItemsOfMapsOfKindFiveAndRegionFour) {
    world.mapKind = 1;
    world.mapId = MapWithConstWord(0, 5);
    // The plain game map row above has 0, 1 and 7 available, so here the map itself must disable
    // them; item 2 shows that not everything is.
    for (u32 item : {0u, 1u, 7u})
        EXPECT_FALSE(StartMenuIsEnabled(item)) << item;
    EXPECT_TRUE(StartMenuIsEnabled(2));
    world.mapRegion = 4;
    EXPECT_FALSE(StartMenuIsEnabled(9));
}

TEST_F(GmStartMenuTest, KeysFindTheirItemsInOrder) {
    u32 occurrence = 0;
    // The search resumes from occurrence, so repeating the same call walks through the key's
    // items: 10, 11, then none.
    EXPECT_EQ(StartMenuFindByKey(194, &occurrence), 10u);
    EXPECT_EQ(StartMenuFindByKey(194, &occurrence), 11u);
    EXPECT_EQ(StartMenuFindByKey(194, &occurrence), START_MENU_ITEM_NONE);
    // Without the reset, none could merely mean that the count from key 194 was used up.
    occurrence = 0;
    EXPECT_EQ(StartMenuFindByKey(164, &occurrence), START_MENU_ITEM_NONE);
    // The gate: 194 passes while observing (item 11) and, playing, only in an outpost (item 10);
    // a key no item carries always passes.
    struct Case {
        u32 key, mapKind;
        bool observing, party;
        bool passes;
    };
    // Key 191 passes in a game map without a party, but in an outpost only with one.
    const Case cases[] = {
        {194, 1, true, false, true},  {194, 0, false, false, true}, {194, 1, false, false, false},
        {191, 1, false, false, true}, {191, 0, false, false, false}, {191, 0, false, true, true},
        {164, 1, false, false, true},
    };
    for (const Case& c : cases) {
        world.mapKind = c.mapKind;
        world.observing = c.observing;
        procs.partyGetId = c.party ? +[] { return 3u; } : nullptr;
        InstallProcs();
        EXPECT_EQ(StartMenuKeyPasses(c.key), c.passes) << c.key << " " << c.mapKind << " " << c.observing;
    }
}

TEST_F(GmStartMenuTest, IconsArePlacedAnchoredAndRemoved) {
    // Placed on a parent of 1,024 x 768.
    const FrameId parent = FrameCreate(Root(), 0, 3, FrameDefProc, 0, nullptr);
    FrameSetRect(parent, {0, 0}, {1024, 768});
    FrameLayoutPass();
    EXPECT_FALSE(StartMenuIsIconPlaced(4));
    // Dropped near the right edge and the bottom: anchored right and bottom.
    const FrameId icon = StartMenuPlaceIcon(4, parent, 118, {1000, 10});
    ASSERT_TRUE(icon);
    EXPECT_TRUE(StartMenuIsIconPlaced(4));
    PrefWindow stored;
    PrefGetWindow(StartMenuGetWindowPref(4), &stored);
    EXPECT_EQ(stored.flags, 0x1u | 0x10u | 0x20u) << std::hex << stored.flags;  // right, bottom
    // Made again from the preference, at the same place.
    const FrameId again = StartMenuCreateIcon(4, parent, 118);
    FrameLayoutPass();
    // The left edge at 1000 plus the width of 24 ends exactly at the parent's 1,024.
    EXPECT_EQ(FrameGetRect(again).x0, 1000);
    StartMenuRemoveIcon(4, parent, 118);
    PrefGetWindow(StartMenuGetWindowPref(4), &stored);
    // A placed record has 0x1 as well, so that bit alone does not tell the two apart; the removed
    // one adds 0x2 and drops the edge bits.
    EXPECT_EQ(stored.flags, 3u);
    EXPECT_FALSE(StartMenuIsIconPlaced(4));
    // A stored record with bits the menu never writes: the icon is made, unplaced.
    PrefWindow odd{0x1 | 0x400, 5, 5, 5, 5};
    // 0x401 has neither 0x2 nor an edge bit from 0x4 to 0x20, so it matches neither a placed nor a
    // removed record.
    PrefSetWindow(StartMenuGetWindowPref(4), &odd);
    EXPECT_TRUE(StartMenuCreateIcon(4, parent, 118));
}

}  // namespace GmStartMenuTest
