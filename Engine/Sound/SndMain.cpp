// The sound system's state, life cycle and per-frame update.
#include "Engine/Sound/SndMain.h"

#include <atomic>
#include <cmath>
#include <unordered_map>

#include "Base/Os/Linux/Exe/ExeTime.h"
#include "Base/Os/Linux/OsSysInfo.h"
#include "Base/Rtl/Assert.h"
#include "Base/Rtl/Log.h"
#include "Base/Services/Random.h"
#include "Engine/Sound/SndCache.h"
#include "Engine/Sound/SndCategory.h"
#include "Engine/Sound/SndInternal.h"
#include "Engine/Sound/SndReverb.h"
#include "Engine/Sound/SndDev.h"
#include "Engine/Sound/SndFader.h"
#include "Engine/Sound/SndGenMusic.h"
#include "Engine/Sound/SndMusic.h"
#include "Engine/Sound/SndThread.h"
#include "Engine/Sound/SndVolume.h"

// One row per quality level. The last two columns are the listener thresholds, a squared distance
// and a cosine: in row 2, 576 is 24 units squared and 0.978148 is the cosine of 12 degrees. Higher
// levels follow smaller moves and turns.
const SndQualityRow SND_QUALITY[SND_NUM_QUALITY] = {
    {6, 80, 200, 100, 4, 1296.0f, 0.970296f},
    {8, 60, 150, 50, 6, 900.0f, 0.97437f},
    {10, 40, 100, 0, 8, 576.0f, 0.978148f},
    {12, 30, 50, 0, 10, 324.0f, 0.981627f},
    {14, 20, 25, 0, 12, 144.0f, 0.984808f},
};
const u32 SND_VOICE_LIMIT[SND_NUM_QUALITY] = {28, 36, 44, 60, 92};

namespace {

constexpr u32 DEFAULT_QUALITY = 2;
constexpr u32 VOICE_MODE_SOFTWARE = 2;
constexpr u32 HARDWARE_2D_VOICES = 28;

struct SndState {
    // Never null: it starts as the base device and returns to it in SndShutdown, so callers use it
    // without a test and SndIsOff can compare against it.
    ISndDevice* device = SndDevBase();
    ISndDevice* fmod = nullptr;
    ISndDevice* directSound = nullptr;
    u32 kind = SND_KIND_AUTO;
    void* window = nullptr;
    u32 hardwareVoices = 0;
    u32 eax = 0;
    u32 forceStereo = 0;
    u32 playInBackground = 0;
    u32 appActive = 1;
    u32 voiceMode = VOICE_MODE_SOFTWARE;
    u32 voiceLimit = 32;
    u32 quality = DEFAULT_QUALITY;
    // A copy of the current quality row's value, atomic because DecodeSteps is handed to the
    // decode host; SndSetQuality must keep it in step with quality.
    std::atomic<u32> decodeSteps{SND_QUALITY[DEFAULT_QUALITY].decodeSteps};
    i32 volume[SND_NUM_TYPES];
    SndFader faders[SND_NUM_TYPES];
    std::unordered_map<u32, i32> values;
    std::unordered_multimap<u32, std::pair<SndKeyProc, u32>> keyProcs;
    f32 listenerPos[3] = {0, 0, 0};
    f32 listenerForward[3] = {0, 1, 0};
    bool listenerSet = false;
    bool updateDue = false;
    f32 maxDistanceSq = 0;
    u32 now = 0;
    u32 prevFrame = 0;
    u32 elapsed = 0;
    u32 lastDeviceUpdate = 0;
    u32 lastFaderStep = 0;
    bool firstUpdate = true;
    bool running = false;  // a device was initialised and the decode thread runs
    f32 headroom = 1.0f;
    CParkMiller random{};

