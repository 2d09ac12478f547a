// Tone generation and output measurement for the sound output tests.
#include "Tests/Support/SndOutputProbe.h"

#include <cmath>

#include "Platform/Audio/Audio.h"

namespace TestSupport {

namespace {

constexpr f64 kPi = 3.14159265358979323846;

// Power of one frequency in one channel.
f64 Goertzel(const std::vector<f32>& stereo, u32 channel, u32 rate, f64 hz, size_t frames) {
    f64 w = 2.0 * kPi * hz / rate;
    f64 c = 2.0 * std::cos(w);
    f64 s1 = 0, s2 = 0;
    for (size_t i = 0; i < frames; ++i) {
        f64 s0 = stereo[i * 2 + channel] + c * s1 - s2;
        s2 = s1;
        s1 = s0;
    }
    return s1 * s1 + s2 * s2 - c * s1 * s2;
}

}  // namespace

std::vector<i16> Sine(u32 rate, f32 hz, u32 frames, u32 channels, f32 amplitude, u32 from) {
    std::vector<i16> out((size_t)frames * channels);
    for (u32 i = 0; i < frames; ++i) {
        f64 v = amplitude * std::sin(2.0 * kPi * hz * (f64)(from + i) / rate);
        for (u32 c = 0; c < channels; ++c)
            out[(size_t)i * channels + c] = (i16)std::lrint(v);
    }
    return out;
}

std::vector<f32> RenderOutput(u32 frames) {
    std::vector<f32> out((size_t)frames * 2);
    AudioRender(out.data(), frames);
    return out;
}

f32 PeakFrequency(const std::vector<f32>& stereo, u32 channel, u32 rate) {
    size_t frames = stereo.size() / 2;
    size_t coarse = frames < rate / 4 ? frames : rate / 4;
    f64 best = 0, bestHz = 0;
    for (f64 hz = 50; hz <= 4000; hz += 1.0) {
        f64 p = Goertzel(stereo, channel, rate, hz, coarse);
        if (p > best) {
            best = p;
            bestHz = hz;
        }
    }
    f64 centre = bestHz;
    best = 0;
    for (f64 hz = centre - 3; hz <= centre + 3; hz += 0.05) {
        f64 p = Goertzel(stereo, channel, rate, hz, frames);
        if (p > best) {
            best = p;
            bestHz = hz;
        }
    }
    return (f32)bestHz;
}

f32 ChannelDb(const std::vector<f32>& stereo, u32 channel, size_t from, size_t to) {
    if (!to)
        to = stereo.size() / 2;
    f64 sum = 0;
    for (size_t i = from; i < to; ++i)
        sum += (f64)stereo[i * 2 + channel] * stereo[i * 2 + channel];
    f64 mean = to > from ? sum / (f64)(to - from) : 0;
    return mean > 0 ? (f32)(10.0 * std::log10(mean)) : -400.0f;
}

f32 TotalDb(const std::vector<f32>& stereo, size_t from, size_t to) {
    f64 l = std::pow(10.0, ChannelDb(stereo, 0, from, to) / 10.0);
    f64 r = std::pow(10.0, ChannelDb(stereo, 1, from, to) / 10.0);
    return l + r > 0 ? (f32)(10.0 * std::log10(l + r)) : -400.0f;
}

}  // namespace TestSupport
