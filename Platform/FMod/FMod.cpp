// The mixing kit's interface on the audio output: systems, drivers, sounds and channels, and
// the test mode's script and record.
#include "Platform/FMod/FMod.h"

#include <algorithm>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <string>
#include <vector>

#include "Base/Services/Deploy.h"
#include "Platform/Audio/Audio.h"
#include "Platform/FMod/FModTest.h"

// A loaded sound: it owns the voice that holds the samples and is never itself started here.
// FMOD_System_PlaySound plays duplicates of it, so one sound can run on several channels at once,
// and FMOD_Sound_Release destroys the voice.
struct FMOD_SOUND {
    AudioVoice* samples = nullptr;  // the samples; channels play duplicates of it
    FMOD_MODE mode = 0;
    i32 channels = 1;
    // Above zero once FMOD_System_CreateSound has filled it in, which FMOD_Channel_SetFrequency
    // needs because it divides by it.
    i32 frequency = 44100;
    bool locked = false;
};

struct FMOD_SYSTEM {
    // Set once FMOD_System_Init has opened the audio output. From then on the setup calls are
    // refused, and FMOD_System_Release knows that it must close the output.
    bool initialised = false;
    i32 softwareChannels = 64;
    FMOD_SPEAKERMODE speakerMode = FMOD_SPEAKERMODE_STEREO;
    u32 dspBufferLength = 1024;
    i32 dspBufferCount = 4;
    FMOD_OUTPUTTYPE output = FMOD_OUTPUTTYPE_AUTODETECT;
    // Kept here because voices made later need it too: FMOD_System_PlaySound applies it to each
    // new voice.
    f32 rolloffScale = 1.0f;
    f32 distanceFactor = 1.0f;
};