    SndState() {
        for (i32& v : volume)
            v = SndVolumeToMillibels(0.8f);
    }
};

SndState& S() {
    static SndState state;
    return state;
}

ISndDevice* CurrentDevice() {
    return S().device;
}
u32 DecodeSteps() {
    return S().decodeSteps.load(std::memory_order_relaxed);
}

// The host is set before the thread starts and cleared only after it has stopped. CurrentDevice
// reads a plain pointer, so a device change belongs between StopDecodeThread and
// StartDecodeThread, as in SndReinit.
void StartDecodeThread() {
    SndDecodeHost host{CurrentDevice, DecodeSteps, nullptr};
    SndDecodeSetHost(&host);
    SndDecodeStart();
}

void StopDecodeThread() {
    SndDecodeStop();
    SndDecodeSetHost(nullptr);
}

ISndDevice* DeviceOf(ISndDevice* device) {
    return device ? device : SndDevBase();
}

// Software mode takes the table's limit, mode 1 a fixed 28, and mode 0 the smaller of the device's
// 3-D voices and the table. At quality 2, a device with 32 voices gives 32 and one with 64 gives
// 44. It has to run again whenever mode, quality or device changes.
void ComputeVoiceLimit() {
    SndState& s = S();
    switch (s.voiceMode) {
        case VOICE_MODE_SOFTWARE:
            s.voiceLimit = SND_VOICE_LIMIT[s.quality];
            break;
        case 1:
            s.voiceLimit = HARDWARE_2D_VOICES;
            break;
        default: {
            u32 voices = s.device->Get3dVoiceCount();
            s.voiceLimit = voices < SND_VOICE_LIMIT[s.quality] ? voices : SND_VOICE_LIMIT[s.quality];
            break;
        }
    }
}

// Without the hardware option the mode is software, and EAX and reverb go off with it. Otherwise
// the current device decides: 28 or more 2-D voices give mode 0, fewer give mode 1.
void ComputeVoiceMode() {
    SndState& s = S();
    if (!s.hardwareVoices) {
        s.voiceMode = VOICE_MODE_SOFTWARE;
        s.eax = 0;
        SndReverbOff();
    } else {
        s.device->Get2dVoiceCount();
        s.voiceMode = s.device->Get2dVoiceCount() >= HARDWARE_2D_VOICES ? 0 : 1;
    }
    ComputeVoiceLimit();
}

// Needs the new device in place, because SndSetRolloff passes the distance settings straight to
// it. Setting both flags lets SndUpdate send the listener even before the game calls
// SndSetListener.
void StartListener() {
    static const f32 origin[3] = {0, 0, 0};
    static const f32 forward[3] = {0, 1, 0};
    SndSetRolloff(1.5f, 0.3f, 40.0f, 480.0f);
    SndState& s = S();
    // The first listener after a start is taken as it is.
    for (int i = 0; i < 3; ++i) {
        s.listenerPos[i] = origin[i];
        s.listenerForward[i] = forward[i];
    }
    s.listenerSet = true;
    s.updateDue = true;
}

void FadeTo(u32 type, f32 scale, u32 durationMs) {
    S().faders[type].FadeTo(scale, S().now, durationMs);
}

}  // namespace

void SndSetOutputDevices(ISndDevice* fmod, ISndDevice* directSound) {
    S().fmod = fmod;
    S().directSound = directSound;
}

void SndInit(u32 seed) {
    SndState& s = S();
    // The clock is read first because the fades below start from it.
    s.now = ExeTimeGetMs();
    SndSetValue(SND_KEY_INIT_CLEAR, 0);
    RandomParkMillerSeed(&s.random, seed ? seed : RandomU32());
    SndCacheSetBudgetFromMemory();
    // A zero-length fade only marks the fader active; its level is worked out when SndUpdate next
    // steps the faders.
    for (u32 t = 0; t < SND_NUM_TYPES; ++t)
        FadeTo(t, 1.0f, 0);

    ISndDevice* device;
    switch (s.kind) {
        case SND_KIND_FMOD:
            device = DeviceOf(s.fmod);
            break;
        case SND_KIND_DSOUND:
            device = DeviceOf(s.directSound);
            break;
        case SND_KIND_MUTE:
            device = SndDevMute();
            break;
        case SND_KIND_NONE:
            return;
        default:
            // The automatic choice follows the voice mode left by the options, so those should be
            // set before this call. DeviceOf puts the base device in place of an output that was
            // not supplied.
            device = DeviceOf(s.voiceMode != VOICE_MODE_SOFTWARE ? s.directSound : s.fmod);
            break;
    }
    s.device = device;
    device->SetForceStereo(s.forceStereo != 0);
    if (!device->Init()) {
        LogMsg(2, "Sound failed to init");
        SndShutdown();
        return;
    }
    StartDecodeThread();
    s.running = true;
    // Voice counts are asked of the device, so this must follow its Init.
    ComputeVoiceMode();
    StartListener();
    OsSetSoundDeviceInfo(device->GetDeviceName(), device->GetVendorName(), device->Get2dVoiceCount(),
                         device->Get3dVoiceCount(), device->GetEaxLevel());
    LogMsg(1, "Sound: output \"%s\" of %s, %u 2-D and %u 3-D voices, EAX level %u", device->GetDeviceName(),
           device->GetVendorName(), device->Get2dVoiceCount(), device->Get3dVoiceCount(), device->GetEaxLevel());
    SndSetValue(SND_KEY_MUSIC_A, 0);
    SndSetValue(SND_KEY_MUSIC_B, 0);
    SndSetValue(SND_KEY_MUSIC_C, 0);
}

