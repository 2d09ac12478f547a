// The map build's steps in their order, read back from a record of the calls the build makes
// through its procedure table (MainMapProcs): the map and the sound system take the id, the
// music follows the map's kind, the agents and the agent views learn of the map, the camera's
// start view is what the map is brought up around and what the model view looks along, with
// models drawn at once around the gathering of the map's models, and the device flush last.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include <cstdio>

#include "Kx/Main/MainMap.h"
#include "Kx/Ui/Shell/UiModules.h"
#include "Tests/Support/LogLines.h"

namespace {

using TestSupport::LogLines;
using Calls = std::vector<std::string>;

Calls s_steps;
bool s_dimsTaken = true;
bool s_mapExists = false;

template <typename... A>
void Step(const char* format, A... args) {
    char text[160];
    std::snprintf(text, sizeof(text), format, args...);
    s_steps.emplace_back(text);
}

// The camera's start view and the direction of the map's update, as the fakes answer them: the
// steps after them must pass these values on, not values of their own.
constexpr f32 EYE[3] = {-1936, 1536, -400};
constexpr f32 TARGET[3] = {-1536, 1536, -80};
constexpr f32 DIRECTION[3] = {0.78f, 0, 0.62f};

const MainMapProcs s_stepRecorder = {
    .mapLoad =
        [](const char16_t* path) {
            Step("MapLoad(%s)", std::u16string(path) == u"\\x058001" ? "file 0x058001" : "another file");
            s_mapExists = true;
            return true;
        },
    .mapSetId = [](u32 id) { Step("MapSetId(%u)", id); },
    .mapGetRect =
        [](f32 rect[4]) {
            Step("MapGetRect()");
            rect[0] = -3072, rect[1] = -3072, rect[2] = 3072, rect[3] = 3072;
        },
    .mapIsCreated = [] { return s_mapExists; },
    .mapDestroy =
        [] {
            Step("MapDestroy()");
            s_mapExists = false;
        },
    .sndSetMapId = [](u32 id) { Step("SndSetMapId(%u)", id); },
    .sndSelectMusic = [](u32 selection) { Step("SndSelectMusic(%u)", selection); },
    .agentSetWorldDims =
        [](const f32 r[4]) {
            Step("AgentSetWorldDims(%g, %g, %g, %g)", (double)r[0], (double)r[1], (double)r[2], (double)r[3]);
            return s_dimsTaken;
        },
    .avMapInit = [] { Step("AvMapInit()"); },
    .avMapShutdown = [] { Step("AvMapShutdown()"); },
    .camStartView =
        [](const f32 point[2], f32 yaw, f32 eye[3], f32 target[3]) {
            Step("CamStartView(%g, %g, %.4f)", (double)point[0], (double)point[1], (double)yaw);
            for (u32 i = 0; i < 3; ++i)
                eye[i] = EYE[i], target[i] = TARGET[i];
        },
    .modelPreload = [](u32 on) { Step("ModelPreload(%u)", on); },
    .mapLoadAround =
        [](const f32 e[3], const f32 t[3], f32 direction[3]) {
            Step("MapLoadAround(eye %g %g %g, target %g %g %g)", (double)e[0], (double)e[1], (double)e[2],
                   (double)t[0], (double)t[1], (double)t[2]);
            for (u32 i = 0; i < 3; ++i)
                direction[i] = DIRECTION[i];
        },
    .modelViewSet =
        [](const f32 e[3], const f32 d[3]) {
            Step("ModelViewSet(eye %g %g %g, along %g %g %g)", (double)e[0], (double)e[1], (double)e[2],
                   (double)d[0], (double)d[1], (double)d[2]);
        },
    .mapPrefetch = [] { Step("MapPrefetch()"); },
    .deviceFlush = [] { Step("DeviceFlush()"); },
};

// The build of map 148, an outpost, from Message(0), step by step.
const Calls OUTPOST_BUILD = {
    "MapLoad(file 0x058001)",
    "MapSetId(148)",
    "SndSetMapId(148)",
    "SndSelectMusic(1)",
    "MapGetRect()",
    "AgentSetWorldDims(-3072, -3072, 3072, 3072)",
    "AvMapInit()",
    "CamStartView(-1536, 1536, 1.5770)",
    "ModelPreload(1)",
    "MapLoadAround(eye -1936 1536 -400, target -1536 1536 -80)",
    "ModelViewSet(eye -1936 1536 -400, along 0.78 0 0.62)",
    "MapPrefetch()",
    "ModelPreload(0)",
    "DeviceFlush()",
};

class MainMapTest : public ::testing::Test {
protected:
    void SetUp() override {
        MainSetMapProcs(&s_stepRecorder);
        s_steps.clear();
        s_dimsTaken = true;
        s_mapExists = false;
    }
    void TearDown() override { MainSetMapProcs(nullptr); }

    // The mission client's record for map 148 from file 0x058001, started at (-1536, 1536)
    // facing a quarter turn (byte angle 64 as 128π/255).
    static UiMapLoadMsg Message(u32 kind) {
        return UiMapLoadMsg{u"\\x058001", 148, kind, -1536, 1536, 128 * 3.14159265f / 255, 0, nullptr};
    }
    static Calls Take() {
        Calls calls = s_steps;
        s_steps.clear();
        return calls;
    }
};

TEST_F(MainMapTest, BuildsInTheOrderOfItsSteps) {
    LogLines log;
    const UiMapLoadMsg msg = Message(0);
    ASSERT_TRUE(MainMapBuild(&msg));
    EXPECT_EQ(Take(), OUTPOST_BUILD);
    EXPECT_TRUE(log.Contains("Map 148 built: kind 0, start (-1536, 1536), facing 1.577"));

    // The game is left: the agent views' map data, then the map; a second release finds none.
    MainMapRelease();
    EXPECT_EQ(Take(), (Calls{"AvMapShutdown()", "MapDestroy()"}));
    MainMapRelease();
    EXPECT_TRUE(Take().empty());
}

// Outposts (kind 0) play the outpost music; game maps (1) and any other kind the other music.
TEST_F(MainMapTest, MusicFollowsTheMapKind) {
    const struct {
        u32 kind, music;
    } cases[] = {{0, 1}, {1, 0}, {2, 0}, {7, 0}};
    for (const auto& c : cases) {
        const UiMapLoadMsg msg = Message(c.kind);
        ASSERT_TRUE(MainMapBuild(&msg));
        const Calls calls = Take();
        char music[32];
        std::snprintf(music, sizeof music, "SndSelectMusic(%u)", c.music);
        ASSERT_GE(calls.size(), 4u);
        EXPECT_EQ(calls[3], music) << "kind " << c.kind;
        MainMapRelease();
        Take();
    }
}

// A rectangle the agents refuse (the map file is outside data) ends the build there: the map
// goes again, nothing further is set up, and the build reports failure.
TEST_F(MainMapTest, RefusedRectangleEndsTheBuild) {
    LogLines log;
    s_dimsTaken = false;
    const UiMapLoadMsg msg = Message(0);
    EXPECT_FALSE(MainMapBuild(&msg));
    // The steps up to the agents' answer, then the map's end.
    Calls expected(OUTPOST_BUILD.begin(), OUTPOST_BUILD.begin() + 6);
    expected.push_back("MapDestroy()");
    EXPECT_EQ(Take(), expected);
    EXPECT_TRUE(log.Contains("Map 148: the agents refuse its rectangle; the map is not built"));
    EXPECT_FALSE(log.Contains("Map 148 built"));
    MainMapRelease();
    EXPECT_TRUE(Take().empty());
}

}  // namespace
