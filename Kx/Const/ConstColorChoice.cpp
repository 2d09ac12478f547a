/*
 * Range-checked lookups shared by the hair and skin tables, which pass in their own data.
 */
#include "Kx/Const/ConstColorChoice.h"

#include "Base/Rtl/Assert.h"

const u32* ConstColorChoiceGet(const ConstColorRun (*info)[COLOR_CHOICE_PROFESSIONS], const u32* colors, u32 perSex,
                               u32 race, u32 sex, u32 profession, u32* count) {
    ASSERTMSG(race < COLOR_CHOICE_RACES, "race < arrsize(s_colorInfo)");
    ASSERTMSG(profession < COLOR_CHOICE_PROFESSIONS, "profession < arrsize(s_colorInfo[0])");
    ASSERTMSG(sex < COLOR_CHOICE_SEXES, "sex < COLOR_CHOICE_SEXES");
    const ConstColorRun& run = info[race][profession];
    *count = run.count;
    // The sexes' lists lie back to back: with 304 colours per sex, sex 1 and first 10 give
    // position 314. An empty run still yields a pointer, so callers must go by *count.
    return colors + sex * perSex + run.first;
}

u32 ConstColorChoiceGetFlag(const u32* flags, u32 count, u32 index) {
    ASSERTMSG(index < count, "index < arrsize(s_flags)");
    return flags[index];
}