// Sounds and music go first, then the decode thread is stopped before the cache and the device are
// torn down, so that it cannot be working on either. All stored values and key procedures are
// dropped as well, while options such as quality and type volumes stay for the next SndInit.
void SndShutdown() {
    SndState& s = S();
    if (s.running)
        LogMsg(1, "Sound: output closed");
    s.keyProcs.clear();
    s.values.clear();
    SndSoundDestroyAll();
    SndMusicDestroyAll();
    s.device->ClearFatalError();
    StopDecodeThread();
    SndCacheDestroyAll();
    s.device->Shutdown();
    SndReverbFreeEnvironments();
    SndCategoryDestroyAll();
    s.device = SndDevBase();
    s.running = false;
}

// Swaps the output while keeping what SndShutdown would drop: values, key procedures, categories
// and reverb environments. The voice mode is taken as the caller left it, and only the limit is
// computed again for the new device.
void SndReinit() {
    SndState& s = S();
    if (!s.running)
        return;
    SndSoundResetScripts();
    SndSoundDestroyForReinit();
    SndMusicDestroyAll();
    s.device->ClearFatalError();
    StopDecodeThread();
    SndCacheFlush();
    s.device->Shutdown();
    ISndDevice* device = (s.kind == SND_KIND_DSOUND || s.voiceMode != VOICE_MODE_SOFTWARE) ? s.directSound : s.fmod;
    if (s.kind == SND_KIND_MUTE)
        device = SndDevMute();  // the mute device stays mute
    s.device = DeviceOf(device);
    s.device->SetForceStereo(s.forceStereo != 0);
    if (!s.device->Init()) {
        LogMsg(2, "Sound failed to re-initialize");
        // Cleared first so that SndShutdown does not log the closing of an output that failed to
        // open.
        s.running = false;
        SndShutdown();
        return;
    }
    StartDecodeThread();
    ComputeVoiceLimit();
    StartListener();
}

