// The mixing kit's C interface (version 4): our declarations of the calls the sound device makes,
// with the published names and values, carried out on the audio output of Platform/Audio.
//
// Drivers are "Primary Sound Driver" (the default output) followed by the outputs the system
// lists. Sounds keep their samples in our memory; a channel plays a sound on one of the output's
// voices. The output type and DSP buffer settings are kept and reported, the mixing itself is the
// output's. FMod/FModTest.h scripts drivers and faults and records the calls for tests.
#pragma once

#include "Base/Rtl/Types.h"

using FMOD_RESULT = i32;
// Results, output types, speaker modes and formats are all aliases of i32, so the compiler accepts
// one kind where another is meant; a swapped argument has to be caught by eye.
constexpr FMOD_RESULT FMOD_OK = 0;
constexpr FMOD_RESULT FMOD_ERR_ALREADYLOCKED = 1;
constexpr FMOD_RESULT FMOD_ERR_CHANNEL_ALLOC = 10;
constexpr FMOD_RESULT FMOD_ERR_INITIALIZATION = 30;
constexpr FMOD_RESULT FMOD_ERR_INITIALIZED = 31;
constexpr FMOD_RESULT FMOD_ERR_INVALID_HANDLE = 36;
constexpr FMOD_RESULT FMOD_ERR_INVALID_PARAM = 37;
constexpr FMOD_RESULT FMOD_ERR_MEMORY = 43;
constexpr FMOD_RESULT FMOD_ERR_OUTPUT_INIT = 57;
constexpr FMOD_RESULT FMOD_ERR_UNINITIALIZED = 76;

using FMOD_CAPS = u32;
// Capability bits are joined with OR and tested with AND: a driver with hardware support and
// 16-bit output reports 0x1 | 0x10 = 0x11. NONE has no bit to test, so it can only be compared for
// equality.
constexpr FMOD_CAPS FMOD_CAPS_NONE = 0;
constexpr FMOD_CAPS FMOD_CAPS_HARDWARE = 0x1;
constexpr FMOD_CAPS FMOD_CAPS_HARDWARE_EMULATED = 0x2;
constexpr FMOD_CAPS FMOD_CAPS_OUTPUT_MULTICHANNEL = 0x4;
constexpr FMOD_CAPS FMOD_CAPS_OUTPUT_FORMAT_PCM16 = 0x10;
constexpr FMOD_CAPS FMOD_CAPS_REVERB_EAX2 = 0x100;
constexpr FMOD_CAPS FMOD_CAPS_REVERB_EAX3 = 0x200;
constexpr FMOD_CAPS FMOD_CAPS_REVERB_EAX4 = 0x400;
constexpr FMOD_CAPS FMOD_CAPS_REVERB_EAX5 = 0x800;

using FMOD_SPEAKERMODE = i32;
// These are ordinals, not speaker counts: QUAD is 3 for four speakers and 5POINT1 is 5 for six.
constexpr FMOD_SPEAKERMODE FMOD_SPEAKERMODE_RAW = 0;
constexpr FMOD_SPEAKERMODE FMOD_SPEAKERMODE_MONO = 1;
constexpr FMOD_SPEAKERMODE FMOD_SPEAKERMODE_STEREO = 2;
constexpr FMOD_SPEAKERMODE FMOD_SPEAKERMODE_QUAD = 3;
constexpr FMOD_SPEAKERMODE FMOD_SPEAKERMODE_SURROUND = 4;
constexpr FMOD_SPEAKERMODE FMOD_SPEAKERMODE_5POINT1 = 5;
constexpr FMOD_SPEAKERMODE FMOD_SPEAKERMODE_7POINT1 = 6;

using FMOD_OUTPUTTYPE = i32;
constexpr FMOD_OUTPUTTYPE FMOD_OUTPUTTYPE_AUTODETECT = 0;
constexpr FMOD_OUTPUTTYPE FMOD_OUTPUTTYPE_NOSOUND = 2;
constexpr FMOD_OUTPUTTYPE FMOD_OUTPUTTYPE_DSOUND = 6;
constexpr FMOD_OUTPUTTYPE FMOD_OUTPUTTYPE_WINMM = 7;
constexpr FMOD_OUTPUTTYPE FMOD_OUTPUTTYPE_ASIO = 9;

