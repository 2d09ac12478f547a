// The DirectSound device: buffers in hardware whenever the voice mode allows, 3-D through the
// primary buffer's listener, EAX 2.0 and 3.0 reverb and occlusion through the driver's property
// sets, the hardware voices measured at Init, and the output's description in the reports.
// A device sound is the IDirectSoundBuffer8 itself, counted by its own references.
#include "Engine/Sound/SndDsDev.h"

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "Base/Os/Linux/Exe/ErrDump/Err.h"
#include "Base/Rtl/Assert.h"
#include "Base/Rtl/Log.h"
#include "Engine/Sound/SndMain.h"
#include "Engine/Sound/SndReverb.h"
#include "Engine/Sound/SndSound.h"
#include "Platform/DSound/DSound.h"

namespace {

// Turns the sound system's requests into DirectSound calls on one shared state record. Init loads
// the library, opens the device and its primary buffer, counts voices and looks for EAX, and gives
// everything back if a step fails. Sounds start as buffers from CreateSound, and DuplicateSound
// derives further ones, in hardware when the voice mode and the count allow. Sound positions and
// listener moves are deferred, and UpdateListener commits them together. A missing driver or
// repeated listener faults raise a fatal flag that stays up until ClearFatalError.
constexpr const char* UNKNOWN_DEVICE = "Unknown Device";
constexpr const char* UNKNOWN_VENDOR = "Unknown Vendor";
constexpr u32 NAME_CHARS = 48;
// Ends the probe on a driver that never refuses a buffer, so a reported voice count is at most
// 256.
constexpr u32 MAX_PROBE = 256;
// The values SndGetVoiceMode is compared with. Mode 0 accepts no software duplicate, mode 1 tries
// hardware for duplicates of 3-D sounds only, and mode 2 keeps every buffer in software.
constexpr u32 VOICE_MODE_HARDWARE = 0;
constexpr u32 VOICE_MODE_FEW_HARDWARE = 1;
constexpr u32 VOICE_MODE_SOFTWARE = 2;
const char* const EAX_NAMES[] = {"None", "EAX 1", "EAX 2", "EAX 3", "EAX 4", "EAX 5"};
const WAVEFORMATEX PROBE_FORMAT = {WAVE_FORMAT_PCM, 1, 44100, 88200, 2, 16, 0};
const WAVEFORMATEX PRIMARY_FORMAT = {WAVE_FORMAT_PCM, 2, 44100, 176400, 4, 16, 0};

// The main and decode threads both reach this state, so the fatal flag and the hardware count,
// which change while sounds are created and released, are atomic. The settings from forceStereo
// down are not cleared by Shutdown, so they can be set before Init and carry over to the next one.
struct DsState {
    DsLibrary* library = nullptr;
    IDirectSound8* device = nullptr;
    u32 descSize = DSBUFFERDESC_SIZE;
    IDirectSoundBuffer* primary = nullptr;
    IDirectSound3DListener* listener = nullptr;
    // A small hardware 3-D buffer that is never played. EAX properties are reached through a
    // buffer's property set, so this one carries the listener's reverb for as long as the device
    // is open.
    IDirectSoundBuffer8* eaxCarrier = nullptr;
    IKsPropertySet* eaxProps = nullptr;
    // eaxFound is what the driver offers and what GetEaxLevel reports; eaxInUse is the level the
    // reverb and occlusion calls speak, at most 3.
    u32 eaxFound = 0;
    u32 eaxInUse = 0;
    std::atomic<bool> fatal{false};
    std::atomic<u32> hardwareBuffers{0};
    u32 voices2d = 0;
    u32 voices3d = 0;
    u32 speakerMode = 0;
    char deviceName[NAME_CHARS] = {};
    char vendorName[NAME_CHARS] = {};
    u32 deviceCount = 0;
    // The device list is read and reported once per process; a later Init keeps the names and the
    // count.
    bool enumerated = false;
    u32 listenerFaults = 0;
    bool forceStereo = false;
    u32 maxEax = 5;
    f32 minScale = 0.15f;
    f32 maxScale = 15.0f;
    f32 defaultRange = 600.0f;
    f32 rolloff = 1.0f;
    u32 maxHardwareBuffers = 256;
};

DsState& S() {
    static DsState state;
    return state;
}

IDirectSoundBuffer8* Of(SndDevSound* sound) {
    return reinterpret_cast<IDirectSoundBuffer8*>(sound);
}
SndDevSound* AsSound(IDirectSoundBuffer8* buffer) {
    return reinterpret_cast<SndDevSound*>(buffer);
}

// Copies a name into a 48-character field, truncated.
void CopyName(char* to, const char* from) {
    u32 i = 0;
    for (; i + 1 < NAME_CHARS && from[i]; ++i)
        to[i] = from[i];
    to[i] = 0;
}

// Only ever raises the flag, so a later success does not hide an earlier loss of the driver.
void NoteNoDriver(HRESULT hr) {
    if (hr == DSERR_NODRIVER)
        S().fatal = true;
}

// The format is pointed to, not copied, so it must outlive the description. At the 20-byte size
// the 3-D algorithm lies past the end of what DirectSound reads and has no effect.
DSBUFFERDESC Describe(u32 flags, u32 bytes, const WAVEFORMATEX* format, const GUID& algorithm) {
    DSBUFFERDESC desc{};
    desc.dwSize = S().descSize;
    desc.dwFlags = flags;
    desc.dwBufferBytes = bytes;
    desc.lpwfxFormat = const_cast<WAVEFORMATEX*>(format);
    desc.guid3DAlgorithm = algorithm;
    return desc;
}

// CreateSoundBuffer, then the IDirectSoundBuffer8 of the result, the first interface released.
HRESULT CreateBuffer8(const DSBUFFERDESC& desc, IDirectSoundBuffer8** out) {
    *out = nullptr;
    IDirectSoundBuffer* first = nullptr;
    HRESULT hr = S().device->CreateSoundBuffer(&desc, &first, nullptr);
    if (FAILED(hr))
        return hr;
    // The query adds its own reference, so after the release the caller holds the only one;
    // ReleaseSound relies on that when it tests for zero. If the query fails, the same release
    // frees the buffer.
    hr = first->QueryInterface(IID_IDirectSoundBuffer8, reinterpret_cast<void**>(out));
    first->Release();
    return hr;
}

// The description as it is, then, when refused, at 20 bytes; a retry that succeeds keeps 20 for
// every later buffer.
HRESULT CreateWithFallback(DSBUFFERDESC desc, IDirectSoundBuffer** out) {
    // Only the primary buffer is created this way, so Init has settled the description size before
    // it probes voices or creates sounds.
    DsState& s = S();
    HRESULT hr = s.device->CreateSoundBuffer(&desc, out, nullptr);
    if (SUCCEEDED(hr))
        return hr;
    desc.dwSize = DSBUFFERDESC1_SIZE;
    hr = s.device->CreateSoundBuffer(&desc, out, nullptr);
    if (SUCCEEDED(hr))
        s.descSize = DSBUFFERDESC1_SIZE;
    return hr;
}

// Counts voices by creating tiny buffers that must be in hardware until the driver refuses one.
// They have to be held meanwhile, because a released buffer would give its voice back and the
// count would not end.
u32 ProbeVoices(bool threeD) {
    u32 flags = DSBCAPS_LOCHARDWARE | DSBCAPS_CTRLFREQUENCY | DSBCAPS_CTRLVOLUME | DSBCAPS_GETCURRENTPOSITION2;
    // DirectSound does not allow 3-D and pan control on one buffer, so each kind is probed with
    // its own control.
    flags |= threeD ? DSBCAPS_CTRL3D : DSBCAPS_CTRLPAN;
    DSBUFFERDESC desc = Describe(flags, 16, &PROBE_FORMAT, DS3DALG_DEFAULT);
    // Held until the probe ends, however it ends.
    struct Held {
        IDirectSoundBuffer8* buffers[MAX_PROBE];
        u32 count = 0;
        ~Held() {
            for (u32 i = 0; i < count; ++i)
                buffers[i]->Release();
        }
    } held;
    // The refused slot is not counted, so the destructor releases only buffers that exist.
    while (held.count < MAX_PROBE && SUCCEEDED(CreateBuffer8(desc, &held.buffers[held.count])))
        ++held.count;
    return held.count;
}

// A property counts only when the driver can both read and write it; support for one of the two is
// not enough.
bool Usable(const GUID& set, u32 property) {
    u32 support = 0;
    return SUCCEEDED(S().eaxProps->QuerySupport(set, property, &support)) &&
           (support & (KSPROPERTY_SUPPORT_GET | KSPROPERTY_SUPPORT_SET)) ==
               (KSPROPERTY_SUPPORT_GET | KSPROPERTY_SUPPORT_SET);
}

// Tries the highest level first and skips those above maxEax without asking the driver. Levels 5
// and 4 need all six of their sets, levels 3 and 2 both listener and buffer properties. The answer
// is 0 or 2 to 5, never 1.
u32 FindEaxLevel() {
    DsState& s = S();
    const GUID* v5[] = {&EAXPROPERTYID_EAX50_Context, &EAXPROPERTYID_EAX50_FXSlot0, &EAXPROPERTYID_EAX50_FXSlot1,
                        &EAXPROPERTYID_EAX50_FXSlot2, &EAXPROPERTYID_EAX50_FXSlot3, &EAXPROPERTYID_EAX50_Source};
    const GUID* v4[] = {&EAXPROPERTYID_EAX40_Context, &EAXPROPERTYID_EAX40_FXSlot0, &EAXPROPERTYID_EAX40_FXSlot1,
                        &EAXPROPERTYID_EAX40_FXSlot2, &EAXPROPERTYID_EAX40_FXSlot3, &EAXPROPERTYID_EAX40_Source};
    auto all = [](const GUID* const* sets, size_t n) {
        for (size_t i = 0; i < n; ++i)
            if (!Usable(*sets[i], EAX_ALLPARAMETERS))
                return false;
        return true;
    };
    if (s.maxEax >= 5 && all(v5, 6))
        return 5;
    if (s.maxEax >= 4 && all(v4, 6))
        return 4;
    if (s.maxEax >= 3 && Usable(DSPROPSETID_EAX30_ListenerProperties, DSPROPERTY_EAX_ALLPARAMETERS) &&
        Usable(DSPROPSETID_EAX30_BufferProperties, DSPROPERTY_EAX_ALLPARAMETERS))
        return 3;
    if (s.maxEax >= 2 && Usable(DSPROPSETID_EAX20_ListenerProperties, DSPROPERTY_EAX_ALLPARAMETERS) &&
        Usable(DSPROPSETID_EAX20_BufferProperties, DSPROPERTY_EAX_ALLPARAMETERS))
        return 2;
    return 0;
}

// Clearing the pointers lets this run twice: SetReverb may drop EAX while the device is open, and
// ReleaseAll comes through here again later.
void ReleaseEax() {
    DsState& s = S();
    if (s.eaxProps)
        s.eaxProps->Release();
    if (s.eaxCarrier)
        s.eaxCarrier->Release();
    s.eaxProps = nullptr;
    s.eaxCarrier = nullptr;
}

void CreateEaxCarrier() {
    DsState& s = S();
    s.eaxFound = 0;
    DSBUFFERDESC desc = Describe(DSBCAPS_LOCHARDWARE | DSBCAPS_CTRL3D, 16, &PROBE_FORMAT, DS3DALG_DEFAULT);
    // Asks with the full-size description even when the primary buffer had to fall back to the
    // short one.
    desc.dwSize = DSBUFFERDESC_SIZE;
    if (FAILED(CreateBuffer8(desc, &s.eaxCarrier))) {
        s.eaxCarrier = nullptr;
        return;
    }
    if (FAILED(s.eaxCarrier->QueryInterface(IID_IKsPropertySet, reinterpret_cast<void**>(&s.eaxProps))) ||
        !s.eaxProps) {
        s.eaxProps = nullptr;
        // Without the property set the buffer is of no use, and releasing it gives its hardware
        // voice back.
        ReleaseEax();
        return;
    }
    s.eaxFound = FindEaxLevel();
}

struct Enumeration {
    GUID defaultId;
    std::string report;
    bool found = false;
};

// Called by DirectSound for each device; context is the Enumeration. Every path returns true, so
// the enumeration runs to its end and deviceCount covers all entries, including the primary
// driver's, which comes with a null guid. Only the default playback device is described.
bool EnumerateOne(GUID* guid, const char* description, const char* module, void* context) {
    DsState& s = S();
    auto* e = static_cast<Enumeration*>(context);
    ++s.deviceCount;
    PFN_GetDeviceID getId = reinterpret_cast<PFN_GetDeviceID>(DsGetProcAddress(s.library, "GetDeviceID"));
    GUID id{};
    if (!guid || !getId || FAILED(getId(&DSDEVID_DefaultPlayback, &id)) || id != *guid)
        return true;
    std::string path = std::string(DsSystemDirectory()) + "\\drivers\\" + (module ? module : "");
    // Without usable version information the device is left out of the report and the names stay
    // as EnumerateDevices set them.
    DsDriverVersion version{};
    if (!DsGetDriverVersion(path.c_str(), &version) || version.infoBytes < 1 || version.infoBytes > 8192)
        return true;
    char text[512];
    snprintf(text, sizeof(text), "Description  = %s\r\nModule       = %s\r\nVersion (MS) = 0x%08x\r\nVersion (LS) = 0x%08x\r\n",
             description ? description : "", module ? module : "", version.fileVersionMs, version.fileVersionLs);
    e->report += text;
    CopyName(s.deviceName, description ? description : "");
    // The company name is taken only when this flag is set; otherwise the vendor stays "Unknown
    // Vendor".
    if (version.english) {
        snprintf(text, sizeof(text), "Company      = %s\r\n", version.companyName);
        e->report += text;
        CopyName(s.vendorName, version.companyName);
    }
    e->found = true;
    return true;
}

// Runs after the voice probes and the EAX search, because the report prints their results. Once
// the enumeration succeeds, the section is written even if no device was described.
void EnumerateDevices() {
    DsState& s = S();
    CopyName(s.deviceName, UNKNOWN_DEVICE);
    CopyName(s.vendorName, UNKNOWN_VENDOR);
    auto enumerate = reinterpret_cast<PFN_DirectSoundEnumerateA>(DsGetProcAddress(s.library, "DirectSoundEnumerateA"));
    Enumeration e;
    if (!enumerate || FAILED(enumerate(EnumerateOne, &e)))
        return;
    char text[256];
    snprintf(text, sizeof(text), "3D channels  = %i\r\n2D channels  = %i\r\nEAX support  = %s\r\nDevice count = %i\r\n",
             (int)s.voices3d, (int)s.voices2d, EAX_NAMES[s.eaxFound <= 5 ? s.eaxFound : 0], (int)s.deviceCount);
    e.report += text;
    ErrReportSection("DirectSound Device Info", e.report.c_str());
}

// Releases what Init holds, in the order Shutdown does.
void ReleaseAll() {
    // Interfaces go before the device, and the library last, because the code behind their Release
    // lives in it. Cleared pointers make a second call harmless, as when Shutdown follows a failed
    // Init. Device sounds are not tracked here, so their holders must release them before
    // Shutdown.
    DsState& s = S();
    ReleaseEax();
    if (s.listener)
        s.listener->Release();
    if (s.primary)
        s.primary->Release();
    if (s.device)
        s.device->Release();
    if (s.library)
        DsFreeLibrary(s.library);
    s.listener = nullptr;
    s.primary = nullptr;
    s.device = nullptr;
    s.library = nullptr;
}

// Leaves at the first step that cannot be done without and cleans nothing up; Init releases
// whatever was obtained. Missing 3-D, a missing listener or missing EAX do not fail it, they only
// leave those features off.
bool InitSteps() {
    DsState& s = S();
    s.deviceCount = s.enumerated ? s.deviceCount : 0;
    s.hardwareBuffers = 0;
    void* window = SndGetWindow();
    if (!window)
        return false;
    s.library = DsLoadLibrary("dsound.dll");
    if (!s.library)
        return false;
    auto create = reinterpret_cast<PFN_DirectSoundCreate8>(DsGetProcAddress(s.library, "DirectSoundCreate8"));
    if (!create || FAILED(create(nullptr, &s.device, nullptr)) || !s.device) {
        s.device = nullptr;
        return false;
    }
    // Starts again from the full size, since an earlier Init may have fallen back to the short one
    // for another driver state.
    s.descSize = DSBUFFERDESC_SIZE;
    u32 config = 0;
    if (SUCCEEDED(s.device->GetSpeakerConfig(&config))) {
        // The low byte is the speaker layout; higher bits can carry the stereo geometry and would
        // keep the cases from matching. The layout is read before stereo is forced below, so
        // speakerMode tells the system's setting and not the forced one.
        switch (config & 0xff) {
            case DSSPEAKER_QUAD: s.speakerMode = 1; break;
            case DSSPEAKER_SURROUND: s.speakerMode = 2; break;
            case DSSPEAKER_5POINT1: s.speakerMode = 3; break;
            case DSSPEAKER_7POINT1: s.speakerMode = 4; break;
            default: s.speakerMode = 0; break;
        }
    }
    if (s.forceStereo)
        s.device->SetSpeakerConfig(DSSPEAKER_STEREO);
    // DirectSound lets the primary buffer's format be set only at priority level, so with the
    // normal level the SetFormat below is skipped and the mixer keeps its own format.
    bool priority = SUCCEEDED(s.device->SetCooperativeLevel(window, DSSCL_PRIORITY));
    if (!priority)
        s.device->SetCooperativeLevel(window, DSSCL_NORMAL);

    // A primary buffer takes no size and no format at creation. If 3-D control is refused, a plain
    // one is tried; the device then has no listener, and positioned sounds are created without
    // 3-D.
    bool threeD = SUCCEEDED(CreateWithFallback(
        Describe(DSBCAPS_PRIMARYBUFFER | DSBCAPS_CTRL3D, 0, nullptr, DS3DALG_DEFAULT), &s.primary));
    if (!threeD) {
        s.primary = nullptr;
        if (FAILED(CreateWithFallback(Describe(DSBCAPS_PRIMARYBUFFER, 0, nullptr, DS3DALG_DEFAULT), &s.primary))) {
            s.primary = nullptr;
            return false;
        }
    }
    if (threeD &&
        SUCCEEDED(s.primary->QueryInterface(IID_IDirectSound3DListener, reinterpret_cast<void**>(&s.listener))) &&
        s.listener) {
        // The factor is metres per world unit, so the default range of 600 units is 15.24 m. Both
        // settings are deferred and take effect with the first commit in UpdateListener.
        s.listener->SetDistanceFactor(0.0254f, DS3D_DEFERRED);
        s.listener->SetRolloffFactor(s.rolloff, DS3D_DEFERRED);
    } else {
        s.listener = nullptr;
    }
    if (priority)
        s.primary->SetFormat(&PRIMARY_FORMAT);
    // A looping primary buffer keeps the mixer running while no sound plays, so it need not stop
    // and restart between sounds.
    s.primary->Play(0, 0, DSBPLAY_LOOPING);

    // Each probe frees its buffers before returning, so the second starts with all voices
    // available. The EAX carrier comes after both because it holds a hardware buffer itself and
    // would lower the counts.
    s.voices3d = ProbeVoices(true);
    s.voices2d = ProbeVoices(false);
    CreateEaxCarrier();
    if (!s.enumerated) {
        s.enumerated = true;
        EnumerateDevices();
    }
    // A driver offering level 5 with maxEax 5 is used at 3, the highest level SetReverb and
    // SetSoundOcclusion have records for; with maxEax 2 it is used at 2.
    s.eaxInUse = std::min({s.eaxFound, s.maxEax, 3u});
    return true;
}

class CSndDevDs : public ISndDevice {
public:
    void AddRefSound(SndDevSound* sound) override {
        ASSERTMSG(sound, "dsb");
        Of(sound)->AddRef();
    }