void SndUpdate() {
    SndState& s = S();
    u32 now = ExeTimeGetMs();
    // On the first frame the marks are set to now, so the elapsed time is 0 rather than the whole
    // clock value.
    if (s.firstUpdate) {
        s.prevFrame = now;
        s.lastFaderStep = now;
        s.lastDeviceUpdate = now;
    }
    s.now = now;
    // Unsigned subtraction gives the right span even when the millisecond clock wraps. The cap
    // keeps a long stall from counting as one huge frame.
    u32 elapsed = now - s.prevFrame;
    s.elapsed = elapsed < SND_FRAME_MS_MAX ? elapsed : SND_FRAME_MS_MAX;
    SndDevSetFrameMs(s.elapsed);

    SndDecodeReap();
    SndSoundCheckOneShots();
    SndCacheProcessPending();
    SndSoundRunScripts();

    const SndQualityRow& row = SND_QUALITY[s.quality];
    u32 d = now - s.lastDeviceUpdate;
    // In software mode at quality 0 and 1, an update requested before the interval is up is
    // dropped; at higher levels and in hardware mode the request stays pending.
    if (s.voiceMode == VOICE_MODE_SOFTWARE) {
        if (d >= row.softwareUpdateMs)
            s.updateDue = true;
        else if (s.quality <= 1)
            s.updateDue = false;
    } else if (d >= row.hardwareUpdateMs) {
        s.updateDue = true;
    }
    bool fmod = s.fmod && s.device == s.fmod;
    // The fmod device gets its listener and voice assignment every frame. Other devices wait until
    // an update is due and SndSetListener has been called since the last one, as both flags are
    // cleared here.
    if (fmod || (s.updateDue && s.listenerSet)) {
        s.device->UpdateListener(s.listenerPos, s.listenerForward);
        SndReverbBlend();
        SndSoundAssignVoices();
        s.updateDue = false;
        s.listenerSet = false;
        s.lastDeviceUpdate = now;
    }

    SndSoundStepEnvelopes();
    SndReverbBeginFrame();
    SndSoundUpdateReverb();
    SndMusicUpdate();

    if (now - s.lastFaderStep >= row.fadeStepMs || s.firstUpdate) {
        s.lastFaderStep = now;
        for (u32 t = 0; t < SND_NUM_TYPES; ++t) {
            if (!s.faders[t].active)
                continue;
            // The step that settles a fade clears active, but the sounds and music below are still
            // updated in the same pass, so the final level reaches them.
            s.faders[t].Step(now);
            SndSoundUpdateType(t);
            SndMusicUpdateType(t);
        }
    }

    SndCacheTrim();

    // Headroom is the share of voices not taken by unstreamed sounds: 22 of 44 gives a target of
    // 0.5. From 1.0 it falls by at most 0.5 a second, so a 20 ms frame takes off 0.01, while it
    // recovers by only 0.03 a second. Differences within 0.1 are ignored, which keeps the category
    // limits steady.
    f32 used = (f32)(SndSoundQueueCount() - SndSoundStreamedCount());
    f32 limit = s.voiceLimit ? (f32)s.voiceLimit : 1.0f;
    f32 ratio = used / limit;
    f32 target = 1.0f - (ratio < 0 ? 0 : ratio > 1 ? 1 : ratio);
    f32 dt = (f32)s.elapsed / 1000.0f;
    if (target > s.headroom + 0.1f)
        s.headroom += std::fmin(target - s.headroom, 0.03f) * dt;
    else if (target < s.headroom - 0.1f)
        s.headroom -= std::fmin(s.headroom - target, 0.5f) * dt;
    s.headroom = s.headroom < 0 ? 0 : s.headroom > 1 ? 1 : s.headroom;
    SndCategoryUpdateLimits(s.headroom);

    s.device->UpdateDevice();
    // Tested last because SndShutdown destroys the sounds and replaces the device that the steps
    // above work with.
    if (s.device->GetFatalError()) {
        LogMsg(2, "A serious sound error occurred, turning off sound.");
        SndShutdown();
    }
    s.prevFrame = now;
    s.firstUpdate = false;
}

void SndSetDeviceKind(u32 kind) {
    // The range test relies on SND_KIND_NONE being the highest kind; larger values become
    // automatic. The running device is not touched here.
    S().kind = kind <= SND_KIND_NONE ? kind : SND_KIND_AUTO;
}
void SndSetWindow(void* window) {
    S().window = window;
}
void* SndGetWindow() {
    return S().window;
}
ISndDevice* SndGetDevice() {
    return S().device;
}
bool SndIsOff() {
    return S().device == SndDevBase();
}

// The voice mode helps choose the output device, so a changed flag restarts a running system. An
// unchanged flag still recomputes the mode and limit.
void SndSetHardwareVoices(u32 flag) {
    SndState& s = S();
    bool changed = s.hardwareVoices != flag;
    s.hardwareVoices = flag;
    ComputeVoiceMode();
    if (s.running && changed)
        SndReinit();
}
// Devices are told about forced stereo just before their Init, so a change while running needs a
// restart to take effect.
void SndSetForceStereo(u32 flag) {
    SndState& s = S();
    bool changed = s.forceStereo != flag;
    s.forceStereo = flag;
    ComputeVoiceMode();
    if (s.running && changed)
        SndReinit();
}
void SndSetEax(u32 flag) {
    S().eax = flag;
    if (!flag)
        SndReverbOff();
}
void SndSetPlayInBackground(u32 flag) {
    S().playInBackground = flag;
}
void SndSetAppActive(u32 flag) {
    S().appActive = flag;
    SndSoundUpdateAll();
    SndMusicUpdateType(3);
}

