// Audio output on OpenAL Soft: the device or loopback, the source pool, the voices and the
// feeder that streams voices from our memory into their sources' queues.
//
// A voice whose samples nobody writes while it plays needs no streaming: it plays a copy of them
// in one OpenAL buffer (looped by OpenAL), made at Play and kept while the samples are unchanged.
// The first write while such a copy plays moves every voice playing it onto the stream from its
// cursor, and the samples stream from then on (they are a ring or are rewritten as they play).
// Unplaced voices' copies carry their pan; a new pan moves the voice onto the stream too.
#include "Platform/Audio/Audio.h"

#include <AL/al.h>
#include <AL/alc.h>
#include <AL/alext.h>
#include <AL/efx.h>

#include <dlfcn.h>

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <atomic>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstdint>
#include <cstring>
#include <memory>
#include <mutex>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "Base/Os/Linux/Exe/ExeThread.h"
#include "Base/Rtl/Log.h"

namespace {

// The library's own log lines (its "AL lib: (EE)" errors when no device opens) stay off the
// terminal unless the user asked for them; it reads the setting when it first opens a device,
// and this runs before main, while the program has one thread.
[[maybe_unused]] const bool s_libraryLogQuiet = [] { return setenv("ALSOFT_LOGLEVEL", "0", 0) == 0; }();

// ALSA, which the library loads for its output, writes its errors (a machine without a sound
// card gives eight for every attempt) to stderr: they go to our log as detail lines instead.
void AlsaError(const char* file, int line, const char* function, int err, const char* format, ...) {
    (void)file, (void)line, (void)function, (void)err;
    char text[256];
    va_list args;
    va_start(args, format);
    vsnprintf(text, sizeof(text), format, args);
    va_end(args);
    LogMsg(0, "Audio: ALSA: %s", text);
}

void RouteAlsaErrors() {
    static bool s_tried = false;
    if (s_tried)
        return;
    s_tried = true;
    using Handler = void (*)(const char*, int, const char*, int, const char*, ...);
    void* alsa = dlopen("libasound.so.2", RTLD_NOW | RTLD_LOCAL);
    auto set = alsa ? reinterpret_cast<int (*)(Handler)>(dlsym(alsa, "snd_lib_error_set_handler")) : nullptr;
    if (set)
        set(AlsaError);  // the library stays loaded: ALSA keeps the handler
    else if (alsa)
        dlclose(alsa);
}

constexpr u32 QUEUE_BUFFERS = 4;     // OpenAL buffers queued on a playing source
constexpr u32 CHUNK_FRAMES = 1024;   // frames in one of them
constexpr u32 RENDER_STEP = 1024;    // loopback frames rendered between feeds (a queue holds 3+)
constexpr u32 FEED_PERIOD_MS = 5;    // the feeder's pass interval on a device

// A copy of a voice's samples in one OpenAL buffer, as its source takes them.
struct StaticCopy {
    ALuint buffer = 0;
    u32 opening = 0;   // the output's opening the buffer belongs to
    u64 version = 0;   // the samples' version it holds
    i32 pan = 0;       // the pan mixed in (unplaced voices)
};

struct SampleStore {
    std::mutex lock;
    std::vector<u8> bytes;
    u64 version = 0;                   // counts the writes, under the lock
    std::atomic<u32> copyPlays{0};     // voices playing a copy of these samples (output lock)
    bool streams = false;              // written while a copy played (output lock)
    StaticCopy copy;                   // placed voices' shared copy (output lock)
};

struct PoolSource {
    ALuint source = 0;
    ALuint buffers[QUEUE_BUFFERS] = {};
    u32 bufferBytes[QUEUE_BUFFERS] = {};  // source bytes each queued buffer carries
    u32 freeCount = QUEUE_BUFFERS;
    ALuint freeList[QUEUE_BUFFERS] = {};
};

}  // namespace

struct AudioVoice {
    std::shared_ptr<SampleStore> store;
    u32 channels = 1;
    u32 rate = 44100;
    u32 frameBytes = 2;
    u32 length = 0;
    bool positional = false;

    // Play state, under the output lock.
    PoolSource* src = nullptr;
    bool playing = false;
    bool fromCopy = false;  // playing a copy, not the stream
    StaticCopy copy;        // an unplaced voice's copy, with its pan
    bool looping = false;
    bool fedEnd = false;
    u32 feedPos = 0;    // next byte to feed
    u32 startPos = 0;   // where the current play began
    u64 consumed = 0;   // bytes of processed buffers since the play began
    u32 stopPos = 0;    // the cursor while not playing

    f32 gain = 1.0f;
    f32 pitch = 1.0f;
    i32 pan = 0;
    f32 place[3] = {0, 0, 0};
    f32 minDistance = 1.0f;
    f32 maxDistance = 1e9f;
    f32 rolloff = 1.0f;
    bool muteAtMax = false;
    f32 directGain = 1.0f, directGainHf = 1.0f, sendGain = 1.0f, sendGainHf = 1.0f;
    bool filtered = false;
    ALuint directFilter = 0;
    ALuint sendFilter = 0;
};