    // An ordinary sound is created in software and can get a hardware copy in DuplicateSound. A
    // streamed sound is placed at once, in hardware only in mode 0, and has no software retry
    // there: if the driver refuses, the result is null.
    SndDevSound* CreateSound(u32 playFlags, const WAVEFORMATEX* wfx, u32 bytes, const void* data) override {
        DsState& s = S();
        if (!s.device)
            return nullptr;
        u32 flags = DSBCAPS_GLOBALFOCUS | DSBCAPS_CTRLVOLUME;
        bool hardware = false;
        if (playFlags & SND_FLAG_STREAMING) {
            flags |= DSBCAPS_GETCURRENTPOSITION2;
            hardware = SndGetVoiceMode() == VOICE_MODE_HARDWARE;
            flags |= hardware ? DSBCAPS_LOCHARDWARE : DSBCAPS_LOCSOFTWARE;
        } else {
            flags |= DSBCAPS_LOCSOFTWARE;
        }
        if (playFlags & SND_FLAG_FREQUENCY)
            flags |= DSBCAPS_CTRLFREQUENCY;
        const GUID* algorithm = &DS3DALG_DEFAULT;
        // Positioned wins over pan, since a buffer cannot have both controls. Without a listener a
        // positioned sound falls through to the pan test and becomes a flat sound.
        if ((playFlags & SND_FLAG_POSITIONED) && s.listener) {
            flags |= DSBCAPS_CTRL3D | DSBCAPS_MUTE3DATMAXDISTANCE;
            // The algorithm matters only to sounds mixed in software. Quality up to 2 takes the
            // one without virtualization, higher quality the light HRTF one.
            if (!hardware)
                algorithm = SndGetQuality() <= 2 ? &DS3DALG_NO_VIRTUALIZATION : &DS3DALG_HRTF_LIGHT;
        } else if (playFlags & SND_FLAG_PAN) {
            flags |= DSBCAPS_CTRLPAN;
        }
        IDirectSoundBuffer8* buffer = nullptr;
        HRESULT hr = CreateBuffer8(Describe(flags, bytes, wfx, *algorithm), &buffer);
        if (FAILED(hr) || !buffer) {
            NoteNoDriver(hr);
            LogMsg(2, "DsDevice::CreateSound() failed %#x", (u32)hr);
            return nullptr;
        }
        // Counted before the samples are written, because the failure path below goes through
        // ReleaseSound, which takes a hardware buffer off the count.
        if (hardware)
            s.hardwareBuffers++;
        if (data) {
            void *p1 = nullptr, *p2 = nullptr;
            u32 b1 = 0, b2 = 0;
            hr = buffer->Lock(0, bytes, &p1, &b1, &p2, &b2, 0);
            if (FAILED(hr)) {
                LogMsg(2, "DsDev::CreateSound() lock failed %#x", (u32)hr);
                ReleaseSound(AsSound(buffer));
                return nullptr;
            }
            // Locking the whole buffer from offset 0 cannot wrap, so the first part holds
            // everything and the second is empty.
            memcpy(p1, data, b1);
            hr = buffer->Unlock(p1, b1, p2, b2);
            if (FAILED(hr))
                LogMsg(0, "DsDev::CreateSound() unlock failed %#x", (u32)hr);
        }
        return AsSound(buffer);
    }

