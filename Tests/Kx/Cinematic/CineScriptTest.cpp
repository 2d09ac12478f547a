// Cinematic scripts from bytes written by hand: the parse (group bytes, runs of a track, faults
// that keep what came before), the camera against a double-precision transcription of the
// channel interpolation and the camera formula, every action with a layout as its neighbour
// or window receives it, and the repeats with their limit.
#include <algorithm>
#include <cmath>
#include <functional>
#include <memory>
#include <numbers>

#include "Engine/Sound/SndMain.h"
#include "Engine/Text/Text.h"
#include "Kx/Cinematic/CineScript.h"
#include "Tests/Kx/Chat/ChatTestEnv.h"
#include "Tests/Kx/Cinematic/CineTestEnv.h"

namespace CineScriptTests {

namespace {

using namespace CineTest;

// These angles are worked out in double and the script's results are f32, so the tests compare
// them with EXPECT_NEAR or a float match instead of plain equality. FOV_75 is 75 degrees in
// radians: 75 x PI / 180 = 1.308997.
constexpr double PI = std::numbers::pi;
constexpr f32 FOV_75 = 1.308997f;

double Rad(double degrees) {
    return degrees * PI / 180;
}

// The camera formula in double precision: the eye around the look-at point.
struct Expected {
    // Angles are in radians. A positive pitch gives the eye a smaller z than the look-at point,
    // and height is subtracted from the eye only, so the target does not move with it. With
    // distance 500 and sin(pitch) 0.8, g is 0.6 x 500 = 300 and z is -0.8 x 500 = -400, which is
    // BASE.
    double distance, yaw, pitch;
    double lookAt[3] = {0, 0, 0};
    double height = 0;
    void Eye(double out[3]) const {
        const double g = std::cos(pitch) * distance;
        out[0] = lookAt[0] + std::cos(yaw) * g;
        out[1] = lookAt[1] + std::sin(yaw) * g;
        out[2] = lookAt[2] - distance * std::sin(pitch) - height;
    }
};

// No clamp on u and no wrap of angles: a caller that blends yaws must pass them on the side the
// camera is expected to turn, as 170 to 190 and not 170 to -170.
double Lerp(double a, double b, double u) {
    return a + u * (b - a);
}

// The game camera's default answer: eye (300, 0, -400) looking at the origin.
const Expected BASE = {500, 0, std::asin(400.0 / 500.0)};

// Scripts are locals of the test bodies, so they are destroyed before m_recording. What a script's
// destructor calls therefore still reaches the recording procedures.
class CineScriptTest : public ::testing::Test {
public:
    ChatTest::ClockScope m_clock;
    Recording m_recording;

