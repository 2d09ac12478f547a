// The skill list on the road: past the typed login and Play (Tests/Kx/Main/RoadGameFixture.h) in
// an outpost, the start menu's Skills entry opens the deck builder on the controlled character
// (agent 100), which owns skills 2 and 4 and has them on its bar's third and fourth slots
// (Tools/Sandbox/CharArrival.txt). Its skill list is grouped by attribute and shown in details.
// With the mouse the player drags a skill from the list onto the bar's first slot (the drag of
// kind 8 that the slot takes: the server hears 0x5b {agent, slot, skill, copy}), collapses a
// group, and picks another sort method and another view through the list's two option menus,
// each stored in the account's preferences, which the program uploads three seconds after a
// change (the sandbox's "data" command gives the block it holds). The pictures are saved in the test's "shots" folder (and in THV_ROAD_SHOTS
// when set).
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "Tests/Kx/Main/RoadGameFixture.h"
#include "Tests/Support/TestSupport.h"

namespace SkillListRoad {

constexpr u32 BAR_SET = 0x5b;
constexpr u32 CHARACTER = 100;
constexpr u32 SORT_KEY = 25, VIEW_KEY = 26;
constexpr int UPLOAD_WAIT_MS = 20000;
// In the 1280 x 1024 window: the start menu's button and its Skills entry; in the deck builder
// the list's sort and view buttons and the entries "Cost" and "Large icons" of their lists, the
// second group's header button and its entry (the first group is closed), the row of that
// entry's name, and the bar's first slot; a point away from the window, where no tip shows.
constexpr int MENU_X = 87, MENU_Y = 1009, SKILLS_X = 45, SKILLS_Y = 902;
constexpr int SORT_X = 911, SORT_Y = 585, VIEW_X = 935, VIEW_Y = 585;
constexpr int COST_X = 949, COST_Y = 698, LARGE_X = 987, LARGE_Y = 672;
constexpr int GROUP_X = 348, GROUP_Y = 626, ENTRY_X = 405, ENTRY_Y = 648, SLOT_X = 376, SLOT_Y = 698;
constexpr int ROW_X = 370, ROW_Y = 640, ROW_WIDTH = 90, ROW_HEIGHT = 16;
constexpr int AWAY_X = 640, AWAY_Y = 150;
// Lit pixels (a channel above 150 on the dark panel) that a name's letters make at least, and
// that an empty row stays below.
constexpr int LIT_NAME = 20, LIT_NONE = 5;

// The account preferences' numbers by key from their stored record, read by hand: a u16
// version, then sections {tag, u16 body length, body}; the numbers' section 'v' holds a byte
// count, a bitmap of that many bytes of the keys stored, then for each key in turn, in a stream
// of bits from the lowest of each byte, a 2-bit width w and the number in 4 << w bits.
std::map<u32, u32> StoredNumbers(const std::string& record) {
    std::map<u32, u32> numbers;
    size_t at = 2;
    while (at + 3 <= record.size()) {
        const char tag = record[at];
        const size_t length = (u8)record[at + 1] | (size_t)(u8)record[at + 2] << 8;
        const size_t body = at + 3;
        at = body + length;
        if (tag != 'v' || at > record.size() || !length)
            continue;
        const size_t bitmap = (u8)record[body];
        size_t bit = 8 * (body + 1 + bitmap);
        auto take = [&](u32 count) {
            u32 value = 0;
            for (u32 i = 0; i < count && bit / 8 < at; ++i, ++bit)
                value |= (u32)((u8)record[bit / 8] >> (bit % 8) & 1) << i;
            return value;
        };
        for (u32 key = 0; key < 8 * bitmap && body + 1 + key / 8 < at; ++key)
            if ((u8)record[body + 1 + key / 8] >> (key % 8) & 1) {
                const u32 width = take(2);
                numbers[key] = take(4u << width);
            }
    }
    return numbers;
}

class SkillListRoadTest : public MainTest::CRoadGameFixture {
protected:
    // The account's numbers as the server last received them; empty before the first upload.
    std::map<u32, u32> Stored() {
        const std::string prefix = std::string("data ") + MainTest::ROAD_ACCOUNT;
        const std::string line = m_sandbox.Ask(prefix, prefix + " ");
        const std::string hex = line.substr(std::min(line.size(), prefix.size() + 1));
        std::string record;
        for (size_t i = 0; i + 2 <= hex.size() && hex[i] != '-'; i += 2)
            record += (char)std::stoul(hex.substr(i, 2), nullptr, 16);
        return StoredNumbers(record);
    }
    // The pixels of the window's rectangle with a channel above 150.
    int LitPixels(const std::string& window, int x, int y, int width, int height) {
        const Geometry g = WindowGeometry(window);
        const GoldenImage::Rgb image =
            MainTest::ReadXwd(m_root + "/screen/Xvfb_screen0", g.x + x, g.y + y, width, height);
        int lit = 0;
        for (size_t i = 0; i + 3 <= image.pixels.size(); i += 3)
            lit += image.pixels[i] > 150 || image.pixels[i + 1] > 150 || image.pixels[i + 2] > 150;
        return lit;
    }
    // Waits until the server holds the number under the key.
    bool WaitStored(u32 key, u32 value) {
        for (int waited = 0; waited < UPLOAD_WAIT_MS; waited += SETTLE_MS) {
            const std::map<u32, u32> stored = Stored();
            if (auto found = stored.find(key); found != stored.end() && found->second == value)
                return true;
            Listen(SETTLE_MS);
        }
        return false;
    }
};

TEST_F(SkillListRoadTest, TheMouseDragsASkillToTheBarCollapsesAGroupAndPicksTheSortAndTheView) {
    std::string window;
    ASSERT_NO_FATAL_FAILURE(EnterMap("outpost", &window));
    ASSERT_TRUE(Click(window, MENU_X, MENU_Y));
    Listen(SETTLE_MS);
    ASSERT_TRUE(Click(window, SKILLS_X, SKILLS_Y));
    Listen(SETTLE_MS);
    EXPECT_TRUE(Shot(window, "1-skills"));
    EXPECT_EQ(GameHeard(BAR_SET), 0u);

    // The open group's first entry onto the empty first slot.
    ASSERT_TRUE(Drag(window, ENTRY_X, ENTRY_Y, SLOT_X - ENTRY_X, SLOT_Y - ENTRY_Y));
    ASSERT_TRUE(WaitHeard(GAME_CHANNEL, BAR_SET, 1, 30000)) << "no bar change\n" << m_game.Output();
    const std::vector<u32> set = Last(GAME_CHANNEL, BAR_SET);
    ASSERT_EQ(set.size(), 5u) << ::testing::PrintToString(set);
    EXPECT_EQ(set[1], CHARACTER);
    EXPECT_EQ(set[2], 0u);
    EXPECT_TRUE(set[3] == 2 || set[3] == 4) << set[3];
    EXPECT_EQ(set[4], 0u);
    ASSERT_TRUE(Tool({"xdotool", "mousemove", "--window", window, std::to_string(AWAY_X), std::to_string(AWAY_Y)}));
    EXPECT_TRUE(Shot(window, "2-dragged"));

    // The group's header button collapses it: its entry's row empties.
    const int shown = LitPixels(window, ROW_X, ROW_Y, ROW_WIDTH, ROW_HEIGHT);
    EXPECT_GT(shown, LIT_NAME) << "no entry's name in its row";
    ASSERT_TRUE(Click(window, GROUP_X, GROUP_Y));
    ASSERT_TRUE(Tool({"xdotool", "mousemove", "--window", window, std::to_string(AWAY_X), std::to_string(AWAY_Y)}));
    Listen(SETTLE_MS);
    EXPECT_TRUE(Shot(window, "3-collapsed"));
    EXPECT_LT(LitPixels(window, ROW_X, ROW_Y, ROW_WIDTH, ROW_HEIGHT), LIT_NONE) << "was " << shown;

    // Sorted by cost (2) through the sort menu, then shown in large icons (0) through the view
    // menu: each stored in the account's preferences (sort method key 25, view mode key 26).
    ASSERT_TRUE(Click(window, SORT_X, SORT_Y));
    Listen(SETTLE_MS);
    EXPECT_TRUE(Shot(window, "4-sort-menu"));
    ASSERT_TRUE(Click(window, COST_X, COST_Y));
    EXPECT_TRUE(WaitStored(SORT_KEY, 2)) << ::testing::PrintToString(Stored());
    ASSERT_TRUE(Tool({"xdotool", "mousemove", "--window", window, std::to_string(AWAY_X), std::to_string(AWAY_Y)}));
    EXPECT_TRUE(Shot(window, "5-by-cost"));

    ASSERT_TRUE(Click(window, VIEW_X, VIEW_Y));
    Listen(SETTLE_MS);
    EXPECT_TRUE(Shot(window, "6-view-menu"));
    ASSERT_TRUE(Click(window, LARGE_X, LARGE_Y));
    EXPECT_TRUE(WaitStored(VIEW_KEY, 0)) << ::testing::PrintToString(Stored());
    EXPECT_EQ(Stored()[SORT_KEY], 2u);
    ASSERT_TRUE(Tool({"xdotool", "mousemove", "--window", window, std::to_string(AWAY_X), std::to_string(AWAY_Y)}));
    EXPECT_TRUE(Shot(window, "7-large-icons"));

    StopAndCheckExits();
}

}  // namespace SkillListRoad
