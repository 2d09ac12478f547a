// The string files' wording of the screens' texts: every text a screen shows is worded in each
// of the six languages, with the parameters the screen fills in.
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "Kx/Const/ConstAttrib.h"
#include "Kx/Const/ConstMission.h"
#include "Kx/Const/ConstSkill.h"
#include "Kx/Const/ConstStore.h"
#include "Kx/Const/ConstText.h"
#include "Kx/Const/ConstTitle.h"
#include "Kx/Const/Programmer/ConstChar.h"
#include "Kx/Lang/Lang.h"
#include "Kx/Ui/Controls/UiCtlDistrict.h"
#include "Kx/Ui/Controls/UiCtlDistrictDialog.h"
#include "Kx/Ui/Controls/UiCtlHideUi.h"
#include "Kx/Ui/Game/GmCharAction.h"
#include "Kx/Ui/Game/GmLabel.h"
#include "Kx/Ui/Items/Vendor/Vn.h"
#include "Kx/Ui/Skills/GmSkHelpers.h"
#include "Tools/ContentBuilder/CbHudText.h"
#include "Tools/ContentBuilder/CbPartyText.h"
#include "Tools/ContentBuilder/CbStringFile.h"

namespace {

constexpr u32 LANGUAGES = 6;

// A text and the parameters its screen fills in ("%str1%", "%num1%" ...), each of which every
// language's wording must take.
struct Worded {
    u32 id;
    std::vector<std::u16string> params;
};

void ExpectWorded(const std::vector<Worded>& texts, u32 languages = LANGUAGES) {
    for (const Worded& w : texts) {
        for (u32 language = 0; language < languages; ++language) {
            const char16_t* text = CbStringFileText(nullptr, language, w.id);
            if (!text || !text[0]) {
                ADD_FAILURE() << "text " << w.id << " in language " << language;
                continue;
            }
            const std::u16string s(text);
            for (const std::u16string& param : w.params)
                EXPECT_NE(s.find(param), std::u16string::npos) << "text " << w.id << " in language " << language;
        }
    }
}

const std::u16string STR1 = u"%str1%", STR2 = u"%str2%", STR3 = u"%str3%", NUM1 = u"%num1%", NUM2 = u"%num2%";

// The select screen: its buttons, sort box, slot count and status list; the info panel; the
// delete, rename and paid-rename dialogs; the store offer card's lines and button.
TEST(CbStringFileTexts, SelectScreenIsWordedInEveryLanguage) {
    std::vector<Worded> texts = {
        // Buttons, sort box, slot count, status list.
        {447, {}}, {448, {}}, {449, {}}, {450, {}}, {451, {}}, {87533, {}},
        {33901, {}}, {33903, {}}, {34767, {}}, {36213, {}}, {41843, {NUM1, NUM2}},
        {71968, {}}, {71969, {}}, {71970, {}}, {71971, {}},
        // The info panel.
        {455, {STR1}}, {456, {}}, {457, {}}, {458, {NUM1}}, {460, {}}, {511, {}}, {767, {STR1, STR2}},
        // Delete, rename and paid rename, with the paid rename's question.
        {469, {STR1}}, {24, {}}, {444, {}}, {445, {}}, {446, {STR1}},
        {87530, {STR1, NUM1}}, {87531, {}}, {87532, {}}, {87733, {}}, {87734, {}}, {87735, {}}, {87736, {}},
        {87755, {}}, {25, {}}, {26, {}},
        // The store offer card: its button, the offers' lines and the flags' lines.
        {60, {}}, {33141, {}}, {81805, {STR1}},
        {82392, {}}, {82393, {}}, {82394, {}}, {82395, {}}, {82396, {}}, {82397, {}}, {82398, {}}, {82399, {}},
        {87710, {}}, {87711, {}}, {87712, {}}, {89043, {}}, {94065, {}},
        {78769, {}}, {78771, {}}, {88093, {}}, {88094, {}}, {88095, {}}, {90032, {}}, {92292, {}}, {92301, {}},
        {92305, {}}, {93070, {}}, {94706, {}}, {94707, {}}, {96311, {}}, {97696, {}}, {97847, {}},
    };
    // The named offers (7 and 14) show their product's name in text 81805.
    for (u32 offer : {7u, 14u})
        texts.push_back({ConstStoreGet(offer)->data[1], {}});
    // The panel names the professions.
    for (u32 profession = 1; profession <= 10; ++profession)
        texts.push_back({ConstCharGetProfessionName(profession), {}});
    ExpectWorded(texts);
}

// The game controls: the character action menu's entries (each with the character's name but
// the rename), the hide-interface button with its countdown, the district selector's entries,
// regions and languages, its selection dialog and its travel question.
TEST(CbStringFileTexts, GameControlsAreWordedInEveryLanguage) {
    std::vector<Worded> texts = {
        {UI_CTL_HIDE_UI_TEXT_CAPTION, {}}, {UI_CTL_HIDE_UI_TEXT_TIME, {STR1, STR2}},
        {UI_CTL_DISTRICT_TEXT_ANY, {}}, {UI_CTL_DISTRICT_TEXT_NUMBER, {NUM1}},
        {UI_CTL_DISTRICT_TEXT_ENTRY, {STR1, STR2}}, {UI_CTL_DISTRICT_TEXT_NAME, {STR1, STR2}},
        {UI_CTL_DISTRICT_TEXT_OTHER, {}}, {UI_CTL_DISTRICT_TEXT_CONFIRM, {}},
        {UI_CTL_DISTRICT_DIALOG_TEXT_TRAVEL, {}}, {UI_CTL_DISTRICT_DIALOG_TEXT_OK, {}},
        {UI_CTL_DISTRICT_DIALOG_TEXT_CANCEL, {}},
    };
    for (u32 action = 0; action < CHAR_ACTIONS; ++action) {
        const u32 id = CHAR_ACTION_TEXTS[action];
        texts.push_back({id, id == 445 ? std::vector<std::u16string>{} : std::vector<std::u16string>{STR1}});
    }
    for (u32 region = 0; region < UI_DISTRICT_REGIONS; ++region)
        texts.push_back({UiCtlDistrictRegionText(region), {}});
    // The district languages the regions show (0 to 10).
    for (u32 language = 0; language <= 10; ++language)
        texts.push_back({LangGetTextId(language), {}});
    ExpectWorded(texts);
}

// The cutscene's frame and the map's label: the skip button, the count of players who want to
// skip (the count and the total), the title of a start at zero, every region's line, a guild
// map's line (the region's line and the guild's) and the guild's name with its tag.
TEST(CbStringFileTexts, CutscenesAndMapLabelsAreWordedInEveryLanguage) {
    std::vector<Worded> texts = {{755, {}}, {756, {NUM1, NUM2}}, {47340, {}}, {47341, {}},
                                 {33061, {STR1, STR2}}, {510, {STR1, STR2}}};
    for (u32 region = 0; region < 32; ++region)
        if (const u32 id = GmLabelRegionText(region))
            texts.push_back({id, {}});
    ExpectWorded(texts);
}

// Every map's name (the world map's caption, tags and travel panel, the load screen, the quest
// log): worded in every language, and no two maps under one name, so that a tag tells its map.
TEST(CbStringFileTexts, EveryMapHasANameOfItsOwn) {
    std::vector<Worded> texts;
    for (u32 m = 0; m < MISSION_MAPS; ++m)
        if (const u32 id = ConstMissionGet(m)[MISSION_WORD_TEXT_A]; id != CONST_TEXT_NONE)
            texts.push_back({id, {}});
    ASSERT_GT(texts.size(), MISSION_MAPS / 2);
    ExpectWorded(texts);
    std::set<std::u16string> names;
    for (const Worded& w : texts) {
        const char16_t* text = CbStringFileText(nullptr, 0, w.id);
        EXPECT_TRUE(text && names.insert(text).second) << "text " << w.id;
    }
}

// The vendor window: every service's tab, the goods pages' help, labels and buttons (the empty
// group's header with the bag's name, the quantity with its count), the sale's question with the
// item, and the text of every refusal of every service.
TEST(CbStringFileTexts, TheVendorWindowIsWordedInEveryLanguage) {
    std::vector<Worded> texts = {
        {58765, {}}, {964, {}}, {968, {}}, {972, {}}, {977, {}}, {980, {}}, {1008, {}}, {1023, {}}, {1036, {}},
        {1038, {}}, {1045, {}}, {1049, {}}, {1056, {}}, {36206, {}}, {1071, {}}, {1077, {}},
        {965, {}}, {967, {}}, {1041, {STR1}}, {1042, {}}, {1043, {}}, {1044, {NUM1}}, {1046, {}},
        {1050, {}}, {1051, {}}, {1052, {}}, {1053, {}}, {1054, {}}, {1057, {}}, {1058, {}}, {1059, {}},
        {1062, {}}, {1063, {}}, {36303, {STR1}},
    };
    for (u32 service = 0; service < 17; ++service)
        for (u32 error = 1; error <= 20; ++error)
            texts.push_back({VnTransactionErrorText(service, error), {}});
    ExpectWorded(texts);
}

// The skill list: its groups' header (the name and the count), the names of its groups under every method (cost and recharge with their
// number, activation with its time, one other profession with the profession's name; the
// attributes, titles, chapters and types the generated table's skills have), its option menus'
// items and tips, and every skill's name.
TEST(CbStringFileTexts, TheSkillListIsWordedInEveryLanguage) {
    std::vector<Worded> texts = {
        {59833, {STR1, NUM1}}, {886, {}}, {888, {}}, {892, {}}, {58915, {NUM1}}, {58916, {NUM1}}, {58917, {}}, {58918, {}},
        {58919, {NUM1}}, {58920, {}}, {58921, {STR1}}, {59869, {}}, {59870, {}},
        {57818, {}}, {57819, {}}, {57820, {}}, {57821, {STR1}}, {57822, {}},
        {901, {}}, {57811, {}}, {57812, {}}, {57813, {}}, {57814, {}}, {57815, {}},
        {59867, {}}, {59868, {}}, {57816, {}}, {57817, {}}, {57823, {}}, {57824, {}}, {57825, {}},
        {57826, {}}, {57827, {}}, {57828, {}}, {57753, {}}, {57754, {}}, {57755, {}}, {57756, {}},
        {57751, {}}, {57752, {}},
    };
    for (u32 chapter = 1; chapter < CHAPTERS; ++chapter)
        texts.push_back({ConstChapterGet(chapter), {}});
    u32 named = 0;
    for (u32 skill = 0; skill < SKILLS; ++skill) {
        const ConstSkill* s = ConstSkillGet(skill);
        if (!s->name)
            continue;
        ++named;
        texts.push_back({s->name, {}});
        if (s->attribute < SKILL_ATTRIBUTE_NONE)
            texts.push_back({ConstAttribGetNameText(s->attribute), {}});
        else if (s->title < SKILL_TITLE_NONE && ConstTitleGet(s->title))
            texts.push_back({ConstTitleGet(s->title)->text, {}});
    }
    EXPECT_GT(named, 100u);
    ExpectWorded(texts);
    // The id that stands for no text stays without one (the menus' "no item" among its users).
    for (u32 language = 0; language < LANGUAGES; ++language)
        EXPECT_EQ(CbStringFileText(nullptr, language, 100298), nullptr) << language;
}

// A skill's description frames (label, description, qualifier; without a label; the attribute
// and the title qualifiers; a value's range), the hero tip's two hints with the key's name, and
// the capture, placement and tome dialogs' texts, the list titles with the professions' names.
TEST(CbStringFileTexts, SkillDescriptionsHintsAndDialogsAreWordedInEveryLanguage) {
    ExpectWorded({
        {876, {STR1, STR2, STR3}}, {877, {STR1, STR2}}, {878, {STR1}}, {97702, {STR1}}, {859, {NUM1, NUM2}},
        {54515, {STR1}}, {56680, {STR1}}, {861, {}}, {863, {}}, {864, {}}, {865, {}}, {866, {}}, {867, {}},
        {868, {STR1, STR2}}, {869, {STR1}}, {870, {}}, {871, {}}, {872, {}}, {873, {}}, {874, {}}, {875, {}},
        {58763, {}}, {58764, {}}, {58898, {STR1}}, {58899, {STR1}},
    });
}

// Every skill's description and concise description take the three values the description
// frame fills in as coded parameters 10 to 12.
TEST(CbStringFileTexts, EverySkillsDescriptionsTakeItsThreeValues) {
    std::vector<Worded> texts;
    for (u32 skill = 0; skill < SKILLS; ++skill) {
        const ConstSkill* s = ConstSkillGet(skill);
        texts.push_back({s->description, {STR1, STR2, STR3}});
        texts.push_back({s->shortDescription, {STR1, STR2, STR3}});
    }
    ExpectWorded(texts);
    // The two differ: the concise preference changes what a tooltip reads.
    const ConstSkill* first = ConstSkillGet(1);
    EXPECT_NE(std::u16string(CbStringFileText(nullptr, 0, first->description)),
              std::u16string(CbStringFileText(nullptr, 0, first->shortDescription)));
}

// Every type label the skill helpers give (ordinary types with their elite, touch and half-range
// forms, attack skills by weapon and combo state, global skills) and the figure in hundredths.
TEST(CbStringFileTexts, EverySkillTypeLabelIsWordedInEveryLanguage) {
    const u32 labels[] = {
        34036, 931,   956,   957,   948,   949,   64890, 71977, 64891, 64889, 946,   947,   64887, 71976, 64888,
        64886, 950,   951,   92313, 92312, 936,   937,   82819, 82818, 64885, 64884, 940,   941,   32224, 32225,
        960,   961,   71979, 71978, 64895, 64894, 32222, 32223, 952,   953,   52243, 944,   945,   942,   943,
        923,   924,   938,   939,   958,   959,   32219, 32220, 32221, 954,   955,   38863, 39729, 36382, 36383,
        18450, 18451, 51773, 913,   914,   915,   916,   64883, 71973, 917,   918,   36630, 36631, 36632, 36633,
        71975, 71974, 40705, 40706, 921,   922,   919,   920,   911,   912,   927,   928,   929,   930,   925,
        926,   73526, 73527, 932,   933,   934,   935,
    };
    std::vector<Worded> texts;
    std::set<std::u16string> english;
    for (u32 id : labels) {
        texts.push_back({id, {}});
        if (const char16_t* text = CbStringFileText(nullptr, 0, id))
            english.insert(text);
    }
    texts.push_back({858, {STR1}});
    ExpectWorded(texts);
    EXPECT_EQ(english.size(), std::size(labels)) << "each label reads differently";
}

// Text 7 is the line break the tooltips, the map descriptions and the web-page question put
// between two texts; text 3 is what a window shows for a missing name or label, a word of its
// own that takes no parameter.
TEST(CbStringFileTexts, TheLineBreakAndTheUnknownText) {
    for (u32 language = 0; language < LANGUAGES; ++language) {
        ASSERT_NE(CbStringFileText(nullptr, language, 7), nullptr) << language;
        EXPECT_EQ(std::u16string(CbStringFileText(nullptr, language, 7)), u"\n") << language;
        const char16_t* unknown = CbStringFileText(nullptr, language, 3);
        ASSERT_NE(unknown, nullptr) << language;
        EXPECT_FALSE(std::u16string(unknown).empty()) << language;
        EXPECT_EQ(std::u16string(unknown).find(u'%'), std::u16string::npos) << language;
    }
}

// The store in every language: the page buttons and logo, the navigation bar and cart list, the details
// pane and its reasons, the two categories' names, the prices by currency (the amount as the literal parameter), the start
// page's heading, strip, link and row titles, the promotion tile's button, the skill list's title,
// the boxes; and every product's tile name, name and description.
TEST(CbStringFileTexts, TheStoreIsWordedInEveryLanguage) {
    std::vector<Worded> texts = {
        {33141, {}}, {37736, {}}, {40542, {}}, {38536, {}}, {32947, {}}, {38551, {}}, {40, {}},
        {40824, {}}, {34888, {}}, {32948, {}}, {71948, {}}, {54218, {}}, {54242, {}}, {78980, {}},
        {57695, {}}, {78935, {STR1}}, {33142, {STR1}}, {34889, {STR1}}, {34891, {STR1}},
        {78936, {STR1, STR2}}, {73491, {}}, {73492, {}}, {73493, {}}, {73494, {}}, {73495, {}}, {32943, {}}, {32944, {}},
        {80950, {}}, {353, {}}, {38537, {}}, {41250, {}}, {41252, {}}, {40930, {STR1}},
    };
    for (u32 product = 0; product < STORE_PRODUCTS; ++product) {
        const ConstStoreProduct* record = ConstStoreGet(product);
        ASSERT_NE(record, nullptr) << product;
        for (u32 word : {CONST_STORE_WORD_TILE_NAME, CONST_STORE_WORD_NAME, CONST_STORE_WORD_DESCRIPTION})
            if (record->data[word] != 100298)
                texts.push_back({record->data[word], {}});
    }
    ExpectWorded(texts);
    EXPECT_EQ(CbStringFileText(nullptr, 0, 100298), nullptr);
}

// The party windows in English: the window's titles (the party against the map's limit, a ranked
// game party), the invitation row's count, the member lines (professions, then the name), the
// hero add list's prompt, the roster's group headers, the minion dialog's title and groups.
TEST(CbStringFileTexts, ThePartyWindowsAreWordedInEnglish) {
    const std::vector<Worded> texts = {
        {1207, {}},           {52068, {NUM1, NUM2}}, {2655, {STR1, NUM1}}, {1221, {NUM1}},
        {1222, {STR1, STR2}}, {50540, {STR1, STR2}}, {50539, {}},          {51862, {}},
        {56559, {}},          {88052, {}},           {94075, {}}};
    ExpectWorded(texts, 1);
    // No other family's wording takes their ids.
    for (const Worded& w : texts)
        EXPECT_EQ(CbStringFileText(nullptr, 0, w.id), CbPartyTextWord(0, w.id)) << w.id;
}

}  // namespace

// The status HUD: the experience bar's level (821 with the level) and hint (822), the bundle
// button (762), the damage monitor's hit count (55319 with the count), the mission status's
// leader line (59834 with the name) and buttons (1210, 63139), the name label's profession lines
// (826 with both abbreviations and the level, 825 with one, 705 the level alone); each is the
// HUD's own wording, not another screen's text of the same id.
TEST(CbStringFileTexts, TheStatusHudIsWordedInEveryLanguage) {
    const std::vector<Worded> texts = {{821, {NUM1}},   {822, {}},          {762, {}},         {55319, {NUM1}},
                                       {59834, {STR1}}, {1210, {}},         {63139, {}},       {826, {STR1, STR2, NUM1}},
                                       {825, {STR1, NUM1}}, {705, {NUM1}}};
    ExpectWorded(texts);
    for (const Worded& w : texts)
        for (u32 language = 0; language < 6; ++language)
            EXPECT_EQ(CbStringFileText(nullptr, language, w.id), CbHudTextWord(language, w.id))
                << "text " << w.id << " in language " << language << " is another screen's";
}
