// Mixing 64 voices at 44.1 kHz for ten seconds on OpenAL Soft's loopback, by CPU time: 48 looping
// positioned voices, 8 panned voices and 8 rings refilled behind their cursors. Ours runs
// through the mixing kit's device (CreateSound, PlaySound, LockSound), its shape and the audio
// layer's feeder; the peer plays the same sources on plain OpenAL, static buffers for the
// looping and panned voices and buffer queues for the rings. Every tone is made before the timing.
#include <AL/al.h>
#include <AL/alc.h>
#include <AL/alext.h>
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "Engine/Sound/SndFModDev.h"
#include "Engine/Sound/SndMain.h"
#include "Engine/Sound/SndSound.h"
#include "Platform/Audio/Audio.h"
#include "Platform/FMod/FModTest.h"

namespace {

constexpr u32 kRate = 44100;
constexpr u32 kSeconds = 10;
constexpr u32 kStep = 441;  // frames rendered between refills (10 ms)
constexpr u32 kLooping = 48, kPanned = 8, kRings = 8;
constexpr u32 kRingBytes = kRate * 2 / 2;  // half a second of mono
const WAVEFORMATEX kMono = {WAVE_FORMAT_PCM, 1, kRate, kRate * 2, 2, 16, 0};
int g_window;

std::vector<i16> Tone(f32 hz, u32 frames, u32 from = 0) {
    std::vector<i16> s(frames);
    for (u32 i = 0; i < frames; ++i)
        s[i] = (i16)std::lrint(4000.0 * std::sin(6.283185307179586 * hz * (from + i) / kRate));
    return s;
}

// Every voice's tone, made once before the timing: both sides would otherwise spend a third of
// their time in the sine, the same on each, which hides the mixers' difference. Voice i sounds
// at 200 + 10 i Hz for a second; ring r at 300 + 20 r Hz for as long as ten seconds of playing
// can ask (the half second of the ring ahead, a queue of four buffers).
struct Tones {
    static constexpr u32 RING_FRAMES = (kSeconds + 1) * kRate;
    std::vector<std::vector<i16>> voices, rings;
    Tones() {
        for (u32 i = 0; i < kLooping + kPanned; ++i)
            voices.push_back(Tone(200.0f + 10.0f * i, kRate));
        for (u32 r = 0; r < kRings; ++r)
            rings.push_back(Tone(300.0f + 20.0f * r, RING_FRAMES));
    }
    // Ring r's samples from frame `from`, `frames` of them.
    const i16* Ring(u32 r, u32 from, u32 frames) const {
        if (from + frames > RING_FRAMES)
            std::abort();  // the steps outran the table: the benchmark's own fault
        return rings[r].data() + from;
    }
};

const Tones& MadeTones() {
    static const Tones tones;
    return tones;
}

void VoiceMixOurs(benchmark::State& state) {
    FModTestScript script;
    script.drivers = {{"Primary Sound Driver"}};
    script.record = false;  // the program's kit records nothing
    FModTestBegin(script);
    SndSetWindow(&g_window);
    ISndDevice* dev = SndDevFMod();
    if (!dev->Init()) {
        state.SkipWithError("the device did not start");
        return;
    }
    dev->Set3dSettings(1.5f, 0.3f, 40.0f, 480.0f);
    const f32 origin[3] = {0, 0, 0}, forward[3] = {0, 1, 0};
    dev->UpdateListener(origin, forward);
    std::vector<f32> out(kStep * 2);
    const Tones& tones = MadeTones();
    for (auto _ : state) {
        std::vector<SndDevSound*> sounds;
        for (u32 i = 0; i < kLooping + kPanned; ++i) {
            const std::vector<i16>& pcm = tones.voices[i];
            SndPlayInfo info;
            info.flags = SND_FLAG_LOOPING | (i < kLooping ? SND_FLAG_POSITIONED : SND_FLAG_PAN);
            info.position[0] = (f32)(i % 8) * 50.0f - 200.0f;
            info.position[1] = (f32)(i / 8) * 40.0f;
            info.pan = (f32)i / 64.0f - 0.5f;
            SndDevSound* s = dev->CreateSound(info.flags, &kMono, kRate * 2, pcm.data());
            dev->PlaySound(&info, &kMono, s);
            sounds.push_back(s);
        }
        std::vector<SndDevSound*> rings;
        std::vector<u32> writePos(kRings, 0), written(kRings, 0);
        for (u32 r = 0; r < kRings; ++r) {
            SndPlayInfo info;
            info.flags = SND_FLAG_STREAMING;
            SndDevSound* s = dev->CreateSound(info.flags, &kMono, kRingBytes, tones.Ring(r, 0, kRingBytes / 2));
            written[r] = kRingBytes / 2;
            dev->PlaySound(&info, &kMono, s);
            rings.push_back(s);
        }
        for (u32 step = 0; step < kSeconds * kRate / kStep; ++step) {
            AudioRender(out.data(), kStep);
            for (u32 r = 0; r < kRings; ++r) {
                u32 cursor = 0;
                if (!dev->GetPlayPosition(rings[r], &cursor))
                    continue;
                u32 clear = (cursor + kRingBytes - 32) % kRingBytes;
                u32 free = ((clear + kRingBytes - writePos[r]) % kRingBytes) & ~1u;
                void *p1 = nullptr, *p2 = nullptr;
                u32 b1 = 0, b2 = 0;
                if (!free || !dev->LockSound(rings[r], writePos[r], free, &p1, &b1, &p2, &b2))
                    continue;
                const i16* pcm = tones.Ring(r, written[r], free / 2);
                memcpy(p1, pcm, b1);
                if (p2 && b2)
                    memcpy(p2, reinterpret_cast<const u8*>(pcm) + b1, b2);
                dev->UnlockSound(rings[r], p1, b1, p2, b2);
                written[r] += free / 2;
                writePos[r] = (writePos[r] + free) % kRingBytes;
            }
            benchmark::DoNotOptimize(out.data());
        }
        for (SndDevSound* s : sounds)
            dev->ReleaseSound(s);
        for (SndDevSound* s : rings)
            dev->ReleaseSound(s);
    }
    dev->Shutdown();
    FModTestEnd();
    SndSetWindow(nullptr);
    state.counters["audio_s"] = benchmark::Counter((double)kSeconds * state.iterations(), benchmark::Counter::kIsRate);
}

void VoiceMixOpenAl(benchmark::State& state) {
    auto open = reinterpret_cast<LPALCLOOPBACKOPENDEVICESOFT>(alcGetProcAddress(nullptr, "alcLoopbackOpenDeviceSOFT"));
    auto render = reinterpret_cast<LPALCRENDERSAMPLESSOFT>(alcGetProcAddress(nullptr, "alcRenderSamplesSOFT"));
    ALCdevice* device = open ? open(nullptr) : nullptr;
    if (!device || !render) {
        state.SkipWithError("no loopback");
        return;
    }
    const ALCint attrs[] = {ALC_FORMAT_CHANNELS_SOFT, ALC_STEREO_SOFT, ALC_FORMAT_TYPE_SOFT, ALC_FLOAT_SOFT,
                            ALC_FREQUENCY, (ALCint)kRate, ALC_HRTF_SOFT, ALC_FALSE, ALC_MONO_SOURCES, 128,
                            ALC_STEREO_SOURCES, 128, 0};
    ALCcontext* context = alcCreateContext(device, attrs);
    alcMakeContextCurrent(context);
    alDistanceModel(AL_INVERSE_DISTANCE_CLAMPED);
    std::vector<f32> out(kStep * 2);
    const Tones& tones = MadeTones();
    for (auto _ : state) {
        std::vector<ALuint> sources(kLooping + kPanned + kRings), buffers(kLooping + kPanned);
        alGenSources((ALsizei)sources.size(), sources.data());
        alGenBuffers((ALsizei)buffers.size(), buffers.data());
        for (u32 i = 0; i < kLooping + kPanned; ++i) {
            const std::vector<i16>& pcm = tones.voices[i];
            ALuint s = sources[i];
            if (i < kLooping) {
                alBufferData(buffers[i], AL_FORMAT_MONO16, pcm.data(), (ALsizei)(pcm.size() * 2), kRate);
                alSource3f(s, AL_POSITION, (f32)(i % 8) * 50.0f - 200.0f, (f32)(i / 8) * 40.0f, 0);
                alSourcef(s, AL_REFERENCE_DISTANCE, 144.0f);
                alSourcef(s, AL_MAX_DISTANCE, 19200.0f);
                alSourcef(s, AL_ROLLOFF_FACTOR, 1.5f);
            } else {
                // Panned: stereo with the pan in the samples, on direct channels.
                f32 pan = (f32)i / 64.0f - 0.5f;
                f32 gl = pan > 0 ? std::pow(10.0f, -pan * 10000.0f / 2000.0f) : 1.0f;
                f32 gr = pan < 0 ? std::pow(10.0f, pan * 10000.0f / 2000.0f) : 1.0f;
                std::vector<i16> stereo(pcm.size() * 2);
                for (size_t k = 0; k < pcm.size(); ++k) {
                    stereo[k * 2] = (i16)std::lrint(pcm[k] * gl);
                    stereo[k * 2 + 1] = (i16)std::lrint(pcm[k] * gr);
                }
                alBufferData(buffers[i], AL_FORMAT_STEREO16, stereo.data(), (ALsizei)(stereo.size() * 2), kRate);
                alSourcei(s, AL_DIRECT_CHANNELS_SOFT, AL_TRUE);
                alSourcei(s, AL_SOURCE_RELATIVE, AL_TRUE);
            }
            alSourcei(s, AL_BUFFER, (ALint)buffers[i]);
            alSourcei(s, AL_LOOPING, AL_TRUE);
            alSourcePlay(s);
        }
        // Rings: queues of four 1024-frame buffers refilled as they are played.
        std::vector<ALuint> ringBuffers(kRings * 4);
        alGenBuffers((ALsizei)ringBuffers.size(), ringBuffers.data());
        std::vector<u32> written(kRings, 0);
        for (u32 r = 0; r < kRings; ++r) {
            ALuint s = sources[kLooping + kPanned + r];
            alSourcei(s, AL_SOURCE_RELATIVE, AL_TRUE);
            for (u32 b = 0; b < 4; ++b) {
                const i16* pcm = tones.Ring(r, written[r], 1024);
                written[r] += 1024;
                alBufferData(ringBuffers[r * 4 + b], AL_FORMAT_MONO16, pcm, 2048, kRate);
                alSourceQueueBuffers(s, 1, &ringBuffers[r * 4 + b]);
            }
            alSourcePlay(s);
        }
        for (u32 step = 0; step < kSeconds * kRate / kStep; ++step) {
            render(device, out.data(), kStep);
            for (u32 r = 0; r < kRings; ++r) {
                ALuint s = sources[kLooping + kPanned + r];
                ALint processed = 0;
                alGetSourcei(s, AL_BUFFERS_PROCESSED, &processed);
                while (processed-- > 0) {
                    ALuint b = 0;
                    alSourceUnqueueBuffers(s, 1, &b);
                    const i16* pcm = tones.Ring(r, written[r], 1024);
                    written[r] += 1024;
                    alBufferData(b, AL_FORMAT_MONO16, pcm, 2048, kRate);
                    alSourceQueueBuffers(s, 1, &b);
                }
            }
            benchmark::DoNotOptimize(out.data());
        }
        alSourceStopv((ALsizei)sources.size(), sources.data());
        alDeleteSources((ALsizei)sources.size(), sources.data());
        alDeleteBuffers((ALsizei)buffers.size(), buffers.data());
        alDeleteBuffers((ALsizei)ringBuffers.size(), ringBuffers.data());
    }
    alcMakeContextCurrent(nullptr);
    alcDestroyContext(context);
    alcCloseDevice(device);
    state.counters["audio_s"] = benchmark::Counter((double)kSeconds * state.iterations(), benchmark::Counter::kIsRate);
}

BENCHMARK(VoiceMixOurs)->Name("VoiceMix/ours")->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(VoiceMixOpenAl)->Name("VoiceMix/openal")->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace
