// The template load dialog on the frame system, on the test's own template folders: the load
// button following the selection, the target and the party's lock; a double click loading a
// template onto the target in the server's order, posting the result and closing; the target
// leaving.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "Base/Rtl/Array.h"
#include "Engine/Controls/CtlFrameList.h"
#include "Engine/Controls/CtlTextMl.h"
#include "Engine/Controls/CtlView.h"
#include "Engine/Frame/FrameInt.h"
#include "Engine/Text/Text.h"
#include "Kx/Account/Account.h"
#include "Kx/Char/Cli/ChCli.h"
#include "Kx/Const/Programmer/ConstChar.h"
#include "Kx/Ui/Skills/Templates.h"
#include "Kx/UiMsg/UiMsg.h"
#include "Tests/Engine/Controls/CtlTestEnv.h"
#include "Tests/Kx/Chat/ChatTestEnv.h"
#include "Tests/Kx/Ui/Skills/SkillsTestEnv.h"
#include "Tests/Support/TestSupport.h"

namespace TemplatesLoadTests {

using SkillsTest::s_world;

namespace {

// A skill template of profession 3 (attribute 16 at 12, skill 13), spelled from the code layout.
const char* const SKILL_CODE = "OwARAZoBAAAAAAAAAA";
constexpr u32 CHARACTER = 7, HERO = 9;
constexpr u32 SKILL = ACCOUNT_TEMPLATE_TYPE_SKILL;
constexpr TextId TEXT_LOADED = 50524;

std::vector<std::vector<u32>> s_sent;  // {1 attributes | 2 skill bar, agent, ...}
std::vector<std::u16string> s_posted;
bool s_locked = false;

class TemplatesLoadTest : public CtlTest::DrawFixture {
protected:
    ChatTest::ClockScope m_clock;
    std::string m_skills;