namespace {

// EFX entry points, found at open.
struct Efx {
    LPALGENEFFECTS genEffects = nullptr;
    LPALDELETEEFFECTS deleteEffects = nullptr;
    LPALEFFECTI effecti = nullptr;
    LPALEFFECTF effectf = nullptr;
    LPALEFFECTFV effectfv = nullptr;
    LPALGENAUXILIARYEFFECTSLOTS genSlots = nullptr;
    LPALDELETEAUXILIARYEFFECTSLOTS deleteSlots = nullptr;
    LPALAUXILIARYEFFECTSLOTI sloti = nullptr;
    LPALGENFILTERS genFilters = nullptr;
    LPALDELETEFILTERS deleteFilters = nullptr;
    LPALFILTERI filteri = nullptr;
    LPALFILTERF filterf = nullptr;
};

struct Output {
    std::mutex lock;  // every OpenAL call and every voice's play state
    ALCdevice* device = nullptr;
    ALCcontext* context = nullptr;
    bool loopback = false;
    u32 maxSources = 0;
    std::vector<std::unique_ptr<PoolSource>> sources;  // every source made
    std::vector<PoolSource*> idle;
    std::vector<AudioVoice*> playing;
    u32 opening = 0;           // counts the openings; copies of an earlier one are gone
    std::vector<i16> baked;    // an unplaced copy being made
    std::vector<AudioVoice*> feeding;  // the voices of a feeding pass
    std::string deviceName, version, vendor;
    f32 listener[3] = {0, 0, 0};
    LPALCRENDERSAMPLESSOFT render = nullptr;
    LPALDEFERUPDATESSOFT deferUpdates = nullptr;
    LPALPROCESSUPDATESSOFT processUpdates = nullptr;
    bool deferred = false;
    bool hasEfx = false;
    Efx efx;
    ALuint effect = 0;
    ALuint slot = 0;
    i16 scratch[CHUNK_FRAMES * 2];  // one queued buffer's samples, converted

