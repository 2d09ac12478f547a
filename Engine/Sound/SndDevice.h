// The sound device interface: every buffer creation, playback, 3-D, reverb and listener request
// of the sound system goes through the current device. Units: volumes in millibels (-10000
// silence .. 0 full), pan -1 .. 1, frequencies in samples per second, offsets and sizes in
// bytes. The main thread and the decode thread both call the current device; device sounds
// are reference counted with atomic operations.
#pragma once

#include "Base/Os/Linux/OsWave.h"
#include "Base/Rtl/Types.h"

// Play flags that the devices and the decode thread read.
constexpr u32 SND_FLAG_LOOPING = 0x10;
constexpr u32 SND_FLAG_DURATION = 0x4000;  // plays for a set duration
constexpr u32 SND_FLAG_LEVEL_FILTER = 0x10000;  // the sound carries a level filter
constexpr u32 SND_FLAG_STREAMING = 0x40000000;  // decoded while playing into a ring

// A sound loops on the device when any of these is set; a streamed sound loops its ring until
// EndLoop.
constexpr u32 SND_FLAGS_DEVICE_LOOP = SND_FLAG_LOOPING | SND_FLAG_DURATION | SND_FLAG_STREAMING;

// An opaque, reference-counted device sound.
struct SndDevSound;
// Records that only some operations read, defined by the sound system.
struct SndPlayInfo;
struct SndReverbRecord;
struct SndOcclusionRecord;

class ISndDevice {
public:
    virtual void AddRefSound(SndDevSound* sound) = 0;
    virtual SndDevSound* CreateSound(u32 flags, const WAVEFORMATEX* wfx, u32 bytes, const void* data) = 0;
    virtual void Shutdown() = 0;
    virtual SndDevSound* DuplicateSound(SndDevSound* sound) = 0;
    virtual bool GetFatalError() = 0;
    virtual u32 GetHardwareBufferCount() = 0;
    virtual const char* GetDeviceName() = 0;
    virtual u32 GetEaxLevel() = 0;
    virtual u32 Get2dVoiceCount() = 0;
    virtual u32 Get3dVoiceCount() = 0;
    virtual bool GetPlayPosition(SndDevSound* sound, u32* position) = 0;
    virtual u32 GetSpeakerMode() = 0;
    virtual const char* GetVendorName() = 0;
    virtual bool Init() = 0;
    // Writable pointers to [offset, offset + bytes); a region that wraps past the end comes
    // back in two parts, the second at the start. ptr2 and bytes2 may be null.
    virtual bool LockSound(SndDevSound* sound, u32 offset, u32 bytes, void** ptr1, u32* bytes1, void** ptr2,
                           u32* bytes2) = 0;
    virtual void PlaySound(const SndPlayInfo* info, const WAVEFORMATEX* wfx, SndDevSound* sound) = 0;
    virtual bool IsPlaying(SndDevSound* sound) = 0;
    virtual void ReleaseSound(SndDevSound* sound) = 0;
    virtual void SetMaxEaxLevel(u32 level) = 0;
    virtual void SetMaxHardwareBuffers(u32 count) = 0;
    virtual void SetForceStereo(bool force) = 0;
    virtual void Set3dSettings(f32 rolloff, f32 minScale, f32 maxScale, f32 defaultRange) = 0;
    virtual void ClearFatalError() = 0;
    // A looping sound finishes its current pass through the buffer and stops.
    virtual void EndLoop(SndDevSound* sound) = 0;
    virtual void UpdateDevice() = 0;
    virtual void SetSoundFrequency(SndDevSound* sound, u32 samplesPerSec) = 0;
    virtual void UpdateListener(const f32* position, const f32* forward) = 0;
    virtual void SetReverb(const SndReverbRecord* reverb) = 0;
    virtual void SetSoundPan(SndDevSound* sound, f32 pan) = 0;
    virtual void SetSoundPosition(SndDevSound* sound, const f32* position) = 0;
    virtual void SetSoundOcclusion(SndDevSound* sound, const SndOcclusionRecord* occlusion) = 0;
    virtual void SetSoundVolume(SndDevSound* sound, i32 millibels) = 0;
    virtual void UnlockSound(SndDevSound* sound, void* ptr1, u32 bytes1, void* ptr2, u32 bytes2) = 0;

protected:
    ~ISndDevice() = default;
};