    void Shutdown() override {
        ReleaseAll();
        // Turns reverb and occlusion calls into no-ops until the next Init; the names and voice
        // counts stay readable.
        S().eaxInUse = 0;
    }

    SndDevSound* DuplicateSound(SndDevSound* sound) override {
        DsState& s = S();
        ASSERTMSG(sound, "old_dsb");
        IDirectSoundBuffer8* old = Of(sound);
        if (!s.device)
            return nullptr;
        DSBCAPS caps{};
        caps.dwSize = sizeof(caps);
        old->GetCaps(&caps);
        u32 mode = SndGetVoiceMode();
        // In mode 1 a 3-D sound tries hardware while a panned one goes straight to software. In
        // every mode, reaching maxHardwareBuffers, 256 by default, stops further hardware copies.
        bool tryHardware = !(mode == VOICE_MODE_SOFTWARE ||
                             (mode == VOICE_MODE_FEW_HARDWARE && !(caps.dwFlags & DSBCAPS_CTRL3D)) ||
                             s.hardwareBuffers.load() >= s.maxHardwareBuffers);
        if (tryHardware) {
            if (IDirectSoundBuffer8* copy = HardwareCopy(old, caps))
                return AsSound(copy);
        }
        // Mode 0 has no software fallback, so callers get null when hardware is full or the copy
        // fails.
        if (mode == VOICE_MODE_HARDWARE)
            return nullptr;
        IDirectSoundBuffer* first = nullptr;
        // A DirectSound duplicate shares the original's sample memory, so this path copies no
        // samples.
        HRESULT hr = s.device->DuplicateSoundBuffer(old, &first);
        if (FAILED(hr) || !first) {
            NoteNoDriver(hr);
            return nullptr;
        }
        IDirectSoundBuffer8* dup = nullptr;
        hr = first->QueryInterface(IID_IDirectSoundBuffer8, reinterpret_cast<void**>(&dup));
        first->Release();
        return SUCCEEDED(hr) ? AsSound(dup) : nullptr;
    }

