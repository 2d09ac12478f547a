// A skill used from the HUD on the road: past the typed login and Play (Tests/Kx/Main/
// RoadGameFixture.h) the character stands on the road's generated game map with the arrival's
// skill bar (Tools/Sandbox/CharArrival.txt: skills 2 and 4 on hot keys 2 and 3), and the game
// view shows its HUD (picture 1). The key bound by default to the third skill slot, 3, uses
// skill 2: the program logs "Skill 2 used" and the game server hears the use (0x45 {skill,
// copy, target, flag}), which the arrival script answers with the skill done (0xe1), five
// seconds of recharge (0xe4) and ten adrenaline (0xce); the program takes the answers and
// exits cleanly. Picture 2 is the first screen on which skill 2's slot has left its look of
// picture 1 (the recharge sweep running over it, taken at once: a running sweep never holds
// still) and picture 3 the screen after the recharge; both are saved beside the first in the
// test's "shots" folder (and in THV_ROAD_SHOTS when set). The bar draws its locked panel: the
// content builder's dark body shows in the margins left and right of the slots. Pictures 1 and
// 2 are compared with the references kept under Golden/ beside this file (every channel within
// TOLERANCE on SHARE of the pixels; THV_UPDATE_GOLDEN=1 writes them anew, to be looked at
// before they are stored), and picture 1's slots of skills 2 and 4 with theirs on SLOT_SHARE of
// their pixels, which a whole picture's share would let go missing: both icons show with their
// keys.
// After the recharge skill 2's slot is as it was.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "Tests/Kx/Main/RoadGameFixture.h"
#include "Tests/Support/GoldenImage.h"
#include "Tests/Support/TestSupport.h"

