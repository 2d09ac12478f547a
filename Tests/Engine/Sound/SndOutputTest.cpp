// What the output devices put out, rendered on the audio layer's loopback: a tone at its
// frequency, volumes and pans at their levels, positioned sounds on the right side and at the
// inverse-distance gain, a ring refilled behind its play cursor without a gap, a sound rewritten
// or panned anew while it plays heard from its cursor on, and sounds ending where their samples
// do. Every row runs on each device shape.
#include <gtest/gtest.h>

#include <cmath>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <thread>
#include <string>
#include <vector>

#include "Base/Rtl/Handle.h"
#include "Engine/Sound/SndCache.h"
#include "Engine/Sound/SndDsDev.h"
#include "Engine/Sound/SndFModDev.h"
#include "Engine/Sound/SndMain.h"
#include "Engine/Sound/SndReverb.h"
#include "Engine/Sound/SndScript.h"
#include "Engine/Sound/SndSound.h"
#include "Platform/Audio/Audio.h"
#include "Platform/DSound/DSoundTest.h"
#include "Platform/FMod/FModTest.h"
#include "Tests/Support/SndFixtures.h"
#include "Tests/Support/SndOutputProbe.h"
#include "Tests/Support/TestSupport.h"
#include "Tools/ContentBuilder/CbSndScript.h"

namespace SndOutputTests {

namespace {

using TestSupport::ChannelDb;
using TestSupport::PeakFrequency;
using TestSupport::RenderOutput;
using TestSupport::Sine;
using TestSupport::TotalDb;

constexpr u32 kRate = 44100;
const WAVEFORMATEX kMono = {WAVE_FORMAT_PCM, 1, kRate, kRate * 2, 2, 16, 0};
const f32 kOrigin[3] = {0, 0, 0};
const f32 kForward[3] = {0, 1, 0};
int g_window;

using Shape = TestSupport::SndLoopbackShape;
const auto& kShapes = TestSupport::SND_LOOPBACK_SHAPES;

// The RMS of a full-scale-relative sine of amplitude 16000, in dB: the level of a channel
// that carries the tone unchanged.
const f32 kToneDb = (f32)(20.0 * std::log10(16000.0 / 32768.0 / std::sqrt(2.0)));

class SndOutputTest : public testing::TestWithParam<Shape> {
protected:
    ISndDevice* dev = nullptr;

    void SetUp() override {
        SndSetWindow(&g_window);
        GetParam().begin();
        dev = GetParam().device();
        dev->SetForceStereo(true);
        ASSERT_TRUE(dev->Init());
        ASSERT_TRUE(AudioIsLoopback());
        dev->Set3dSettings(1.5f, 0.3f, 40.0f, 480.0f);
        dev->UpdateListener(kOrigin, kForward);
    }
    void TearDown() override {
        for (SndDevSound* s : sounds)
            dev->ReleaseSound(s);
        dev->ClearFatalError();
        dev->Shutdown();
        GetParam().end();
        SndSetWindow(nullptr);
    }

    // Plays one second of a 440 Hz tone as the play info describes.
    SndDevSound* PlayTone(const SndPlayInfo& info, f32 hz = 440.0f) {
        std::vector<i16> pcm = Sine(kRate, hz, kRate);
        SndDevSound* s = dev->CreateSound(info.flags, &kMono, (u32)(pcm.size() * 2), pcm.data());
        EXPECT_NE(s, nullptr);
        if (!s)
            return nullptr;
        sounds.push_back(s);
        dev->PlaySound(&info, &kMono, s);
        // Deferred 3-D settings take effect with the listener's next update.
        dev->UpdateListener(kOrigin, kForward);
        return s;
    }

