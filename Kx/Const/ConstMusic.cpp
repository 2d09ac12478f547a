#include "Kx/Const/ConstMusic.h"

#include "Base/Rtl/Assert.h"

namespace {

// Cue 0 hands the music back to the map's own setting; every other cue plays one of the
// content's themed pieces in the music scripts' theme setting (4).
constexpr i32 THEMED = 4;
constexpr ConstMusicCue s_music[MUSIC_CUES] = {
    {0, 0},
    {THEMED, (i32)0x6A0B1C01}, {THEMED, (i32)0x6A0B1C02}, {THEMED, (i32)0x6A0B1C03}, {THEMED, (i32)0x6A0B1C04},
    {THEMED, (i32)0x6A0B1C05}, {THEMED, (i32)0x6A0B1C06}, {THEMED, (i32)0x6A0B1C07}, {THEMED, (i32)0x6A0B1C08},
    {THEMED, (i32)0x6A0B1C09}, {THEMED, (i32)0x6A0B1C0A}, {THEMED, (i32)0x6A0B1C0B}, {THEMED, (i32)0x6A0B1C0C},
    {THEMED, (i32)0x6A0B1C0D}, {THEMED, (i32)0x6A0B1C0E}, {THEMED, (i32)0x6A0B1C0F}, {THEMED, (i32)0x6A0B1C10},
    {THEMED, (i32)0x6A0B1C11}, {THEMED, (i32)0x6A0B1C12}, {THEMED, (i32)0x6A0B1C13}, {THEMED, (i32)0x6A0B1C14},
    {THEMED, (i32)0x6A0B1C15}, {THEMED, (i32)0x6A0B1C16},
};

}  // namespace

const ConstMusicCue* ConstMusicGet(u32 cue) {
    ASSERTMSG(cue < MUSIC_CUES, "cue < arrsize(s_music)");
    return &s_music[cue];
}