    static std::unique_ptr<CCineScript> Make(const Bytes& b) {
        return std::make_unique<CCineScript>(b.Size(), b.Data().data());
    }
    // Compares the eye and the look-at point at the script's present time without advancing it, so
    // it can be called twice for one moment. The eye has the wider tolerance because f32 errors in
    // the angles are multiplied by the distance. The field of view is not checked here; tests that
    // need it call GetCamera themselves.
    static void ExpectEye(CCineScript* s, const Expected& e, const char* what) {
        f32 eye[3], target[3], fov;
        u32 flags = 0;
        s->GetCamera(eye, target, &fov, &flags);
        double want[3];
        e.Eye(want);
        for (u32 i = 0; i < 3; ++i)
            EXPECT_NEAR(eye[i], want[i], 0.05) << what << " at " << s->Time() << ", axis " << i;
        for (u32 i = 0; i < 3; ++i)
            EXPECT_NEAR(target[i], e.lookAt[i], 0.01) << what << " at " << s->Time() << ", axis " << i;
    }
};

// ---- Parsing ----

TEST_F(CineScriptTest, GroupByteOnlyWithTheGroupFlag) {
    // Kind 23: distance 1000, yaw -90 degrees (u16), pitch 10 degrees, flags 0x08, at -1500 ms.
    for (u8 flag : {0, 1}) {
        // The same statement is written with and without the group flag. S() drops the 9 when the
        // flag is 0, so the parse must give group 0 and still find the track in the right byte.
        // The size is flag 1 + kind 1 + track 1 + time 4 + arguments 6 = 13, and 14 with the group
        // byte.
        SCOPED_TRACE(flag);
        Bytes b(flag);
        // Times and yaw are signed: (u32)-1500 reads back as -1.5 s, and 0xFFA6 is -90 as a signed
        // 16-bit value.
        b.S(23, 4, (u32)-1500, 9).U16(1000).U16(0xFFA6).U8(10).U8(0x08);
        EXPECT_EQ(b.Size(), flag ? 14u : 13u);
        auto s = Make(b);
        ASSERT_EQ(s->Statements().size(), 1u);
        const ParsedStatement& st = s->Statements()[0];
        EXPECT_EQ(st.kind, 23u);
        EXPECT_EQ(st.group, flag ? 9u : 0u);
        EXPECT_EQ(st.track, 4u);
        EXPECT_FLOAT_EQ(st.time, -1.5f);
        EXPECT_FLOAT_EQ(st.F(0), 1000.0f);
        EXPECT_NEAR(st.F(1), -PI / 2, 1e-6);
        EXPECT_NEAR(st.F(2), Rad(10), 1e-6);
        EXPECT_EQ(st.p[3], 0x08u);
        // The count is the highest track index plus one, not the number of tracks in use: a single
        // statement on track 4 gives 5.
        EXPECT_EQ(s->TrackCount(), 5u);
    }
    EXPECT_EQ(Logged("Invalid cinematic script received"), 0u);
}

TEST_F(CineScriptTest, DegreesWrapIntoPlusMinusPi) {
    // Half a turn keeps the positive sign: 180 and 540 both give PI, not -PI. 270 becomes 270 -
    // 360 = -90. The lowest 16-bit value needs many turns: -32768 + 91 x 360 = -8 degrees.
    const struct {
        i32 degrees;
        double radians;
    } cases[] = {{0, 0},         {90, PI / 2},   {-90, -PI / 2}, {180, PI},
                 {270, -PI / 2}, {-270, PI / 2}, {540, PI},      {-32768, Rad(-32768 + 91 * 360)}};
    for (const auto& c : cases)
        EXPECT_NEAR(CineDegreesToRadians(c.degrees), c.radians, 1e-5) << c.degrees;
}

TEST_F(CineScriptTest, PositionTokensAndTheirTerrain) {
    Bytes b;
    b.S(8, 0, 0).U8(3).U32(100).U32(200).U32((u32)-50);  // signed words as floats
    b.S(9, 0, 0).U8(4).U32(30).U32((u32)-10);            // z from the terrain (the fake: x + y)
    b.S(8, 0, 0).U8(3).U32(1).U32(2).U32(3);             // replaces token 3
    // The one event of this script. It sits on track 2, so the track count below is 3 although the
    // token statements are on track 0.
    b.S(1, 2, 0).U32(0);
    auto s = Make(b);
    f32 p[3];
    ASSERT_TRUE(s->PositionToken(3, p));
    EXPECT_EQ(std::vector<f32>(p, p + 3), (std::vector<f32>{1, 2, 3}));
    ASSERT_TRUE(s->PositionToken(4, p));
    // The statement gives only x and y; z is what the fake terrain answers, 30 + -10 = 20.
    EXPECT_EQ(std::vector<f32>(p, p + 3), (std::vector<f32>{30, -10, 20}));
    EXPECT_FALSE(s->PositionToken(5, p));
    // Position tokens are no events; the track index covers the events only.
    EXPECT_EQ(s->Statements().size(), 1u);
    EXPECT_EQ(s->TrackCount(), 3u);
}

TEST_F(CineScriptTest, ATrackInTwoRunsKeepsItsLast) {
    // The statements have indexes 0 to 3 in the order written. Track 1 has a run at 0 and 1 and
    // another at 3. A range is one first index and a count, so only the last run can be found:
    // first 3, count 1. Track 0 is below the track count but has no statements, so its count is 0.
    Bytes b;
    b.S(1, 1, 0).U32(1);
    b.S(1, 1, 0).U32(2);
    b.S(1, 2, 0).U32(3);
    b.S(1, 1, 0).U32(4);
    auto s = Make(b);
    u32 first = 0, count = 0;
    s->TrackRange(1, &first, &count);
    EXPECT_EQ(first, 3u);
    EXPECT_EQ(count, 1u);
    s->TrackRange(2, &first, &count);
    EXPECT_EQ(first, 2u);
    EXPECT_EQ(count, 1u);
    s->TrackRange(0, &first, &count);
    EXPECT_EQ(count, 0u);
}

// A fault ends the parse with the log line; the statements before it stay.
TEST_F(CineScriptTest, FaultsKeepWhatCameBefore) {
    // Two whole statements come before each bad tail. The second ends in a text and a byte, so the
    // check on its kind also shows that the text was read to its end and the parse stayed in step.
    Bytes good;
    good.S(10, 2, 0).U16(100);
    good.S(34, 2, 0).Text(u"\u0105").U8(2);
    struct Case {
        const char* what;
        std::vector<u8> tail;
    };
    // The group flag of the good bytes is 0, so a whole header in a tail is six bytes: kind, track
    // and four of time. The truncated argument has one byte of the u16 that kind 10 reads, and the
    // unfinished text has the character 0x0105 with no zero unit after it.
    const Case cases[] = {
        {"a kind without layout", {0}},
        {"another kind without layout", {35, 2, 0, 0, 0, 0}},
        {"a kind of 95 or more", {95, 2, 0, 0, 0, 0}},
        {"a truncated header", {10, 2, 0, 0}},
        {"a truncated argument", {10, 2, 0, 0, 0, 0, 1}},
        {"a text without its end", {34, 2, 0, 0, 0, 0, 5, 1}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Logged() counts over the whole list, so the lines of the earlier case must go before the
        // count of 1 means this case.
        s_logs.clear();
        std::vector<u8> data = good.Data();
        data.insert(data.end(), c.tail.begin(), c.tail.end());
        CCineScript s((u32)data.size(), data.data());
        ASSERT_EQ(s.Statements().size(), 2u);
        EXPECT_EQ(s.Statements()[1].kind, 34u);
        EXPECT_EQ(Logged("Invalid cinematic script received"), 1u);
    }
    s_logs.clear();
    // With no bytes there is not even a group flag, and that counts as a fault too: one log line
    // and no statements.
    CCineScript empty(0, nullptr);
    EXPECT_TRUE(empty.Statements().empty());
    EXPECT_EQ(Logged("Invalid cinematic script received"), 1u);
}

// ---- The camera ----

TEST_F(CineScriptTest, AngleEasesInEasesOutAndJumps) {
    Bytes b;
    // The flags of a keyframe describe the way to it from the one before. 0x08 on the first shapes
    // the move from the base, 0x10 on the second the move from the first to the second. The third
    // has 0, so the second is held until 6 s.
    b.S(23, 1, 2000).U16(1000).U16(90).U8(10).U8(0x08);      // eases in
    b.S(23, 1, 4000).U16(600).U16(45).U8(20).U8(0x10);       // eases out
    b.S(23, 1, 6000).U16(800).U16(0xFFE2).U8((u8)-5).U8(0);  // jumps (-30, -5 degrees)
    auto s = Make(b);
    s->Begin();
    s->PlayTrack(1);
    const Expected k1 = {1000, Rad(90), Rad(10)}, k2 = {600, Rad(45), Rad(20)}, k3 = {800, Rad(-30), Rad(-5)};
    auto between = [](const Expected& a, const Expected& b, double u) {
        return Expected{Lerp(a.distance, b.distance, u), Lerp(a.yaw, b.yaw, u), Lerp(a.pitch, b.pitch, u)};
    };
    s->Advance(0);
    ExpectEye(s.get(), BASE, "the base at the start");
    // Time 1 is half of the way to the keyframe at 2 s. Easing in cubes the fraction, 0.5^3 =
    // 0.125, so the distance is 500 + 0.125 x 500 = 562.5.
    s->Advance(1);
    ExpectEye(s.get(), between(BASE, k1, 0.125), "half way, eased in");
    // Time 3 is half way between 2 s and 4 s. Easing out raises the fraction to 0.333, 0.5^0.333 =
    // 0.794, so the distance has already gone from 1000 to about 682.
    s->Advance(2);
    ExpectEye(s.get(), between(k1, k2, std::pow(0.5, 0.333)), "half way, eased out");
    s->Advance(1.5);
    ExpectEye(s.get(), k2, "held before a keyframe without interpolation");
    s->Advance(1.5);
    ExpectEye(s.get(), k3, "the jump at its time");
    s->Advance(3);
    ExpectEye(s.get(), k3, "after the last keyframe");
}

TEST_F(CineScriptTest, YawTurnsTheShortWayThroughPi) {
    Bytes b;
    // From 170 to -170 degrees is 20 degrees through 180 or 340 back through 0. The short way
    // takes 2 s at 10 degrees per second, so the yaw at 1.5 s is 175. The expected values run on
    // to 190, the same direction as -170, because the eye depends only on the sine and cosine.
    b.S(23, 1, 1000).U16(500).U16(170).U8(0).U8(0);
    b.S(23, 1, 3000).U16(500).U16((u16)-170).U8(0).U8(0x01);  // interpolated, no direction given
    auto s = Make(b);
    s->Begin();
    s->PlayTrack(1);
    for (const auto& [t, yaw] : {std::pair{1.5, 175.0}, {2.0, 180.0}, {2.5, 185.0}, {3.0, 190.0}}) {
        // Advance takes a step, not a time, so the step is the wanted time less the script's own.
        s->Advance((f32)(t - s->Time()));
        ExpectEye(s.get(), {500, Rad(yaw), 0}, "turning");
    }
}

TEST_F(CineScriptTest, FieldOfViewOutsideItsRangeShows75Degrees) {
    // The degrees are a signed byte, so -100 stays negative and gives 75 instead of being read as
    // 156. The others show that 31 and 127 are still taken as they are, while 20 is not.
    const struct {
        i8 degrees;
        f32 shown;
    } cases[] = {
        {20, FOV_75}, {-100, FOV_75}, {100, (f32)Rad(100)}, {127, (f32)Rad(127)}, {31, (f32)Rad(31)}};
    for (const auto& c : cases) {
        SCOPED_TRACE((int)c.degrees);
        Bytes b;
        b.S(25, 1, 1000).U8((u8)c.degrees).U8(0);
        auto s = Make(b);
        s->Begin();
        s->PlayTrack(1);
        f32 eye[3], target[3], fov = 0;
        u32 flags = 0;
        // Half a second is before the keyframe at 1 s, where the view is still 75 degrees. The
        // next step goes to 1.5 s, past it.
        s->Advance(0.5f);
        s->GetCamera(eye, target, &fov, &flags);
        EXPECT_FLOAT_EQ(fov, FOV_75);
        s->Advance(1);
        s->GetCamera(eye, target, &fov, &flags);
        EXPECT_NEAR(fov, c.shown, 1e-5);
    }
}

TEST_F(CineScriptTest, LookAtFollowsAMovingCharacter) {
    s_agents[70] = {{10, 20, 30}, 8};
    Bytes b;
    b.S(33, 1, 0).U8(7);
    auto s = Make(b);
    s->DefineCharacterToken(7, 70, u"");
    s->Begin();
    s->PlayTrack(1);
    Expected e = BASE;
    s->Advance(0.1f);
    // No angle keyframe is played, so distance, yaw and pitch stay those of the base and the eye
    // moves along with the look-at point. Its z is 30 - 0.75 x 8 = 24.
    e.lookAt[0] = 10, e.lookAt[1] = 20, e.lookAt[2] = 30 - 0.75 * 8;
    ExpectEye(s.get(), e, "at the character, lowered by three quarters of its radius");
    // The character moves after the keyframe has taken effect. The next check passes only if the
    // position is asked for again and not kept from the first time; z becomes -70 - 6 = -76.
    s_agents[70].position[0] = 50;
    s_agents[70].position[2] = -70;
    s->Advance(0.1f);
    e.lookAt[0] = 50, e.lookAt[2] = -70 - 0.75 * 8;
    ExpectEye(s.get(), e, "following it");
}

TEST_F(CineScriptTest, LookAtMovesBetweenPointsAndIsLoweredByARadius) {
    // Only the radius of this character matters here. The look-at point comes from position token
    // 3, so the character's own position must not show up in the result.
    s_agents[70] = {{0, 0, 0}, 40};
    Bytes b;
    b.S(8, 0, 0).U8(3).U32(100).U32(200).U32((u32)-50);
    b.S(30, 1, 1000).U8(3).U8(0);
    b.S(31, 1, 3000).U8(3).U8(1).U8(7);  // interpolated, to the same point lowered by 40
    b.S(32, 1, 5000).U8(0);              // back to the base, at once
    auto s = Make(b);
    s->DefineCharacterToken(7, 70, u"");
    s->Begin();
    s->PlayTrack(1);
    Expected e = BASE;
    s->Advance(1);
    e.lookAt[0] = 100, e.lookAt[1] = 200, e.lookAt[2] = -50;
    ExpectEye(s.get(), e, "at the position token");
    u32 flags = 0;
    f32 eye[3], target[3], fov;
    s->GetCamera(eye, target, &fov, &flags);
    // Compared for equality, so no other flag may be set. The time is 1 s, with the interpolated
    // keyframe at 3 s next.
    EXPECT_EQ(flags, CINEMATIC_UPDATE_MOVING);
    s->Advance(1);
    // 2 s is half way from 1 s to 3 s: z goes from -50 to -50 - 40 = -90 and is at -70 now. x and
    // y are the same at both ends.
    e.lookAt[2] = -70;
    ExpectEye(s.get(), e, "half way down");
    s->Advance(1);
    e.lookAt[2] = -90;
    ExpectEye(s.get(), e, "lowered by the character's radius");
    s->Advance(2);
    ExpectEye(s.get(), BASE, "back at the base");
}

TEST_F(CineScriptTest, HeightOffsetFromACharactersRadius) {
    s_agents[70] = {{0, 0, 0}, 30};
    Bytes b;
    b.S(27, 1, 1000).U32(7);
    b.S(27, 1, 2000).U32(9);  // no such character: logged, the offset stays
    b.S(28, 1, 3000);
    auto s = Make(b);
    s->DefineCharacterToken(7, 70, u"");
    s->Begin();
    s->PlayTrack(1);
    Expected e = BASE;
    s->Advance(1);
    // The offset is the radius less 80, here -50. Subtracted from the eye's z it gives -400 + 50 =
    // -350, while the look-at point stays at the origin.
    e.height = 30 - 80;
    ExpectEye(s.get(), e, "raised by the offset");
    s->Advance(1);
    ExpectEye(s.get(), e, "kept");
    EXPECT_EQ(Logged("Character token 9 invalid agent"), 1u);
    s->Advance(1);
    ExpectEye(s.get(), BASE, "no offset");
}

TEST_F(CineScriptTest, TrackOneRestartsTimeAndRetakesTheCamera) {
    Bytes b;
    b.S(23, 1, 1000).U16(900).U16(0).U8(0).U8(0);
    b.S(10, 0, 500).U16(1000);
    b.S(10, 2, 0).U16(2000);
    auto s = Make(b);
    s->Begin();
    s->PlayTrack(1);
    s->Advance(2);
    EXPECT_FLOAT_EQ(s->Time(), 2);
    // The new eye is 600 away on the y axis, level with the origin, so the base taken again has
    // distance 600, yaw 90 degrees and pitch 0. The keyframe at 1 s does not show, because the
    // time is back at 0.
    s_camera.eye[0] = 0, s_camera.eye[1] = 600, s_camera.eye[2] = 0;
    s->PlayTrack(1);
    EXPECT_FLOAT_EQ(s->Time(), 0);
    s->Advance(0);
    ExpectEye(s.get(), {600, PI / 2, 0}, "the game camera taken again");
    // Track 0 pushes no keyframes: its action alone is scheduled.
    s->PlayTrack(0);
    s->Advance(0.6f);
    EXPECT_EQ(s_calls, std::vector<std::string>{"fade in 1"});
    // A track past the count is ignored.
    s->PlayTrack(3);
    // Tracks 0 to 2 exist, so 3 is the first index past the count.
    EXPECT_EQ(s->PendingCount(), 0u);
}

TEST_F(CineScriptTest, SkippingPutsTheBaseBackAndDropsEveryAction) {
    Bytes b;
    b.S(23, 1, 0).U16(2000).U16(40).U8(30).U8(0);
    b.S(25, 1, 0).U8(60).U8(0);
    b.S(10, 1, 5000).U16(100);
    auto s = Make(b);
    s->Begin();
    s->PlayTrack(1);
    s->Advance(1);
    // At 1 s both keyframes are in effect and the fade is still pending. The skip must undo the
    // camera and the 60 degree view as well as drop the fade.
    s->SkipToEnd();
    EXPECT_FALSE(s->HasPending());
    EXPECT_TRUE(s->Flags() & CINE_FLAG_END);
    ExpectEye(s.get(), BASE, "skipped");
    f32 eye[3], target[3], fov;
    u32 flags = 0;
    s->GetCamera(eye, target, &fov, &flags);
    EXPECT_FLOAT_EQ(fov, FOV_75);
    // Goes well past the 5 s of the dropped fade, so an action left behind would be heard.
    s->Advance(10);
    EXPECT_TRUE(s_calls.empty());
}

TEST_F(CineScriptTest, NoCameraToStartFromOrNoDistanceGivesTheBase) {
    // An answered query sets the base, one the game view does not answer keeps it, logged once.
    Bytes b;
    b.S(23, 1, 1000).U16(0).U16(0).U8(0).U8(0);
    // The base carries over from one script to the next: this one gets an answer, the second gets
    // none and still shows BASE.
    auto first = Make(b);
    first->Begin();
    s_camera.answers = false;
    auto s = Make(b);
    s->Begin();
    // Playing track 1 takes the camera again, so the missing answer comes up more than once. The
    // log must still have a single line.
    s->PlayTrack(1);
    s->PlayTrack(1);
    EXPECT_EQ(Logged("no game camera"), 1u);
    s->Advance(0.5f);
    ExpectEye(s.get(), BASE, "the last base");
    // A keyframe at distance 0 gives the base camera, logged once.
    s->Advance(1);
    // The keyframe at 1 s has distance 0 and the time is 0.5 + 1 = 1.5. The camera is asked for
    // twice so that the count below proves the log line is not repeated with each query.
    ExpectEye(s.get(), BASE, "distance 0");
    ExpectEye(s.get(), BASE, "distance 0 again");
    EXPECT_EQ(Logged("Cinematic Camera: mission=0, t=1.5"), 1u);
}

// ---- Actions ----

TEST_F(CineScriptTest, EveryActionAsItsNeighbourOrWindowReceivesIt) {
    s_agents[70] = {{1, 2, 3}, 10};
    const std::u16string speaker = u"\u0106", line = u"\u0105", held = u"\u0107";
    const std::string said = "subtitle [" +
                             Words(TextEncode(754, TEXT_PARAM_SEGMENT1, speaker.c_str(),
                                              TEXT_PARAM_SEGMENT1 + 1, line.c_str(), 0)) +
                             "] 10000";
    // A token no character was defined for has no name: its part is text id 0.
    const std::string unnamed = "subtitle [" +
                                Words(TextEncode(754, TEXT_PARAM_SEGMENT1, std::u16string(TextEncodeId(0)).c_str(),
                                                 TEXT_PARAM_SEGMENT1 + 1, line.c_str(), 0)) +
                                "] 10000";
    // One row is a kind, a function that writes its arguments and the lines the recorder must hold
    // after it runs. An empty list means no neighbour or window is called.
    struct Case {
        u8 kind;
        std::function<void(Bytes&)> args;
        std::vector<std::string> calls;
    };
    // Milliseconds become seconds for fades and shakes, 1500 giving 1.5, and percentages become
    // fractions, 50 giving 0.5. The duration of kind 34 goes the other way, 3 s giving 3000 ms.
    // Character token 7 arrives as agent 70. Token 9 is undefined: kind 37 then makes no call, but
    // kind 40 still shows its line.
    const Case cases[] = {
        {1, [](Bytes& b) { b.U32(5); }, {}},
        {10, [](Bytes& b) { b.U16(1500); }, {"fade in 1.5"}},
        {11, [](Bytes& b) { b.U16(250); }, {"fade out 0.25 FF000000 7"}},
        {12, [](Bytes& b) { b.U16(2000).U8(3); }, {"fade out 2 23288CFF 4"}},
        {12, [](Bytes& b) { b.U16(2000).U8(7); }, {"fade out 2 FF5E2612 7"}},
        {12, [](Bytes& b) { b.U16(2000).U8(10); }, {"fade out 2 FF000000 7"}},
        {20, [](Bytes& b) { b.U16(4).U16(5).U16(1500); }, {"env fade 4 5 1.5"}},
        {21, [](Bytes& b) { b.U8(50).U32(2500); }, {"shake 16 2.5"}},
        {22, [](Bytes& b) { b.U8(3).U8(50).U32(500); }, {"shake smooth 3 0.5 0.5"}},
        {34, [&](Bytes& b) { b.Text(line).U8(3); }, {"subtitle [0105] 3000"}},
        {37, [](Bytes& b) { b.U32(7).U8(50).U16(300); }, {"value 70 0.5 300"}},
        {37, [](Bytes& b) { b.U32(9).U8(50).U16(300); }, {}},  // no such character
        {40, [&](Bytes& b) { b.U32(7).Text(line); }, {said}},
        {41, [&](Bytes& b) { b.U32(7).Text(line).Text(held); }, {said}},
        {40, [&](Bytes& b) { b.U32(9).Text(line); }, {unnamed}},
        {44, [](Bytes& b) { b.U32(7).U8(1); }, {"held items 70 1"}},
        {50, [](Bytes& b) { b.U32(7).U32(11); }, {"animate 70 11 0 0"}},
        {51, [](Bytes& b) { b.U32(7).U32(11); }, {"animate 70 11 1 0"}},
        {52, [](Bytes& b) { b.U32(7).U32(11).U32(4); }, {"animate 70 11 0 4"}},
        {53, [](Bytes& b) { b.U32(7).U32(11).U32(0); }, {"animate 70 11 1 0"}},
        {54, [](Bytes& b) { b.U32(7); }, {"animate end 70"}},
        {55, [](Bytes& b) { b.U32(7).U32(12); }, {"action 70 12 0"}},
        {56, [](Bytes& b) { b.U32(7).U32(12); }, {"state 70 12"}},
        {57, [](Bytes& b) { b.U32(7).U32(12).U8(25); }, {"material 70 12 0.25"}},
        {58, [](Bytes& b) { b.U32(7).U32(12); }, {"action 70 12 1"}},
        {76, [&](Bytes& b) { b.Text(line).Text(speaker).U16(900); }, {"caption [0105] [0106] 900"}},
        {82, [](Bytes& b) { b.U16(500); }, {}},
        {83, [](Bytes& b) { b.U8(40); }, {}},
        {84, [](Bytes& b) { b.U8(40).U8(60); }, {}},
        {85, [](Bytes& b) { b.U16(500); }, {}},
        {86, [](Bytes& b) { b.U8(40).U8(60).U8(12); }, {}},
        {89, [](Bytes& b) { b.U8(2); }, {"terrain mode 2"}},
        {90, [](Bytes& b) { b.U8(1); }, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE((int)c.kind);
        Bytes b;
        b.S(c.kind, 2, 0);
        c.args(b);
        auto s = Make(b);
        ASSERT_EQ(s->Statements().size(), 1u);
        s->DefineCharacterToken(7, 70, speaker.c_str());
        s->Begin();
        s->PlayTrack(2);
        // Drops what was recorded before the step, so the comparison holds only the action's own
        // calls.
        s_calls.clear();
        s->Advance(0.001f);
        EXPECT_EQ(s_calls, c.calls);
        EXPECT_FALSE(s->HasPending());
        // Kind 41 shows its first text at once, as kind 40 does, and keeps the second, with the
        // speaker's name, as the held line.
        if (c.kind == 41) {
            EXPECT_EQ(Words(CCineScript::HeldLine().c_str()),
                      Words(TextEncode(754, TEXT_PARAM_SEGMENT1, speaker.c_str(), TEXT_PARAM_SEGMENT1 + 1,
                                       held.c_str(), 0)));
        }
        s_calls.clear();
        s.reset();
        // Leaving, every character named goes back to its normal state.
        EXPECT_EQ(s_calls, std::vector<std::string>{"value 70 1 0"});
        EXPECT_TRUE(CCineScript::HeldLine().empty());
    }
    // s_logs is not cleared between the rows, so this is the count for the whole table: only kind
    // 53 with offset 0 logs. Kinds 50 and 51 also pass offset 0 but must not.
    EXPECT_EQ(Logged("CharacterAnimateLoopBeginOffset will choose a random animation if offset is 0!"), 1u);
}

TEST_F(CineScriptTest, SoundTypesCategoriesAndTheHeldLine) {
    Bytes b;
    b.S(13, 2, 0).U8(2).U8(150).U16(200);  // volume above 100 is 100
    b.S(13, 2, 0).U8(4).U8(50).U16(200);   // no category 4: ignored
    b.S(41, 2, 0).U32(7).Text(u"\u0105").Text(u"\u0107");
    b.S(19, 2, 0).U32(7).U32(900).U8(50);  // attached to the character
    b.S(19, 2, 0).U32(9).U32(901).U8(50);  // no such character: not attached
    b.S(14, 2, 0).U32(0).U8(50);           // sound 0 plays nothing
    s_agents[70] = {{1, 2, 3}, 10};
    auto s = Make(b);
    s->DefineCharacterToken(7, 70, u"\u0106");
    // The script tells the sound system it exists, and the held line's key shows nothing yet.
    EXPECT_EQ(SndGetValue(CINE_SOUND_VALUE_KEY), 1);
    SndCallKeyProc(CINE_HELD_LINE_KEY);
    EXPECT_TRUE(s_calls.empty());
    s->Begin();
    s->PlayTrack(2);
    s->Advance(0.001f);
    EXPECT_TRUE(s->Flags() & CINE_FLAG_SOUND_TYPES);
    EXPECT_EQ(Logged("sound category 4, ignored"), 1u);
    // Only two statements reach the recorder: the line of kind 41, then the attached sound. The
    // sound of the unknown token 9 must add no attach call.
    ASSERT_EQ(s_calls.size(), 2u);
    EXPECT_EQ(s_calls[1], "attach 70 1");
    s_calls.clear();
    SndCallKeyProc(CINE_HELD_LINE_KEY);
    ASSERT_EQ(s_calls.size(), 1u);
    EXPECT_EQ(s_calls[0], "subtitle [" + Words(CCineScript::HeldLine().c_str()) + "] 10000");
    // End() comes before the clear, so the detach and the return to normal below are the
    // destructor's work.
    s->End();
    s_calls.clear();
    s.reset();
    EXPECT_EQ(s_calls, (std::vector<std::string>{"detach 70", "value 70 1 0"}));
    EXPECT_EQ(SndGetValue(CINE_SOUND_VALUE_KEY), 0);
    SndCallKeyProc(CINE_HELD_LINE_KEY);
    // Still the two lines of the destructor: the key must show nothing once the script is gone.
    EXPECT_EQ(s_calls.size(), 2u);
}

// Every defined token's character leaves the cinematic state, whatever the tokens' numbers.
TEST_F(CineScriptTest, DestroyRestoresEveryDefinedCharacter) {
    s_agents[70] = {{0, 0, 0}, 1};
    s_agents[71] = {{0, 0, 0}, 1};
    {
        // Tokens can be defined even on a script whose parse failed. Their numbers lie far apart,
        // so a walk over small indexes would miss some. Agent 72 is not in s_agents and must get
        // no call. The inner scope ends the script before the check.
        CCineScript s(0, nullptr);
        s.DefineCharacterToken(1000, 70, u"");
        s.DefineCharacterToken(0x80000000u, 71, u"");
        s.DefineCharacterToken(5, 72, u"");  // not a valid view
        s_calls.clear();
    }
    // The order in which the characters are restored is not part of the rule, so the lines are
    // sorted first.
    std::sort(s_calls.begin(), s_calls.end());
    EXPECT_EQ(s_calls, (std::vector<std::string>{"value 70 1 0", "value 71 1 0"}));
}

// ---- Repeats ----

TEST_F(CineScriptTest, ARepeatRunsItsGroupAgainFromItsOwnTime) {
    Bytes b(1);
    // The repeat at 1 s runs the group again with 1 s added to each time: 0.1 becomes 1.1 and 0.3
    // becomes 1.3. The repeat itself comes round at 2 s and 3 s, and after its third time it
    // stops.
    b.S(10, 2, 100, 2).U16(1000);             // repeatable
    b.S(13, 2, 150, 2).U8(0).U8(100).U16(0);  // not repeatable
    b.S(11, 2, 200, 3).U16(1000);             // another group
    b.S(90, 2, 1000, 2).U8(3);
    // Track 5 is never played, so this statement is not heard at 0.3 s, only in the repeats.
    b.S(12, 5, 300, 2).U16(1000).U8(0);  // the group's statements of every track repeat
    auto s = Make(b);
    s->Begin();
    s->PlayTrack(2);
    std::vector<std::pair<double, std::string>> heard;
    // 700 steps of 0.01 s reach 7 s, so a fourth repeat, with its first action at 4.1 s, would be
    // recorded and make the sizes differ.
    for (u32 step = 0; step < 700; ++step) {
        s_calls.clear();
        s->Advance(0.01f);
        for (const std::string& c : s_calls)
            heard.push_back({s->Time(), c});
    }
    const std::vector<std::pair<double, std::string>> want = {
        {0.1, "fade in 1"}, {0.2, "fade out 1 FF000000 7"},
        {1.1, "fade in 1"}, {1.3, "fade out 1 FF000000 7"},
        {2.1, "fade in 1"}, {2.3, "fade out 1 FF000000 7"},
        {3.1, "fade in 1"}, {3.3, "fade out 1 FF000000 7"},
    };
    ASSERT_EQ(heard.size(), want.size());
    for (size_t i = 0; i < want.size(); ++i) {
        // An action is heard at the end of the step in which it falls due. The tolerance is one
        // step and a half, which also covers the rounding of the summed f32 steps.
        EXPECT_NEAR(heard[i].first, want[i].first, 0.015) << i;
        EXPECT_EQ(heard[i].second, want[i].second) << i;
    }
}

// Two repeats in a group double at each round. Every round due at once fills the pending
// actions up to the limit; a repeat due long before the others runs its chain first and keeps
// few actions pending while the rounds double behind it. Both stop at the limit of actions, and
// the one advance runs them all and drains what the limit let in.
TEST_F(CineScriptTest, TwoRepeatsInAGroupStopAtTheLimit) {
    for (u32 second : {0u, 0x80000000u}) {  // at once, or -2,147,483.648 s
        SCOPED_TRACE(second);
        s_logs.clear();
        Bytes b(1);
        // The counts are high enough that they cannot end the doubling first: a group that doubles
        // passes 65536 after about 16 rounds.
        b.S(90, 2, 0, 1).U8(255);
        b.S(90, 2, second, 1).U8(250);
        b.S(1, 2, 0, 1).U32(0);
        auto s = Make(b);
        s->Begin();
        s->PlayTrack(2);
        s->Advance(0.01f);
        EXPECT_FALSE(s->HasPending());
        // Exactly one line however many repeats are refused, so reaching the limit does not flood
        // the log.
        EXPECT_EQ(Logged("past 65536 repeated or pending actions; repeats stop"), 1u);
    }
}

}  // namespace

}  // namespace CineScriptTests
