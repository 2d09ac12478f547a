#include "Tools/ContentBuilder/CbPartyText.h"

namespace {

struct PartyText {
    u32 id;
    const char16_t* text;
};

// A member line takes the professions as its first string and the name as its second.
constexpr PartyText PARTY_TEXTS[] = {
    {1207, u"Party"},
    {52068, u"Party (%num1%/%num2%)"},
    {2655, u"%str1% (rank %num1%)"},
    {1221, u"%num1%"},
    {1222, u"%str2% %str1%"},
    {50540, u"    %str2% %str1%"},
    {50539, u"Add a hero..."},
    {51862, u"Pets"},
    {56559, u"Allies"},
    {88052, u"Minions"},
    {94075, u"Summoned"},
    // The outpost's formation panel: the start button's captions by map, the name of a target
    // without one, and the question before a party below the mission's size starts.
    {1214, u"Choose Mission"},
    {61767, u"Enter Battle"},
    {61768, u"Enter Arena"},
    {36701, u"Enter Challenge"},
    {704, u"Unnamed"},
    {1223, u"%str1% takes parties of up to %num1%; yours has %num2% member[s]. Start anyway?"},
};

}  // namespace

const char16_t* CbPartyTextWord(u32 language, u32 textId) {
    if (language != 0)
        return nullptr;
    for (const PartyText& t : PARTY_TEXTS)
        if (t.id == textId)
            return t.text;
    return nullptr;
}