    HThread feeder = nullptr;
    std::mutex wakeLock;
    std::condition_variable wake;
    bool stopFeeder = false;
};

Output& O() {
    static Output output;
    return output;
}

f32 MbToGain(i32 mb) {
    return std::pow(10.0f, (f32)mb / 2000.0f);
}

// Converts a run of the voice's samples into the form its source takes, at `to`: stereo with the
// pan applied for unplaced voices, mono as it is for placed ones. Answers the samples written.
u32 Convert(const AudioVoice* v, const u8* from, u32 bytes, i16* to) {
    u32 frames = bytes / v->frameBytes;
    if (v->positional) {
        memcpy(to, from, (size_t)frames * 2);
        return frames;
    }
    f32 gl, gr;
    AudioPanGains(v->pan, &gl, &gr);
    AudioPanToStereo(reinterpret_cast<const i16*>(from), frames, v->channels, gl, gr, to);
    return frames * 2;
}

ALenum SourceFormat(const AudioVoice* v) {
    return v->positional ? AL_FORMAT_MONO16 : AL_FORMAT_STEREO16;
}

f32 DistanceToListener(const AudioVoice* v) {
    const Output& o = O();
    f32 dx = v->place[0] - o.listener[0], dy = v->place[1] - o.listener[1], dz = v->place[2] - o.listener[2];
    return std::sqrt(dx * dx + dy * dy + dz * dz);
}

void ApplyGain(AudioVoice* v) {
    f32 gain = v->gain;
    if (v->positional && v->muteAtMax && DistanceToListener(v) > v->maxDistance)
        gain = 0;
    alSourcef(v->src->source, AL_GAIN, gain);
}

void ApplyFilters(AudioVoice* v) {
    Output& o = O();
    if (!o.hasEfx)
        return;
    ALuint source = v->src->source;
    if (!v->filtered) {
        alSourcei(source, AL_DIRECT_FILTER, AL_FILTER_NULL);
        alSource3i(source, AL_AUXILIARY_SEND_FILTER, o.slot ? (ALint)o.slot : AL_EFFECTSLOT_NULL, 0,
                   AL_FILTER_NULL);
        return;
    }
    if (!v->directFilter) {
        o.efx.genFilters(1, &v->directFilter);
        o.efx.genFilters(1, &v->sendFilter);
        o.efx.filteri(v->directFilter, AL_FILTER_TYPE, AL_FILTER_LOWPASS);
        o.efx.filteri(v->sendFilter, AL_FILTER_TYPE, AL_FILTER_LOWPASS);
    }
    o.efx.filterf(v->directFilter, AL_LOWPASS_GAIN, v->directGain);
    o.efx.filterf(v->directFilter, AL_LOWPASS_GAINHF, v->directGainHf);
    o.efx.filterf(v->sendFilter, AL_LOWPASS_GAIN, v->sendGain);
    o.efx.filterf(v->sendFilter, AL_LOWPASS_GAINHF, v->sendGainHf);
    alSourcei(source, AL_DIRECT_FILTER, (ALint)v->directFilter);
    alSource3i(source, AL_AUXILIARY_SEND_FILTER, o.slot ? (ALint)o.slot : AL_EFFECTSLOT_NULL, 0,
               (ALint)v->sendFilter);
}

void ApplyAll(AudioVoice* v) {
    ALuint s = v->src->source;
    ApplyGain(v);
    alSourcef(s, AL_PITCH, v->pitch > 0 ? v->pitch : 1.0f);
    if (v->positional) {
        alSourcei(s, AL_DIRECT_CHANNELS_SOFT, AL_FALSE);
        alSourcei(s, AL_SOURCE_RELATIVE, AL_FALSE);
        alSource3f(s, AL_POSITION, v->place[0], v->place[1], -v->place[2]);
        alSourcef(s, AL_REFERENCE_DISTANCE, v->minDistance);
        alSourcef(s, AL_MAX_DISTANCE, v->maxDistance);
        alSourcef(s, AL_ROLLOFF_FACTOR, v->rolloff);
        alSourcei(s, AL_DISTANCE_MODEL, AL_INVERSE_DISTANCE_CLAMPED);
    } else {
        alSourcei(s, AL_DIRECT_CHANNELS_SOFT, AL_TRUE);
        alSourcei(s, AL_SOURCE_RELATIVE, AL_TRUE);
        alSource3f(s, AL_POSITION, 0, 0, 0);
        alSourcef(s, AL_ROLLOFF_FACTOR, 0);
    }
    ApplyFilters(v);
}

// Gives the voice's source back to the pool; the cursor stays where it was.
void ReleaseSource(AudioVoice* v, u32 cursor) {
    Output& o = O();
    PoolSource* p = v->src;
    if (!p)
        return;
    alSourceStop(p->source);
    alSourcei(p->source, AL_BUFFER, 0);
    if (v->fromCopy) {
        alSourcei(p->source, AL_LOOPING, AL_FALSE);
        v->store->copyPlays--;
        v->fromCopy = false;
    }
    p->freeCount = QUEUE_BUFFERS;
    for (u32 i = 0; i < QUEUE_BUFFERS; ++i)
        p->freeList[i] = p->buffers[i];
    o.idle.push_back(p);
    v->src = nullptr;
    v->playing = false;
    v->stopPos = cursor;
    o.playing.erase(std::remove(o.playing.begin(), o.playing.end(), v), o.playing.end());
}

u32 BufferIndex(const PoolSource* p, ALuint buffer) {
    for (u32 i = 0; i < QUEUE_BUFFERS; ++i)
        if (p->buffers[i] == buffer)
            return i;
    return 0;
}

// Whether a voice playing a copy came to its end.
bool CopyEnded(const AudioVoice* v) {
    ALint state = 0;
    alGetSourcei(v->src->source, AL_SOURCE_STATE, &state);
    return state == AL_STOPPED;
}

u32 Cursor(AudioVoice* v) {
    if (!v->src || !v->length)
        return v->stopPos;
    ALint offset = 0;
    alGetSourcei(v->src->source, AL_SAMPLE_OFFSET, &offset);
    if (v->fromCopy) {
        if (CopyEnded(v))
            return v->length - v->frameBytes;
        return (u32)(((u64)(offset > 0 ? offset : 0) * v->frameBytes) % v->length);
    }
    u64 at = (u64)v->startPos + v->consumed + (u64)(offset > 0 ? offset : 0) * v->frameBytes;
    if (!v->looping && v->fedEnd && at >= v->length)
        return v->length - v->frameBytes;
    return (u32)(at % v->length);
}

// One voice's share of a feeder pass, with the output lock held.
void Feed(AudioVoice* v) {
    Output& o = O();
    PoolSource* p = v->src;
    if (v->fromCopy) {
        // OpenAL loops a looping copy; one played once ends by itself.
        if (!v->looping && CopyEnded(v))
            ReleaseSource(v, 0);
        return;
    }
    ALint processed = 0;
    alGetSourcei(p->source, AL_BUFFERS_PROCESSED, &processed);
    while (processed-- > 0) {
        ALuint b = 0;
        alSourceUnqueueBuffers(p->source, 1, &b);
        v->consumed += p->bufferBytes[BufferIndex(p, b)];
        p->freeList[p->freeCount++] = b;
    }
    if (p->freeCount && !v->fedEnd && v->store->lock.try_lock()) {
        const u8* data = v->store->bytes.data();
        u32 chunk = CHUNK_FRAMES * v->frameBytes;
        while (p->freeCount && !v->fedEnd) {
            u32 samples = 0;
            u32 taken = 0;
            while (taken < chunk) {
                u32 run = std::min(chunk - taken, v->length - v->feedPos);
                samples += Convert(v, data + v->feedPos, run, o.scratch + samples);
                taken += run;
                v->feedPos += run;
                if (v->feedPos >= v->length) {
                    if (!v->looping) {
                        v->fedEnd = true;
                        break;
                    }
                    v->feedPos = 0;
                }
            }
            if (!taken)
                break;
            ALuint b = p->freeList[--p->freeCount];
            p->bufferBytes[BufferIndex(p, b)] = taken;
            alBufferData(b, SourceFormat(v), o.scratch, (ALsizei)(samples * sizeof(i16)), (ALsizei)v->rate);
            alSourceQueueBuffers(p->source, 1, &b);
        }
        v->store->lock.unlock();
    }
    ALint queued = 0, state = 0;
    alGetSourcei(p->source, AL_BUFFERS_QUEUED, &queued);
    alGetSourcei(p->source, AL_SOURCE_STATE, &state);
    if (queued == 0 && v->fedEnd) {
        ReleaseSource(v, 0);
        return;
    }
    if (queued > 0 && state != AL_PLAYING)
        alSourcePlay(p->source);
}

// Moves a voice playing a copy onto the stream, from its cursor on.
void StreamFromCursor(AudioVoice* v) {
    if (CopyEnded(v)) {
        ReleaseSource(v, 0);
        return;
    }
    u32 at = Cursor(v);
    ALuint source = v->src->source;
    alSourceStop(source);
    alSourcei(source, AL_BUFFER, 0);
    alSourcei(source, AL_LOOPING, AL_FALSE);
    v->store->copyPlays--;
    v->fromCopy = false;
    v->fedEnd = false;
    v->startPos = at;
    v->feedPos = at;
    v->consumed = 0;
    Feed(v);
}

// Starts the voice's source on a copy of its samples from `from`, making the copy when the
// samples changed since; false when the voice must stream: its samples stream for good, are
// being written, or an older copy still plays.
bool PlayCopy(AudioVoice* v, u32 from) {
    Output& o = O();
    SampleStore& store = *v->store;
    if (store.streams || !store.lock.try_lock())
        return false;
    std::lock_guard<std::mutex> samples(store.lock, std::adopt_lock);
    StaticCopy& copy = v->positional ? store.copy : v->copy;
    if (copy.opening != o.opening)
        copy.buffer = 0;  // went with the output it was made on
    if (!copy.buffer || copy.version != store.version || (!v->positional && copy.pan != v->pan)) {
        // The placed voices' copy cannot change under the voices playing it (they are about to
        // stream: the samples were written).
        if (v->positional && store.copyPlays > 0)
            return false;
        if ((u64)v->length * (v->positional ? 1 : 2 / v->channels) > (u64)INT32_MAX)
            return false;
        alGetError();
        if (!copy.buffer)
            alGenBuffers(1, &copy.buffer);
        if (alGetError() != AL_NO_ERROR) {
            copy.buffer = 0;
            return false;
        }
        copy.opening = o.opening;
        copy.version = store.version;
        copy.pan = v->pan;
        if (v->positional) {
            alBufferData(copy.buffer, AL_FORMAT_MONO16, store.bytes.data(), (ALsizei)v->length, (ALsizei)v->rate);
        } else {
            u32 frames = v->length / v->frameBytes;
            o.baked.resize((size_t)frames * 2);
            f32 gl, gr;
            AudioPanGains(v->pan, &gl, &gr);
            AudioPanToStereo(reinterpret_cast<const i16*>(store.bytes.data()), frames, v->channels, gl, gr,
                             o.baked.data());
            alBufferData(copy.buffer, AL_FORMAT_STEREO16, o.baked.data(), (ALsizei)(o.baked.size() * sizeof(i16)),
                         (ALsizei)v->rate);
        }
        if (alGetError() != AL_NO_ERROR) {
            copy.version = ~0ull;  // holds nothing usable
            return false;
        }
    }
    ALuint source = v->src->source;
    alSourcei(source, AL_BUFFER, (ALint)copy.buffer);
    alSourcei(source, AL_LOOPING, v->looping ? AL_TRUE : AL_FALSE);
    alSourcei(source, AL_SAMPLE_OFFSET, (ALint)(from / v->frameBytes));
    alSourcePlay(source);
    v->fromCopy = true;
    store.copyPlays++;
    return true;
}

// Deletes a copy made on the open output.
void DeleteCopy(StaticCopy* copy) {
    Output& o = O();
    if (copy->buffer && copy->opening == o.opening && o.context)
        alDeleteBuffers(1, &copy->buffer);
    copy->buffer = 0;
}

void FeedAll() {
    Output& o = O();
    // Feed may release a voice, which leaves the list.
    o.feeding.assign(o.playing.begin(), o.playing.end());
    for (AudioVoice* v : o.feeding)
        Feed(v);
}

u32 FeederMain(ThreadRec*) {
    Output& o = O();
    std::unique_lock<std::mutex> wake(o.wakeLock);
    while (!o.stopFeeder) {
        wake.unlock();
        {
            std::lock_guard<std::mutex> guard(o.lock);
            FeedAll();
        }
        wake.lock();
        o.wake.wait_for(wake, std::chrono::milliseconds(FEED_PERIOD_MS), [&] { return o.stopFeeder; });
    }
    return 0;
}

template <typename T>
void Find(T* proc, const char* name) {
    *proc = reinterpret_cast<T>(alGetProcAddress(name));
}

void SetUpEfx(Output& o) {
    o.hasEfx = false;
    if (!alcIsExtensionPresent(o.device, "ALC_EXT_EFX"))
        return;
    Efx& e = o.efx;
    Find(&e.genEffects, "alGenEffects");
    Find(&e.deleteEffects, "alDeleteEffects");
    Find(&e.effecti, "alEffecti");
    Find(&e.effectf, "alEffectf");
    Find(&e.effectfv, "alEffectfv");
    Find(&e.genSlots, "alGenAuxiliaryEffectSlots");
    Find(&e.deleteSlots, "alDeleteAuxiliaryEffectSlots");
    Find(&e.sloti, "alAuxiliaryEffectSloti");
    Find(&e.genFilters, "alGenFilters");
    Find(&e.deleteFilters, "alDeleteFilters");
    Find(&e.filteri, "alFilteri");
    Find(&e.filterf, "alFilterf");
    o.hasEfx = e.genEffects && e.deleteEffects && e.effecti && e.effectf && e.effectfv && e.genSlots &&
               e.deleteSlots && e.sloti && e.genFilters && e.deleteFilters && e.filteri && e.filterf;
}

void ReleaseVoiceFilters(AudioVoice* v) {
    Output& o = O();
    if (v->directFilter && o.hasEfx && o.context) {
        o.efx.deleteFilters(1, &v->directFilter);
        o.efx.deleteFilters(1, &v->sendFilter);
    }
    v->directFilter = v->sendFilter = 0;
}

}  // namespace

