#include "Tools/ContentBuilder/CbQuestText.h"

namespace {

struct QuestText {
    u32 id;
    const char16_t* text;
};

// The group headers and the subtitle take the category, the map's name and the subtitle as
// their parameters; a quest whose marker moved shows its name with a mark after it.
constexpr QuestText QUEST_TEXTS[] = {
    {1116, u"Quest Log"},
    {1117, u"Abandon"},
    {1118, u"Abandon this quest? Its progress is lost."},
    {1119, u"Quests can be abandoned only in a town or outpost."},
    {1120, u"Quests"},
    {1121, u"%str1% (new location)"},
    {1122, u"Mission objectives"},
    {1123, u"Here: %str1%"},
    {1124, u"Main story"},
    {1125, u"%str1%"},
    {1126, u"%str1%"},
    {1127, u"%str1% (%str2%)"},
    {1128, u"Details"},
    {71288, u"%str1% (featured)"},
    {73947, u"This quest cannot be abandoned."},
};

}  // namespace

const char16_t* CbQuestTextWord(u32 language, u32 textId) {
    if (language != 0)
        return nullptr;
    for (const QuestText& t : QUEST_TEXTS)
        if (t.id == textId)
            return t.text;
    return nullptr;
}
