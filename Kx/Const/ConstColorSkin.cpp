#include "Kx/Const/ConstColorSkin.h"

#include <iterator>

#include "Base/Rtl/Assert.h"

namespace {

#include "Kx/Const/ConstColorSkinData.inc"

static_assert(std::size(s_colorInfo) == COLOR_CHOICE_RACES);
static_assert(std::size(s_colorInfo[0]) == COLOR_CHOICE_PROFESSIONS);
static_assert(std::size(s_colors) == COLOR_CHOICE_SEXES && std::size(s_colors[0]) == COLOR_SKIN_COLORS);
static_assert(std::size(s_flags) == COLOR_SKIN_FLAGS);

}  // namespace

const u32* ConstColorSkinGet(u32 race, u32 sex, u32 profession, u32* count) {
    ASSERTMSG(race < std::size(s_colorInfo), "race < arrsize(s_colorInfo)");
    ASSERTMSG(profession < std::size(s_colorInfo[0]), "profession < arrsize(s_colorInfo[0])");
    ASSERTMSG(sex < COLOR_CHOICE_SEXES, "sex < COLOR_CHOICE_SEXES");
    const ConstColorRun& run = s_colorInfo[race][profession];
    *count = run.count;
    return &s_colors[sex][run.first];
}

u32 ConstColorSkinGetFlags(u32 index) {
    ASSERTMSG(index < std::size(s_flags), "index < arrsize(s_flags)");
    return s_flags[index];
}
