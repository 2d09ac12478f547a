// The decode thread on a test device whose play cursor runs on an injectable clock: buffered
// decodes, rings refilled behind the cursor, generated music, fades, stopping and reaping.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "Engine/Sound/Mp3/Mp3Api.h"
#include "Engine/Sound/SndThread.h"
#include "Tests/Support/SndFakeDevice.h"
#include "Tests/Support/SndFixtures.h"
#include "Tests/Support/SndSineMusic.h"

namespace SndThreadTests {

using TestSupport::MakeMp3;
using TestSupport::SndFakeDevice;

namespace {

SndFakeDevice* s_device = nullptr;
std::atomic<u32> s_steps{4};

ISndDevice* CurrentDevice() {
    return s_device;
}
u32 Steps() {
    return s_steps.load();
}
u32 Clock() {
    return s_device->clockMs.load();
}

bool WaitUntil(const std::function<bool()>& done, u32 ms = 5000) {
    auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    while (!done()) {
        if (std::chrono::steady_clock::now() > end)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return true;
}

// The PCM of a whole stream, decoded directly.
std::string DecodeWhole(const std::string& stream) {
    Mp3Start();
    auto mp = std::make_unique<Mp3Decoder>();
    std::string out;
    if (!Mp3Open(mp.get(), stream.data(), (u32)stream.size(), nullptr))
        return out;
    u8 buf[MP3_MAX_FRAME_BYTES];
    for (;;) {
        u8* p = buf;
        u32 left = sizeof(buf);
        if (Mp3Decode(mp.get(), &p, &left) != MP3_DECODE_FRAME)
            break;
        out.append(reinterpret_cast<char*>(buf), sizeof(buf) - left);
    }
    return out;
}

std::string Amp(u32 head, u32 tail, const std::string& mp3) {
    std::string h = "AMP";
    for (u32 v : {head, tail})
        for (u32 i = 0; i < 4; ++i)
            h += (char)(v >> (8 * i));
    return h + mp3;
}

class SndThreadTest : public testing::Test {
protected:
    void SetUp() override {
        m_device = std::make_unique<SndFakeDevice>();
        s_device = m_device.get();
        s_steps = 4;
        SndDecodeHost host{CurrentDevice, Steps, Clock};
        SndDecodeSetHost(&host);
        ASSERT_TRUE(SndDecodeStart());
    }
    void TearDown() override {
        SndDecodeStop();
        SndDecodeSetHost(nullptr);
        TestSupport::SndSineMusicUninstall();  // the thread has ended
        EXPECT_EQ(SndDecodeInFlight(), 0u);
        s_device = nullptr;
    }
    // Moves the reaping clock on and reaps until pred holds.
    bool ReapUntil(const std::function<bool()>& pred, u32 ms = 3000) {
        return WaitUntil(
            [&] {
                m_device->clockMs += SND_REAP_INTERVAL;
                SndDecodeReap();
                return pred();
            },
            ms);
    }
    // Polls a task until it is done.
    bool PollDone(HDecodeTask* h, SndDevSound** sound, u32* bytes, WAVEFORMATEX* wfx) {
        return WaitUntil([&] { return SndDecodePoll(h, sound, bytes, wfx); });
    }

    std::unique_ptr<SndFakeDevice> m_device;
};

TEST_F(SndThreadTest, BufferedDecodeGivesTheWholePcm) {
    std::string mp3 = MakeMp3({44100, 2, "1 sine 440 sine 550", "-b 128 -m s"});
    std::string pcm = DecodeWhole(mp3);
    ASSERT_GT(pcm.size(), 100000u);
    HDecodeTask h = SndDecodeCreate(nullptr, mp3.data(), (u32)mp3.size(), 0, nullptr);
    EXPECT_EQ(SndDecodeInFlight(), 1u);
    SndDevSound* sound = nullptr;
    u32 bytes = 0;
    WAVEFORMATEX wfx{};
    ASSERT_TRUE(PollDone(&h, &sound, &bytes, &wfx));
    EXPECT_EQ(h, nullptr);  // the buffered task's handle goes with the poll
    ASSERT_NE(sound, nullptr);
    EXPECT_EQ(bytes, pcm.size());
    EXPECT_EQ(wfx.nChannels, 2);
    EXPECT_EQ(wfx.nAvgBytesPerSec, 176400u);
    SndFakeDevice::Sound* s = SndFakeDevice::Of(sound);
    EXPECT_TRUE(memcmp(s->data.data(), pcm.data(), pcm.size()) == 0);
    EXPECT_EQ(s->flags & SND_FLAG_STREAMING, 0u);
    ASSERT_TRUE(ReapUntil([] { return SndDecodeInFlight() == 0; }));
    EXPECT_EQ(m_device->LiveSounds(), 1u);  // the poll's reference
    m_device->ReleaseSound(sound);
    EXPECT_EQ(m_device->LiveSounds(), 0u);
}

TEST_F(SndThreadTest, DecodeStepsZeroHoldsABufferedTask) {
    std::string mp3 = MakeMp3({22050, 1, "0.5 sine 440", "-b 32 -m m"});
    s_steps = 0;
    HDecodeTask h = SndDecodeCreate(nullptr, mp3.data(), (u32)mp3.size(), 0, nullptr);
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    SndDevSound* sound = nullptr;
    u32 bytes = 0;
    WAVEFORMATEX wfx{};
    EXPECT_FALSE(SndDecodePoll(&h, &sound, &bytes, &wfx));
    EXPECT_EQ(SndDecodeInFlight(), 1u);
    s_steps = 1;
    ASSERT_TRUE(PollDone(&h, &sound, &bytes, &wfx));
    ASSERT_NE(sound, nullptr);
    EXPECT_EQ(bytes, DecodeWhole(mp3).size());
    m_device->ReleaseSound(sound);
    ASSERT_TRUE(ReapUntil([] { return SndDecodeInFlight() == 0; }));
}

// "AMP" trims cut the PCM by 16-bit values; trims past the PCM leave an empty sound.
TEST_F(SndThreadTest, TrimsCutTheBufferedPcm) {
    std::string mp3 = MakeMp3({22050, 1, "0.5 sine 440", "-b 32 -m m"});
    std::string pcm = DecodeWhole(mp3);
    struct Case {
        u32 head, tail;
        bool sound;
    };
    for (Case c : {Case{100, 300, true}, Case{0, 7, true}, Case{(u32)pcm.size() / 2, 0, false},
                   Case{0xFFFFFFFF, 0xFFFFFFFF, false}}) {
        std::string data = Amp(c.head, c.tail, mp3);
        HDecodeTask h = SndDecodeCreate(nullptr, data.data(), (u32)data.size(), 0, nullptr);
        SndDevSound* sound = nullptr;
        u32 bytes = 0;
        WAVEFORMATEX wfx{};
        ASSERT_TRUE(PollDone(&h, &sound, &bytes, &wfx));
        ASSERT_EQ(sound != nullptr, c.sound) << c.head;
        if (!sound)
            continue;
        std::string expect = pcm.substr(c.head * 2, pcm.size() - (c.head + c.tail) * 2);
        ASSERT_EQ(bytes, expect.size());
        EXPECT_TRUE(memcmp(SndFakeDevice::Of(sound)->data.data(), expect.data(), bytes) == 0);
        m_device->ReleaseSound(sound);
    }
}

TEST(SndDecodeMayStream, BySizeTrimsAndLooping) {
    std::string big(300 * 1024, '\0');
    std::string trims = Amp(10, 20, big);
    std::string noTrims = Amp(0, 0, big);
    struct Case {
        const std::string* data;
        u32 bytes;
        u32 flags;
        bool stream;
    };
    const Case cases[] = {
        {&big, (u32)big.size(), 0, true},
        {&big, SND_STREAM_MIN_BYTES, 0, false},
        {&big, SND_STREAM_MIN_BYTES + 1, SND_FLAG_LOOPING, true},
        {&trims, (u32)trims.size(), 0, true},
        {&trims, (u32)trims.size(), SND_FLAG_LOOPING, false},
        {&trims, (u32)trims.size(), SND_FLAG_DURATION, false},
        {&noTrims, (u32)noTrims.size(), SND_FLAG_LOOPING, true},
    };
    for (const Case& c : cases)
        EXPECT_EQ(SndDecodeMayStream(c.data->data(), c.bytes, c.flags), c.stream) << c.bytes << " " << c.flags;
}

// A looping stream fills its 152-unit ring, then refills it in whole units 32 bytes clear of
// the cursor; what lands in the ring is the stream's PCM over and over without a gap. Closing
// the handle ends the task, which is reaped and releases its sound.
TEST_F(SndThreadTest, LoopingStreamRefillsBehindTheCursor) {
    std::string mp3 = MakeMp3({44100, 2, "0.4 sine 440 sine 660", "-b 128 -m s"});
    std::string pcm = DecodeWhole(mp3);
    HDecodeTask h = SndDecodeCreate(nullptr, mp3.data(), (u32)mp3.size(), SND_FLAG_LOOPING | SND_FLAG_STREAMING,
                                    nullptr);
    EXPECT_EQ(SndDecodeInFlight(), 0u);
    SndDevSound* sound = nullptr;
    u32 bytes = 0;
    WAVEFORMATEX wfx{};
    ASSERT_TRUE(PollDone(&h, &sound, &bytes, &wfx));
    ASSERT_NE(h, nullptr);  // a streaming owner keeps its handle
    ASSERT_NE(sound, nullptr);
    EXPECT_EQ(bytes, 152u * 4608);
    SndFakeDevice::Sound* s = SndFakeDevice::Of(sound);
    EXPECT_NE(s->flags & SND_FLAG_STREAMING, 0u);
    m_device->unit = 4608;
    // Play about two rings' worth, a third of a second at a time.
    for (u32 i = 0; i < 24; ++i) {
        u32 locks = m_device->Locks(s);
        m_device->clockMs += 333;
        ASSERT_TRUE(WaitUntil([&] { return m_device->Locks(s) > locks; })) << i;
    }
    EXPECT_FALSE(m_device->BadLock(s));
    EXPECT_FALSE(m_device->Ended(s));
    std::vector<u8> written = m_device->Written(s);
    ASSERT_GT(written.size(), 2 * (size_t)bytes);
    for (size_t at = 0; at < written.size(); at += pcm.size()) {
        size_t n = std::min(pcm.size(), written.size() - at);
        ASSERT_TRUE(memcmp(written.data() + at, pcm.data(), n) == 0) << "loop at byte " << at;
    }
    // The owner lets go: the task ends at its next step and is reaped.
    m_device->ReleaseSound(sound);
    HandleClose(h);
    auto start = std::chrono::steady_clock::now();
    ASSERT_TRUE(ReapUntil([&] { return m_device->LiveSounds() == 0; }));
    auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start).count();
    // The step interval and the reap interval, with room for a loaded two-core machine under
    // the thread checker: far below what a task left running would take.
    EXPECT_LE(ms, 166 + 166 + 1000);
}

// A stream that does not loop is followed by silence, and the ring's end stops the sound.
TEST_F(SndThreadTest, StreamEndsWithEndLoop) {
    std::string mp3 = MakeMp3({22050, 1, "0.5 sine 330", "-b 32 -m m"});
    std::string pcm = DecodeWhole(mp3);
    HDecodeTask h = SndDecodeCreate(nullptr, mp3.data(), (u32)mp3.size(), SND_FLAG_STREAMING, nullptr);
    SndDevSound* sound = nullptr;
    u32 bytes = 0;
    WAVEFORMATEX wfx{};
    ASSERT_TRUE(PollDone(&h, &sound, &bytes, &wfx));
    ASSERT_NE(sound, nullptr);
    EXPECT_EQ(bytes, 152u * 1152);
    SndFakeDevice::Sound* s = SndFakeDevice::Of(sound);
    m_device->unit = 1152;
    ASSERT_TRUE(WaitUntil([&] {
        m_device->clockMs += 250;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        return m_device->Ended(s);
    }));
    EXPECT_FALSE(m_device->BadLock(s));
    std::vector<u8> written = m_device->Written(s);
    ASSERT_GE(written.size(), (size_t)bytes);
    EXPECT_TRUE(memcmp(written.data(), pcm.data(), pcm.size()) == 0);
    for (size_t i = pcm.size(); i < written.size(); ++i)
        ASSERT_EQ(written[i], 0) << i;
    m_device->ReleaseSound(sound);
    HandleClose(h);
    ASSERT_TRUE(ReapUntil([&] { return m_device->LiveSounds() == 0; }));
}

std::atomic<u32> s_stopCalls{0};
std::atomic<uintptr_t> s_stopValue{0};
void OnStop(uintptr_t value) {
    s_stopCalls++;
    s_stopValue = value;
}

// A stop procedure runs when its task is destroyed, and at once for a task already gone.
TEST_F(SndThreadTest, StopProcedures) {
    s_stopCalls = 0;
    std::string mp3 = MakeMp3({22050, 1, "0.5 sine 330", "-b 32 -m m"});
    HDecodeTask h = SndDecodeCreate(nullptr, mp3.data(), (u32)mp3.size(), SND_FLAG_STREAMING, nullptr);
    SndDevSound* sound = nullptr;
    u32 bytes = 0;
    WAVEFORMATEX wfx{};
    ASSERT_TRUE(PollDone(&h, &sound, &bytes, &wfx));
    m_device->ReleaseSound(sound);
    SndDecodeStopTask(h, OnStop, 7);
    ASSERT_TRUE(ReapUntil([] { return s_stopCalls.load() == 1; }));
    EXPECT_EQ(s_stopValue.load(), 7u);
    EXPECT_EQ(m_device->LiveSounds(), 0u);
    SndDecodeStopTask(h, OnStop, 8);
    EXPECT_EQ(s_stopCalls.load(), 2u);
    EXPECT_EQ(s_stopValue.load(), 8u);
    HandleClose(h);
}

// With nothing to do the thread sleeps until the next submission; a fade then steps its sound
// to silence and releases it.
TEST_F(SndThreadTest, IdleThreadWakesForAFadeThatReachesSilence) {
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    u32 passes = SndDecodePassCount();
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    EXPECT_EQ(SndDecodePassCount(), passes);

    WAVEFORMATEX wfx{WAVE_FORMAT_PCM, 1, 22050, 44100, 2, 16, 0};
    SndDevSound* sound = m_device->CreateSound(0, &wfx, 4410, nullptr);
    SndFakeDevice::Sound* s = SndFakeDevice::Of(sound);
    SndDecodeFade(sound, 400, -300);
    m_device->ReleaseSound(sound);  // the fade holds its own reference
    ASSERT_TRUE(WaitUntil([&] { return SndDecodePassCount() > passes; }, 100));
    ASSERT_TRUE(WaitUntil([&] {
        m_device->clockMs += 40;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        std::vector<i32> v = m_device->Volumes(s);
        return !v.empty() && v.back() == -10000 - 300;
    }));
    std::vector<i32> volumes = m_device->Volumes(s);
    EXPECT_EQ(volumes.back(), -10000 - 300);
    for (size_t i = 1; i < volumes.size(); ++i)
        EXPECT_LE(volumes[i], volumes[i - 1]);
    EXPECT_EQ(volumes.front(), -300);  // full volume at the start, plus the base
    ASSERT_TRUE(ReapUntil([&] { return m_device->LiveSounds() == 0; }));
}

// Generated music gets a 4-second ring (unit = bytes / 100), filled from the source and
// zero-filled once it ends; its end stops the sound, and the piece is stopped with the task.
TEST_F(SndThreadTest, GeneratedMusicRing) {
    TestSupport::SndSineMusic music;
    music.rate = 22050;
    music.channels = 1;
    music.totalBytes = 22050 * 2;  // one second
    // The procedures are set before the thread starts, as at the program's start.
    SndDecodeStop();
    TestSupport::SndSineMusicInstall(music);
    ASSERT_TRUE(SndDecodeStart());
    HDecodeTask h = SndDecodeCreateGenerated(1);
    SndDevSound* sound = nullptr;
    u32 bytes = 0;
    WAVEFORMATEX wfx{};
    ASSERT_TRUE(PollDone(&h, &sound, &bytes, &wfx));
    ASSERT_NE(sound, nullptr);
    EXPECT_EQ(bytes, 22050u * 2 * 4);
    EXPECT_EQ(wfx.nSamplesPerSec, 22050u);
    SndFakeDevice::Sound* s = SndFakeDevice::Of(sound);
    m_device->unit = bytes / 100;
    ASSERT_TRUE(WaitUntil([&] {
        m_device->clockMs += 250;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        return m_device->Ended(s);
    }));
    EXPECT_FALSE(m_device->BadLock(s));
    std::vector<u8> written = m_device->Written(s);
    ASSERT_GE(written.size(), (size_t)bytes);
    const i16* v = reinterpret_cast<const i16*>(written.data());
    for (u32 i = 0; i < music.totalBytes / 2; ++i)
        ASSERT_EQ(v[i], TestSupport::SndSineMusicSample(i)) << i;
    for (size_t i = music.totalBytes; i < written.size(); ++i)
        ASSERT_EQ(written[i], 0) << i;
    m_device->ReleaseSound(sound);
    HandleClose(h);
    ASSERT_TRUE(ReapUntil([&] { return m_device->LiveSounds() == 0; }));
    EXPECT_TRUE(TestSupport::SndSineMusicStopped());
}

// Without a generated-music library (its procedures left empty) the task makes no sound.
TEST_F(SndThreadTest, GeneratedMusicWithoutALibrary) {
    HDecodeTask h = SndDecodeCreateGenerated(1);
    SndDevSound* sound = nullptr;
    u32 bytes = 0;
    WAVEFORMATEX wfx{};
    ASSERT_TRUE(PollDone(&h, &sound, &bytes, &wfx));
    EXPECT_EQ(sound, nullptr);
    EXPECT_EQ(h, nullptr);
    EXPECT_EQ(m_device->Created(), 0u);
}

}  // namespace

}  // namespace SndThreadTests