// Goes through the setters so that a running system follows at once; clearing hardware voices or
// forced stereo restarts the output if that option was on.
void SndResetOptions() {
    SndSetPlayInBackground(0);
    SndSetHardwareVoices(0);
    SndSetEax(0);
    SndSetQuality((i32)DEFAULT_QUALITY);
    SndSetForceStereo(0);
    for (u32 t = 0; t < SND_NUM_TYPES; ++t)
        SndSetTypeVolume(t, 0.8f);
}

void SndSetQuality(i32 level) {
    SndState& s = S();
    if (level == (i32)s.quality)
        return;
    // Clamping comes after the equality test, so 9 at quality 4 passes it and merely stores 4
    // again.
    s.quality = level < 0 ? 0 : level > 4 ? 4 : (u32)level;
    s.decodeSteps.store(SND_QUALITY[s.quality].decodeSteps, std::memory_order_relaxed);
    ComputeVoiceLimit();
}
u32 SndGetQuality() {
    return S().quality;
}
const SndQualityRow& SndGetQualityRow() {
    return SND_QUALITY[S().quality];
}
u32 SndGetHardwareVoices() {
    return S().hardwareVoices;
}
u32 SndGetEax() {
    return S().eax;
}
u32 SndGetForceStereo() {
    return S().forceStereo;
}
u32 SndGetPlayInBackground() {
    return S().playInBackground;
}
bool SndIsAppActive() {
    return S().appActive != 0;
}
u32 SndGetVoiceMode() {
    return S().voiceMode;
}
u32 SndGetVoiceLimit() {
    return S().voiceLimit;
}
bool SndHasEax() {
    return S().device->GetEaxLevel() != 0;
}
bool SndHas3dVoices() {
    return S().device->Get3dVoiceCount() > 15;
}
u32 SndGetSpeakerMode() {
    return S().device->GetSpeakerMode();
}
f32 SndGetHeadroom() {
    return S().headroom;
}

void SndSetTypeVolume(u32 type, f32 volume) {
    ASSERTMSG(type < SND_NUM_TYPES, "(unsigned)type < arrsize(s_volume)");
    volume = volume < 0 ? 0 : volume > 1 ? 1 : volume;
    i32 mb = SndVolumeToMillibels(volume);
    // The comparison is in millibels, so a change too small to alter the converted value costs no
    // update of sounds and music.
    if (mb == S().volume[type])
        return;
    S().volume[type] = mb;
    SndSoundUpdateType(type);
    SndMusicUpdateType(type);
}
f32 SndGetTypeVolume(u32 type) {
    ASSERTMSG(type < SND_NUM_TYPES, "(unsigned)type < arrsize(s_volume)");
    f32 v = SndMillibelsToVolume(S().volume[type]);
    return v < 0 ? 0 : v > 1 ? 1 : v;
}
i32 SndGetTypeAttenuation(u32 type) {
    ASSERTMSG(type < SND_NUM_TYPES, "type < SND_NUM_TYPES");
    // Adding millibels multiplies the scales: a fader at -600 and a volume at -200 give -800.
    return S().faders[type].current + S().volume[type];
}
void SndFadeType(u32 type, f32 scale, u32 durationMs) {
    ASSERTMSG(type < SND_NUM_TYPES, "type < SND_NUM_TYPES");
    ASSERTMSG(scale >= 0.0f && scale <= 1.0f, "scale >= 0.0f && scale <= 1.0f");
    FadeTo(type, scale, durationMs);
}
// Marking every fader active makes the next fader step apply the new master, even to fades that
// had settled; a running fade keeps its span.
void SndSetMasterVolume(f32 volume) {
    volume = volume < 0 ? 0 : volume > 1 ? 1 : volume;
    for (SndFader& f : S().faders) {
        f.master = volume;
        f.active = true;
    }
}
f32 SndGetMasterVolume() {
    return S().faders[0].master;
}

