// Reverb from the environments that area scripts ask for, blended by their volumes and handed
// to the device when it changes, and each sound's room send and occlusion by a wall of the
// world map (a fake): who is tested, when, how deep and how fast the level moves.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "Base/Rtl/Handle.h"
#include "Engine/Sound/SndReverb.h"
#include "Engine/Sound/SndVolume.h"
#include "Tests/Engine/Sound/SndScriptFixture.h"
#include "Tests/Support/LogLines.h"

namespace SndOcclusionTests {

namespace {

using TestSupport::SndScriptFixture;
using TestSupport::Wide;

// A wall across the plane x = 150 while it stands; every test is counted.
struct Wall {
    bool standing = true;
    u32 tests = 0;
};
Wall s_wall;

bool MapLoaded() {
    return true;
}

bool QuerySight(const f32* from, const f32* to, u32 mask, f32* fraction, f32) {
    ++s_wall.tests;
    EXPECT_EQ(mask, 28u);
    if (!s_wall.standing || (from[0] - 150) * (to[0] - 150) >= 0)
        return false;
    *fraction = (150 - from[0]) / (to[0] - from[0]);
    return true;
}

const SndMapProcs WALL_MAP{MapLoaded, QuerySight};

// Environments A, B and C; each field's value is set apart from the defaults where the test
// reads it.
const char* const ENVIRONMENTS =
    "[a]\r\nRoomEffect=-1000\r\nDecayTime=1.5\r\nReflectionsDelay=0.05\r\nReverbPan=0.5, 0.25, 0\r\n"
    "[b]\r\nRoomEffect=-2000\r\nDecayTime=2.0\r\nReflectionsDelay=0.02\r\n"
    "[c]\r\nRoomEffect=-9000\r\nDecayTime=0.3\r\nReflectionsDelay=0.01\r\n";

class SndOcclusionTest : public SndScriptFixture {
protected:
    void SetUp() override {
        SndScriptFixture::SetUp();
        s_wall = Wall{};
        SndSetMapProcs(&WALL_MAP);
        SndSetHardwareVoices(1);  // EAX needs hardware voices
        SndSetEax(1);
        SndSetQuality(4);
        Tone("loop.pcm");
        m_long = Tone("long.pcm", 44100 * 10);
    }
    void TearDown() override {
        SndSetMapProcs(nullptr);
        SndScriptFixture::TearDown();
    }
    void LoadEnvironments() {
        const std::u16string text = u"\xFEFF" + Wide(ENVIRONMENTS);
        ASSERT_TRUE(SndLoadReverbProfileData(text.data(), (u32)(text.size() * 2)));
    }
    // An area script asking for environment index.
    HSound Area(i32 index) {
        const std::string name = "area" + std::to_string(m_areas++) + ".snd";
        HSound h = SndPlay(File(name, CbSndAreaScript(index, u"loop.pcm")).c_str(), 0);
        Settle();
        return h;
    }
    // A positioned one-shot of ten seconds at (x, y, z), and its device sound.
    SndDevSound* PlayAt(f32 x, f32 y, f32 z) {
        const f32 at[3] = {x, y, z};
        const size_t before = m_device.Played().size();
        HandleClose(SndPlay3d(m_long.c_str(), 0, at, 0.0f));
        Settle();
        const std::vector<SndDevSound*> played = m_device.Played();
        EXPECT_EQ(played.size(), before + 1);
        return played.size() > before ? played.back() : nullptr;
    }
    f32 Level(SndDevSound* sound) {
        SndOcclusionRecord r{};
        EXPECT_TRUE(m_device.LastOcclusion(sound, &r));
        return SndMillibelsToVolume(r.occlusion);
    }
    static i32 Mb(f32 level) { return SndVolumeToMillibels(level); }

    u32 m_areas = 0;
    std::u16string m_long;
};

// The blend by the formula: the minimum record plus each environment's distance from it times
// its weight, integers truncated, then held to the ranges.
struct Expected {
    i32 room;
    f32 decayTime, reflectionsDelay;
};
Expected Blend(std::initializer_list<std::pair<Expected, f32>> parts) {
    f64 room = -10000, decay = 0.1, delay = 0.0;
    for (const auto& p : parts) {
        room += (i32)(p.second * (f32)(p.first.room + 10000));
        decay += p.second * (p.first.decayTime - 0.1f);
        delay += p.second * p.first.reflectionsDelay;
    }
    return {(i32)(room > 0 ? 0 : room), (f32)(decay > 20.1 ? 20.1 : decay), (f32)(delay > 0.3 ? 0.3 : delay)};
}
const Expected A{-1000, 1.5f, 0.05f}, B{-2000, 2.0f, 0.02f}, C{-9000, 0.3f, 0.01f};

}  // namespace

TEST_F(SndOcclusionTest, BlendAddsTheRequestedEnvironmentsByVolume) {
    LoadEnvironments();
    m_device.Clear();
    HSound a = Area(0);
    HSound b = Area(1);
    Frame(10);
    std::vector<SndReverbRecord> sent = m_device.Reverbs();
    ASSERT_FALSE(sent.empty());
    Expected both = Blend({{A, 1.0f}, {B, 1.0f}});
    EXPECT_EQ(sent.back().room, both.room);  // 9,000 + 8,000 above the minimum: held to 0
    EXPECT_NEAR(sent.back().decayTime, both.decayTime, 1e-5);
    EXPECT_NEAR(sent.back().reflectionsDelay, both.reflectionsDelay, 1e-6);
    // -1 + 1.5 (A) + 2 (B's default 1.0): held to 1.
    EXPECT_FLOAT_EQ(sent.back().reverbPan[0], 1.0f);

    // The same result is not sent again.
    const size_t count = m_device.Reverbs().size();
    Frames(5, 10);
    EXPECT_EQ(m_device.Reverbs().size(), count);

    // Half volume weighs by the volume's millibels.
    SndSetVolume(a, 0.5f);
    Frame(10);
    const f32 half = SndMillibelsToVolume(SndVolumeToMillibels(0.5f));
    Expected weighed = Blend({{A, half}, {B, 1.0f}});
    EXPECT_EQ(m_device.Reverbs().back().room, weighed.room);
    EXPECT_NEAR(m_device.Reverbs().back().decayTime, weighed.decayTime, 1e-5);
    HandleClose(a);
    HandleClose(b);
}

TEST_F(SndOcclusionTest, OnlyTheFirstFourRequestsAndKnownEnvironmentsCount) {
    LoadEnvironments();
    std::vector<HSound> areas;
    TestSupport::LogLines log;
    areas.push_back(Area(7));   // names no environment: adds nothing, said once
    areas.push_back(Area(-1));  // nor does this
    for (int i = 0; i < 2; ++i)
        areas.push_back(Area(2));
    Frame(10);
    Frames(3, 10);
    EXPECT_EQ(log.Count("asks for reverb environment 7 of 3"), 1u);
    EXPECT_EQ(log.Count("asks for reverb environment -1 of 3"), 1u);
    Expected two = Blend({{C, 1.0f}, {C, 1.0f}});
    EXPECT_NEAR(m_device.Reverbs().back().reflectionsDelay, two.reflectionsDelay, 1e-6);
    // A fifth request is not blended.
    areas.push_back(Area(0));
    Frames(2, 10);
    EXPECT_NEAR(m_device.Reverbs().back().reflectionsDelay, two.reflectionsDelay, 1e-6);
    EXPECT_EQ(m_device.Reverbs().back().room, Blend({{C, 1.0f}, {C, 1.0f}}).room);
    for (HSound h : areas)
        HandleClose(h);
}

TEST_F(SndOcclusionTest, EaxOffSilencesRoomSendsAndResetsTheListenerOnce) {
    LoadEnvironments();
    Categories("[default]\r\nMinSounds=64\r\nMaxSounds=64\r\nEffects=-700\r\n");
    SndDevSound* s = PlayAt(100, 0, 0);
    SndOcclusionRecord r{};
    ASSERT_TRUE(m_device.LastOcclusion(s, &r));
    EXPECT_EQ(r.room, -700);
    EXPECT_EQ(r.roomHF, -700);
    m_device.Clear();
    SndSetEax(0);
    Frame(10);
    ASSERT_EQ(m_device.Reverbs().size(), 1u);
    EXPECT_EQ(m_device.Reverbs()[0].room, -10000);
    ASSERT_TRUE(m_device.LastOcclusion(s, &r));
    EXPECT_EQ(r.room, -10000);
    EXPECT_EQ(r.roomHF, -10000);
    SndStopAll(0);
}

TEST_F(SndOcclusionTest, WithoutTheEnvironmentsFileNothingBlends) {
    TestSupport::LogLines log;
    char16_t path[4];
    FilePathFromId(175191, path);
    EXPECT_FALSE(SndLoadReverbProfile(path));
    EXPECT_TRUE(log.Contains("Sound: Failed to load eax init file 0x02ac57"));
    m_device.Clear();
    HSound a = Area(0);
    Frames(3, 10);
    EXPECT_TRUE(m_device.Reverbs().empty());
    HandleClose(a);
}

TEST_F(SndOcclusionTest, ASoundBehindTheWallTakesItsDepthAtOnceAndGlidesLater) {
    LoadEnvironments();
    // 200 units from the listener's ear (at z 120): never tested.
    SndDevSound* near = PlayAt(200, 0, 120);
    EXPECT_EQ(s_wall.tests, 0u);
    EXPECT_FLOAT_EQ(Level(near), 1.0f);

    // 300 units behind the wall: tested on its first update, and the depth taken at once.
    SndDevSound* far = PlayAt(300, 0, 120);
    EXPECT_EQ(s_wall.tests, 1u);
    SndOcclusionRecord r{};
    ASSERT_TRUE(m_device.LastOcclusion(far, &r));
    EXPECT_EQ(r.occlusion, Mb(0.4f - 0.2f * 90000.0f / 35942400.0f));
    SndStopAll(0);

    // With the wall down the level is full; when it comes between, the level glides down at
    // 0.5 a second from the next test on.
    s_wall.standing = false;
    SndDevSound* s = PlayAt(300, 0, 120);
    EXPECT_FLOAT_EQ(Level(s), 1.0f);
    s_wall.standing = true;
    const u32 tests = s_wall.tests;
    const f32 target = 0.4f - 0.2f * 90000.0f / 35942400.0f;
    f32 previous = 1.0f;
    for (int frame = 0; frame < 40 && s_wall.tests == tests; ++frame)
        Frame(100);
    ASSERT_EQ(s_wall.tests, tests + 1);  // within 2 s
    for (int frame = 0; frame < 20; ++frame) {
        const f32 level = Level(s);
        EXPECT_LE(previous - level, 0.05f + 0.002f);
        EXPECT_GE(level, target - 0.002f);
        previous = level;
        Frame(100);
    }
    EXPECT_NEAR(Level(s), target, 0.002f);
    SndStopAll(0);
}

TEST_F(SndOcclusionTest, NewSoundsAreTestedFirstThenThreeAFrame) {
    LoadEnvironments();
    for (int i = 0; i < 10; ++i)
        PlayAt(300 + 10.0f * (f32)i, 0, 120);
    EXPECT_EQ(s_wall.tests, 10u);
    // No sound is tested again before 1.5 s, every one by 2.0 s, at most three a frame.
    u32 previous = s_wall.tests;
    for (int frame = 1; frame <= 30; ++frame) {
        Frame(100);
        const u32 made = s_wall.tests - previous;
        previous = s_wall.tests;
        EXPECT_LE(made, 3u);
        if (frame < 15) {
            EXPECT_EQ(made, 0u) << "frame " << frame;
        }
    }
    EXPECT_GE(s_wall.tests, 20u);
    SndStopAll(0);

    // Below quality 3 nothing is tested.
    SndSetQuality(2);
    s_wall.tests = 0;
    PlayAt(300, 0, 120);
    Frames(30, 100);
    EXPECT_EQ(s_wall.tests, 0u);
    SndStopAll(0);
}

TEST_F(SndOcclusionTest, TheReverbFaderCapsEveryOcclusionLevel) {
    LoadEnvironments();
    SndDevSound* s = PlayAt(100, 0, 120);
    EXPECT_FLOAT_EQ(Level(s), 1.0f);
    CbSndScript fade;
    fade.Call(SND_OP_FADE_REVERB, {10, 0});
    HandleClose(PlayScript(Script(fade)));
    Frame(10);
    SndOcclusionRecord r{};
    ASSERT_TRUE(m_device.LastOcclusion(s, &r));
    EXPECT_EQ(r.occlusion, SndVolumeToMillibels(0.1f));
    SndStopAll(0);
}

}  // namespace SndOcclusionTests
