// The fireworks' sound through the sound system on the fake device: the show, created with the
// name of the builder's fireworks sound in the archive, plays it (type 1), decoded from the
// file into the cache's device sound and played as a duplicate of it; destroying the show
// stops it and gives back its handle, and the played sound goes (the cache keeps its own, which
// the next show's sound duplicates).
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>

#include "Base/Os/Linux/Exe/ExeTime.h"
#include "Base/Rtl/Handle.h"
#include "Engine/Map/Environment/EnvFireworks.h"
#include "Engine/Map/MapModules.h"
#include "Engine/Sound/SndCache.h"
#include "Engine/Sound/SndCategory.h"
#include "Engine/Sound/SndDev.h"
#include "Engine/Sound/SndInternal.h"
#include "Engine/Sound/SndMain.h"
#include "Kx/Main/MainWire.h"
#include "Kx/Mission/Mission.h"
#include "Tests/Support/EnvFixture.h"
#include "Tests/Support/SndFakeDevice.h"
#include "Tests/Support/SndOutputProbe.h"
#include "Tests/Support/TestArchive.h"
#include "Tools/ContentBuilder/CbFireworksArt.h"

namespace EnvFireworksSoundTests {

std::atomic<u32> s_now{5000000};

class EnvFireworksSoundTest : public EnvTest::Fixture {
protected:
    void SetUp() override {
        Fixture::SetUp();
        MainWireGraphicsCore();
        ExeTimeSetTestSource([] { return s_now.load(); });
        SndSetOutputDevices(&m_device, &m_device);
        SndCacheSetDecodeProcs(&TestSupport::SND_DECODE_PROCS);  // the file is MP3
        SndSetDeviceKind(SND_KIND_DSOUND);
        const std::u16string categories = u"\xFEFF[default]\r\nMinSounds=8\r\nMaxSounds=8\r\n";
        SndLoadMixerProfileData(categories.data(), (u32)(categories.size() * 2));
        SndInit(1);
        ASSERT_FALSE(SndIsOff());

        ASSERT_TRUE(m_archive.Ok());
        m_archive.Put(SOUND, CbFireworksArtFiles().at(SOUND));
        m_archive.WaitIdle();

        // The map's sound members as the program fills them.
        MapModuleProcs m = MapProcs();
        m.sndPlay = [](const char16_t* name, u32 flags) -> void* { return SndPlay(name, flags); };
        m.sndStop = [](void* sound, u32 fadeMs) { SndStop((HSound)sound, fadeMs); };
        m.sndClose = [](void* sound) { HandleCloseSafe(sound); };
        MapSetModuleProcs(&m);
    }
    void TearDown() override {
        MapSetModuleProcs(nullptr);
        SndShutdown();
        SndCategoryDestroyAll();
        SndLoadMixerProfile(u"");
        SndCacheSetDecodeProcs(nullptr);
        SndSetOutputDevices(nullptr, nullptr);
        SndSetDeviceKind(SND_KIND_AUTO);
        SndResetOptions();
        ExeTimeSetTestSource(nullptr);
        EXPECT_EQ(0u, SndSoundLiveCount());
        EXPECT_EQ(0u, SndCacheEntryCount());
        Fixture::TearDown();
    }
    // Frames of the sound system, 1 ms apart (less than the sound lasts), until done() holds or
    // a while has passed.
    template <typename Done>
    bool Until(Done done) {
        for (int i = 0; i < 5000 && !done(); ++i) {
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
            s_now += 1;
            SndUpdate();
        }
        return done();
    }

    static constexpr u32 SOUND = MISSION_FIREWORKS_FILES[5];
    TestSupport::SndFakeDevice m_device;
    TestSupport::TestArchive m_archive;
};

TEST_F(EnvFireworksSoundTest, TheShowPlaysItsSoundOnTheDeviceAndStopsItAtItsEnd) {
    const std::u16string sound = TestSupport::TestArchive::Path(SOUND);
    // Two shows, one after the other: the first leaves the cache its entry and device sound,
    // and the second plays a new duplicate of it and leaves no handle behind.
    for (u32 round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        u32 handles = 0, chunks = 0;
        HandleGetCounts(&handles, &chunks);
        CEnvFireworks* show = EnvFireworksCreate({{nullptr, nullptr, nullptr, nullptr}, nullptr, sound.c_str(), 0});
        ASSERT_NE(nullptr, show);
        ASSERT_NE(nullptr, show->sound);
        EXPECT_EQ(1u, SndSoundLiveCount());
        ASSERT_TRUE(Until([&] { return m_device.Created() == 2 + round; }));
        EXPECT_TRUE(SndIsPlaying((HSound)show->sound));
        EXPECT_EQ(2u, m_device.LiveSounds());
        // Decoded from the file: 16-bit PCM at the stream's 44.1 kHz, mono, and silent.
        TestSupport::SndFakeDevice::Sound* played = m_device.Last();
        ASSERT_NE(nullptr, played);
        EXPECT_EQ(44100u, played->format.nSamplesPerSec);
        EXPECT_EQ(1u, played->format.nChannels);
        EXPECT_EQ(16u, played->format.wBitsPerSample);
        // Two seconds of silence, give or take the decoder's priming.
        EXPECT_NEAR(2.0, played->data.size() / 88200.0, 0.1);
        for (u8 b : played->data)
            ASSERT_EQ(0u, b);

        EnvFireworksDestroy(show);
        EXPECT_EQ(0u, SndSoundLiveCount());
        EXPECT_TRUE(Until([&] { return m_device.LiveSounds() == 1; }));
        EXPECT_EQ(2u + round, m_device.Created());
        if (round == 1) {
            u32 after = 0;
            HandleGetCounts(&after, &chunks);
            EXPECT_EQ(handles, after);  // the sound's handle given back with the show's others
        }
    }
}

}  // namespace EnvFireworksSoundTests
