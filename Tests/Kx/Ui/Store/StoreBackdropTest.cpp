// The store's backdrop: what each state and each product campaign shows, the springs against a
// double-precision transcription of the critically damped step, and the states with a band.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "Engine/Sound/SndMain.h"
#include "Kx/Ui/Store/StoreBackdrop.h"
#include "Kx/Ui/Store/StoreInt.h"
#include "Tests/Support/UiWindowFixture.h"

namespace {

// The tests compare each backdrop choice with a Look, a model index and a colour, the colour being
// held in the same units the springs settle at. Pure choices and band fractions are checked first,
// without a window. The fixture tests then drive a live backdrop, whose targets come from
// ApplyBackdrop and whose values move only through Step.
struct Look {
    u32 model;
    u32 r, g, b;
};

// The rows of the state table.
const Look STATE_LOOKS[STORE_STATES] = {
    {0, 4, 16, 97},  {4, 95, 66, 22},  {0, 42, 41, 71}, {0, 4, 16, 97},  {0, 0, 51, 153},  {0, 37, 75, 43},
    {0, 0, 51, 153}, {2, 60, 25, 39},  {0, 77, 37, 26}, {1, 95, 66, 22}, {4, 37, 75, 43},
};

// Uses EXPECT rather than ASSERT, so one mismatch still lets the other fields and the remaining
// loop passes report. The label, state and product are printed because the failing line is the
// same for every caller.
void ExpectLook(const StoreBackdropChoice& c, const Look& look, const char* what, u32 state, u32 product) {
    EXPECT_EQ(c.model, look.model) << what << " state " << state << " product " << product;
    EXPECT_EQ(c.colour[0], look.r) << what << " state " << state << " product " << product;
    EXPECT_EQ(c.colour[1], look.g) << what << " state " << state << " product " << product;
    EXPECT_EQ(c.colour[2], look.b) << what << " state " << state << " product " << product;
}

TEST(StoreBackdropChoose, EveryStateWithoutAProductShowsItsRow) {
    // The state is the index into STATE_LOOKS, so the rows must stay in state order. A state added
    // without a row would be zero-filled, and so be expected as model 0 in black.
    for (u32 state = 0; state < STORE_STATES; ++state) {
        const StoreBackdropChoice c = StoreBackdropChoose(state, STORE_BACKDROP_NO_PRODUCT);
        ExpectLook(c, STATE_LOOKS[state], "state row", state, STORE_BACKDROP_NO_PRODUCT);
        EXPECT_FALSE(c.hasMusic) << state;
    }
}

TEST(StoreBackdropChoose, CampaignsThemeEveryStateButTheStartPage) {
    struct Campaign {
        std::vector<u32> products;
        Look look;
        u32 music;
    };
    // A campaign's look replaces the state's row: product 7 gives model 1 and 95, 66, 22 in
    // whichever state is shown, the start page excepted.
    const Campaign campaigns[] = {
        {{0, 1, 2, 3, 4, 5, 6, 27, 31, 32, 33, 34, 35, 36, 43, 44, 45, 46, 47, 48}, {0, 4, 16, 97}, 0xA916DEDA},
        {{7, 8, 9, 10, 11, 12, 13, 28}, {1, 95, 66, 22}, 0x41BDBC26},
        {{14, 15, 29}, {3, 113, 63, 106}, 0x6838B489},
        {{16, 17}, {2, 60, 25, 39}, 0xF1145736},
    };
    for (u32 state = 0; state < STORE_STATES; ++state) {
        for (const Campaign& campaign : campaigns) {
            for (u32 product : campaign.products) {
                const StoreBackdropChoice c = StoreBackdropChoose(state, product);
                if (state == STORE_STATE_START_PAGE) {
                    ExpectLook(c, STATE_LOOKS[state], "start page", state, product);
                    EXPECT_FALSE(c.hasMusic) << product;
                } else {
                    ExpectLook(c, campaign.look, "campaign", state, product);
                    EXPECT_TRUE(c.hasMusic) << state << " " << product;
                    EXPECT_EQ(c.music, campaign.music) << state << " " << product;
                }
            }
        }
    }
}

TEST(StoreBackdropChoose, ProductsOutsideTheCampaignsKeepTheStateRow) {
    // Together with the campaign lists above, these cover 0 to 49 with each number in exactly one
    // list. A product moved into a campaign must therefore move between the lists too.
    const u32 products[] = {18, 19, 20, 21, 22, 23, 24, 25, 26, 30, 37, 38, 39, 40, 41, 42, 49, 73, 99, 100, 0xFFFFFFFF};
    for (u32 state = 0; state < STORE_STATES; ++state) {
        for (u32 product : products) {
            const StoreBackdropChoice c = StoreBackdropChoose(state, product);
            ExpectLook(c, STATE_LOOKS[state], "no campaign", state, product);
            EXPECT_FALSE(c.hasMusic) << state << " " << product;
        }
    }
}

TEST(StoreBackdropBand, ThePromotionAndStartPagesHaveNone) {
    // Relies on the states up to STORE_STATE_PHONE_PAY being numbered without a gap and all having
    // a full-height band.
    for (u32 state = 0; state <= STORE_STATE_PHONE_PAY; ++state)
        EXPECT_EQ(StoreBackdropBandFraction(state, 768), 1.0f) << state;
    EXPECT_EQ(StoreBackdropBandFraction(STORE_STATE_PROMO, 768), 0.0f);
    EXPECT_EQ(StoreBackdropBandFraction(STORE_STATE_START_PAGE, 768), 0.0f);
    // The categories leave 105 units at the bottom.
    EXPECT_FLOAT_EQ(StoreBackdropBandFraction(STORE_STATE_STORE_START, 768), 1 - 105.0f / 768);
    // The cut is a fixed 105 units, not a share of the height: 600 leaves 0.825, while 768 leaves
    // about 0.863.
    EXPECT_FLOAT_EQ(StoreBackdropBandFraction(STORE_STATE_STORE_LAST, 600), 1 - 105.0f / 600);
    // A window no taller than the cut has no band to show.
    EXPECT_EQ(StoreBackdropBandFraction(STORE_STATE_STORE_START, 105), 0.0f);
    // With no height, 105 / height would divide by zero, so the answer must still be a plain 0.
    EXPECT_EQ(StoreBackdropBandFraction(STORE_STATE_STORE_LAST, 0), 0.0f);
}

// The critically damped step in double precision, written from its definition.
struct Spring {
    double smoothTime, current, target, velocity;
    // For smoothTime 0.25 and dt 1/60, omega is 8, x is 0.133 and e is about 0.875. From rest at 0
    // towards 1, temp is -0.133, so current becomes about 0.008 and velocity 0.93. Since e only
    // approximates the exponential, the result depends on how time is cut up, and both sides must
    // take identical steps.
    void Step(double dt) {
        const double omega = 2 / smoothTime, x = omega * dt;
        const double e = 1 / (1 + x + x * x / 2 + x * x * x / 6);
        const double change = current - target, temp = (velocity + omega * change) * dt;
        velocity = (velocity - omega * temp) * e;
        current = target + (change + temp) * e;
    }
};

class StoreBackdropTest : public UiWindowFixture {};

// The weights and the colour follow the transcription through two changes of target, over
// frames of uneven length; the model left fades out without a jump.
TEST_F(StoreBackdropTest, SpringsFollowTheCriticallyDampedStep) {
    CStoreBackdrop backdrop;
    Spring weights[STORE_BACKDROP_MODELS];
    for (Spring& w : weights)
        w = {0.25, 0, 0, 0};
    // Red starts at 1 and already rests on its target, matching the two checks on Colour() below.
    // The smooth time is four times that of the weights, so the colour lags behind the models.
    Spring colour[3] = {{1.0, 1, 1, 0}, {1.0, 0, 0, 0}, {1.0, 0, 0, 0}};
    for (u32 i = 0; i < STORE_BACKDROP_MODELS; ++i)
        EXPECT_EQ(backdrop.Weight(i).current, 0.0f);
    EXPECT_EQ(backdrop.Colour().current.x, 1.0f);
    EXPECT_EQ(backdrop.Colour().target.x, 1.0f);

    // Only targets change here. Current values and velocities carry over, so a change made in
    // mid-fade goes on from where the springs are.
    auto retarget = [&](u32 state) {
        const StoreBackdropChoice c = StoreBackdropChoose(state, STORE_BACKDROP_NO_PRODUCT);
        backdrop.ApplyBackdrop(state, STORE_BACKDROP_NO_PRODUCT);
        for (u32 i = 0; i < STORE_BACKDROP_MODELS; ++i)
            weights[i].target = i == c.model ? 1 : 0;
        for (u32 k = 0; k < 3; ++k)
            colour[k].target = c.colour[k];
    };
    const double steps[] = {1.0 / 60, 1.0 / 30, 0.005, 1.0 / 60, 0.05, 1.0 / 144};
    // Counts on across the runs, so a later run starts partway through the step pattern.
    u32 n = 0;
    // The fading model is checked for a steady fall only while its target is 0, so the first run
    // may name the model that is rising. An ASSERT that fails in here leaves the lambda, not the
    // test.
    auto run = [&](double seconds, u32 fading) {
        double previous = backdrop.Weight(fading).current, elapsed = 0;
        while (elapsed < seconds) {
            const double dt = steps[n++ % std::size(steps)];
            elapsed += dt;
            backdrop.Step((float)dt);
            for (Spring& w : weights)
                w.Step(dt);
            for (Spring& c : colour)
                c.Step(dt);
            for (u32 i = 0; i < STORE_BACKDROP_MODELS; ++i)
                ASSERT_NEAR(backdrop.Weight(i).current, weights[i].current, 1e-4) << "model " << i << " at " << n;
            // 0.0255 is the weights' tolerance of 1e-4 scaled to a range of 255.
            ASSERT_NEAR(backdrop.Colour().current.x, colour[0].current, 0.0255) << n;
            ASSERT_NEAR(backdrop.Colour().current.y, colour[1].current, 0.0255) << n;
            ASSERT_NEAR(backdrop.Colour().current.z, colour[2].current, 0.0255) << n;
            const double w = backdrop.Weight(fading).current;
            if (backdrop.Weight(fading).target == 0) {
                EXPECT_LE(w, previous) << n;
                // At omega 8 a fade from rest falls at most about 2.9 a second, or 0.15 over the
                // longest step of 0.05. A model switched off at once would drop by nearly 1.
                EXPECT_LT(previous - w, 0.25) << "jump at " << n;
            }
            previous = w;
        }
    };
    retarget(STORE_STATE_STORE_START);  // model 1
    run(1.5, 1);
    EXPECT_NEAR(backdrop.Weight(1).current, 1.0f, 1e-3);
    retarget(STORE_STATE_CONFIRM);  // model 4; model 1 fades out
    run(0.25, 1);
    // After 0.25 seconds omega times t is 2, and 3 * exp(-2) leaves about 0.41. At 0.75 seconds 7
    // * exp(-6) leaves about 0.017, just under the next limit.
    EXPECT_GT(backdrop.Weight(1).current, 0.2f);
    EXPECT_LT(backdrop.Weight(1).current, 0.6f);
    run(0.5, 1);
    EXPECT_LT(backdrop.Weight(1).current, 0.02f);
    retarget(STORE_STATE_START_PAGE);  // model 0; model 4 fades out
    run(2, 4);
    EXPECT_NEAR(backdrop.Weight(0).current, 1.0f, 1e-3);
    // The looser tolerance allows for the slower colour spring, which is still closing its gap
    // after two seconds.
    EXPECT_NEAR(backdrop.Colour().current.x, 77, 1.5);
}

TEST_F(StoreBackdropTest, CampaignsSetTheMusicAndClosingRestoresIt) {
    // The music values outlive any one backdrop, so they are cleared first; what is read later
    // then comes from the calls below.
    SndSetMusicParams(0, 0);
    {
        CStoreBackdrop backdrop;
        backdrop.Create();
        backdrop.ApplyBackdrop(STORE_STATE_STORE_START, 7);
        EXPECT_EQ(SndGetValue(SND_KEY_MUSIC_A), 4);
        EXPECT_EQ((u32)SndGetValue(SND_KEY_MUSIC_B), 0x41BDBC26u);
        EXPECT_EQ(backdrop.Weight(1).target, 1.0f);
        // Products of no campaign, and the start page, leave the music alone.
        backdrop.ApplyBackdrop(STORE_STATE_STORE_START, 20);
        // Product 14 has music of its own, so the unchanged value shows that the start page
        // ignores the product. The same product on the checkout below does switch it.
        backdrop.ApplyBackdrop(STORE_STATE_START_PAGE, 14);
        EXPECT_EQ((u32)SndGetValue(SND_KEY_MUSIC_B), 0x41BDBC26u);
        EXPECT_EQ(backdrop.Weight(0).target, 1.0f);
        EXPECT_EQ(backdrop.Weight(1).target, 0.0f);
        backdrop.ApplyBackdrop(STORE_STATE_CHECKOUT, 14);
        EXPECT_EQ((u32)SndGetValue(SND_KEY_MUSIC_B), 0x6838B489u);
        EXPECT_EQ(backdrop.Weight(3).target, 1.0f);
    }
    // The block's end has destroyed the backdrop. The first value stays 4 and only the second
    // returns to the default.
    EXPECT_EQ(SndGetValue(SND_KEY_MUSIC_A), 4);
    EXPECT_EQ((u32)SndGetValue(SND_KEY_MUSIC_B), STORE_BACKDROP_MUSIC_DEFAULT);
    SndSetMusicParams(0, 0);
}

TEST_F(StoreBackdropTest, TheBandIsRebuiltForTheStateShown) {
    CStoreBackdrop backdrop;
    backdrop.RebuildBand(STORE_STATE_CHECKOUT, 1024, 768);
    EXPECT_TRUE(backdrop.HasBand());
    EXPECT_EQ(backdrop.BandFraction(), 1.0f);
    backdrop.RebuildBand(STORE_STATE_STORE_LAST, 1024, 768);
    EXPECT_TRUE(backdrop.HasBand());
    EXPECT_FLOAT_EQ(backdrop.BandFraction(), 1 - 105.0f / 768);
    backdrop.RebuildBand(STORE_STATE_START_PAGE, 1024, 768);
    EXPECT_FALSE(backdrop.HasBand());
    // No check stands between these two calls: the promotion must end without a band whatever the
    // rebuild before it left.
    backdrop.RebuildBand(STORE_STATE_LINK, 1024, 768);
    backdrop.RebuildBand(STORE_STATE_PROMO, 1024, 768);
    EXPECT_FALSE(backdrop.HasBand());
}

}  // namespace
