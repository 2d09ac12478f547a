// Sounds played through the sound system on a recording device over the mute device, with a
// raw-PCM stand-in for the decode thread: the play queue and its eviction, category limits,
// ranges, voices for positioned loops, one-shot completion, handles, faders reaching playing
// sounds, and the cache's sharing, refusals, budget and trim.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>
#include <string>
#include <vector>

#include "Base/Os/Linux/Exe/ExeTime.h"
#include "Base/Os/Linux/OsSysInfo.h"
#include "Base/Rtl/Log.h"
#include "Engine/Sound/SndCache.h"
#include "Engine/Sound/SndCategory.h"
#include "Engine/Sound/SndDev.h"
#include "Engine/Sound/SndInternal.h"
#include "Engine/Sound/SndMain.h"
#include "Tests/Support/SndDevRecorder.h"
#include "Tests/Support/TestSupport.h"
#include "Tests/Support/WideText.h"

namespace SndPlayTests {

namespace {

using TestSupport::SndDevRecorder;
using TestSupport::SndPcmFile;

std::atomic<u32> s_now{5000000};
u32 Now() {
    return s_now.load();
}

std::vector<std::u16string> s_logged;
void Sink(u32, const char16_t* text) {
    s_logged.push_back(text);
}

using TestSupport::Wide;

void LoadCategories(const std::string& text) {
    std::u16string data = u"\xFEFF" + Wide(text);
    SndLoadMixerProfileData(data.data(), (u32)(data.size() * 2));
}

u32 Id(const char* name) {
    return SndCategoryIdFromName(name);
}

constexpr u32 SECOND_MONO = 44100;  // frames

class SndPlayTest : public testing::Test {
protected:
    void SetUp() override {
        ExeTimeSetTestSource(Now);
        LogSinkAdd(Sink);
        s_logged.clear();
        SndSetOutputDevices(&m_device, &m_device);
        SndCacheSetDecodeProcs(TestSupport::SndPcmDecodeProcs());
        SndSetDeviceKind(SND_KIND_DSOUND);
        // Room for every sound of the default category, whichever frame a file becomes ready in.
        LoadCategories("[default]\r\nMinSounds=64\r\nMaxSounds=64\r\n");
        SndInit(1);
        Frame(0);
    }
    void TearDown() override {
        SndShutdown();
        SndCategoryDestroyAll();
        SndLoadMixerProfile(u"");
        SndCategoryUpdateLimits(1.0f);
        SndCacheSetDecodeProcs(nullptr);
        SndSetOutputDevices(nullptr, nullptr);
        SndSetDeviceKind(SND_KIND_AUTO);
        SndResetOptions();
        TestSupport::SndPcmDecodeHold(false);
        OsMemoryStatusSetOverride(0);
        LogSinkRemove(Sink);
        ExeTimeSetTestSource(nullptr);
        EXPECT_EQ(SndSoundLiveCount(), 0u);
        EXPECT_EQ(SndCacheEntryCount(), 0u);
        EXPECT_EQ(SndDevMuteSoundCount(), 0u);
    }
    void Frame(u32 ms) {
        s_now += ms;
        SndUpdate();
    }
    // Frames with the listener set each time, so that the device hears it (and mute cursors
    // move) at the software update interval.
    void Frames(u32 count, u32 ms) {
        const f32* p = SndGetListenerPosition();
        const f32 at[3] = {p[0], p[1], p[2]};
        const f32 fwd[3] = {0, 1, 0};
        for (u32 i = 0; i < count; ++i) {
            SndSetListener(at, fwd);
            Frame(ms);
        }
    }
    // Frames until no entry waits for its file (files are read by the file manager's threads).
    void Settle(u32 pending = 0) {
        for (int i = 0; i < 3000 && SndCachePendingCount() != pending; ++i) {
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
            Frame(0);
        }
        ASSERT_EQ(SndCachePendingCount(), pending);
    }
    std::u16string File(const std::string& name, const std::string& bytes) {
        std::string path = m_dir.File(name);
        TestSupport::WriteFile(path, bytes);
        return Wide(path);
    }
    u32 Logged(const std::u16string& part) {
        u32 n = 0;
        for (const std::u16string& line : s_logged)
            if (line.find(part) != std::u16string::npos)
                ++n;
        return n;
    }

