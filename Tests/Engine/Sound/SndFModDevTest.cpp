// The mixing kit's device on scripted drivers: the primary device found by its capabilities,
// the EAX level, the DSP buffers and output chosen by the start-up values and the quality, the
// Init steps that fail it, the silence of sounds created empty, and a sound whose play the kit
// refused.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Engine/Sound/SndFModDev.h"
#include "Engine/Sound/SndMain.h"
#include "Engine/Sound/SndSound.h"
#include "Platform/FMod/FModTest.h"
#include "Tests/Support/LogLines.h"

namespace SndFModDevTests {

namespace {

// One channel of 16-bit PCM at 44100 Hz: block align is 2 bytes, so the byte rate is 44100 * 2 =
// 88200. The three rate and size fields have to change together.
const WAVEFORMATEX kMono = {WAVE_FORMAT_PCM, 1, 44100, 88200, 2, 16, 0};
// Only its address matters: it stands for the window that Init needs, and its value is not read
// here.
int g_window;

// Fields not passed in, such as speakerMode, keep FModTestDriver's defaults, and a test that needs
// another value sets it on the result.
FModTestDriver Driver(const char* name, FMOD_CAPS caps, i32 minHz = 8000, i32 maxHz = 48000) {
    FModTestDriver d;
    d.name = name;
    d.caps = caps;
    d.minFrequency = minHz;
    d.maxFrequency = maxHz;
    return d;
}

// Keeps the order in which the calls were recorded. The test is on the prefix alone, so
// "FMOD_System_Create" also picks up longer names that begin with it.
std::vector<std::string> Matching(const std::string& prefix) {
    std::vector<std::string> out;
    for (const std::string& c : FModTestCalls())
        if (c.compare(0, prefix.size(), prefix) == 0)
            out.push_back(c);
    return out;
}

class SndFModDevTest : public testing::Test {
protected:
    ISndDevice* dev = SndDevFMod();

    void SetUp() override { SndSetWindow(&g_window); }
    // Runs after a failed ASSERT too, so the start-up values, the quality and the EAX maximum a
    // test changed do not leak into the next one. The 3 is the default maximum that the EAX rows
    // speak of.
    void TearDown() override {
        dev->ClearFatalError();
        dev->Shutdown();
        FModTestEnd();
        SndSetWindow(nullptr);
        SndSetValue(SND_KEY_OUTPUT_WINMM, 0);
        SndSetValue(SND_KEY_OUTPUT_ASIO, 0);
        SndSetValue(SND_KEY_FAST_BUFFERS, 0);
        SndSetQuality(2);
        dev->SetMaxEaxLevel(3);
    }

