// Template codes from random text: both decoders and the classifier take any text without
// asserting; what decodes as valid re-encodes to a code that decodes to the same template, and
// the classifier names the kind that decoded.
//
// Input: the text, bytes as characters (0 ends it; bytes of 0x80 and above stand for
// characters beyond ASCII, which end a code).
#include <cstdlib>
#include <cstring>
#include <string>

#include "Kx/Account/TemplateCode.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::u16string text;
    for (size_t i = 0; i < size && i < 4096 && data[i]; ++i)
        text.push_back(data[i] < 0x80 ? (char16_t)data[i] : (char16_t)(0x100 + data[i]));
    AccountTemplateDataSkill skill;
    AccountTemplateDataEquip equip;
    u32 result = 0;
    const bool isSkill = TemplateSkillDecode(text.c_str(), &skill, &result);
    if (isSkill != (result == TEMPLATE_RESULT_OK))
        abort();
    const bool isEquip = TemplateEquipDecode(text.c_str(), &equip, &result);
    if (isEquip != (result == TEMPLATE_RESULT_OK))
        abort();
    const u32 type = AccountCliTemplateCodeType(text.c_str());
    if (type > TEMPLATE_CODE_INVALID || (type == TEMPLATE_CODE_SKILL && !isSkill) ||
        (type == TEMPLATE_CODE_EQUIP && !isEquip))
        abort();
    std::u16string again;
    if (isSkill) {
        TemplateSkillEncode(skill, &again);
        AccountTemplateDataSkill back;
        if (!TemplateSkillDecode(again.c_str(), &back, &result) || memcmp(&back, &skill, sizeof(back)))
            abort();
    }
    if (isEquip) {
        TemplateEquipEncode(equip, &again);
        AccountTemplateDataEquip back;
        if (!TemplateEquipDecode(again.c_str(), &back, &result) || memcmp(&back, &equip, sizeof(back)))
            abort();
    }
    return 0;
}