    bool GetFatalError() override { return S().fatal; }
    u32 GetHardwareBufferCount() override { return S().hardwareBuffers; }
    const char* GetDeviceName() override { return S().deviceName[0] ? S().deviceName : UNKNOWN_DEVICE; }
    const char* GetVendorName() override { return S().vendorName[0] ? S().vendorName : UNKNOWN_VENDOR; }
    u32 GetEaxLevel() override { return S().eaxFound; }
    u32 Get2dVoiceCount() override { return S().voices2d; }
    u32 Get3dVoiceCount() override { return S().voices3d; }

    bool GetPlayPosition(SndDevSound* sound, u32* position) override {
        ASSERTMSG(sound, "dsb");
        return SUCCEEDED(Of(sound)->GetCurrentPosition(position, nullptr));
    }

    u32 GetSpeakerMode() override { return S().speakerMode; }

    bool Init() override {
        bool ok = false;
        // Driver code runs inside these steps and may fault; the guard turns a fault into a false
        // result instead of ending the program.
        bool guarded = DsGuard([&] { ok = InitSteps(); });
        if (!guarded) {
            LogMsg(2, "DirectSound initialization exception caught");
            // A faulting driver may have left its objects half made; what was handed to us
            // is released all the same.
            ReleaseAll();
            return false;
        }
        if (!ok)
            ReleaseAll();
        return ok;
    }

