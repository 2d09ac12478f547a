// The mixing kit's sound device: every request becomes calls of the kit's C interface, made
// under one device lock (Init aside, which runs while the decode thread is stopped). A device
// sound is an FModSound, which plays an FModSample shared with its duplicates on a channel of
// its own; its channel is read and written under the device lock, since the decode thread asks
// for the play position of the sounds it refills while the main thread plays and releases.
//
// LockSound and UnlockSound are the exception: they do not take the device lock. A locked sound
// holds its samples' lock until it is unlocked, and that lock is the innermost of all (device
// lock, then the kit's, then the output's, then a voice's samples): a thread holding samples
// takes no other lock, so Unlock taking the device lock would invert the order against
// CreateSound, which writes new samples under it.
#include "Engine/Sound/SndFModDev.h"

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstring>

#include "Base/Os/Linux/Exe/ErrDump/Err.h"
#include "Base/Os/Linux/OsLock.h"
#include "Base/Rtl/Assert.h"
#include "Base/Rtl/Handle.h"
#include "Base/Rtl/Log.h"
#include "Engine/Sound/SndMain.h"
#include "Engine/Sound/SndSound.h"
#include "Engine/Sound/SndVolume.h"
#include "Platform/FMod/FMod.h"

namespace {

constexpr const char* UNKNOWN_DEVICE = "Unknown Device";
constexpr const char* PRIMARY_DRIVER = "Primary Sound Driver";
// The size includes the closing zero, so a name keeps at most 47 characters.
constexpr u32 NAME_CHARS = 48;
// Given both to SetSoftwareChannels and to System_Init, so the kit has as many mixing voices as
// channels; change the two together.
constexpr i32 CHANNELS = 128;
constexpr u32 DSP_BUFFER_LENGTH = 1024;
// Goes into info.cbsize in place of sizeof(info); the kit reads this field to tell which layout of
// the structure the caller uses.
constexpr i32 EXINFO_SIZE = 108;
// Indexed by eaxKind. InitSteps yields only 0, 2, 3 or 4, so "EAX 1" just keeps the positions
// right.
const char* const EAX_KIND_NAMES[] = {"None", "EAX 1", "EAX 2", "EAX 3", "EAX 4"};

// Holds one kit sound for a sound and its duplicates. There is no destructor to free m_sound:
// ReleaseSound hands it back to the kit before dropping the last reference, and a last DecRef made
// anywhere else would leave it allocated there.
class FModSample : public CHandleObject {
public:
    FMOD_SOUND* m_sound = nullptr;
};

// What a SndDevSound pointer from this device really points to. It holds one counted reference on
// its sample, taken and dropped by hand in CreateSound, DuplicateSound and ReleaseSound; the
// destructor only stops the channel.
class FModSound : public CHandleObject {
public:
    ~FModSound() override;
    FMOD_SOUND* GetSound() const { return m_sample ? m_sample->m_sound : nullptr; }
    FMOD_CHANNEL* GetChannel() const { return m_channel; }

