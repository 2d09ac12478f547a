/*
 * Binds the included hair tables to the shared colour lookup and checks their dimensions at
 * compile time.
 */
#include "Kx/Const/ConstColorHair.h"

#include <iterator>

namespace {

#include "Kx/Const/ConstColorHairData.inc"

static_assert(std::size(s_colorInfo) == COLOR_CHOICE_RACES);
static_assert(std::size(s_colorInfo[0]) == COLOR_CHOICE_PROFESSIONS);
static_assert(std::size(s_colors) == COLOR_CHOICE_SEXES && std::size(s_colors[0]) == COLOR_HAIR_COLORS);
static_assert(std::size(s_flags) == COLOR_HAIR_FLAGS);

}  // namespace

const u32* ConstColorHairGet(u32 race, u32 sex, u32 profession, u32* count) {
    return ConstColorChoiceGet(s_colorInfo, &s_colors[0][0], COLOR_HAIR_COLORS, race, sex, profession, count);
}

u32 ConstColorHairGetFlags(u32 index) {
    // The index is checked against the 243 flags, not the 304 colours per sex, so a colour
    // position may be out of range.
    return ConstColorChoiceGetFlag(s_flags, COLOR_HAIR_FLAGS, index);
}
