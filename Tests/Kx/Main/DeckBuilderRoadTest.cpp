// The skills window on the road: past the typed login and Play (Tests/Kx/Main/RoadGameFixture.h)
// in an outpost, with the character's heroes beside it (Tools/Sandbox/Road/Heroes.txt), the start
// menu's Skills entry opens the deck builder on the controlled character, whose attributes list
// its eight attributes over the skills panel. A press on an attribute's raise button asks the
// server to raise it (0x0e {agent, sequence, attribute}), a press on another's lower button to
// lower it (0x0d). The selector offers the character's professions and asks for the one chosen;
// on a map of kind 5 the window shows only its skills. The roster above the selector holds the
// character's doll and its party heroes' dolls: a hero chosen there retitles the window and
// moves its panels and its storage menu to that hero. The pictures are saved in the test's
// "shots" folder (and in THV_ROAD_SHOTS when set).
#include <gtest/gtest.h>

#include <initializer_list>
#include <string>
#include <utility>
#include <vector>

#include "Tests/Kx/Main/RoadGameFixture.h"
#include "Tests/Support/GoldenImage.h"
#include "Tests/Support/TestSupport.h"
#include "Tools/ContentBuilder/CbSign.h"

namespace DeckBuilderRoad {

constexpr u32 RAISE = 0x0e, LOWER = 0x0d;
constexpr u32 CHARACTER = 100;  // the arrival's controlled agent (Tools/Sandbox/CharArrival.txt)
// The character's first attribute (at 3, which can go down) and its second (at 0).
constexpr u32 FIRST_ATTRIB = 17, SECOND_ATTRIB = 18;
constexpr size_t AGENT = 1, ATTRIB = 3;
// In the 1280 x 1024 window: the start menu's button and its Skills entry; in the deck builder
// the first attribute's lower button and the second attribute's raise button.
constexpr int MENU_X = 87, MENU_Y = 1009, SKILLS_X = 45, SKILLS_Y = 902, LOWER_X = 836, LOWER_Y = 440,
              RAISE_X = 902, RAISE_Y = 472;

// In the deck builder's title bar: the start of its title, and where the outpost's title goes on
// with the agent's name (" - Arrival"); the selector's label.
constexpr GoldenImage::Region TITLE{334, 274, 68, 16}, TITLE_AGENT{420, 274, 72, 16}, LABEL{366, 384, 62, 16};
constexpr size_t TEXT_PIXELS = 40;
// In the 1280 x 1024 window: the storage menu's button and its save entry; the save dialog's
// Cancel button and its summary's profession line.
constexpr int STORAGE_X = 347, STORAGE_Y = 392, SAVE_ENTRY_X = 407, SAVE_ENTRY_Y = 451, SAVE_CANCEL_X = 786,
              SAVE_CANCEL_Y = 394;
constexpr GoldenImage::Region SAVE_PROFESSIONS{440, 402, 140, 18};

class DeckBuilderRoadTest : public MainTest::CRoadGameFixture {
protected:
    // Clicks each point in turn, letting the client settle after each; false when a click could
    // not be made.
    bool ClickThrough(const std::string& window, std::initializer_list<std::pair<int, int>> points) {
        for (const auto& [x, y] : points) {
            if (!Click(window, x, y))
                return false;
            Listen(SETTLE_MS);
        }
        return true;
    }
    // Opens the skills window from the start menu.
    bool OpenSkills(const std::string& window) {
        return ClickThrough(window, {{MENU_X, MENU_Y}, {SKILLS_X, SKILLS_Y}});
    }
    // Opens the save dialog from the skills window's storage menu (its button left of the
    // selector's label, then its second entry).
    bool OpenSave(const std::string& window) {
        return ClickThrough(window, {{STORAGE_X, STORAGE_Y}, {SAVE_ENTRY_X, SAVE_ENTRY_Y}});
    }
};

TEST_F(DeckBuilderRoadTest, TheMenuOpensTheSkillsWindowWhoseButtonsRaiseAndLowerAttributes) {
    std::string window;
    const std::string heroes = CbSourcePath("Tools/Sandbox/Road/Heroes.txt");
    ASSERT_NO_FATAL_FAILURE(EnterMapWith("outpost", {"--road-script", heroes}, &window));
    ASSERT_TRUE(Click(window, MENU_X, MENU_Y));
    Listen(SETTLE_MS);
    ASSERT_TRUE(Click(window, SKILLS_X, SKILLS_Y));
    Listen(SETTLE_MS);
    EXPECT_TRUE(Shot(window, "1-skills"));
    EXPECT_EQ(GameHeard(RAISE), 0u);
    EXPECT_EQ(GameHeard(LOWER), 0u);

    ASSERT_TRUE(Click(window, RAISE_X, RAISE_Y));
    ASSERT_TRUE(WaitHeard(GAME_CHANNEL, RAISE, 1, 30000)) << "no raise\n" << m_game.Output();
    const std::vector<u32> raise = Last(GAME_CHANNEL, RAISE);
    ASSERT_GT(raise.size(), ATTRIB) << ::testing::PrintToString(raise);
    EXPECT_EQ(raise[AGENT], CHARACTER);
    EXPECT_EQ(raise[ATTRIB], SECOND_ATTRIB);
    EXPECT_EQ(GameHeard(LOWER), 0u);

    ASSERT_TRUE(Click(window, LOWER_X, LOWER_Y));
    ASSERT_TRUE(WaitHeard(GAME_CHANNEL, LOWER, 1, 30000)) << "no lower\n" << m_game.Output();
    const std::vector<u32> lower = Last(GAME_CHANNEL, LOWER);
    ASSERT_GT(lower.size(), ATTRIB) << ::testing::PrintToString(lower);
    EXPECT_EQ(lower[AGENT], CHARACTER);
    EXPECT_EQ(lower[ATTRIB], FIRST_ATTRIB);
    EXPECT_EQ(GameHeard(RAISE), 1u);
    Listen(SETTLE_MS);
    EXPECT_TRUE(Shot(window, "2-raised-and-lowered"));

    StopAndCheckExits();
}

// The pixels of a region of a picture saved by Shot that are light (every channel at 150 or
// more: texts) or lit (a channel above 80: pictures, which the window's dark panels are not).
size_t CountPixels(const std::string& png, const GoldenImage::Region& region, bool light) {
    const GoldenImage::Rgb part =
        GoldenImage::Crop(GoldenImage::DecodePng(std::vector<uint8_t>(png.begin(), png.end())), region);
    size_t count = 0;
    for (size_t at = 0; at + 2 < part.pixels.size(); at += 3) {
        const uint8_t r = part.pixels[at], g = part.pixels[at + 1], b = part.pixels[at + 2];
        count += light ? r >= 150 && g >= 150 && b >= 150 : r > 80 || g > 80 || b > 80;
    }
    return count;
}
size_t LightPixels(const std::string& png, const GoldenImage::Region& region) {
    return CountPixels(png, region, true);
}
size_t LitPixels(const std::string& png, const GoldenImage::Region& region) {
    return CountPixels(png, region, false);
}

// With the character's secondary professions 2 and 3 (Tools/Sandbox/Road/DeckBuilder.txt), the
// window's title names the character after the window's own title, the selector shows the
// character's pair of professions, and its list offers the current secondary and then the other
// allowed one: choosing the second entry asks the server for profession 3 (0x40 {agent,
// profession}).
TEST_F(DeckBuilderRoadTest, TheSelectorOffersTheCharactersProfessionsAndAChoiceAsksForIt) {
    constexpr u32 SET_SECONDARY = 0x40, OTHER_SECONDARY = 3;
    constexpr size_t PROFESSION = 2;
    // In the 1280 x 1024 window: the selector's text, the selector itself and, in its open list,
    // the second entry.
    constexpr GoldenImage::Region SELECTOR_TEXT{438, 384, 84, 16};
    constexpr int SELECTOR_X = 660, SELECTOR_Y = 392, SECOND_X = 475, SECOND_Y = 419;
    std::string window;
    const std::string script = CbSourcePath("Tools/Sandbox/Road/DeckBuilder.txt");
    ASSERT_NO_FATAL_FAILURE(EnterMapWith("outpost", {"--road-script", script}, &window));
    ASSERT_TRUE(OpenSkills(window));
    ASSERT_TRUE(Shot(window, "1-selector"));
    const std::string shown = Picture("1-selector");
    EXPECT_GE(LightPixels(shown, TITLE), TEXT_PIXELS) << "no title";
    EXPECT_GE(LightPixels(shown, TITLE_AGENT), TEXT_PIXELS) << "no agent's name in the title";
    EXPECT_GE(LightPixels(shown, LABEL), TEXT_PIXELS) << "no label before the selector";
    EXPECT_GE(LightPixels(shown, SELECTOR_TEXT), TEXT_PIXELS) << "no professions in the selector";

    ASSERT_TRUE(Click(window, SELECTOR_X, SELECTOR_Y));
    Listen(SETTLE_MS);
    EXPECT_TRUE(Shot(window, "2-selector-open"));
    EXPECT_EQ(GameHeard(SET_SECONDARY), 0u);
    ASSERT_TRUE(Click(window, SECOND_X, SECOND_Y));
    ASSERT_TRUE(WaitHeard(GAME_CHANNEL, SET_SECONDARY, 1, 30000)) << "no choice\n" << m_game.Output();
    const std::vector<u32> choice = Last(GAME_CHANNEL, SET_SECONDARY);
    ASSERT_GT(choice.size(), PROFESSION) << ::testing::PrintToString(choice);
    EXPECT_EQ(choice[AGENT], CHARACTER);
    EXPECT_EQ(choice[PROFESSION], OTHER_SECONDARY);
    EXPECT_EQ(GameHeard(SET_SECONDARY), 1u);

    StopAndCheckExits();
}

// With hero 5 in the own party (on agent 101, Tools/Sandbox/Road/DeckBuilder.txt) the roster
// shows its doll after the character's. A press on it chooses the hero: the title's agent part
// changes from the character's name to the hero's, and the attributes panel follows the hero, so
// that a raise button asks the server to raise one of the hero's attributes (0x0e {agent 101,
// sequence, attribute}); the storage menu's save entry, which opened the save dialog on the
// character's build before, opens it on the hero's.
TEST_F(DeckBuilderRoadTest, AHeroChosenInTheRosterRetitlesTheWindowAndMovesItsPanels) {
    constexpr u32 HERO = 101;
    // In the 1280 x 1024 window: the roster's second doll.
    constexpr int HERO_DOLL_X = 403, HERO_DOLL_Y = 335;
    std::string window;
    const std::string script = CbSourcePath("Tools/Sandbox/Road/DeckBuilder.txt");
    ASSERT_NO_FATAL_FAILURE(EnterMapWith("outpost", {"--road-script", script}, &window));
    ASSERT_TRUE(OpenSkills(window));
    ASSERT_TRUE(Shot(window, "1-character"));
    // The character's build in the save dialog, which its Cancel button closes again.
    ASSERT_TRUE(OpenSave(window));
    ASSERT_TRUE(Shot(window, "1-save-character"));
    const std::string characterSave = Picture("1-save-character");
    EXPECT_GE(LightPixels(characterSave, SAVE_PROFESSIONS), TEXT_PIXELS) << "no save dialog on the character's build";
    const GoldenImage::Rgb characterProfessions = GoldenImage::Crop(
        GoldenImage::DecodePng(std::vector<uint8_t>(characterSave.begin(), characterSave.end())), SAVE_PROFESSIONS);
    ASSERT_TRUE(Click(window, SAVE_CANCEL_X, SAVE_CANCEL_Y));
    Listen(SETTLE_MS);
    ASSERT_TRUE(Click(window, HERO_DOLL_X, HERO_DOLL_Y));
    Listen(SETTLE_MS);
    ASSERT_TRUE(Shot(window, "2-hero"));
    const std::string character = Picture("1-character");
    const GoldenImage::Rgb before = GoldenImage::Crop(
        GoldenImage::DecodePng(std::vector<uint8_t>(character.begin(), character.end())), TITLE_AGENT);
    const std::string hero = Picture("2-hero");
    const GoldenImage::Rgb after =
        GoldenImage::Crop(GoldenImage::DecodePng(std::vector<uint8_t>(hero.begin(), hero.end())), TITLE_AGENT);
    EXPECT_GE(LightPixels(hero, TITLE), TEXT_PIXELS) << "no title";
    EXPECT_GE(LightPixels(hero, TITLE_AGENT), TEXT_PIXELS) << "no agent's name in the title";
    EXPECT_NE(before.pixels, after.pixels) << "the title still names the character";

    EXPECT_EQ(GameHeard(RAISE), 0u);
    ASSERT_TRUE(Click(window, RAISE_X, RAISE_Y));
    ASSERT_TRUE(WaitHeard(GAME_CHANNEL, RAISE, 1, 30000)) << "no raise\n" << m_game.Output();
    const std::vector<u32> raise = Last(GAME_CHANNEL, RAISE);
    ASSERT_GT(raise.size(), ATTRIB) << ::testing::PrintToString(raise);
    EXPECT_EQ(raise[AGENT], HERO);
    EXPECT_NE(raise[ATTRIB], FIRST_ATTRIB);
    EXPECT_NE(raise[ATTRIB], SECOND_ATTRIB);

    // The storage menu follows the hero too: its save entry opens the save dialog on the hero's
    // build, whose profession line is the hero's, not the character's.
    ASSERT_TRUE(OpenSave(window));
    ASSERT_TRUE(Shot(window, "3-save-hero"));
    const std::string heroSave = Picture("3-save-hero");
    EXPECT_GE(LightPixels(heroSave, SAVE_PROFESSIONS), TEXT_PIXELS) << "no save dialog on the hero's build";
    EXPECT_NE(GoldenImage::Crop(GoldenImage::DecodePng(std::vector<uint8_t>(heroSave.begin(), heroSave.end())),
                                SAVE_PROFESSIONS)
                  .pixels,
              characterProfessions.pixels)
        << "the save dialog shows the character's professions";

    StopAndCheckExits();
}

// On map 5, an outpost of kind 5 (Tools/ContentBuilder/CbRoadWorld.h), the window shows only its
// skills panel, its list's groups right below the title bar where the roster stands elsewhere:
// its title is its own, without the agent's name, and neither the selector's label nor the
// attributes' raise and lower buttons show.
TEST_F(DeckBuilderRoadTest, OnAMapOfKind5OnlyTheSkillsPanelShows) {
    // The list's first two group headers.
    constexpr GoldenImage::Region GROUPS{358, 332, 84, 30};
    std::string window;
    ASSERT_NO_FATAL_FAILURE(EnterMap("kind5", &window));
    ASSERT_TRUE(OpenSkills(window));
    ASSERT_TRUE(Shot(window, "1-kind5"));
    const std::string shown = Picture("1-kind5");
    EXPECT_GE(LightPixels(shown, TITLE), TEXT_PIXELS) << "no title";
    EXPECT_EQ(LightPixels(shown, TITLE_AGENT), 0u) << "the title names an agent";
    // The list's first entry stands where the label stands elsewhere: its icon's rim may reach
    // the label's box, the label's text would fill it.
    EXPECT_LT(LightPixels(shown, LABEL), TEXT_PIXELS) << "the selector's label shows";
    EXPECT_GE(LightPixels(shown, GROUPS), TEXT_PIXELS) << "no skill list at the window's top";
    // A press where the outpost's raise button is asks for nothing.
    ASSERT_TRUE(Click(window, RAISE_X, RAISE_Y));
    Listen(SETTLE_MS);
    EXPECT_EQ(GameHeard(RAISE), 0u);

    StopAndCheckExits();
}

// A skill dragged from the window's bar (the character's skill 2 on its third slot, Tools/
// Sandbox/CharArrival.txt) and dropped on the window itself, on the roster's row right of its
// dolls (which take items, not skills), is taken off the bar in an outpost (the window answers the drag with 5: the server hears 0x5b {agent,
// slot, skill 0, copy 0}); on a game map the window does not answer and the bar stays.
class DeckBuilderDropRoadTest : public DeckBuilderRoadTest {
protected:
    static constexpr u32 BAR_SET = 0x5b;
    // Enters the map, opens the skills window, where the bar's third slot shows its skill, and
    // drags that slot onto the roster's row right of its eight dolls (in the 1280 x 1024 window;
    // low in the slot, below what the game map's HUD draws over the bar's top). Use under
    // ASSERT_NO_FATAL_FAILURE.
    void DropBarSkill(const char* map) {
        constexpr int SLOT_X = 525, SLOT_Y = 726, DROP_X = 820, DROP_Y = 334;
        constexpr GoldenImage::Region SLOT{SLOT_X - 30, SLOT_Y - 30, 60, 40};
        constexpr size_t SKILL_PIXELS = 200;
        std::string window;
        ASSERT_NO_FATAL_FAILURE(EnterMap(map, &window));
        ASSERT_TRUE(OpenSkills(window));
        ASSERT_TRUE(Shot(window, "1-bar"));
        EXPECT_GE(LitPixels(Picture("1-bar"), SLOT), SKILL_PIXELS) << "no skill on the third slot";
        EXPECT_EQ(GameHeard(BAR_SET), 0u);
        ASSERT_TRUE(Drag(window, SLOT_X, SLOT_Y, DROP_X - SLOT_X, DROP_Y - SLOT_Y));
    }
};

TEST_F(DeckBuilderDropRoadTest, InAnOutpostABarSkillDroppedOnTheWindowLeavesTheBar) {
    constexpr u32 THIRD_SLOT = 2;
    ASSERT_NO_FATAL_FAILURE(DropBarSkill("outpost"));
    ASSERT_TRUE(WaitHeard(GAME_CHANNEL, BAR_SET, 1, 30000)) << "no bar change\n" << m_game.Output();
    const std::vector<u32> set = Last(GAME_CHANNEL, BAR_SET);
    ASSERT_EQ(set.size(), 5u) << ::testing::PrintToString(set);
    EXPECT_EQ(set[AGENT], CHARACTER);
    EXPECT_EQ(set[2], THIRD_SLOT);
    EXPECT_EQ(set[3], 0u);
    EXPECT_EQ(set[4], 0u);
    StopAndCheckExits();
}

TEST_F(DeckBuilderDropRoadTest, OnAGameMapABarSkillDroppedOnTheWindowStays) {
    ASSERT_NO_FATAL_FAILURE(DropBarSkill("game"));
    Listen(5 * SETTLE_MS);
    EXPECT_EQ(GameHeard(BAR_SET), 0u);
    StopAndCheckExits();
}

}  // namespace DeckBuilderRoad
