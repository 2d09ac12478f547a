/*
 * Looks up the feat board's English wording, first among a few fixed ids and then through the feat
 * table, whose records name the id of each description.
 */
#include "Tools/ContentBuilder/CbFeatText.h"

#include "Kx/Const/ConstTitle.h"

namespace {

struct FeatText {
    u32 id;
    const char16_t* text;
};

// The summary takes the category's tab text, the rank text and the score.
constexpr FeatText FEAT_TEXTS[] = {
    {27505, u"%num1%."},
    {31715, u"Parties"},
    {31843, u"Guilds"},
    {58890, u"Alliances"},
    {32232, u"Rank    Score    Party"},
    {32233, u"Rank    Score    Guild"},
    {58891, u"Rank    Score    Alliance"},
    {34034, u"%str1%: %str2% with %num1%"},
};

// One description a feat of the table, in its order.
constexpr const char16_t* DESCRIPTIONS[FEATS] = {
    u"The fastest crossings of the Ashen Causeway.",
    u"The most lanterns lit in the Hollow Vale in one night.",
    u"The longest stand held at the Greywick gate.",
    u"The quickest climb to the Bell of Kettleby.",
    u"The most wolves turned back from the northern folds.",
    u"The deepest descent into the Marwood mines.",
    u"The swiftest delivery of the harvest to Oakhurst.",
    u"The most relics returned to the Larkspur shrine.",
    u"The longest unbroken watch on the Pennant walls.",
    u"The highest tally of the autumn games.",
    u"The fewest falls on the frozen stair of Northam.",
    u"The most travellers guided through the Brackwater fens.",
    u"The quickest rebuilding of the Copperfield bridge.",
};

}  // namespace

const char16_t* CbFeatTextWord(u32 language, u32 textId) {
    if (language != 0)
        return nullptr;
    // The fixed ids go first, so one of them wins if a feat's record carries the same id.
    for (const FeatText& t : FEAT_TEXTS)
        if (t.id == textId)
            return t.text;
    // The index alone ties a record to its wording, so a feat moved in the table needs its
    // description moved too. A surplus description fails to compile, while a shortfall leaves null
    // entries, which read like an unknown id.
    for (u32 feat = 0; feat < FEATS; ++feat)
        if (ConstFeatGet(feat)->text == textId)
            return DESCRIPTIONS[feat];
    return nullptr;
}
