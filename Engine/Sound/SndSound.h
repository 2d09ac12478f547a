// Sound requests: the play flags, the play-info record that describes a request (copied into
// every sound), its envelopes, and the handle game code holds on a sound.
#pragma once

#include <vector>

#include "Base/Rtl/Handle.h"
#include "Base/Rtl/Types.h"
#include "Engine/Sound/SndDevice.h"

DECLARE_HANDLE(HSound);
constexpr u32 SND_HANDLE_KEY = HandleKey("asnd");

// Play flags (SND_FLAG_LOOPING, SND_FLAG_DURATION, SND_FLAG_LEVEL_FILTER and
// SND_FLAG_STREAMING are in SndDevice.h).
constexpr u32 SND_FLAG_TYPE_MASK = 0x0000000F;  // sound type 0..4; 0 takes the category's
constexpr u32 SND_FLAG_ONLY_ONE = 0x20;         // only when no sound of the file plays
constexpr u32 SND_FLAG_NO_HANDLE = 0x40;
constexpr u32 SND_FLAG_VOLUME = 0x80;       // volume offset given
constexpr u32 SND_FLAG_PAN = 0x100;         // pan given; never positioned
constexpr u32 SND_FLAG_FREQUENCY = 0x200;   // frequency ratio given
constexpr u32 SND_FLAG_POSITIONED = 0x400;  // 3-D
constexpr u32 SND_FLAG_MOVABLE = 0x800;     // SndSetPosition is honoured
constexpr u32 SND_FLAG_RANGE = 0x1000;      // range scale given
constexpr u32 SND_FLAG_IMPORTANT = 0x2000;
constexpr u32 SND_FLAG_MUSIC_QUEUED = 0x8000;
constexpr u32 SND_FLAG_CATEGORY = 0x40000;
constexpr u32 SND_FLAG_ENV_VOLUME = 0x80000;
constexpr u32 SND_FLAG_ENV_FREQUENCY = 0x100000;
constexpr u32 SND_FLAG_ENV_PAN = 0x200000;
constexpr u32 SND_FLAG_AS_MUSIC = 0x10000000;
constexpr u32 SND_FLAG_COUNTED = 0x20000000;  // counted in its category's playing count
constexpr u32 SND_FLAG_WITHOUT_HANDLE = 0x80000000;
constexpr u32 SND_FLAGS_ENVELOPES = SND_FLAG_ENV_VOLUME | SND_FLAG_ENV_FREQUENCY | SND_FLAG_ENV_PAN;
constexpr u32 SND_FLAGS_BUFFER_KIND = 0x700;  // pan, frequency and 3-D get separate buffers

// Flags SndPlay and SndPlay3d refuse from their callers.
constexpr u32 SND_PLAY_NOT_ALLOWED = 0xf0001f80;
constexpr u32 SND_PLAY3D_NOT_ALLOWED = 0xf0000380;

constexpr u32 SND_PLAY_QUEUE_MAX = 256;

// Keys {value, time ms} in time order, stepped by elapsed milliseconds.
template <class V>
struct SndEnvelope {
    struct Key {
        V value;
        u32 time;
    };
    std::vector<Key> keys;
    u32 index = 0;
    u32 elapsed = 0;

    // Refuses a key earlier than the last; a first key after time 0 gets the same value at 0.
    bool Add(V value, u32 time) {
        if (!keys.empty() && time < keys.back().time)
            return false;
        if (keys.empty() && time)
            keys.push_back({value, 0});
        keys.push_back({value, time});
        return true;
    }
    // Advances by dt and answers the value; an empty envelope answers V().
    V Advance(u32 dt) {
        if (keys.empty())
            return V();
        elapsed += dt;
        while (index + 1 < keys.size()) {
            const Key& a = keys[index];
            const Key& b = keys[index + 1];
            if (elapsed < b.time) {
                double t = (double)(elapsed - a.time) / (double)(b.time - a.time);
                return (V)((double)a.value + t * ((double)b.value - (double)a.value));
            }
            ++index;
        }
        return keys.back().value;
    }
    bool Done() const { return index + 1 >= keys.size(); }
};

struct SndPlayInfo {
    u32 flags = 0;
    i32 volumeOffset = 0;  // mB, with SND_FLAG_VOLUME
    i32 ownVolume = 0;     // mB, set by SndSetVolume
    i32 attenuation = 0;   // mB, as last passed to the device
    f32 pan = 0;           // -1 .. 1, with SND_FLAG_PAN
    f32 frequency = 0;     // ratio 0.2 .. 2.0, with SND_FLAG_FREQUENCY
    f32 range = 0;         // range scale, with SND_FLAG_RANGE
    u32 duration = 0;      // ms, with SND_FLAG_DURATION
    f32 position[3] = {0, 0, 0};
    u32 category = 0;      // with SND_FLAG_CATEGORY
    SndEnvelope<i32> volumeEnvelope;
    SndEnvelope<f32> frequencyEnvelope;
    SndEnvelope<f32> panEnvelope;
};