    TestSupport::TempDir m_dir;
    SndDevRecorder m_device;
};

// 256 sounds of rank 0 fill the queue: a 257th is refused, a looping sound evicts the least
// important one.
TEST_F(SndPlayTest, PlayQueueRefusesAndEvicts) {
    LoadCategories("[big]\r\nMinSounds=256\r\nMaxSounds=256\r\n");
    std::u16string path = File("a.pcm", SndPcmFile(1, SECOND_MONO));
    SndPlayInfo info;
    info.flags = SND_FLAG_CATEGORY;
    info.category = Id("big");
    std::vector<HSound> handles;
    for (int i = 0; i < 256; ++i) {
        handles.push_back(SndPlayEx(path.c_str(), &info));
        Settle();
        ASSERT_TRUE(SndIsPlaying(handles.back())) << i;
    }
    EXPECT_EQ(SndGetStat(0), 256u);
    HSound refused = SndPlayEx(path.c_str(), &info);
    EXPECT_FALSE(SndIsPlaying(refused));
    EXPECT_EQ(SndGetStat(0), 256u);

    info.flags |= SND_FLAG_LOOPING;
    HSound loop = SndPlayEx(path.c_str(), &info);
    EXPECT_TRUE(SndIsPlaying(loop));
    EXPECT_EQ(SndGetStat(0), 256u);
    u32 alive = 0;
    for (HSound h : handles)
        alive += SndIsPlaying(h) ? 1 : 0;
    EXPECT_EQ(alive, 255u);
    EXPECT_EQ(m_device.Count("PlaySound"), 257u);

    for (HSound h : handles)
        HandleClose(h);
    HandleClose(refused);
    HandleClose(loop);  // a looping sound goes with its handle
}

// Category limits: the limit of a named category, and 4 to 12 without a category file; solo
// and mute silence the others.
TEST_F(SndPlayTest, CategoryLimits) {
    struct Case {
        const char* profile;
        const char* category;
        u32 plays;
    };
    const Case cases[] = {
        {"", "steps", 12},  // no file: 4 to 12, at full headroom
        {"[steps]\r\nMinSounds=3\r\nMaxSounds=3\r\n", "steps", 3},
        {"[steps]\r\nMaxSounds=3\r\n[voice]\r\nSolo=1\r\n", "steps", 0},
        {"[steps]\r\nMute=1\r\n", "steps", 0},
        {"[voice]\r\n", "other", 0},  // created on demand after a file loaded: limit 0
    };
    std::u16string path = File("b.pcm", SndPcmFile(1, SECOND_MONO));
    for (const Case& c : cases) {
        SndCategoryDestroyAll();
        if (c.profile[0])
            LoadCategories(c.profile);
        else
            SndLoadMixerProfile(u"");
        SndCategoryFindOrCreate(Id(c.category));
        SndCategoryUpdateLimits(1.0f);
        SndPlayInfo info;
        info.flags = SND_FLAG_CATEGORY | SND_FLAG_NO_HANDLE;
        info.category = Id(c.category);
        for (int i = 0; i < 20; ++i)
            SndPlayEx(path.c_str(), &info);
        Settle();
        EXPECT_EQ(SndGetStat(0), c.plays) << c.profile;
        SndStopAll(0);
    }
}

TEST_F(SndPlayTest, RangesAndStereoPositionedSounds) {
    std::u16string mono = File("m.pcm", SndPcmFile(1, SECOND_MONO));
    std::u16string stereo = File("s.pcm", SndPcmFile(2, SECOND_MONO));
    struct Case {
        bool stereo;
        f32 distance;
        f32 range;
        bool plays;
    };
    // The default range hears a positioned sound up to 40 x 480 = 19,200 units; a range scale
    // multiplies it; range 0 means the default.
    const Case cases[] = {
        {false, 19000, 0, true},   {false, 19300, 0, false}, {false, 9000, 0.5f, true},
        {false, 9700, 0.5f, false}, {false, 30000, 2, true}, {true, 50000, 1, true},  // stereo: 2-D
    };
    for (const Case& c : cases) {
        m_device.Clear();
        const f32 pos[3] = {c.distance, 0, 0};
        HSound h = SndPlay3d(c.stereo ? stereo.c_str() : mono.c_str(), 0, pos, c.range);
        Settle();
        EXPECT_EQ(SndIsPlaying(h), c.plays) << c.distance << " " << c.range;
        std::vector<std::string> plays = m_device.CallsOf("PlaySound");
        ASSERT_EQ(plays.size(), c.plays ? 1u : 0u);
        if (c.plays) {
            bool positioned = plays[0].find("flags=0x") != std::string::npos &&
                              (std::stoul(plays[0].substr(plays[0].find("0x")), nullptr, 16) & SND_FLAG_POSITIONED);
            EXPECT_EQ(positioned, !c.stereo);
        }
        HandleClose(h);
    }
    SndStopAll(0);
}

// Positioned looping sounds take voices nearest first within their category's limit, and swap
// as the listener moves.
TEST_F(SndPlayTest, PositionedLoopsNearestFirst) {
    LoadCategories("[loops]\r\nMinSounds=2\r\nMaxSounds=2\r\n");
    std::u16string path = File("l.pcm", SndPcmFile(1, SECOND_MONO));
    const f32 xs[] = {400, 100, 300, 200};
    std::vector<HSound> handles;
    for (f32 x : xs) {
        SndPlayInfo info;
        info.flags = SND_FLAG_LOOPING | SND_FLAG_POSITIONED | SND_FLAG_CATEGORY;
        info.category = Id("loops");
        info.position[0] = x;
        handles.push_back(SndPlayEx(path.c_str(), &info));
    }
    Settle();
    Frames(1, 100);
    std::vector<std::string> plays = m_device.CallsOf("PlaySound");
    ASSERT_EQ(plays.size(), 2u);
    EXPECT_NE(plays[0].find("pos=100,0,0"), std::string::npos) << plays[0];
    EXPECT_NE(plays[1].find("pos=200,0,0"), std::string::npos) << plays[1];

    // The listener walks to x = 450: 400 and 300 are nearest now.
    m_device.Clear();
    const f32 at[3] = {450, 0, 0}, fwd[3] = {0, 1, 0};
    SndSetListener(at, fwd);
    Frame(100);
    plays = m_device.CallsOf("PlaySound");
    ASSERT_EQ(plays.size(), 2u);
    EXPECT_NE(plays[0].find("pos=400,0,0"), std::string::npos) << plays[0];
    EXPECT_NE(plays[1].find("pos=300,0,0"), std::string::npos) << plays[1];
    for (HSound h : handles)
        EXPECT_TRUE(SndIsPlaying(h));  // virtual ones stay alive
    for (HSound h : handles)
        HandleClose(h);
    EXPECT_EQ(SndSoundLiveCount(), 0u);
}

// One-shots end when the device stops them, or after their duration with flag 0x4000; closing
// a one-shot's handle lets it play on, a looping one's destroys it.
TEST_F(SndPlayTest, OneShotsDurationsAndHandles) {
    std::u16string path = File("o.pcm", SndPcmFile(1, SECOND_MONO / 2));  // 0.5 s
    HSound shot = SndPlay(path.c_str(), 0);
    SndPlayInfo timed;
    timed.flags = SND_FLAG_DURATION;
    timed.duration = 250;
    HSound brief = SndPlayEx(path.c_str(), &timed);
    Settle();
    EXPECT_TRUE(SndIsPlaying(shot));
    EXPECT_TRUE(SndIsPlaying(brief));
    Frames(3, 100);  // 300 ms: the timed sound is over while its buffer still loops
    EXPECT_TRUE(SndIsPlaying(shot));
    Frame(1);  // the check looks at one live sound per frame
    EXPECT_FALSE(SndIsPlaying(brief));
    Frames(3, 100);  // 600 ms: the one-shot reached its end on the device
    Frame(1);
    Frame(1);
    EXPECT_FALSE(SndIsPlaying(shot));
    HandleClose(shot);
    HandleClose(brief);

    HSound oneShot = SndPlay(path.c_str(), 0);
    HandleClose(oneShot);
    EXPECT_EQ(SndSoundLiveCount(), 1u);  // plays on
    HSound loop = SndPlay(path.c_str(), SND_FLAG_LOOPING);
    EXPECT_EQ(SndSoundLiveCount(), 2u);
    HandleClose(loop);
    EXPECT_EQ(SndSoundLiveCount(), 1u);

    // Without a handle: null, and still played.
    m_device.Clear();
    EXPECT_EQ(SndPlay(path.c_str(), SND_FLAG_NO_HANDLE), nullptr);
    EXPECT_EQ(m_device.Count("PlaySound"), 1u);
    SndStopAll(0);
}

TEST_F(SndPlayTest, FadersAndVolumesReachPlayingSounds) {
    std::u16string path = File("f.pcm", SndPcmFile(1, SECOND_MONO));
    HSound h = SndPlay(path.c_str(), SND_FLAG_LOOPING | 2);
    Settle();
    ASSERT_EQ(m_device.CallsOf("PlaySound").size(), 1u);
    EXPECT_NE(m_device.CallsOf("PlaySound")[0].find("volume=-193"), std::string::npos);
    m_device.Clear();
    SndFadeType(2, 0.5f, 400);
    Frame(400);
    // 2000 x log10(0.5) and the 0.8 type volume, each truncated toward zero.
    EXPECT_EQ(m_device.CallsOf("SetSoundVolume").back(), "SetSoundVolume -795");
    SndSetVolume(h, 0.5f);
    EXPECT_EQ(m_device.CallsOf("SetSoundVolume").back(), "SetSoundVolume -1397");
    SndSetAppActive(0);
    EXPECT_EQ(m_device.CallsOf("SetSoundVolume").back(), "SetSoundVolume -10000");
    SndSetPlayInBackground(1);
    SndSetAppActive(0);
    EXPECT_EQ(m_device.CallsOf("SetSoundVolume").back(), "SetSoundVolume -1397");
    SndSetAppActive(1);
    HandleClose(h);
}

// A volume envelope steps at the quality's fade step (40 ms at quality 2) into the device's
// volume, and ends at its last key.
TEST_F(SndPlayTest, VolumeEnvelopeReachesTheDevice) {
    std::u16string path = File("e.pcm", SndPcmFile(1, SECOND_MONO));
    SndPlayInfo info;
    info.flags = SND_FLAG_LOOPING | SND_FLAG_ENV_VOLUME;
    info.volumeEnvelope.Add(0, 0);
    info.volumeEnvelope.Add(-2000, 400);
    HSound h = SndPlayEx(path.c_str(), &info);
    Settle();
    m_device.Clear();
    Frame(20);
    EXPECT_EQ(m_device.Count("SetSoundVolume"), 0u);  // not a fade step yet
    Frame(180);
    EXPECT_EQ(m_device.CallsOf("SetSoundVolume").back(), "SetSoundVolume -1193");  // -193 - 1000
    Frame(200);
    Frame(40);
    EXPECT_EQ(m_device.CallsOf("SetSoundVolume").back(), "SetSoundVolume -2193");
    u32 calls = m_device.Count("SetSoundVolume");
    Frame(40);
    EXPECT_EQ(m_device.Count("SetSoundVolume"), calls);  // the envelope ended
    HandleClose(h);
}

// Two names differing in case share one entry; with and without 0x400 they do not; flag 0x20
// drops a request while a sound of the file plays; a missing file is logged once.
TEST_F(SndPlayTest, CacheSharesEntriesAndLogsMissingFilesOnce) {
    std::u16string path = File("Shared.pcm", SndPcmFile(1, SECOND_MONO));
    std::u16string upper = path;
    upper.replace(upper.size() - 10, 10, u"SHARED.PCM");
    // The folder is the same; only the file name's case differs, which the cache ignores.
    SndPlay(path.c_str(), SND_FLAG_NO_HANDLE);
    Settle();
    SndPlay(upper.c_str(), SND_FLAG_NO_HANDLE);
    EXPECT_EQ(SndCacheEntryCount(), 1u);
    EXPECT_EQ(m_device.Count("CreateSound"), 1u);
    const f32 pos[3] = {10, 0, 0};
    SndPlay3d(path.c_str(), SND_FLAG_NO_HANDLE, pos, 1);
    Settle();
    EXPECT_EQ(SndCacheEntryCount(), 2u);
    HSound dropped = SndPlay(path.c_str(), SND_FLAG_ONLY_ONE);
    EXPECT_FALSE(SndIsPlaying(dropped));
    HandleClose(dropped);

    std::u16string missing = Wide(m_dir.File("none.pcm"));
    for (int i = 0; i < 3; ++i) {
        HSound h = SndPlay(missing.c_str(), 0);
        Settle();
        EXPECT_FALSE(SndIsPlaying(h));
        HandleClose(h);
    }
    EXPECT_EQ(Logged(u"not found"), 1u);
    SndStopAll(0);
}

// A request refused its decode (its type muted, or the decode limit reached) leaves the entry
// not loaded, and a later request decodes the file.
TEST_F(SndPlayTest, RefusedDecodeIsRetriedByTheNextRequest) {
    std::u16string path = File("r.pcm", SndPcmFile(1, SECOND_MONO));
    SndSetTypeVolume(1, 0.0f);
    HSound h = SndPlay(path.c_str(), 1);
    Settle();
    EXPECT_FALSE(SndIsPlaying(h));
    EXPECT_EQ(m_device.Count("CreateSound"), 0u);
    HandleClose(h);
    SndSetTypeVolume(1, 1.0f);
    h = SndPlay(path.c_str(), 1);
    Settle();
    EXPECT_TRUE(SndIsPlaying(h));
    EXPECT_EQ(m_device.Count("CreateSound"), 1u);
    HandleClose(h);

    // Ten decodes in flight at quality 2: the eleventh file is refused, then decodes later.
    TestSupport::SndPcmDecodeHold(true);
    std::vector<HSound> waiting;
    for (int i = 0; i < 10; ++i)
        waiting.push_back(SndPlay(File("w" + std::to_string(i), SndPcmFile(1, 100)).c_str(), 0));
    for (int i = 0; i < 3000 && SndGetStat(4) < 10; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
        Frame(0);
    }
    EXPECT_EQ(SndGetStat(4), 10u);
    std::u16string late = File("late.pcm", SndPcmFile(1, 100));
    HSound refused = SndPlay(late.c_str(), 0);
    Settle(10);
    EXPECT_EQ(SndGetStat(4), 10u);
    TestSupport::SndPcmDecodeHold(false);
    Settle();
    for (HSound w : waiting) {
        EXPECT_TRUE(SndIsPlaying(w));
        HandleClose(w);
    }
    EXPECT_FALSE(SndIsPlaying(refused));
    HandleClose(refused);
    HSound again = SndPlay(late.c_str(), 0);
    Settle();
    EXPECT_TRUE(SndIsPlaying(again));
    HandleClose(again);
    SndStopAll(0);
}

// Envelopes: a first key after time 0 holds its value from 0, an earlier key is refused,
// values interpolate linearly (integers truncated toward zero: -6.67 gives -6) and hold past
// the last key.
TEST(SndEnvelope, StepsAndKeys) {
    SndEnvelope<i32> volume;
    EXPECT_TRUE(volume.Add(-1000, 100));
    EXPECT_TRUE(volume.Add(0, 400));
    EXPECT_FALSE(volume.Add(-50, 399));
    ASSERT_EQ(volume.keys.size(), 3u);
    struct Step {
        u32 dt;
        i32 value;
    };
    const Step steps[] = {{0, -1000}, {100, -1000}, {1, -996}, {149, -500}, {148, -6}, {2, 0}, {500, 0}};
    for (const Step& st : steps)
        EXPECT_EQ(volume.Advance(st.dt), st.value) << volume.elapsed;
    EXPECT_TRUE(volume.Done());

    SndEnvelope<f32> pan;
    pan.Add(-1.0f, 0);
    pan.Add(1.0f, 200);
    EXPECT_FLOAT_EQ(pan.Advance(50), -0.5f);
    EXPECT_FALSE(pan.Done());
    EXPECT_FLOAT_EQ(pan.Advance(150), 1.0f);
    EXPECT_TRUE(pan.Done());
}

TEST(SndCacheBudget, ByMemory) {
    struct Case {
        u32 mb;
        u32 budget;
    };
    const Case cases[] = {{128, 16u << 20}, {271, 16u << 20}, {272, 32u << 20}, {399, 32u << 20}, {400, 64u << 20},
                          {16384, 64u << 20}};
    for (const Case& c : cases)
        EXPECT_EQ(SndCacheBudgetForMemory(c.mb), c.budget) << c.mb;
}

// Idle entries are destroyed oldest first until the cache is below its budget; entries in use
// stay.
TEST_F(SndPlayTest, TrimDestroysIdleEntriesOldestFirst) {
    SndShutdown();
    OsMemoryStatusSetOverride(271ull << 20);  // a 16 MiB budget
    SndInit(1);
    LoadCategories("[default]\r\nMinSounds=64\r\nMaxSounds=64\r\n");  // a stop destroys categories
    EXPECT_EQ(SndCacheGetBudget(), 16u << 20);
    const u32 frames = (6u << 20) / 2;  // 6 MiB of mono samples
    std::u16string a = File("a", SndPcmFile(1, frames));
    std::u16string b = File("b", SndPcmFile(1, frames));
    std::u16string c = File("c", SndPcmFile(1, frames));
    HSound ha = SndPlay(a.c_str(), SND_FLAG_LOOPING);
    HSound hb = SndPlay(b.c_str(), SND_FLAG_LOOPING);
    HSound hc = SndPlay(c.c_str(), SND_FLAG_LOOPING);
    Settle();
    EXPECT_EQ(SndCacheEntryCount(), 3u);  // all in use: 18 MiB held
    EXPECT_EQ(SndGetStat(3), 18u << 20);
    HandleClose(hb);  // b is idle first, then a
    HandleClose(ha);
    Frame(10);
    EXPECT_EQ(SndCacheEntryCount(), 2u);
    EXPECT_EQ(SndGetStat(3), 12u << 20);
    m_device.Clear();
    HSound again = SndPlay(a.c_str(), SND_FLAG_LOOPING);  // a was kept: no new decode
    Settle();
    EXPECT_TRUE(SndIsPlaying(again));
    EXPECT_EQ(m_device.Count("CreateSound"), 0u);
    HandleClose(again);
    again = SndPlay(b.c_str(), SND_FLAG_LOOPING);  // b was trimmed
    Settle();
    EXPECT_TRUE(SndIsPlaying(again));
    HandleClose(again);
    EXPECT_EQ(m_device.Count("CreateSound"), 1u);
    HandleClose(hc);
}

// Starts, shutdowns and restarts with sounds playing leave nothing behind (the leak check runs
// at exit under ASan).
TEST_F(SndPlayTest, InitShutdownReinitCycles) {
    std::u16string path = File("c.pcm", SndPcmFile(2, SECOND_MONO));
    for (int i = 0; i < 3; ++i) {
        HSound loop = SndPlay(path.c_str(), SND_FLAG_LOOPING);
        SndPlay(path.c_str(), SND_FLAG_NO_HANDLE);
        Settle();
        EXPECT_EQ(SndGetStat(0), 2u);
        SndSetForceStereo(i & 1 ? 0 : 1);  // a restart: every sound goes
        EXPECT_EQ(SndSoundLiveCount(), 0u);
        EXPECT_FALSE(SndIsPlaying(loop));
        HandleClose(loop);
        SndPlay(path.c_str(), SND_FLAG_NO_HANDLE);
        SndShutdown();
        EXPECT_EQ(SndSoundLiveCount(), 0u);
        EXPECT_EQ(SndDevMuteSoundCount(), 0u);
        SndInit(1);
        LoadCategories("[default]\r\nMinSounds=64\r\nMaxSounds=64\r\n");  // a stop destroys categories
    }
    SndSetForceStereo(0);
}

}  // namespace

}  // namespace SndPlayTests