    void SetUp() override {
        DrawFixture::SetUp();
        SkillsTest::Begin();
        s_world.controlled = CHARACTER;
        s_world.professions[CHARACTER] = {1, 0};
        s_world.professions[HERO] = {3, 0};
        s_world.agentNames[HERO] = TextEncodeId(4002);
        s_sent.clear();
        s_posted.clear();
        s_locked = false;
        GmUiProcs p = GmProcs();
        p.partyIsMembershipLocked = [] { return s_locked; };
        p.commPostText = [](u32, const char16_t* text) { s_posted.emplace_back(text); };
        p.charAttribSetAll = [](u32 agent, u32 count, const u32*, const u32*) { s_sent.push_back({1, agent, count}); };
        p.charSkillBarSetAll = [](u32 agent, u32 count, const u32* skills) {
            s_sent.push_back({2, agent, count, skills[0]});
        };
        GmSetUiProcs(&p);
        const std::string folder = ChatTest::UserDataFolder() + "/Templates";
        std::filesystem::remove_all(folder);
        m_skills = folder + "/Skills";
        std::filesystem::create_directories(m_skills + "/sub");
        TestSupport::WriteFile(m_skills + "/build.txt", SKILL_CODE);
    }
    void TearDown() override {
        FrameDestroyChildren(root);
        AccountCliTemplateUnload(SKILL);
        std::filesystem::remove_all(ChatTest::UserDataFolder() + "/Templates");
        SkillsTest::End();
        DrawFixture::TearDown();
    }
    FrameId Open(u32 target) {
        const TemplatesLoadCreateParam param{SKILL, target};
        m_dialog = FrameCreate(root, 0, 1, TemplatesLoadProc, (uintptr_t)&param, nullptr);
        FrameSetRect(m_dialog, {0, 0}, {400, 300});
        Pass();
        return m_dialog;
    }
    FrameId Child(u32 code) const { return FrameGetChild(m_dialog, code); }
    FrameId Items() const {
        FrameId page = 0;
        FrameSendMessage(FrameGetChild(Child(TEMPLATES_LOAD_CHILD_LIST), TEMPLATES_LIST_CHILD_VIEW),
                         CTL_VIEW_MSG_GET_PAGE, 0, (uintptr_t)&page);
        return page;
    }
    // A press on the list's item with the text, a second one as a double click.
    void Press(const std::u16string& wanted, bool twice = false) {
        FrameId frame = 0;
        u32 code = 0;
        for (CtlFrameListGetItem(Items(), CTL_FRAMELIST_FIRST, 0, &frame, &code); frame;) {
            std::u16string text;
            FrameSendMessage(frame, TEMPLATES_LIST_ITEM_MSG_GET_TEXT, 0, (uintptr_t)&text);
            if (text == wanted)
                break;
            const u32 at = code;
            frame = 0;
            CtlFrameListGetItem(Items(), CTL_FRAMELIST_AFTER, at, &frame, &code);
        }
        ASSERT_TRUE(frame);
        const FrameMouseMsg press{0, twice ? 1u : 0u, 1, 1, 1, 0, 0};
        FrameMsgSend(FrameFromId(frame), FRAME_MSG_MOUSE_DOWN, (uintptr_t)&press, 0);
    }
    // {load shown, load enabled, open shown}
    std::vector<bool> Buttons() const {
        return {FrameIsShown(Child(TEMPLATES_LOAD_CHILD_LOAD)), FrameIsEnabled(Child(TEMPLATES_LOAD_CHILD_LOAD)),
                FrameIsShown(Child(TEMPLATES_LOAD_CHILD_OPEN))};
    }
    FrameId m_dialog = 0;
};

using Shown = std::vector<bool>;

}  // namespace

// Nothing selected: load shown and disabled; a folder or "..": open in its place; a template
// the hero can take: load enabled, except while the party's membership is locked.
TEST_F(TemplatesLoadTest, TheLoadButtonFollowsTheSelectionAndTheLock) {
    Open(HERO);
    EXPECT_EQ(Buttons(), (Shown{true, false, false}));
    Press(u"sub");
    EXPECT_EQ(Buttons(), (Shown{false, false, true}));
    FrameNotifyParent(Child(TEMPLATES_LOAD_CHILD_OPEN), 6, 0, 0);
    Pass();
    EXPECT_EQ(Buttons(), (Shown{true, false, false}));  // inside, the folder's code is not there
    Press(u"..");
    EXPECT_EQ(Buttons(), (Shown{false, false, true}));
    Press(u"..", true);
    Pass();
    Press(u"build");
    EXPECT_EQ(Buttons(), (Shown{true, true, false}));
    EXPECT_FALSE(FrameHasTooltip(Child(TEMPLATES_LOAD_CHILD_LOAD)));

    s_locked = true;
    const uintptr_t locked[1] = {1};
    FrameBroadcast(UI_MSG_PARTY_MEMBERSHIP_LOCK, (uintptr_t)locked, 1);
    EXPECT_EQ(Buttons(), (Shown{true, false, false}));
    s_locked = false;
    const uintptr_t released[1] = {0};
    FrameBroadcast(UI_MSG_PARTY_MEMBERSHIP_LOCK, (uintptr_t)released, 1);
    EXPECT_EQ(Buttons(), (Shown{true, true, false}));
    EXPECT_TRUE(s_sent.empty());
}

// A template of another profession than the target's stays unloadable and says why.
TEST_F(TemplatesLoadTest, ATemplateTheTargetCannotTakeExplainsWhy) {
    Open(CHARACTER);
    Press(u"build");
    EXPECT_EQ(Buttons(), (Shown{true, false, false}));
    EXPECT_TRUE(FrameHasTooltip(Child(TEMPLATES_LOAD_CHILD_LOAD)));
    FrameSendMessage(Child(TEMPLATES_LOAD_CHILD_LOAD), 70, 0, 0);
    EXPECT_TRUE(s_sent.empty());
    EXPECT_TRUE(FrameIsValid(m_dialog));
}

// A double click on a template loads it onto the target (attributes, then the skills), posts
// the result and closes the dialog.
TEST_F(TemplatesLoadTest, ADoubleClickLoadsPostsAndCloses) {
    Open(HERO);
    Press(u"build");
    Press(u"build", true);
    const std::vector<std::vector<u32>> sent = {{1, HERO, 1}, {2, HERO, 8, 13}};
    EXPECT_EQ(s_sent, sent);
    ASSERT_EQ(s_posted.size(), 1u);
    const std::u16string loaded = TextEncodeId(TEXT_LOADED);  // the success text, with its parameters after
    EXPECT_EQ(s_posted[0].substr(0, loaded.size()), loaded);
    Pass();
    EXPECT_FALSE(FrameGetChild(root, 1));
}

// The target hero leaves: the dialog says so, and nothing loads from then on.
TEST_F(TemplatesLoadTest, WhenTheTargetLeavesNothingLoads) {
    Open(HERO);
    Press(u"build");
    EXPECT_EQ(Buttons(), (Shown{true, true, false}));
    CharCliHeroActive other{};
    other.agent = CHARACTER + 100;
    FrameBroadcast(UI_MSG_HERO_DEACTIVATE, (uintptr_t)&other, 0);
    EXPECT_FALSE(Child(TEMPLATES_LOAD_CHILD_GONE));
    CharCliHeroActive hero{};
    hero.agent = HERO;
    FrameBroadcast(UI_MSG_HERO_DEACTIVATE, (uintptr_t)&hero, 0);
    EXPECT_TRUE(Child(TEMPLATES_LOAD_CHILD_GONE));
    EXPECT_EQ(Buttons(), (Shown{true, false, false}));
    Press(u"build", true);
    EXPECT_TRUE(s_sent.empty());
    EXPECT_TRUE(s_posted.empty());
    Pass();
}

}  // namespace TemplatesLoadTests

