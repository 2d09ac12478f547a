// Audio output on OpenAL Soft, shared by the sound device shapes.
//
// A voice is a buffer of 16-bit PCM held in our own memory, so that it can be written at any
// time, even while it plays (a ring refilled behind its play cursor). Playing takes one of
// OpenAL's sources from a pool; a feeder thread keeps each playing source's short queue of
// OpenAL buffers filled from our memory. The play cursor is the bytes OpenAL has consumed,
// modulo the voice's length. Voices that nobody writes while they play skip the feeder: they
// play a copy of their samples held by OpenAL, until the first such write.
//
// Voices that are not positioned play on direct channels as stereo, their pan applied by the
// feeder with the shapes' law: the far channel is lowered by |pan| millibels. Positioned voices
// (mono) are placed by OpenAL with the inverse-distance-clamped model. Positions and directions
// are given in the shapes' left-handed frame; this layer negates z for OpenAL's right-handed
// one, so that with forward (0, 1, 0) and up (0, 0, -1), +x sounds on the right.
//
// A loopback output renders only when asked (AudioRender), with no feeder thread, so that
// tests hear exactly what was played. Every call is safe from any thread.
#pragma once

#include <string>
#include <vector>

#include "Base/Rtl/Types.h"

struct AudioVoice;

struct AudioOpenParams {
    const char* device = nullptr;  // an output device by name; null for the default one
    bool loopback = false;         // render on request instead of opening a device
    u32 loopbackRate = 44100;      // the loopback's sample rate (stereo, float)
    u32 maxSources = 256;          // sources playing at once at most
};

bool AudioOpen(const AudioOpenParams& params);
// Stops every voice (they stay valid but silent) and closes the output.
void AudioClose();
bool AudioIsOpen();
bool AudioIsLoopback();
const char* AudioGetDeviceName();  // the open device's name, or ""
const char* AudioGetVersion();     // OpenAL's version text, or ""
const char* AudioGetVendor();      // OpenAL's vendor text, or ""
// The output devices the system offers, the default one first.
std::vector<std::string> AudioListDevices();
// Sources playing now, and the most that may.
u32 AudioGetPlayingCount();
// Of the voices playing now, those streamed by the feeder; the others play a copy of their
// samples that OpenAL loops (until one of them is written while it plays, or an unplaced one is
// panned anew).
u32 AudioGetStreamingCount();
u32 AudioGetMaxSources();

// Loopback only: renders `frames` frames of interleaved stereo floats (zeros when not a
// loopback), feeding the voices as they go.
void AudioRender(f32* out, u32 frames);

// A voice of `bytes` bytes of 16-bit PCM (channels 1 or 2), a copy of `samples` or zero-filled
// without them, not playing; null when the arguments are unusable. A positioned voice must be
// mono (a stereo one plays unplaced).
AudioVoice* AudioVoiceCreate(u32 channels, u32 rate, u32 bytes, bool positional, const void* samples = nullptr);
// A voice that plays the same samples independently (writes reach both).
AudioVoice* AudioVoiceDuplicate(AudioVoice* voice);
// Stops the voice and frees it; the samples go with their last voice.
void AudioVoiceDestroy(AudioVoice* voice);
u32 AudioVoiceBytes(const AudioVoice* voice);
u32 AudioVoiceChannels(const AudioVoice* voice);
u32 AudioVoiceRate(const AudioVoice* voice);
bool AudioVoiceIsPositional(const AudioVoice* voice);

// Writing the samples: BeginWrite answers the samples and holds them against the feeder until
// EndWrite, on the same thread. The feeder skips a voice being written and comes back.
//
// Lock order: a caller's own locks (the shapes' and the devices'), then the output's, then a
// voice's samples. The samples are innermost: between BeginWrite and EndWrite a thread takes no
// other lock, neither of this layer nor of its callers, nor another voice's samples; and the
// feeder only tries the samples, so it never waits on a writer. EndWrite takes the output's lock
// after letting the samples go when voices play a copy of them (they move onto the stream).
u8* AudioVoiceBeginWrite(AudioVoice* voice);
void AudioVoiceEndWrite(AudioVoice* voice);

// Playback. Play starts from the current position (0 for a new voice) and answers false when
// no source is free or the output is closed. A voice that does not loop stops at its end.
bool AudioVoicePlay(AudioVoice* voice, bool looping);
void AudioVoiceStop(AudioVoice* voice);
void AudioVoiceSetLooping(AudioVoice* voice, bool looping);
bool AudioVoiceIsPlaying(AudioVoice* voice);
bool AudioVoiceIsLooping(AudioVoice* voice);
u32 AudioVoiceGetPosition(AudioVoice* voice);
void AudioVoiceSetPosition(AudioVoice* voice, u32 bytes);

// Settings: a linear gain (0..1), a pitch (rate ratio), a pan in millibels (-10000 left ..
// 10000 right), and for positioned voices the place, the distances and the rolloff; with
// muteAtMax the voice is silent beyond its maximum distance.
void AudioVoiceSetGain(AudioVoice* voice, f32 gain);
void AudioVoiceSetPitch(AudioVoice* voice, f32 pitch);
void AudioVoiceSetPan(AudioVoice* voice, i32 panMb);
void AudioVoiceSetPlace(AudioVoice* voice, const f32* position);
void AudioVoiceSetDistances(AudioVoice* voice, f32 minDistance, f32 maxDistance, bool muteAtMax);
void AudioVoiceSetRolloff(AudioVoice* voice, f32 rolloff);
// A direct path filter (gain and high-frequency gain, 0..1) and the reverb send's filter.
void AudioVoiceSetFilters(AudioVoice* voice, f32 directGain, f32 directGainHf, f32 sendGain, f32 sendGainHf);

// The listener (position, forward, up).
void AudioSetListener(const f32* position, const f32* forward, const f32* up);

// Changes made between BeginUpdate and EndUpdate take effect together at EndUpdate.
void AudioBeginUpdate();
void AudioEndUpdate();

// The listener's reverb, as an EAX-style reverb effect (when OpenAL offers EFX). Levels in
// millibels, times in seconds; `on` false takes the reverb away.
struct AudioReverb {
    bool on = false;
    i32 room = -1000, roomHf = -100, roomLf = 0;
    f32 decayTime = 1.49f, decayHfRatio = 0.83f, decayLfRatio = 1.0f;
    i32 reflections = -2602;
    f32 reflectionsDelay = 0.007f;
    i32 reverb = 200;
    f32 reverbDelay = 0.011f;
    f32 diffusion = 1.0f, density = 1.0f;
    f32 echoTime = 0.25f, echoDepth = 0.0f, modulationTime = 0.25f, modulationDepth = 0.0f;
    f32 airAbsorptionHf = -5.0f, hfReference = 5000.0f, lfReference = 250.0f;
    f32 roomRolloff = 0.0f;
};
bool AudioHasEfx();
bool AudioSetReverb(const AudioReverb& reverb);

// The pan law's channel gains for a pan in millibels: the far channel is lowered by |pan|.
void AudioPanGains(i32 panMb, f32* left, f32* right);
// The feeder's mix of `frames` frames of 16-bit samples (channels 1 or 2) into stereo at `to`,
// each channel scaled by its gain (0..1) and rounded to nearest, ties to even.
void AudioPanToStereo(const i16* from, u32 frames, u32 channels, f32 left, f32 right, i16* to);
