// What the environment pushes and keeps: the device's haze at set-up and then only on a change
// (the range negated, the haze scale on the far distance), the models' wind only while gusting
// or changed, post-processing every frame, the cleared haze and post-processing after the
// destroy; fades between tagged environments and the fireworks mode's night.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "Engine/Map/MapModules.h"
#include "Engine/Model/MdlApi.h"
#include "Engine/Services/PostProc/PostProc.h"
#include "Tests/Support/EnvFixture.h"
#include "Tests/Support/LogLines.h"

namespace {

using EnvTest::HazeRecord;
using EnvTest::TakeHaze;

class EnvStateTest : public EnvTest::Fixture {};

f32 Length(const f32 v[3]) {
    return std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
}

TEST_F(EnvStateTest, HazeAtSetUpThenOnlyOnChange) {
    GrFake::DeviceClearQueues(Device());
    CEnvironment* env = EnvCreateDefault({-3072, -3072, 3072, 3072});
    // Colour r 0x60, g 0x80, b 0x80 with alpha 255; the range's -1000s negated.
    std::vector<HazeRecord> haze = TakeHaze(Device());
    ASSERT_EQ(2u, haze.size());
    EXPECT_EQ(0xFF608080u, haze[0].color);
    EXPECT_FLOAT_EQ(5000, haze[0].a);
    EXPECT_FLOAT_EQ(15000, haze[0].b);
    EXPECT_EQ((u32)DDI_CMD_HAZE_RANGE, haze[1].type);
    EXPECT_FLOAT_EQ(1000, haze[1].a);
    EXPECT_FLOAT_EQ(1000, haze[1].b);

    const f32 target[3] = {0, 0, 0}, down[3] = {0, 0, 1};
    EnvUpdate(env, nullptr, 0.02f, target, down);
    EnvUpdate(env, nullptr, 0.02f, target, down);
    EXPECT_TRUE(TakeHaze(Device()).empty());
    EXPECT_FLOAT_EQ(15000, EnvGetVisibleDistance(env));

    // The high-detail scale: the far distance scaled, the visible distance by scale + 0.5.
    EnvSetHazeScale(1.55f);
    EnvUpdate(env, nullptr, 0.02f, target, down);
    haze = TakeHaze(Device());
    ASSERT_EQ(1u, haze.size());
    EXPECT_FLOAT_EQ(15000 * 1.55f, haze[0].b);
    EXPECT_FLOAT_EQ(15000 * 2.05f, EnvGetVisibleDistance(env));
    EnvSetHazeScale(0);  // at least 0.1
    EnvUpdate(env, nullptr, 0.02f, target, down);
    EXPECT_FLOAT_EQ(1500, TakeHaze(Device())[0].b);
    EXPECT_FLOAT_EQ(1500, EnvGetVisibleDistance(env));
    EnvSetHazeScale(1);
    EnvUpdate(env, nullptr, 0.02f, target, down);
    TakeHaze(Device());

    EnvDestroy(env);
    haze = TakeHaze(Device());
    ASSERT_EQ(2u, haze.size());
    EXPECT_EQ(0u, haze[0].color);
    EXPECT_FLOAT_EQ(0, haze[0].b);
    EXPECT_FLOAT_EQ(0, haze[1].a);
}

// A change of the range alone sends the range alone; post-processing takes the blend every
// frame and is reset by the destroy.
TEST_F(EnvStateTest, RangeAndPostProcessing) {
    EnvTest::Built built;
    ASSERT_TRUE(built.Place());
    built.Update(0, 0);  // the sky is made at the first update
    TakeHaze(Device());
    built.Global().hazeRangeA = 250;
    built.Global().bloom = 0.4f;
    built.Global().tintAmount = 0.5f;
    built.Global().tintLevel = 0.75f;
    const u8 tint[3] = {0x40, 0x80, 0xFF};  // b, g, r
    std::memcpy(built.Global().tintColor, tint, 3);
    built.Update(0, 0);
    const std::vector<HazeRecord> haze = TakeHaze(Device());
    ASSERT_EQ(1u, haze.size());
    EXPECT_EQ((u32)DDI_CMD_HAZE_RANGE, haze[0].type);
    EXPECT_FLOAT_EQ(-250, haze[0].a);
    EXPECT_FLOAT_EQ(1000, haze[0].b);
    PostProcOutputs out;
    PostProcGetOutputs(&out);
    EXPECT_FLOAT_EQ(0.4f, out.bloom);
    EXPECT_FLOAT_EQ(0.5f, out.tintAmount);
    EXPECT_FLOAT_EQ(0.75f, out.saturation);
    EXPECT_FLOAT_EQ(1.0f, out.tint[0]);
    EXPECT_FLOAT_EQ(0x40 / 255.0f, out.tint[2]);
    EnvDestroy(built.env);
    built.env = nullptr;
    PostProcUpdate(0);
    PostProcGetOutputs(&out);
    EXPECT_FLOAT_EQ(0, out.bloom);
    EXPECT_FLOAT_EQ(0, out.tintAmount);
}

TEST_F(EnvStateTest, WindWhileGustingOrChanged) {
    EnvTest::Built built;
    ASSERT_TRUE(built.Place());
    const f32 mark[3] = {1, 2, 3};
    ModelSetWind(mark);
    built.Update(0, 0);
    f32 wind[3];
    ModelGetWind(wind);
    EXPECT_EQ(1, wind[0]);  // nothing changed, no gust: not pushed

    // A change: the direction of yaw and pitch at the speed, stored as the wind direction.
    built.Global().windYaw = 1.5707964f;
    built.Global().windSpeed = 100;
    built.Update(0, 0);
    ModelGetWind(wind);
    EXPECT_NEAR(0, wind[0], 1e-3);
    EXPECT_NEAR(100, wind[1], 1e-3);
    EXPECT_NEAR(1, built.env->windDirection[1], 1e-6);
    ModelSetWind(mark);
    built.Update(0, 0);
    ModelGetWind(wind);
    EXPECT_EQ(1, wind[0]);

    // Gusting: pushed every frame, still of the speed's length, turning with the clock.
    built.Global().windGust = 0.5f;
    f32 last[3] = {0, 0, 0};
    for (u32 frame = 0; frame < 3; ++frame) {
        ModelSetWind(mark);
        built.Update(0, 0, 0.5f);
        ModelGetWind(wind);
        EXPECT_NEAR(100, Length(wind), 1e-3);
        EXPECT_NE(last[0], wind[0]);
        std::memcpy(last, wind, sizeof(last));
    }
    EXPECT_NEAR(100.0f / 800, EnvGetWindSway(built.env), 1e-6);
}

// Tags: 1 on the global, 2 on the first (inactive, the usual source), 3 on the second.
class EnvFadeTest : public EnvTest::Fixture {
protected:
    void SetUp() override {
        Fixture::SetUp();
        m_built.Global().skyTextures[0] = EnvNameIntern(u"global.dds");
        EnvEntry* source = m_built.Circle(-4000, 0, 0, 1000, ENV_GROUP_HAZE | ENV_GROUP_SKY);
        source->values.hazeNear = 111;
        EnvNameRelease(source->values.skyTextures[0]);
        source->values.skyTextures[0] = EnvNameIntern(u"night.dds");
        EnvEntry* faded = m_built.Circle(4000, 0, 100, 1000, ENV_GROUP_HAZE);
        faded->values.hazeNear = 222;
        m_built.Tag(1, ENV_GLOBAL, 0);
        m_built.Tag(2, 0, ENV_TAG_INACTIVE);
        m_built.Tag(3, 1, 0);
        ASSERT_TRUE(m_built.Place());
        m_built.Update(0, 0);
    }
    void TearDown() override {
        if (m_built.env)
            EnvDestroy(m_built.env);
        m_built.env = nullptr;
        Fixture::TearDown();
    }
    bool Reselects() const { return m_built.env->sky.selectKey == ENV_KEY_NONE && m_built.env->cloud.selectKey == ENV_KEY_NONE; }
    void Selected() {
        m_built.env->sky.selectKey = 0;
        m_built.env->cloud.selectKey = 0;
    }
    EnvTest::Built m_built;
};

TEST_F(EnvFadeTest, AFadeCopiesTheGroupsAndKeepsThePlace) {
    CEnvironment* env = m_built.env;
    // An inactive source never counts where it lies.
    EXPECT_FLOAT_EQ(5000, m_built.Update(-4000, 0).hazeNear);
    Selected();
    EnvFade(env, 3, 2);
    EXPECT_TRUE(Reselects());
    const EnvValues& faded = env->regional[1]->values;
    EXPECT_FLOAT_EQ(111, faded.hazeNear);
    EXPECT_EQ(std::u16string(u"night.dds"), faded.skyTextures[0]);
    EXPECT_FLOAT_EQ(4000, faded.x);
    EXPECT_FLOAT_EQ(100 * 100, faded.innerRadiusSq);
    EXPECT_EQ((u32)ENV_GROUP_HAZE, faded.flags);
    EXPECT_FLOAT_EQ(111, m_built.Update(4000, 0).hazeNear);

    // An unknown from-tag fades the global; equal tags only reselect.
    EnvFade(env, 99, 3);
    EXPECT_FLOAT_EQ(111, env->global.values.hazeNear);
    EXPECT_EQ((u32)ENV_GROUPS_ALL, env->global.values.flags);
    Selected();
    EnvFade(env, 3, 3);
    EXPECT_TRUE(Reselects());
    EXPECT_FLOAT_EQ(111, env->regional[1]->values.hazeNear);
}

TEST_F(EnvFadeTest, TheGlobalAsSourceAndAnUnknownTarget) {
    CEnvironment* env = m_built.env;
    EnvFade(env, 2, 1);  // the global's values over the first
    EXPECT_FLOAT_EQ(5000, env->regional[0]->values.hazeNear);
    EXPECT_EQ(std::u16string(u"global.dds"), env->regional[0]->values.skyTextures[0]);
    EXPECT_EQ(1u, EnvNameCount());  // night.dds went with its last reference

    TestSupport::LogLines log;
    Selected();
    EnvFade(env, 3, 42);
    EXPECT_TRUE(log.Contains("EnvFade() could not find tagged environment 42"));
    EXPECT_FALSE(Reselects());
}

// A show that counts its starts and ends, through the map's table.
struct ShowCalls {
    static u32& Created() {
        static u32 n = 0;
        return n;
    }
    static u32& Destroyed() {
        static u32 n = 0;
        return n;
    }
};

TEST_F(EnvFadeTest, FireworksNightAndItsEnd) {
    MapModuleProcs procs{};
    procs.envFireworksCreate = [](const MapFireworks&) -> void* {
        ++ShowCalls::Created();
        return &ShowCalls::Created();
    };
    procs.envFireworksDestroy = [](void* show) {
        EXPECT_EQ(&ShowCalls::Created(), show);
        ++ShowCalls::Destroyed();
    };
    MapSetModuleProcs(&procs);
    ShowCalls::Created() = ShowCalls::Destroyed() = 0;
    CEnvironment* env = m_built.env;
    EnvValues& g = env->global.values;
    g.skyTextures[1] = EnvNameIntern(u"layer1.dds");
    g.sunSize = 0.5f;
    const EnvValues before = g;
    const MapFireworks show{{u"a", u"b", u"c", u"d"}, u"sky.dds", u"boom", 1};
    Selected();
    EnvFireworksStart(env, show);
    EXPECT_EQ(0u, env->cloud.selectKey);
    EXPECT_EQ(ENV_KEY_NONE, env->sky.selectKey);
    EnvFireworksStart(env, show);  // the first run stays
    EXPECT_EQ(1u, ShowCalls::Created());
    EXPECT_FLOAT_EQ(0.6f, g.bloom);
    EXPECT_EQ((std::vector<u8>{0, 0, 0}), std::vector<u8>(g.hazeColor, g.hazeColor + 3));
    EXPECT_EQ((std::vector<u8>{0x76, 0x74, 0x69}), std::vector<u8>(g.light.ambientColor, g.light.ambientColor + 3));
    EXPECT_FLOAT_EQ(0.2f, g.light.ambientIntensity);
    EXPECT_EQ((std::vector<u8>{0xFF, 0x7F, 0x76}), std::vector<u8>(g.light.sunColor, g.light.sunColor + 3));
    EXPECT_FLOAT_EQ(0.896094f, g.light.sunIntensity);
    EXPECT_FLOAT_EQ(1, g.skyHazeDistance);
    EXPECT_FLOAT_EQ(0, g.sunSize);
    EXPECT_EQ(nullptr, g.skyTextures[1]);
    EXPECT_EQ(std::u16string(u"global.dds"), g.skyTextures[0]);

    Selected();
    EnvFireworksStop(env);
    EXPECT_EQ(1u, ShowCalls::Destroyed());
    EXPECT_EQ(ENV_KEY_NONE, env->sky.selectKey);
    EXPECT_FLOAT_EQ(before.bloom, g.bloom);
    EXPECT_EQ(0, std::memcmp(before.hazeColor, g.hazeColor, 3));
    EXPECT_EQ(0, std::memcmp(before.light.ambientColor, g.light.ambientColor, 3));
    EXPECT_EQ(0, std::memcmp(before.light.sunColor, g.light.sunColor, 3));
    EXPECT_FLOAT_EQ(before.light.ambientIntensity, g.light.ambientIntensity);
    EXPECT_FLOAT_EQ(before.light.sunIntensity, g.light.sunIntensity);
    EXPECT_FLOAT_EQ(before.skyHazeDistance, g.skyHazeDistance);
    EXPECT_FLOAT_EQ(0.5f, g.sunSize);
    EXPECT_EQ(std::u16string(u"layer1.dds"), g.skyTextures[1]);
    EnvFireworksStop(env);  // nothing runs
    EXPECT_EQ(1u, ShowCalls::Destroyed());

    // A show still running at the destroy ends with it.
    EnvFireworksStart(env, show);
    EnvDestroy(env);
    m_built.env = nullptr;
    EXPECT_EQ(2u, ShowCalls::Destroyed());
}

}  // namespace