    bool LockSound(SndDevSound* sound, u32 offset, u32 bytes, void** ptr1, u32* bytes1, void** ptr2,
                   u32* bytes2) override {
        ASSERTMSG(sound, "dsb");
        IDirectSoundBuffer8* b = Of(sound);
        HRESULT hr = b->Lock(offset, bytes, ptr1, bytes1, ptr2, bytes2, 0);
        // A lost buffer has to be restored before it can be locked. Restoring does not bring the
        // samples back, so only what is written afterwards is defined. There is one retry, and its
        // result is the answer.
        if (hr == DSERR_BUFFERLOST) {
            b->Restore();
            hr = b->Lock(offset, bytes, ptr1, bytes1, ptr2, bytes2, 0);
        }
        return SUCCEEDED(hr);
    }

    void PlaySound(const SndPlayInfo* info, const WAVEFORMATEX* wfx, SndDevSound* sound) override {
        DsState& s = S();
        ASSERTMSG(sound, "dsb");
        IDirectSoundBuffer8* b = Of(sound);
        SetSoundVolume(sound, info->attenuation);
        // Pan -1 .. 1 becomes DirectSound's hundredths of a decibel, -10000 .. 10000; 0.25 gives
        // 2500.
        if (info->flags & SND_FLAG_PAN)
            b->SetPan((i32)(info->pan * 10000.0f));
        // Here the frequency is a factor on the format's rate, so 0.5 on 44100 plays at 22050;
        // SetSoundFrequency takes the rate itself.
        if (info->flags & SND_FLAG_FREQUENCY)
            b->SetFrequency((u32)((f32)wfx->nSamplesPerSec * info->frequency));
        IDirectSound3DBuffer* b3 = nullptr;
        if (!s.fatal && (info->flags & SND_FLAG_POSITIONED) && s.listener &&
            SUCCEEDED(b->QueryInterface(IID_IDirectSound3DBuffer, reinterpret_cast<void**>(&b3))) && b3) {
            // With the default scales and a range of 600, the sound is at full level within 90
            // units and muted beyond 9000. These settings are deferred, so UpdateListener's commit
            // puts them in force.
            f32 range = (info->flags & SND_FLAG_RANGE) ? info->range : s.defaultRange;
            b3->SetMinDistance(s.minScale * range, DS3D_DEFERRED);
            b3->SetMaxDistance(s.maxScale * range, DS3D_DEFERRED);
            b3->SetPosition(info->position[0], info->position[1], info->position[2], DS3D_DEFERRED);
        }
        // Sounds with a set duration and streamed sounds loop as well; they run on until EndLoop
        // or their release.
        HRESULT hr = b->Play(0, 0, (info->flags & SND_FLAGS_DEVICE_LOOP) ? DSBPLAY_LOOPING : 0);
        NoteNoDriver(hr);
        if (b3)
            b3->Release();
    }

