/*
 * Forwards each generated-music call to a procedure table, with a fixed answer for a null member.
 */
#include "Engine/Sound/SndGenMusic.h"

namespace {

SndGenMusicProcs s_procs{};

}  // namespace

void SndGenMusicSetProcs(const SndGenMusicProcs* procs) {
    // The table is copied, so the caller's own may go away afterwards; passing null empties it and
    // puts every call back to its default answer.
    s_procs = procs ? *procs : SndGenMusicProcs{};
}

bool SndGenMusicLoad() {
    return s_procs.load ? s_procs.load() : false;
}

u32 SndGenMusicStart(const i32* request) {
    return s_procs.start ? s_procs.start(request) : 0;
}

bool SndGenMusicGetFormat(u32 piece, WAVEFORMATEX* wfx) {
    return s_procs.getFormat ? s_procs.getFormat(piece, wfx) : false;
}

u32 SndGenMusicGetData(u32 piece, void* dst, u32 bytes) {
    return s_procs.getData ? s_procs.getData(piece, dst, bytes) : 0;
}

i32 SndGenMusicGetVolume(u32 piece) {
    return s_procs.getVolume ? s_procs.getVolume(piece) : 0;
}

void SndGenMusicStop(u32 piece) {
    if (s_procs.stop)
        s_procs.stop(piece);
}

u32 SndGenMusicState() {
    return s_procs.state ? s_procs.state() : SND_GENMUSIC_NONE;
}