namespace {

constexpr const char* PRIMARY_DRIVER = "Primary Sound Driver";
// Must stay below 0xffff, because a handle keeps the slot number plus one in its low 16 bits.
constexpr i32 MAX_CHANNELS = 4093;

// One playing slot. It is free when voice is null; otherwise it owns the voice and only borrows
// the sound.
struct Channel {
    // Goes up each time the slot is given a sound and survives FreeChannel, which is how ChannelOf
    // tells an old handle from the current one.
    u32 generation = 0;
    FMOD_SOUND* sound = nullptr;
    AudioVoice* voice = nullptr;
    bool paused = false;
    // Set when the voice is first asked to play. A voice that is silent because it has never run
    // must not be taken for one that has finished.
    bool started = false;
    bool looping = false;
    f32 minDistance = 1.0f;
    f32 maxDistance = 10000.0f;
};

// The state shared by all calls: the one system, its channel slots, and the test script with its
// record.
struct Kit {
    // Recursive because public calls use each other while holding it: FModTestEnd calls
    // FMOD_System_Release, and FMOD_System_PlaySound calls FMOD_Channel_SetPaused.
    std::recursive_mutex lock;
    FMOD_SYSTEM* system = nullptr;
    // Sized once by FMOD_System_Init and emptied by FMOD_System_Release. In between it doesn't
    // grow, so Channel pointers stay valid while the lock is held.
    std::vector<Channel> channels;
    bool testing = false;
    FModTestScript script;
    std::vector<std::string> calls;
};

// Built on first use, so it is ready even for a call made during static initialisation.
Kit& K() {
    static Kit kit;
    return kit;
}

// Every call passes here: it is recorded in test mode and answers a scripted fault or FMOD_OK.
FMOD_RESULT Enter(const char* name, const char* format = "", ...) {
    // The caller must hold the kit's lock, since the call list is changed here without taking it.
    Kit& k = K();
    if (!k.testing)
        return FMOD_OK;
    // Recording comes before the fault check, so a call that is made to fail still appears in the
    // list. Arguments beyond 255 characters are cut off.
    if (k.script.record) {
        char args[256];
        va_list ap;
        va_start(ap, format);
        vsnprintf(args, sizeof(args), format, ap);
        va_end(ap);
        k.calls.push_back(*args ? std::string(name) + " " + args : std::string(name));
    }
    for (const std::string& f : k.script.failing)
        if (f == name)
            return FMOD_ERR_INITIALIZATION;
    return FMOD_OK;
}

// The position in this list is the driver id that callers pass. Normally id 0 is the primary
// driver and the output devices follow from 1; in test mode the script's list is used as it is,
// with no primary added. The list is built anew for each call, so ids hold only while the set of
// devices stays the same.
std::vector<FModTestDriver> Drivers() {
    Kit& k = K();
    if (k.testing)
        return k.script.drivers;
    std::vector<FModTestDriver> drivers;
    FModTestDriver d;
    d.name = PRIMARY_DRIVER;
    drivers.push_back(d);
    for (const std::string& name : AudioListDevices()) {
        d.name = name;
        drivers.push_back(d);
    }
    return drivers;
}

// A channel handle is its slot and generation, so that a handle kept past the channel's end
// (its slot reused) is refused instead of reaching the new sound.
FMOD_CHANNEL* HandleOf(u32 index, u32 generation) {
    // Slot 2 in generation 5 gives (5 << 16) | 3 = 0x50003. Adding one to the slot keeps every
    // handle non-null, even for slot 0. A 24-bit generation above 16 bits of slot needs 40 bits,
    // so pointers must be 64 bits wide.
    return reinterpret_cast<FMOD_CHANNEL*>((uintptr_t)(((u64)generation << 16) | (index + 1)));
}

// Turns a handle back into its slot, or null if the slot number is out of range, the slot is free,
// or it has since been given another sound. The result is good only while the caller holds the
// lock.
Channel* ChannelOf(FMOD_CHANNEL* handle) {
    Kit& k = K();
    uintptr_t h = reinterpret_cast<uintptr_t>(handle);
    u32 index = (u32)(h & 0xffff);
    if (!index || index > k.channels.size())
        return nullptr;
    Channel& c = k.channels[index - 1];
    if (!c.voice || c.generation != (u32)(h >> 16))
        return nullptr;
    return &c;
}

// Destroys the voice and marks the slot free. The generation is left alone on purpose: resetting
// it would let old handles match again.
void FreeChannel(Channel* c) {
    AudioVoiceDestroy(c->voice);
    c->voice = nullptr;
    c->sound = nullptr;
    c->started = false;
    c->paused = false;
}

// A channel that has played to its end is free again.
bool IsFree(Channel& c) {
    if (!c.voice)
        return true;
    if (c.started && !c.paused && !AudioVoiceIsPlaying(c.voice)) {
        FreeChannel(&c);
        return true;
    }
    return false;
}

}  // namespace

// Starts an empty record and swaps in the script, but leaves a system that already exists as it
// is.
void FModTestBegin(const FModTestScript& script) {
    Kit& k = K();
    std::lock_guard<std::recursive_mutex> guard(k.lock);
    k.testing = true;
    k.script = script;
    k.calls.clear();
}

void FModTestEnd() {
    Kit& k = K();
    std::lock_guard<std::recursive_mutex> guard(k.lock);
    // Released while test mode is still on, and before the script is reset. The record is cleared
    // afterwards, so a test must fetch FModTestCalls before this call.
    if (k.system)
        FMOD_System_Release(k.system);
    k.testing = false;
    k.script = FModTestScript();
    k.calls.clear();
}

std::vector<std::string> FModTestCalls() {
    std::lock_guard<std::recursive_mutex> guard(K().lock);
    return K().calls;
}

FMOD_RESULT FMOD_System_Create(FMOD_SYSTEM** system) {
    Kit& k = K();
    std::lock_guard<std::recursive_mutex> guard(k.lock);
    if (FMOD_RESULT r = Enter("FMOD_System_Create"))
        return r;
    // Only one system can exist at a time; a second needs FMOD_System_Release first. A null result
    // pointer gets the same error.
    if (!system || k.system)
        return FMOD_ERR_INITIALIZED;
    k.system = new FMOD_SYSTEM;
    *system = k.system;
    return FMOD_OK;
}