    bool IsPlaying(SndDevSound* sound) override {
        ASSERTMSG(sound, "dsb");
        u32 status = 0;
        HRESULT hr = Of(sound)->GetStatus(&status);
        // With the driver gone the sound reads as finished, so nobody waits for it, and the fatal
        // flag tells the rest of the system.
        if (hr == DSERR_NODRIVER) {
            S().fatal = true;
            return false;
        }
        return SUCCEEDED(hr) && (status & DSBSTATUS_PLAYING);
    }

    void ReleaseSound(SndDevSound* sound) override {
        ASSERTMSG(sound, "dsb");
        IDirectSoundBuffer8* b = Of(sound);
        DSBCAPS caps{};
        caps.dwSize = sizeof(caps);
        // Read before the release, because the buffer may no longer exist after it. The hardware
        // count drops only with the last reference, so an AddRefSound holder keeps the slot
        // counted.
        b->GetCaps(&caps);
        if (b->Release() == 0 && (caps.dwFlags & DSBCAPS_LOCHARDWARE))
            S().hardwareBuffers--;
    }

    void SetMaxEaxLevel(u32 level) override { S().maxEax = level; }
    void SetMaxHardwareBuffers(u32 count) override { S().maxHardwareBuffers = count; }
    void SetForceStereo(bool force) override { S().forceStereo = force; }

    // The rolloff reaches an open listener at once. The scales and the default range are read by
    // PlaySound, so sounds already playing keep their distances.
    void Set3dSettings(f32 rolloff, f32 minScale, f32 maxScale, f32 defaultRange) override {
        DsState& s = S();
        s.rolloff = rolloff;
        s.minScale = minScale;
        s.maxScale = maxScale;
        s.defaultRange = defaultRange;
        if (s.listener)
            s.listener->SetRolloffFactor(rolloff, DS3D_IMMEDIATE);
    }

    void ClearFatalError() override { S().fatal = false; }

    void EndLoop(SndDevSound* sound) override {
        ASSERTMSG(sound, "dsb");
        // Playing a buffer again without the looping flag does not rewind it; it goes on from its
        // cursor and stops at the end.
        Of(sound)->Play(0, 0, 0);
    }

    void UpdateDevice() override {}

    void SetSoundFrequency(SndDevSound* sound, u32 samplesPerSec) override {
        ASSERTMSG(sound, "dsb");
        Of(sound)->SetFrequency(samplesPerSec);
    }

    void UpdateListener(const f32* position, const f32* forward) override {
        DsState& s = S();
        if (!s.listener)
            return;
        s.listener->SetPosition(position[0], position[1], position[2], DS3D_DEFERRED);
        // The up vector is fixed. In DirectSound's left-handed axes the right side is up cross
        // forward, so a listener facing (0, 1, 0) has (1, 0, 0) on its right.
        s.listener->SetOrientation(forward[0], forward[1], forward[2], 0, 0, -1, DS3D_DEFERRED);
        // Applies the listener's values and every sound position deferred since the last commit in
        // one step, so they change together.
        if (DsGuard([&] { s.listener->CommitDeferredSettings(); }))
            return;
        LogMsg(2, "DirectSound initialization exception caught");
        // One fault is tolerated and the second makes the device fatal. The count is not reset by
        // Init or ClearFatalError, so after two faults any further one is fatal at once.
        if (++s.listenerFaults >= 2) {
            s.fatal = true;
            LogMsg(2, "DsDevice::UpdateListener(): Unhandled exception in CommitDeferredSettings().");
        }
    }