    FModSample* m_sample = nullptr;
    // Null until PlaySound succeeds. The kit owns the channel; this is only a handle to it.
    FMOD_CHANNEL* m_channel = nullptr;
    // PlaySound was asked and the kit refused: the sound is simply not playing, and requests
    // for its channel do nothing.
    bool m_playRefused = false;
};

struct FModState {
    CCritSect lock;
    FMOD_SYSTEM* system = nullptr;
    i32 driverCount = 0;
    i32 voices2d = 0;
    i32 voices3d = 0;
    // The level the matched driver offers, while eaxLevel is the same value capped by maxEax: a
    // driver of kind 4 with the default cap of 3 gives level 3.
    u32 eaxKind = 0;
    u32 eaxLevel = 0;
    char deviceName[NAME_CHARS] = {};
    u32 speakerMode = 0;
    bool reported = false;
    std::atomic<bool> fatal{false};  // set by the decode thread, cleared by the sound system
    bool forceStereo = false;
    u32 maxEax = 3;
    // Multipliers of a sound's range, not distances. With the defaults, a range of 600 gives a
    // minimum distance of 0.15 * 600 = 90 and a maximum of 15 * 600 = 9000.
    f32 minScale = 0.15f;
    f32 maxScale = 15.0f;
    f32 defaultRange = 600.0f;
    f32 rolloff = 1.0f;
    // Scratch for CreateSound without data. It has no initializer, so it must be cleared before
    // each use, and it is shared, so only under the lock.
    u8 silence[SND_FMOD_SILENCE_BYTES];
};

FModState& S() {
    static FModState* state = new FModState;  // lives to the end, past every static sound
    return *state;
}

FModSound::~FModSound() {
    // ReleaseSound already holds this lock when its DecRef is the last one and destroys the sound,
    // so the lock has to let its owner enter again.
    CCritSectScope scope(&S().lock);
    if (m_channel)
        FMOD_Channel_Stop(m_channel);
}

// A plain cast without any check: the pointer must come from CreateSound or DuplicateSound of this
// device. Null passes through, so callers can test the result.
FModSound* Of(SndDevSound* sound) {
    return reinterpret_cast<FModSound*>(sound);
}

// Copies a name into a 48-character field, truncated.
void CopyName(char* to, const char* from) {
    u32 i = 0;
    for (; i + 1 < NAME_CHARS && from[i]; ++i)
        to[i] = from[i];
    // The loop stops one short of the field, so there is room for the zero even after truncation.
    to[i] = 0;
}

// The channel of a played sound, or null for one whose play the kit refused; a sound never
// played is the caller's error. The caller holds the device lock.
FMOD_CHANNEL* ChannelOf(SndDevSound* sound) {
    FModSound* s = Of(sound);
    if (s && !s->m_channel && s->m_playRefused)
        return nullptr;
    ASSERTMSG(s && s->GetChannel(), "fmodsound && fmodsound->GetChannel()");
    return s->GetChannel();
}

// Sets the kit up in the order it demands: choose and describe the driver, set voices, speaker
// mode, buffers and output, and only then initialize, because those settings are fixed by
// System_Init. A false return leaves the system object in place, and the next call uses it again
// instead of creating another.
bool InitSteps() {
    FModState& s = S();
    if (!SndGetWindow())
        return false;
    if (!s.system && FMOD_System_Create(&s.system) != FMOD_OK) {
        s.system = nullptr;
        return false;
    }
    // Values from an earlier Init are cleared first; when no driver matches below, these defaults
    // are what the getters report.
    CopyName(s.deviceName, UNKNOWN_DEVICE);
    s.eaxKind = 0;
    s.eaxLevel = 0;
    if (FMOD_System_GetNumDrivers(s.system, &s.driverCount) != FMOD_OK)
        s.driverCount = 0;

    // The primary device is the driver whose capabilities equal the primary driver's.
    bool haveReference = false;
    FMOD_CAPS refCaps = 0;
    i32 refMin = 0, refMax = 0;
    FMOD_SPEAKERMODE refMode = FMOD_SPEAKERMODE_STEREO;
    for (i32 i = 0; i < s.driverCount; ++i) {
        char name[128] = {};
        if (FMOD_System_GetDriverInfo(s.system, i, name, (i32)sizeof(name), nullptr) != FMOD_OK)
            continue;
        FMOD_CAPS caps = 0;
        i32 minFreq = 0, maxFreq = 0;
        FMOD_SPEAKERMODE mode = FMOD_SPEAKERMODE_STEREO;
        if (!strcmp(name, PRIMARY_DRIVER)) {
            if (FMOD_System_GetDriverCaps(s.system, i, &caps, &minFreq, &maxFreq, &mode) == FMOD_OK) {
                refCaps = caps;
                refMin = minFreq;
                refMax = maxFreq;
                refMode = mode;
                haveReference = true;
            }
            // The primary entry only supplies the values to compare with. Its own name is not
            // shown, since it is an alias and not the name of a real device.
            continue;
        }
        if (FMOD_System_GetDriverCaps(s.system, i, &caps, &minFreq, &maxFreq, &mode) != FMOD_OK)
            continue;
        (void)haveReference;
        if (caps == refCaps && minFreq == refMin && maxFreq == refMax && mode == refMode) {
            CopyName(s.deviceName, name);
            s.eaxKind = (caps & FMOD_CAPS_REVERB_EAX4)   ? 4
                        : (caps & FMOD_CAPS_REVERB_EAX3) ? 3
                        : (caps & FMOD_CAPS_REVERB_EAX2) ? 2
                                                         : 0;
            // The cap is read here and nowhere else, so SetMaxEaxLevel has to come before Init to
            // count.
            s.eaxLevel = std::min(s.eaxKind, s.maxEax);
            break;
        }
    }

    if (FMOD_System_SetSoftwareChannels(s.system, CHANNELS) != FMOD_OK)
        return false;
    FMOD_CAPS caps = 0;
    FMOD_SPEAKERMODE panelMode = FMOD_SPEAKERMODE_STEREO;
    // Output goes by driver 0, whichever driver gave its name above; its caps also decide the
    // buffer count below.
    if (FMOD_System_GetDriverCaps(s.system, 0, &caps, nullptr, nullptr, &panelMode) != FMOD_OK)
        return false;
    s.speakerMode = panelMode == FMOD_SPEAKERMODE_SURROUND  ? 2
                    : panelMode == FMOD_SPEAKERMODE_5POINT1 ? 3
                    : panelMode == FMOD_SPEAKERMODE_7POINT1 ? 4
                                                            : 0;
    // Forcing stereo changes only what the kit mixes to; GetSpeakerMode still reports the mode
    // read from the driver.
    FMOD_System_SetSpeakerMode(s.system, s.forceStereo ? FMOD_SPEAKERMODE_STEREO : panelMode);

    // More buffers survive longer stalls but add delay. At 48000 Hz, 4 buffers of 1024 samples
    // hold about 85 ms and 10 hold about 213 ms. Emulated hardware gets the most, whatever the
    // settings say; otherwise quality 0 or 1 gives 8, 2 gives 6 and higher gives 4.
    i32 buffers;
    if (caps & FMOD_CAPS_HARDWARE_EMULATED)
        buffers = 10;
    else if (SndGetValue(SND_KEY_FAST_BUFFERS))
        buffers = 4;
    else {
        u32 q = SndGetQuality();
        buffers = q <= 1 ? 8 : q == 2 ? 6 : 4;
    }
    FMOD_System_SetDSPBufferSize(s.system, DSP_BUFFER_LENGTH, buffers);
    if (SndGetValue(SND_KEY_OUTPUT_WINMM)) {
        FMOD_System_SetOutput(s.system, FMOD_OUTPUTTYPE_WINMM);
        // Replaces the count chosen above: this output gets 10 buffers even when fast buffers are
        // asked for.
        FMOD_System_SetDSPBufferSize(s.system, DSP_BUFFER_LENGTH, 10);
    } else if (SndGetValue(SND_KEY_OUTPUT_ASIO)) {
        FMOD_System_SetOutput(s.system, FMOD_OUTPUTTYPE_ASIO);
    }

    if (FMOD_System_Init(s.system, CHANNELS, FMOD_INIT_NORMAL, nullptr) != FMOD_OK)
        return false;
    i32 total = 0;
    if (FMOD_System_GetHardwareChannels(s.system, &s.voices2d, &s.voices3d, &total) != FMOD_OK)
        return false;

    // Written once per process, so a restart of the sound system does not repeat the section.
    if (!s.reported) {
        s.reported = true;
        char text[256];
        snprintf(text, sizeof(text), "3D channels  = %i\r\n2D channels  = %i\r\nEAX support  = %s\r\nDevice count = %i\r\n",
                 s.voices3d, s.voices2d, EAX_KIND_NAMES[s.eaxKind < 5 ? s.eaxKind : 0], s.driverCount);
        ErrReportSection("DirectSound Device Info", text);
    }
    return true;
}

class CSndDevFMod : public ISndDevice {
public:
    void AddRefSound(SndDevSound* sound) override {
        ASSERTMSG(sound, "fmodsound");
        Of(sound)->IncRef();
    }