// The stored listener changes only past a threshold, and position and direction are then taken
// together. Moves are measured from the last accepted position, so small ones add up: at quality
// 2, 20 units (400) is ignored, but 10 more in the same direction (900) is accepted. Both
// directions should be unit vectors, as their dot product is compared with a cosine.
void SndSetListener(const f32* position, const f32* forward) {
    SndState& s = S();
    s.listenerSet = true;
    const SndQualityRow& row = SND_QUALITY[s.quality];
    f32 dx = position[0] - s.listenerPos[0], dy = position[1] - s.listenerPos[1], dz = position[2] - s.listenerPos[2];
    f32 distSq = dx * dx + dy * dy + dz * dz;
    f32 dot = forward[0] * s.listenerForward[0] + forward[1] * s.listenerForward[1] +
              forward[2] * s.listenerForward[2];
    if (distSq > row.moveThreshold || std::fabs(dot) < row.turnThreshold) {
        for (int i = 0; i < 3; ++i) {
            s.listenerPos[i] = position[i];
            s.listenerForward[i] = forward[i];
        }
    }
}
const f32* SndGetListenerPosition() {
    return S().listenerPos;
}
void SndMarkListenerDirty() {
    S().updateDue = true;
}
void SndSetRolloff(f32 rolloff, f32 minFactor, f32 maxFactor, f32 defaultRange) {
    ASSERTMSG(rolloff >= 0, "rolloff >= 0");
    ASSERTMSG(rolloff <= 10, "rolloff <= 10");
    SndState& s = S();
    s.updateDue = true;
    // The start-up values 40 and 480 give a maximum distance of 19200, kept squared so that
    // callers can compare without a square root.
    f32 maxDistance = maxFactor * defaultRange;
    s.maxDistanceSq = maxDistance * maxDistance;
    s.device->Set3dSettings(rolloff, minFactor, maxFactor, defaultRange);
}
f32 SndGetMaxDistanceSq() {
    return S().maxDistanceSq;
}

// This is the time taken at the start of the frame's update, so everything that asks within one
// frame gets the same value.
u32 SndGetTime() {
    return S().now;
}
f32 SndGetTimeSeconds() {
    return (f32)S().now / 1000.0f;
}
u32 SndGetElapsed() {
    return S().elapsed;
}
f32 SndGetElapsedSeconds() {
    return (f32)S().elapsed / 1000.0f;
}

void SndSetValue(u32 key, i32 value) {
    S().values[key] = value;
    // Keys A and C are also passed on to the music as they change; B is only stored.
    if (key == SND_KEY_MUSIC_A || key == SND_KEY_MUSIC_C)
        SndMusicSetRequestValue(key, value);
}
i32 SndGetValue(u32 key) {
    auto it = S().values.find(key);
    // A key that was never set reads as 0, the same as one set to 0.
    return it == S().values.end() ? 0 : it->second;
}
void SndRegisterKeyProc(SndKeyProc fn, u32 key, u32 user) {
    ASSERTMSG(fn, "fn");
    S().keyProcs.emplace(key, std::make_pair(fn, user));
}
// Runs a single procedure even when several share the key, and the container does not promise
// which. The iterator is not used after the call, so the procedure may unregister itself.
void SndCallKeyProc(u32 key) {
    auto it = S().keyProcs.find(key);
    if (it != S().keyProcs.end())
        it->second.first(it->second.second);
}
void SndSetMusicParams(i32 a, i32 b) {
    SndSetValue(SND_KEY_MUSIC_A, a);
    SndSetValue(SND_KEY_MUSIC_B, b);
}
void SndSetMusicKeyC(i32 value) {
    SndSetValue(SND_KEY_MUSIC_C, value);
}
i32 SndGetMusicSetting() {
    return SndGetValue(SND_KEY_MUSIC_A);
}
u32 SndRandomNext() {
    return RandomParkMillerNext(&S().random);
}
u32 SndGetMusicLibraryState() {
    return SndGenMusicState();
}

// Removes one registration per call, so a key registered twice needs two calls; an unknown key is
// ignored.
void SndUnregisterKeyProc(u32 key) {
    auto it = S().keyProcs.find(key);
    if (it != S().keyProcs.end())
        S().keyProcs.erase(it);
}
