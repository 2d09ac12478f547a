// DirectSound 8 with its EAX property sets: our declarations of the interfaces the sound device
// uses, with the published names, values and GUIDs, carried out on the audio output of
// Platform/Audio.
//
// "dsound.dll" is an entry of this layer's library table (DsLoadLibrary); its entry points are
// found by name. The devices enumerated are OpenAL's outputs. Buffers keep their samples in our
// memory and play on the output's voices; 3-D settings given DS3D_DEFERRED wait for the
// listener's CommitDeferredSettings. The EAX 2.0 and 3.0 listener properties drive an EAX reverb
// effect and the buffer properties a buffer's filters (when OpenAL offers EFX); the voice and EAX
// support a card claims come from the deployment settings. DSound/DSoundTest.h scripts faults
// and records the calls for tests.
#pragma once

#include "Base/Os/Linux/OsWave.h"
#include "Base/Rtl/Types.h"

using HRESULT = i32;
constexpr HRESULT DS_OK = 0;
constexpr HRESULT S_OK = 0;
constexpr HRESULT E_NOINTERFACE = (HRESULT)0x80004002;
constexpr HRESULT E_NOTIMPL = (HRESULT)0x80004001;
constexpr HRESULT DSERR_GENERIC = (HRESULT)0x80004005;
constexpr HRESULT DSERR_INVALIDPARAM = (HRESULT)0x80070057;
constexpr HRESULT DSERR_OUTOFMEMORY = (HRESULT)0x8007000E;
constexpr HRESULT DSERR_ALLOCATED = (HRESULT)0x8878000A;
constexpr HRESULT DSERR_CONTROLUNAVAIL = (HRESULT)0x8878001E;
constexpr HRESULT DSERR_INVALIDCALL = (HRESULT)0x88780032;
constexpr HRESULT DSERR_PRIOLEVELNEEDED = (HRESULT)0x88780046;
constexpr HRESULT DSERR_BADFORMAT = (HRESULT)0x88780064;
constexpr HRESULT DSERR_NODRIVER = (HRESULT)0x88780078;
constexpr HRESULT DSERR_BUFFERLOST = (HRESULT)0x88780096;
constexpr HRESULT DSERR_UNINITIALIZED = (HRESULT)0x887800AA;

inline bool FAILED(HRESULT hr) {
    return hr < 0;
}
inline bool SUCCEEDED(HRESULT hr) {
    return hr >= 0;
}

struct GUID {
    u32 Data1;
    u16 Data2;
    u16 Data3;
    u8 Data4[8];
};
bool operator==(const GUID& a, const GUID& b);
inline bool operator!=(const GUID& a, const GUID& b) {
    return !(a == b);
}

extern const GUID GUID_NULL;
extern const GUID IID_IDirectSoundBuffer;
extern const GUID IID_IDirectSoundBuffer8;
extern const GUID IID_IDirectSound3DListener;
extern const GUID IID_IDirectSound3DBuffer;
extern const GUID IID_IKsPropertySet;
extern const GUID DSDEVID_DefaultPlayback;
extern const GUID DS3DALG_DEFAULT;
extern const GUID DS3DALG_NO_VIRTUALIZATION;
extern const GUID DS3DALG_HRTF_FULL;
extern const GUID DS3DALG_HRTF_LIGHT;