    // Sends the whole reverb as one block through the carrier buffer's property set, in the record
    // of the level in use. Without a listener or EAX it does nothing.
    void SetReverb(const SndReverbRecord* r) override {
        DsState& s = S();
        if (!s.listener || !s.eaxProps || (s.eaxInUse != 2 && s.eaxInUse != 3))
            return;
        HRESULT hr;
        if (s.eaxInUse == 2) {
            EAXLISTENERPROPERTIES p{};
            p.lRoom = r->room;
            p.lRoomHF = r->roomHF;
            p.flRoomRolloffFactor = r->roomRolloffFactor;
            p.flDecayTime = r->decayTime;
            p.flDecayHFRatio = r->decayHFRatio;
            p.lReflections = r->reflections;
            p.flReflectionsDelay = r->reflectionsDelay;
            p.lReverb = r->reverb;
            p.flReverbDelay = r->reverbDelay;
            p.dwEnvironment = 0;
            p.flEnvironmentSize = 7.5f;
            p.flEnvironmentDiffusion = r->environmentDiffusion;
            p.flAirAbsorptionHF = r->airAbsorptionHF;
            p.dwFlags = 0x20;
            hr = s.eaxProps->Set(DSPROPSETID_EAX20_ListenerProperties, DSPROPERTY_EAX_ALLPARAMETERS, nullptr, 0, &p,
                                 sizeof(p));
        } else {
            // Level 3 also takes the low-frequency, panning, echo and modulation values, which the
            // level 2 record has no room for.
            EAX30LISTENERPROPERTIES p{};
            p.ulEnvironment = 0;
            p.flEnvironmentSize = 7.5f;
            p.flEnvironmentDiffusion = r->environmentDiffusion;
            p.lRoom = r->room;
            p.lRoomHF = r->roomHF;
            p.lRoomLF = r->roomLF;
            p.flDecayTime = r->decayTime;
            p.flDecayHFRatio = r->decayHFRatio;
            p.flDecayLFRatio = r->decayLFRatio;
            p.lReflections = r->reflections;
            p.flReflectionsDelay = r->reflectionsDelay;
            p.vReflectionsPan = {r->reflectionsPan[0], r->reflectionsPan[1], r->reflectionsPan[2]};
            p.lReverb = r->reverb;
            p.flReverbDelay = r->reverbDelay;
            p.vReverbPan = {r->reverbPan[0], r->reverbPan[1], r->reverbPan[2]};
            p.flEchoTime = r->echoTime;
            p.flEchoDepth = r->echoDepth;
            p.flModulationTime = r->modulationTime;
            p.flModulationDepth = r->modulationDepth;
            p.flAirAbsorptionHF = r->airAbsorptionHF;
            p.flHFReference = 5000.0f;
            p.flLFReference = 250.0f;
            p.flRoomRolloffFactor = r->roomRolloffFactor;
            p.ulFlags = 0x20;
            hr = s.eaxProps->Set(DSPROPSETID_EAX30_ListenerProperties, DSPROPERTY_EAX_ALLPARAMETERS, nullptr, 0, &p,
                                 sizeof(p));
        }
        // A refused block ends EAX for this Init: the carrier is released, and occlusion stops as
        // well because eaxInUse is 0. GetEaxLevel still reports the level that was found.
        if (FAILED(hr)) {
            ReleaseEax();
            s.eaxInUse = 0;
        }
    }

    void SetSoundPan(SndDevSound* sound, f32 pan) override {
        ASSERTMSG(sound, "dsb");
        Of(sound)->SetPan((i32)(pan * 10000.0f));
    }

    void SetSoundPosition(SndDevSound* sound, const f32* position) override {
        ASSERTMSG(sound, "dsb");
        if (!S().listener)
            return;
        IDirectSound3DBuffer* b3 = nullptr;
        // A buffer created without 3-D control has no such interface, so a flat sound is left
        // alone. The position is deferred and is heard after the next UpdateListener.
        if (SUCCEEDED(Of(sound)->QueryInterface(IID_IDirectSound3DBuffer, reinterpret_cast<void**>(&b3))) && b3) {
            b3->SetPosition(position[0], position[1], position[2], DS3D_DEFERRED);
            b3->Release();
        }
    }

