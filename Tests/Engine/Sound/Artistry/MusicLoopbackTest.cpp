// Music end to end, heard on the audio layer's loopback: the sound system with its decode
// thread, the generated-music library's double and each device shape. A script's piece at the
// pitch and volume it asked the library for; one piece fading out before the next starts (kept
// as a WAV file of the output); and a looping piece whose stream never gives a sound of its own,
// which must neither hold the decode thread nor play noise.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <string>
#include <thread>
#include <vector>

#include "Base/Os/Linux/Exe/ExeTime.h"
#include "Base/Rtl/Handle.h"
#include "Engine/Sound/SndCache.h"
#include "Engine/Sound/SndDsDev.h"
#include "Engine/Sound/SndFModDev.h"
#include "Engine/Sound/SndMain.h"
#include "Engine/Sound/SndMusic.h"
#include "Engine/Sound/SndSound.h"
#include "Platform/DSound/DSoundTest.h"
#include "Tests/Engine/Sound/Artistry/ArtistryFixture.h"
#include "Tests/Support/SndOutputProbe.h"
#include "Tests/Support/WideText.h"
#include "Tools/ContentBuilder/CbSndScript.h"

namespace MusicLoopbackTests {

namespace {

using TestSupport::SndLoopbackShape;
using TestSupport::ToneDb;

constexpr u32 kRate = 44100;
constexpr u32 kTypeMusic = 3;
// A block of output: 50 ms, whole periods of the tones whose levels are compared (440 and 660 Hz).
constexpr u32 kBlockMs = 50;
constexpr u32 kBlock = kRate * kBlockMs / 1000;
// The level of a channel carrying the double's tone unchanged: a sine of its amplitude.
const f32 kToneDb = (f32)(20.0 * std::log10(GENMUSIC_DOUBLE_AMPLITUDE / 32768.0 / std::sqrt(2.0)));
const f32 kOrigin[3] = {0, 0, 0};
const f32 kForward[3] = {0, 1, 0};
int g_window;

std::atomic<u32> s_clock{5000000};

using TestSupport::Wide;

// One MPEG-1 Layer III frame (128 kbit/s, 44.1 kHz, mono, 417 bytes) whose main data would
// begin 511 bytes before the stream: it carries no sound of its own.
std::string FrameWithoutSound() {
    std::string f(417, '\0');
    const u8 head[] = {0xFF, 0xFB, 0x90, 0xC0, 0xFF, 0x80};
    for (size_t i = 0; i < sizeof(head); ++i)
        f[i] = (char)head[i];
    return f;
}

class MusicLoopbackTest : public TestSupport::ArtistryFixture {
protected:
    void SetUp() override {
        ArtistryFixture::SetUp();
        Register(OsRegMachineRoot(), TestSupport::FolderOf(THV_GENMUSIC_DOUBLE));
        ExeTimeSetTestSource([] { return s_clock.load(); });
        SndCacheSetDecodeProcs(&TestSupport::SND_DECODE_PROCS);
        SndGenMusicSetProcs(&TestSupport::GENMUSIC_PROCS);
        SndSetWindow(&g_window);
        SndSetOutputDevices(SndDevFMod(), SndDevDs());
    }
    void TearDown() override {
        Stop();
        SndSetOutputDevices(nullptr, nullptr);
        SndSetWindow(nullptr);
        SndGenMusicSetProcs(nullptr);
        SndCacheSetDecodeProcs(nullptr);
        ExeTimeSetTestSource(nullptr);
        SndResetOptions();
        ArtistryFixture::TearDown();
    }