    // Returns a sound holding one reference for the caller, or null when the kit refuses or is not
    // running. Samples are taken as 16-bit PCM; only the channel count and rate are read from wfx.
    // One second of 44100 Hz stereo is 44100 * 2 * 2 = 176400 bytes.
    SndDevSound* CreateSound(u32 flags, const WAVEFORMATEX* wfx, u32 bytes, const void* data) override {
        FModState& s = S();
        // OPENRAW tells the kit that the memory has no file header, so the format must come from
        // info. With OPENMEMORY the kit copies the samples, which lets the silence buffer serve
        // the next sound.
        FMOD_MODE mode = FMOD_OPENMEMORY | FMOD_OPENRAW | FMOD_SOFTWARE;
        mode |= (flags & SND_FLAGS_DEVICE_LOOP) ? FMOD_LOOP_NORMAL : FMOD_LOOP_OFF;
        mode |= (flags & SND_FLAG_POSITIONED) ? FMOD_3D | FMOD_3D_WORLDRELATIVE : FMOD_2D;
        FMOD_CREATESOUNDEXINFO info;
        memset(&info, 0, sizeof(info));
        info.cbsize = EXINFO_SIZE;
        info.length = bytes;
        info.numchannels = wfx->nChannels;
        info.defaultfrequency = (i32)wfx->nSamplesPerSec;
        info.format = FMOD_SOUND_FORMAT_PCM16;
        CCritSectScope scope(&s.lock);
        const void* samples = data;
        // No data means a buffer to be filled later through LockSound; it starts silent, and its
        // size is limited by the silence buffer.
        if (!samples) {
            ASSERTMSG(sizeof(s.silence) >= bytes, "arrsize(buffer) >= bytes");
            memset(s.silence, 0, bytes);
            samples = s.silence;
        }
        FMOD_SOUND* sound = nullptr;
        if (!s.system ||
            FMOD_System_CreateSound(s.system, static_cast<const char*>(samples), mode, &info, &sound) != FMOD_OK)
            return nullptr;
        // Objects are made only after the kit has accepted the sound, so the failure path has
        // nothing to undo.
        auto* sample = new FModSample;
        sample->IncRef();
        sample->m_sound = sound;
        auto* result = new FModSound;
        result->IncRef();
        result->m_sample = sample;
        return reinterpret_cast<SndDevSound*>(result);
    }