void AudioPanGains(i32 panMb, f32* left, f32* right) {
    panMb = std::clamp(panMb, -10000, 10000);
    *left = panMb > 0 ? MbToGain(-panMb) : 1.0f;
    *right = panMb < 0 ? MbToGain(panMb) : 1.0f;
}

void AudioPanToStereo(const i16* from, u32 frames, u32 channels, f32 left, f32 right, i16* to) {
    u32 i = 0;
#if defined(__SSE2__)
    // Eight output samples a step. Products of 16-bit samples and gains of at most 1 stay within
    // 16 bits, and the conversion rounds to nearest, ties to even, as lrint does.
    const __m128 gains = _mm_setr_ps(left, right, left, right);
    auto scale = [&](__m128i pairs) {
        // pairs: four 16-bit (left, right) values; sign-extended into 32-bit lanes, scaled.
        __m128i lo = _mm_srai_epi32(_mm_unpacklo_epi16(pairs, pairs), 16);
        __m128i hi = _mm_srai_epi32(_mm_unpackhi_epi16(pairs, pairs), 16);
        __m128i l = _mm_cvtps_epi32(_mm_mul_ps(_mm_cvtepi32_ps(lo), gains));
        __m128i h = _mm_cvtps_epi32(_mm_mul_ps(_mm_cvtepi32_ps(hi), gains));
        return _mm_packs_epi32(l, h);
    };
    if (channels == 2) {
        for (; i + 4 <= frames; i += 4) {
            __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i*>(from + i * 2));
            _mm_storeu_si128(reinterpret_cast<__m128i*>(to + i * 2), scale(x));
        }
    } else {
        for (; i + 8 <= frames; i += 8) {
            __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i*>(from + i));
            _mm_storeu_si128(reinterpret_cast<__m128i*>(to + i * 2), scale(_mm_unpacklo_epi16(x, x)));
            _mm_storeu_si128(reinterpret_cast<__m128i*>(to + i * 2 + 8), scale(_mm_unpackhi_epi16(x, x)));
        }
    }
