// A scripted session of the game camera on the road map's ground, replayed against the trace it
// gave when last looked at: the character walks a path through the outpost while the player
// drags, turns the wheel, turns the camera by keys, and the walk, steer, trail and orbit
// requests come and go. Any change to what the camera shows in that session shows here.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <numbers>
#include <sstream>
#include <string>
#include <vector>

#include "Kx/Ui/Game/GmCam.h"
#include "Tests/Support/GmFakeWorld.h"
#include "Tests/Support/GmRoadGround.h"
#include "Tools/ContentBuilder/CbRoadWorld.h"

namespace {

using TestSupport::GmFakeWorld;

constexpr u32 REPLAY_PLAYER = 1;
constexpr u32 FPS = 30, SECONDS = 26, EVERY = 2;  // frames a second, length, frames a trace line
constexpr f32 DT = 1.0f / FPS;
constexpr f32 RUN_SPEED = 288, TURN_RATE = 3;  // units and radians a second
constexpr const char* TRACE = "Tests/Kx/Ui/Game/GmCamReplay.trace";
// How far a replayed value may stray from the stored one: positions in world units, the field
// of view in radians.
constexpr f32 POSITION_TOLERANCE = 0.02f, FOV_TOLERANCE = 1e-4f;

struct Sample {
    u32 frame;
    f32 eye[3], target[3], fov;
    // What the trace does not store, for the session's own checks.
    f32 agent[3], facing[2], ground;
    bool made;
};

// The character's path: from the outpost's spawn north, east along the top, down across the
// middle and on to the explorable area's spawn.
constexpr f32 WAYPOINTS[][2] = {{-1536, 2500}, {-400, 2500}, {600, 1000}, {1536, 1536}};

f32 Wrap(f32 a) {
    constexpr f32 PI = std::numbers::pi_v<f32>;
    while (a > PI)
        a -= 2 * PI;
    while (a < -PI)
        a += 2 * PI;
    return a;
}

// One frame's input, by the second it starts at.
void Script(u32 frame, f32* turnInPlace) {
    const f32 t = (f32)frame / FPS;
    auto at = [&](f32 second) { return frame == (u32)std::lround(second * FPS); };
    auto during = [&](f32 from, f32 to) { return t >= from - 1e-4f && t < to - 1e-4f; };
    if (at(1.5f))
        GmCamSetMode(GM_CAM_MODE_WALK, 1);
    if (during(3.0f, 3.5f)) {  // a drag turning the camera and raising it a little
        const f32 drag[2] = {12, -3};
        GmCamInput(GM_CAM_INPUT_ROTATE, drag);
    }
    if (at(5.0f))
        GmCamZoom(2);  // the wheel, closer
    if (at(6.5f))
        GmCamSetRotateRate(0.3f, 0);  // a key turning the camera
    if (at(7.5f))
        GmCamSetRotateRate(0, 0);
    if (at(9.0f))
        GmCamZoom(-3);  // the wheel, away
    if (during(10.0f, 10.2f)) {
        const f32 drag[2] = {0, 0.04f};  // a zoom drag, in screen heights
        GmCamInput(GM_CAM_INPUT_ZOOM, drag);
    }
    if (at(11.0f)) {  // steering with the mouse
        GmCamSetMode(GM_CAM_MODE_WALK, 0);
        GmCamSetMode(GM_CAM_MODE_STEER, 1);
    }
    if (during(11.5f, 12.0f)) {
        const f32 drag[2] = {-10, 2};
        GmCamInput(GM_CAM_INPUT_ROTATE, drag);
    }
    if (at(13.5f)) {  // a held button: the trail
        GmCamSetMode(GM_CAM_MODE_STEER, 0);
        GmCamSetMode(GM_CAM_MODE_TRAIL, 1);
    }
    if (at(16.0f))
        GmCamSetMode(GM_CAM_MODE_TRAIL, 0);
    if (at(19.5f))
        GmCamSetMode(GM_CAM_MODE_ORBIT, 1);
    if (during(21.0f, 21.3f)) {
        const f32 drag[2] = {8, 0};
        GmCamInput(GM_CAM_INPUT_ROTATE, drag);
    }
    if (at(22.0f))
        GmCamZoom(2);
    if (at(23.5f)) {
        GmCamSetMode(GM_CAM_MODE_ORBIT, 0);
        GmCamSetMode(GM_CAM_MODE_WALK, 1);
    }
    // Keys turning the character about in place.
    *turnInPlace = during(24.0f, 25.0f) ? std::numbers::pi_v<f32> : 0;
    if (during(24.0f, 25.0f))
        GmCamResetTurnTimer();
}

std::vector<Sample> RunSession(GmFakeWorld& world) {
    TestSupport::GmRoadGroundInstall(world);
    const CbRoadMap& outpost = CB_ROAD_MAPS[0];
    f32 x = outpost.x, y = outpost.y;
    f32 heading = (f32)outpost.facing / 255.0f * 2 * std::numbers::pi_v<f32>;
    TestSupport::GmFakeAgent& agent = world.Place(REPLAY_PLAYER, x, y, world.HeightAt(x, y));
    world.focus = REPLAY_PLAYER;
    GmCamSetAgent(REPLAY_PLAYER);
    u32 next = 0;
    std::vector<Sample> samples;
    for (u32 frame = 0; frame < FPS * SECONDS; ++frame) {
        f32 turnInPlace = 0;
        Script(frame, &turnInPlace);
        const f32 t = (f32)frame / FPS;
        if (t >= 1.5f && next < std::size(WAYPOINTS)) {
            const f32 want = std::atan2(WAYPOINTS[next][1] - y, WAYPOINTS[next][0] - x);
            heading += std::clamp(Wrap(want - heading), -TURN_RATE * DT, TURN_RATE * DT);
            x += RUN_SPEED * DT * std::cos(heading);
            y += RUN_SPEED * DT * std::sin(heading);
            if (std::hypot(WAYPOINTS[next][0] - x, WAYPOINTS[next][1] - y) < 40)
                ++next;
            agent.still = false;
        } else {
            heading = Wrap(heading + turnInPlace * DT);
            agent.still = true;
        }
        agent.position[0] = x, agent.position[1] = y, agent.position[2] = world.HeightAt(x, y);
        agent.facing[0] = std::cos(heading), agent.facing[1] = std::sin(heading);
        world.move[0] = agent.facing[0], world.move[1] = agent.facing[1];

        Sample s{};
        s.frame = frame;
        std::copy(agent.position, agent.position + 3, s.agent);
        std::copy(agent.facing, agent.facing + 2, s.facing);
        s.made = GmCamUpdate(DT, s.eye, s.target, &s.fov);
        s.ground = world.HeightAt(s.eye[0], s.eye[1]);
        samples.push_back(s);
    }
    return samples;
}

std::string Line(const Sample& s) {
    char line[200];
    snprintf(line, sizeof line, "%4u %10.3f %10.3f %9.3f %10.3f %10.3f %9.3f %.5f", s.frame, (double)s.eye[0],
             (double)s.eye[1], (double)s.eye[2], (double)s.target[0], (double)s.target[1],
             (double)s.target[2], (double)s.fov);
    return line;
}

std::string TracePath() {
    const char* source = getenv("THV_SOURCE_DIR");
    return std::string(source ? source : ".") + "/" + TRACE;
}

const char* const REGENERATE =
    "After a deliberate change of the camera, write the trace again with\n"
    "  THV_UPDATE_GOLDEN=1 ctest --test-dir build/asan -R GmCamReplayTest\n"
    "and look at the new trace (git diff, or plot it) before storing it: the eye behind the\n"
    "character and above the ground, no value that is not a number.";

// Every frame made a view of numbers, with the eye over the ground it stands above.
TEST(GmCamReplayTest, TheSessionMakesAViewEveryFrameAboveTheGround) {
    GmFakeWorld world;
    ASSERT_FALSE(TestSupport::GmRoadGroundGet().heights.empty()) << "the builder's road terrain was refused";
    const std::vector<Sample> samples = RunSession(world);
    for (const Sample& s : samples) {
        ASSERT_TRUE(s.made) << "frame " << s.frame;
        for (f32 v : {s.eye[0], s.eye[1], s.eye[2], s.target[0], s.target[1], s.target[2], s.fov})
            ASSERT_TRUE(std::isfinite(v)) << "frame " << s.frame;
        // z grows downward.
        EXPECT_LT(s.eye[2], s.ground) << "frame " << s.frame;
    }
}

TEST(GmCamReplayTest, TheSessionReplaysTheStoredTrace) {
    GmFakeWorld world;
    ASSERT_FALSE(TestSupport::GmRoadGroundGet().heights.empty()) << "the builder's road terrain was refused";
    const std::vector<Sample> samples = RunSession(world);
    const std::string path = TracePath();
    if (getenv("THV_UPDATE_GOLDEN")) {
        std::ofstream out(path);
        out << "# The game camera's replay on the road map's ground (GmCamReplayTest): every " << EVERY
            << "nd frame at " << FPS
            << " frames a second,\n# frame, eye x y z, target x y z, field of view (z grows downward).\n";
        for (const Sample& s : samples)
            if (s.frame % EVERY == 0)
                out << Line(s) << "\n";
        ASSERT_TRUE(out.good()) << path;
        return;
    }
    std::ifstream in(path);
    ASSERT_TRUE(in) << "no stored trace at " << path << "\n" << REGENERATE;
    std::vector<std::vector<f32>> stored;
    std::vector<std::string> lines;
    for (std::string text; std::getline(in, text);) {
        if (text.empty() || text[0] == '#')
            continue;
        std::istringstream fields(text);
        std::vector<f32> row(8);
        for (f32& v : row)
            fields >> v;
        ASSERT_FALSE(fields.fail()) << "a line the trace cannot hold: " << text;
        stored.push_back(row);
        lines.push_back(text);
    }
    std::vector<const Sample*> replayed;
    for (const Sample& s : samples)
        if (s.frame % EVERY == 0)
            replayed.push_back(&s);
    ASSERT_EQ(stored.size(), replayed.size()) << REGENERATE;
    for (size_t k = 0; k < stored.size(); ++k) {
        const Sample& s = *replayed[k];
        const std::vector<f32>& r = stored[k];
        const f32 ours[8] = {(f32)s.frame, s.eye[0],    s.eye[1],    s.eye[2],
                             s.target[0],  s.target[1], s.target[2], s.fov};
        bool same = r[0] == ours[0];
        for (u32 i = 1; i < 7; ++i)
            same = same && std::fabs(r[i] - ours[i]) <= POSITION_TOLERANCE;
        same = same && std::fabs(r[7] - ours[7]) <= FOV_TOLERANCE;
        ASSERT_TRUE(same) << "the replay leaves the stored trace at frame " << s.frame << " (second "
                          << (f32)s.frame / FPS << ")\n  stored:   " << lines[k]
                          << "\n  replayed: " << Line(s) << "\n"
                          << REGENERATE;
    }
}

}  // namespace
