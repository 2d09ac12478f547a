// The feeder's panned stereo mix against the plain per-sample form (each sample times its
// channel's gain, rounded by lrint) on random runs of every length around the vector width,
// mono and stereo, with the extremes and the rounding ties among them.
#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <vector>

#include "Platform/Audio/Audio.h"

namespace {

std::vector<i16> PlainMix(const std::vector<i16>& from, u32 frames, u32 channels, f32 left, f32 right) {
    std::vector<i16> out((size_t)frames * 2);
    for (u32 i = 0; i < frames; ++i) {
        f32 l = from[(size_t)i * channels];
        f32 r = from[(size_t)i * channels + channels - 1];
        out[i * 2] = (i16)std::lrint(l * left);
        out[i * 2 + 1] = (i16)std::lrint(r * right);
    }
    return out;
}

TEST(AudioMixTest, PannedStereoMatchesThePlainFormOnRandomRuns) {
    std::mt19937 random(69);
    std::uniform_int_distribution<int> sample(-32768, 32767), pan(-10000, 10000);
    // Gains: unity, exact halves (products of odd samples tie at .5), the pan law's own.
    std::vector<std::pair<f32, f32>> gains = {{1.0f, 1.0f}, {0.5f, 1.0f}, {1.0f, 0.5f}, {0.25f, 0.75f}, {0, 1.0f}};
    for (int i = 0; i < 40; ++i) {
        f32 l, r;
        AudioPanGains(pan(random), &l, &r);
        gains.push_back({l, r});
    }
    for (u32 channels : {1u, 2u}) {
        for (u32 frames : {0u, 1u, 3u, 4u, 7u, 8u, 9u, 15u, 16u, 17u, 1023u, 1024u}) {
            for (auto [left, right] : gains) {
                std::vector<i16> from((size_t)frames * channels);
                for (i16& s : from)
                    s = (i16)sample(random);
                // The extremes and small odd values (ties under a gain of a half) up front.
                const i16 edges[] = {-32768, 32767, 1, -1, 3, -3, 5, -5};
                for (size_t k = 0; k < from.size() && k < std::size(edges); ++k)
                    from[k] = edges[k];
                std::vector<i16> expected = PlainMix(from, frames, channels, left, right);
                // One guard sample past the end: nothing is written beyond the run.
                std::vector<i16> out((size_t)frames * 2 + 1, 0x5a5a);
                AudioPanToStereo(from.data(), frames, channels, left, right, out.data());
                SCOPED_TRACE(testing::Message() << channels << " channels, " << frames << " frames, gains " << left
                                                << " " << right);
                EXPECT_EQ(std::vector<i16>(out.begin(), out.end() - 1), expected);
                EXPECT_EQ(out.back(), 0x5a5a);
            }
        }
    }
}

}  // namespace