FMOD_RESULT FMOD_System_Release(FMOD_SYSTEM* system) {
    Kit& k = K();
    std::lock_guard<std::recursive_mutex> guard(k.lock);
    // The answer is ignored, so a scripted fault is recorded but can't keep the system from being
    // torn down.
    Enter("FMOD_System_Release");
    if (!system || system != k.system)
        return FMOD_ERR_INVALID_HANDLE;
    // Channel voices go before the output is closed. Sounds aren't tracked by the system, so they
    // remain the caller's to release.
    for (Channel& c : k.channels)
        if (c.voice)
            FreeChannel(&c);
    k.channels.clear();
    if (system->initialised)
        AudioClose();
    delete system;
    k.system = nullptr;
    return FMOD_OK;
}

FMOD_RESULT FMOD_System_GetNumDrivers(FMOD_SYSTEM* system, i32* numdrivers) {
    std::lock_guard<std::recursive_mutex> guard(K().lock);
    if (FMOD_RESULT r = Enter("FMOD_System_GetNumDrivers"))
        return r;
    if (!system || !numdrivers)
        return FMOD_ERR_INVALID_PARAM;
    *numdrivers = (i32)Drivers().size();
    return FMOD_OK;
}

FMOD_RESULT FMOD_System_GetDriverInfo(FMOD_SYSTEM* system, i32 id, char* name, i32 namelen, void* guid) {
    std::lock_guard<std::recursive_mutex> guard(K().lock);
    if (FMOD_RESULT r = Enter("FMOD_System_GetDriverInfo", "%d", id))
        return r;
    std::vector<FModTestDriver> drivers = Drivers();
    if (!system || id < 0 || id >= (i32)drivers.size())
        return FMOD_ERR_INVALID_PARAM;
    // A name too long for the buffer is cut but still ends in a zero.
    if (name && namelen > 0)
        snprintf(name, (size_t)namelen, "%s", drivers[(size_t)id].name.c_str());
    // The caller's block must hold 16 bytes. Each driver gets the same zeros, so drivers can't be
    // told apart by it.
    if (guid)
        memset(guid, 0, 16);
    return FMOD_OK;
}

FMOD_RESULT FMOD_System_GetDriverCaps(FMOD_SYSTEM* system, i32 id, FMOD_CAPS* caps, i32* minfrequency,
                                      i32* maxfrequency, FMOD_SPEAKERMODE* controlpanelspeakermode) {
    std::lock_guard<std::recursive_mutex> guard(K().lock);
    if (FMOD_RESULT r = Enter("FMOD_System_GetDriverCaps", "%d", id))
        return r;
    std::vector<FModTestDriver> drivers = Drivers();
    if (!system || id < 0 || id >= (i32)drivers.size())
        return FMOD_ERR_INVALID_PARAM;
    const FModTestDriver& d = drivers[(size_t)id];
    // Each output pointer is optional; null ones are skipped.
    if (caps)
        *caps = d.caps;
    if (minfrequency)
        *minfrequency = d.minFrequency;
    if (maxfrequency)
        *maxfrequency = d.maxFrequency;
    if (controlpanelspeakermode)
        *controlpanelspeakermode = d.speakerMode;
    return FMOD_OK;
}

FMOD_RESULT FMOD_System_SetSoftwareChannels(FMOD_SYSTEM* system, i32 numsoftwarechannels) {
    std::lock_guard<std::recursive_mutex> guard(K().lock);
    if (FMOD_RESULT r = Enter("FMOD_System_SetSoftwareChannels", "%d", numsoftwarechannels))
        return r;
    // Setup is accepted only between creation and FMOD_System_Init. The setters that follow keep
    // the same rule, and a null system gets the same error.
    if (!system || system->initialised)
        return FMOD_ERR_INITIALIZED;
    if (numsoftwarechannels < 0 || numsoftwarechannels > MAX_CHANNELS)
        return FMOD_ERR_INVALID_PARAM;
    system->softwareChannels = numsoftwarechannels;
    return FMOD_OK;
}