namespace SkillRoad {

constexpr u32 SKILL_USE = 0x45, SKILL = 2, COPY = 0;
constexpr size_t WORD_SKILL = 1, WORD_COPY = 2;
constexpr int USE_WAIT_MS = 30000, RECHARGE_MS = 5000;
// The bar (SkillBar = 312, 700, 400, 52 at the bottom of the 1024 x 768 design, centred in the
// 1280 x 1024 window: 440, 956) reaches 16 pixels past its slots on either side; inside its
// rim, strips of its panel's body (ARGB 0xFF2E2418 in the locked bar's art) stay uncovered; the
// weapon bar's slots and key label lie over most of the right margin, so its strip is the few
// columns beside the last slot, above the label.
constexpr GoldenImage::Region PANEL_STRIPS[] = {{429, 958, 10, 46}, {840, 958, 4, 24}};
constexpr int BODY[3] = {0x2E, 0x24, 0x18}, BODY_TOLERANCE = 8;
constexpr double BODY_SHARE = 0.95;
constexpr int TOLERANCE = 8;
constexpr double SHARE = 0.995, SLOT_SHARE = 0.95;
// The sweep's shade: the slot's mean brightness under it against the ready slot's.
constexpr double SHADED = 0.85;
constexpr const char* HUD_REFERENCE = "Tests/Kx/Main/Golden/SkillRoadHud.png";
constexpr const char* RECHARGE_REFERENCE = "Tests/Kx/Main/Golden/SkillRoadRecharging.png";
// The insides of the bar's third and fourth slots (hot keys 2 and 3: skills 2 and 4), 50 pixels
// a slot from the bar's left edge.
constexpr GoldenImage::Region SLOT_SKILL2 = {544, 960, 42, 42}, SLOT_SKILL4 = {594, 960, 42, 42};
// The health and energy bars and the skill bar with the weapon bar beside it.
constexpr GoldenImage::Region HUD = {430, 906, 420, 112};
// The skill bar right of the sweep's slot: its fourth to eighth slots.
constexpr GoldenImage::Region SKILL_BAR = {590, 958, 250, 46};

// The share of the region's pixels within the tolerance of the panel's body.
double BodyShare(const GoldenImage::Rgb& picture, const GoldenImage::Region& region) {
    const GoldenImage::Rgb strip = GoldenImage::Crop(picture, region);
    size_t body = 0;
    for (size_t at = 0; at + 2 < strip.pixels.size(); at += 3) {
        bool near = true;
        for (int c = 0; c < 3; ++c)
            near = near && std::abs((int)strip.pixels[at + c] - BODY[c]) <= BODY_TOLERANCE;
        body += near;
    }
    return strip.pixels.empty() ? 0 : (double)body * 3 / (double)strip.pixels.size();
}

class SkillRoadTest : public MainTest::CRoadGameFixture {
protected:
    GoldenImage::Rgb Decoded(const std::string& name) {
        const std::string png = Picture(name);
        return GoldenImage::DecodePng(std::vector<uint8_t>(png.begin(), png.end()));
    }
    static void ExpectLike(const GoldenImage::Rgb& shot, const char* reference, std::initializer_list<GoldenImage::Region> slots) {
        // The HUD's bars and skill bar, not the scene behind them: the optimised tree draws the
        // terrain's texture otherwise than the sanitizer tree (11% of the screen differed).
        const std::string whole = GoldenImage::CheckReferenceRegion(shot, reference, HUD, "hud", TOLERANCE, SHARE);
        EXPECT_TRUE(whole.empty()) << whole;
        for (const GoldenImage::Region& slot : slots) {
            const std::string failure = GoldenImage::CheckReferenceRegion(
                shot, reference, slot, "slot" + std::to_string(slot.x), TOLERANCE, SLOT_SHARE);
            EXPECT_TRUE(failure.empty()) << failure;
        }
    }
};

TEST_F(SkillRoadTest, TheThirdSlotsKeyUsesSkill2OnTheGameMap) {
    std::string window;
    ASSERT_NO_FATAL_FAILURE(EnterMap("game", &window));
    ASSERT_TRUE(Shot(window, "1-hud"));
    const GoldenImage::Rgb hud = Decoded("1-hud");
    for (const GoldenImage::Region& strip : PANEL_STRIPS)
        EXPECT_GE(BodyShare(hud, strip), BODY_SHARE) << "no skill bar panel at x " << strip.x;
    ExpectLike(hud, HUD_REFERENCE, {SLOT_SKILL2, SLOT_SKILL4});
    ASSERT_EQ(GameHeard(SKILL_USE), 0u);

    ASSERT_TRUE(PressKey("3"));
    ASSERT_TRUE(m_game.WaitFor("Skill 2 used", USE_WAIT_MS)) << m_game.Output();
    ASSERT_TRUE(WaitHeard(GAME_CHANNEL, SKILL_USE, 1, USE_WAIT_MS)) << "the key used no skill\n" << m_game.Output();
    // The first screen on which skill 2's slot has left its look of picture 1 under the
    // sweep's shade, darker than it was: the sweep running (the use's flash, which may come
    // first, brightens the slot).
    const GoldenImage::Rgb ready = GoldenImage::Crop(hud, SLOT_SKILL2);
    const auto brightness = [](const GoldenImage::Rgb& picture) {
        uint64_t sum = 0;
        for (uint8_t v : picture.pixels)
            sum += v;
        return picture.pixels.empty() ? 0.0 : (double)sum / (double)picture.pixels.size();
    };
    const auto sweeping = [&](const GoldenImage::Rgb& screen) {
        const GoldenImage::Rgb slot = GoldenImage::Crop(screen, SLOT_SKILL2);
        return GoldenImage::Compare(slot, ready, TOLERANCE).Share() < SLOT_SHARE &&
               brightness(slot) < brightness(ready) * SHADED;
    };
    ASSERT_TRUE(ShotWhen(window, "2-recharging", sweeping, USE_WAIT_MS))
        << "skill 2's slot showed no recharge\n" << m_game.Output();
    // Picture 2 is taken at no still moment: the scene behind the HUD moves on (its edges
    // differed on 0.5% of the screen between two runs) and the sweep stands wherever it has
    // come to (the shot is taken once the slot is shaded under it). The rest of the bar is held
    // to the reference.
    const GoldenImage::Rgb recharging = Decoded("2-recharging");
    const std::string bar = GoldenImage::CheckReferenceRegion(recharging, RECHARGE_REFERENCE, SKILL_BAR, "bar",
                                                              TOLERANCE, SHARE);
    EXPECT_TRUE(bar.empty()) << bar;
    EXPECT_EQ(GameHeard(SKILL_USE), 1u);
    const std::vector<u32> use = Last(GAME_CHANNEL, SKILL_USE);
    ASSERT_GT(use.size(), WORD_COPY) << ::testing::PrintToString(use);
    EXPECT_EQ(use[WORD_SKILL], SKILL);
    EXPECT_EQ(use[WORD_COPY], COPY);
    Listen(RECHARGE_MS + SETTLE_MS);
    ASSERT_TRUE(Shot(window, "3-recharged"));
    const GoldenImage::Rgb recharged = Decoded("3-recharged");
    const GoldenImage::Comparison back =
        GoldenImage::Compare(GoldenImage::Crop(recharged, SLOT_SKILL2), GoldenImage::Crop(hud, SLOT_SKILL2), TOLERANCE);
    EXPECT_GE(back.Share(), SLOT_SHARE) << "skill 2 did not come back from its recharge";

    EXPECT_EQ(GameHeard(SKILL_USE), 1u);
    StopAndCheckExits();
}

}  // namespace SkillRoad
