// A sound device for tests that records the calls the sound system makes of it, one line each,
// and forwards them to the mute device, so that play cursors advance as on the mute device.
// Init, the fatal error, voice counts, EAX, the speaker mode and duplication have scripted answers. Safe to call
// from the decode thread and the test thread at once.
//
// Also a raw-PCM stand-in for the decode thread, installed through the cache's decode
// procedures: a file "PCM1" or "PCM2" followed by 16-bit samples at 44.1 kHz (mono or stereo)
// decodes at its first poll into a device sound of those samples.
#pragma once

#include <atomic>
#include <mutex>
#include <string>
#include <vector>

#include "Engine/Sound/SndCache.h"
#include "Engine/Sound/SndDevice.h"
#include "Engine/Sound/SndReverb.h"

namespace TestSupport {

class SndDevRecorder : public ISndDevice {
public:
    bool initOk = true;
    std::atomic<bool> fatal{false};
    std::atomic<bool> failDuplicate{false};
    u32 voices2d = 0, voices3d = 0, eax = 0, speakerMode = 0;

    // Lines recorded so far, and those that start with a prefix.
    std::vector<std::string> Calls();
    std::vector<std::string> CallsOf(const std::string& prefix);
    u32 Count(const std::string& prefix);
    void Clear();
    // Every listener record SetReverb was given, and the last occlusion record of a sound.
    std::vector<SndReverbRecord> Reverbs();
    bool LastOcclusion(SndDevSound* sound, SndOcclusionRecord* record);
    // The device sounds last played, in order.
    std::vector<SndDevSound*> Played();

    void AddRefSound(SndDevSound* sound) override;
    SndDevSound* CreateSound(u32 flags, const WAVEFORMATEX* wfx, u32 bytes, const void* data) override;
    void Shutdown() override;
    SndDevSound* DuplicateSound(SndDevSound* sound) override;
    bool GetFatalError() override { return fatal.load(); }
    u32 GetHardwareBufferCount() override { return 0; }
    const char* GetDeviceName() override { return "Recorder"; }
    u32 GetEaxLevel() override { return eax; }
    u32 Get2dVoiceCount() override { return voices2d; }
    u32 Get3dVoiceCount() override { return voices3d; }
    bool GetPlayPosition(SndDevSound* sound, u32* position) override;
    u32 GetSpeakerMode() override { return speakerMode; }
    const char* GetVendorName() override { return "Recorder Vendor"; }
    bool Init() override;
    bool LockSound(SndDevSound* sound, u32 offset, u32 bytes, void** ptr1, u32* bytes1, void** ptr2,
                   u32* bytes2) override;
    void PlaySound(const SndPlayInfo* info, const WAVEFORMATEX* wfx, SndDevSound* sound) override;
    bool IsPlaying(SndDevSound* sound) override;
    void ReleaseSound(SndDevSound* sound) override;
    void SetMaxEaxLevel(u32) override {}
    void SetMaxHardwareBuffers(u32) override {}
    void SetForceStereo(bool force) override;
    void Set3dSettings(f32 rolloff, f32 minScale, f32 maxScale, f32 range) override;
    void ClearFatalError() override;
    void EndLoop(SndDevSound* sound) override;
    void UpdateDevice() override {}
    void SetSoundFrequency(SndDevSound* sound, u32 rate) override;
    void UpdateListener(const f32* position, const f32* forward) override;
    void SetReverb(const SndReverbRecord* reverb) override;
    void SetSoundPan(SndDevSound* sound, f32 pan) override;
    void SetSoundPosition(SndDevSound* sound, const f32* position) override;
    void SetSoundOcclusion(SndDevSound* sound, const SndOcclusionRecord* occlusion) override;
    void SetSoundVolume(SndDevSound* sound, i32 millibels) override;
    void UnlockSound(SndDevSound* sound, void* ptr1, u32 bytes1, void* ptr2, u32 bytes2) override;

private:
    void Record(const std::string& line);
    std::mutex m_lock;
    std::vector<std::string> m_calls;
    std::vector<SndReverbRecord> m_reverbs;
    std::vector<std::pair<SndDevSound*, SndOcclusionRecord>> m_occlusions;
    std::vector<SndDevSound*> m_played;
};

// The raw-PCM decode procedures. While held, tasks stay in flight (not done).
const SndDecodeProcs* SndPcmDecodeProcs();
void SndPcmDecodeHold(bool hold);
// A file's bytes: "PCM1"/"PCM2" and `samples` 16-bit frames of a constant value.
std::string SndPcmFile(u32 channels, u32 frames);

}  // namespace TestSupport