FMOD_RESULT FMOD_System_SetSpeakerMode(FMOD_SYSTEM* system, FMOD_SPEAKERMODE speakermode) {
    std::lock_guard<std::recursive_mutex> guard(K().lock);
    if (FMOD_RESULT r = Enter("FMOD_System_SetSpeakerMode", "%d", speakermode))
        return r;
    if (!system || system->initialised)
        return FMOD_ERR_INITIALIZED;
    system->speakerMode = speakermode;
    return FMOD_OK;
}

FMOD_RESULT FMOD_System_SetDSPBufferSize(FMOD_SYSTEM* system, u32 bufferlength, i32 numbuffers) {
    std::lock_guard<std::recursive_mutex> guard(K().lock);
    if (FMOD_RESULT r = Enter("FMOD_System_SetDSPBufferSize", "%u %d", bufferlength, numbuffers))
        return r;
    if (!system || system->initialised)
        return FMOD_ERR_INITIALIZED;
    if (!bufferlength || numbuffers <= 0)
        return FMOD_ERR_INVALID_PARAM;
    system->dspBufferLength = bufferlength;
    system->dspBufferCount = numbuffers;
    return FMOD_OK;
}

FMOD_RESULT FMOD_System_SetOutput(FMOD_SYSTEM* system, FMOD_OUTPUTTYPE output) {
    std::lock_guard<std::recursive_mutex> guard(K().lock);
    if (FMOD_RESULT r = Enter("FMOD_System_SetOutput", "%d", output))
        return r;
    if (!system || system->initialised)
        return FMOD_ERR_INITIALIZED;
    system->output = output;
    return FMOD_OK;
}

FMOD_RESULT FMOD_System_Init(FMOD_SYSTEM* system, i32 maxchannels, FMOD_INITFLAGS flags, void*) {
    Kit& k = K();
    std::lock_guard<std::recursive_mutex> guard(k.lock);
    if (FMOD_RESULT r = Enter("FMOD_System_Init", "%d %u", maxchannels, flags))
        return r;
    if (!system || system->initialised)
        return FMOD_ERR_INITIALIZED;
    if (maxchannels <= 0 || maxchannels > MAX_CHANNELS)
        return FMOD_ERR_INVALID_PARAM;
    i32 channels = maxchannels;
    // A test script can lower the channel count but not raise it: 128 asked for with a script
    // limit of 32 gives 32 slots and 32 sources.
    if (k.testing && k.script.maxChannels > 0)
        channels = std::min(channels, k.script.maxChannels);
    AudioOpenParams params;
    params.loopback = k.testing && k.script.loopback;
    params.maxSources = (u32)channels;
    // Opened before any state changes, so after a failure the system is still uninitialised and
    // FMOD_System_Init can be tried again.
    if (!AudioOpen(params))
        return FMOD_ERR_OUTPUT_INIT;
    k.channels.assign((size_t)channels, Channel());
    system->initialised = true;
    return FMOD_OK;
}

FMOD_RESULT FMOD_System_GetHardwareChannels(FMOD_SYSTEM* system, i32* num2d, i32* num3d, i32* total) {
    Kit& k = K();
    std::lock_guard<std::recursive_mutex> guard(k.lock);
    if (FMOD_RESULT r = Enter("FMOD_System_GetHardwareChannels"))
        return r;
    if (!system || !system->initialised)
        return FMOD_ERR_UNINITIALIZED;
    // These are reported figures, not the slots made by FMOD_System_Init. Outside tests one
    // deployment setting serves for both kinds, so a setting of 32 answers 32, 32 and a total of
    // 64.
    i32 n2 = k.testing ? k.script.hardware2d : (i32)DeployGetU32(DEPLOY_SND_KIT_CHANNELS);
    i32 n3 = k.testing ? k.script.hardware3d : n2;
    if (num2d)
        *num2d = n2;
    if (num3d)
        *num3d = n3;
    if (total)
        *total = n2 + n3;
    return FMOD_OK;
}

