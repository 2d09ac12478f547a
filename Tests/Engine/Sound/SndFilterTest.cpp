// The level filter: window length, rise and fall limits, the reader's steps, and a feeding
// thread beside a reading one.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "Engine/Sound/SndFilter.h"

namespace SndFilterTests {

namespace {

WAVEFORMATEX Format(u32 rate, u16 channels) {
    return {WAVE_FORMAT_PCM, channels, rate, rate * channels * 2u, (u16)(channels * 2), 16, 0};
}

struct FilterRef {
    CSndFilter* f = SndFilterCreate(SND_FILTER_LEVEL);
    ~FilterRef() { f->DecRef(); }
};

std::vector<i16> Constant(size_t count, i16 value) {
    return std::vector<i16>(count, value);
}

void Feed(CSndFilter* f, const std::vector<i16>& v) {
    f->Process(v.data(), (u32)(v.size() * 2));
}

// Levels per window, read one window at a time with step 1 from a fresh reader at the start.
std::vector<f32> LevelsOf(u32 windows, const std::vector<i16>& input, u32 rate, u16 channels) {
    FilterRef r;
    WAVEFORMATEX wfx = Format(rate, channels);
    r.f->Init(&wfx, 1u << 16);
    std::vector<f32> out;
    u32 w = r.f->WindowLength();
    for (u32 i = 0; i < windows; ++i) {
        std::vector<i16> part(input.begin() + (size_t)i * w, input.begin() + (size_t)(i + 1) * w);
        Feed(r.f, part);
        f32 level = 0;
        r.f->SetStep(0);
        r.f->GetLevel(&level);  // step 0: the current level
        out.push_back(level);
    }
    return out;
}

TEST(SndFilter, WindowLengthCountsInterleavedValues) {
    struct Case {
        u32 rate;
        u16 channels;
        u32 window;
    };
    for (Case c : {Case{44100, 2, 44}, Case{44100, 1, 44}, Case{22050, 1, 22}, Case{8000, 2, 8}, Case{48000, 2, 48}}) {
        FilterRef r;
        WAVEFORMATEX wfx = Format(c.rate, c.channels);
        r.f->Init(&wfx, 1000);
        EXPECT_EQ(r.f->WindowLength(), c.window) << c.rate;
    }
}

TEST(SndFilter, LevelIsZeroBeforeTheFirstProcess) {
    FilterRef r;
    f32 level = 1;
    r.f->GetLevel(&level);
    EXPECT_EQ(level, 0.0f);
    WAVEFORMATEX wfx = Format(44100, 2);
    r.f->Init(&wfx, 1000);
    r.f->SetStep(16);
    level = 1;
    r.f->GetLevel(&level);
    EXPECT_EQ(level, 0.0f);
}

// Full scale: the velocity grows by 0.00009 a window, so level k = 0.00009 k (k + 1) / 2 until
// it reaches 0.4 and stays there. Then silence: the velocity falls by 0.00004 a window until
// the level reaches 0, where it stays.
TEST(SndFilter, RisesAndFallsWithinItsLimits) {
    const u32 rise = 200, fall = 400;
    std::vector<i16> input = Constant(44 * (rise + 1), 32767);
    std::vector<i16> quiet = Constant(44 * (fall + 1), 0);
    input.insert(input.end(), quiet.begin(), quiet.end());
    std::vector<f32> levels = LevelsOf(rise + fall, input, 44100, 2);
    // The first window ends with the first value of the second.
    EXPECT_EQ(levels[0], 0.0f);
    double expect = 0, velocity = 0;
    u32 reached = 0;
    for (u32 k = 1; k <= rise; ++k) {
        velocity += 0.00009;
        expect += velocity;
        if (expect > 0.4) {
            expect = 0.4;
            velocity = 0;
            if (!reached)
                reached = k;
        }
        ASSERT_NEAR(levels[k], expect, 1e-5) << k;
    }
    ASSERT_GT(reached, 0u);
    for (u32 k = reached; k <= rise; ++k)
        EXPECT_FLOAT_EQ(levels[k], 0.4f);
    // Falling (the first quiet window shows one read later): each drop grows by 0.00004.
    f32 prevDrop = 0;
    bool zero = false;
    for (u32 k = rise + 2; k < rise + fall; ++k) {
        f32 drop = levels[k - 1] - levels[k];
        if (levels[k] == 0.0f) {
            zero = true;
        } else {
            EXPECT_NEAR(drop - prevDrop, 0.00004f, 1e-6) << k;
            EXPECT_FALSE(zero) << "the level rose again at " << k;
        }
        prevDrop = drop;
    }
    EXPECT_TRUE(zero);
    EXPECT_EQ(levels.back(), 0.0f);
}

// The reader starts at entry 200: a read with step 5 when three entries lie between it and the
// writer answers the first of them and stops at the writer; the next read answers 0.
TEST(SndFilter, StepsStopAtTheWriter) {
    FilterRef r;
    WAVEFORMATEX wfx = Format(44100, 1);
    r.f->Init(&wfx, 1000);
    // 203 windows end once the value after them arrives; entry 200 is loud.
    std::vector<i16> input = Constant(44 * 200, 0);
    std::vector<i16> loud = Constant(44 * 3 + 1, 30000);
    input.insert(input.end(), loud.begin(), loud.end());
    Feed(r.f, input);
    r.f->SetStep(5);
    f32 level = -1;
    r.f->GetLevel(&level);
    EXPECT_NEAR(level, 0.00009f, 1e-7);  // the first window of loud input
    r.f->GetLevel(&level);
    EXPECT_EQ(level, 0.0f);
    // Reset puts the reader back to 200.
    r.f->Reset();
    r.f->GetLevel(&level);
    EXPECT_NEAR(level, 0.00009f, 1e-7);
}

// A history shorter than the reader's start never reads outside it.
TEST(SndFilter, ShortHistoriesReadNothing) {
    for (u32 entries : {0u, 1u, 200u}) {
        FilterRef r;
        WAVEFORMATEX wfx = Format(8000, 1);
        r.f->Init(&wfx, entries);
        Feed(r.f, Constant(8 * 300, 20000));
        r.f->SetStep(3);
        f32 level = -1;
        r.f->GetLevel(&level);
        EXPECT_EQ(level, 0.0f) << entries;
    }
}

TEST(SndFilter, ChainActsOnEveryFilter) {
    FilterRef a, b;
    a.f->m_next = b.f;
    WAVEFORMATEX wfx = Format(8000, 1);
    a.f->Init(&wfx, 1000);
    b.f->Init(&wfx, 1000);
    a.f->ChainProcess(Constant(8 * 3 + 1, 32767).data(), (8 * 3 + 1) * 2);
    a.f->ChainSetStep(0);
    f32 la = 0, lb = 0;
    a.f->GetLevel(&la);
    b.f->GetLevel(&lb);
    EXPECT_GT(la, 0.0f);
    EXPECT_EQ(la, lb);
    // References of a chain are its last filter's.
    a.f->ChainAddRef();
    EXPECT_EQ(b.f->RefCount(), 2);
    EXPECT_EQ(a.f->RefCount(), 1);
    a.f->ChainRelease();
    EXPECT_EQ(b.f->RefCount(), 1);
    a.f->m_next = nullptr;
}

// The decode thread feeds while the main thread steps and reads (run under TSan too).
TEST(SndFilter, FeedingAndReadingThreads) {
    FilterRef r;
    WAVEFORMATEX wfx = Format(44100, 2);
    r.f->Init(&wfx, 4096);
    std::atomic<bool> done{false};
    std::thread feeder([&] {
        std::vector<i16> block = Constant(4410, 12000);
        for (u32 i = 0; i < 400; ++i)
            Feed(r.f, block);
        done = true;
    });
    f32 level = 0, highest = 0;
    while (!done) {
        r.f->SetStep(1 + (u32)(highest * 10));
        r.f->GetLevel(&level);
        EXPECT_GE(level, 0.0f);
        EXPECT_LE(level, 0.4f);
        highest = std::max(highest, level);
    }
    feeder.join();
    r.f->SetStep(0);
    r.f->GetLevel(&level);
    EXPECT_NEAR(level, 12000.0f / 32768.0f * 0.9f, 0.01f);
}

}  // namespace

}  // namespace SndFilterTests