    void Shutdown() override {
        FModState& s = S();
        CCritSectScope scope(&s.lock);
        if (s.system) {
            FMOD_System_Release(s.system);
            // Makes a second Shutdown do nothing and the next Init create a new system.
            s.system = nullptr;
        }
    }

    // The copy shares the samples but not the playback: it starts without a channel and must be
    // played itself. Samples written through either sound are heard in both.
    SndDevSound* DuplicateSound(SndDevSound* sound) override {
        ASSERTMSG(sound, "fmodsound");
        auto* copy = new FModSound;
        copy->IncRef();
        CCritSectScope scope(&S().lock);
        copy->m_sample = Of(sound)->m_sample;
        if (copy->m_sample)
            copy->m_sample->IncRef();
        return reinterpret_cast<SndDevSound*>(copy);
    }

    bool GetFatalError() override { return S().fatal; }
    // Sounds are created with FMOD_SOFTWARE, so none occupies a hardware buffer.
    u32 GetHardwareBufferCount() override { return 0; }
    const char* GetDeviceName() override { return S().deviceName[0] ? S().deviceName : UNKNOWN_DEVICE; }
    u32 GetEaxLevel() override { return S().eaxLevel; }
    // A negative count is raised to 0 before the cast, which would turn -1 into 4294967295.
    u32 Get2dVoiceCount() override { return (u32)std::max(S().voices2d, 0); }
    u32 Get3dVoiceCount() override { return (u32)std::max(S().voices3d, 0); }

    bool GetPlayPosition(SndDevSound* sound, u32* position) override {
        ASSERTMSG(sound, "fmodsound");
        CCritSectScope scope(&S().lock);
        // Reads the channel directly and not through ChannelOf, so asking about a sound that was
        // never played returns false instead of asserting.
        FMOD_CHANNEL* channel = Of(sound)->GetChannel();
        if (!channel)
            return false;
        // The position is in bytes, not samples: in 16-bit stereo, 4000 means frame 1000.
        return FMOD_Channel_GetPosition(channel, position, FMOD_TIMEUNIT_PCMBYTES) == FMOD_OK;
    }

    u32 GetSpeakerMode() override { return S().speakerMode; }
    const char* GetVendorName() override { return "Unknown Vendor"; }

    bool Init() override {
        if (InitSteps())
            return true;
        LogMsg(2, "Unable to initialize FMod.");
        return false;
    }

    bool LockSound(SndDevSound* sound, u32 offset, u32 bytes, void** ptr1, u32* bytes1, void** ptr2,
                   u32* bytes2) override {
        FModSound* s = Of(sound);
        ASSERTMSG(s && s->GetSound(), "fmodsound && fmodsound->GetSound()");
        void* second = nullptr;
        u32 secondBytes = 0;
        if (FMOD_Sound_Lock(s->GetSound(), offset, bytes, ptr1, &second, bytes1, &secondBytes) != FMOD_OK)
            return false;
        // A range running past the end comes back in two parts: 200 bytes from offset 900 of a
        // 1000-byte sound give 100 at the end and 100 at the start. A caller that passes null here
        // never learns of the second part, so its range must not wrap.
        if (ptr2)
            *ptr2 = second;
        if (bytes2)
            *bytes2 = secondBytes;
        return true;
    }