FMOD_RESULT FMOD_System_Update(FMOD_SYSTEM* system) {
    Kit& k = K();
    std::lock_guard<std::recursive_mutex> guard(k.lock);
    if (!system || !system->initialised)
        return FMOD_ERR_UNINITIALIZED;
    // Called for its side effect: channels that have finished are freed here.
    // FMOD_System_PlaySound does the same for the slots it looks at.
    for (Channel& c : k.channels)
        IsFree(c);
    return FMOD_OK;
}

FMOD_RESULT FMOD_System_Set3DSettings(FMOD_SYSTEM* system, f32 dopplerscale, f32 distancefactor, f32 rolloffscale) {
    Kit& k = K();
    std::lock_guard<std::recursive_mutex> guard(k.lock);
    if (FMOD_RESULT r = Enter("FMOD_System_Set3DSettings", "%g %g %g", dopplerscale, distancefactor, rolloffscale))
        return r;
    if (!system)
        return FMOD_ERR_INVALID_HANDLE;
    system->distanceFactor = distancefactor;
    // A negative, infinite or NaN scale becomes 1. The value is applied at once to the live voices
    // below and later to each new one.
    system->rolloffScale = std::isfinite(rolloffscale) && rolloffscale >= 0 ? rolloffscale : 1.0f;
    for (Channel& c : k.channels)
        if (c.voice)
            AudioVoiceSetRolloff(c.voice, system->rolloffScale);
    return FMOD_OK;
}

FMOD_RESULT FMOD_System_Set3DListenerAttributes(FMOD_SYSTEM* system, i32 listener, const FMOD_VECTOR* pos,
                                                const FMOD_VECTOR*, const FMOD_VECTOR* forward,
                                                const FMOD_VECTOR* up) {
    std::lock_guard<std::recursive_mutex> guard(K().lock);
    if (!system || listener != 0)
        return FMOD_ERR_INVALID_PARAM;
    // A null vector means these defaults, not the previous value, so passing null for the position
    // moves the listener back to the origin.
    static const FMOD_VECTOR origin{0, 0, 0}, ahead{0, 0, 1}, above{0, 1, 0};
    const FMOD_VECTOR& p = pos ? *pos : origin;
    const FMOD_VECTOR& f = forward ? *forward : ahead;
    const FMOD_VECTOR& u = up ? *up : above;
    f32 pv[3] = {p.x, p.y, p.z}, fv[3] = {f.x, f.y, f.z}, uv[3] = {u.x, u.y, u.z};
    AudioSetListener(pv, fv, uv);
    return FMOD_OK;
}

FMOD_RESULT FMOD_System_CreateSound(FMOD_SYSTEM* system, const char* data, FMOD_MODE mode,
                                    FMOD_CREATESOUNDEXINFO* exinfo, FMOD_SOUND** sound) {
    std::lock_guard<std::recursive_mutex> guard(K().lock);
    if (FMOD_RESULT r = Enter("FMOD_System_CreateSound", "%#x", mode))
        return r;
    // Only raw samples already in memory are accepted, so both mode flags are required; the check
    // below narrows this to 16-bit mono or stereo.
    if (!system || !sound || !data || !exinfo || !(mode & FMOD_OPENMEMORY) || !(mode & FMOD_OPENRAW))
        return FMOD_ERR_INVALID_PARAM;
    if (exinfo->format != FMOD_SOUND_FORMAT_PCM16 || exinfo->numchannels < 1 || exinfo->numchannels > 2 ||
        exinfo->defaultfrequency <= 0)
        return FMOD_ERR_INVALID_PARAM;
    // Made before the FMOD_SOUND, so a failure leaves nothing to free. Whether the sound is 3-D is
    // settled here from the mode.
    AudioVoice* v = AudioVoiceCreate((u32)exinfo->numchannels, (u32)exinfo->defaultfrequency, exinfo->length,
                                     (mode & FMOD_3D) != 0, data);
    if (!v)
        return FMOD_ERR_MEMORY;
    auto* s = new FMOD_SOUND;
    s->samples = v;
    s->mode = mode;
    s->channels = exinfo->numchannels;
    s->frequency = exinfo->defaultfrequency;
    *sound = s;
    return FMOD_OK;
}

