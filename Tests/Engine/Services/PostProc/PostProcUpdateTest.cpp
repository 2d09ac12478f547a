// The per-frame update: which passes the settings ask for, and how scripted values fade and
// smooth in and out.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>

#include "Base/Rtl/Math.h"
#include "Engine/Services/PostProc/PostProc.h"

namespace {

// A copy of the current outputs, so values read from it stay put through later updates.
PostProcOutputs Outputs() {
    PostProcOutputs o;
    PostProcGetOutputs(&o);
    return o;
}

// The post-processing state outlives a test, so it is settled both before and after each one.
class PostProcUpdateTest : public testing::Test {
protected:
    void SetUp() override { Settle(); }
    void TearDown() override { Settle(); }
    // Nothing in force, every value at rest.
    static void Settle() {
        // The reset alone is not enough: scripted values end through the fade, and a fade-out
        // takes effect only in the update that follows it.
        PostProcReset();
        PostProcEffectFadeOut(0);
        PostProcUpdate(1.0f / 60);
    }
};

// Each row starts from the settled state, so rows do not depend on their order. The pairs around a
// limit pin it down: 0.97 asks for the grade and 0.99 does not, and bloom of exactly 1/512, which
// a float holds without rounding, still counts as off.
TEST_F(PostProcUpdateTest, PassesFromTheSettings) {
    const u32 white = 0xFFFFFFFF;
    struct Case {
        const char* name;
        std::function<void()> set;
        u32 passes;
    };
    const Case cases[] = {
        {"nothing", [] {}, 0},
        {"bloom 0.5", [] { PostProcSetBloom(0.5f, 0); }, POSTPROC_PASS_BLOOM},
        {"bloom 0.001 is below 1/512", [] { PostProcSetBloom(0.001f, 0); }, 0},
        {"bloom of exactly 1/512", [] { PostProcSetBloom(1.0f / 512, 0); }, 0},
        {"saturation 0.97", [&] { PostProcSetEnvTint(0, &white, 0.97f); }, POSTPROC_PASS_GRADE},
        {"saturation 0.99", [&] { PostProcSetEnvTint(0, &white, 0.99f); }, 0},
        {"a tint", [&] { PostProcSetEnvTint(0.01f, &white, 1); }, POSTPROC_PASS_GRADE},
        {"bloom and grade",
         [&] {
             // Both settings are made before the single update, so the expected value is the two
             // pass bits combined.
             PostProcSetBloom(1, 1);
             PostProcSetEnvTint(0, &white, 0.5f);
         },
         POSTPROC_PASS_BLOOM | POSTPROC_PASS_GRADE},
        {"scripted motion blur, faded in",
         [] {
             // So short a fade is practically complete within one frame. The last row makes the
             // same motion blur call without it and expects no pass.
             PostProcEffectFadeIn(0.0001f);
             PostProcSetMotionBlur(0.5f, 1.2f);
         },
         POSTPROC_PASS_MOTION_BLUR},
        {"scripted motion blur without a fade", [] { PostProcSetMotionBlur(0.5f, 1.2f); }, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Settle();
        c.set();
        PostProcUpdate(1.0f / 60);
        EXPECT_EQ(Outputs().passes, c.passes);
    }
}

TEST_F(PostProcUpdateTest, ColoursComeFromTheirRedGreenBlueBytes) {
    // The bytes from the top are 80, FF, 80, 40. Red is FF, giving 1; green is 80, giving 128 /
    // 255; blue is 40, giving 64 / 255. The top byte must not end up in the tint.
    const u32 color = 0x80FF8040;
    PostProcSetEnvTint(0.2f, &color, 1);
    // No time passes, so this also shows that environment values reach the outputs without
    // smoothing.
    PostProcUpdate(0);
    const PostProcOutputs o = Outputs();
    EXPECT_FLOAT_EQ(o.tint[0], 1.0f);
    EXPECT_FLOAT_EQ(o.tint[1], 128.0f / 255);
    EXPECT_FLOAT_EQ(o.tint[2], 64.0f / 255);
    EXPECT_FLOAT_EQ(o.tintAmount, 0.2f);
}

TEST_F(PostProcUpdateTest, TheFadeStepsTwiceInAFrameWithScriptedValues) {
    PostProcEffectFadeIn(1);
    PostProcSetEffectAmount(1);
    // A separate smoother run beside the code under test. It takes two steps of 0.1 for each
    // update of 0.1, so five frames make ten steps; a fade stepped once a frame would fall behind
    // it.
    MathSmoothDamp1State peer = {1, 0, 1, 0};
    for (int frame = 0; frame < 5; ++frame) {
        PostProcUpdate(0.1f);
        MathSmoothDamp1(&peer, 0.1f);
        MathSmoothDamp1(&peer, 0.1f);
        EXPECT_FLOAT_EQ(Outputs().fade, peer.current) << frame;
    }
    // The scripted bloom started at the base amount (0) and is weighted by the fade.
    const PostProcOutputs o = Outputs();
    // The smoothed amount has left 0 but not reached its target of 1, so its product with the fade
    // lies strictly between 0 and the fade.
    EXPECT_GT(o.bloom, 0);
    EXPECT_LT(o.bloom, o.fade);
}

TEST_F(PostProcUpdateTest, FadingOutAtOnceEndsTheScriptedValues) {
    PostProcSetBloom(0.25f, 0);
    PostProcEffectFadeIn(0.0001f);
    PostProcSetEffectAmount(1);
    PostProcUpdate(1.0f / 60);
    EXPECT_EQ(Outputs().scriptBits, (u32)POSTPROC_SCRIPT_BLOOM);
    // The fade is nearly full here, so the output shows the scripted value itself. Had it started
    // at its target, the bloom would be near 1.
    EXPECT_NEAR(Outputs().bloom, 0.25f, 0.02f) << "the scripted value starts at the base amount";
    PostProcEffectFadeOut(0);
    PostProcUpdate(1.0f / 60);
    EXPECT_EQ(Outputs().scriptBits, 0u);
    // Compared exactly: once the script has ended, nothing of it may remain in the base amount.
    EXPECT_EQ(Outputs().bloom, 0.25f);
}

TEST_F(PostProcUpdateTest, ASecondTintOnlyRetargets) {
    const u32 red = 0xFFFF0000, blue = 0xFF0000FF;
    // With the fade practically full, the outputs show the scripted values and the checks below
    // measure their smoothing alone.
    PostProcEffectFadeIn(0.0001f);
    // The first call of a fade cycle starts at its targets.
    PostProcSetTintColor(0.5f, &red, 0.5f);
    PostProcUpdate(1.0f / 60);
    PostProcOutputs o = Outputs();
    EXPECT_NEAR(o.tintAmount, 0.5f, 1e-3f);
    EXPECT_NEAR(o.saturation, 0.5f, 1e-3f);
    EXPECT_NEAR(o.tint[0], 1, 1e-3f);
    EXPECT_NEAR(o.tint[2], 0, 1e-3f);
    // The second moves towards its targets over about a second.
    PostProcSetTintColor(0.9f, &blue, 0.1f);
    // One step of 0.01 separates retargeting from restarting. The amount may only creep up from
    // 0.5, where a restart would show 0.9 at once.
    PostProcUpdate(0.01f);
    o = Outputs();
    EXPECT_GT(o.tintAmount, 0.5f);
    EXPECT_LT(o.tintAmount, 0.52f);
    EXPECT_LT(o.saturation, 0.5f);
    EXPECT_GT(o.saturation, 0.48f);
    EXPECT_GT(o.tint[2], 0);
    EXPECT_LT(o.tint[2], 0.02f);
    // Six seconds of updates, far longer than the smoothing takes, so the values have come to rest
    // on their targets.
    for (int i = 0; i < 600; ++i)
        PostProcUpdate(0.01f);
    o = Outputs();
    EXPECT_NEAR(o.tintAmount, 0.9f, 1e-3f);
    EXPECT_NEAR(o.tint[2], 1, 1e-3f);
}

// The grade alone: started at its targets on first use, then retargeted, the tint's colour kept.
TEST_F(PostProcUpdateTest, TheSaturationAloneKeepsTheTintsColour) {
    const u32 red = 0xFFFF0000;
    PostProcEffectFadeIn(0.0001f);
    PostProcSetSaturation(0.3f, 0.7f);
    PostProcUpdate(1.0f / 60);
    PostProcOutputs o = Outputs();
    EXPECT_NEAR(o.tintAmount, 0.3f, 1e-3f);
    EXPECT_NEAR(o.saturation, 0.7f, 1e-3f);
    // Repeats the amount and saturation already in force, so the colour is the only thing this
    // call changes.
    PostProcSetTintColor(0.3f, &red, 0.7f);
    // Carries no colour. The amount must move on from 0.3, and the red given just before must
    // still be the tint once everything has settled.
    PostProcSetSaturation(0.6f, 0.2f);
    PostProcUpdate(0.01f);
    o = Outputs();
    EXPECT_GT(o.tintAmount, 0.3f);
    EXPECT_LT(o.tintAmount, 0.32f);
    for (int i = 0; i < 600; ++i)
        PostProcUpdate(0.01f);
    o = Outputs();
    EXPECT_NEAR(o.tintAmount, 0.6f, 1e-3f);
    EXPECT_NEAR(o.saturation, 0.2f, 1e-3f);
    EXPECT_NEAR(o.tint[0], 1, 1e-3f);
    EXPECT_NEAR(o.tint[1], 0, 1e-3f);
}

TEST_F(PostProcUpdateTest, TheTintApproachesFromLastFramesOutput) {
    const u32 green = 0xFF00FF00, red = 0xFFFF0000;
    PostProcSetEnvTint(0, &green, 1);
    // Puts green into the outputs before the script begins, which is why the hand-kept previous
    // colour starts at 0, 1, 0.
    PostProcUpdate(0);
    PostProcEffectFadeIn(1);
    PostProcSetTintColor(0.5f, &red, 1);
    float previous[3] = {0, 1, 0};
    for (int frame = 0; frame < 4; ++frame) {
        PostProcUpdate(0.1f);
        const PostProcOutputs o = Outputs();
        // previous + (red - previous) x fade, not green + (red - green) x fade.
        const float want[3] = {previous[0] + (1 - previous[0]) * o.fade, previous[1] + (0 - previous[1]) * o.fade,
                               previous[2]};
        for (int k = 0; k < 3; ++k) {
            EXPECT_NEAR(o.tint[k], want[k], 1e-6f) << frame << " " << k;
            // The next frame's expectation builds on the actual output, so rounding differences do
            // not add up over the frames.
            previous[k] = o.tint[k];
        }
    }
    EXPECT_GT(previous[0], Outputs().fade) << "ahead of the environment-based mix";
}

TEST_F(PostProcUpdateTest, AScriptedDistortionGrowsFromZero) {
    PostProcEffectFadeIn(0.0001f);
    // Amplitude 0.5, frequency 2, speed 3. Only the amplitude is eased in; the other two hold from
    // the first frame.
    PostProcSetEffectParams(0.5f, 2, 3);
    float last = 0;
    for (int frame = 1; frame <= 120; ++frame) {
        PostProcUpdate(1.0f / 60);
        const PostProcOutputs o = Outputs();
        EXPECT_GT(o.distortAmplitude, last) << frame;
        last = o.distortAmplitude;
        if (frame == 1) {
            EXPECT_LT(o.distortAmplitude, 0.01f);
        }
        // The speed starts at its target: the phase grows by dt x 3.
        EXPECT_NEAR(o.distortPhase, frame * 3.0f / 60, 1e-4f);
        EXPECT_EQ(o.distortFrequency, 2.0f);
    }
    // After two seconds the amplitude is past half its target but has still not reached it.
    EXPECT_GT(last, 0.25f);
    EXPECT_LT(last, 0.5f);
}

}  // namespace
