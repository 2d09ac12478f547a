// The generated-music source of the decode thread: a piece of the partner's music library,
// reached through procedures that its adapter fills at start-up. A member left null answers as
// a missing library: load false, no format, no data.
#pragma once

#include "Base/Os/Linux/OsWave.h"
#include "Base/Rtl/Types.h"

struct SndGenMusicProcs {
    bool (*load)();                                         // false: no library (state 0)
    bool (*getFormat)(u32 piece, WAVEFORMATEX* wfx);        // false: no format
    u32 (*getData)(u32 piece, void* dst, u32 bytes);        // bytes written; 0 when it has no more
    void (*stop)(u32 piece);                                // the piece ends
};

void SndGenMusicSetProcs(const SndGenMusicProcs* procs);

bool SndGenMusicLoad();
bool SndGenMusicGetFormat(u32 piece, WAVEFORMATEX* wfx);
u32 SndGenMusicGetData(u32 piece, void* dst, u32 bytes);
void SndGenMusicStop(u32 piece);
