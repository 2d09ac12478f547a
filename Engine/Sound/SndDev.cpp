// The base and mute devices. Both are single static objects; the mute device's state is its
// statics: the list of its sounds (under one lock, since the decode thread creates and drops
// sounds while the main thread walks the list), the scratch buffer its locks hand out, and
// the flag that admits one lock at a time.
#include "Engine/Sound/SndDev.h"

#include <atomic>
#include <cstring>

#include "Base/Os/Linux/OsLock.h"
#include "Base/Rtl/Array.h"
#include "Base/Rtl/Assert.h"
#include "Base/Rtl/Handle.h"
#include "Base/Rtl/List.h"

namespace {

constexpr const char* UNKNOWN_DEVICE = "Unknown Device";
constexpr const char* UNKNOWN_VENDOR = "Unknown Vendor";

// Every operation does nothing; every question is answered "nothing".
class CSndDevBase : public ISndDevice {
public:
    void AddRefSound(SndDevSound*) override {}
    SndDevSound* CreateSound(u32, const WAVEFORMATEX*, u32, const void*) override { return nullptr; }
    void Shutdown() override {}
    SndDevSound* DuplicateSound(SndDevSound*) override { return nullptr; }
    bool GetFatalError() override { return false; }
    u32 GetHardwareBufferCount() override { return 0; }
    const char* GetDeviceName() override { return UNKNOWN_DEVICE; }
    u32 GetEaxLevel() override { return 0; }
    u32 Get2dVoiceCount() override { return 0; }
    u32 Get3dVoiceCount() override { return 0; }
    bool GetPlayPosition(SndDevSound*, u32*) override { return false; }
    u32 GetSpeakerMode() override { return 0; }
    const char* GetVendorName() override { return UNKNOWN_VENDOR; }
    bool Init() override { return false; }
    bool LockSound(SndDevSound*, u32, u32, void**, u32*, void**, u32*) override { return false; }
    void PlaySound(const SndPlayInfo*, const WAVEFORMATEX*, SndDevSound*) override {}
    bool IsPlaying(SndDevSound*) override { return false; }
    void ReleaseSound(SndDevSound*) override {}
    void SetMaxEaxLevel(u32) override {}
    void SetMaxHardwareBuffers(u32) override {}
    void SetForceStereo(bool) override {}
    void Set3dSettings(f32, f32, f32, f32) override {}
    void ClearFatalError() override {}
    void EndLoop(SndDevSound*) override {}
    void UpdateDevice() override {}
    void SetSoundFrequency(SndDevSound*, u32) override {}
    void UpdateListener(const f32*, const f32*) override {}
    void SetReverb(const SndReverbRecord*) override {}
    void SetSoundPan(SndDevSound*, f32) override {}
    void SetSoundPosition(SndDevSound*, const f32*) override {}
    void SetSoundOcclusion(SndDevSound*, const SndOcclusionRecord*) override {}
    void SetSoundVolume(SndDevSound*, i32) override {}
    void UnlockSound(SndDevSound*, void*, u32, void*, u32) override {}
};

// The mute device's state.
CCritSect s_muteLock;  // the list, and every sound's play state
std::atomic<u32> s_frameMs{0};
std::atomic<bool> s_bufferLocked{false};
TArray<u8> s_scratch;  // touched only by the lock holder, Init and Shutdown
u32 s_muteCount = 0;   // under s_muteLock

struct MuteSound : CHandleObject {
    TLink link;
    WAVEFORMATEX format{};
    u32 flags = 0;
    bool playing = false;  // these three under s_muteLock
    bool looping = false;
    u32 length = 0;
    u32 position = 0;

    ~MuteSound() override;
};

TList<MuteSound> s_muteSounds{LINK_OFFSET(MuteSound, link)};

MuteSound::~MuteSound() {
    CCritSectScope scope(&s_muteLock);
    s_muteSounds.Unlink(this);
    --s_muteCount;
}

MuteSound* Mute(SndDevSound* sound) {
    return reinterpret_cast<MuteSound*>(sound);
}

class CSndDevMute : public CSndDevBase {
public:
    void AddRefSound(SndDevSound* sound) override { Mute(sound)->IncRef(); }

