// The template save dialog on the frame system, on the test's own template folders: the name
// box and the list following each other (a folder's name with a backslash, "..\", a stored
// name in another case), saving a handed-over build under the list's folder with its chat text
// and closing, an agent's skill build, and an equipment source that leaves before its build
// could be read.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "Base/Rtl/Array.h"
#include "Engine/Controls/CtlEdit.h"
#include "Engine/Text/Text.h"
#include "Kx/Account/Account.h"
#include "Kx/Char/Cli/ChCli.h"
#include "Kx/Ui/Skills/Templates.h"
#include "Kx/UiMsg/UiMsg.h"
#include "Tests/Engine/Controls/CtlTestEnv.h"
#include "Tests/Kx/Chat/ChatTestEnv.h"
#include "Tests/Kx/Ui/Skills/SkillsTestEnv.h"
#include "Tests/Support/TestSupport.h"

namespace TemplatesSaveTests {

using SkillsTest::s_world;

namespace {

// A skill template of profession 3 (attribute 16 at 12, skill 13), spelled from the code layout.
const char16_t* const SKILL_CODE = u"OwARAZoBAAAAAAAAAA";
constexpr u32 HERO = 9;
constexpr TextId TEXT_SAVED = 50529;

std::vector<std::u16string> s_posted;

class TemplatesSaveTest : public CtlTest::DrawFixture {
protected:
    ChatTest::ClockScope m_clock;
    std::string m_skills;
    FrameId m_dialog = 0;