#endif
    for (; i < frames; ++i) {
        f32 l = channels == 2 ? from[i * 2] : from[i];
        f32 r = channels == 2 ? from[i * 2 + 1] : from[i];
        to[i * 2] = (i16)std::lrint(l * left);
        to[i * 2 + 1] = (i16)std::lrint(r * right);
    }
}

bool AudioOpen(const AudioOpenParams& params) {
    Output& o = O();
    std::lock_guard<std::mutex> guard(o.lock);
    if (o.device)
        return false;
    o.loopback = params.loopback;
    if (params.loopback) {
        auto open = reinterpret_cast<LPALCLOOPBACKOPENDEVICESOFT>(alcGetProcAddress(nullptr, "alcLoopbackOpenDeviceSOFT"));
        o.render = reinterpret_cast<LPALCRENDERSAMPLESSOFT>(alcGetProcAddress(nullptr, "alcRenderSamplesSOFT"));
        if (!open || !o.render)
            return false;
        o.device = open(nullptr);
    } else {
        RouteAlsaErrors();
        o.device = alcOpenDevice(params.device);
    }
    if (!o.device) {
        LogMsg(1, "Audio: no output device could be opened");
        return false;
    }
    o.maxSources = params.maxSources ? params.maxSources : 1;
    ++o.opening;
    ALCint attrs[16];
    int n = 0;
    attrs[n++] = ALC_MONO_SOURCES;
    attrs[n++] = (ALCint)o.maxSources;
    attrs[n++] = ALC_STEREO_SOURCES;
    attrs[n++] = (ALCint)o.maxSources;
    if (params.loopback) {
        attrs[n++] = ALC_FORMAT_CHANNELS_SOFT;
        attrs[n++] = ALC_STEREO_SOFT;
        attrs[n++] = ALC_FORMAT_TYPE_SOFT;
        attrs[n++] = ALC_FLOAT_SOFT;
        attrs[n++] = ALC_FREQUENCY;
        attrs[n++] = (ALCint)params.loopbackRate;
        // Plain stereo: no head-related filtering, so levels and pans are exact.
        attrs[n++] = ALC_HRTF_SOFT;
        attrs[n++] = ALC_FALSE;
    }
    attrs[n] = 0;
    o.context = alcCreateContext(o.device, attrs);
    if (!o.context || !alcMakeContextCurrent(o.context)) {
        if (o.context)
            alcDestroyContext(o.context);
        alcCloseDevice(o.device);
        o.context = nullptr;
        o.device = nullptr;
        LogMsg(1, "Audio: the output device refused a context");
        return false;
    }
    const ALCchar* name = alcGetString(o.device, ALC_DEVICE_SPECIFIER);
    o.deviceName = name ? name : "";
    const ALchar* version = alGetString(AL_VERSION);
    const ALchar* vendor = alGetString(AL_VENDOR);
    o.version = version ? version : "";
    o.vendor = vendor ? vendor : "";
    o.deferUpdates = reinterpret_cast<LPALDEFERUPDATESSOFT>(alGetProcAddress("alDeferUpdatesSOFT"));
    o.processUpdates = reinterpret_cast<LPALPROCESSUPDATESSOFT>(alGetProcAddress("alProcessUpdatesSOFT"));
    alEnable(AL_SOURCE_DISTANCE_MODEL);
    alDistanceModel(AL_INVERSE_DISTANCE_CLAMPED);
    for (f32& c : o.listener)
        c = 0;
    SetUpEfx(o);
    if (!params.loopback) {
        o.stopFeeder = false;
        o.feeder = ThreadCreate(FeederMain, nullptr, u"AudioFeeder");
    }
    return true;
}

