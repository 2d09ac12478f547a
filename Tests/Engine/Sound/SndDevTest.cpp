// The base device's "nothing" answers and the mute device's simulated playback: play cursors
// advancing by bytes per second over the frame's milliseconds, looping and ending, reference
// counts, the scratch lock, and the decode thread streaming onto it.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "Engine/Sound/SndDev.h"
#include "Engine/Sound/SndThread.h"
#include "Tests/Support/SndFixtures.h"

namespace SndDevTests {

namespace {

const WAVEFORMATEX kStereo44 = {WAVE_FORMAT_PCM, 2, 44100, 176400, 4, 16, 0};
const WAVEFORMATEX kMono22 = {WAVE_FORMAT_PCM, 1, 22050, 44100, 2, 16, 0};
const f32 kOrigin[3] = {0, 0, 0};
const f32 kForward[3] = {0, 1, 0};

// Advances the mute device by one listener update of ms milliseconds.
void Frame(u32 ms) {
    SndDevSetFrameMs(ms);
    SndDevMute()->UpdateListener(kOrigin, kForward);
}

u32 Position(SndDevSound* s) {
    u32 pos = 0xFFFFFFFF;
    EXPECT_TRUE(SndDevMute()->GetPlayPosition(s, &pos));
    return pos;
}

class SndMuteTest : public testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(SndDevMute()->Init()); }
    void TearDown() override {
        SndDevMute()->ClearFatalError();
        SndDevMute()->Shutdown();
        EXPECT_EQ(SndDevMuteSoundCount(), 0u);  // every test releases what it made
        EXPECT_EQ(SndDevMuteScratchBytes(), 0u);
    }
};

TEST(SndDevBase, AnswersNothing) {
    ISndDevice* d = SndDevBase();
    WAVEFORMATEX wfx = kStereo44;
    EXPECT_FALSE(d->Init());
    EXPECT_EQ(d->CreateSound(0, &wfx, 1000, nullptr), nullptr);
    EXPECT_EQ(d->DuplicateSound(nullptr), nullptr);
    EXPECT_STREQ(d->GetDeviceName(), "Unknown Device");
    EXPECT_STREQ(d->GetVendorName(), "Unknown Vendor");
    EXPECT_EQ(d->GetEaxLevel(), 0u);
    EXPECT_EQ(d->Get2dVoiceCount(), 0u);
    EXPECT_EQ(d->Get3dVoiceCount(), 0u);
    EXPECT_EQ(d->GetSpeakerMode(), 0u);
    EXPECT_EQ(d->GetHardwareBufferCount(), 0u);
    EXPECT_FALSE(d->GetFatalError());
    u32 pos = 7;
    EXPECT_FALSE(d->GetPlayPosition(nullptr, &pos));
    void* p1 = nullptr;
    u32 b1 = 0;
    EXPECT_FALSE(d->LockSound(nullptr, 0, 100, &p1, &b1, nullptr, nullptr));
    EXPECT_FALSE(d->IsPlaying(nullptr));
}

TEST_F(SndMuteTest, ReportsLikeTheBaseDevice) {
    ISndDevice* d = SndDevMute();
    EXPECT_STREQ(d->GetDeviceName(), "Unknown Device");
    EXPECT_STREQ(d->GetVendorName(), "Unknown Vendor");
    EXPECT_EQ(d->GetEaxLevel(), 0u);
    EXPECT_EQ(d->Get2dVoiceCount(), 0u);
    EXPECT_EQ(d->Get3dVoiceCount(), 0u);
    EXPECT_FALSE(d->GetFatalError());
    EXPECT_GE(SndDevMuteScratchBytes(), 4410000u);
}

