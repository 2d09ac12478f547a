// The template manage dialog on the frame system, on the test's own template folders: type 2
// showing the skill page, the buttons following the selection, deleting the selected template
// from every open list, renaming through the rename box and a rename the store refuses.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "Engine/Controls/CtlEdit.h"
#include "Engine/Controls/CtlFrameList.h"
#include "Engine/Controls/CtlPage.h"
#include "Engine/Controls/CtlView.h"
#include "Engine/Frame/FrameInt.h"
#include "Engine/Text/Text.h"
#include "Kx/Account/Account.h"
#include "Kx/Ui/Skills/Templates.h"
#include "Tests/Engine/Controls/CtlTestEnv.h"
#include "Tests/Kx/Chat/ChatTestEnv.h"
#include "Tests/Kx/Ui/Skills/SkillsTestEnv.h"
#include "Tests/Support/TestSupport.h"

namespace TemplatesManageTests {

namespace {

constexpr TextId TEXT_DELETED = 54102, TEXT_RENAMED = 63269, TEXT_RENAME_FAILED = 63270;

std::vector<std::u16string> s_posted;

class TemplatesManageTest : public CtlTest::DrawFixture {
protected:
    ChatTest::ClockScope m_clock;
    std::string m_skills;
    FrameId m_dialog = 0;

