// The template list control on the frame system, on the test's own template folders: its items
// in the list's order, double clicks entering folders and opening templates, what its owner is
// told and can select, templates saved and deleted while it is open, and the target agent
// greying and re-sorting the templates that cannot be applied to it.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "Engine/Controls/CtlFrameList.h"
#include "Engine/Controls/CtlView.h"
#include "Engine/Frame/FrameInt.h"
#include "Engine/Text/Text.h"
#include "Kx/Account/Account.h"
#include "Kx/Ui/Skills/Templates.h"
#include "Tests/Engine/Controls/CtlTestEnv.h"
#include "Tests/Kx/Chat/ChatTestEnv.h"
#include "Tests/Kx/Ui/Skills/SkillsTestEnv.h"
#include "Tests/Support/TestSupport.h"

namespace TemplatesListViewTests {

using SkillsTest::s_world;

namespace {

// A skill template of profession 3 (attribute 16 at 12, skill 13), spelled from the code layout.
const char* const SKILL_CODE = "OwARAZoBAAAAAAAAAA";
constexpr u32 CHARACTER = 7, HERO = 9;
constexpr u32 SKILL = ACCOUNT_TEMPLATE_TYPE_SKILL;
constexpr u32 LIST = 1;

struct Heard {
    u32 notifyId;
    u32 a;
    u32 b;
    bool operator==(const Heard&) const = default;
};
std::vector<Heard> s_heard;

i32 OwnerProc(const FrameMsgHeader& hdr, uintptr_t wparam, uintptr_t lparam) {
    if (hdr.msgId == FRAME_MSG_NOTIFY) {
        const auto& n = *reinterpret_cast<const NotifyParams*>(wparam);
        if (n.notifyId < FRAME_NOTIFY_EX)  // the frame system's own (layout, mouse)
            return 0;
        if (n.notifyId == TEMPLATES_LIST_NOTIFY_SELECTED) {
            const auto& s = *reinterpret_cast<const TemplatesListSelection*>(n.data);
            s_heard.push_back({n.notifyId, s.id, s.isTemplate});
        } else {
            s_heard.push_back({n.notifyId, (u32)n.data, 0});
        }
        return 0;
    }
    return FrameDefProc(hdr, wparam, lparam);
}

class TemplatesListViewTest : public CtlTest::DrawFixture {
protected:
    ChatTest::ClockScope m_clock;
    std::string m_skills;
    FrameId m_list = 0;