using FMOD_MODE = u32;
// Mode bits share one word, with one taken from each pair of alternatives: LOOP_OFF or
// LOOP_NORMAL, 2D or 3D. A looping 3D sound mixed in software is 0x2 | 0x10 | 0x40 = 0x52.
constexpr FMOD_MODE FMOD_LOOP_OFF = 0x1;
constexpr FMOD_MODE FMOD_LOOP_NORMAL = 0x2;
constexpr FMOD_MODE FMOD_2D = 0x8;
constexpr FMOD_MODE FMOD_3D = 0x10;
constexpr FMOD_MODE FMOD_SOFTWARE = 0x40;
// With this bit nameOrData is the sound's bytes rather than a file name. A bare pointer carries no
// size, so the length has to come from the extra information.
constexpr FMOD_MODE FMOD_OPENMEMORY = 0x800;
// Raw samples have no header to describe them, so channel count, frequency and format have to be
// given in FMOD_CREATESOUNDEXINFO.
constexpr FMOD_MODE FMOD_OPENRAW = 0x1000;
constexpr FMOD_MODE FMOD_3D_WORLDRELATIVE = 0x80000;

using FMOD_INITFLAGS = u32;
constexpr FMOD_INITFLAGS FMOD_INIT_NORMAL = 0;

using FMOD_TIMEUNIT = u32;
// The same place reads differently in each unit: half a second into 16-bit stereo at 44,100 Hz is
// 500 in MS, 22,050 in PCM and 88,200 in PCMBYTES.
constexpr FMOD_TIMEUNIT FMOD_TIMEUNIT_MS = 0x1;
constexpr FMOD_TIMEUNIT FMOD_TIMEUNIT_PCM = 0x2;
constexpr FMOD_TIMEUNIT FMOD_TIMEUNIT_PCMBYTES = 0x4;

using FMOD_SOUND_FORMAT = i32;
constexpr FMOD_SOUND_FORMAT FMOD_SOUND_FORMAT_PCM16 = 2;

using FMOD_CHANNELINDEX = i32;
// Given to PlaySound as channelid, it leaves the choice of channel to the kit.
constexpr FMOD_CHANNELINDEX FMOD_CHANNEL_FREE = -1;

struct FMOD_VECTOR {
    f32 x, y, z;
};

// The extra information of a sound made from memory; cbsize is the caller's record size.
struct FMOD_CREATESOUNDEXINFO {
    // Nine 4-byte fields and the 72 bytes of rest make a record of 108 bytes. A field named later
    // has to take its bytes out of rest, or the size changes.
    i32 cbsize;
    u32 length;
    u32 fileoffset;
    i32 numchannels;
    i32 defaultfrequency;
    FMOD_SOUND_FORMAT format;
    u32 decodebuffersize;
    i32 initialsubsound;
    i32 numsubsounds;
    u8 rest[72];  // the fields the device leaves 0
};

struct FMOD_SYSTEM;
struct FMOD_SOUND;
struct FMOD_CHANNEL;

FMOD_RESULT FMOD_System_Create(FMOD_SYSTEM** system);
FMOD_RESULT FMOD_System_Release(FMOD_SYSTEM* system);
FMOD_RESULT FMOD_System_GetNumDrivers(FMOD_SYSTEM* system, i32* numdrivers);
// With three outputs listed by the system the driver count is 4: id 0 is the default output and
// ids 1 to 3 are the listed ones.
FMOD_RESULT FMOD_System_GetDriverInfo(FMOD_SYSTEM* system, i32 id, char* name, i32 namelen, void* guid);
FMOD_RESULT FMOD_System_GetDriverCaps(FMOD_SYSTEM* system, i32 id, FMOD_CAPS* caps, i32* minfrequency,
                                      i32* maxfrequency, FMOD_SPEAKERMODE* controlpanelspeakermode);