    void SetUp() override {
        DrawFixture::SetUp();
        SkillsTest::Begin();
        s_posted.clear();
        GmUiProcs p = GmProcs();
        p.commPostText = [](u32, const char16_t* text) { s_posted.emplace_back(text); };
        GmSetUiProcs(&p);
        const std::string folder = ChatTest::UserDataFolder() + "/Templates";
        std::filesystem::remove_all(folder);
        m_skills = folder + "/Skills";
        std::filesystem::create_directories(m_skills + "/sub");
        TestSupport::WriteFile(m_skills + "/one.txt", "OwARAZoBAAAAAAAAAA");
        TestSupport::WriteFile(m_skills + "/two.txt", "OwARAZoBAAAAAAAAAA");
        const TemplatesManageCreateParam param{ACCOUNT_TEMPLATE_TYPES};
        m_dialog = FrameCreate(root, 0, 1, TemplatesManageProc, (uintptr_t)&param, nullptr);
        FrameSetRect(m_dialog, {0, 0}, {420, 320});
        Pass();
    }
    void TearDown() override {
        FrameDestroyChildren(root);
        AccountCliTemplateUnload(ACCOUNT_TEMPLATE_TYPE_SKILL);
        AccountCliTemplateUnload(ACCOUNT_TEMPLATE_TYPE_EQUIP);
        std::filesystem::remove_all(ChatTest::UserDataFolder() + "/Templates");
        SkillsTest::End();
        DrawFixture::TearDown();
    }
    FrameId Page() const {
        return CtlPageGetPageFrame(FrameGetChild(m_dialog, TEMPLATES_MANAGE_CHILD_PAGES), ACCOUNT_TEMPLATE_TYPE_SKILL);
    }
    FrameId Child(u32 code) const { return FrameGetChild(Page(), code); }
    static FrameId Items(FrameId list) {
        FrameId page = 0;
        FrameSendMessage(FrameGetChild(list, TEMPLATES_LIST_CHILD_VIEW), CTL_VIEW_MSG_GET_PAGE, 0, (uintptr_t)&page);
        return page;
    }
    static std::vector<std::u16string> Texts(FrameId list) {
        std::vector<std::u16string> out;
        FrameId frame = 0;
        u32 code = 0;
        for (CtlFrameListGetItem(Items(list), CTL_FRAMELIST_FIRST, 0, &frame, &code); frame;) {
            std::u16string text;
            FrameSendMessage(frame, TEMPLATES_LIST_ITEM_MSG_GET_TEXT, 0, (uintptr_t)&text);
            out.push_back(text);
            const u32 at = code;
            frame = 0;
            CtlFrameListGetItem(Items(list), CTL_FRAMELIST_AFTER, at, &frame, &code);
        }
        return out;
    }
    static void Press(FrameId list, const std::u16string& wanted) {
        FrameId frame = 0;
        u32 code = 0;
        for (CtlFrameListGetItem(Items(list), CTL_FRAMELIST_FIRST, 0, &frame, &code); frame;) {
            std::u16string text;
            FrameSendMessage(frame, TEMPLATES_LIST_ITEM_MSG_GET_TEXT, 0, (uintptr_t)&text);
            if (text == wanted)
                break;
            const u32 at = code;
            frame = 0;
            CtlFrameListGetItem(Items(list), CTL_FRAMELIST_AFTER, at, &frame, &code);
        }
        ASSERT_TRUE(frame);
        const FrameMouseMsg press{0, 0, 1, 1, 1, 0, 0};
        FrameMsgSend(FrameFromId(frame), FRAME_MSG_MOUSE_DOWN, (uintptr_t)&press, 0);
    }
    // {delete shown, delete enabled, open shown, rename enabled}
    std::vector<bool> Buttons() const {
        return {FrameIsShown(Child(TEMPLATES_MANAGE_CHILD_DELETE)), FrameIsEnabled(Child(TEMPLATES_MANAGE_CHILD_DELETE)),
                FrameIsShown(Child(TEMPLATES_MANAGE_CHILD_OPEN)), FrameIsEnabled(Child(TEMPLATES_MANAGE_CHILD_RENAME))};
    }
    static void PressButton(FrameId button) { FrameNotifyParent(button, 6, 0, 0); }
    static bool Starts(const std::u16string& text, TextId id) {
        const std::u16string coded = TextEncodeId(id);
        return text.substr(0, coded.size()) == coded;
    }
};

using Shown = std::vector<bool>;

}  // namespace

// Type 2 opens the skill page; a folder turns delete into open and disables rename; deleting
// the selected template removes it from this list and from a load list open beside it.
TEST_F(TemplatesManageTest, DeleteFollowsTheSelectionAndEmptiesEveryList) {
    u32 shown = 7;
    FrameSendMessage(FrameGetChild(m_dialog, TEMPLATES_MANAGE_CHILD_PAGES), CTLPAGE_MSG_GET_SHOWN, 0, (uintptr_t)&shown);
    EXPECT_EQ(shown, ACCOUNT_TEMPLATE_TYPE_SKILL);
    const FrameId list = Child(TEMPLATES_MANAGE_CHILD_LIST);
    EXPECT_EQ(Texts(list), (std::vector<std::u16string>{u"sub", u"one", u"two"}));
    EXPECT_EQ(Buttons(), (Shown{true, false, false, false}));
    Press(list, u"sub");
    EXPECT_EQ(Buttons(), (Shown{false, false, true, false}));
    // A second list (a load dialog's) reads the store again as it opens, before the choice.
    const FrameId other = FrameCreate(root, 0, 2, TemplatesListProc, 0, nullptr);
    FrameSendMessage(other, TEMPLATES_LIST_MSG_SET_TYPE, ACCOUNT_TEMPLATE_TYPE_SKILL, 0);
    Press(list, u"one");
    EXPECT_EQ(Buttons(), (Shown{true, true, false, true}));
    PressButton(Child(TEMPLATES_MANAGE_CHILD_DELETE));
    Pass();
    EXPECT_FALSE(std::filesystem::exists(m_skills + "/one.txt"));
    EXPECT_EQ(Texts(list), (std::vector<std::u16string>{u"sub", u"two"}));
    EXPECT_EQ(Texts(other), (std::vector<std::u16string>{u"sub", u"two"}));
    ASSERT_EQ(s_posted.size(), 1u);
    EXPECT_TRUE(Starts(s_posted[0], TEXT_DELETED));
    EXPECT_EQ(Buttons(), (Shown{true, false, false, true}));  // nothing selected

    // Close on the page closes the dialog.
    PressButton(Child(TEMPLATES_MANAGE_CHILD_CLOSE));
    Pass();
    EXPECT_FALSE(FrameGetChild(root, 1));
}

// The rename box: its button waits for a name; a rename moves the file and is posted; a name
// the store refuses keeps the old template and posts the failure.
TEST_F(TemplatesManageTest, TheRenameBoxRenamesOrReportsTheRefusal) {
    const FrameId list = Child(TEMPLATES_MANAGE_CHILD_LIST);
    Press(list, u"one");
    PressButton(Child(TEMPLATES_MANAGE_CHILD_RENAME));
    FrameId box = Child(TEMPLATES_MANAGE_CHILD_RENAME_BOX);
    ASSERT_TRUE(box);
    const FrameId rename = FrameGetChild(box, TEMPLATES_RENAME_CHILD_RENAME);
    EXPECT_FALSE(FrameIsEnabled(rename));
    const FrameId name = FrameGetChild(box, TEMPLATES_RENAME_CHILD_NAME);
    FrameSendMessage(name, CTL_EDIT_MSG_SET_TEXT, (uintptr_t)u"renamed", 0);
    FrameNotifyParent(name, CTL_EDIT_NOTIFY_CHANGED, 0, 0);
    EXPECT_TRUE(FrameIsEnabled(rename));
    PressButton(rename);
    Pass();
    EXPECT_FALSE(Child(TEMPLATES_MANAGE_CHILD_RENAME_BOX));
    EXPECT_TRUE(std::filesystem::exists(m_skills + "/renamed.txt"));
    EXPECT_FALSE(std::filesystem::exists(m_skills + "/one.txt"));
    ASSERT_EQ(s_posted.size(), 1u);
    EXPECT_TRUE(Starts(s_posted[0], TEXT_RENAMED));

    // A name that cleans to nothing is refused; the template stays.
    Press(list, u"two");
    PressButton(Child(TEMPLATES_MANAGE_CHILD_RENAME));
    box = Child(TEMPLATES_MANAGE_CHILD_RENAME_BOX);
    ASSERT_TRUE(box);
    FrameSendMessage(FrameGetChild(box, TEMPLATES_RENAME_CHILD_NAME), CTL_EDIT_MSG_SET_TEXT, (uintptr_t)u" ..", 0);
    FrameNotifyParent(FrameGetChild(box, TEMPLATES_RENAME_CHILD_NAME), CTL_EDIT_NOTIFY_CHANGED, 0, 0);
    PressButton(FrameGetChild(box, TEMPLATES_RENAME_CHILD_RENAME));
    Pass();
    EXPECT_TRUE(std::filesystem::exists(m_skills + "/two.txt"));
    ASSERT_EQ(s_posted.size(), 2u);
    EXPECT_TRUE(Starts(s_posted[1], TEXT_RENAME_FAILED));
}

}  // namespace TemplatesManageTests