FMOD_RESULT FMOD_System_PlaySound(FMOD_SYSTEM* system, FMOD_CHANNELINDEX channelid, FMOD_SOUND* sound, bool paused,
                                  FMOD_CHANNEL** channel) {
    Kit& k = K();
    std::lock_guard<std::recursive_mutex> guard(k.lock);
    if (FMOD_RESULT r = Enter("FMOD_System_PlaySound", "%d %d", channelid, paused ? 1 : 0))
        return r;
    if (!system || !system->initialised)
        return FMOD_ERR_UNINITIALIZED;
    // The caller can't choose a slot; only a request for a free one is accepted.
    if (!sound || channelid != FMOD_CHANNEL_FREE)
        return FMOD_ERR_INVALID_PARAM;
    // Takes the lowest free slot, freeing finished ones on the way. A channel still playing or
    // paused is never taken over; with all slots busy the call fails.
    for (u32 i = 0; i < k.channels.size(); ++i) {
        Channel& c = k.channels[i];
        if (!IsFree(c))
            continue;
        c.voice = AudioVoiceDuplicate(sound->samples);
        c.sound = sound;
        // The new generation makes handles from the slot's earlier use invalid. It wraps at 24
        // bits to stay within what the handle carries.
        c.generation = (c.generation + 1) & 0xffffffu;
        // Each channel begins paused, even if it is to play at once: FMOD_Channel_SetPaused does
        // nothing when the state doesn't change, so the start below depends on this.
        c.paused = true;
        c.started = false;
        c.looping = (sound->mode & FMOD_LOOP_NORMAL) != 0;
        AudioVoiceSetRolloff(c.voice, system->rolloffScale);
        if (!paused)
            FMOD_Channel_SetPaused(HandleOf(i, c.generation), false);
        if (channel)
            *channel = HandleOf(i, c.generation);
        return FMOD_OK;
    }
    return FMOD_ERR_CHANNEL_ALLOC;
}

FMOD_RESULT FMOD_Sound_Release(FMOD_SOUND* sound) {
    Kit& k = K();
    std::lock_guard<std::recursive_mutex> guard(k.lock);
    // As with the system's release, a scripted fault is recorded but doesn't stop the release.
    Enter("FMOD_Sound_Release");
    if (!sound)
        return FMOD_ERR_INVALID_PARAM;
    // Channels playing the sound stop with it.
    for (Channel& c : k.channels)
        if (c.voice && c.sound == sound)
            FreeChannel(&c);
    // Destroyed after the channels are freed, because a live channel still points at the sound;
    // FMOD_Channel_SetFrequency, for one, reads its rate.
    AudioVoiceDestroy(sound->samples);
    delete sound;
    return FMOD_OK;
}

