// The party window in the road's outpost, as a player puts a party together: past the typed
// login and Play (Tests/Kx/Main/RoadGameFixture.h) the window in the top left corner holds the
// own party's roster, the name box and the start button. A name typed into the box and Return
// invite that player (0xa0 with the name). The outpost takes parties of two or more unasked
// (its record's flag 0x100, minimum 2): a start pressed by the party of one asks first, and only
// its confirmation sends the start (0xa4 {1}). The road's server refuses every start with a
// battle notice (Tools/Sandbox/Road/Formation.txt), which shows in a message box whose
// confirmation starts again, this time without asking (0xa4 {0}). The pictures are saved in
// the test's "shots" folder (and in THV_ROAD_SHOTS when set).
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Tests/Kx/Main/RoadGameFixture.h"
#include "Tests/Support/GoldenImage.h"
#include "Tests/Support/TestSupport.h"
#include "Tools/ContentBuilder/CbSign.h"

namespace FormationRoad {

constexpr u32 INVITE_BY_NAME = 0xa0, START = 0xa4;
constexpr int REQUEST_WAIT_MS = 30000;
// In the 1280 x 1024 window: the name box, the start button, and the message boxes' OK button.
constexpr int NAME_X = 140, NAME_Y = 133, START_X = 129, START_Y = 169, OK_X = 625, OK_Y = 560;
// The message boxes' text, in the middle of the window, and how much of it is light at least.
constexpr GoldenImage::Region BOX_TEXT{540, 448, 240, 50};
constexpr size_t TEXT_PIXELS = 40;

class FormationRoadTest : public MainTest::CRoadGameFixture {
protected:
    // The light pixels (every channel at 150 or more: text) of the message box's text in the
    // picture saved by that name.
    size_t BoxTextPixels(const std::string& name) {
        const std::string png = Picture(name);
        const GoldenImage::Rgb part =
            GoldenImage::Crop(GoldenImage::DecodePng(std::vector<uint8_t>(png.begin(), png.end())), BOX_TEXT);
        size_t light = 0;
        for (size_t at = 0; at + 2 < part.pixels.size(); at += 3)
            light += part.pixels[at] >= 150 && part.pixels[at + 1] >= 150 && part.pixels[at + 2] >= 150;
        return light;
    }
};

// The request's text field as the sandbox decoded it: UTF-16 units, two to a word, up to the
// first zero.
std::u16string TextOf(const std::vector<u32>& words, size_t from) {
    std::u16string text;
    for (size_t at = from; at < words.size(); ++at)
        for (const u32 unit : {words[at] & 0xFFFF, words[at] >> 16}) {
            if (!unit)
                return text;
            text += (char16_t)unit;
        }
    return text;
}

TEST_F(FormationRoadTest, TheNameBoxInvitesAndTheStartAsksAndShowsTheRefusal) {
    std::string window;
    const std::string script = CbSourcePath("Tools/Sandbox/Road/Formation.txt");
    ASSERT_NO_FATAL_FAILURE(EnterMapWith("outpost", {"--road-script", script}, &window));
    ASSERT_TRUE(Shot(window, "1-formation"));

    ASSERT_TRUE(Click(window, NAME_X, NAME_Y));
    Listen(SETTLE_MS);
    ASSERT_TRUE(Tool({"xdotool", "type", "--delay", "40", "Wren Hollow"}));
    ASSERT_TRUE(PressKey("Return"));
    ASSERT_TRUE(WaitHeard(GAME_CHANNEL, INVITE_BY_NAME, 1, REQUEST_WAIT_MS)) << "no invite\n" << m_game.Output();
    const std::vector<u32> invite = Last(GAME_CHANNEL, INVITE_BY_NAME);
    ASSERT_GT(invite.size(), 1u);
    EXPECT_EQ(TextOf(invite, 1), u"Wren Hollow");
    Listen(SETTLE_MS);
    EXPECT_TRUE(Shot(window, "2-invited"));

    // The party of one is below the outpost's minimum: the start asks and sends nothing yet.
    ASSERT_TRUE(Click(window, START_X, START_Y));
    Listen(SETTLE_MS);
    ASSERT_TRUE(Shot(window, "3-small-party"));
    EXPECT_GE(BoxTextPixels("3-small-party"), TEXT_PIXELS) << "no question in the box";
    EXPECT_EQ(GameHeard(START), 0u);

    ASSERT_TRUE(Click(window, OK_X, OK_Y));
    ASSERT_TRUE(WaitHeard(GAME_CHANNEL, START, 1, REQUEST_WAIT_MS)) << "no start\n" << m_game.Output();
    std::vector<u32> start = Last(GAME_CHANNEL, START);
    ASSERT_GT(start.size(), 1u) << ::testing::PrintToString(start);
    EXPECT_EQ(start[1], 1u);

    // The refusal's box; its confirmation starts again without asking.
    Listen(SETTLE_MS);
    ASSERT_TRUE(Shot(window, "4-refused"));
    EXPECT_GE(BoxTextPixels("4-refused"), TEXT_PIXELS) << "no refusal in the box";
    ASSERT_TRUE(Click(window, OK_X, OK_Y));
    ASSERT_TRUE(WaitHeard(GAME_CHANNEL, START, 2, REQUEST_WAIT_MS)) << "no second start\n" << m_game.Output();
    start = Last(GAME_CHANNEL, START);
    ASSERT_GT(start.size(), 1u) << ::testing::PrintToString(start);
    EXPECT_EQ(start[1], 0u);

    StopAndCheckExits();
}

}  // namespace FormationRoad
