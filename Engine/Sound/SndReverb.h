// The listener's reverb record and the per-sound occlusion record that the devices take, with
// their clamp ranges and defaults, and "reverb off". Environments, blends and per-sound
// occlusion updates build on these.
#pragma once

#include "Base/Rtl/Types.h"

struct SndReverbRecord {
    i32 room;
    i32 roomHF;
    i32 roomLF;
    f32 roomRolloffFactor;
    f32 decayTime;
    f32 decayHFRatio;
    f32 decayLFRatio;
    i32 reflections;
    f32 reflectionsDelay;
    f32 reflectionsPan[3];
    f32 echoTime;
    f32 echoDepth;
    f32 modulationTime;
    f32 modulationDepth;
    i32 reverb;
    f32 reverbDelay;
    f32 reverbPan[3];
    f32 environmentDiffusion;
    f32 airAbsorptionHF;
};

struct SndOcclusionRecord {
    i32 direct;
    i32 directHF;
    i32 room;
    i32 roomHF;
    f32 roomRolloffFactor;
    i32 obstruction;
    f32 obstructionLFRatio;
    i32 occlusion;
    f32 occlusionLFRatio;
    i32 exclusion;
    f32 exclusionLFRatio;
};

extern const SndReverbRecord SND_REVERB_MIN;  // also the empty environment blends start from
extern const SndReverbRecord SND_REVERB_MAX;
extern const SndReverbRecord SND_REVERB_DEFAULT;
extern const SndOcclusionRecord SND_OCCLUSION_MIN;
extern const SndOcclusionRecord SND_OCCLUSION_MAX;
extern const SndOcclusionRecord SND_OCCLUSION_DEFAULT;

// Holds every field to its range (a NaN float takes the field's minimum).
void SndReverbClamp(SndReverbRecord* record);
void SndOcclusionClamp(SndOcclusionRecord* record);

// The defaults with the room levels silenced: what the listener hears with reverb off.
SndReverbRecord SndReverbOffRecord();
// Makes reverb off the current listener record and hands it to the current device.
void SndReverbOff();
// The current listener record.
const SndReverbRecord& SndReverbCurrent();
// A new listener record: kept, and handed to the device while EAX is on, when it differs from
// the current one.
void SndReverbSetCurrent(const SndReverbRecord& record);

// The reverb environments: one per section of the environments file, in file order, each
// field read with its default (the pans as three values of one key) and kept as the file
// gives it. Loading appends to those loaded before; true when it added at least one. A file
// that cannot be read is logged and loads nothing; an empty path loads nothing.
bool SndLoadReverbProfile(const char16_t* path);
bool SndLoadReverbProfileData(const void* data, u32 bytes);
u32 SndReverbEnvironmentCount();
// Environment number index, or null past the last.
const SndReverbRecord* SndReverbEnvironment(u32 index);
// Frees every environment (the sound system's shutdown).
void SndReverbFreeEnvironments();

// The reverb fader, which bounds every sound's occlusion level: fades to scale (0..1, held
// there) over ms. Loading environments sets it to full at once.
void SndReverbFade(f32 scale, u32 ms);
i32 SndReverbFaderLevel();

// What occlusion asks of the world map, given by the program's wiring. A member left null: no
// map is loaded; nothing blocks a line.
struct SndMapProcs {
    bool (*isLoaded)();
    // Whether the segment hits the geometry the mask selects, with the hit's fraction (0..1).
    bool (*querySight)(const f32* from, const f32* to, u32 mask, f32* fraction, f32 radius);
};
void SndSetMapProcs(const SndMapProcs* procs);

constexpr u32 SND_SIGHT_MASK = 28;                // props, walls and the terrain
constexpr f32 SND_SIGHT_BLOCKED = 0.75f;          // a hit nearer than this blocks
constexpr f32 SND_LISTENER_EAR = 120.0f;          // the listener's ear below its position (z down)
constexpr f32 SND_OCCLUSION_NEAR_SQ = 57600.0f;   // 240 squared: nearer sounds are never tested
constexpr f32 SND_OCCLUSION_FAR_SQ = 35942400.0f; // the squared distance of the deepest occlusion
constexpr u32 SND_OCCLUSION_TESTS = 3;            // new tests a frame, besides first tests
constexpr u32 SND_OCCLUSION_QUALITY = 3;          // the lowest quality level that tests
constexpr f32 SND_OCCLUSION_GLIDE = 0.5f;         // level per second toward the target
constexpr u32 SND_BLEND_SOUNDS = 4;