    void PlaySound(const SndPlayInfo* info, const WAVEFORMATEX* wfx, SndDevSound* sound) override {
        FModState& s = S();
        FModSound* fs = Of(sound);
        ASSERTMSG(fs && fs->GetSound(), "fmodsound && fmodsound->GetSound()");
        FMOD_CHANNEL* channel = nullptr;
        {
            CCritSectScope scope(&s.lock);
            // Started paused (the true argument), so that no sample is heard before volume, pan,
            // pitch and position are set; the last line of the method lets it run.
            if (FMOD_System_PlaySound(s.system, FMOD_CHANNEL_FREE, fs->GetSound(), true, &channel) != FMOD_OK) {
                fs->m_playRefused = true;
                return;
            }
            // Must be stored before SetSoundVolume, which finds the channel through the sound and
            // asserts when there is none.
            fs->m_channel = channel;
            fs->m_playRefused = false;
        }
        SetSoundVolume(sound, info->attenuation);
        CCritSectScope scope(&s.lock);
        // -1 repeats without end. Streams need it too, since their buffer is played round and
        // round while it is refilled; EndLoop later sets the count to 0.
        if (info->flags & (SND_FLAG_LOOPING | SND_FLAG_STREAMING))
            FMOD_Channel_SetLoopCount(channel, -1);
        if (info->flags & SND_FLAG_PAN)
            FMOD_Channel_SetPan(channel, info->pan);
        // Here frequency is a factor of the sound's own rate: 0.5 on 44100 Hz plays at 22050.
        // SetSoundFrequency takes the rate itself.
        if (info->flags & SND_FLAG_FREQUENCY)
            FMOD_Channel_SetFrequency(channel, (f32)wfx->nSamplesPerSec * info->frequency);
        if (info->flags & SND_FLAG_POSITIONED) {
            f32 range = (info->flags & SND_FLAG_RANGE) ? info->range : s.defaultRange;
            FMOD_Channel_Set3DMinMaxDistance(channel, s.minScale * range, s.maxScale * range);
            FMOD_VECTOR pos{info->position[0], info->position[1], info->position[2]};
            // Zero velocity, here and for the listener, means the kit has no motion from which to
            // make a Doppler shift.
            FMOD_VECTOR still{0, 0, 0};
            FMOD_Channel_Set3DAttributes(channel, &pos, &still);
        }
        FMOD_Channel_SetPaused(channel, false);
    }

    bool IsPlaying(SndDevSound* sound) override {
        CCritSectScope scope(&S().lock);
        FMOD_CHANNEL* channel = ChannelOf(sound);
        if (!channel)
            return false;
        bool playing = false;
        // The kit answers with an error for a channel that has ended or been given to another
        // sound, and that too counts as not playing.
        if (FMOD_Channel_IsPlaying(channel, &playing) != FMOD_OK)
            return false;
        return playing;
    }

    void ReleaseSound(SndDevSound* sound) override {
        FModSound* s = Of(sound);
        ASSERTMSG(s, "fmodsound");
        // Under the device lock, so that the last of a sample's sounds released on two threads
        // at once releases the kit's sound exactly once.
        CCritSectScope scope(&S().lock);
        // With further references on this sound, only its count drops. On the last one, the
        // sample's count decides: with a duplicate alive it is 2, so the kit's sound stays and the
        // destructor stops just this channel; when the duplicate goes, it is 1 and the kit's sound
        // is released.
        if (s->RefCount() == 1 && s->m_sample) {
            FModSample* sample = s->m_sample;
            if (sample->RefCount() == 1 && sample->m_sound) {
                FMOD_Sound_Release(sample->m_sound);
                sample->m_sound = nullptr;
                // The kit stopped the channels of the sound with it.
                s->m_channel = nullptr;
            }
            s->m_sample = nullptr;
            sample->DecRef();
        }
        s->DecRef();
    }

    // Takes effect at the next Init, as does SetForceStereo.
    void SetMaxEaxLevel(u32 level) override { S().maxEax = level; }
    void SetMaxHardwareBuffers(u32) override {}
    void SetForceStereo(bool force) override { S().forceStereo = force; }