    void SetUp() override {
        DrawFixture::SetUp();
        SkillsTest::Begin();
        s_world.controlled = 7;
        s_world.professions[HERO] = {3, 0};
        s_world.agentNames[HERO] = TextEncodeId(4002);
        s_posted.clear();
        GmUiProcs p = GmProcs();
        p.commPostText = [](u32, const char16_t* text) { s_posted.emplace_back(text); };
        GmSetUiProcs(&p);
        const std::string folder = ChatTest::UserDataFolder() + "/Templates";
        std::filesystem::remove_all(folder);
        m_skills = folder + "/Skills";
        std::filesystem::create_directories(m_skills + "/Sub");
        TestSupport::WriteFile(m_skills + "/build.txt", "OwARAZoBAAAAAAAAAA");
    }
    void TearDown() override {
        FrameDestroyChildren(root);
        AccountCliTemplateUnload(ACCOUNT_TEMPLATE_TYPE_SKILL);
        AccountCliTemplateUnload(ACCOUNT_TEMPLATE_TYPE_EQUIP);
        std::filesystem::remove_all(ChatTest::UserDataFolder() + "/Templates");
        SkillsTest::End();
        DrawFixture::TearDown();
    }
    void Open(const TemplatesSaveCreateParam& param) {
        m_dialog = FrameCreate(root, 0, 1, TemplatesSaveProc, (uintptr_t)&param, nullptr);
        FrameSetRect(m_dialog, {0, 0}, {400, 300});
        Pass();
    }
    FrameId Child(u32 code) const { return FrameGetChild(m_dialog, code); }
    void Type(const char16_t* text) {
        const FrameId box = Child(TEMPLATES_SAVE_CHILD_NAME);
        FrameSendMessage(box, CTL_EDIT_MSG_SET_TEXT, (uintptr_t)text, 0);
        FrameNotifyParent(box, CTL_EDIT_NOTIFY_CHANGED, 0, 0);
    }
    std::u16string Name() const {
        char16_t text[TEMPLATES_PATH_CHARS] = {};
        FrameSendMessage(Child(TEMPLATES_SAVE_CHILD_NAME), CTL_EDIT_MSG_GET_TEXT, TEMPLATES_PATH_CHARS, (uintptr_t)text);
        return text;
    }
    TemplatesListSelection Selection() const {
        TemplatesListSelection s{7, 7};
        FrameSendMessage(Child(TEMPLATES_SAVE_CHILD_LIST), TEMPLATES_LIST_MSG_GET_SELECTION, (uintptr_t)&s, 0);
        return s;
    }
    // {save shown, save enabled, open shown}
    std::vector<bool> Buttons() const {
        return {FrameIsShown(Child(TEMPLATES_SAVE_CHILD_SAVE)), FrameIsEnabled(Child(TEMPLATES_SAVE_CHILD_SAVE)),
                FrameIsShown(Child(TEMPLATES_SAVE_CHILD_OPEN))};
    }
    void Press(u32 code) { FrameNotifyParent(Child(code), 6, 0, 0); }
    static TemplatesSaveCreateParam Handed() {
        TemplatesSaveCreateParam param;
        u32 result = 0;
        EXPECT_TRUE(AccountCliTemplateSkillDecode(SKILL_CODE, &param.skill, &result));
        return param;
    }
    static std::u16string CodeOf(const std::string& file) {
        const std::string bytes = TestSupport::ReadFile(file);
        return std::u16string(bytes.begin(), bytes.end());
    }
};

using Shown = std::vector<bool>;

}  // namespace

// The name box selects what it names: "sub\" the folder (any case; the box empties), "..\" the
// ".." item inside it, a stored name in another case that template; an empty box cannot save.
TEST_F(TemplatesSaveTest, TheNameBoxSelectsWhatItNames) {
    Open(Handed());
    EXPECT_EQ(Buttons(), (Shown{true, false, false}));
    Type(u"sub\\");
    EXPECT_EQ(Name(), u"");
    EXPECT_EQ(Selection().isTemplate, 0u);
    EXPECT_NE(Selection().id, 0u);
    EXPECT_EQ(Buttons(), (Shown{false, false, true}));
    Press(TEMPLATES_SAVE_CHILD_OPEN);
    Type(u"..\\");
    EXPECT_EQ(Name(), u"");
    EXPECT_EQ(Selection().id, 0u);
    EXPECT_EQ(Selection().isTemplate, 0u);
    Press(TEMPLATES_SAVE_CHILD_OPEN);

    Type(u"BUILD");
    const TemplatesListSelection s = Selection();
    ASSERT_EQ(s.isTemplate, 1u);
    ASSERT_NE(s.id, 0u);
    EXPECT_EQ(std::u16string(AccountCliTemplateGetName(s.id)), u"build");
    EXPECT_EQ(Buttons(), (Shown{true, true, false}));
    Type(u"new one");
    EXPECT_EQ(Selection().id, 0u);
    EXPECT_EQ(Selection().isTemplate, 1u);
    EXPECT_TRUE(s_posted.empty());
}

// Saving under another case of a stored name writes that template's own file; the result is
// posted and the dialog closes.
TEST_F(TemplatesSaveTest, SavingReplacesTheTemplateItNamesAndCloses) {
    TestSupport::WriteFile(m_skills + "/build.txt", "OwAAAAAAAAAAAAAAAA");
    Open(Handed());
    Type(u"Build");
    Press(TEMPLATES_SAVE_CHILD_SAVE);
    EXPECT_EQ(CodeOf(m_skills + "/build.txt"), SKILL_CODE);
    EXPECT_FALSE(std::filesystem::exists(m_skills + "/Build.txt"));
    ASSERT_EQ(s_posted.size(), 1u);
    const std::u16string saved = TextEncodeId(TEXT_SAVED);
    EXPECT_EQ(s_posted[0].substr(0, saved.size()), saved);
    Pass();
    EXPECT_FALSE(FrameGetChild(root, 1));
}

// A hero's skill build is read on open and can be saved after the hero left; an equipment
// source whose build was never read shows the notice and cannot save.
TEST_F(TemplatesSaveTest, ASourceThatLeavesKeepsAReadBuildOnly) {
    TemplatesSaveCreateParam param;
    param.sourceAgent = HERO;
    Open(param);
    CharCliHeroActive hero{};
    hero.agent = HERO;
    FrameBroadcast(UI_MSG_HERO_DEACTIVATE, (uintptr_t)&hero, 0);
    EXPECT_FALSE(Child(TEMPLATES_SAVE_CHILD_GONE));
    Type(u"from the hero");
    EXPECT_EQ(Buttons(), (Shown{true, true, false}));
    Press(TEMPLATES_SAVE_CHILD_SAVE);
    EXPECT_TRUE(std::filesystem::exists(m_skills + "/from the hero.txt"));
    Pass();

    param.type = ACCOUNT_TEMPLATE_TYPE_EQUIP;
    Open(param);
    Type(u"gear");
    EXPECT_EQ(Buttons(), (Shown{true, false, false}));
    FrameBroadcast(UI_MSG_HERO_DEACTIVATE, (uintptr_t)&hero, 0);
    EXPECT_TRUE(Child(TEMPLATES_SAVE_CHILD_GONE));
    Press(TEMPLATES_SAVE_CHILD_SAVE);
    EXPECT_EQ(Buttons(), (Shown{true, false, false}));
    EXPECT_EQ(s_posted.size(), 1u);  // only the hero's skill build's
}

// The words of the open request: a handed-over build of the type's length, or a source agent.
TEST_F(TemplatesSaveTest, TheOpenRequestsWordsBecomeTheCreateParameter) {
    const TemplatesSaveCreateParam handed = Handed();
    std::vector<uintptr_t> words = {ACCOUNT_TEMPLATE_TYPE_SKILL, 0};
    const u32* build = reinterpret_cast<const u32*>(&handed.skill);
    words.insert(words.end(), build, build + sizeof handed.skill / 4);
    TemplatesSaveCreateParam param;
    ASSERT_TRUE(TemplatesSaveParamFromWords(words.data(), (u32)words.size(), &param));
    EXPECT_EQ(param.skill.profPrimary, 3u);
    EXPECT_EQ(param.skill.skill[0], 13u);
    EXPECT_FALSE(TemplatesSaveParamFromWords(words.data(), (u32)words.size() - 1, &param));
    words[0] = ACCOUNT_TEMPLATE_TYPES;
    EXPECT_FALSE(TemplatesSaveParamFromWords(words.data(), (u32)words.size(), &param));
    const uintptr_t source[2] = {ACCOUNT_TEMPLATE_TYPE_EQUIP, HERO};
    ASSERT_TRUE(TemplatesSaveParamFromWords(source, 2, &param));
    EXPECT_EQ(param.sourceAgent, HERO);
    EXPECT_EQ(param.type, ACCOUNT_TEMPLATE_TYPE_EQUIP);
}

}  // namespace TemplatesSaveTests

