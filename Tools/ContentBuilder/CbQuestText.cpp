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
    // The mission selection.
    {836, u"Select Mission"},
    {837, u"Opponent:"},
    {838, u"Random"},
    {839, u"An opponent is drawn at random from those offered."},
    {840, u"One of the missions below is drawn at random."},
    {841, u"Random mission"},
    {31436, u"Accept"},
    // The completion overlay and its lines in the chat log.
    {1235, u"Primary objective complete."},
    {1236, u"Bonus objective complete."},
    {1237, u"Reward: %num1% experience."},
    {61802, u"Reward: %num1% experience and %num2% gold."},
    {61803, u"Reward: %num1% experience, %num2% gold and %num3% standing."},
    {64899, u"Reward: %num1% experience and %num2% standing."},
    {33631, u"Rewards"},
    {33630, u"%str1%: %num1% experience, %num2% gold, %num3% standing"},
    {33632, u"%str1% in %str2%: %num1% experience, %num2% gold, %num3% standing."},
    // The unlock blurbs, their lines in the chat log and the announcement's title.
    {55785, u"New hero"},
    {1154, u"New item"},
    {1155, u"New area"},
    {1156, u"New skill"},
    {55786, u"A new hero joins you: %str1%."},
    {1157, u"Unlocked item: %str1%."},
    {1158, u"Unlocked area: %str1%."},
    {1159, u"Unlocked skill: %str1%."},
    {823, u"Announcement"},
    // The promotion notice: the offers, the timed promotions and the countdowns by edition, the
    // lines that follow them (each starts with its space), and the promotions' names and details.
    {82404, u"<a=1>%str1%</a>: offer %num1%. %str2%"},
    {82405, u"<a=1>%str1%</a> (offer %num1%): %str2%"},
    {81955, u"<a=1>%str1%</a>: %str2% (offer %num1%)"},
    {82799, u"<a=1>%str1%</a> (offer %num1%) ends %str2%: %str3% left."},
    {81953, u"<a=1>%str1%</a> (offer %num1%) ends on %str2%, in %str3%."},
    {82800, u"<a=1>%str1%</a> (offer %num1%): %str2% left."},
    {81954, u"<a=1>%str1%</a> (offer %num1%) ends in %str2%."},
    {83571, u"Your account holds <a=1>%str1%</a> (offer %num1%): %str2%"},
    {82406, u" %str1%"},
    {82767, u" Retailer code %num1%."},
    {91505, u" Retailer code %num1%."},
    {82765, u" Follow the link to learn more."},
    {82764, u"Collector's edition"},
    {82766, u"A second character slot and a lantern pet."},
    {88083, u"Four character slots and the travel cloak."},
    {88082, u"The travel cloak."},
    {13649, u"Spring welcome"},
    {13650, u"Ten days of double experience."},
    {13651, u"Harvest fair"},
    {13652, u"Twice the gold from every chest."},
    {13653, u"Winter lights"},
    {13654, u"A lantern for every hero."},
    {13655, u"Old friends"},
    {13656, u"A free character slot for returning players."},
    {13657, u"Founders' week"},
    {13658, u"The founders' banner for your guild hall."},
    {13659, u"Road wardens"},
    {13660, u"Extra standing with the wardens."},
    {13661, u"Moon market"},
    {13662, u"Merchants sell at a tenth off."},
    {13663, u"Storm season"},
    {13664, u"Rare storm-touched materials drop."},
    {13665, u"First steps"},
    {13666, u"A starter pack for new characters."},
    {13667, u"Year's end"},
    {13668, u"A gift for each character on the account."},
    // The help guide: its title, search, headings, groups and general pages.
    {69097, u"Help Guide"},
    {70138, u"Search"},
    {69096, u"General"},
    {70163, u"For what you do now"},
    {69095, u"Quests and mission"},
    {70159, u"Guilds"},
    {70160, u"Places visited"},
    {70161, u"Skills seen lately"},
    {70162, u"Your character"},
    {70157, u"%str1% skills"},
    {70139, u"%str1% (%str2%)"},
    {69093, u"Getting started"},
    {69091, u"Game basics"},
    {70158, u"Controls"},
    {69090, u"Questions and answers"},
    {91435, u"Reference"},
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
