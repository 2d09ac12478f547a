// Measuring what a sound device puts out: the two device shapes on the audio layer's loopback,
// tones to play, the output rendered there, the frequency and levels heard in it, and the
// output kept as a WAV file.
#pragma once

#include <string>
#include <vector>

#include "Base/Rtl/Types.h"

class ISndDevice;
struct SndDecodeProcs;

namespace TestSupport {

// A device shape whose layer's test mode renders on the loopback: begin before the device's
// Init, end after its Shutdown. kind is the sound system's device kind that chooses it.
struct SndLoopbackShape {
    const char* name;
    u32 kind;
    ISndDevice* (*device)();
    void (*begin)();
    void (*end)();
};
extern const SndLoopbackShape SND_LOOPBACK_SHAPES[2];
// The decode thread's procedures, as the program gives them to the sound cache.
extern const SndDecodeProcs SND_DECODE_PROCS;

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
// The RMS level in dB of full scale of the sine at `hz` in one channel over frames [from, to),
// by a Goertzel filter (-400 for none): a window of whole periods sees no other such tone.
f32 ToneDb(const std::vector<f32>& stereo, u32 channel, u32 rate, f32 hz, size_t from, size_t to);
// Writes interleaved stereo floats as a 32-bit float RIFF WAVE file; false when it cannot.
bool WriteWave(const std::string& path, const std::vector<f32>& stereo, u32 rate);

}  // namespace TestSupport