namespace TemplatesLoadTests {

// The summary above the list shows the selected template judged against the target: a
// character of another profession sees the template's profession in the warning colour; a
// folder selected clears it. The column reads close, load, refresh from the top.
TEST_F(TemplatesLoadTest, TheSummaryShowsTheSelectedTemplateAboveTheList) {
    Open(CHARACTER);
    const FrameId summary = Child(TEMPLATES_LOAD_CHILD_SUMMARY);
    ASSERT_TRUE(summary);
    EXPECT_FALSE(FrameGetChild(summary, TEMPLATES_SUMMARY_CHILD_SKILL));
    Press(u"build");
    Pass();
    const FrameId part = FrameGetChild(summary, TEMPLATES_SUMMARY_CHILD_SKILL);
    ASSERT_TRUE(part);
    TArray<char16_t> coded;
    FrameSendMessage(FrameGetChild(part, 10), CTLTEXTML_MSG_GET_CODED, 0, (uintptr_t)&coded);
    const std::u16string profession = TextEncodeId(ConstCharGetProfessionName(3));
    TextBuffer warning;
    TextEncodeToBuffer(&warning, 8, TEXT_PARAM_LITERAL1, u"<c=@Warning>", 0u);
    TextAppendCodedToBuffer(&warning, profession.c_str());
    TextAppendToBuffer(&warning, 8, TEXT_PARAM_LITERAL1, u"</c>", 0u);
    EXPECT_EQ(std::u16string(coded.Ptr()), std::u16string(warning.Ptr()));

    const FrameRect s = FrameGetRect(summary), list = FrameGetRect(Child(TEMPLATES_LOAD_CHILD_LIST));
    EXPECT_GE(s.y0, list.y1);
    EXPECT_GT(s.y1, s.y0);
    const float close = FrameGetRect(Child(TEMPLATES_LOAD_CHILD_CLOSE)).y0,
                load = FrameGetRect(Child(TEMPLATES_LOAD_CHILD_LOAD)).y0,
                refresh = FrameGetRect(Child(TEMPLATES_LOAD_CHILD_REFRESH)).y0;
    EXPECT_GT(close, load);
    EXPECT_GT(load, refresh);

    Press(u"sub");
    EXPECT_FALSE(FrameGetChild(summary, TEMPLATES_SUMMARY_CHILD_SKILL));
}

}  // namespace TemplatesLoadTests