// EAX property sets.
extern const GUID DSPROPSETID_EAX20_ListenerProperties;
extern const GUID DSPROPSETID_EAX20_BufferProperties;
extern const GUID DSPROPSETID_EAX30_ListenerProperties;
extern const GUID DSPROPSETID_EAX30_BufferProperties;
extern const GUID EAXPROPERTYID_EAX40_Context;
extern const GUID EAXPROPERTYID_EAX40_FXSlot0;
extern const GUID EAXPROPERTYID_EAX40_FXSlot1;
extern const GUID EAXPROPERTYID_EAX40_FXSlot2;
extern const GUID EAXPROPERTYID_EAX40_FXSlot3;
extern const GUID EAXPROPERTYID_EAX40_Source;
extern const GUID EAXPROPERTYID_EAX50_Context;
extern const GUID EAXPROPERTYID_EAX50_FXSlot0;
extern const GUID EAXPROPERTYID_EAX50_FXSlot1;
extern const GUID EAXPROPERTYID_EAX50_FXSlot2;
extern const GUID EAXPROPERTYID_EAX50_FXSlot3;
extern const GUID EAXPROPERTYID_EAX50_Source;
// The "all parameters" property of each set.
constexpr u32 DSPROPERTY_EAX_ALLPARAMETERS = 1;
constexpr u32 EAX_ALLPARAMETERS = 1;

constexpr u32 KSPROPERTY_SUPPORT_GET = 1;
constexpr u32 KSPROPERTY_SUPPORT_SET = 2;

constexpr u32 DSBCAPS_PRIMARYBUFFER = 0x1;
constexpr u32 DSBCAPS_STATIC = 0x2;
constexpr u32 DSBCAPS_LOCHARDWARE = 0x4;
constexpr u32 DSBCAPS_LOCSOFTWARE = 0x8;
constexpr u32 DSBCAPS_CTRL3D = 0x10;
constexpr u32 DSBCAPS_CTRLFREQUENCY = 0x20;
constexpr u32 DSBCAPS_CTRLPAN = 0x40;
constexpr u32 DSBCAPS_CTRLVOLUME = 0x80;
constexpr u32 DSBCAPS_GLOBALFOCUS = 0x8000;
constexpr u32 DSBCAPS_GETCURRENTPOSITION2 = 0x10000;
constexpr u32 DSBCAPS_MUTE3DATMAXDISTANCE = 0x20000;

constexpr u32 DSBPLAY_LOOPING = 0x1;
constexpr u32 DSBSTATUS_PLAYING = 0x1;
constexpr u32 DSBSTATUS_BUFFERLOST = 0x2;
constexpr u32 DSBSTATUS_LOOPING = 0x4;
constexpr u32 DSBSTATUS_LOCHARDWARE = 0x8;
constexpr u32 DSBSTATUS_LOCSOFTWARE = 0x10;

constexpr u32 DSSCL_NORMAL = 1;
constexpr u32 DSSCL_PRIORITY = 2;

constexpr u32 DSSPEAKER_HEADPHONE = 1;
constexpr u32 DSSPEAKER_MONO = 2;
constexpr u32 DSSPEAKER_QUAD = 3;
constexpr u32 DSSPEAKER_STEREO = 4;
constexpr u32 DSSPEAKER_SURROUND = 5;
constexpr u32 DSSPEAKER_5POINT1 = 6;
constexpr u32 DSSPEAKER_7POINT1 = 7;

constexpr u32 DS3D_IMMEDIATE = 0;
constexpr u32 DS3D_DEFERRED = 1;

constexpr i32 DSBVOLUME_MIN = -10000;
constexpr i32 DSBVOLUME_MAX = 0;
constexpr i32 DSBPAN_LEFT = -10000;
constexpr i32 DSBPAN_RIGHT = 10000;

// The buffer description; dwSize is 36 (the full record) or 20 (without the 3-D algorithm),
// as the callers of the first DirectSound versions wrote it.
struct DSBUFFERDESC {
    u32 dwSize;
    u32 dwFlags;
    u32 dwBufferBytes;
    u32 dwReserved;
    WAVEFORMATEX* lpwfxFormat;
    GUID guid3DAlgorithm;
};
constexpr u32 DSBUFFERDESC_SIZE = 36;
constexpr u32 DSBUFFERDESC1_SIZE = 20;

struct DSBCAPS {
    u32 dwSize;
    u32 dwFlags;
    u32 dwBufferBytes;
    u32 dwUnlockTransferRate;
    u32 dwPlayCpuOverhead;
};

