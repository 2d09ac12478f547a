// Music: one piece at a time, streamed, either a file a sound script names or a piece of the
// generated-music library for the current music request. Pieces queue behind the current one;
// a new piece makes the current one fade out (unless it must finish first, flag
// SND_FLAG_MUSIC_QUEUED), then the newest queued piece starts. Started only by sound scripts;
// game code steers it through the music keys. Main thread only.
#pragma once

#include "Base/Rtl/Handle.h"
#include "Base/Rtl/Types.h"
#include "Engine/Sound/SndSound.h"

DECLARE_HANDLE(HMusic);
constexpr u32 SND_MUSIC_HANDLE_KEY = HandleKey("amus");

constexpr u32 SND_MUSIC_FADE_MS = 1000;      // a piece's fade-out time at creation
constexpr u32 SND_MUSIC_ENVELOPE_MS = 50;    // between envelope steps of the playing piece

// Piece states.
enum : u32 {
    SND_MUSIC_OPENING = 0,
    SND_MUSIC_DECODING = 1,
    SND_MUSIC_PLAYING = 2,
    SND_MUSIC_STOPPING = 3,
    SND_MUSIC_DONE = 4,
};

// The generated-music request: {1, the value of SND_KEY_MUSIC_A, of SND_KEY_MUSIC_C, and the
// parameters a, b, c of the last script that started music}.
struct SndMusicRequest {
    i32 values[6];
};

// A piece for name with the play info (its envelopes copied). While the sound system is off
// the handle refers to nothing.
HMusic SndMusicOpen(const char16_t* name, const SndPlayInfo& info);
bool SndMusicIsPlaying(HMusic music);
void SndMusicSetVolume(HMusic music, f32 volume);
// The request's values: a music key's new value (from SndSetValue), a script's parameters.
void SndMusicSetRequestValue(u32 key, i32 value);
void SndMusicSetRequestParams(i32 a, i32 b, i32 c);
const SndMusicRequest& SndMusicGetRequest();
// Discards the queued pieces and stops the current one with its fade-out time, or with fadeMs
// when withFade.
void SndMusicStop(bool withFade, u32 fadeMs);
// A type's volume changed: the current piece re-applies its attenuation (type 3 only).
void SndMusicUpdateType(u32 type);
// Once per frame: steps the current piece and starts the newest queued one when it ends.
void SndMusicUpdate();
void SndMusicDestroyAll();
// Diagnostics and tests: pieces alive (current and queued), and the current piece's state
// (SND_MUSIC_DONE when there is none).
u32 SndMusicCount();
u32 SndMusicCurrentState();