namespace TemplatesSaveTests {

// The summary shows the build handed over, titled by the typed name (text 8), else text 3 for a
// build without a source; the name row stands at the top, the summary between it and the list.
TEST_F(TemplatesSaveTest, TheSummaryShowsTheBuildUnderTheTypedName) {
    Open(Handed());
    const FrameId summary = Child(TEMPLATES_SAVE_CHILD_SUMMARY);
    ASSERT_TRUE(summary);
    EXPECT_TRUE(FrameGetChild(summary, TEMPLATES_SUMMARY_CHILD_SKILL));
    const auto title = [&] {
        TArray<char16_t> coded;
        FrameSendMessage(FrameGetChild(summary, TEMPLATES_SUMMARY_CHILD_TITLE), 70, 0, (uintptr_t)&coded);
        return std::u16string(coded.Count() ? coded.Ptr() : u"");
    };
    EXPECT_EQ(title(), std::u16string(TextEncodeId(3)));
    Type(u"Mine");
    EXPECT_EQ(title(), std::u16string(TextEncode(8, TEXT_PARAM_LITERAL1, u"Mine", 0u)));
    Pass();
    const FrameRect name = FrameGetRect(Child(TEMPLATES_SAVE_CHILD_NAME)), s = FrameGetRect(summary),
                    list = FrameGetRect(Child(TEMPLATES_SAVE_CHILD_LIST));
    EXPECT_GE(name.y0, s.y1);
    EXPECT_GE(s.y0, list.y1);
}

}  // namespace TemplatesSaveTests