    // Shuts the device down first, so a test can call this in a loop and have Init run afresh for
    // each script. The script must be in place before Init, whose calls it answers, and any
    // setting under test has to be made before this call.
    bool InitWith(const FModTestScript& script) {
        dev->Shutdown();
        FModTestBegin(script);
        return dev->Init();
    }
};

// The primary is known by its name, not its place: in the fourth row it comes second, and Card X
// before it lacks the EAX 2 bit, so Card C is the answer. The match covers the frequency range as
// well as the bits: in the first row Card A has the same bits but reaches 96000 Hz instead of
// 48000, so it does not count. The level is the highest the bits offer, cut to the maximum: EAX 4
// gives 3 under 3, and 4 under 5.
TEST_F(SndFModDevTest, PrimaryDeviceIsTheDriverWithThePrimaryCapabilities) {
    const FMOD_CAPS pcm = FMOD_CAPS_OUTPUT_FORMAT_PCM16;
    struct Row {
        std::vector<FModTestDriver> drivers;
        u32 maxEax;
        const char* name;
        u32 eax;
    } rows[] = {
        // No driver has the primary's capabilities: unknown, no EAX.
        {{Driver("Primary Sound Driver", pcm), Driver("Card A", pcm, 8000, 96000)}, 3, "Unknown Device", 0},
        // Only EAX 4: level 3 under the default maximum, 4 under a higher one.
        {{Driver("Primary Sound Driver", pcm | FMOD_CAPS_REVERB_EAX4), Driver("Card B", pcm | FMOD_CAPS_REVERB_EAX4)},
         3, "Card B", 3},
        {{Driver("Primary Sound Driver", pcm | FMOD_CAPS_REVERB_EAX4), Driver("Card B", pcm | FMOD_CAPS_REVERB_EAX4)},
         5, "Card B", 4},
        // The first match wins; EAX 2 and 3 by their bits.
        {{Driver("Card X", pcm), Driver("Primary Sound Driver", pcm | FMOD_CAPS_REVERB_EAX2),
          Driver("Card C", pcm | FMOD_CAPS_REVERB_EAX2), Driver("Card D", pcm | FMOD_CAPS_REVERB_EAX2)},
         3, "Card C", 2},
        {{Driver("Primary Sound Driver", pcm | FMOD_CAPS_REVERB_EAX3 | FMOD_CAPS_REVERB_EAX2),
          Driver("Card E", pcm | FMOD_CAPS_REVERB_EAX3 | FMOD_CAPS_REVERB_EAX2)},
         3, "Card E", 3},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        FModTestScript script;
        script.drivers = r.drivers;
        // Set before Init and for each row, because the setting outlives the row before.
        dev->SetMaxEaxLevel(r.maxEax);
        ASSERT_TRUE(InitWith(script));
        EXPECT_STREQ(dev->GetDeviceName(), r.name);
        EXPECT_EQ(dev->GetEaxLevel(), r.eax);
        // The vendor stays unknown even in the rows where a card is found.
        EXPECT_STREQ(dev->GetVendorName(), "Unknown Vendor");
        FModTestEnd();
    }
}

// The buffer count is settled in order: emulated hardware gives 10 even with fast buffers and
// quality 4, then fast buffers give 4 even at quality 0, and only then does quality decide, with 8
// for 0 and 1, 6 for 2, and 4 for 3 and 4. An output choice comes after that first call, so under
// WinMM the 6 is set and then replaced by 10, while ASIO keeps the 6.
TEST_F(SndFModDevTest, DspBuffersAndOutputFollowCapabilitiesValuesAndQuality) {
    struct Row {
        FMOD_CAPS caps;
        bool fast, winmm, asio;
        i32 quality;
        std::vector<std::string> expected;  // SetDSPBufferSize and SetOutput calls in order
    } rows[] = {
        {FMOD_CAPS_HARDWARE_EMULATED, true, false, false, 4, {"FMOD_System_SetDSPBufferSize 1024 10"}},
        {0, true, false, false, 0, {"FMOD_System_SetDSPBufferSize 1024 4"}},
        {0, false, false, false, 0, {"FMOD_System_SetDSPBufferSize 1024 8"}},
        {0, false, false, false, 1, {"FMOD_System_SetDSPBufferSize 1024 8"}},
        {0, false, false, false, 2, {"FMOD_System_SetDSPBufferSize 1024 6"}},
        {0, false, false, false, 3, {"FMOD_System_SetDSPBufferSize 1024 4"}},
        {0, false, false, false, 4, {"FMOD_System_SetDSPBufferSize 1024 4"}},
        // WinMM wins over ASIO and takes ten buffers.
        {0, false, true, true, 2,
         {"FMOD_System_SetDSPBufferSize 1024 6", "FMOD_System_SetOutput 7", "FMOD_System_SetDSPBufferSize 1024 10"}},
        {0, false, false, true, 2, {"FMOD_System_SetDSPBufferSize 1024 6", "FMOD_System_SetOutput 9"}},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(testing::Message() << "caps " << r.caps << " fast " << r.fast << " winmm " << r.winmm << " asio "
                                        << r.asio << " quality " << r.quality);
        // All three values are written for each row, zeros included, otherwise the WinMM row would
        // still be in force in the ASIO row after it.
        SndSetValue(SND_KEY_FAST_BUFFERS, r.fast);
        SndSetValue(SND_KEY_OUTPUT_WINMM, r.winmm);
        SndSetValue(SND_KEY_OUTPUT_ASIO, r.asio);
        SndSetQuality(r.quality);
        FModTestScript script;
        script.drivers = {Driver("Primary Sound Driver", r.caps)};
        ASSERT_TRUE(InitWith(script));
        std::vector<std::string> got;
        // Both names are gathered in one pass because their order relative to each other is part
        // of what is expected; two Matching lists would lose it.
        for (const std::string& c : FModTestCalls())
            if (c.rfind("FMOD_System_SetDSPBufferSize", 0) == 0 || c.rfind("FMOD_System_SetOutput", 0) == 0)
                got.push_back(c);
        // Comparing whole lists also proves absence: a SetOutput call in a row that asks for no
        // output fails here.
        EXPECT_EQ(got, r.expected);
        FModTestEnd();
    }
}

// One call is scripted to fail at a time. The log line is the same for all of them, so the trace
// is what tells which step broke.
TEST_F(SndFModDevTest, InitFailsAtEachStepWithItsLogLine) {
    const char* steps[] = {"FMOD_System_Create", "FMOD_System_SetSoftwareChannels", "FMOD_System_GetDriverCaps",
                           "FMOD_System_Init", "FMOD_System_GetHardwareChannels"};
    for (const char* step : steps) {
        SCOPED_TRACE(step);
        FModTestScript script;
        script.drivers = {Driver("Primary Sound Driver", 0)};
        script.failing = {step};
        // Made anew for each step, so that the line logged for an earlier step cannot satisfy this
        // one.
        TestSupport::LogLines log;
        EXPECT_FALSE(InitWith(script));
        EXPECT_TRUE(log.Contains("Unable to initialize FMod."));
        // A device whose Init stopped halfway must still accept a Shutdown.
        dev->Shutdown();
        FModTestEnd();
    }
    // No window: no system is even made.
    SndSetWindow(nullptr);
    FModTestScript script;
    script.drivers = {Driver("Primary Sound Driver", 0)};
    EXPECT_FALSE(InitWith(script));
    EXPECT_TRUE(Matching("FMOD_System_Create").empty());
}

// Stereo and quad both report mode 0, and no panel in the table gives 1. The hardware channel
// counts come through unchanged as the 2D and 3D voice counts.
TEST_F(SndFModDevTest, HardwareChannelsAndSpeakerModes) {
    struct Row {
        FMOD_SPEAKERMODE panel;
        u32 mode;
    } rows[] = {{FMOD_SPEAKERMODE_STEREO, 0}, {FMOD_SPEAKERMODE_QUAD, 0}, {FMOD_SPEAKERMODE_SURROUND, 2},
                {FMOD_SPEAKERMODE_5POINT1, 3}, {FMOD_SPEAKERMODE_7POINT1, 4}};
    for (const Row& r : rows) {
        FModTestScript script;
        FModTestDriver d = Driver("Primary Sound Driver", 0);
        d.speakerMode = r.panel;
        script.drivers = {d};
        script.hardware2d = 30;
        script.hardware3d = 12;
        ASSERT_TRUE(InitWith(script));
        EXPECT_EQ(dev->GetSpeakerMode(), r.mode);
        EXPECT_EQ(dev->Get2dVoiceCount(), 30u);
        EXPECT_EQ(dev->Get3dVoiceCount(), 12u);
        // Force stereo sets stereo whatever the panel says.
        EXPECT_EQ(Matching("FMOD_System_SetSpeakerMode"),
                  std::vector<std::string>{"FMOD_System_SetSpeakerMode " + std::to_string(r.panel)});
        FModTestEnd();
    }
    // Has to be set before Init, which is where the speaker mode is sent. The panel says 5.1, yet
    // the recorded argument is 2, FMOD's own number for stereo, not to be confused with the 2 that
    // GetSpeakerMode gives for surround.
    dev->SetForceStereo(true);
    FModTestScript script;
    FModTestDriver d = Driver("Primary Sound Driver", 0);
    d.speakerMode = FMOD_SPEAKERMODE_5POINT1;
    script.drivers = {d};
    ASSERT_TRUE(InitWith(script));
    EXPECT_EQ(Matching("FMOD_System_SetSpeakerMode"), std::vector<std::string>{"FMOD_System_SetSpeakerMode 2"});
    // TearDown does not touch this setting, so the test turns it off itself.
    dev->SetForceStereo(false);
}

// A null data pointer asks for an empty sound. SND_FMOD_SILENCE_BYTES is the largest size accepted
// for one; a single byte more trips the assertion.
TEST_F(SndFModDevTest, EmptySoundsTakeTheSilenceBufferUpToItsSize) {
    FModTestScript script;
    script.drivers = {Driver("Primary Sound Driver", 0)};
    ASSERT_TRUE(InitWith(script));
    SndDevSound* s = dev->CreateSound(0, &kMono, SND_FMOD_SILENCE_BYTES, nullptr);
    ASSERT_NE(s, nullptr);
    void *p1 = nullptr, *p2 = nullptr;
    u32 b1 = 0, b2 = 0;
    ASSERT_TRUE(dev->LockSound(s, SND_FMOD_SILENCE_BYTES - 100, 200, &p1, &b1, &p2, &b2));
    EXPECT_EQ(b1, 100u);  // the region wraps: its second part is at the start
    EXPECT_EQ(b2, 100u);
    // The first part covers the last 100 bytes of the sound, so index 99 is its very last byte:
    // the silence reaches the end.
    EXPECT_EQ(static_cast<u8*>(p1)[99], 0);
    dev->UnlockSound(s, p1, b1, p2, b2);
    dev->ReleaseSound(s);
    // The death test runs its statement in a child process, so the device here lives on for
    // TearDown.
    EXPECT_DEATH(dev->CreateSound(0, &kMono, SND_FMOD_SILENCE_BYTES + 1, nullptr), "arrsize\\(buffer\\) >= bytes");
}

// A refused play is an ordinary outcome: the sound answers that it is not playing, and the calls
// that change it do no harm. That differs from a sound PlaySound was not called for, where
// IsPlaying asserts.
TEST_F(SndFModDevTest, ASoundWhoseChannelWasRefusedIsNotPlaying) {
    FModTestScript script;
    script.drivers = {Driver("Primary Sound Driver", 0)};
    script.maxChannels = 2;
    ASSERT_TRUE(InitWith(script));
    std::vector<i16> pcm(44100);
    SndPlayInfo info;
    // Looping keeps the first two sounds on their channels; one that ran out could free a channel
    // for the third.
    info.flags = SND_FLAG_LOOPING;
    SndDevSound* sounds[3];
    // A reference to the pointer, so that the assignment fills the array for the checks below.
    for (SndDevSound*& s : sounds) {
        s = dev->CreateSound(info.flags, &kMono, (u32)pcm.size() * 2, pcm.data());
        ASSERT_NE(s, nullptr);
        dev->PlaySound(&info, &kMono, s);
    }
    // Two channels: the third sound found none.
    EXPECT_TRUE(dev->IsPlaying(sounds[0]));
    EXPECT_TRUE(dev->IsPlaying(sounds[1]));
    EXPECT_FALSE(dev->IsPlaying(sounds[2]));
    u32 position = 7;
    EXPECT_FALSE(dev->GetPlayPosition(sounds[2], &position));
    const f32 here[3] = {1, 2, 3};
    // With no channel to act on, these calls must simply return, and none of them may make the
    // sound count as playing.
    dev->SetSoundVolume(sounds[2], -600);
    dev->SetSoundPan(sounds[2], 0.5f);
    dev->SetSoundFrequency(sounds[2], 22050);
    dev->SetSoundPosition(sounds[2], here);
    dev->EndLoop(sounds[2]);
    EXPECT_FALSE(dev->IsPlaying(sounds[2]));
    // A duplicate never played is the caller's error.
    SndDevSound* never = dev->DuplicateSound(sounds[0]);
    EXPECT_DEATH(dev->IsPlaying(never), "fmodsound && fmodsound->GetChannel\\(\\)");
    // The assertion fired in the death test's child process, so the duplicate still exists here
    // and has to be released.
    dev->ReleaseSound(never);
    for (SndDevSound* s : sounds)
        dev->ReleaseSound(s);
}

}  // namespace

}  // namespace SndFModDevTests
