// The environment's lights on recorders of the map's light members: the sun and ambient light of
// the global zone, the sun again in a zone of its own, the viewer's white light at 35 % of the
// sun turned with the view every frame, the zones selected, and the handles closed in order.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "Engine/Map/MapModules.h"
#include "Tests/Support/EnvFixture.h"

namespace {

// What the light members were asked, handles numbered from 1 in order of creation.
struct LightCalls {
    std::vector<std::string> log;
    u32 next = 1;
    static LightCalls& Get() {
        static LightCalls calls;
        return calls;
    }
};

u32 Number(const void* handle) {
    return (u32)(uintptr_t)handle;
}

std::string Line(const char* format, double a = 0, double b = 0, double c = 0, double d = 0, double e = 0) {
    char text[160];
    snprintf(text, sizeof text, format, a, b, c, d, e);
    return text;
}

void InstallLightRecorders() {
    LightCalls::Get() = LightCalls{};
    MapModuleProcs p{};
    p.lightCreateGlobal = [](u32 type, const u8 c[3], float intensity) -> HGrLight {
        const u32 n = LightCalls::Get().next++;
        LightCalls::Get().log.push_back(Line("#%g global type %g %g %g %.4g", n, type, c[0], c[2], intensity));
        return (HGrLight)(uintptr_t)n;
    };
    p.lightCreate = [](HGrLightZone zone, u32 type, const u8 c[3], float intensity) -> HGrLight {
        const u32 n = LightCalls::Get().next++;
        LightCalls::Get().log.push_back(Line("#%g in #%g type %g %g %.4g", n, Number(zone), type, c[0], intensity));
        return (HGrLight)(uintptr_t)n;
    };
    p.lightZoneCreate = [](u32 flags) -> HGrLightZone {
        const u32 n = LightCalls::Get().next++;
        LightCalls::Get().log.push_back(Line("#%g zone flags %g", n, flags));
        return (HGrLightZone)(uintptr_t)n;
    };
    p.lightSetColor = [](HGrLight l, const u8 c[3], float i) {
        LightCalls::Get().log.push_back(Line("colour #%g %g %g %.4g", Number(l), c[0], c[2], i));
    };
    p.lightSetSecondColor = [](HGrLight l, const u8 c[3], float i) {
        LightCalls::Get().log.push_back(Line("second #%g %g %g %.4g", Number(l), c[0], c[2], i));
    };
    p.lightSetDirection = [](HGrLight l, const GrVec3& d, bool world) {
        LightCalls::Get().log.push_back(Line("direction #%g %.5f %.5f %.5f world %g", Number(l), d.x, d.y, d.z, world));
    };
    p.lightZoneSetArea = [](HGrLightZone z, const PartitionRect& r, u32 cells) {
        LightCalls::Get().log.push_back(Line("area #%g %g %g %g cells %g", Number(z), r.x0, r.y1, r.x1, cells));
    };
    p.lightZoneSetCurrent = [](HGrLightZone z) { LightCalls::Get().log.push_back(Line("current #%g", Number(z))); };
    p.lightZoneResetCurrent = [] { LightCalls::Get().log.push_back("current default"); };
    p.graphicsClose = [](const void* h) { LightCalls::Get().log.push_back(Line("close #%g", Number(h))); };
    MapSetModuleProcs(&p);
}

std::vector<std::string> TakeLights() {
    std::vector<std::string> log;
    log.swap(LightCalls::Get().log);
    return log;
}

class EnvLightTest : public EnvTest::Fixture {
protected:
    void SetUp() override {
        Fixture::SetUp();
        InstallLightRecorders();
    }
    void TearDown() override {
        MapSetModuleProcs(nullptr);
        Fixture::TearDown();
    }
};

using Log = std::vector<std::string>;

TEST_F(EnvLightTest, SunSkyAndViewerLights) {
    // The default group: sun b 0x80 r 0xFF at 0.8, ambient b 0xFF r 0xC8 at 0.7, angle pi / 4.
    CEnvironment* env = EnvCreateDefault({-3072, -3072, 3072, 3072});
    EXPECT_EQ((Log{"#1 global type 0 128 255 0.8",
                   "#2 zone flags 0",
                   "#3 in #2 type 0 255 0.28",
                   "#4 zone flags 1",
                   "#5 in #4 type 0 128 0.8",
                   "direction #1 0.70711 0.00000 0.70711 world 0",
                   "direction #5 0.70711 0.00000 0.70711 world 0",
                   "second #1 255 200 0.7",
                   "second #5 255 200 0.7",
                   "area #0 -3072 3072 3072 cells 32"}),
              TakeLights());

    // Looking along +y: -y turned 60 degrees about +x, toward +z.
    const f32 target[3] = {0, 0, 0}, north[3] = {0, 1, 0}, down[3] = {0, 0, 1};
    EnvUpdate(env, nullptr, 0.02f, target, north);
    EXPECT_EQ((Log{"direction #3 0.00000 -0.50000 0.86603 world 0"}), TakeLights());
    // Every frame, though nothing else changes.
    EnvUpdate(env, nullptr, 0.02f, target, north);
    EXPECT_EQ((Log{"direction #3 0.00000 -0.50000 0.86603 world 0"}), TakeLights());
    // Straight down: no axis; the last direction stays.
    EnvUpdate(env, nullptr, 0.02f, target, down);
    EXPECT_EQ(Log{}, TakeLights());

    // The sun's intensity: both suns, and the viewer at 35 % of it; the ambient light; the angle.
    env->global.values.light.sunIntensity = 0.5f;
    env->global.values.light.ambientIntensity = 0.25f;
    env->global.values.light.sunAngle = 0;
    EnvUpdate(env, nullptr, 0.02f, target, down);
    EXPECT_EQ((Log{"colour #1 128 255 0.5", "colour #5 128 255 0.5", "colour #3 255 255 0.175",
                   "second #1 255 200 0.25", "second #5 255 200 0.25",
                   "direction #1 1.00000 0.00000 0.00000 world 0",
                   "direction #5 1.00000 0.00000 0.00000 world 0"}),
              TakeLights());
    f32 sun[3];
    EnvGetLightDirection(env, sun);
    EXPECT_EQ(1, sun[0]);
    EXPECT_EQ(0, sun[2]);

    EnvSelectLightZone(env, 1);
    EnvSelectLightZone(env, 2);
    EnvSelectLightZone(env, 0);
    EXPECT_EQ((Log{"current #2", "current #4", "current default"}), TakeLights());

    EnvDestroy(env);
    EXPECT_EQ((Log{"close #1", "close #2", "close #3", "close #4", "close #5"}), TakeLights());
}

}  // namespace