// In the published kit the software channels, speaker mode and DSP buffers are set between Create
// and Init, because Init builds the mixer from them.
FMOD_RESULT FMOD_System_SetSoftwareChannels(FMOD_SYSTEM* system, i32 numsoftwarechannels);
FMOD_RESULT FMOD_System_SetSpeakerMode(FMOD_SYSTEM* system, FMOD_SPEAKERMODE speakermode);
FMOD_RESULT FMOD_System_SetDSPBufferSize(FMOD_SYSTEM* system, u32 bufferlength, i32 numbuffers);
FMOD_RESULT FMOD_System_SetOutput(FMOD_SYSTEM* system, FMOD_OUTPUTTYPE output);
FMOD_RESULT FMOD_System_Init(FMOD_SYSTEM* system, i32 maxchannels, FMOD_INITFLAGS flags, void* extradriverdata);
FMOD_RESULT FMOD_System_GetHardwareChannels(FMOD_SYSTEM* system, i32* num2d, i32* num3d, i32* total);
FMOD_RESULT FMOD_System_Update(FMOD_SYSTEM* system);
FMOD_RESULT FMOD_System_Set3DSettings(FMOD_SYSTEM* system, f32 dopplerscale, f32 distancefactor, f32 rolloffscale);
FMOD_RESULT FMOD_System_Set3DListenerAttributes(FMOD_SYSTEM* system, i32 listener, const FMOD_VECTOR* pos,
                                                const FMOD_VECTOR* vel, const FMOD_VECTOR* forward,
                                                const FMOD_VECTOR* up);
FMOD_RESULT FMOD_System_CreateSound(FMOD_SYSTEM* system, const char* nameOrData, FMOD_MODE mode,
                                    FMOD_CREATESOUNDEXINFO* exinfo, FMOD_SOUND** sound);
// Starting with paused true lets volume, frequency and position be set on the returned channel
// before it is heard; SetPaused with false then lets it run.
FMOD_RESULT FMOD_System_PlaySound(FMOD_SYSTEM* system, FMOD_CHANNELINDEX channelid, FMOD_SOUND* sound, bool paused,
                                  FMOD_CHANNEL** channel);

FMOD_RESULT FMOD_Sound_Release(FMOD_SOUND* sound);
// Two pointers and lengths come back because, in the kit's interface, a range running past the end
// of the sound wraps to its start. Unlock takes the same four values back.
FMOD_RESULT FMOD_Sound_Lock(FMOD_SOUND* sound, u32 offset, u32 length, void** ptr1, void** ptr2, u32* len1,
                            u32* len2);
FMOD_RESULT FMOD_Sound_Unlock(FMOD_SOUND* sound, void* ptr1, void* ptr2, u32 len1, u32 len2);

FMOD_RESULT FMOD_Channel_Stop(FMOD_CHANNEL* channel);
FMOD_RESULT FMOD_Channel_SetPaused(FMOD_CHANNEL* channel, bool paused);
FMOD_RESULT FMOD_Channel_SetVolume(FMOD_CHANNEL* channel, f32 volume);
FMOD_RESULT FMOD_Channel_SetFrequency(FMOD_CHANNEL* channel, f32 frequency);
FMOD_RESULT FMOD_Channel_SetPan(FMOD_CHANNEL* channel, f32 pan);
// In the kit's terms 0 plays once, 1 plays twice and -1 repeats until stopped.
FMOD_RESULT FMOD_Channel_SetLoopCount(FMOD_CHANNEL* channel, i32 loopcount);
FMOD_RESULT FMOD_Channel_Set3DAttributes(FMOD_CHANNEL* channel, const FMOD_VECTOR* pos, const FMOD_VECTOR* vel);
FMOD_RESULT FMOD_Channel_Set3DMinMaxDistance(FMOD_CHANNEL* channel, f32 mindistance, f32 maxdistance);
FMOD_RESULT FMOD_Channel_IsPlaying(FMOD_CHANNEL* channel, bool* isplaying);
FMOD_RESULT FMOD_Channel_GetPosition(FMOD_CHANNEL* channel, u32* position, FMOD_TIMEUNIT postype);
