// Music on the recording device with the decode thread and a sine for the generated music:
// one piece at a time, the queue's newest piece after a fade, pieces that finish first, the
// request the library is started with, stops with their fades, envelopes, and pieces that
// cannot play.
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "Base/Rtl/Handle.h"
#include "Engine/Sound/SndMusic.h"
#include "Engine/Sound/SndVolume.h"
#include "Tests/Engine/Sound/SndScriptFixture.h"
#include "Tests/Support/LogLines.h"
#include "Tests/Support/SndSineMusic.h"

namespace SndMusicTests {

namespace {

using TestSupport::SndScriptFixture;

constexpr u32 TYPE_MUSIC = 3;

class SndMusicTest : public SndScriptFixture {
protected:
    void SetUp() override {
        TestSupport::SndSineMusic sine;
        sine.rate = 22050;
        sine.totalBytes = 0xFFFFFFFFu;
        TestSupport::SndSineMusicInstall(sine);
        SndScriptFixture::SetUp();
    }
    void TearDown() override {
        SndScriptFixture::TearDown();
        TestSupport::SndSineMusicUninstall();
    }
    // Another source for the generated music (none: null). The sound system stops while it is
    // changed: its decode thread reads the procedures.
    void Source(const TestSupport::SndSineMusic* music) {
        SndShutdown();
        if (music)
            TestSupport::SndSineMusicInstall(*music);
        else
            TestSupport::SndSineMusicUninstall();
        SndInit(1);
        Frame(0);
    }
    static SndPlayInfo Info(u32 flags = 0) {
        SndPlayInfo info;
        info.flags = TYPE_MUSIC | flags;
        return info;
    }
    // Frames of 10 ms (the decode thread working beside them) until the condition holds.
    template <class F>
    bool FramesUntil(F done, int most = 20000) {
        for (int i = 0; i < most; ++i) {
            if (done())
                return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
            Frame(10);
        }
        return done();
    }
};

}  // namespace

TEST_F(SndMusicTest, ThreeRequestsInAFrameFadeTheFirstDropTheSecondAndPlayTheThird) {
    HMusic first = SndMusicOpen(u"first", Info());
    ASSERT_TRUE(FramesUntil([] { return SndMusicCurrentState() == SND_MUSIC_PLAYING; }));
    EXPECT_EQ(TestSupport::SndSineMusicStarts(), 1u);
    const u32 volumes = m_device.Count("SetSoundVolume");

    HMusic second = SndMusicOpen(u"second", Info());
    HMusic third = SndMusicOpen(u"third", Info());
    EXPECT_EQ(SndMusicCount(), 3u);
    EXPECT_EQ(SndMusicCurrentState(), SND_MUSIC_STOPPING);
    ASSERT_TRUE(FramesUntil([&] { return !SndMusicIsPlaying(first); }));
    EXPECT_FALSE(SndMusicIsPlaying(second));
    EXPECT_TRUE(SndMusicIsPlaying(third));
    ASSERT_TRUE(FramesUntil([] { return SndMusicCurrentState() == SND_MUSIC_PLAYING; }));
    // The second never started; the first faded out on the decode thread.
    EXPECT_EQ(TestSupport::SndSineMusicStarts(), 2u);
    EXPECT_GT(m_device.Count("SetSoundVolume"), volumes);
    for (HMusic h : {first, second, third})
        HandleClose(h);
    ASSERT_TRUE(FramesUntil([] { return SndMusicCount() == 0; }));
}

TEST_F(SndMusicTest, AQueuedPieceWaitsForTheCurrentToFinish) {
    TestSupport::SndSineMusic shortSine;
    shortSine.rate = 22050;
    shortSine.totalBytes = 22050;  // half a second
    Source(&shortSine);
    HMusic first = SndMusicOpen(u"first", Info(SND_FLAG_MUSIC_QUEUED));
    ASSERT_TRUE(FramesUntil([] { return SndMusicCurrentState() == SND_MUSIC_PLAYING; }));
    HMusic next = SndMusicOpen(u"next", Info());
    Frames(10, 10);
    EXPECT_EQ(SndMusicCurrentState(), SND_MUSIC_PLAYING);
    EXPECT_EQ(TestSupport::SndSineMusicStarts(), 1u);
    // The first piece plays to the end of its data, then the next one starts.
    ASSERT_TRUE(FramesUntil([&] { return !SndMusicIsPlaying(first); }));
    ASSERT_TRUE(FramesUntil([] { return TestSupport::SndSineMusicStarts() == 2; }));
    HandleClose(first);
    HandleClose(next);
    SndMusicDestroyAll();
}

TEST_F(SndMusicTest, ScriptsStartMusicWithTheRequestAndStopItWithAFadeOfAtMost3500Ms) {
    SndSetValue(SND_KEY_MUSIC_A, 5);
    SndSetMusicKeyC(6);
    CbSndScript s;
    constexpr i32 GO = 0x676f;  // the script stops the music once the test sets this value
    s.Call(SND_OP_PLAY_MUSIC, {s.Name(u"music.mp3"), 7, 8, 9});
    s.Label("wait").Call(SND_OP_WAIT, {10}).Call(SND_OP_GET_VALUE, {GO}).Jump(SND_OP_JZ, "wait");
    s.Call(SND_OP_STOP_MUSIC_FADE, {5000});
    s.Op(SND_OP_WAIT_CHILDREN);
    HSound h = PlayScript(Script(s));
    EXPECT_EQ(TestSupport::SndSineMusicStarts(), 1u);
    const i32* request = TestSupport::SndSineMusicRequest();
    EXPECT_EQ(std::vector<i32>(request, request + 6), (std::vector<i32>{1, 5, 6, 7, 8, 9}));
    ASSERT_TRUE(FramesUntil([] { return SndMusicCurrentState() == SND_MUSIC_PLAYING; }));
    const i32 base = SndSoundAttenuation(Info(SND_FLAG_CATEGORY), SndCategoryFind(SND_CATEGORY_MUSIC));
    SndSetValue(GO, 1);
    // The script's stop: the fade-out runs over 3,500 ms on the sound clock, so half way through
    // the piece is at half its volume.
    ASSERT_TRUE(FramesUntil([] { return SndMusicCurrentState() == SND_MUSIC_STOPPING ||
                                        SndMusicCurrentState() == SND_MUSIC_DONE; }, 20));
    Frame(1750);
    const std::string half = "SetSoundVolume " + std::to_string(SndVolumeToMillibels(0.5f) + base);
    bool seen = false;
    for (int i = 0; i < 20000 && !seen; ++i) {
        seen = m_device.Count(half) > 0;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    EXPECT_TRUE(seen) << half;
    HandleClose(h);
    ASSERT_TRUE(FramesUntil([] { return SndMusicCount() == 0; }));
}

TEST_F(SndMusicTest, TheVolumeEnvelopeStepsEvery50Ms) {
    CbSndScript s;
    // Volume keys: 0 mB at 0 ms, -5,000 mB at 10,000 ms.
    s.Call(SND_OP_VOLUME_KEY, {0, 0}).Call(SND_OP_VOLUME_KEY, {-5000, 10000});
    s.Call(SND_OP_PLAY_MUSIC, {s.Name(u"music.mp3"), 0, 0, 0}).Op(SND_OP_WAIT_CHILDREN);
    HSound h = PlayScript(Script(s));
    ASSERT_TRUE(FramesUntil([] { return SndMusicCurrentState() == SND_MUSIC_PLAYING; }));
    m_device.Clear();
    Frames(100, 10);  // one second: 20 steps of -25 mB
    const i32 base = SndGetTypeAttenuation(TYPE_MUSIC);
    std::vector<i32> steps;
    for (const std::string& line : m_device.CallsOf("SetSoundVolume ")) {
        const i32 v = std::stoi(line.substr(15));
        if (v < base && (base - v) % 25 == 0)
            steps.push_back((base - v) / 25);
    }
    std::vector<i32> expected;
    for (i32 k = 1; k <= 20; ++k)
        expected.push_back(k);
    EXPECT_EQ(steps, expected);
    HandleClose(h);
    SndMusicDestroyAll();
}

TEST_F(SndMusicTest, PiecesThatCannotPlayEndAndTheNextTakesTheirPlace) {
    Source(nullptr);  // no library: pieces are files
    CbSndScript notMusic;
    notMusic.Op(SND_OP_END);
    const std::u16string script = Script(notMusic, "notmusic.snd");
    const std::u16string missing = TestSupport::Wide(m_dir.File("missing.mp3"));
    TestSupport::LogLines log;
    HMusic a = SndMusicOpen(missing.c_str(), Info(SND_FLAG_MUSIC_QUEUED));
    HMusic b = SndMusicOpen(script.c_str(), Info());
    ASSERT_TRUE(FramesUntil([] { return SndMusicCount() == 0; }));
    EXPECT_TRUE(log.Contains("Music '" + m_dir.File("missing.mp3") + "' failed to open ("));
    EXPECT_FALSE(SndMusicIsPlaying(b));
    HandleClose(a);
    HandleClose(b);

    // With the sound system off a request gives a handle to nothing.
    SndShutdown();
    HMusic off = SndMusicOpen(u"music.mp3", Info());
    EXPECT_FALSE(SndMusicIsPlaying(off));
    HandleClose(off);
}

}  // namespace SndMusicTests
