// The deck builder and the template load dialog as the player sees them: drawn by the real back
// end in an offscreen window of 1,024 x 768 on Mesa, with the content builder's art, forms and
// English texts. The deck builder shows the controlled character's build: its bar, the
// attributes panel open with two attributes and its points, the skills panel's list of the
// skills it owns by attribute with one attribute's skills shown, and the storage menu's button.
// The load dialog, on the test's own template folders, shows a folder and two templates, one
// chosen, with its summary above the list. One frame, once the art has arrived, is compared with
// the reference kept beside this file (Golden/DeckBuilder.png, Golden/TemplatesLoad.png): every
// channel within 8 on at least 99.5% of the pixels. THV_UPDATE_GOLDEN=1 writes the references
// again (look at them before they are kept). In a window as short as the program's, a long
// attribute list scrolls in its panel and leaves the skills panel its bar and list.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "Engine/Controls/CtlFrameList.h"
#include "Engine/Controls/CtlText.h"
#include "Engine/Controls/CtlView.h"
#include "Kx/Account/Account.h"
#include "Kx/Const/ConstSkill.h"
#include "Kx/Pref/Pref.h"
#include "Kx/Ui/Controls/UiCtlDlg.h"
#include "Kx/Ui/Game/GmContext.h"
#include "Kx/Ui/Skills/GmDeckBuilder.h"
#include "Kx/Ui/Skills/GmDeckBuilderSkills.h"
#include "Kx/Ui/Skills/Templates.h"
#include "Tests/Kx/Chat/ChatTestEnv.h"
#include "Tests/Kx/Ui/DrawnWindowFixture.h"
#include "Tests/Kx/Ui/Skills/SkillsTestEnv.h"
#include "Tests/Support/GoldenImage.h"
#include "Tests/Support/InterfaceShot.h"
#include "Tests/Support/TestSupport.h"
#include "Tools/ContentBuilder/CbSkillImageArt.h"
#include "Tools/ContentBuilder/CbSkillsArt.h"
#include "Tools/ContentBuilder/CbStringFile.h"

namespace {

using namespace SkillsTest;

constexpr u32 WIDTH = 1024, HEIGHT = 768;
constexpr int TOLERANCE = 8;
constexpr double SHARE = 0.995;
constexpr u32 CLEAR = 0xFF28303C;
constexpr u32 ME = 9, HERO = 30, PRIMARY = 1, SECONDARY = 3;
// The texts the window shows that the content words: every id of the English string file below
// this bound.
constexpr u32 TEXT_IDS_BELOW = 100000;
// Where the list's third group's open button is drawn, from the root's bottom left.
constexpr float OPEN_GROUP[2] = {140, HEIGHT - 289};

// A roster row as tall as the program's (five dolls across the window).
constexpr float ROSTER_HEIGHT = 75;
i32 RosterRowProc(const FrameMsgHeader& hdr, uintptr_t wparam, uintptr_t lparam) {
    if (hdr.msgId != FRAME_MSG_MEASURE)
        return FrameDefProc(hdr, wparam, lparam);
    auto& measure = *reinterpret_cast<FrameMsgMeasure*>(wparam);
    measure.answer[0] = measure.maxWidth;
    measure.answer[1] = ROSTER_HEIGHT;
    return 0;
}

class GmDeckBuilderScreenshotGlTest : public DrawnWindowFixture {
protected:
    // The windows' property context (the template store's), made before the frame layer's.
    ChatTest::ClockScope m_clock;