// Opens part of the samples for writing, treating them as a ring: a range that passes the end
// continues at the start in the second piece. A successful call must be followed by
// FMOD_Sound_Unlock, which ends the write.
FMOD_RESULT FMOD_Sound_Lock(FMOD_SOUND* sound, u32 offset, u32 length, void** ptr1, void** ptr2, u32* len1,
                            u32* len2) {
    if (!sound || !ptr1 || !len1)
        return FMOD_ERR_INVALID_PARAM;
    // The kit's lock covers only the record and the fault check. The rest runs without it, so the
    // caller must not release the sound meanwhile.
    if (FMOD_RESULT r = [&] {
            std::lock_guard<std::recursive_mutex> guard(K().lock);
            return Enter("FMOD_Sound_Lock", "%u %u", offset, length);
        }())
        return r;
    u32 size = AudioVoiceBytes(sound->samples);
    // Checked before the write begins, so a refused call needs no unlock. The length may equal the
    // whole size, but an offset equal to the size is refused.
    if (offset >= size || length > size)
        return FMOD_ERR_INVALID_PARAM;
    u8* base = AudioVoiceBeginWrite(sound->samples);
    // With 1000 bytes, offset 900 and length 300, the first piece is 100 bytes at 900 and the
    // second is 200 bytes at the start.
    u32 first = std::min(length, size - offset);
    *ptr1 = base + offset;
    *len1 = first;
    if (ptr2)
        *ptr2 = length > first ? base : nullptr;
    if (len2)
        *len2 = length - first;
    return FMOD_OK;
}

// The pointers and lengths are ignored; the write is ended for the sound's voice as a whole.
FMOD_RESULT FMOD_Sound_Unlock(FMOD_SOUND* sound, void*, void*, u32, u32) {
    if (!sound)
        return FMOD_ERR_INVALID_PARAM;
    AudioVoiceEndWrite(sound->samples);
    return FMOD_OK;
}

FMOD_RESULT FMOD_Channel_Stop(FMOD_CHANNEL* channel) {
    std::lock_guard<std::recursive_mutex> guard(K().lock);
    Channel* c = ChannelOf(channel);
    if (!c)
        return FMOD_ERR_INVALID_HANDLE;
    // Stopping gives the slot back, so the handle is dead afterwards and a second stop answers
    // FMOD_ERR_INVALID_HANDLE. To continue later, pause instead.
    FreeChannel(c);
    return FMOD_OK;
}

FMOD_RESULT FMOD_Channel_SetPaused(FMOD_CHANNEL* channel, bool paused) {
    std::lock_guard<std::recursive_mutex> guard(K().lock);
    Channel* c = ChannelOf(channel);
    if (!c)
        return FMOD_ERR_INVALID_HANDLE;
    // Without this, unpausing a channel that already plays would ask its voice to play again.
    if (paused == c->paused)
        return FMOD_OK;
    c->paused = paused;
    if (paused) {
        AudioVoiceStop(c->voice);
        return FMOD_OK;
    }
    c->started = true;
    // If the voice can't start, the channel is freed rather than left looking like a finished one,
    // and its handle becomes invalid.
    if (!AudioVoicePlay(c->voice, c->looping)) {
        FreeChannel(c);
        return FMOD_ERR_CHANNEL_ALLOC;
    }
    return FMOD_OK;
}

FMOD_RESULT FMOD_Channel_SetVolume(FMOD_CHANNEL* channel, f32 volume) {
    std::lock_guard<std::recursive_mutex> guard(K().lock);
    Channel* c = ChannelOf(channel);
    if (!c)
        return FMOD_ERR_INVALID_HANDLE;
    // Volumes are held to 0 to 1. Infinity and NaN both give silence, so infinity isn't treated as
    // full volume.
    AudioVoiceSetGain(c->voice, std::isfinite(volume) ? std::clamp(volume, 0.0f, 1.0f) : 0.0f);
    return FMOD_OK;
}

FMOD_RESULT FMOD_Channel_SetFrequency(FMOD_CHANNEL* channel, f32 frequency) {
    std::lock_guard<std::recursive_mutex> guard(K().lock);
    Channel* c = ChannelOf(channel);
    if (!c)
        return FMOD_ERR_INVALID_HANDLE;
    if (!std::isfinite(frequency) || frequency <= 0)
        return FMOD_ERR_INVALID_PARAM;
    // The voice takes a ratio to the sound's own rate: 22050 on a 44100 sound gives 0.5.
    AudioVoiceSetPitch(c->voice, frequency / (f32)c->sound->frequency);
    return FMOD_OK;
}

