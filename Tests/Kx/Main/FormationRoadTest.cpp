// The party window in the road's outpost, as a player puts a party together: past the typed
// login and Play (Tests/Kx/Main/RoadGameFixture.h) the window in the top left corner holds the
// own party's roster, the name box and the start button. A name typed into the box and Return
// invite that player (0xa0 with the name). The outpost takes parties of two or more unasked
// (its record's flag 0x100, minimum 2): a start pressed by the party of one asks first, and only
// its confirmation sends the start (0xa4 {1}). The road's server refuses every start with a
// battle notice (Tools/Sandbox/Road/Formation.txt), which shows in a message box whose
// confirmation starts again, this time without asking (0xa4 {0}); a refusal of no notice
// (Tools/Sandbox/Road/FormationQuiet.txt) shows no question: the game view's error box says the
// code's text, its OK sends nothing, and the start button is free to ask again.
// The pictures are saved in the test's "shots" folder (and in THV_ROAD_SHOTS when set).
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "Tests/Kx/Main/RoadGameFixture.h"
#include "Tests/Support/GoldenImage.h"
#include "Tests/Support/TestSupport.h"
#include "Tools/ContentBuilder/CbSign.h"

namespace FormationRoad {

constexpr u32 INVITE_BY_NAME = 0xa0, START = 0xa4;
constexpr int REQUEST_WAIT_MS = 30000;
// In the 1280 x 1024 window: the column of the party window the name box and the start button
// stand in, the start button's centre below the name box's (the rows above them grow as the
// party's rows arrive, so the name box is looked for in the picture), and the message boxes'
// OK button, and the game view's error box's.
constexpr int NAME_X = 129, START_BELOW_NAME = 37, OK_X = 625, OK_Y = 560, ERROR_OK_X = 745;
// How long a box may take to show or go on a loaded machine. A box is told by its dark fill left
// of its buttons, a question by its Yes button's face where the error box has only its fill.
constexpr int BOX_WAIT_MS = 20000;
constexpr int FILL_X = 500, FILL_Y = 540, YES_FACE_X = 595, YES_FACE_Y = 561, COLOUR_TOLERANCE = 12;
constexpr uint8_t BOX_FILL[3] = {24, 20, 16}, YES_FACE[3] = {71, 58, 38};
// The name box in the column right of its text: its border, then its dark inside for 10 to 24
// rows, then its border again, looked for from below the window's title down.
constexpr int NAME_PROBE_X = 200, NAME_SEARCH_TOP = 100, NAME_SEARCH_BOTTOM = 500, NAME_INSIDE_MIN = 10, NAME_INSIDE_MAX = 24;
constexpr uint8_t NAME_BORDER[3] = {105, 83, 41}, NAME_INSIDE[3] = {24, 20, 16};
constexpr int BORDER_TOLERANCE = 14, INSIDE_TOLERANCE = 10;
// The message boxes' text, in the middle of the window, and how much of it is light at least.
constexpr GoldenImage::Region BOX_TEXT{540, 448, 240, 50};
constexpr size_t TEXT_PIXELS = 40;

class FormationRoadTest : public MainTest::CRoadGameFixture {
protected:
    // The light pixels (every channel at 150 or more: text) of the message box's text in the
    // picture saved by that name.
    size_t BoxTextPixels(const std::string& name) {
        const std::string png = Picture(name);
        return BoxTextPixels(GoldenImage::DecodePng(std::vector<uint8_t>(png.begin(), png.end())));
    }
    static bool Near(const GoldenImage::Rgb& image, int x, int y, const uint8_t (&colour)[3]) {
        if ((u32)x >= image.width || (u32)y >= image.height)
            return false;
        const uint8_t* p = &image.pixels[((size_t)y * image.width + x) * 3];
        for (int c = 0; c < 3; ++c)
            if (std::abs((int)p[c] - (int)colour[c]) > COLOUR_TOLERANCE)
                return false;
        return true;
    }
    static bool BoxShows(const GoldenImage::Rgb& image) { return Near(image, FILL_X, FILL_Y, BOX_FILL); }
    static bool QuestionShows(const GoldenImage::Rgb& image) {
        return BoxShows(image) && Near(image, YES_FACE_X, YES_FACE_Y, YES_FACE);
    }
    static bool ErrorBoxShows(const GoldenImage::Rgb& image) {
        return BoxShows(image) && Near(image, YES_FACE_X, YES_FACE_Y, BOX_FILL);
    }
    static size_t BoxTextPixels(const GoldenImage::Rgb& image) {
        const GoldenImage::Rgb part = GoldenImage::Crop(image, BOX_TEXT);
        size_t light = 0;
        for (size_t at = 0; at + 2 < part.pixels.size(); at += 3)
            light += part.pixels[at] >= 150 && part.pixels[at + 1] >= 150 && part.pixels[at + 2] >= 150;
        return light;
    }
    // The centre row of the name box in the picture saved by that name; 0 when none is found.
    int NameBoxRow(const std::string& name) {
        const std::string png = Picture(name);
        const GoldenImage::Rgb image = GoldenImage::DecodePng(std::vector<uint8_t>(png.begin(), png.end()));
        const auto near = [&](int y, const uint8_t (&colour)[3], int tolerance) {
            if (y < 0 || (u32)y >= image.height || (u32)NAME_PROBE_X >= image.width)
                return false;
            const uint8_t* p = &image.pixels[((size_t)y * image.width + NAME_PROBE_X) * 3];
            for (int c = 0; c < 3; ++c)
                if (std::abs((int)p[c] - (int)colour[c]) > tolerance)
                    return false;
            return true;
        };
        for (int top = NAME_SEARCH_TOP; top < NAME_SEARCH_BOTTOM; ++top) {
            if (!near(top, NAME_BORDER, BORDER_TOLERANCE))
                continue;
            int inside = 0;
            while (near(top + 1 + inside, NAME_INSIDE, INSIDE_TOLERANCE))
                ++inside;
            if (inside >= NAME_INSIDE_MIN && inside <= NAME_INSIDE_MAX &&
                near(top + 1 + inside, NAME_BORDER, BORDER_TOLERANCE))
                return top + 1 + inside / 2;
        }
        return 0;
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
    const int nameRow = NameBoxRow("1-formation");
    ASSERT_NE(nameRow, 0) << "no name box in the party window";

    ASSERT_TRUE(Click(window, NAME_X, nameRow));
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
    const int startRow = NameBoxRow("2-invited") + START_BELOW_NAME;
    ASSERT_GT(startRow, START_BELOW_NAME) << "no name box in the party window";
    ASSERT_TRUE(Click(window, NAME_X, startRow));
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

TEST_F(FormationRoadTest, ARefusalOfNoNoticeShowsItsTextInTheViewsErrorBox) {
    std::string window;
    const std::string script = CbSourcePath("Tools/Sandbox/Road/FormationQuiet.txt");
    ASSERT_NO_FATAL_FAILURE(EnterMapWith("outpost", {"--road-script", script}, &window));
    ASSERT_TRUE(Shot(window, "0-formation"));
    const int nameRow = NameBoxRow("0-formation");
    ASSERT_NE(nameRow, 0) << "no name box in the party window";
    const int startRow = nameRow + START_BELOW_NAME;
    ASSERT_TRUE(Click(window, NAME_X, startRow));
    ASSERT_TRUE(ShotWhen(window, "1-small-party", QuestionShows, BOX_WAIT_MS)) << "no question";
    EXPECT_GE(BoxTextPixels("1-small-party"), TEXT_PIXELS) << "no question in the box";
    ASSERT_TRUE(Click(window, OK_X, OK_Y));
    ASSERT_TRUE(WaitHeard(GAME_CHANNEL, START, 1, REQUEST_WAIT_MS)) << "no start\n" << m_game.Output();
    // No question: the game view's error box says the refusal's text (the party client's text of
    // the code), and its OK sends nothing.
    ASSERT_TRUE(ShotWhen(window, "2-refused", ErrorBoxShows, BOX_WAIT_MS)) << "no error box";
    EXPECT_GE(BoxTextPixels("2-refused"), TEXT_PIXELS) << "no text in the error box";
    ASSERT_TRUE(Click(window, ERROR_OK_X, OK_Y));
    const auto noBox = [](const GoldenImage::Rgb& image) { return !BoxShows(image); };
    ASSERT_TRUE(ShotWhen(window, "3-closed", noBox, BOX_WAIT_MS)) << "the error box stays";
    EXPECT_EQ(GameHeard(START), 1u);
    // The start button is free again: it asks again, and its confirmation starts.
    const int againRow = NameBoxRow("3-closed") + START_BELOW_NAME;
    ASSERT_GT(againRow, START_BELOW_NAME) << "no name box in the party window";
    ASSERT_TRUE(Click(window, NAME_X, againRow));
    ASSERT_TRUE(ShotWhen(window, "4-asked-again", QuestionShows, BOX_WAIT_MS)) << "no question asked again";
    ASSERT_TRUE(Click(window, OK_X, OK_Y));
    ASSERT_TRUE(WaitHeard(GAME_CHANNEL, START, 2, REQUEST_WAIT_MS)) << "no second start\n" << m_game.Output();
    const std::vector<u32> start = Last(GAME_CHANNEL, START);
    ASSERT_GT(start.size(), 1u) << ::testing::PrintToString(start);
    EXPECT_EQ(start[1], 1u);

    StopAndCheckExits();
}

}  // namespace FormationRoad