void AudioClose() {
    Output& o = O();
    if (o.feeder) {
        {
            std::lock_guard<std::mutex> wake(o.wakeLock);
            o.stopFeeder = true;
        }
        o.wake.notify_all();
        ThreadWaitAndClose(o.feeder);
        o.feeder = nullptr;
    }
    std::lock_guard<std::mutex> guard(o.lock);
    if (!o.device)
        return;
    while (!o.playing.empty()) {
        AudioVoice* v = o.playing.back();
        ReleaseSource(v, Cursor(v));
    }
    for (auto& p : o.sources) {
        alDeleteSources(1, &p->source);
        alDeleteBuffers(QUEUE_BUFFERS, p->buffers);
    }
    o.sources.clear();
    o.idle.clear();
    if (o.hasEfx) {
        if (o.slot)
            o.efx.deleteSlots(1, &o.slot);
        if (o.effect)
            o.efx.deleteEffects(1, &o.effect);
    }
    o.slot = o.effect = 0;
    alcMakeContextCurrent(nullptr);
    alcDestroyContext(o.context);
    alcCloseDevice(o.device);
    o.context = nullptr;
    o.device = nullptr;
    o.render = nullptr;
    o.hasEfx = false;
    o.deferred = false;
    o.deviceName.clear();
    o.version.clear();
    o.vendor.clear();
}

bool AudioIsOpen() {
    std::lock_guard<std::mutex> guard(O().lock);
    return O().device != nullptr;
}

bool AudioIsLoopback() {
    std::lock_guard<std::mutex> guard(O().lock);
    return O().device && O().loopback;
}

const char* AudioGetDeviceName() {
    return O().deviceName.c_str();
}
const char* AudioGetVersion() {
    return O().version.c_str();
}
const char* AudioGetVendor() {
    return O().vendor.c_str();
}

std::vector<std::string> AudioListDevices() {
    std::vector<std::string> names;
    const ALCchar* def = alcGetString(nullptr, ALC_DEFAULT_DEVICE_SPECIFIER);
    if (def && *def)
        names.push_back(def);
    const ALCchar* list = alcGetString(nullptr, ALC_DEVICE_SPECIFIER);
    for (const ALCchar* at = list; at && *at; at += std::strlen(at) + 1)
        if (names.empty() || names[0] != at)
            names.push_back(at);
    return names;
}

u32 AudioGetPlayingCount() {
    std::lock_guard<std::mutex> guard(O().lock);
    return (u32)O().playing.size();
}

u32 AudioGetStreamingCount() {
    std::lock_guard<std::mutex> guard(O().lock);
    u32 n = 0;
    for (const AudioVoice* v : O().playing)
        n += v->fromCopy ? 0 : 1;
    return n;
}

u32 AudioGetMaxSources() {
    return O().maxSources;
}

void AudioRender(f32* out, u32 frames) {
    Output& o = O();
    std::lock_guard<std::mutex> guard(o.lock);
    if (!o.device || !o.loopback) {
        std::fill(out, out + (size_t)frames * 2, 0.0f);
        return;
    }
    while (frames) {
        u32 step = std::min(frames, RENDER_STEP);
        FeedAll();
        o.render(o.device, out, (ALCsizei)step);
        out += step * 2;
        frames -= step;
    }
    FeedAll();
}

AudioVoice* AudioVoiceCreate(u32 channels, u32 rate, u32 bytes, bool positional, const void* samples) {
    if ((channels != 1 && channels != 2) || !rate || rate > 384000 || bytes < channels * 2u)
        return nullptr;
    auto* v = new AudioVoice;
    v->store = std::make_shared<SampleStore>();
    v->channels = channels;
    v->rate = rate;
    v->frameBytes = channels * 2;
    v->length = bytes - bytes % v->frameBytes;
    if (samples)
        v->store->bytes.assign(static_cast<const u8*>(samples), static_cast<const u8*>(samples) + bytes);
    else
        v->store->bytes.assign(bytes, 0);
    v->positional = positional && channels == 1;
    return v;
}

AudioVoice* AudioVoiceDuplicate(AudioVoice* voice) {
    std::lock_guard<std::mutex> guard(O().lock);
    auto* v = new AudioVoice;
    v->store = voice->store;
    v->channels = voice->channels;
    v->rate = voice->rate;
    v->frameBytes = voice->frameBytes;
    v->length = voice->length;
    v->positional = voice->positional;
    v->gain = voice->gain;
    v->pitch = voice->pitch;
    v->pan = voice->pan;
    return v;
}

void AudioVoiceDestroy(AudioVoice* voice) {
    if (!voice)
        return;
    {
        std::lock_guard<std::mutex> guard(O().lock);
        ReleaseSource(voice, 0);
        ReleaseVoiceFilters(voice);
        DeleteCopy(&voice->copy);
        if (voice->store.use_count() == 1)
            DeleteCopy(&voice->store->copy);
    }
    delete voice;
}

u32 AudioVoiceBytes(const AudioVoice* voice) {
    return (u32)voice->store->bytes.size();
}
u32 AudioVoiceChannels(const AudioVoice* voice) {
    return voice->channels;
}
u32 AudioVoiceRate(const AudioVoice* voice) {
    return voice->rate;
}
bool AudioVoiceIsPositional(const AudioVoice* voice) {
    return voice->positional;
}

u8* AudioVoiceBeginWrite(AudioVoice* voice) {
    voice->store->lock.lock();
    return voice->store->bytes.data();
}

void AudioVoiceEndWrite(AudioVoice* voice) {
    SampleStore& store = *voice->store;
    ++store.version;
    store.lock.unlock();
    // A change the voices playing a copy would not hear: they stream from here on.
    if (!store.copyPlays)
        return;
    Output& o = O();
    std::lock_guard<std::mutex> guard(o.lock);
    std::vector<AudioVoice*> voices = o.playing;
    for (AudioVoice* v : voices)
        if (v->store.get() == &store && v->fromCopy) {
            store.streams = true;
            StreamFromCursor(v);
        }
}

