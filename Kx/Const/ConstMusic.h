// The music table: per music cue the two music parameters that select its piece.
#pragma once

#include "Base/Rtl/Types.h"

constexpr u32 MUSIC_CUES = 23;

struct ConstMusicCue {
    i32 state;  // the music setting the cue puts the music scripts in
    i32 theme;  // the piece the scripts play in that setting
};

const ConstMusicCue* ConstMusicGet(u32 cue);