// Cursors move by bytes per second x ms / 1000: a 1-second 44.1 kHz stereo sound (176,400
// bytes) plays through ten 100 ms frames and ends at the eleventh, not at the first.
TEST_F(SndMuteTest, CursorAdvancesByTheFrameTime) {
    struct Case {
        const WAVEFORMATEX* wfx;
        u32 flags, length;
        std::vector<u32> frames;       // frame times in ms
        std::vector<u32> positions;    // expected cursor after each
        std::vector<bool> playing;     // expected IsPlaying after each
    };
    const Case cases[] = {
        // 17,640 bytes per 100 ms, 500 ms counting as 200; ends at length - 1.
        {&kStereo44, 0, 176400, {100, 100, 500, 200, 200}, {17640, 35280, 70560, 105840, 141120}, {1, 1, 1, 1, 1}},
        {&kStereo44, 0, 20000, {100, 100}, {17640, 19999}, {1, 0}},
        // A frame longer than 200 ms counts as 200 ms.
        {&kMono22, 0, 44100, {1000, 1000}, {8820, 17640}, {1, 1}},
        // Looping sounds wrap: 17,640 x 2 = 35,280 into 30,000 is 5,280.
        {&kStereo44, SND_FLAG_LOOPING, 30000, {100, 100, 100}, {17640, 5280, 22920}, {1, 1, 1}},
        {&kStereo44, SND_FLAG_DURATION, 30000, {100, 100}, {17640, 5280}, {1, 1}},
        {&kStereo44, SND_FLAG_STREAMING, 30000, {100, 100}, {17640, 5280}, {1, 1}},
        // Zero time moves nothing.
        {&kStereo44, 0, 1000, {0, 0}, {0, 0}, {1, 1}},
    };
    ISndDevice* d = SndDevMute();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.length);
        SndDevSound* s = d->CreateSound(c.flags, c.wfx, c.length, nullptr);
        ASSERT_NE(s, nullptr);
        EXPECT_FALSE(d->IsPlaying(s));  // not playing until played
        Frame(100);
        EXPECT_EQ(Position(s), 0u);  // a sound not playing keeps still
        d->PlaySound(nullptr, c.wfx, s);
        EXPECT_TRUE(d->IsPlaying(s));
        for (size_t i = 0; i < c.frames.size(); ++i) {
            Frame(c.frames[i]);
            EXPECT_EQ(Position(s), c.positions[i]) << "frame " << i;
            EXPECT_EQ(d->IsPlaying(s), (bool)c.playing[i]) << "frame " << i;
        }
        d->ReleaseSound(s);
    }
}

// Cursor arithmetic is 64-bit: near the end of a 4 GB buffer a step past the length ends the
// sound instead of wrapping the cursor to a small value.
TEST_F(SndMuteTest, LargeBuffersAdvanceWithoutOverflow) {
    const WAVEFORMATEX fast = {WAVE_FORMAT_PCM, 2, 48000, 0xF0000000u, 4, 16, 0};
    SndDevSound* s = SndDevMute()->CreateSound(0, &fast, 0xFFFFFFF0u, nullptr);
    SndDevMute()->PlaySound(nullptr, &fast, s);
    for (u32 i = 1; i <= 5; ++i) {
        Frame(200);  // 805,306,368 bytes a frame
        EXPECT_EQ(Position(s), 805306368u * i);
    }
    EXPECT_TRUE(SndDevMute()->IsPlaying(s));
    Frame(200);
    EXPECT_FALSE(SndDevMute()->IsPlaying(s));
    EXPECT_EQ(Position(s), 0xFFFFFFEFu);
    SndDevMute()->ReleaseSound(s);
}

TEST_F(SndMuteTest, EndLoopLetsTheSoundEnd) {
    ISndDevice* d = SndDevMute();
    SndDevSound* s = d->CreateSound(SND_FLAG_LOOPING, &kStereo44, 30000, nullptr);
    d->PlaySound(nullptr, &kStereo44, s);
    Frame(100);
    Frame(100);
    EXPECT_TRUE(d->IsPlaying(s));
    d->EndLoop(s);
    Frame(100);  // 5,280 + 17,640 = 22,920: still inside
    EXPECT_TRUE(d->IsPlaying(s));
    Frame(100);
    EXPECT_FALSE(d->IsPlaying(s));
    EXPECT_EQ(Position(s), 29999u);
    d->PlaySound(nullptr, &kStereo44, s);  // a replay starts from 0
    EXPECT_EQ(Position(s), 0u);
    d->ReleaseSound(s);
}

TEST_F(SndMuteTest, DuplicatesShareOneRecordFreedOnce) {
    ISndDevice* d = SndDevMute();
    SndDevSound* s = d->CreateSound(0, &kStereo44, 1000, nullptr);
    SndDevSound* dup = d->DuplicateSound(s);
    EXPECT_EQ(dup, s);
    d->AddRefSound(s);
    EXPECT_EQ(SndDevMuteSoundCount(), 1u);
    d->ReleaseSound(s);
    d->ReleaseSound(dup);
    EXPECT_EQ(SndDevMuteSoundCount(), 1u);
    d->ReleaseSound(s);
    EXPECT_EQ(SndDevMuteSoundCount(), 0u);  // ASan reports a double free or a leak here
}