namespace {

// Starts the voice on a source from `from`, with the output lock held.
bool PlayLocked(AudioVoice* v, u32 from, bool looping) {
    Output& o = O();
    if (v->src)
        ReleaseSource(v, from);
    if (o.idle.empty()) {
        if (o.sources.size() >= o.maxSources)
            return false;
        auto p = std::make_unique<PoolSource>();
        alGetError();
        alGenSources(1, &p->source);
        if (alGetError() != AL_NO_ERROR)
            return false;
        alGenBuffers(QUEUE_BUFFERS, p->buffers);
        if (alGetError() != AL_NO_ERROR) {
            alDeleteSources(1, &p->source);
            return false;
        }
        for (u32 i = 0; i < QUEUE_BUFFERS; ++i)
            p->freeList[i] = p->buffers[i];
        o.idle.push_back(p.get());
        o.sources.push_back(std::move(p));
    }
    v->src = o.idle.back();
    o.idle.pop_back();
    v->looping = looping;
    v->playing = true;
    v->fedEnd = false;
    v->startPos = from % v->length;
    v->feedPos = v->startPos;
    v->consumed = 0;
    ApplyAll(v);
    o.playing.push_back(v);
    if (!PlayCopy(v, v->startPos)) {
        alSourcei(v->src->source, AL_LOOPING, AL_FALSE);
        Feed(v);
    }
    return v->src != nullptr;
}

}  // namespace

bool AudioVoicePlay(AudioVoice* v, bool looping) {
    Output& o = O();
    std::lock_guard<std::mutex> guard(o.lock);
    if (!o.device || !v->length)
        return false;
    return PlayLocked(v, v->src ? Cursor(v) : v->stopPos, looping);
}

void AudioVoiceStop(AudioVoice* v) {
    std::lock_guard<std::mutex> guard(O().lock);
    if (v->src)
        ReleaseSource(v, Cursor(v));
}

void AudioVoiceSetLooping(AudioVoice* v, bool looping) {
    std::lock_guard<std::mutex> guard(O().lock);
    v->looping = looping;
    if (v->src && v->fromCopy)
        alSourcei(v->src->source, AL_LOOPING, looping ? AL_TRUE : AL_FALSE);
}

bool AudioVoiceIsPlaying(AudioVoice* v) {
    std::lock_guard<std::mutex> guard(O().lock);
    return v->src != nullptr;
}

bool AudioVoiceIsLooping(AudioVoice* v) {
    std::lock_guard<std::mutex> guard(O().lock);
    return v->looping;
}

u32 AudioVoiceGetPosition(AudioVoice* v) {
    std::lock_guard<std::mutex> guard(O().lock);
    return Cursor(v);
}

void AudioVoiceSetPosition(AudioVoice* v, u32 bytes) {
    std::lock_guard<std::mutex> guard(O().lock);
    u32 at = v->length ? (bytes - bytes % v->frameBytes) % v->length : 0;
    if (!v->src) {
        v->stopPos = at;
        return;
    }
    PlayLocked(v, at, v->looping);
}

void AudioVoiceSetGain(AudioVoice* v, f32 gain) {
    std::lock_guard<std::mutex> guard(O().lock);
    v->gain = std::clamp(gain, 0.0f, 1.0f);
    if (v->src)
        ApplyGain(v);
}

void AudioVoiceSetPitch(AudioVoice* v, f32 pitch) {
    std::lock_guard<std::mutex> guard(O().lock);
    v->pitch = pitch > 0 && std::isfinite(pitch) ? pitch : 1.0f;
    if (v->src)
        alSourcef(v->src->source, AL_PITCH, v->pitch);
}

void AudioVoiceSetPan(AudioVoice* v, i32 panMb) {
    std::lock_guard<std::mutex> guard(O().lock);
    panMb = std::clamp(panMb, -10000, 10000);
    if (panMb == v->pan)
        return;
    v->pan = panMb;
    // An unplaced copy carries the pan it was made with.
    if (v->src && v->fromCopy && !v->positional)
        StreamFromCursor(v);
}

void AudioVoiceSetPlace(AudioVoice* v, const f32* position) {
    std::lock_guard<std::mutex> guard(O().lock);
    for (int i = 0; i < 3; ++i)
        v->place[i] = std::isfinite(position[i]) ? position[i] : 0.0f;
    if (v->src && v->positional) {
        alSource3f(v->src->source, AL_POSITION, v->place[0], v->place[1], -v->place[2]);
        ApplyGain(v);
    }
}

void AudioVoiceSetDistances(AudioVoice* v, f32 minDistance, f32 maxDistance, bool muteAtMax) {
    std::lock_guard<std::mutex> guard(O().lock);
    v->minDistance = minDistance > 0 && std::isfinite(minDistance) ? minDistance : 1.0f;
    v->maxDistance = maxDistance >= v->minDistance && std::isfinite(maxDistance) ? maxDistance : v->minDistance;
    v->muteAtMax = muteAtMax;
    if (v->src && v->positional) {
        alSourcef(v->src->source, AL_REFERENCE_DISTANCE, v->minDistance);
        alSourcef(v->src->source, AL_MAX_DISTANCE, v->maxDistance);
        ApplyGain(v);
    }
}

void AudioVoiceSetRolloff(AudioVoice* v, f32 rolloff) {
    std::lock_guard<std::mutex> guard(O().lock);
    v->rolloff = rolloff >= 0 && std::isfinite(rolloff) ? rolloff : 1.0f;
    if (v->src && v->positional)
        alSourcef(v->src->source, AL_ROLLOFF_FACTOR, v->rolloff);
}

