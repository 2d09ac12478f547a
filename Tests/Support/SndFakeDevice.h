// A sound device for tests: sounds keep their bytes in memory, the play cursor of a playing
// sound runs on an injectable millisecond clock, and every lock, volume and loop end is
// recorded. Safe to call from the decode thread and the test thread at once.
#pragma once

#include <atomic>
#include <mutex>
#include <vector>

#include "Engine/Sound/SndDevice.h"

namespace TestSupport {

class SndFakeDevice : public ISndDevice {
public:
    struct Sound {
        std::atomic<int> refs{1};
        WAVEFORMATEX format{};
        u32 flags = 0;
        std::vector<u8> data;
        u32 clockStart = 0;   // the clock at creation: the cursor starts at 0 then
        bool ended = false;   // EndLoop was called
        std::vector<u8> written;  // every unlocked region in order (first part, then second)
        std::vector<i32> volumes;
        u32 locks = 0;
        bool badLock = false;  // a lock that was not a whole number of units clear of the cursor
    };

    SndFakeDevice();
    ~SndFakeDevice();

    std::atomic<u32> clockMs{0};
    // When non-zero, locks of streamed sounds must be whole multiples of it and end at least
    // `guard` bytes before the cursor.
    std::atomic<u32> unit{0};
    std::atomic<u32> guard{32};
    std::atomic<bool> failCreate{false};

    // Snapshot helpers (under the device lock).
    u32 LiveSounds();
    u32 Created();
    Sound* Last();  // the last sound created (kept alive by the device until it is destroyed)
    std::vector<u8> Written(Sound* s);
    std::vector<i32> Volumes(Sound* s);
    bool Ended(Sound* s);
    bool BadLock(Sound* s);
    u32 Locks(Sound* s);
    u32 Cursor(Sound* s);

    static Sound* Of(SndDevSound* s) { return reinterpret_cast<Sound*>(s); }
    static SndDevSound* As(Sound* s) { return reinterpret_cast<SndDevSound*>(s); }

    void AddRefSound(SndDevSound* sound) override;
    SndDevSound* CreateSound(u32 flags, const WAVEFORMATEX* wfx, u32 bytes, const void* data) override;
    void Shutdown() override {}
    // A sound of its own over a copy of the bytes, its cursor from the clock now.
    SndDevSound* DuplicateSound(SndDevSound* sound) override;
    bool GetFatalError() override { return false; }
    u32 GetHardwareBufferCount() override { return 0; }
    const char* GetDeviceName() override { return "Test Device"; }
    u32 GetEaxLevel() override { return 0; }
    u32 Get2dVoiceCount() override { return 0; }
    u32 Get3dVoiceCount() override { return 0; }
    bool GetPlayPosition(SndDevSound* sound, u32* position) override;
    u32 GetSpeakerMode() override { return 0; }
    const char* GetVendorName() override { return "Test Vendor"; }
    bool Init() override { return true; }
    bool LockSound(SndDevSound* sound, u32 offset, u32 bytes, void** ptr1, u32* bytes1, void** ptr2,
                   u32* bytes2) override;
    void PlaySound(const SndPlayInfo*, const WAVEFORMATEX*, SndDevSound*) override {}
    bool IsPlaying(SndDevSound*) override { return true; }
    void ReleaseSound(SndDevSound* sound) override;
    void SetMaxEaxLevel(u32) override {}
    void SetMaxHardwareBuffers(u32) override {}
    void SetForceStereo(bool) override {}
    void Set3dSettings(f32, f32, f32, f32) override {}
    void ClearFatalError() override {}
    void EndLoop(SndDevSound* sound) override;
    void UpdateDevice() override {}
    void SetSoundFrequency(SndDevSound*, u32) override {}
    void UpdateListener(const f32*, const f32*) override {}
    void SetReverb(const SndReverbRecord*) override {}
    void SetSoundPan(SndDevSound*, f32) override {}
    void SetSoundPosition(SndDevSound*, const f32*) override {}
    void SetSoundOcclusion(SndDevSound*, const SndOcclusionRecord*) override {}
    void SetSoundVolume(SndDevSound* sound, i32 millibels) override;
    void UnlockSound(SndDevSound* sound, void* ptr1, u32 bytes1, void* ptr2, u32 bytes2) override;

private:
    u32 CursorLocked(const Sound* s) const;
    std::mutex m_lock;
    std::vector<Sound*> m_all;   // every sound created, freed with the device
    std::vector<bool> m_live;
};

}  // namespace TestSupport