    std::vector<SndDevSound*> sounds;
};

TEST_P(SndOutputTest, ToneAtItsFrequencyVolumeAndPan) {
    struct Row {
        u32 flags;
        i32 attenuation;
        f32 pan;
        f32 ratio;
        f32 hz;           // heard
        f32 leftDb;       // relative to the tone
        f32 rightDb;
    } rows[] = {
        {0, 0, 0, 0, 440, 0, 0},
        {0, -600, 0, 0, 440, -6.0f, -6.0f},
        {SND_FLAG_PAN, 0, -0.3f, 0, 440, 0, -30.0f},
        {SND_FLAG_PAN, -600, 0.5f, 0, 440, -56.0f, -6.0f},
        {SND_FLAG_FREQUENCY, 0, 0, 0.5f, 220, 0, 0},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(testing::Message() << "flags " << r.flags << " attenuation " << r.attenuation << " pan "
                                        << r.pan << " ratio " << r.ratio);
        SndPlayInfo info;
        info.flags = r.flags;
        info.attenuation = r.attenuation;
        info.pan = r.pan;
        info.frequency = r.ratio;
        SndDevSound* s = PlayTone(info);
        ASSERT_NE(s, nullptr);
        std::vector<f32> out = RenderOutput(kRate / 2);
        // The gain settles within the first block; measure after it.
        EXPECT_NEAR(PeakFrequency(out, r.leftDb > r.rightDb ? 0 : 1, kRate), r.hz, 2.0f);
        EXPECT_NEAR(ChannelDb(out, 0, 2048) - kToneDb, r.leftDb, 0.5f);
        EXPECT_NEAR(ChannelDb(out, 1, 2048) - kToneDb, r.rightDb, 0.5f);
        dev->ReleaseSound(s);
        sounds.pop_back();
        RenderOutput(1024);
    }
}

TEST_P(SndOutputTest, PositionedSoundsSitOnTheirSideAtTheInverseDistanceGain) {
    // +x is on the listener's right, -x on the left.
    for (f32 x : {200.0f, -200.0f}) {
        SndPlayInfo info;
        info.flags = SND_FLAG_POSITIONED;
        info.position[0] = x;
        SndDevSound* s = PlayTone(info);
        ASSERT_NE(s, nullptr);
        std::vector<f32> out = RenderOutput(kRate / 4);
        f32 rightOverLeft = ChannelDb(out, 1, 2048) - ChannelDb(out, 0, 2048);
        if (x > 0)
            EXPECT_GT(rightOverLeft, 6.0f);
        else
            EXPECT_LT(rightOverLeft, -6.0f);
        dev->ReleaseSound(s);
        sounds.pop_back();
        RenderOutput(1024);
    }

    // Straight ahead, range 100: minimum distance 30, rolloff 1.5. Gain min / (min + rolloff x
    // (d - min)), relative to a sound at the minimum distance.
    f32 reference = 0;
    for (f32 d : {30.0f, 45.0f, 90.0f, 300.0f}) {
        SCOPED_TRACE(testing::Message() << "distance " << d);
        SndPlayInfo info;
        info.flags = SND_FLAG_POSITIONED | SND_FLAG_RANGE;
        info.range = 100.0f;
        info.position[1] = d;
        SndDevSound* s = PlayTone(info);
        ASSERT_NE(s, nullptr);
        std::vector<f32> out = RenderOutput(kRate / 4);
        f32 level = TotalDb(out, 2048);
        if (d == 30.0f)
            reference = level;
        f32 expected = (f32)(20.0 * std::log10(30.0 / (30.0 + 1.5 * (d - 30.0))));
        EXPECT_NEAR(level - reference, expected, 0.5f);
        dev->ReleaseSound(s);
        sounds.pop_back();
        RenderOutput(1024);
    }
}

TEST_P(SndOutputTest, RingRefilledBehindItsCursorPlaysWithoutAGap) {
    // A one-second ring, filled ahead and then refilled behind the cursor as it moves, as the
    // decode thread streams: the output is the one continuous tone, sample for sample.
    const u32 ringBytes = kRate * 2;
    SndPlayInfo info;
    info.flags = SND_FLAG_STREAMING;
    SndDevSound* s = dev->CreateSound(info.flags, &kMono, ringBytes, nullptr);
    ASSERT_NE(s, nullptr);
    sounds.push_back(s);
    u32 written = 0;  // frames of the tone written so far
    u32 writePos = 0;
    auto write = [&](u32 bytes) {
        void *p1 = nullptr, *p2 = nullptr;
        u32 b1 = 0, b2 = 0;
        ASSERT_TRUE(dev->LockSound(s, writePos, bytes, &p1, &b1, &p2, &b2));
        ASSERT_EQ(b1 + b2, bytes);
        std::vector<i16> tone = Sine(kRate, 440.0f, bytes / 2, 1, 16000.0f, written);
        memcpy(p1, tone.data(), b1);
        if (b2)
            memcpy(p2, reinterpret_cast<u8*>(tone.data()) + b1, b2);
        dev->UnlockSound(s, p1, b1, p2, b2);
        written += bytes / 2;
        writePos = (writePos + bytes) % ringBytes;
    };
    write(ringBytes);
    writePos = 0;
    dev->PlaySound(&info, &kMono, s);

    std::vector<f32> heard;
    for (int step = 0; step < 3 * 44; ++step) {  // three passes through the ring
        std::vector<f32> out = RenderOutput(1000);
        heard.insert(heard.end(), out.begin(), out.end());
        u32 cursor = 0;
        ASSERT_TRUE(dev->GetPlayPosition(s, &cursor));
        u32 clear = (cursor + ringBytes - 32) % ringBytes;
        u32 free = (clear + ringBytes - writePos) % ringBytes;
        free -= free % 2;
        if (free)
            write(free);
    }
    std::vector<i16> tone = Sine(kRate, 440.0f, (u32)(heard.size() / 2));
    u32 off = 0;
    for (size_t i = 0; i < heard.size() / 2; ++i) {
        f32 expected = tone[i] / 32768.0f;
        if (std::fabs(heard[i * 2] - expected) > 2.0f / 32768.0f && ++off < 5)
            ADD_FAILURE() << "frame " << i << " heard " << heard[i * 2] * 32768.0f << " expected " << tone[i];
    }
    EXPECT_EQ(off, 0u);
}

TEST_P(SndOutputTest, DuplicatePlaysItsOriginalsSamplesAfterTheOriginalIsGone) {
    // A duplicate shares its original's samples, which live on while either does.
    std::vector<i16> pcm = Sine(kRate, 440.0f, kRate);
    SndDevSound* original = dev->CreateSound(0, &kMono, (u32)(pcm.size() * 2), pcm.data());
    ASSERT_NE(original, nullptr);
    SndDevSound* copy = dev->DuplicateSound(original);
    ASSERT_NE(copy, nullptr);
    dev->ReleaseSound(original);
    sounds.push_back(copy);
    SndPlayInfo info;
    dev->PlaySound(&info, &kMono, copy);
    std::vector<f32> out = RenderOutput(kRate / 2);
    EXPECT_NEAR(PeakFrequency(out, 0, kRate), 440.0f, 2.0f);
    EXPECT_NEAR(ChannelDb(out, 0, 2048) - kToneDb, 0.0f, 0.5f);
    EXPECT_NEAR(ChannelDb(out, 1, 2048) - kToneDb, 0.0f, 0.5f);
}

TEST_P(SndOutputTest, SoundWrittenWhilePlayingIsHeardFromItsCursorOn) {
    // A looping one-second tone, its later half rewritten a quarter second in, ahead of the
    // cursor: that lap already plays the new half, and the output runs on sample for sample.
    const u32 half = kRate / 2;
    std::vector<i16> first = Sine(kRate, 440.0f, kRate), second = Sine(kRate, 660.0f, kRate);
    SndPlayInfo info;
    info.flags = SND_FLAG_LOOPING;
    SndDevSound* s = dev->CreateSound(info.flags, &kMono, kRate * 2, first.data());
    ASSERT_NE(s, nullptr);
    sounds.push_back(s);
    dev->PlaySound(&info, &kMono, s);
    std::vector<f32> heard = RenderOutput(kRate / 4);
    u32 cursor = 0;
    ASSERT_TRUE(dev->GetPlayPosition(s, &cursor));
    EXPECT_EQ(cursor, kRate / 4 * 2);
    EXPECT_EQ(AudioGetStreamingCount(), 0u);  // unwritten while it plays: no streaming yet

    void *p1 = nullptr, *p2 = nullptr;
    u32 b1 = 0, b2 = 0;
    ASSERT_TRUE(dev->LockSound(s, half * 2, half * 2, &p1, &b1, &p2, &b2));
    ASSERT_EQ(b1, half * 2);
    memcpy(p1, second.data() + half, b1);
    dev->UnlockSound(s, p1, b1, p2, b2);
    EXPECT_EQ(AudioGetStreamingCount(), 1u);

    for (int step = 0; step < 60; ++step) {
        std::vector<f32> out = RenderOutput(1000);
        heard.insert(heard.end(), out.begin(), out.end());
    }
    u32 off = 0;
    for (size_t i = 0; i < heard.size() / 2; ++i) {
        u32 at = (u32)(i % kRate);
        i16 expected = at < half ? first[at] : second[at];
        for (u32 c = 0; c < 2; ++c)
            if (std::fabs(heard[i * 2 + c] - expected / 32768.0f) > 2.0f / 32768.0f && ++off < 5)
                ADD_FAILURE() << "frame " << i << " channel " << c << " heard " << heard[i * 2 + c] * 32768.0f
                              << " expected " << expected;
    }
    EXPECT_EQ(off, 0u);
}

TEST_P(SndOutputTest, OneShotAndEndedLoopStopAtTheEndOfTheirSamples) {
    // Half a second of tone, played once, or looping until EndLoop a quarter second in: either
    // way the tone is heard to its end, once, then silence, and the sound no longer plays.
    const u32 frames = kRate / 2;
    std::vector<i16> tone = Sine(kRate, 440.0f, frames);
    for (bool loop : {false, true}) {
        SCOPED_TRACE(loop ? "looping, then EndLoop" : "one-shot");
        SndPlayInfo info;
        info.flags = loop ? SND_FLAG_LOOPING : 0;
        SndDevSound* s = dev->CreateSound(info.flags, &kMono, frames * 2, tone.data());
        ASSERT_NE(s, nullptr);
        sounds.push_back(s);
        dev->PlaySound(&info, &kMono, s);
        std::vector<f32> heard = RenderOutput(kRate / 4);
        if (loop)
            dev->EndLoop(s);
        std::vector<f32> rest = RenderOutput(kRate / 2);
        heard.insert(heard.end(), rest.begin(), rest.end());
        EXPECT_FALSE(dev->IsPlaying(s));
        u32 off = 0;
        for (size_t i = 0; i < heard.size() / 2; ++i) {
            f32 expected = i < frames ? tone[i] / 32768.0f : 0.0f;
            if (std::fabs(heard[i * 2] - expected) > 2.0f / 32768.0f && ++off < 5)
                ADD_FAILURE() << "frame " << i << " heard " << heard[i * 2] * 32768.0f << " expected "
                              << expected * 32768.0f;
        }
        EXPECT_EQ(off, 0u);
        dev->ReleaseSound(s);
        sounds.pop_back();
    }
}

TEST_P(SndOutputTest, PanChangedWhilePlayingIsHeard) {
    // Panned hard towards the left at -0.3 (right 30 dB down), then to +0.3 while it plays.
    SndPlayInfo info;
    info.flags = SND_FLAG_PAN | SND_FLAG_LOOPING;
    info.pan = -0.3f;
    SndDevSound* s = PlayTone(info);
    ASSERT_NE(s, nullptr);
    std::vector<f32> before = RenderOutput(kRate / 4);
    EXPECT_NEAR(ChannelDb(before, 1, 2048) - ChannelDb(before, 0, 2048), -30.0f, 0.5f);
    dev->SetSoundPan(s, 0.3f);
    RenderOutput(8192);  // what was queued before the change
    std::vector<f32> after = RenderOutput(kRate / 4);
    EXPECT_NEAR(ChannelDb(after, 0, 0) - ChannelDb(after, 1, 0), -30.0f, 0.5f);
}

INSTANTIATE_TEST_SUITE_P(Shapes, SndOutputTest, testing::ValuesIn(kShapes),
                         [](const testing::TestParamInfo<Shape>& info) { return std::string(info.param.name); });

}  // namespace

namespace {

// On OpenAL's null device, with the feeder thread: a thread refilling a ring behind its cursor
// while the test thread plays, duplicates and releases other sounds. Run under TSan.
TEST(SndOutputThreadTest, RefillingThreadBesidePlayingAndReleasingOnBothShapes) {
    setenv("ALSOFT_DRIVERS", "null", 0);
    for (const Shape& shape : kShapes) {
        SCOPED_TRACE(shape.name);
        SndSetWindow(&g_window);
        if (shape.device == SndDevFMod) {
            FModTestScript script;
            script.drivers = {{"Primary Sound Driver"}};
            script.loopback = false;
            FModTestBegin(script);
        } else {
            DsTestScript script;
            script.loopback = false;
            DsTestBegin(script);
        }
        ISndDevice* dev = shape.device();
        ASSERT_TRUE(dev->Init());
        ASSERT_FALSE(AudioIsLoopback());
        dev->Set3dSettings(1.5f, 0.3f, 40.0f, 480.0f);

        const u32 ringBytes = 8820;
        SndPlayInfo ringInfo;
        ringInfo.flags = SND_FLAG_STREAMING;
        SndDevSound* ring = dev->CreateSound(ringInfo.flags, &kMono, ringBytes, nullptr);
        ASSERT_NE(ring, nullptr);
        dev->PlaySound(&ringInfo, &kMono, ring);
        std::atomic<bool> stop{false};
        std::atomic<u32> refills{0};
        std::thread refiller([&] {
            u32 writePos = 0, written = 0;
            while (!stop.load()) {
                u32 cursor = 0;
                if (dev->GetPlayPosition(ring, &cursor)) {
                    u32 clear = (cursor + ringBytes - 32) % ringBytes;
                    u32 free = (clear + ringBytes - writePos) % ringBytes & ~1u;
                    void *p1 = nullptr, *p2 = nullptr;
                    u32 b1 = 0, b2 = 0;
                    if (free && dev->LockSound(ring, writePos, free, &p1, &b1, &p2, &b2)) {
                        std::vector<i16> tone = Sine(kRate, 440.0f, free / 2, 1, 16000.0f, written);
                        memcpy(p1, tone.data(), b1);
                        if (p2 && b2)
                            memcpy(p2, reinterpret_cast<u8*>(tone.data()) + b1, b2);
                        dev->UnlockSound(ring, p1, b1, p2, b2);
                        written += free / 2;
                        writePos = (writePos + free) % ringBytes;
                        refills++;
                    }
                }
                std::this_thread::sleep_for(std::chrono::milliseconds(2));
            }
            dev->EndLoop(ring);
        });
        std::vector<i16> pcm = Sine(kRate, 660.0f, 2205);
        for (int i = 0; i < 40; ++i) {
            SndPlayInfo info;
            info.flags = i % 2 ? SND_FLAG_PAN : SND_FLAG_POSITIONED;
            info.pan = 0.25f;
            info.position[0] = (f32)i;
            SndDevSound* s = dev->CreateSound(info.flags, &kMono, (u32)pcm.size() * 2, pcm.data());
            ASSERT_NE(s, nullptr);
            SndDevSound* copy = dev->DuplicateSound(s);
            dev->PlaySound(&info, &kMono, s);
            if (copy)
                dev->PlaySound(&info, &kMono, copy);
            dev->UpdateListener(kOrigin, kForward);
            dev->UpdateDevice();
            dev->IsPlaying(s);
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
            if (copy)
                dev->ReleaseSound(copy);
            dev->ReleaseSound(s);
        }
        stop = true;
        refiller.join();
        EXPECT_GT(refills.load(), 5u);
        dev->ReleaseSound(ring);
        dev->ClearFatalError();
        dev->Shutdown();
        shape.end();
        SndSetWindow(nullptr);
    }
}

}  // namespace

namespace {

// A 440 Hz MP3 asked for by name, decoded by the decode thread and played by the play queue on
// each device: the tone at its frequency and at the level of the type's volume (0.8).
TEST(SndOutputPlayTest, Mp3ThroughThePlayRequestOnEachDevice) {
    std::string mp3 = TestSupport::MakeMp3({44100, 1, "2 sine 440 vol 0.5", "-b 128"});
    ASSERT_FALSE(mp3.empty()) << "sox and lame make the fixture";
    TestSupport::TempDir dir;
    const std::string path = dir.File("tone.mp3");
    TestSupport::WriteFile(path, mp3);
    const std::u16string name(path.begin(), path.end());
    // Half-scale sine, type volume 0.8.
    const f32 expectedDb = (f32)(20.0 * std::log10(0.5 / std::sqrt(2.0)) + 20.0 * std::log10(0.8));

    for (const Shape& shape : kShapes) {
        SCOPED_TRACE(shape.name);
        shape.begin();
        SndCacheSetDecodeProcs(&TestSupport::SND_DECODE_PROCS);
        SndSetWindow(&g_window);
        SndSetOutputDevices(SndDevFMod(), SndDevDs());
        SndSetDeviceKind(shape.kind);
        SndInit(1);
        ASSERT_FALSE(SndIsOff());
        HSound sound = SndPlay(name.c_str(), 0);
        ASSERT_NE(sound, nullptr);
        // Frames of 10 ms until the tone is heard: the file is read, decoded and played.
        bool heard = false;
        for (int i = 0; i < 1000 && !heard; ++i) {
            SndUpdate();
            heard = ChannelDb(RenderOutput(441), 0) > -40.0f;
            if (!heard)
                std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        ASSERT_TRUE(heard);
        EXPECT_TRUE(SndIsPlaying(sound));
        std::vector<f32> out = RenderOutput(kRate / 2);
        EXPECT_NEAR(PeakFrequency(out, 0, kRate), 440.0f, 2.0f);
        EXPECT_NEAR(ChannelDb(out, 0, 4096), expectedDb, 0.5f);
        EXPECT_NEAR(ChannelDb(out, 1, 4096), expectedDb, 0.5f);
        HandleClose(sound);
        SndShutdown();
        SndSetDeviceKind(SND_KIND_AUTO);
        SndSetOutputDevices(nullptr, nullptr);
        SndCacheSetDecodeProcs(nullptr);
        SndSetWindow(nullptr);
        shape.end();
    }
}

}  // namespace

namespace {

// On the DirectSound shape, whose EAX reverb is OpenAL's: an area script asks for a hall, and a
// click placed in the world leaves that hall's tail 0.1 to 0.5 s after it, at least 30 dB over
// what the same click leaves with reverb off (nothing but the click). The FMOD shape has no
// reverb of its own.
TEST(SndOutputPlayTest, AnAreasEnvironmentLeavesATailAfterAClick) {
    const std::string click = TestSupport::MakeMp3({44100, 1, "0.01 sine 1000", "-b 128"});
    ASSERT_FALSE(click.empty()) << "sox and lame make the fixture";
    TestSupport::TempDir dir;
    const std::string clickPath = dir.File("click.mp3");
    TestSupport::WriteFile(clickPath, click);
    const std::u16string clickName(clickPath.begin(), clickPath.end());
    // The area: environment 0, then idle for ever.
    CbSndScript area;
    area.Call(SND_OP_ENVIRONMENT, {0}).Label("idle").Call(SND_OP_WAIT, {1000}).Jump(SND_OP_JMP, "idle");
    const std::string areaPath = dir.File("area.snd");
    TestSupport::WriteFile(areaPath, area.File());
    const std::u16string areaName(areaPath.begin(), areaPath.end());
    const std::string hall =
        "[hall]\r\nRoomEffect=0\r\nRoomEffectHF=0\r\nDecayTime=3.0\r\nDecayHFRatio=1.0\r\n"
        "Reflections=0\r\nReverb=1000\r\nReverbDelay=0.04\r\nEnvironmentDiffusion=1.0\r\n";
    const std::u16string hallText = u"\xFEFF" + std::u16string(hall.begin(), hall.end());
    const f32 at[3] = {0, 50, 0};

    // The level 0.1 to 0.5 s after the click's first sound, with reverb on or off.
    const auto tail = [&](bool eax) {
        const TestSupport::SndLoopbackShape& shape = TestSupport::SND_LOOPBACK_SHAPES[1];
        shape.begin();
        SndCacheSetDecodeProcs(&TestSupport::SND_DECODE_PROCS);
        SndSetWindow(&g_window);
        SndSetOutputDevices(SndDevFMod(), SndDevDs());
        SndSetDeviceKind(shape.kind);
        SndSetHardwareVoices(1);  // EAX needs hardware voices
        SndSetEax(eax);
        SndInit(1);
        EXPECT_TRUE(SndHasEax());
        EXPECT_TRUE(SndLoadReverbProfileData(hallText.data(), (u32)(hallText.size() * 2)));
        HSound areaSound = SndPlay(areaName.c_str(), 0);
        // Frames of 10 ms until the blend holds the hall, then the click.
        const auto frame = [] {
            SndSetListener(kOrigin, kForward);
            SndUpdate();
            std::vector<f32> out = RenderOutput(441);
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
            return out;
        };
        for (int i = 0; i < 20000 && SndReverbCurrent().decayTime != 3.0f; ++i)
            frame();
        EXPECT_EQ(SndReverbCurrent().decayTime, 3.0f);
        HSound clickSound = SndPlay3d(clickName.c_str(), 0, at, 480.0f);
        std::vector<f32> out;
        size_t onset = 0;
        for (int i = 0; i < 20000 && (!onset || out.size() / 2 < onset + kRate * 6 / 10); ++i) {
            const std::vector<f32> more = frame();
            for (size_t k = 0; k < more.size() && !onset; ++k)
                if (std::fabs(more[k]) > 0.01f)
                    onset = (out.size() + k) / 2 + 1;
            out.insert(out.end(), more.begin(), more.end());
        }
        EXPECT_NE(onset, 0u);
        HandleClose(clickSound);
        HandleClose(areaSound);
        SndShutdown();
        SndResetOptions();
        SndSetDeviceKind(SND_KIND_AUTO);
        SndSetOutputDevices(nullptr, nullptr);
        SndCacheSetDecodeProcs(nullptr);
        SndSetWindow(nullptr);
        shape.end();
        return onset ? TotalDb(out, onset + kRate / 10, onset + kRate / 2) : -400.0f;
    };
    const f32 on = tail(true);
    const f32 off = tail(false);
    EXPECT_GT(on, -70.0f);
    EXPECT_GE(on - off, 30.0f) << "with reverb " << on << " dB, without " << off << " dB";
}

}  // namespace

}  // namespace SndOutputTests
