// The character client's small queries over tables it does not keep: the number texts of the
// windows, the appearance word of the character data and the skills the store offers.
#include "Engine/Text/Text.h"
#include "Kx/Char/CharData.h"
#include "Kx/Char/Cli/ChCli.h"
#include "Kx/Const/ConstSkill.h"

namespace {

constexpr u32 TEXT_NUMBER = 4;               // "%num1%"
constexpr u32 TEXT_NUMBER_TWO_DIGITS = 33145;  // "%num1%%num2%"
constexpr u32 NUMBER_FLAG_TWO_DIGITS = 0x1;

}  // namespace

const char16_t* CharCliNumberText(u32 flag, u32 number) {
    if (flag & NUMBER_FLAG_TWO_DIGITS)
        return TextEncode(TEXT_NUMBER_TWO_DIGITS, TEXT_PARAM_NUM1, number / 10, TEXT_PARAM_NUM1 + 1, number % 10, 0u);
    return TextEncode(TEXT_NUMBER, TEXT_PARAM_NUM1, number, 0u);
}

u32 CharCliAppearancePack(u32 slot, u32 value) {
    return CharDataAppearancePack(slot, value);
}

u32 CharCliAppearanceUnpack(u32 slot, u32 word) {
    return CharDataAppearanceUnpack(slot, word);
}

u32 SkillEnumNext(u32 chapter, u32 profession, u32* cursor, u32* skill) {
    for (u32 s = *cursor + 1; s < SKILLS; ++s) {
        const ConstSkill* record = ConstSkillGet(s);
        if (record->chapter == chapter && record->profession == profession && record->storeKind == SKILL_STORE_OFFERED) {
            *cursor = *skill = s;
            return 1;
        }
    }
    *cursor = SKILLS - 1;
    return 0;
}