    GmDeckBuilderScreenshotGlTest() : DrawnWindowFixture(WIDTH, HEIGHT) {}
    void PutFiles(TestSupport::TestArchive& archive) override {
        for (const auto& [id, bytes] : CbSkillsArtFiles())
            archive.Put(id, bytes);
        for (const auto& [id, bytes] : CbSkillImageArtFiles())
            archive.Put(id, bytes);
        for (const auto& [id, bytes] : CbSkillIconFiles())
            archive.Put(id, bytes);
    }
    void SetUp() override {
        ASSERT_NO_FATAL_FAILURE(DrawnWindowFixture::SetUp());
        for (u32 id = 1; id < TEXT_IDS_BELOW; ++id)
            CacheText(id);
        SkillsTest::InstallFakes();
        GmContextCreate();
        s_world.controlled = ME;
        s_world.professions[ME] = {PRIMARY, SECONDARY};
        s_world.professionBits[ME] = (1u << SECONDARY) | (1u << 5);
        s_world.attribs[ME] = {{17, 8, 8, 3, 4}, {18, 5, 5, 2, 3}};
        s_world.attribPoints[ME] = 47;
        // The first skills of the two professions that the content's table offers.
        for (u32 skill = 1; skill < SKILLS && s_world.owned.size() < 10; ++skill) {
            const ConstSkill* s = ConstSkillGet(skill);
            if (s->profession == PRIMARY || s->profession == SECONDARY) {
                s_world.owned.push_back({skill, 1});
                s_world.learned[skill] = 1;
            }
        }
        for (u32 slot = 0; slot < 4 && slot < s_world.owned.size(); ++slot)
            s_world.bar[slot] = {s_world.owned[slot].first, 0};
        PrefSetFlag(GM_DECK_BUILDER_PREF_ATTRIBS_OPEN, 1);
        PrefSetFlag(GM_DECK_BUILDER_PREF_SKILL_LIST, 1);
    }
    void StopModules() override {
        AccountCliTemplateUnload(ACCOUNT_TEMPLATE_TYPE_SKILL);
        std::filesystem::remove_all(ChatTest::UserDataFolder() + "/Templates");
        GmContextDestroy();
        SkillsTest::RemoveFakes();
    }
    void Check(const char* reference) {
        const GoldenImage::Rgb shot = TestSupport::SettledInterfaceFrame(m_device, WIDTH, HEIGHT, CLEAR);
        ASSERT_EQ(shot.pixels.size(), (size_t)WIDTH * HEIGHT * 3);
        const std::string failure = GoldenImage::CheckReference(shot, reference, TOLERANCE, SHARE);
        EXPECT_TRUE(failure.empty()) << failure;
    }
};

}  // namespace

TEST_F(GmDeckBuilderScreenshotGlTest, TheCharactersBuildMatchesItsReference) {
    const FrameId window = FrameCreate(root, 0x20, 30, GmDeckBuilderProc, 0, u"DeckBuilder");
    FrameAddClass(window, UiCtlDlgProc, 0x59);
    FrameSetRect(window, {112, 64}, {800, 640});
    // The list's third group (its attribute's skills) opened by a click on its button.
    TestSupport::SettledInterfaceFrame(m_device, WIDTH, HEIGHT, CLEAR);
    for (u32 id : {(u32)EVENT_MOUSE_MOVE, (u32)EVENT_MOUSE_DOWN, (u32)EVENT_MOUSE_UP})
        FrameInputTest::Mouse(id, 0, OPEN_GROUP[0], OPEN_GROUP[1], id == EVENT_MOUSE_DOWN ? 1u : 0u);

    Check("Tests/Kx/Ui/Skills/Gl/Golden/DeckBuilder.png");
    FrameDestroy(window);
}

// In the program's window of 640 x 480 with the roster's row, a character of eight attributes:
// the attribute list scrolls within its panel, and the skills panel below keeps its whole skill
// bar and a list above it, apart from the attributes.
TEST_F(GmDeckBuilderScreenshotGlTest, ALongAttributeListLeavesTheSkillsPanelItsBar) {
    for (u32 attribute = 19; attribute <= 24; ++attribute)
        s_world.attribs[ME].push_back({attribute, 5, 5, 2, 3});
    GmUiProcs procs = GmProcs();
    procs.posseRosterProc = RosterRowProc;
    GmSetUiProcs(&procs);
    const FrameId window = FrameCreate(root, 0x20, 30, GmDeckBuilderProc, 0, u"DeckBuilder");
    FrameAddClass(window, UiCtlDlgProc, 0x59);
    FrameSetRect(window, {112, 64}, {640, 480});
    TestSupport::SettledInterfaceFrame(m_device, WIDTH, HEIGHT, CLEAR);

    const FrameId attribs = FrameGetChild(window, GM_DECK_BUILDER_CHILD_ATTRIBS);
    const FrameId attribList = FrameGetChild(attribs, GM_DECK_BUILDER_ATTRIBS_CHILD_LIST);
    const FrameId skills = FrameGetChild(window, GM_DECK_BUILDER_CHILD_SKILLS);
    const FrameId bar = FrameGetChild(skills, GM_DECK_SKILLS_CHILD_BAR);
    const FrameId list = FrameGetChild(skills, GM_DECK_SKILLS_CHILD_LIST);
    ASSERT_TRUE(attribList && bar && list);
    ASSERT_TRUE(FrameIsShown(attribList) && FrameIsShown(bar) && FrameIsShown(list));
    const FrameRect a = FrameGetRect(attribs), al = FrameGetRect(attribList), s = FrameGetRect(skills),
                    b = FrameGetRect(bar), l = FrameGetRect(list);
    // The panel is shorter than its eight rows would make it; its list stays inside it.
    EXPECT_LT(a.y1 - a.y0, FrameMeasure(attribs, {a.x1 - a.x0, 0}).y);
    EXPECT_GE(al.y0, a.y0);
    EXPECT_LE(al.y1, a.y1);
    EXPECT_LE(s.y1, a.y0);
    // The bar at its own height, the list between it and the top of the skills panel.
    EXPECT_FLOAT_EQ(b.y1 - b.y0, FrameMeasure(bar, {s.x1 - s.x0, 0}).y);
    EXPECT_GE(b.y0, s.y0);
    EXPECT_GE(l.y0, b.y1);
    EXPECT_LE(l.y1, s.y1);
    EXPECT_GT(l.y1 - l.y0, b.y1 - b.y0);
    FrameDestroy(window);
}

