// Measuring what a sound device puts out: tones to play, the output rendered on the audio
// layer's loopback, and the frequency and levels heard in it.
#pragma once

#include <vector>

#include "Base/Rtl/Types.h"

namespace TestSupport {

// 16-bit samples of a sine, `channels` interleaved copies, starting at frame `from` of the tone.
std::vector<i16> Sine(u32 rate, f32 hz, u32 frames, u32 channels = 1, f32 amplitude = 16000.0f, u32 from = 0);
// Renders frames of the loopback output as interleaved stereo floats.
std::vector<f32> RenderOutput(u32 frames);
// The frequency with the strongest response in one channel (0 left, 1 right), by a Goertzel
// scan from 50 Hz to 4 kHz refined to 0.05 Hz.
f32 PeakFrequency(const std::vector<f32>& stereo, u32 channel, u32 rate);
// RMS level of one channel in dB of full scale (-400 for silence), over frames [from, to).
f32 ChannelDb(const std::vector<f32>& stereo, u32 channel, size_t from = 0, size_t to = 0);
// The same of both channels' powers together.
f32 TotalDb(const std::vector<f32>& stereo, size_t from = 0, size_t to = 0);

}  // namespace TestSupport
