/*
 * Binds the included skin tables to the shared colour lookup and checks their dimensions at
 * compile time.
 */
#include "Kx/Const/ConstColorSkin.h"

#include <iterator>

namespace {

#include "Kx/Const/ConstColorSkinData.inc"

static_assert(std::size(s_colorInfo) == COLOR_CHOICE_RACES);
static_assert(std::size(s_colorInfo[0]) == COLOR_CHOICE_PROFESSIONS);
static_assert(std::size(s_colors) == COLOR_CHOICE_SEXES && std::size(s_colors[0]) == COLOR_SKIN_COLORS);
static_assert(std::size(s_flags) == COLOR_SKIN_FLAGS);

}  // namespace

const u32* ConstColorSkinGet(u32 race, u32 sex, u32 profession, u32* count) {
    return ConstColorChoiceGet(s_colorInfo, &s_colors[0][0], COLOR_SKIN_COLORS, race, sex, profession, count);
}

u32 ConstColorSkinGetFlags(u32 index) {
    // The index is checked against the 161 flags, not the 202 colours per sex, so a colour
    // position may be out of range.
    return ConstColorChoiceGetFlag(s_flags, COLOR_SKIN_FLAGS, index);
}
