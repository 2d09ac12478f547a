// The sound system's public face and global state: the current device and its kind, the sound
// options, the quality level with its voice limit, per-type volumes and faders, the listener,
// the sound clock, the global key/value table and procedures registered under keys, and the
// per-frame update. Main thread only; the decode thread reads the current device and the
// quality row's decode steps.
#pragma once

#include "Base/Rtl/Types.h"
#include "Engine/Sound/SndDevice.h"
#include "Engine/Sound/SndSound.h"

constexpr u32 SND_NUM_TYPES = 5;
constexpr u32 SND_NUM_QUALITY = 5;

enum : u32 {
    SND_KIND_AUTO = 0,
    SND_KIND_FMOD = 1,
    SND_KIND_DSOUND = 2,
    SND_KIND_MUTE = 3,
    SND_KIND_NONE = 4,
};

// Keys of the global value table.
constexpr u32 SND_KEY_MUSIC_A = 0x4dd95b92;
constexpr u32 SND_KEY_MUSIC_B = 0x9735747c;
constexpr u32 SND_KEY_MUSIC_C = 0x9f0460ba;
constexpr u32 SND_KEY_INIT_CLEAR = 0x30001f5e;
constexpr u32 SND_KEY_OUTPUT_ASIO = 0x30027bea;
constexpr u32 SND_KEY_OUTPUT_WINMM = 0x30311cd0;
constexpr u32 SND_KEY_FAST_BUFFERS = 0x636fff0f;

// One row per quality level.
struct SndQualityRow {
    u32 decodeLimit;       // one-shot decodes in flight
    u32 fadeStepMs;        // between fader and envelope steps
    u32 softwareUpdateMs;  // device update interval in software voice mode
    u32 hardwareUpdateMs;  // device update interval in the hardware voice modes
    u32 decodeSteps;       // decode thread steps per pass
    f32 moveThreshold;     // squared listener move that counts
    f32 turnThreshold;     // cosine of the listener turn that counts
};
extern const SndQualityRow SND_QUALITY[SND_NUM_QUALITY];
extern const u32 SND_VOICE_LIMIT[SND_NUM_QUALITY];

// The devices of kinds 1 (FMOD) and 2 (DirectSound), given by the program's wiring; a kind
// whose device is not given gets the base device, whose Init fails.
void SndSetOutputDevices(ISndDevice* fmod, ISndDevice* directSound);

// Life cycle.
void SndInit(u32 seed);
void SndShutdown();
void SndReinit();
void SndUpdate();
void SndSetDeviceKind(u32 kind);
void SndSetWindow(void* window);
void* SndGetWindow();
ISndDevice* SndGetDevice();
bool SndIsOff();

// The generated-music library's state: 0 none registered, 1 registered but not loaded, 2
// ready, 3 playing a piece.
u32 SndGetMusicLibraryState();

// Options.
void SndSetHardwareVoices(u32 flag);
void SndSetForceStereo(u32 flag);
void SndSetEax(u32 flag);
void SndSetPlayInBackground(u32 flag);
void SndSetAppActive(u32 flag);
void SndResetOptions();
void SndSetQuality(i32 level);
u32 SndGetQuality();
const SndQualityRow& SndGetQualityRow();
u32 SndGetHardwareVoices();
u32 SndGetEax();
u32 SndGetForceStereo();
u32 SndGetPlayInBackground();
bool SndIsAppActive();
u32 SndGetVoiceMode();
u32 SndGetVoiceLimit();
bool SndHasEax();
bool SndHas3dVoices();
u32 SndGetSpeakerMode();
f32 SndGetHeadroom();

// Volumes and faders (types 0..4).
void SndSetTypeVolume(u32 type, f32 volume);
f32 SndGetTypeVolume(u32 type);
i32 SndGetTypeAttenuation(u32 type);
void SndFadeType(u32 type, f32 scale, u32 durationMs);
void SndSetMasterVolume(f32 volume);
f32 SndGetMasterVolume();

// Listener and 3-D settings.
void SndSetListener(const f32* position, const f32* forward);
const f32* SndGetListenerPosition();
void SndMarkListenerDirty();
void SndSetRolloff(f32 rolloff, f32 minFactor, f32 maxFactor, f32 defaultRange);
f32 SndGetMaxDistanceSq();

// The sound clock: the current frame's time and its elapsed time (at most 200 ms).
u32 SndGetTime();
f32 SndGetTimeSeconds();
u32 SndGetElapsed();
f32 SndGetElapsedSeconds();

// The global value table (a key never set reads 0) and key procedures.
void SndSetValue(u32 key, i32 value);
i32 SndGetValue(u32 key);
using SndKeyProc = void (*)(u32 user);
void SndRegisterKeyProc(SndKeyProc fn, u32 key, u32 user);
void SndCallKeyProc(u32 key);
void SndUnregisterKeyProc(u32 key);
// Music values: SndSetMusicParams sets SND_KEY_MUSIC_A (the music setting) and _B,
// SndSetMusicKeyC sets _C.
void SndSetMusicParams(i32 a, i32 b);
void SndSetMusicKeyC(i32 value);
i32 SndGetMusicSetting();
// The next number of the sound system's own generator (seeded by SndInit), which scripts
// draw from.
u32 SndRandomNext();

// Playing sounds. A name is a path or the archive path of a file number. The handle (null with
// SND_FLAG_NO_HANDLE) is closed by the caller with HandleClose: closing the handle of a looping
// sound destroys it, a one-shot plays on.
HSound SndPlay(const char16_t* name, u32 flags);
HSound SndPlay3d(const char16_t* name, u32 flags, const f32* position, f32 range);
HSound SndPlayEx(const char16_t* name, const SndPlayInfo* info);
void SndStop(HSound sound, u32 fadeMs);
bool SndIsPlaying(HSound sound);
f32 SndGetLevel(HSound sound);
void SndSetVolume(HSound sound, f32 volume);
bool SndSetPosition(HSound sound, const f32* position);
void SndDetach(HSound sound);
// Sets a value in the own value table of the script a sound runs; nothing for another sound.
void SndSetScriptValue(HSound sound, u32 key, i32 value);
// Fades out (fadeMs > 0) and destroys every sound.
void SndStopAll(u32 fadeMs);
// 0 sounds in the play queue less the streamed ones, 1 streamed sounds, 2 sounds waiting on the
// script timer, 3 bytes held by the cache, 4 decodes in flight; 0 for other indices.
u32 SndGetStat(u32 index);