    void SetUp() override {
        DrawFixture::SetUp();
        SkillsTest::Begin();
        s_world.controlled = CHARACTER;
        s_world.professions[CHARACTER] = {1, 0};
        s_world.professions[HERO] = {3, 0};
        s_heard.clear();
        const std::string folder = ChatTest::UserDataFolder() + "/Templates";
        std::filesystem::remove_all(folder);
        m_skills = folder + "/Skills";
        std::filesystem::create_directories(m_skills);
        const FrameId owner = FrameCreate(root, 0, 900, OwnerProc, 0, nullptr);
        FrameSetRect(owner, {0, 0}, {400, 400});
        m_list = FrameCreate(owner, 0, LIST, TemplatesListProc, 0, nullptr);
        FrameSetRect(m_list, {0, 0}, {300, 300});
    }
    void TearDown() override {
        FrameDestroyChildren(root);
        AccountCliTemplateUnload(SKILL);
        std::filesystem::remove_all(ChatTest::UserDataFolder() + "/Templates");
        SkillsTest::End();
        DrawFixture::TearDown();
    }
    void Put(const std::string& name) {
        const std::filesystem::path path = m_skills + "/" + name;
        std::filesystem::create_directories(path.parent_path());
        TestSupport::WriteFile(path.string(), SKILL_CODE);
    }
    FrameId Items() const {
        FrameId page = 0;
        FrameSendMessage(FrameGetChild(m_list, TEMPLATES_LIST_CHILD_VIEW), CTL_VIEW_MSG_GET_PAGE, 0, (uintptr_t)&page);
        return page;
    }
    // The item frames top to bottom.
    std::vector<FrameId> Frames() const {
        std::vector<FrameId> frames;
        FrameId frame = 0;
        u32 code = 0;
        for (CtlFrameListGetItem(Items(), CTL_FRAMELIST_FIRST, 0, &frame, &code); frame;) {
            frames.push_back(frame);
            const u32 at = code;
            frame = 0;
            CtlFrameListGetItem(Items(), CTL_FRAMELIST_AFTER, at, &frame, &code);
        }
        return frames;
    }
    static std::u16string TextOf(FrameId item) {
        std::u16string text;
        FrameSendMessage(item, TEMPLATES_LIST_ITEM_MSG_GET_TEXT, 0, (uintptr_t)&text);
        return text;
    }
    // The items' texts top to bottom, a "!" in front of a template that cannot be applied.
    std::vector<std::u16string> Shown() const {
        std::vector<std::u16string> out;
        for (const FrameId frame : Frames()) {
            u32 value = 0, folder = 0;
            FrameSendMessage(frame, TEMPLATES_LIST_ITEM_MSG_GET_VALUE, 0, (uintptr_t)&value);
            FrameSendMessage(frame, TEMPLATES_LIST_ITEM_MSG_IS_FOLDER, 0, (uintptr_t)&folder);
            out.push_back((!folder && value ? u"!" : u"") + TextOf(frame));
        }
        return out;
    }
    // The item frame whose text is given.
    FrameId ItemOf(const std::u16string& wanted) const {
        for (const FrameId frame : Frames()) {
            if (TextOf(frame) == wanted)
                return frame;
        }
        return 0;
    }
    // A press of the left button on an item, a second one as a double click.
    static void Press(FrameId item, bool twice = false) {
        const FrameMouseMsg press{0, twice ? 1u : 0u, 1, 1, 1, 0, 0};
        FrameMsgSend(FrameFromId(item), FRAME_MSG_MOUSE_DOWN, (uintptr_t)&press, 0);
    }
    TemplatesListSelection Selection() const {
        TemplatesListSelection s{7, 7};
        FrameSendMessage(m_list, TEMPLATES_LIST_MSG_GET_SELECTION, (uintptr_t)&s, 0);
        return s;
    }
    std::u16string Path() const {
        char16_t path[TEMPLATES_PATH_CHARS] = {};
        FrameSendMessage(m_list, TEMPLATES_LIST_MSG_GET_PATH, (uintptr_t)path, 0);
        return path;
    }
    void Select(u32 id, u32 isTemplate) {
        const TemplatesListSelection s{id, isTemplate};
        FrameSendMessage(m_list, TEMPLATES_LIST_MSG_SELECT, (uintptr_t)&s, 0);
    }
};

using Texts16 = std::vector<std::u16string>;

bool Same(const TemplatesListSelection& a, const TemplatesListSelection& b) {
    return a.id == b.id && a.isTemplate == b.isTemplate;
}

}  // namespace

// Until a type is set the list shows nothing; then the type's folder, folders by number, the
// templates by number; a double click on a folder enters it, "..", first below the top, leads
// back up, and the owner hears each selection, each folder entered and each template opened.
TEST_F(TemplatesListViewTest, ItShowsTheTypesFolderAndMovesThroughIt) {
    Put("t10.txt");
    Put("t2.txt");
    Put("f10/a.txt");
    Put("f9/b.txt");
    Put("f9/deep/c.txt");
    Pass();
    EXPECT_TRUE(Shown().empty());
    EXPECT_TRUE(Same(Selection(), {0, 1}));

    FrameSendMessage(m_list, TEMPLATES_LIST_MSG_SET_TYPE, SKILL, 0);
    Pass();
    EXPECT_EQ(Shown(), (Texts16{u"f9", u"f10", u"t2", u"t10"}));
    EXPECT_EQ(Path(), u"\\");

    // One press selects; the owner hears a folder as {id, 0}, a template as {id, 1}.
    const FrameId t2 = ItemOf(u"t2");
    Press(t2);
    const TemplatesListSelection chosen = Selection();
    EXPECT_EQ(chosen.isTemplate, 1u);
    EXPECT_STREQ(reinterpret_cast<const char*>(AccountCliTemplateGetName(chosen.id)),
                 reinterpret_cast<const char*>(u"t2"));
    EXPECT_EQ(s_heard, (std::vector<Heard>{{TEMPLATES_LIST_NOTIFY_SELECTED, chosen.id, 1}}));

    // A double click on a template asks the owner to open it; nothing moves.
    s_heard.clear();
    Press(t2, true);
    EXPECT_EQ(s_heard, (std::vector<Heard>{{TEMPLATES_LIST_NOTIFY_OPEN, TemplatesListTemplateCode(chosen.id), 0}}));

    // A double click on a folder: the template lost the selection, the folder took it, the
    // folder was entered.
    s_heard.clear();
    Press(ItemOf(u"f9"), true);
    Pass();
    EXPECT_EQ(Path(), u"\\f9\\");
    EXPECT_EQ(Shown(), (Texts16{u"..", u"f9\\deep", u"b"}));
    ASSERT_EQ(s_heard.size(), 3u);
    EXPECT_EQ(s_heard[0], (Heard{TEMPLATES_LIST_NOTIFY_LEFT, chosen.id, 0}));
    EXPECT_EQ(s_heard[1].notifyId, TEMPLATES_LIST_NOTIFY_SELECTED);
    EXPECT_EQ(s_heard[1].b, 0u);
    EXPECT_EQ(s_heard[2], (Heard{TEMPLATES_LIST_NOTIFY_LEFT, 0, 0}));

    // Down once more and up by "..": going up into a folder that is not the top keeps ".." selected.
    Press(ItemOf(u"f9\\deep"), true);
    EXPECT_EQ(Path(), u"\\f9\\deep\\");
    EXPECT_EQ(Shown(), (Texts16{u"..", u"c"}));
    Press(ItemOf(u".."));
    FrameSendMessage(m_list, TEMPLATES_LIST_MSG_ENTER_SELECTED, 0, 0);
    EXPECT_EQ(Path(), u"\\f9\\");
    EXPECT_TRUE(Same(Selection(), {0, 0}));
    FrameSendMessage(m_list, TEMPLATES_LIST_MSG_ENTER_SELECTED, 0, 0);
    EXPECT_EQ(Path(), u"\\");
    EXPECT_EQ(Shown(), (Texts16{u"f9", u"f10", u"t2", u"t10"}));
    EXPECT_TRUE(Same(Selection(), {0, 1}));  // no ".." at the top
    Pass();
}

// The owner selects by {id, is template}; {0, 0} is ".." below the top and nothing at the top;
// refreshing keeps a selection whose item is still there. Type 2 empties the list.
TEST_F(TemplatesListViewTest, TheOwnerSelectsAndRefreshKeepsTheSelection) {
    Put("one.txt");
    Put("sub/two.txt");
    FrameSendMessage(m_list, TEMPLATES_LIST_MSG_SET_TYPE, SKILL, 0);
    Pass();
    Press(ItemOf(u"one"));
    const TemplatesListSelection one = Selection();
    ASSERT_EQ(one.isTemplate, 1u);
    Select(0, 0);
    EXPECT_TRUE(Same(Selection(), {0, 1}));
    Select(one.id, 1);
    EXPECT_TRUE(Same(Selection(), one));
    FrameSendMessage(m_list, TEMPLATES_LIST_MSG_REFRESH, 0, 0);
    Pass();
    // The store was read again: the same name has a new id, whose item is selected only when
    // its code came back; a missing code leaves nothing selected rather than another item.
    EXPECT_EQ(Shown(), (Texts16{u"sub", u"one"}));
    const TemplatesListSelection after = Selection();
    if (after.id)
        EXPECT_STREQ(reinterpret_cast<const char*>(AccountCliTemplateGetName(after.id)),
                     reinterpret_cast<const char*>(u"one"));
    else
        EXPECT_TRUE(Same(after, {0, 1}));

    Press(ItemOf(u"sub"), true);
    EXPECT_EQ(Path(), u"\\sub\\");
    Select(0, 0);
    EXPECT_TRUE(Same(Selection(), {0, 0}));

    FrameSendMessage(m_list, TEMPLATES_LIST_MSG_SET_TYPE, ACCOUNT_TEMPLATE_TYPES, 0);
    EXPECT_TRUE(Shown().empty());
    Pass();
}

// A template saved while the list is open shows in every list open on its folder and in no
// other; a deleted one goes from every list.
TEST_F(TemplatesListViewTest, SavedAndDeletedTemplatesFollowTheirFolder) {
    Put("old.txt");
    Put("sub/x.txt");
    FrameSendMessage(m_list, TEMPLATES_LIST_MSG_SET_TYPE, SKILL, 0);
    const FrameId second = FrameCreate(FrameGetParent(m_list), 0, LIST + 1, TemplatesListProc, 0, nullptr);
    FrameSendMessage(second, TEMPLATES_LIST_MSG_SET_TYPE, SKILL, 0);
    Pass();
    AccountTemplateDataSkill data{};
    u32 result = 0;
    ASSERT_TRUE(AccountCliTemplateSkillDecode(u"OwARAZoBAAAAAAAAAA", &data, &result));

    // The first list goes into the sub-folder: a build saved there shows in it, not at the top.
    const FrameId sub = m_list;
    Press(ItemOf(u"sub"), true);
    ASSERT_EQ(Path(), u"\\sub\\");
    ASSERT_TRUE(TemplatesSaveSkill(u"\\sub\\", u"new 2", data));
    Pass();
    EXPECT_EQ(Shown(), (Texts16{u"..", u"new 2", u"x"}));
    m_list = second;
    EXPECT_EQ(Shown(), (Texts16{u"sub", u"old"}));

    // Saved at the top: the top list shows it in order, the sub-folder's does not.
    ASSERT_TRUE(TemplatesSaveSkill(u"\\", u"a build", data));
    Pass();
    EXPECT_EQ(Shown(), (Texts16{u"sub", u"a build", u"old"}));
    m_list = sub;
    EXPECT_EQ(Shown(), (Texts16{u"..", u"new 2", u"x"}));

    // Deleting a template removes its item.
    m_list = second;
    Press(ItemOf(u"old"));
    const TemplatesListSelection old = Selection();
    ASSERT_TRUE(TemplatesDelete(old.id));
    Pass();
    EXPECT_EQ(Shown(), (Texts16{u"sub", u"a build"}));
    EXPECT_TRUE(Same(Selection(), {0, 1}));
}

// With a target, the templates that cannot be applied to it turn grey and sort last; changing
// the target, or the target's professions, sorts them again.
TEST_F(TemplatesListViewTest, TheTargetGreysAndResortsTemplates) {
    Put("b1.txt");
    Put("b2.txt");
    TestSupport::WriteFile(m_skills + "/a broken.txt", "not a code");
    FrameSendMessage(m_list, TEMPLATES_LIST_MSG_SET_TYPE, SKILL, 0);
    Pass();
    EXPECT_EQ(Shown(), (Texts16{u"a broken", u"b1", u"b2"}));
    FrameSendMessage(m_list, TEMPLATES_LIST_MSG_SET_TARGET, HERO, 0);
    Pass();
    EXPECT_EQ(Shown(), (Texts16{u"b1", u"b2", u"!a broken"}));
    FrameSendMessage(m_list, TEMPLATES_LIST_MSG_SET_TARGET, CHARACTER, 0);
    Pass();
    EXPECT_EQ(Shown(), (Texts16{u"!a broken", u"!b1", u"!b2"}));

    // The character takes the templates' profession: the change is announced and they apply.
    s_world.professions[CHARACTER] = {3, 0};
    const uintptr_t bits[2] = {CHARACTER, 0};
    FrameBroadcast(UI_MSG_PROFESSION_BITS, (uintptr_t)bits, 2);
    Pass();
    EXPECT_EQ(Shown(), (Texts16{u"b1", u"b2", u"!a broken"}));
    FrameSendMessage(m_list, TEMPLATES_LIST_MSG_SET_TARGET, 0, 0);
    Pass();
    EXPECT_EQ(Shown(), (Texts16{u"a broken", u"b1", u"b2"}));
}

}  // namespace TemplatesListViewTests