    void SetSoundOcclusion(SndDevSound* sound, const SndOcclusionRecord* o) override {
        DsState& s = S();
        ASSERTMSG(sound, "dsb");
        if (s.eaxInUse != 2 && s.eaxInUse != 3)
            return;
        DSBCAPS caps{};
        caps.dwSize = sizeof(caps);
        Of(sound)->GetCaps(&caps);
        // Only hardware 3-D buffers offer the EAX properties. Software duplicates, common when
        // voices run out, leave here without occlusion.
        if (!(caps.dwFlags & DSBCAPS_CTRL3D) || !(caps.dwFlags & DSBCAPS_LOCHARDWARE))
            return;
        IKsPropertySet* props = nullptr;
        if (FAILED(Of(sound)->QueryInterface(IID_IKsPropertySet, reinterpret_cast<void**>(&props))) || !props)
            return;
        if (s.eaxInUse == 2) {
            EAXBUFFERPROPERTIES p{};
            p.lDirect = o->direct;
            p.lDirectHF = o->directHF;
            p.lRoom = o->room;
            p.lRoomHF = o->roomHF;
            p.flRoomRolloffFactor = o->roomRolloffFactor;
            p.lObstruction = o->obstruction;
            p.flObstructionLFRatio = o->obstructionLFRatio;
            p.lOcclusion = o->occlusion;
            p.flOcclusionLFRatio = o->occlusionLFRatio;
            p.flOcclusionRoomRatio = 0.5f;
            p.lOutsideVolumeHF = 0;
            p.flAirAbsorptionFactor = 0;
            p.dwFlags = 7;
            props->Set(DSPROPSETID_EAX20_BufferProperties, DSPROPERTY_EAX_ALLPARAMETERS, nullptr, 0, &p, sizeof(p));
        } else {
            // Exclusion exists only in this record. The room rolloff, which level 2 takes from the
            // caller, is fixed at 0 here.
            EAX30BUFFERPROPERTIES p{};
            p.lDirect = o->direct;
            p.lDirectHF = o->directHF;
            p.lRoom = o->room;
            p.lRoomHF = o->roomHF;
            p.lObstruction = o->obstruction;
            p.flObstructionLFRatio = o->obstructionLFRatio;
            p.lOcclusion = o->occlusion;
            p.flOcclusionLFRatio = o->occlusionLFRatio;
            p.flOcclusionRoomRatio = 1.5f;
            p.flOcclusionDirectRatio = 1.0f;
            p.lExclusion = o->exclusion;
            p.flExclusionLFRatio = o->exclusionLFRatio;
            p.lOutsideVolumeHF = 0;
            p.flDopplerFactor = 0;
            p.flRolloffFactor = 0;
            p.flRoomRolloffFactor = 0;
            p.flAirAbsorptionFactor = 1.0f;
            p.ulFlags = 7;
            props->Set(DSPROPSETID_EAX30_BufferProperties, DSPROPERTY_EAX_ALLPARAMETERS, nullptr, 0, &p, sizeof(p));
        }
        props->Release();
    }

    void SetSoundVolume(SndDevSound* sound, i32 millibels) override {
        ASSERTMSG(sound, "dsb");
        ASSERTMSG(millibels <= DSBVOLUME_MAX, "volume <= DSBVOLUME_MAX");
        // Sums of several attenuations may go below the lowest volume and are raised to it, so
        // -12500 plays as -10000. Above full volume is a caller's mistake and asserts.
        Of(sound)->SetVolume(millibels < DSBVOLUME_MIN ? DSBVOLUME_MIN : millibels);
    }

    void UnlockSound(SndDevSound* sound, void* ptr1, u32 bytes1, void* ptr2, u32 bytes2) override {
        ASSERTMSG(sound, "dsb");
        Of(sound)->Unlock(ptr1, bytes1, ptr2, bytes2);
    }

private:
    // DirectSound's own duplicate stays where the original is, so moving a software sound into
    // hardware takes a new buffer and a copy of the samples. Null means no hardware copy, and
    // DuplicateSound decides what follows.
    static IDirectSoundBuffer8* HardwareCopy(IDirectSoundBuffer8* old, const DSBCAPS& caps) {
        DsState& s = S();
        WAVEFORMATEX format{};
        old->GetFormat(&format, sizeof(format), nullptr);
        // Only the location changes; the controls of the original, such as 3-D, pan or frequency,
        // are kept so that PlaySound can use them on the copy.
        u32 flags = (caps.dwFlags & ~DSBCAPS_LOCSOFTWARE) | DSBCAPS_LOCHARDWARE;
        IDirectSoundBuffer8* copy = nullptr;
        if (FAILED(CreateBuffer8(Describe(flags, caps.dwBufferBytes, &format, DS3DALG_DEFAULT), &copy)) || !copy)
            return nullptr;
        // The samples pass through our memory: a locked buffer holds its samples' lock, the
        // innermost of all, so no buffer is locked while another one is.
        void *from1 = nullptr, *from2 = nullptr, *to1 = nullptr, *to2 = nullptr;
        u32 fb1 = 0, fb2 = 0, tb1 = 0, tb2 = 0;
        HRESULT hr = old->Lock(0, caps.dwBufferBytes, &from1, &fb1, &from2, &fb2, 0);
        if (FAILED(hr)) {
            LogMsg(0, "DsDev::DsLock() failed %#x", (u32)hr);
            // Released directly and not through ReleaseSound, because the copy is not yet in the
            // hardware count.
            copy->Release();
            return nullptr;
        }
        std::vector<u8> samples(static_cast<const u8*>(from1), static_cast<const u8*>(from1) + fb1);
        if (FAILED(hr = old->Unlock(from1, fb1, from2, fb2)))
            LogMsg(0, "DsUnlock failed %#x", (u32)hr);
        hr = copy->Lock(0, caps.dwBufferBytes, &to1, &tb1, &to2, &tb2, 0);
        if (FAILED(hr)) {
            LogMsg(0, "DsDev::DsLock() failed %#x", (u32)hr);
            copy->Release();
            return nullptr;
        }
        memcpy(to1, samples.data(), std::min<size_t>(tb1, samples.size()));
        if (FAILED(hr = copy->Unlock(to1, tb1, to2, tb2)))
            LogMsg(0, "DsUnlock failed %#x", (u32)hr);
        // Counted only once the copy is filled and certain to be returned; ReleaseSound takes it
        // off again.
        s.hardwareBuffers++;
        return copy;
    }
};

}  // namespace

// Built on the first call and shared by all callers, who do not own it. The object has no fields,
// as its state is in S().
ISndDevice* SndDevDs() {
    static CSndDevDs device;
    return &device;
}