class IUnknown {
public:
    virtual HRESULT QueryInterface(const GUID& iid, void** object) = 0;
    virtual u32 AddRef() = 0;
    virtual u32 Release() = 0;

protected:
    virtual ~IUnknown() = default;
};

class IDirectSoundBuffer : public IUnknown {
public:
    virtual HRESULT GetCaps(DSBCAPS* caps) = 0;
    virtual HRESULT GetCurrentPosition(u32* playCursor, u32* writeCursor) = 0;
    virtual HRESULT GetFormat(WAVEFORMATEX* format, u32 sizeAllocated, u32* sizeWritten) = 0;
    virtual HRESULT GetStatus(u32* status) = 0;
    virtual HRESULT Lock(u32 offset, u32 bytes, void** ptr1, u32* bytes1, void** ptr2, u32* bytes2, u32 flags) = 0;
    virtual HRESULT Play(u32 reserved, u32 priority, u32 flags) = 0;
    virtual HRESULT SetFormat(const WAVEFORMATEX* format) = 0;
    virtual HRESULT SetVolume(i32 volume) = 0;
    virtual HRESULT SetPan(i32 pan) = 0;
    virtual HRESULT SetFrequency(u32 frequency) = 0;
    virtual HRESULT Stop() = 0;
    virtual HRESULT Unlock(void* ptr1, u32 bytes1, void* ptr2, u32 bytes2) = 0;
    virtual HRESULT Restore() = 0;
};

class IDirectSoundBuffer8 : public IDirectSoundBuffer {};

class IDirectSound3DListener : public IUnknown {
public:
    virtual HRESULT SetPosition(f32 x, f32 y, f32 z, u32 apply) = 0;
    virtual HRESULT SetOrientation(f32 xFront, f32 yFront, f32 zFront, f32 xTop, f32 yTop, f32 zTop, u32 apply) = 0;
    virtual HRESULT SetDistanceFactor(f32 factor, u32 apply) = 0;
    virtual HRESULT SetRolloffFactor(f32 factor, u32 apply) = 0;
    virtual HRESULT CommitDeferredSettings() = 0;
};

class IDirectSound3DBuffer : public IUnknown {
public:
    virtual HRESULT SetPosition(f32 x, f32 y, f32 z, u32 apply) = 0;
    virtual HRESULT SetMinDistance(f32 distance, u32 apply) = 0;
    virtual HRESULT SetMaxDistance(f32 distance, u32 apply) = 0;
};

class IKsPropertySet : public IUnknown {
public:
    virtual HRESULT Get(const GUID& set, u32 id, void* instance, u32 instanceBytes, void* data, u32 dataBytes,
                        u32* returned) = 0;
    virtual HRESULT Set(const GUID& set, u32 id, void* instance, u32 instanceBytes, void* data, u32 dataBytes) = 0;
    virtual HRESULT QuerySupport(const GUID& set, u32 id, u32* support) = 0;
};

class IDirectSound8 : public IUnknown {
public:
    virtual HRESULT CreateSoundBuffer(const DSBUFFERDESC* desc, IDirectSoundBuffer** buffer, IUnknown* outer) = 0;
    virtual HRESULT DuplicateSoundBuffer(IDirectSoundBuffer* original, IDirectSoundBuffer** duplicate) = 0;
    virtual HRESULT SetCooperativeLevel(void* window, u32 level) = 0;
    virtual HRESULT GetSpeakerConfig(u32* config) = 0;
    virtual HRESULT SetSpeakerConfig(u32 config) = 0;
};