TEST_F(SndMuteTest, LockHandsOutTheScratchBuffer) {
    ISndDevice* d = SndDevMute();
    SndDevSound* s = d->CreateSound(SND_FLAG_STREAMING, &kStereo44, 10000000, nullptr);
    void* p1 = nullptr;
    void* p2 = &p1;
    u32 b1 = 0, b2 = 99;
    ASSERT_TRUE(d->LockSound(s, 9000000, 10000000, &p1, &b1, &p2, &b2));
    EXPECT_GE(SndDevMuteScratchBytes(), 10004096u);
    EXPECT_NE(p1, nullptr);
    EXPECT_EQ(b1, 10000000u);
    EXPECT_EQ(p2, nullptr);
    EXPECT_EQ(b2, 0u);
    static_cast<u8*>(p1)[10000000 + 4095] = 1;  // the slack is writable
    d->UnlockSound(s, p1, b1, p2, b2);
    // The second part may be omitted.
    ASSERT_TRUE(d->LockSound(s, 0, 16, &p1, &b1, nullptr, nullptr));
    EXPECT_EQ(b1, 16u);
    d->UnlockSound(s, p1, b1, nullptr, 0);
    d->ReleaseSound(s);
}

TEST_F(SndMuteTest, InitShutdownCyclesLeaveNothing) {
    ISndDevice* d = SndDevMute();
    for (int i = 0; i < 3; ++i) {
        SndDevSound* s = d->CreateSound(0, &kMono22, 500, nullptr);
        d->PlaySound(nullptr, &kMono22, s);
        d->ReleaseSound(s);
        d->Shutdown();
        EXPECT_EQ(SndDevMuteScratchBytes(), 0u);
        ASSERT_TRUE(d->Init());
        EXPECT_GE(SndDevMuteScratchBytes(), 4410000u);
    }
}

using SndMuteDeathTest = SndMuteTest;

TEST_F(SndMuteDeathTest, OneLockAtATime) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    ISndDevice* d = SndDevMute();
    SndDevSound* s = d->CreateSound(0, &kStereo44, 1000, nullptr);
    void* p1 = nullptr;
    u32 b1 = 0;
    EXPECT_DEATH(
        {
            d->LockSound(s, 0, 10, &p1, &b1, nullptr, nullptr);
            d->LockSound(s, 0, 10, &p1, &b1, nullptr, nullptr);
        },
        "");
    EXPECT_DEATH(d->UnlockSound(s, p1, 0, nullptr, 0), "");
    d->ReleaseSound(s);
}

// A thread creating, locking, filling and releasing streamed sounds beside the main thread's
// listener updates, plays and releases (run under TSan).
TEST_F(SndMuteTest, DecodeSideThreadBesideTheMainThread) {
    ISndDevice* d = SndDevMute();
    std::atomic<bool> stop{false};
    std::thread feeder([&] {
        for (int i = 0; i < 300; ++i) {
            SndDevSound* s = d->CreateSound(SND_FLAG_STREAMING, &kStereo44, 8192, nullptr);
            void* p1 = nullptr;
            u32 b1 = 0;
            if (d->LockSound(s, 0, 4096, &p1, &b1, nullptr, nullptr)) {
                std::memset(p1, 0, b1);
                d->UnlockSound(s, p1, b1, nullptr, 0);
            }
            u32 pos = 0;
            d->GetPlayPosition(s, &pos);
            d->EndLoop(s);
            d->ReleaseSound(s);
        }
        stop = true;
    });
    while (!stop) {
        SndDevSound* s = d->CreateSound(0, &kMono22, 4410, nullptr);
        d->PlaySound(nullptr, &kMono22, s);
        Frame(16);
        d->IsPlaying(s);
        d->ReleaseSound(s);
    }
    feeder.join();
}

// The decode thread decodes a whole MP3 and streams a long one onto the mute device.
TEST_F(SndMuteTest, DecodeThreadRunsOnTheMuteDevice) {
    std::string mp3 = TestSupport::MakeMp3({22050, 1, "20 sine 440", "-b 32 -m m"});
    ASSERT_GT(mp3.size(), (size_t)SND_STREAM_MIN_BYTES / 4);
    SndDecodeHost host{[] { return SndDevMute(); }, nullptr, nullptr};
    SndDecodeSetHost(&host);
    ASSERT_TRUE(SndDecodeStart());

    HDecodeTask h = SndDecodeCreate(nullptr, mp3.data(), 20000, 0, nullptr);
    SndDevSound* sound = nullptr;
    u32 bytes = 0;
    WAVEFORMATEX wfx{};
    auto end = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    bool done = false;
    while (!(done = SndDecodePoll(&h, &sound, &bytes, &wfx)) && std::chrono::steady_clock::now() < end)
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    ASSERT_TRUE(done);
    ASSERT_NE(sound, nullptr);
    EXPECT_EQ(wfx.nAvgBytesPerSec, 44100u);
    EXPECT_GT(bytes, 0u);
    SndDevMute()->PlaySound(nullptr, &wfx, sound);
    EXPECT_TRUE(SndDevMute()->IsPlaying(sound));
    SndDevMute()->ReleaseSound(sound);

    SndDecodeStop();
    SndDecodeSetHost(nullptr);
    EXPECT_EQ(SndDevMuteSoundCount(), 0u);
}

}  // namespace

}  // namespace SndDevTests