FMOD_RESULT FMOD_Channel_SetPan(FMOD_CHANNEL* channel, f32 pan) {
    std::lock_guard<std::recursive_mutex> guard(K().lock);
    Channel* c = ChannelOf(channel);
    if (!c)
        return FMOD_ERR_INVALID_HANDLE;
    pan = std::isfinite(pan) ? std::clamp(pan, -1.0f, 1.0f) : 0.0f;
    // Scales -1 to 1 up to whole numbers from -10000 to 10000, so -0.25 becomes -2500. A value
    // that isn't finite was centred above.
    AudioVoiceSetPan(c->voice, (i32)(pan * 10000.0f));
    return FMOD_OK;
}

FMOD_RESULT FMOD_Channel_SetLoopCount(FMOD_CHANNEL* channel, i32 loopcount) {
    std::lock_guard<std::recursive_mutex> guard(K().lock);
    Channel* c = ChannelOf(channel);
    if (!c)
        return FMOD_ERR_INVALID_HANDLE;
    // The count itself isn't kept: 0 turns looping off and any other value, -1 or 3 alike, turns
    // it on. The flag is stored as well as sent to the voice because FMOD_Channel_SetPaused passes
    // it on when play starts.
    c->looping = loopcount != 0;
    AudioVoiceSetLooping(c->voice, c->looping);
    return FMOD_OK;
}

FMOD_RESULT FMOD_Channel_Set3DAttributes(FMOD_CHANNEL* channel, const FMOD_VECTOR* pos, const FMOD_VECTOR*) {
    std::lock_guard<std::recursive_mutex> guard(K().lock);
    Channel* c = ChannelOf(channel);
    if (!c)
        return FMOD_ERR_INVALID_HANDLE;
    // A null position leaves the channel where it is, unlike the listener's call, which falls back
    // to the origin.
    if (pos) {
        f32 p[3] = {pos->x, pos->y, pos->z};
        AudioVoiceSetPlace(c->voice, p);
    }
    return FMOD_OK;
}

FMOD_RESULT FMOD_Channel_Set3DMinMaxDistance(FMOD_CHANNEL* channel, f32 mindistance, f32 maxdistance) {
    std::lock_guard<std::recursive_mutex> guard(K().lock);
    Channel* c = ChannelOf(channel);
    if (!c)
        return FMOD_ERR_INVALID_HANDLE;
    // Written as negated comparisons so that NaN is refused too. Equal distances are allowed.
    if (!(mindistance > 0) || !(maxdistance >= mindistance))
        return FMOD_ERR_INVALID_PARAM;
    c->minDistance = mindistance;
    c->maxDistance = maxdistance;
    AudioVoiceSetDistances(c->voice, mindistance, maxdistance, false);
    return FMOD_OK;
}

FMOD_RESULT FMOD_Channel_IsPlaying(FMOD_CHANNEL* channel, bool* isplaying) {
    std::lock_guard<std::recursive_mutex> guard(K().lock);
    Channel* c = ChannelOf(channel);
    if (!c || !isplaying)
        return FMOD_ERR_INVALID_HANDLE;
    *isplaying = c->paused || AudioVoiceIsPlaying(c->voice);
    return FMOD_OK;
}

FMOD_RESULT FMOD_Channel_GetPosition(FMOD_CHANNEL* channel, u32* position, FMOD_TIMEUNIT postype) {
    std::lock_guard<std::recursive_mutex> guard(K().lock);
    Channel* c = ChannelOf(channel);
    if (!c)
        return FMOD_ERR_INVALID_HANDLE;
    // Positions are given in bytes only; other time units are refused rather than converted.
    if (!position || postype != FMOD_TIMEUNIT_PCMBYTES)
        return FMOD_ERR_INVALID_PARAM;
    *position = AudioVoiceGetPosition(c->voice);
    return FMOD_OK;
}