// EAX 2.0 listener and buffer property blocks.
struct EAXLISTENERPROPERTIES {
    i32 lRoom;
    i32 lRoomHF;
    f32 flRoomRolloffFactor;
    f32 flDecayTime;
    f32 flDecayHFRatio;
    i32 lReflections;
    f32 flReflectionsDelay;
    i32 lReverb;
    f32 flReverbDelay;
    u32 dwEnvironment;
    f32 flEnvironmentSize;
    f32 flEnvironmentDiffusion;
    f32 flAirAbsorptionHF;
    u32 dwFlags;
};
struct EAXBUFFERPROPERTIES {
    i32 lDirect;
    i32 lDirectHF;
    i32 lRoom;
    i32 lRoomHF;
    f32 flRoomRolloffFactor;
    i32 lObstruction;
    f32 flObstructionLFRatio;
    i32 lOcclusion;
    f32 flOcclusionLFRatio;
    f32 flOcclusionRoomRatio;
    i32 lOutsideVolumeHF;
    f32 flAirAbsorptionFactor;
    u32 dwFlags;
};

// EAX 3.0 listener and buffer property blocks.
struct EAXVECTOR {
    f32 x, y, z;
};
struct EAX30LISTENERPROPERTIES {
    u32 ulEnvironment;
    f32 flEnvironmentSize;
    f32 flEnvironmentDiffusion;
    i32 lRoom;
    i32 lRoomHF;
    i32 lRoomLF;
    f32 flDecayTime;
    f32 flDecayHFRatio;
    f32 flDecayLFRatio;
    i32 lReflections;
    f32 flReflectionsDelay;
    EAXVECTOR vReflectionsPan;
    i32 lReverb;
    f32 flReverbDelay;
    EAXVECTOR vReverbPan;
    f32 flEchoTime;
    f32 flEchoDepth;
    f32 flModulationTime;
    f32 flModulationDepth;
    f32 flAirAbsorptionHF;
    f32 flHFReference;
    f32 flLFReference;
    f32 flRoomRolloffFactor;
    u32 ulFlags;
};
struct EAX30BUFFERPROPERTIES {
    i32 lDirect;
    i32 lDirectHF;
    i32 lRoom;
    i32 lRoomHF;
    i32 lObstruction;
    f32 flObstructionLFRatio;
    i32 lOcclusion;
    f32 flOcclusionLFRatio;
    f32 flOcclusionRoomRatio;
    f32 flOcclusionDirectRatio;
    i32 lExclusion;
    f32 flExclusionLFRatio;
    i32 lOutsideVolumeHF;
    f32 flDopplerFactor;
    f32 flRolloffFactor;
    f32 flRoomRolloffFactor;
    f32 flAirAbsorptionFactor;
    u32 ulFlags;
};

// The library table and its entry points.
using LPDSENUMCALLBACKA = bool (*)(GUID* guid, const char* description, const char* module, void* context);
using PFN_DirectSoundCreate8 = HRESULT (*)(const GUID* device, IDirectSound8** ds, IUnknown* outer);
using PFN_DirectSoundEnumerateA = HRESULT (*)(LPDSENUMCALLBACKA callback, void* context);
using PFN_GetDeviceID = HRESULT (*)(const GUID* source, GUID* dest);

struct DsLibrary;
DsLibrary* DsLoadLibrary(const char* name);  // null for a library not in the table
void* DsGetProcAddress(DsLibrary* library, const char* name);
void DsFreeLibrary(DsLibrary* library);

// A driver's version information, as the version resource of its file would give it.
struct DsDriverVersion {
    u32 infoBytes;       // size of the version information (0: none)
    u32 fileVersionMs;   // major << 16 | minor
    u32 fileVersionLs;   // patch << 16 | build
    bool english;        // the translation table lists 0x0409 with code page 0x04B0
    char companyName[128];
};
// The version information of the driver file at path ("<system>\drivers\<module>").
bool DsGetDriverVersion(const char* path, DsDriverVersion* version);
// The system directory, as the driver files' paths begin.
const char* DsSystemDirectory();

// A structured exception: the guard a caller sets with DsGuard catches it.
struct DsStructuredException {
    u32 code;
};
// Runs body under a structured-exception guard; false when an exception reached it.
template <typename Body>
bool DsGuard(Body&& body) {
    try {
        body();
        return true;
    } catch (const DsStructuredException&) {
        return false;
    }
}
