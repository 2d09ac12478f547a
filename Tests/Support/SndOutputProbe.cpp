// Tone generation and output measurement for the sound output tests.
#include "Tests/Support/SndOutputProbe.h"

#include <cmath>
#include <cstdio>
#include <cstring>

#include "Engine/Sound/SndCache.h"
#include "Engine/Sound/SndDsDev.h"
#include "Engine/Sound/SndFModDev.h"
#include "Engine/Sound/SndMain.h"
#include "Engine/Sound/SndThread.h"
#include "Platform/Audio/Audio.h"
#include "Platform/DSound/DSoundTest.h"
#include "Platform/FMod/FModTest.h"

namespace TestSupport {

namespace {

constexpr f64 kPi = 3.14159265358979323846;

// Power of one frequency in one channel, over frames [from, to).
f64 Goertzel(const std::vector<f32>& stereo, u32 channel, u32 rate, f64 hz, size_t to, size_t from = 0) {
    f64 w = 2.0 * kPi * hz / rate;
    // Goertzel's recurrence: two running states are enough for the power at one frequency, which
    // need not be a whole number of periods in the window. The cost is one pass over the frames
    // per frequency.
    f64 c = 2.0 * std::cos(w);
    f64 s1 = 0, s2 = 0;
    for (size_t i = from; i < to; ++i) {
        f64 s0 = stereo[i * 2 + channel] + c * s1 - s2;
        s2 = s1;
        s1 = s0;
    }
    return s1 * s1 + s2 * s2 - c * s1 * s2;
}

void BeginKit() {
    FModTestScript script;
    script.drivers = {{"Primary Sound Driver"}, {"Loopback"}};
    FModTestBegin(script);
}

void BeginDs() {
    DsTestBegin(DsTestScript());
}

// Appends the low `bytes` bytes of v, lowest first as RIFF stores them, whatever the host's byte
// order: Put(out, 16, 4) adds 10 00 00 00 in hex.
void Put(std::string& out, u32 v, u32 bytes) {
    for (u32 i = 0; i < bytes; ++i)
        out.push_back((char)(v >> (8 * i)));
}

}  // namespace

const SndLoopbackShape SND_LOOPBACK_SHAPES[2] = {
    {"FMod", SND_KIND_FMOD, SndDevFMod, BeginKit, FModTestEnd},
    {"DSound", SND_KIND_DSOUND, SndDevDs, BeginDs, DsTestEnd},
};

const SndDecodeProcs SND_DECODE_PROCS{SndDecodeCreate, SndDecodePoll, SndDecodeMayStream, SndDecodeInFlight};

std::vector<i16> Sine(u32 rate, f32 hz, u32 frames, u32 channels, f32 amplitude, u32 from) {
    std::vector<i16> out((size_t)frames * channels);
    for (u32 i = 0; i < frames; ++i) {
        // The phase comes from the absolute frame, so blocks made in turn join without a click:
        // 100 frames from 0 and then 100 from 100 equal one call for 200. The amplitude must stay
        // within 32767 to fit a sample.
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
    // A quarter of a second resolves about 4 Hz, so the 1 Hz steps below cannot jump over a tone,
    // and the thousands of passes stay cheap.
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
    // The powers of the coarse window do not compare with those over all frames, which grow with
    // the window's length, so the search for the best starts afresh. In a silent channel no power
    // exceeds 0 and the result is 0 Hz.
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
    // A `to` of 0 stands for the end of the buffer. A range that is empty after that has a mean of
    // 0 and reads as silence.
    if (!to)
        to = stereo.size() / 2;
    f64 sum = 0;
    for (size_t i = from; i < to; ++i)
        sum += (f64)stereo[i * 2 + channel] * stereo[i * 2 + channel];
    f64 mean = to > from ? sum / (f64)(to - from) : 0;
    // The mean square is a power, hence 10 and not 20 times the logarithm: a full-scale sine has a
    // mean of 0.5 and gives about -3 dB.
    return mean > 0 ? (f32)(10.0 * std::log10(mean)) : -400.0f;
}

// Decibels cannot be added, so both levels go back to powers first: two channels at -20 dB are
// 0.01 + 0.01 = 0.02, about -17 dB.
f32 TotalDb(const std::vector<f32>& stereo, size_t from, size_t to) {
    f64 l = std::pow(10.0, ChannelDb(stereo, 0, from, to) / 10.0);
    f64 r = std::pow(10.0, ChannelDb(stereo, 1, from, to) / 10.0);
    return l + r > 0 ? (f32)(10.0 * std::log10(l + r)) : -400.0f;
}

f32 ToneDb(const std::vector<f32>& stereo, u32 channel, u32 rate, f32 hz, size_t from, size_t to) {
    if (to <= from)
        return -400.0f;
    // A sine of amplitude A over N frames gives a power of (A N / 2)^2; its RMS is A / sqrt 2.
    const f64 n = (f64)(to - from);
    // Rounding can leave a power near zero slightly negative, and fabs keeps the square root from
    // giving NaN. Dividing by the root of 2 turns the amplitude into an RMS level, so a lone tone
    // reads the same here as in ChannelDb.
    const f64 amplitude = 2.0 * std::sqrt(std::fabs(Goertzel(stereo, channel, rate, hz, to, from))) / n;
    return amplitude > 0 ? (f32)(20.0 * std::log10(amplitude / std::sqrt(2.0))) : -400.0f;
}

bool WriteWave(const std::string& path, const std::vector<f32>& stereo, u32 rate) {
    const u32 data = (u32)(stereo.size() * 4);
    std::string out = "RIFF";
    // The size of all that follows this field: 4 bytes of "WAVE", 24 of the format chunk, 8 of the
    // data chunk's header, then the samples.
    Put(out, 36 + data, 4);
    out += "WAVEfmt ";
    Put(out, 16, 4);
    Put(out, 3, 2);  // IEEE float
    Put(out, 2, 2);
    Put(out, rate, 4);
    // Two channels of 4 bytes make a frame of 8 bytes, used for the byte rate here and the block
    // size next.
    Put(out, rate * 8, 4);
    Put(out, 8, 2);
    Put(out, 32, 2);
    out += "data";
    Put(out, data, 4);
    const size_t head = out.size();
    out.resize(head + data);
    memcpy(out.data() + head, stereo.data(), data);
    FILE* f = fopen(path.c_str(), "wb");
    if (!f)
        return false;
    const bool ok = fwrite(out.data(), 1, out.size(), f) == out.size();
    // fclose comes first so that the file is closed even after a short write; its own result
    // counts too, since buffered bytes may fail to reach the disk only then.
    return fclose(f) == 0 && ok;
}

}  // namespace TestSupport