TEST_F(GmDeckBuilderScreenshotGlTest, TheLoadDialogShowsTheChosenTemplateAboveTheList) {
    // Skill templates of profession 3 (attribute 16 at 12 and skill 13), loaded onto a hero of
    // that profession.
    s_world.heroes = {HERO};
    s_world.professions[HERO] = {SECONDARY, 0};
    const std::string skills = ChatTest::UserDataFolder() + "/Templates/Skills";
    std::filesystem::remove_all(ChatTest::UserDataFolder() + "/Templates");
    std::filesystem::create_directories(skills + "/Arena");
    TestSupport::WriteFile(skills + "/Frost line.txt", "OwARAZoBAAAAAAAAAA");
    TestSupport::WriteFile(skills + "/Ember line.txt", "OwARAZoBAAAAAAAAAA");
    const TemplatesLoadCreateParam param{ACCOUNT_TEMPLATE_TYPE_SKILL, HERO};
    const FrameId dialog = FrameCreate(root, 0x20, 31, TemplatesLoadProc, (uintptr_t)&param, u"TempltLoadSkill");
    FrameAddClass(dialog, UiCtlDlgProc, 0x59);
    FrameSetRect(dialog, {262, 84}, {500, 600});
    TestSupport::SettledInterfaceFrame(m_device, WIDTH, HEIGHT, CLEAR);

    FrameId items = 0;
    FrameSendMessage(FrameGetChild(FrameGetChild(dialog, TEMPLATES_LOAD_CHILD_LIST), TEMPLATES_LIST_CHILD_VIEW),
                     CTL_VIEW_MSG_GET_PAGE, 0, (uintptr_t)&items);
    FrameId item = 0;
    u32 code = 0;
    for (CtlFrameListGetItem(items, CTL_FRAMELIST_FIRST, 0, &item, &code); item;) {
        std::u16string text;
        FrameSendMessage(item, TEMPLATES_LIST_ITEM_MSG_GET_TEXT, 0, (uintptr_t)&text);
        if (text == u"Frost line")
            break;
        const u32 at = code;
        item = 0;
        CtlFrameListGetItem(items, CTL_FRAMELIST_AFTER, at, &item, &code);
    }
    ASSERT_TRUE(item);
    const FrameMouseMsg press{0, 0, 1, 1, 1, 0, 0};
    FrameMsgSend(FrameFromId(item), FRAME_MSG_MOUSE_DOWN, (uintptr_t)&press, 0);
    // The path line names the test's own home folder: a fixed one in its place.
    CtlTextSetLiteral(FrameGetChild(FrameGetChild(dialog, TEMPLATES_LOAD_CHILD_LIST), TEMPLATES_LIST_CHILD_PATH),
                      u"\\home\\Documents\\Templates\\Skills\\");

    Check("Tests/Kx/Ui/Skills/Gl/Golden/TemplatesLoad.png");
    FrameDestroy(dialog);
}
