// The generated-music source of the sound system: pieces of the partner's music library,
// reached through procedures that its adapter fills at start-up. The music starts and stops
// pieces and reads their volume on the main thread; the decode thread loads the library, asks
// a piece's format and pulls its data. A member left null answers as a missing library: load
// false, no piece, no format, no data, volume 0, state 0.
#pragma once

#include "Base/Os/Linux/OsWave.h"
#include "Base/Rtl/Types.h"

// The library's states: 0 no library registered, 1 registered but not loaded or initialised,
// 2 ready, 3 a piece is playing.
enum : u32 {
    SND_GENMUSIC_NONE = 0,
    SND_GENMUSIC_FAILED = 1,
    SND_GENMUSIC_READY = 2,
    SND_GENMUSIC_PLAYING = 3,
};
constexpr u32 SND_GENMUSIC_REQUEST_VALUES = 6;

struct SndGenMusicProcs {
    bool (*load)();                                   // false: no library
    u32 (*start)(const i32* request);                 // a piece for the six request values, or 0
    bool (*getFormat)(u32 piece, WAVEFORMATEX* wfx);  // false: no format
    u32 (*getData)(u32 piece, void* dst, u32 bytes);  // bytes written; 0 when it has no more
    i32 (*getVolume)(u32 piece);                      // the piece's volume in millibels
    void (*stop)(u32 piece);                          // the piece ends
    u32 (*state)();                                   // 0..3
};

void SndGenMusicSetProcs(const SndGenMusicProcs* procs);

bool SndGenMusicLoad();
u32 SndGenMusicStart(const i32* request);
bool SndGenMusicGetFormat(u32 piece, WAVEFORMATEX* wfx);
u32 SndGenMusicGetData(u32 piece, void* dst, u32 bytes);
i32 SndGenMusicGetVolume(u32 piece);
void SndGenMusicStop(u32 piece);
u32 SndGenMusicState();