void AudioVoiceSetFilters(AudioVoice* v, f32 directGain, f32 directGainHf, f32 sendGain, f32 sendGainHf) {
    std::lock_guard<std::mutex> guard(O().lock);
    auto unit = [](f32 g) { return std::isfinite(g) ? std::clamp(g, 0.0f, 1.0f) : 1.0f; };
    v->directGain = unit(directGain);
    v->directGainHf = unit(directGainHf);
    v->sendGain = unit(sendGain);
    v->sendGainHf = unit(sendGainHf);
    v->filtered = true;
    if (v->src)
        ApplyFilters(v);
}

void AudioSetListener(const f32* position, const f32* forward, const f32* up) {
    Output& o = O();
    std::lock_guard<std::mutex> guard(o.lock);
    if (!o.device)
        return;
    for (int i = 0; i < 3; ++i)
        o.listener[i] = std::isfinite(position[i]) ? position[i] : 0.0f;
    alListener3f(AL_POSITION, o.listener[0], o.listener[1], -o.listener[2]);
    ALfloat orientation[6] = {forward[0], forward[1], -forward[2], up[0], up[1], -up[2]};
    alListenerfv(AL_ORIENTATION, orientation);
    for (AudioVoice* v : o.playing)
        if (v->positional && v->muteAtMax)
            ApplyGain(v);
}

void AudioBeginUpdate() {
    Output& o = O();
    std::lock_guard<std::mutex> guard(o.lock);
    if (o.device && !o.deferred && o.deferUpdates) {
        o.deferUpdates();
        o.deferred = true;
    }
}

void AudioEndUpdate() {
    Output& o = O();
    std::lock_guard<std::mutex> guard(o.lock);
    if (o.device && o.deferred) {
        o.processUpdates();
        o.deferred = false;
    }
}

bool AudioHasEfx() {
    std::lock_guard<std::mutex> guard(O().lock);
    return O().hasEfx;
}

bool AudioSetReverb(const AudioReverb& r) {
    Output& o = O();
    std::lock_guard<std::mutex> guard(o.lock);
    if (!o.device || !o.hasEfx)
        return false;
    Efx& e = o.efx;
    if (!o.effect) {
        alGetError();
        e.genEffects(1, &o.effect);
        e.genSlots(1, &o.slot);
        if (alGetError() != AL_NO_ERROR)
            return false;
        e.effecti(o.effect, AL_EFFECT_TYPE, AL_EFFECT_EAXREVERB);
    }
    auto gain = [](i32 mb) { return std::clamp(MbToGain(mb), 0.0f, 3.16f); };
    e.effectf(o.effect, AL_EAXREVERB_DENSITY, std::clamp(r.density, 0.0f, 1.0f));
    e.effectf(o.effect, AL_EAXREVERB_DIFFUSION, std::clamp(r.diffusion, 0.0f, 1.0f));
    e.effectf(o.effect, AL_EAXREVERB_GAIN, std::min(gain(r.room), 1.0f));
    e.effectf(o.effect, AL_EAXREVERB_GAINHF, std::min(gain(r.roomHf), 1.0f));
    e.effectf(o.effect, AL_EAXREVERB_GAINLF, std::min(gain(r.roomLf), 1.0f));
    e.effectf(o.effect, AL_EAXREVERB_DECAY_TIME, std::clamp(r.decayTime, 0.1f, 20.0f));
    e.effectf(o.effect, AL_EAXREVERB_DECAY_HFRATIO, std::clamp(r.decayHfRatio, 0.1f, 2.0f));
    e.effectf(o.effect, AL_EAXREVERB_DECAY_LFRATIO, std::clamp(r.decayLfRatio, 0.1f, 2.0f));
    e.effectf(o.effect, AL_EAXREVERB_REFLECTIONS_GAIN, gain(r.reflections));
    e.effectf(o.effect, AL_EAXREVERB_REFLECTIONS_DELAY, std::clamp(r.reflectionsDelay, 0.0f, 0.3f));
    e.effectf(o.effect, AL_EAXREVERB_LATE_REVERB_GAIN, std::min(gain(r.reverb), 10.0f));
    e.effectf(o.effect, AL_EAXREVERB_LATE_REVERB_DELAY, std::clamp(r.reverbDelay, 0.0f, 0.1f));
    e.effectf(o.effect, AL_EAXREVERB_ECHO_TIME, std::clamp(r.echoTime, 0.075f, 0.25f));
    e.effectf(o.effect, AL_EAXREVERB_ECHO_DEPTH, std::clamp(r.echoDepth, 0.0f, 1.0f));
    e.effectf(o.effect, AL_EAXREVERB_MODULATION_TIME, std::clamp(r.modulationTime, 0.04f, 4.0f));
    e.effectf(o.effect, AL_EAXREVERB_MODULATION_DEPTH, std::clamp(r.modulationDepth, 0.0f, 1.0f));
    e.effectf(o.effect, AL_EAXREVERB_AIR_ABSORPTION_GAINHF,
              std::clamp(MbToGain((i32)(r.airAbsorptionHf * 100.0f)), 0.892f, 1.0f));
    e.effectf(o.effect, AL_EAXREVERB_HFREFERENCE, std::clamp(r.hfReference, 1000.0f, 20000.0f));
    e.effectf(o.effect, AL_EAXREVERB_LFREFERENCE, std::clamp(r.lfReference, 20.0f, 1000.0f));
    e.effectf(o.effect, AL_EAXREVERB_ROOM_ROLLOFF_FACTOR, std::clamp(r.roomRolloff, 0.0f, 10.0f));
    e.sloti(o.slot, AL_EFFECTSLOT_EFFECT, r.on ? (ALint)o.effect : AL_EFFECT_NULL);
    for (AudioVoice* v : o.playing)
        ApplyFilters(v);
    return true;
}
