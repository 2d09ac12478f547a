// The sound system's life cycle on the base, mute and a scripted device: device choice by kind,
// the decode thread's start and stop, the fatal stop, quality rows, the listener's thresholds,
// the sound clock, faders and the value table.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "Base/Os/Linux/Exe/ExeTime.h"
#include "Engine/Sound/SndDev.h"
#include "Engine/Sound/SndMain.h"
#include "Engine/Sound/SndThread.h"
#include "Tests/Support/SndFakeDevice.h"

namespace SndMainTests {

namespace {

std::atomic<u32> s_now{1000000};
u32 Now() {
    return s_now.load();
}

// A device whose Init, fatal error and voice counts are scripted, and which records the calls
// the sound system makes of it.
class ScriptedDevice : public TestSupport::SndFakeDevice {
public:
    bool initOk = true;
    bool fatal = false;
    u32 voices2d = 0, voices3d = 0;
    std::vector<std::string> calls;

    bool Init() override {
        calls.push_back("Init");
        return initOk;
    }
    void Shutdown() override { calls.push_back("Shutdown"); }
    void ClearFatalError() override { calls.push_back("ClearFatalError"); }
    void SetForceStereo(bool force) override { calls.push_back(force ? "SetForceStereo(1)" : "SetForceStereo(0)"); }
    void Set3dSettings(f32 r, f32 mn, f32 mx, f32 range) override {
        calls.push_back("Set3dSettings(" + std::to_string(r) + "," + std::to_string(mn) + "," + std::to_string(mx) +
                        "," + std::to_string(range) + ")");
    }
    void UpdateListener(const f32*, const f32*) override { calls.push_back("UpdateListener"); }
    bool GetFatalError() override { return fatal; }
    u32 Get2dVoiceCount() override { return voices2d; }
    u32 Get3dVoiceCount() override { return voices3d; }
};

class SndMainTest : public testing::Test {
protected:
    void SetUp() override {
        ExeTimeSetTestSource(Now);
        SndSetOutputDevices(&m_device, &m_device);
    }
    void TearDown() override {
        SndShutdown();
        SndSetOutputDevices(nullptr, nullptr);
        SndSetDeviceKind(SND_KIND_AUTO);
        SndResetOptions();
        ExeTimeSetTestSource(nullptr);
        EXPECT_TRUE(SndIsOff());
        EXPECT_EQ(SndDevMuteSoundCount(), 0u);
    }
    // One frame ms after the last.
    void Frame(u32 ms) {
        s_now += ms;
        SndUpdate();
    }
    ScriptedDevice m_device;
};

TEST_F(SndMainTest, KindChoosesTheDevice) {
    struct Case {
        u32 kind;
        bool wired;  // the output devices are given
        bool off;    // the sound system is off after SndInit
        bool scripted;
    };
    const Case cases[] = {
        {SND_KIND_NONE, true, true, false},  {SND_KIND_MUTE, true, false, false},
        {SND_KIND_DSOUND, true, false, true}, {SND_KIND_FMOD, true, false, true},
        {SND_KIND_AUTO, true, false, true},   {SND_KIND_AUTO, false, true, false},  // no device: Init fails
        {SND_KIND_DSOUND, false, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.kind);
        SndSetOutputDevices(c.wired ? &m_device : nullptr, c.wired ? &m_device : nullptr);
        m_device.calls.clear();
        SndSetDeviceKind(c.kind);
        SndInit(1);
        EXPECT_EQ(SndIsOff(), c.off);
        EXPECT_EQ(SndGetDevice() == &m_device, c.scripted);
        if (c.kind == SND_KIND_MUTE) {
            EXPECT_EQ(SndGetDevice(), SndDevMute());
        }
        if (c.off) {
            EXPECT_STREQ(SndGetDevice()->GetDeviceName(), "Unknown Device");
        }
        SndShutdown();
        EXPECT_TRUE(SndIsOff());
    }
}

TEST_F(SndMainTest, StartCallsTheDeviceInOrder) {
    SndSetDeviceKind(SND_KIND_DSOUND);
    SndSetForceStereo(1);
    SndInit(7);
    ASSERT_FALSE(SndIsOff());
    ASSERT_GE(m_device.calls.size(), 3u);
    EXPECT_EQ(m_device.calls[0], "SetForceStereo(1)");
    EXPECT_EQ(m_device.calls[1], "Init");
    EXPECT_EQ(m_device.calls[2], "Set3dSettings(1.500000,0.300000,40.000000,480.000000)");
    EXPECT_FLOAT_EQ(SndGetMaxDistanceSq(), 19200.0f * 19200.0f);
    // The decode thread runs while the device does.
    HDecodeTask t = SndDecodeCreateGenerated(1);  // no music adapter: the task ends at once
    SndDevSound* sound = nullptr;
    u32 bytes = 0;
    WAVEFORMATEX wfx{};
    auto end = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    bool done = false;
    while (!(done = SndDecodePoll(&t, &sound, &bytes, &wfx)) && std::chrono::steady_clock::now() < end)
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    EXPECT_TRUE(done);
    EXPECT_GT(SndDecodePassCount(), 0u);
    if (sound)
        m_device.ReleaseSound(sound);
    if (t)
        HandleClose(t);
    m_device.calls.clear();
    SndShutdown();
    ASSERT_EQ(m_device.calls.size(), 2u);
    EXPECT_EQ(m_device.calls[0], "ClearFatalError");
    EXPECT_EQ(m_device.calls[1], "Shutdown");
}

TEST_F(SndMainTest, FailedInitAndFatalErrorTurnSoundOff) {
    SndSetDeviceKind(SND_KIND_DSOUND);
    m_device.initOk = false;
    SndInit(1);
    EXPECT_TRUE(SndIsOff());
    m_device.initOk = true;
    SndInit(1);
    ASSERT_FALSE(SndIsOff());
    Frame(16);
    EXPECT_FALSE(SndIsOff());
    m_device.fatal = true;
    Frame(16);
    EXPECT_TRUE(SndIsOff());
}

TEST_F(SndMainTest, InitShutdownCyclesOnTheMuteDevice) {
    SndSetDeviceKind(SND_KIND_MUTE);
    for (int i = 0; i < 3; ++i) {
        SndSetValue(0x1234, 5);
        SndInit(0);
        EXPECT_FALSE(SndIsOff());
        EXPECT_EQ(SndGetValue(0x1234), 5);  // values set before the start survive it
        EXPECT_EQ(SndGetValue(SND_KEY_MUSIC_A), 0);
        EXPECT_EQ(SndGetValue(0x9999), 0);  // never set
        Frame(10);
        SndShutdown();
        EXPECT_EQ(SndGetValue(0x1234), 0);  // the table is emptied
    }
}

TEST_F(SndMainTest, QualityRowsAndVoiceLimits) {
    struct Case {
        i32 level;
        u32 quality, limit, steps;
    };
    const Case cases[] = {{7, 4, 92, 12}, {-3, 0, 28, 4}, {1, 1, 36, 6}, {3, 3, 60, 10}, {2, 2, 44, 8}};
    for (const Case& c : cases) {
        SndSetQuality(c.level);
        EXPECT_EQ(SndGetQuality(), c.quality) << c.level;
        EXPECT_EQ(SndGetVoiceLimit(), c.limit) << c.level;  // software voice mode
        EXPECT_EQ(SndGetQualityRow().decodeSteps, c.steps) << c.level;
    }
    // Hardware voices: 28 or more 2-D voices gives mode 0, limited by the 3-D voices.
    SndSetDeviceKind(SND_KIND_DSOUND);
    SndInit(1);
    m_device.voices2d = 28;
    m_device.voices3d = 20;
    SndSetHardwareVoices(1);
    EXPECT_EQ(SndGetVoiceMode(), 0u);
    EXPECT_EQ(SndGetVoiceLimit(), 20u);
    m_device.voices2d = 27;
    SndSetHardwareVoices(0);
    SndSetHardwareVoices(1);
    EXPECT_EQ(SndGetVoiceMode(), 1u);
    EXPECT_EQ(SndGetVoiceLimit(), 28u);
    SndSetHardwareVoices(0);
    EXPECT_EQ(SndGetVoiceMode(), 2u);
}

// At quality 2 a move of 24 units or less with an unchanged direction keeps the stored
// listener; the device hears the listener at most once per 100 ms.
TEST_F(SndMainTest, ListenerThresholdsAndUpdates) {
    SndSetOutputDevices(nullptr, &m_device);  // not the FMOD device, which hears every frame
    SndSetDeviceKind(SND_KIND_DSOUND);
    SndInit(1);
    const f32 fwd[3] = {0, 1, 0};
    struct Step {
        f32 x;
        f32 stored;
    };
    const Step steps[] = {{20, 0}, {24, 0}, {24.5f, 24.5f}, {40, 24.5f}, {49, 49}};
    for (const Step& s : steps) {
        const f32 pos[3] = {s.x, 0, 0};
        SndSetListener(pos, fwd);
        EXPECT_FLOAT_EQ(SndGetListenerPosition()[0], s.stored) << s.x;
    }
    // A turn of 15 degrees is stored.
    const f32 pos[3] = {49, 0, 0};
    const f32 turned[3] = {0.258819f, 0.965926f, 0};
    SndSetListener(pos, turned);
    Frame(50);  // the first frame pushes at once: due since the start
    m_device.calls.clear();
    SndSetListener(pos, turned);
    Frame(50);
    Frame(40);
    EXPECT_TRUE(m_device.calls.empty());
    Frame(10);  // 100 ms since the last push
    ASSERT_EQ(m_device.calls.size(), 1u);
    EXPECT_EQ(m_device.calls[0], "UpdateListener");
    Frame(200);  // due, but the listener was not set again
    EXPECT_EQ(m_device.calls.size(), 1u);

    // The FMOD device hears the listener every frame.
    SndShutdown();
    SndSetOutputDevices(&m_device, nullptr);
    SndSetDeviceKind(SND_KIND_FMOD);
    SndInit(1);
    m_device.calls.clear();
    Frame(10);
    Frame(10);
    EXPECT_EQ(m_device.calls, std::vector<std::string>({"UpdateListener", "UpdateListener"}));
}

TEST_F(SndMainTest, ElapsedIsCappedAndMovesMuteSounds) {
    SndSetDeviceKind(SND_KIND_MUTE);
    SndInit(1);
    Frame(0);
    Frame(5000);
    EXPECT_EQ(SndGetElapsed(), 200u);
    Frame(30);
    EXPECT_EQ(SndGetElapsed(), 30u);
    EXPECT_EQ(SndGetTime(), s_now.load());

    const WAVEFORMATEX wfx = {WAVE_FORMAT_PCM, 2, 44100, 176400, 4, 16, 0};
    ISndDevice* d = SndGetDevice();
    SndDevSound* s = d->CreateSound(0, &wfx, 176400, nullptr);
    d->PlaySound(nullptr, &wfx, s);
    const f32 origin[3] = {0, 0, 0}, fwd[3] = {0, 1, 0};
    for (int i = 0; i < 9; ++i) {
        SndSetListener(origin, fwd);
        Frame(100);
    }
    EXPECT_TRUE(d->IsPlaying(s));  // 0.9 s of a 1 s sound
    u32 pos = 0;
    EXPECT_TRUE(d->GetPlayPosition(s, &pos));
    EXPECT_EQ(pos, 9u * 17640);
    SndSetListener(origin, fwd);
    Frame(100);
    EXPECT_FALSE(d->IsPlaying(s));
    d->ReleaseSound(s);
}

TEST_F(SndMainTest, FadersReachTheirTarget) {
    SndSetDeviceKind(SND_KIND_MUTE);
    SndInit(1);
    Frame(0);
    EXPECT_EQ(SndGetTypeAttenuation(1), -193);  // full fader, the 0.8 type volume
    SndFadeType(1, 0.0f, 400);
    Frame(200);  // half way: 2000 x log10(0.5), truncated
    EXPECT_EQ(SndGetTypeAttenuation(1), -602 - 193);
    Frame(200);
    Frame(200);
    EXPECT_EQ(SndGetTypeAttenuation(1), -10000 - 193);
    SndSetTypeVolume(1, 1.0f);
    EXPECT_FLOAT_EQ(SndGetTypeVolume(1), 1.0f);
    EXPECT_EQ(SndGetTypeAttenuation(1), -10000);
}

TEST_F(SndMainTest, KeyProcedures) {
    static std::vector<u32> called;
    called.clear();
    SndRegisterKeyProc([](u32 user) { called.push_back(user); }, 0x55, 9);
    SndCallKeyProc(0x55);
    SndCallKeyProc(0x56);  // none: nothing
    SndUnregisterKeyProc(0x55);
    SndCallKeyProc(0x55);
    EXPECT_EQ(called, std::vector<u32>({9}));
}

}  // namespace

}  // namespace SndMainTests