    SndDevSound* CreateSound(u32 flags, const WAVEFORMATEX* wfx, u32 bytes, const void*) override {
        MuteSound* s = new MuteSound;
        std::memcpy(&s->format, wfx, sizeof(WAVEFORMATEX));
        s->flags = flags;
        s->looping = (flags & SND_FLAGS_DEVICE_LOOP) != 0;
        s->length = bytes;
        s->IncRef();
        CCritSectScope scope(&s_muteLock);
        s_muteSounds.LinkTail(s);
        ++s_muteCount;
        return reinterpret_cast<SndDevSound*>(s);
    }

    void Shutdown() override { s_scratch.SetAlloc(0, 0); }

    SndDevSound* DuplicateSound(SndDevSound* sound) override {
        Mute(sound)->IncRef();
        return sound;
    }

    bool GetPlayPosition(SndDevSound* sound, u32* position) override {
        CCritSectScope scope(&s_muteLock);
        *position = Mute(sound)->position;
        return true;
    }

    bool Init() override {
        if (s_scratch.m_alloc < SND_MUTE_SCRATCH_BYTES)
            s_scratch.SetAlloc(SND_MUTE_SCRATCH_BYTES, 0);
        return true;
    }

    // The offset is ignored and nothing written survives: the scratch buffer is the one region.
    bool LockSound(SndDevSound*, u32, u32 bytes, void** ptr1, u32* bytes1, void** ptr2, u32* bytes2) override {
        bool wasLocked = s_bufferLocked.exchange(true, std::memory_order_acquire);
        ASSERTMSG(!wasLocked, "!s_bufferLocked");
        u64 wanted = (u64)bytes + SND_MUTE_LOCK_SLACK;
        if (wanted > 0xFFFFFFFFu) {
            s_bufferLocked.store(false, std::memory_order_release);
            return false;
        }
        if (s_scratch.m_alloc < wanted)
            s_scratch.SetAlloc((u32)wanted, 0);
        *ptr1 = s_scratch.m_data;
        *bytes1 = bytes;
        if (ptr2)
            *ptr2 = nullptr;
        if (bytes2)
            *bytes2 = 0;
        return true;
    }

    void PlaySound(const SndPlayInfo*, const WAVEFORMATEX*, SndDevSound* sound) override {
        CCritSectScope scope(&s_muteLock);
        Mute(sound)->position = 0;
        Mute(sound)->playing = true;
    }

    bool IsPlaying(SndDevSound* sound) override {
        CCritSectScope scope(&s_muteLock);
        return Mute(sound)->playing;
    }

    // The last reference frees the record, which leaves the list in its destructor.
    void ReleaseSound(SndDevSound* sound) override { Mute(sound)->DecRef(); }

    void EndLoop(SndDevSound* sound) override {
        CCritSectScope scope(&s_muteLock);
        Mute(sound)->looping = false;
    }

    // Positions advance by the format's bytes per second over the frame's milliseconds, in
    // 64 bits: a second of 44.1 kHz stereo (176,400 bytes) lasts a second.
    void UpdateListener(const f32*, const f32*) override {
        u64 ms = s_frameMs.load(std::memory_order_relaxed);
        CCritSectScope scope(&s_muteLock);
        for (MuteSound* s = s_muteSounds.Head(); s; s = s_muteSounds.Next(s)) {
            if (!s->playing)
                continue;
            u64 pos = s->position + (u64)s->format.nAvgBytesPerSec * ms / 1000;
            if (pos < s->length) {
                s->position = (u32)pos;
            } else if (s->looping) {
                s->position = (u32)(pos % s->length);
            } else {
                s->playing = false;
                s->position = s->length ? s->length - 1 : 0;
            }
        }
    }

    void UnlockSound(SndDevSound*, void*, u32, void*, u32) override {
        bool wasLocked = s_bufferLocked.exchange(false, std::memory_order_release);
        ASSERTMSG(wasLocked, "s_bufferLocked");
    }
};

CSndDevBase s_baseDevice;
CSndDevMute s_muteDevice;

}  // namespace

ISndDevice* SndDevBase() {
    return &s_baseDevice;
}

ISndDevice* SndDevMute() {
    return &s_muteDevice;
}

void SndDevSetFrameMs(u32 ms) {
    s_frameMs.store(ms < SND_FRAME_MS_MAX ? ms : SND_FRAME_MS_MAX, std::memory_order_relaxed);
}

u32 SndDevMuteSoundCount() {
    CCritSectScope scope(&s_muteLock);
    return s_muteCount;
}

u32 SndDevMuteScratchBytes() {
    return s_scratch.m_alloc;
}