    // The sound system on a shape, music at full volume, once the decode thread has loaded the
    // library.
    void Start(const SndLoopbackShape& shape) {
        m_shape = &shape;
        shape.begin();
        SndSetDeviceKind(shape.kind);
        SndInit(1);
        ASSERT_FALSE(SndIsOff());
        SndSetTypeVolume(kTypeMusic, 1.0f);
        // Bounds far above what a loaded machine needs: the loops end when the condition holds.
        for (int i = 0; i < 60000 && SndGetMusicLibraryState() != SND_GENMUSIC_READY; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        ASSERT_EQ(SndGetMusicLibraryState(), SND_GENMUSIC_READY);
    }
    void Stop() {
        if (!m_shape)
            return;
        for (HSound h : m_scripts)
            HandleClose(h);
        m_scripts.clear();
        SndStopAll(0);
        SndShutdown();
        SndSetDeviceKind(SND_KIND_AUTO);
        m_shape->end();
        m_shape = nullptr;
    }

    // A music script starting the library's piece with parameters (a, b, c).
    void PlayMusicScript(i32 a, i32 b, i32 c) {
        const std::string path = m_dir.File("music" + std::to_string(m_scripts.size()) + ".snd");
        TestSupport::WriteFile(path, CbSndMusicScript(u"theme.mp3", a, b, c));
        m_scripts.push_back(SndPlay(Wide(path).c_str(), 0));
    }

    // One block: the sound clock moves on, a frame of the sound system, then `wait` (the
    // decode thread's work that the block's output must show), then the block's output.
    template <class Wait>
    std::vector<f32> Block(Wait wait) {
        s_clock += kBlockMs;
        SndSetListener(kOrigin, kForward);
        SndUpdate();
        wait();
        std::vector<f32> out = TestSupport::RenderOutput(kBlock);
        m_output.insert(m_output.end(), out.begin(), out.end());
        return out;
    }
    std::vector<f32> Block() {
        return Block([] { std::this_thread::sleep_for(std::chrono::milliseconds(1)); });
    }
    // Blocks until one carries the tone at `hz` at most `below` dB under the double's level.
    bool BlocksUntilHeard(f32 hz, f32 below = 3.0f, int most = 20000) {
        for (int i = 0; i < most; ++i)
            if (ToneDb(Block(), 0, kRate, hz, 0, kBlock) > kToneDb - below)
                return true;
        return false;
    }

    const SndLoopbackShape* m_shape = nullptr;
    TestSupport::TempDir m_dir;
    std::vector<HSound> m_scripts;
    std::vector<f32> m_output;
};

}  // namespace

// The values of the music keys and the script's (a, b, c) reach the library's Start, and its
// tone (pitch a) plays at the library's volume (b millibels) on both channels of either device.
TEST_F(MusicLoopbackTest, TheLibrarysPieceAtItsPitchAndVolumeOnEachDevice) {
    for (const SndLoopbackShape& shape : TestSupport::SND_LOOPBACK_SHAPES) {
        SCOPED_TRACE(shape.name);
        ASSERT_NO_FATAL_FAILURE(Start(shape));
        SndSetValue(SND_KEY_MUSIC_A, 11);
        SndSetMusicKeyC(13);
        const u32 starts = Record(THV_GENMUSIC_DOUBLE).starts;
        PlayMusicScript(330, -600, 0);
        ASSERT_TRUE(BlocksUntilHeard(330.0f, 20.0f));
        const GenMusicDoubleRecord r = Record(THV_GENMUSIC_DOUBLE);
        EXPECT_EQ(r.starts, starts + 1);
        EXPECT_EQ(std::vector<i32>(r.lastStart, r.lastStart + 6), (std::vector<i32>{1, 11, 13, 330, -600, 0}));

        const std::vector<f32> out = TestSupport::RenderOutput(kRate / 2);
        for (u32 channel : {0u, 1u}) {
            EXPECT_NEAR(TestSupport::PeakFrequency(out, channel, kRate), 330.0f, 2.0f);
            EXPECT_NEAR(TestSupport::ChannelDb(out, channel), kToneDb - 6.0f, 0.5f);
        }
        Stop();
    }
}

// A new piece makes the current one fade out over its fade-out time (1,000 ms) on the decode
// thread. The new one follows once the current piece's stream has ended, at full volume from
// its start: it does not fade in. The blocks keep the sound clock and the output in step, each
// waiting for the fade's step at its time, and the whole output is kept as
// MusicLoopbackTest.FadeThenNext.wav in the working folder.
TEST_F(MusicLoopbackTest, TheCurrentPieceFadesOutOverItsFadeTimeAndTheNextFollows) {
    ASSERT_NO_FATAL_FAILURE(Start(TestSupport::SND_LOOPBACK_SHAPES[1]));
    const auto volumes = [] {
        std::vector<i32> v;
        for (const std::string& call : DsTestCalls())
            if (call.rfind("SetVolume ", 0) == 0)
                v.push_back(std::stoi(call.substr(10)));
        return v;
    };
    PlayMusicScript(440, 0, 0);
    ASSERT_TRUE(BlocksUntilHeard(440.0f));
    const size_t firstHeard = m_output.size() / 2 / kBlock - 1;
    for (int i = 0; i < 5; ++i)
        Block();

    // The next piece's request: from the fade's start on, each block waits for the step the
    // fade takes at the block's time, until a step reaches silence.
    const size_t request = m_output.size() / 2 / kBlock;
    const size_t before = volumes().size();
    PlayMusicScript(660, 0, 0);
    bool fading = false, faded = false, heard = false;
    for (int i = 0; i < 20000 && !(heard && faded); ++i) {
        const std::vector<f32> out = Block([&] {
            // The frame that runs the new piece's script starts the fade (the piece stops).
            fading = fading || SndMusicCurrentState() == SND_MUSIC_STOPPING;
            const size_t seen = volumes().size();
            for (int k = 0; k < 60000 && fading && !faded && volumes().size() == seen; ++k)
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            const std::vector<i32> v = volumes();
            faded = std::any_of(v.begin() + (std::ptrdiff_t)before, v.end(), [](i32 mb) { return mb <= -10000; });
        });
        heard = heard || ToneDb(out, 0, kRate, 660.0f, 0, kBlock) > kToneDb - 3.0f;
    }
    ASSERT_TRUE(heard);
    ASSERT_TRUE(faded);
    for (int i = 0; i < 5; ++i)
        Block();
    EXPECT_TRUE(TestSupport::WriteWave("MusicLoopbackTest.FadeThenNext.wav", m_output, kRate));

    // Each block's level of either tone.
    const size_t blocks = m_output.size() / 2 / kBlock;
    std::vector<f32> a(blocks), b(blocks);
    for (size_t k = 0; k < blocks; ++k) {
        a[k] = ToneDb(m_output, 0, kRate, 440.0f, k * kBlock, (k + 1) * kBlock);
        b[k] = ToneDb(m_output, 0, kRate, 660.0f, k * kBlock, (k + 1) * kBlock);
    }
    size_t fadeStart = blocks, fadeEnd = blocks, firstB = blocks;
    for (size_t k = request; k < blocks; ++k) {
        if (fadeStart == blocks && a[k] < kToneDb - 0.3f)
            fadeStart = k;
        if (fadeEnd == blocks && a[k] < kToneDb - 40.0f)
            fadeEnd = k;
        if (firstB == blocks && b[k] > kToneDb - 40.0f)
            firstB = k;
    }
    ASSERT_LT(fadeEnd, blocks);
    // The first piece at full volume until the request, then falling block by block: the
    // volume 1 - t / 1,000 ms reaches -40 dB (0.01) at 990 ms, 20 blocks on (a cut would fall
    // in one).
    for (size_t k = firstHeard + 1; k < request; ++k)
        EXPECT_NEAR(a[k], kToneDb, 0.5f) << "block " << k;
    for (size_t k = request + 1; k <= fadeEnd; ++k)
        EXPECT_LE(a[k], a[k - 1] + 0.5f) << "block " << k;
    std::string levels;
    for (size_t k = request; k <= fadeEnd; ++k)
        levels += " " + std::to_string((int)std::lround(a[k] - kToneDb));
    EXPECT_NEAR((f32)(fadeEnd - fadeStart), 20.0f, 2.0f) << "the first piece's levels from the request (dB):" << levels;
    // The second piece follows the fade's start, at full volume from its first whole block, and
    // stays alone.
    EXPECT_GT(firstB, fadeStart);
    for (size_t k = firstB + 1; k < blocks; ++k)
        EXPECT_NEAR(b[k], kToneDb, 0.5f) << "block " << k;
    EXPECT_LT(a[blocks - 1], kToneDb - 60.0f);
}

// A looping piece of a stream whose every pass gives no sound of its own (its one frame's
// data lies before the stream): a decoder that answered such a frame with nothing would
// restart the stream for ever inside one refill. The piece plays silence, the decode thread
// goes on serving, and the next piece plays after it.
TEST_F(MusicLoopbackTest, ALoopingPieceWithoutSoundOfItsOwnPlaysSilenceAndGivesWayToTheNext) {
    ASSERT_NO_FATAL_FAILURE(Start(TestSupport::SND_LOOPBACK_SHAPES[1]));
    const std::string path = m_dir.File("silent.mp3");
    TestSupport::WriteFile(path, FrameWithoutSound());
    SndPlayInfo info;
    info.flags = kTypeMusic | SND_FLAG_AS_MUSIC | SND_FLAG_LOOPING;
    HMusic silent = SndMusicOpen(Wide(path).c_str(), info);
    for (int i = 0; i < 20000 && SndMusicCurrentState() != SND_MUSIC_PLAYING; ++i)
        Block();
    ASSERT_EQ(SndMusicCurrentState(), SND_MUSIC_PLAYING);
    // The ring's first fill alone passes the stream's end 152 times (one frame a pass).
    m_output.clear();
    for (int i = 0; i < 20; ++i)
        Block();
    EXPECT_EQ(SndMusicCurrentState(), SND_MUSIC_PLAYING);
    EXPECT_LT(TestSupport::TotalDb(m_output), -120.0f);

    PlayMusicScript(440, 0, 0);
    EXPECT_TRUE(BlocksUntilHeard(440.0f));
    EXPECT_FALSE(SndMusicIsPlaying(silent));
    HandleClose(silent);
}

}  // namespace MusicLoopbackTests
