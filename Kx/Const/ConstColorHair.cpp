#include "Kx/Const/ConstColorHair.h"

#include <iterator>

#include "Base/Rtl/Assert.h"

namespace {

#include "Kx/Const/ConstColorHairData.inc"

static_assert(std::size(s_colorInfo) == COLOR_CHOICE_RACES);
static_assert(std::size(s_colorInfo[0]) == COLOR_CHOICE_PROFESSIONS);
static_assert(std::size(s_colors) == COLOR_CHOICE_SEXES && std::size(s_colors[0]) == COLOR_HAIR_COLORS);
static_assert(std::size(s_flags) == COLOR_HAIR_FLAGS);

}  // namespace

const u32* ConstColorHairGet(u32 race, u32 sex, u32 profession, u32* count) {
    ASSERTMSG(race < std::size(s_colorInfo), "race < arrsize(s_colorInfo)");
    ASSERTMSG(profession < std::size(s_colorInfo[0]), "profession < arrsize(s_colorInfo[0])");
    ASSERTMSG(sex < COLOR_CHOICE_SEXES, "sex < COLOR_CHOICE_SEXES");
    const ConstColorRun& run = s_colorInfo[race][profession];
    *count = run.count;
    return &s_colors[sex][run.first];
}

u32 ConstColorHairGetFlags(u32 index) {
    ASSERTMSG(index < std::size(s_flags), "index < arrsize(s_flags)");
    return s_flags[index];
}