    // Needs a running system. The rolloff reaches the kit at once, but the scales and default
    // range are read only in PlaySound, so sounds already playing keep their distances.
    void Set3dSettings(f32 rolloff, f32 minScale, f32 maxScale, f32 defaultRange) override {
        FModState& s = S();
        ASSERTMSG(s.system, "s_system");
        s.rolloff = rolloff;
        s.minScale = minScale;
        s.maxScale = maxScale;
        s.defaultRange = defaultRange;
        CCritSectScope scope(&s.lock);
        FMOD_System_Set3DSettings(s.system, 1.0f, 0.0254f, rolloff);
    }

    void ClearFatalError() override { S().fatal = false; }

    void EndLoop(SndDevSound* sound) override {
        CCritSectScope scope(&S().lock);
        // A count of 0 lets the current pass play to its end and then stops, with no cut in the
        // sound.
        if (FMOD_CHANNEL* channel = ChannelOf(sound))
            FMOD_Channel_SetLoopCount(channel, 0);
    }

    void UpdateDevice() override {
        FModState& s = S();
        ASSERTMSG(s.system, "s_system");
        CCritSectScope scope(&s.lock);
        // Has to be called regularly: the kit applies 3D changes and does its channel upkeep in
        // this call.
        FMOD_System_Update(s.system);
    }

    void SetSoundFrequency(SndDevSound* sound, u32 samplesPerSec) override {
        CCritSectScope scope(&S().lock);
        if (FMOD_CHANNEL* channel = ChannelOf(sound))
            FMOD_Channel_SetFrequency(channel, (f32)samplesPerSec);
    }

    void UpdateListener(const f32* position, const f32* forward) override {
        FModState& s = S();
        ASSERTMSG(s.system, "s_system");
        FMOD_VECTOR pos{position[0], position[1], position[2]};
        FMOD_VECTOR still{0, 0, 0};
        FMOD_VECTOR ahead{forward[0], forward[1], forward[2]};
        // The kit works out the listener's right side from up and forward, so reversing this axis
        // would swap left and right.
        FMOD_VECTOR up{0, 0, -1};
        CCritSectScope scope(&s.lock);
        FMOD_System_Set3DListenerAttributes(s.system, 0, &pos, &still, &ahead, &up);
    }

    void SetReverb(const SndReverbRecord*) override {}

    void SetSoundPan(SndDevSound* sound, f32 pan) override {
        CCritSectScope scope(&S().lock);
        if (FMOD_CHANNEL* channel = ChannelOf(sound))
            FMOD_Channel_SetPan(channel, pan);
    }

    void SetSoundPosition(SndDevSound* sound, const f32* position) override {
        ASSERTMSG(S().system, "s_system");
        CCritSectScope scope(&S().lock);
        if (FMOD_CHANNEL* channel = ChannelOf(sound)) {
            FMOD_VECTOR pos{position[0], position[1], position[2]};
            FMOD_VECTOR still{0, 0, 0};
            FMOD_Channel_Set3DAttributes(channel, &pos, &still);
        }
    }

    void SetSoundOcclusion(SndDevSound*, const SndOcclusionRecord*) override {}

    void SetSoundVolume(SndDevSound* sound, i32 millibels) override {
        CCritSectScope scope(&S().lock);
        if (FMOD_CHANNEL* channel = ChannelOf(sound)) {
            // Values above 0 are cut to full volume, so 300 becomes 0 and nothing is amplified.
            millibels = std::clamp(millibels, SND_MB_SILENT, 0);
            FMOD_Channel_SetVolume(channel, SndMillibelsToVolume(millibels));
        }
    }

    // Pass back exactly what LockSound returned, both parts included. The kit takes the two
    // pointers first and then the two lengths, unlike the order here.
    void UnlockSound(SndDevSound* sound, void* ptr1, u32 bytes1, void* ptr2, u32 bytes2) override {
        FModSound* s = Of(sound);
        ASSERTMSG(s && s->GetSound(), "fmodsound && fmodsound->GetSound()");
        FMOD_Sound_Unlock(s->GetSound(), ptr1, ptr2, bytes1, bytes2);
    }
};

}  // namespace

// The object has no fields; its state lives in S(), so each caller gets the same device.
ISndDevice* SndDevFMod() {
    static CSndDevFMod device;
    return &device;
}
